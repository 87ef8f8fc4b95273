// The branching step of a node task: which rule makes the decisions of a
// node's children, and the child nodes made from them. The node task then
// queues one node task per child, in child order.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bnb/branch_rules.h"
#include "bnb/node.h"

struct VR_context;
struct MinlpGubType;

namespace vorano {

// The decisions of the children of the node whose relaxation sub is
// (solved, fractional), in child order:
//   1. In the tree before a restart (restart_id 0): most fractional
//      branching, whatever mip_branchrule says.
//   2. Otherwise, when sub's mip_gub_branch is VR_MIP_GUB_BRANCH_YES, the GUB
//      rule on gub_table (the user's instance's; null: none); a non-empty
//      result is returned.
//   3. Otherwise the row of sub's mip_branchrule in kBranchingRules.
// A fractional node is never dropped: when the chosen rule gives no
// decision (a value without a row), most fractional branching; when that
// finds no variable either, std::logic_error "Branching found no decision
// at a fractional node." (an internal error of the node task).
BranchingDecisions compute_branching_decisions(NodeTaskDynamicData &dd, VR_context *sub, long long restart_id,
                                               const MinlpGubType *gub_table);

// The same choice with the row of mip_branchrule called through call_row
// (compute_branching_decisions calls row.branch with the task's dynamic
// data); for a caller that has no running node task.
using BranchingRowCall = std::function<BranchingDecisions(const BranchingRuleRow &row)>;
BranchingDecisions choose_branching_decisions(VR_context *sub, long long restart_id, const MinlpGubType *gub_table,
                                              const BranchingRowCall &call_row);

// The child nodes of father, one per decision in order: child k has father,
// depth father's + 1, child_number k, younger_siblings n - 1 - k, the
// father's bound and decision k (moved out of decisions); each child's bound
// is appended to father's children_bounds. decisions is left with empty
// pointers.
std::vector<std::shared_ptr<NodeNLPBB>> create_child_nodes(const std::shared_ptr<NodeNLPBB> &father,
                                                           BranchingDecisions &decisions);

}  // namespace vorano
