// The rounding step of a node task: the relaxation point of a fractional
// node rounded by one of fifteen rules, then either accepted as it is
// (mip_rounding heur_only) or with its integers fixed and the remaining
// continuous problem solved.
//
// Rules of the step:
//   - The rounded point is evaluated (objective and constraints) on the
//     relaxation instance; an evaluation that fails gives no solution, so a
//     point is never judged on the values a failed routine left behind.
//   - heur_only (VR_MIP_ROUND_HEURISTIC) accepts a point whose largest bound
//     or constraint violation is at most 1e-8 and never solves an NLP.
//   - nlp_sometimes (VR_MIP_ROUND_NLP_SOME) skips the fixed-integer NLP away
//     from the root when the point violates a constraint by more than 1e-4.
//   - The fixed-integer NLP is built afresh for each pass of the lazy-
//     constraint loop; every NLP counts in rounding_nlp_solves.
//   - PRDG and GRDG have no rounding: they give nothing and evaluate
//     nothing. Node processing uses FCRD alone.
//   - Every solution belongs to the user's instance and is appended to the
//     task's solutions.
#pragma once

#include <memory>
#include <vector>

struct VR_context;

namespace vorano {

class Solution;
struct NodeTaskDynamicData;

enum class RoundingRule {
    TRV0 = 0,
    TRV1 = 1,
    TRVL = 2,
    TRVU = 3,
    DRDG = 4,
    URDG = 5,
    FRDG = 6,
    CRDG = 7,
    LRDG = 8,
    PRDG = 9,
    GRDG = 10,
    RRDG = 11,
    FCRD = 12,
    FRRD = 13,
    LFCR = 14,
};

// The origin tag of the rule's solutions ("TRV0" ... "LFCR").
const char *rounding_rule_tag(RoundingRule rule);

// The rule's rounded point of sub's relaxation point (root: the root
// relaxation's point for the two line-search rules, may be null); empty
// when the rule has none.
std::vector<double> rounded_point(VR_context *sub, RoundingRule rule, const double *root);

// The rounding of sub (the node's solved relaxation, owned by dd's node
// task) by `rule`; null when it gives no solution.
std::shared_ptr<Solution> heuristic_rounding(NodeTaskDynamicData &dd, VR_context *sub, RoundingRule rule);

}  // namespace vorano
