// Diving branching: the branching rule of mip_branchrule 4 to 8, which turns
// a diver's proposals (heuristics/dive_divers.h) into the decisions of a
// node's children.
//
// Candidates: every integer or binary variable of the node's relaxation
// that is not fixed (is_fixed) and lies farther than mip_integer_tol from
// its nearest integer (ties to even). A candidate within 0.01 of an integer
// is near integral. Its value v: the lower bound when it lies above
// floor(x_j), else the upper bound when it lies below ceil(x_j), else for a
// near-integral candidate the other neighbour of x_j (not the nearest
// integer), else the diver's value. Candidates are sorted by the two keys
// (1 near integral / 0 fractional, the diver's score), fractional ones
// first, the smaller score first; equal keys keep index order.
//
// The single-variable decision on the first candidate (j, v), in child
// order: the down child [lb, v - 1] when v - 1 >= lb (priority 1 when x_j -
// floor(x_j) <= 0.5, else 2), the up child [v + 1, ub] when ub >= v + 1
// (priority 1 when ceil(x_j) - x_j <= 0.5, else 2), and the fixing child
// [v, v] (priority 0), explored first. The three cover the variable's whole
// domain, so no point of the node is lost.
//
// Inside the sub-MIP of a diving task (DivingBranching::Dive) a node with 64
// or more free variables (of any type) fixes a batch instead: N counts the
// variables not fixed at the root of the tree, halved once per level down
// to the node's depth (N := trunc(N / 2), or N - 1 when that does not
// shrink it; below -32 the node gets no child at all); k = F - max(N, 0)
// bounded by the fractional candidates (by the near-integral ones when
// there is no fractional one). k = 1 gives the single-variable decision;
// otherwise one child fixing the first k candidates at their values (k <= 0:
// an empty batch, the same node one level deeper). Such a search follows
// one path and gives up whole subtrees, as a heuristic may.
//
// Everywhere else (DivingBranching::Exhaustive: the main search run with
// mip_branchrule 4 to 8) only the single-variable decision is made, so that
// the search stays exhaustive and its optimality claim true.
//
// Failures (std::logic_error): no candidate: "No variable found to branch
// on in guided branching."; a value outside the bounds: "Branching value
// 'v' for variable 'j' is strictly lesser than its lower bound 'lb'." (or
// "... is strictly greater than its upper bound 'ub'."), numbers with six
// decimals, the index as an integer.
#pragma once

#include "bnb/branch_rules.h"

struct VR_context;

namespace vorano {

class AbstractDiver;
class NodeNLPBB;

enum class DivingBranching { Exhaustive, Dive };

// The decisions of node's children, ctx being node's solved relaxation
// instance and diver built on it.
BranchingDecisions branching_diving(const NodeNLPBB &node, VR_context *ctx, const AbstractDiver &diver,
                                    DivingBranching mode);

// How the search that solves ctx branches: Dive when ctx is (a node of)
// the sub-MIP of a diving task (mip_dive_submip), else Exhaustive.
DivingBranching diving_branching_of(const VR_context *ctx);

// The row function of mip_branchrule 4 to 8 (bnb/branch_rules.h): the
// diver of ctx's mip_branchrule built on ctx (rules 7 and 8 on ctx's stored
// guide point, or on its own point when it has none) and the decisions
// above for the running node task's node.
BranchingDecisions branch_diving(NodeTaskDynamicData &data, VR_context *ctx);

}  // namespace vorano
