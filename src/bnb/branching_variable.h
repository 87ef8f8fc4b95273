// Branching on one variable: the split of a variable's domain into two
// children, the variable rule with its comparison (the most fractional
// integer variable), and the choice a node makes when its relaxation
// failed and gave no point to trust.
//
// The rules read the node's solved relaxation instance: num_vars,
// var_types, app_x, app_xLoBnds, app_xUpBnds, mip_integer_tol and the
// branching priorities. A value is fractional when it lies farther than
// mip_integer_tol from its nearest integer (ties to even).
#pragma once

#include <array>

#include "bnb/branch_rules.h"
#include "bnb/branching_decision.h"

struct VR_context;

namespace vorano {

// The two children of a split of [lo, up] at x, each with variable_id and
// value x, in child order:
//   x < lo:    [lo, lo] (priority 0), [lo + 1, up] (priority 1)
//   x > up:    [lo, up - 1] (priority 1), [up, up] (priority 0)
//   otherwise: [ceil(x), up] (priority 0), [lo, floor(x)] (priority 1)
// No check: the table holds also for lo > up.
std::array<BranchingDecisionVariable, 2> branch_variable_domain(long long variable_id, double lo, double up, double x);
// The same with lo, up and x read from vc's bounds and point.
std::array<BranchingDecisionVariable, 2> branch_variable_domain(VR_context *vc, long long variable_id);

// Whether candidate a is strictly better than candidate b.
using BranchingCandidateBetter = bool (*)(VR_context *vc, long long a, long long b);

// The two children of the best candidate: an integer or binary variable
// inside its bounds at a fractional value; a later candidate replaces the
// best only when better says so (among equals the smallest index wins).
// Throws std::logic_error "No variable found to branch on in variable
// branching." when vc has no variable or no candidate.
BranchingDecisions branching_variable(VR_context *vc, BranchingCandidateBetter better);

// The first test that separates a and b decides: the larger branching
// priority (when vc has priorities), a value inside its bounds, a binary
// type, then the strictly larger fractionality.
bool branching_most_fractional_strictly_better(VR_context *vc, long long a, long long b);

// Most fractional branching: branching_variable with the comparison above.
BranchingDecisions branching_most_fractional(VR_context *vc);

// Whether every integer or binary variable of vc is fixed (is_fixed): a
// failed relaxation of such a node closes it, as there is nothing left to
// branch on.
bool integer_variables_all_fixed(const VR_context *vc);
// Whether vc's point can guide a branching: every integer or binary value is
// finite and within mip_integer_tol of its bounds.
bool relaxation_point_usable(const VR_context *vc);

// The children of a node whose relaxation failed (not a valid result) and
// which is not a leaf: at a usable point with a fractional candidate, most
// fractional branching; otherwise (a point that is unusable or looks
// integral) the integer variable that is not fixed with the widest domain
// (the smallest index among equals), split into two disjoint halves at the
// middle of its integer range. An infinite side is split off at the finite
// bound, a domain infinite on both sides at 0 | 1. Throws std::logic_error
// "No free integer variable to branch on after a failed relaxation." when
// every integer variable is fixed. The value of a midpoint split is the split
// point, not a relaxation value: pseudo-costs learn nothing from such a
// child.
BranchingDecisions branching_failed_relaxation(VR_context *vc);

}  // namespace vorano
