// Branch creation in the serial mixed-integer methods: when a node's
// relaxation has fractional integer variables, MINLPBmakeNewBranch chooses
// how to split the node and adds the children to the run's tree: a GUB set
// first, then the user's branching priorities, then the rule
// mip_branchrule.
#pragma once

#include <cstdint>

struct MinlpType;
struct MinlpNodeType;
struct MinlpPseudoCostsType;

// Always 0; no candidate, no child. pc: the run's pseudo-costs (read only
// by the pseudo-cost rules; may be null otherwise). x [num_vars]: the
// node's relaxation point.
int MINLPBmakeNewBranch(MinlpType *run, MinlpPseudoCostsType *pc, const double *x, MinlpNodeType *node);
// 1 when it split an equality GUB set of more than three active members
// into two children, else 0 (mip_gub_branch off answers 0).
int testAndBranchGUB(MinlpType *run, const double *x, MinlpNodeType *node);
// The children of a branch on variable j at value: three under the
// discrepancy rule, else a down and an up child; none when j is fixed at
// the node.
void branchAndCreate1VChildren(MinlpType *run, int32_t j, MinlpNodeType *node, double value);
// The distance of value v for variable j from the root relaxation point.
double MINLPgetDiscrepancy(const MinlpType *run, int32_t j, double v);

// ---- The ends of a node in the branching methods ----

// The node's bound becomes the better of what it had and `bound` (both
// bound the node's region) and is carried up the tree; a change of the
// root's bound adds a "Bound" record to the JSON report.
void MINLPBstoreNodeBound(MinlpType *run, MinlpNodeType *node, double bound);
// Nothing is left in the node's region: its bound becomes impossible, is
// carried up, and the node takes the final status infeasible.
void MINLPBcloseNodeInfeasible(MinlpType *run, MinlpNodeType *node, int32_t cutsActive);
// Branches on the node at the point x (status branched); a node that gives
// no child (every integer variable fixed there) takes leafStatus instead,
// with an impossible bound when that is the infeasible status.
void MINLPBbranchOrClose(MinlpType *run, MinlpPseudoCostsType *pc, const double *x, MinlpNodeType *node,
                         int32_t cutsActive, int32_t leafStatus);
