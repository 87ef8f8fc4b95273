// The cutting-plane rounds of a node task (bnb/node_task.h). Each round
// solves the node's relaxation with the node's current cut list as its last
// constraints; after the solve the round gathers candidate cuts into a
// round's pool (bnb/cut_pool.h), selects some and, when it selected any,
// queues the node again so that the next task solves it with them.
//
// Rules of a round (run_cutting_planes), in this order:
//   1. The global cuts of the time-stamp record the task started from, each
//      checked against the reference solution, then offered to the pool.
//   2. The C separators (cuts/sep_driver.h) into a C pool, of which only the
//      Gomory and lift-and-project families are kept (the separators' other
//      families come through the Cgl generators below).
//   3. The Cgl generators of kOsiCutGenerators on the LP form of the
//      relaxation (bnb/lp_relaxation.h), each where its option says (1 root,
//      2 every node); only row cuts are used. A row cut that touches a
//      column beyond the user's kept variables (the epigraph column, or a
//      column the LP has beyond them) cannot be stated over the user's
//      variables: it is dropped, and counts as generated. The probing
//      generator's infeasibility marker (sense 'R', rhs 0, range -DBL_MAX)
//      closes the node at once: nothing of the round reaches the node.
//   4. The user-cut callback, whose added constraints become cuts of type
//      User. A constraint the instance refuses ends the search with
//      VR_RC_CALLBACK_ERR and the refusal's text (bnb/callback_update.h).
//   5. Every pooled cut, sorted by relative violation (largest first), is
//      selected unless its cosine with a cut already in the task's list
//      exceeds 0.9; the selection stops before a cut when the terms selected
//      so far exceed the user's Jacobian nonzeros (jac_nnz).
//   Every cut generated at the root (kept C families, Cgl, user) also goes
//   to dd's global cuts, whether or not it was admitted or selected. The
//   counts of dd's cut statistics: generated per source cut, added per
//   selected cut (root counts at the root only, tree counts everywhere).
//
// Failures are exceptions that end the task (the machine reports an
// internal error), except running out of memory (the task's own rule) and
// the refused user cut above. A cut that cuts the reference solution off by
// more than 1e-6 is a std::logic_error whose text is the cut and its
// violation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bnb/cut.h"

struct VR_context;
struct VrnParams;
class OsiSolverInterface;
class OsiRowCut;

namespace vorano {

class Solution;
struct NodeTaskDynamicData;

using CutList = std::vector<std::shared_ptr<const Cut>>;

// The most a cut's cosine with a selected one may be.
inline constexpr double kMostParallelCosine = 0.9;
// Multipliers of at most this magnitude make a cut inactive.
inline constexpr double kLeastActiveMultiplier = 0.01;
// How far a cut may cut the reference solution off.
inline constexpr double kReferenceTolerance = 1e-6;

// One Cgl generator of a round: the option that switches it on (1 root, 2
// every node), whether it runs only on the relaxation's own LP (it reads the
// simplex tableau), and its cut type.
struct OsiCutGenerator {
    const char *name;
    int32_t VrnParams::*option;
    bool needs_relaxation_lp;
    CutType type;
};
// In the order they run: clique, knapsack cover, mixed-integer rounding,
// two-step rounding, zero-half, flow cover, probing.
extern const OsiCutGenerator kOsiCutGenerators[7];

// One round at the node of dd's task, whose relaxation sub was just solved;
// solver: the LP form of the relaxation (null: none), uses_relaxation_lp:
// it wraps the relaxation's own LP; cuts: the task's cut list (the cuts
// applied to sub, less the inactive ones), extended by the selection; best:
// handed on to the node heuristics. True when the task's processing of the
// node ends here (pruned by probing, or queued again with new cuts).
bool run_cutting_planes(NodeTaskDynamicData &dd, VR_context *sub, OsiSolverInterface *solver, bool uses_relaxation_lp,
                        CutList &cuts, const Solution *best);

// Raises std::logic_error when reference is given and cut cuts it off by more
// than kReferenceTolerance.
void check_cut(const Solution *reference, const Cut &cut);

// The cuts of the list are the last cuts.size() constraints of sub; those
// whose multiplier has magnitude at most kLeastActiveMultiplier (or NaN, or
// none: an instance without multipliers) leave the list, the others keep
// their order.
void remove_inactive_cuts(VR_context *sub, CutList &cuts);

// The relaxation counts of dd (root and all), and per type of the cuts of
// the list (the last constraints of sub) those present and those active.
void count_cuts(NodeTaskDynamicData &dd, VR_context *sub, const CutList &cuts);

// Steps 5 and 6 of a round: candidates sorted by relative violation at x,
// then appended to cuts by the angle and term-budget rules; returns the
// selected cuts in the order taken.
CutList select_cuts(CutList candidates, const double *x, int64_t jac_nnz, CutList &cuts);

// Whether every column of the row cut is one of the first `columns` LP
// columns (the user's kept variables).
bool row_cut_within(const OsiRowCut &row_cut, long long columns);
// The probing generator's mark of an infeasible LP.
bool is_infeasibility_marker(const OsiRowCut &row_cut);

}  // namespace vorano
