// The strong-branching iterator of the serial branch and bound: before a
// node is branched on, it probes candidate branches (a fractional integer
// variable with its bound moved to one side), learns each probe's
// objective change per unit of bound change as a pseudo-cost observation,
// and tightens the node itself when a side turns out infeasible.
//
// One record per run; SBstart ranks the (variable, side) candidates of a
// node by pseudo-cost score, and every SBnext call performs at most one
// probe, the best-scoring candidate first. The iteration ends at the first
// candidate with a negative score, after 2 x mip_strong_candlim probes,
// after kStrongLookAhead probes of fully observed variables in a row that
// bring no new best score, or when the node's bounds cross. The probes reuse
// the node's subproblem instance, so the caller rebuilds the node's
// relaxation afterwards and takes the saved point back (SBrestorePoint).
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;
struct MinlpType;
struct MinlpNodeType;
struct MinlpLinConsType;
struct MinlpPseudoCostsType;

// Steps of SBnext.
enum MinlpStrongStep : int32_t {
    SB_CHOOSE = 0,  // take the next candidate
    SB_BUILD = 1,   // build its probe
    SB_SOLVE = 2,   // solve it and learn
    SB_DONE = 3,
};

// Probes of fully observed variables in a row without a new best score
// that end the iteration.
inline constexpr int32_t kStrongLookAhead = 4;

struct MinlpStrongBranchType {
    VR_context *vc;
    int32_t step;  // MinlpStrongStep
    int32_t debug;
    std::FILE *debug_file;
    double node_obj;              // the node's relaxation objective at start
    double *saved_x;              // [num_vars] the node's relaxation point at start
    int32_t have_point;           // SBstart found a stored relaxation point
    int32_t branch_infeasible;    // some probe side was infeasible and the node got a bound
    int32_t node_infeasible;      // the node's bounds became contradictory
    double *scores;               // [2 num_vars] candidate 2j: j down, 2j + 1: j up
    int32_t *vars;                // [2 num_vars]
    int32_t *sides;               // [2 num_vars] MinlpBranchSide
    int32_t *order;               // [2 num_vars] ascending by score
    double *sort_keys;            // [2 num_vars] the scores in that order
    int32_t cursor;               // position in the order, counting down
    int32_t maxit;                // copy of mip_strong_maxit
    int32_t probes;               // probes done at this node
    int32_t cand_limit;           // copy of mip_strong_candlim
    int32_t no_improve;           // probes in a row without a new best score
    int32_t lookahead;            // kStrongLookAhead
    double best_score;            // -1 at start
    int32_t candidate;            // the candidate under way
    double *probe_lo, *probe_up;  // [num_vars] the bounds of the probe under way
};

// A record with its arrays, cursor -1, counters 0, best score -1. Unwinds
// with -503 when memory runs out, leaving nothing.
MinlpStrongBranchType *SBconstruct(VR_context *vc, int32_t debug, std::FILE *debugFile);
// Null is allowed.
void SBdestruct(MinlpStrongBranchType *sb);
// Ranks the candidates of node (pc: the run's pseudo-costs) and re-arms the
// iterator. 1 ready, 0 when the node holds no relaxation point.
int SBstart(MinlpPseudoCostsType *pc, MinlpNodeType *node, MinlpStrongBranchType *sb);
// One probe: 0 done (call again), -1 finished. The probe is built at node
// with the run's working bounds and the root cut rows; x, lambda, obj, c,
// iterations and the four error figures receive the probe's results as
// NODEsolveRelaxation gives them (x is no longer the node's point: take it
// back with SBrestorePoint).
int SBnext(MinlpStrongBranchType *sb, MinlpType *run, MinlpPseudoCostsType *pc, MinlpNodeType *node,
           MinlpLinConsType *cutRows, double *x, double *lambda, double *obj, double *c, int *iterations,
           double *absFeas, double *relFeas, double *absOpt, double *relOpt);
// Copies the node's point saved at SBstart into x [num_vars]; x stays as
// it is when SBstart found none.
void SBrestorePoint(const MinlpStrongBranchType *sb, double *x);
// Some probe side was infeasible and the node got the bound of the other side.
int SBbranchInfeasible(const MinlpStrongBranchType *sb);
// The node's bounds of some variable crossed: nothing is left at the node.
int SBnodeInfeasible(const MinlpStrongBranchType *sb);
