// Pseudo-costs of the serial mixed-integer methods: per integer variable and
// per branching side, the average objective change per unit of bound change
// seen when branching, and the branching score made from them. The run
// builds one record when mip_branchrule is VR_MIP_BRANCH_PSEUDOCOST or
// VR_MIP_BRANCH_STRONG; branch creation scores candidates with it and the
// strong-branching iterator feeds its probes back.
//
// "Down" is the side whose upper bound is lowered (MINLP_SIDE_DOWN), "up"
// the side whose lower bound is raised (MINLP_SIDE_UP).
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;
struct MinlpNodeType;

struct MinlpPseudoCostsType {
    VR_context *vc;
    int32_t initialised;  // 1 after PseudoCostsInit
    double *down_value;   // [num_vars] current pseudo-cost of decreasing j
    double *up_value;     // [num_vars] of increasing j
    double *down_sum;     // [num_vars] sum of the observed unit changes
    double *up_sum;       // [num_vars]
    int32_t *down_count;  // [num_vars] number of observations
    int32_t *up_count;    // [num_vars]
    double average;       // mean of the values with observations; -1 when none
};

// Arrays of num_vars zeros, counts 0, average -1, not initialised. Unwinds
// with -503 when memory runs out, leaving nothing behind.
MinlpPseudoCostsType *PseudoCostsConstruct(VR_context *vc);
// Null is allowed.
void PseudoCostsDestruct(MinlpPseudoCostsType *pc);
// Both values of every integer or binary variable j := |g[j]| (g: the
// objective gradient at the root relaxation), of every other variable -1;
// marks the record initialised.
void PseudoCostsInit(const double *g, MinlpPseudoCostsType *pc);
// Learns from a solved child made by a one-variable decision whose parent
// holds a stored relaxation point: the objective change over the distance
// the decision moved the parent's value. Anything else is ignored.
void PseudoCostsUpdate(VR_context *vc, const MinlpNodeType *node, MinlpPseudoCostsType *pc);
// One strong-branching observation `unit` on side `side` of j (other sides
// change nothing); returns the new average.
double PseudoCostsUpdateSB(VR_context *vc, int32_t j, int32_t side, MinlpPseudoCostsType *pc, double unit);
// Down count / value for MINLP_SIDE_DOWN, else the up ones.
int32_t PseudoCostsGetCount(const MinlpPseudoCostsType *pc, int32_t j, int32_t side);
double PseudoCostsGetValue(const MinlpPseudoCostsType *pc, int32_t j, int32_t side);
// 2 min(D, U) + max(D, U), D = downDist x down value, U = upDist x up value;
// callers pass upDist = ceil(x_j) - x_j and downDist = x_j - floor(x_j).
double PseudoCostsGetScore(const MinlpPseudoCostsType *pc, int32_t j, double upDist, double downDist);
// Debug dump ("--- BEGIN DUMP of MINLP pseudo-costs ..."); no end line.
void PseudoCostsDump(std::FILE *file, const MinlpPseudoCostsType *pc, const char *title);
