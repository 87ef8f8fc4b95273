// Branching on a generalized-upper-bound (GUB) set: the equality set whose
// binaries must sum to 1 is split into two halves, each child fixing one half
// to zero.
#pragma once

#include "bnb/branch_rules.h"
#include "bnb/branching_decision.h"

struct VR_context;
struct MinlpGubType;

namespace vorano {

// For each equality set of table, in iterator order, over its members: a
// member is free when its tightened range (app_xUpTight - app_xLoTight, the
// bounds when vc has no tightened bounds) is at least 0.5; F counts the free
// members, R the fractional free members, and M is the largest branching
// priority of a fractional free member (0 without priorities). A set
// qualifies with R >= 2 and F >= 4; the best is the first that qualifies,
// replaced by a later one with larger M, then larger F, then larger R.
// The free members of the best set are split into lists A and B in member
// order: the first fractional member to A, the second to B, every other to
// the shorter list (A when equal). Returns two BranchingDecisionGub, the one
// fixing A first, then B, priority 0 each; an empty list when no set
// qualifies or there is no table (null).
BranchingDecisions branching_gub(VR_context *vc, const MinlpGubType *table);

}  // namespace vorano
