// The branching rules of the branch and bound, picked by the value of
// mip_branchrule in one place: one table row per value (VR_MIP_BRANCH_* of
// vorano.h). Rules of the table:
//   - A value has at most one row; a value without a row has no rule, and
//     a node that reaches the table with it gets no child.
//   - The table maps values only. What the node task decides before it
//     looks here stays with the node task: most fractional branching in
//     the tree before a restart whatever the option says, and the branching
//     on a generalized-upper-bound set first under mip_gub_branch.
//   - A rule reads the node's solved relaxation instance and the running
//     node task's dynamic data, and returns the decisions in child order,
//     one per child (the first is explored first among equals); an empty
//     list means no child. A rule that starts tasks of its own (strong
//     branching) hands them to the machine with the node task as father.
//   - A rule depends on nothing but its inputs and the time-stamp data the
//     task started from, so that the children are the same in every run.
//   - A rule fails (no variable to branch on) with an exception of the
//     standard kinds and a fixed text; the node task handles it, since
//     nothing leaves a task body.
// Adding a rule is adding its file and its row in kBranchingRules.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct VR_context;

namespace vorano {

class AbstractBranchingDecision;
struct NodeTaskDynamicData;

using BranchingDecisions = std::vector<std::unique_ptr<AbstractBranchingDecision>>;

struct BranchingRuleRow {
    int32_t value;     // the mip_branchrule value (VR_MIP_BRANCH_*)
    const char *name;  // a short lower-case name for messages and tests
    BranchingDecisions (*branch)(NodeTaskDynamicData &data, VR_context *sub);
    // An empty result is the rule's verdict (the node is infeasible, or
    // tasks of the rule make its children), not a failure to fall back from.
    bool decides_alone = false;
};

// Every row, in increasing value.
std::span<const BranchingRuleRow> branching_rule_rows();
// The row of a mip_branchrule value; null when the value has no rule.
const BranchingRuleRow *find_branching_rule(int32_t value);

}  // namespace vorano
