// The branching-rule rows (bnb/branch_rules.h).
#include "bnb/branch_rules.h"

#include "bnb/branching_variable.h"
#include "vorano.h"

namespace vorano {

namespace {

BranchingDecisions branch_most_fractional(NodeTaskDynamicData &, VR_context *sub)
{
    return branching_most_fractional(sub);
}

// Rows by increasing value. Reliability branching (2) is not built: a
// mip_method 1 solve refuses a user-set 2, so a 2 that reaches a node came
// from the automatic choice and branches on the most fractional variable
// until then. Strong branching (3) and the diving rules (4-8) have no row.
constexpr BranchingRuleRow kBranchingRules[] = {
    {VR_MIP_BRANCH_MOSTFRAC, "mostfrac", branch_most_fractional},
    {VR_MIP_BRANCH_PSEUDOCOST, "pseudocost", branch_most_fractional},
};

}  // namespace

std::span<const BranchingRuleRow> branching_rule_rows() { return kBranchingRules; }

const BranchingRuleRow *find_branching_rule(int32_t value)
{
    for (const BranchingRuleRow &row : kBranchingRules)
        if (row.value == value) return &row;
    return nullptr;
}

}  // namespace vorano
