// The branching-rule rows (bnb/branch_rules.h).
#include "bnb/branch_rules.h"

#include "bnb/branching_diving.h"
#include "bnb/branching_reliability.h"
#include "bnb/branching_variable.h"
#include "vorano.h"

namespace vorano {

namespace {

BranchingDecisions branch_most_fractional(NodeTaskDynamicData &, VR_context *sub)
{
    return branching_most_fractional(sub);
}

// Rows by increasing value. The diving rules decide alone: inside a
// dive's sub-MIP no child is the rule's verdict on a node too deep, and
// elsewhere they always give children.
constexpr BranchingRuleRow kBranchingRules[] = {
    {VR_MIP_BRANCH_MOSTFRAC, "mostfrac", branch_most_fractional},
    {VR_MIP_BRANCH_PSEUDOCOST, "pseudocost", branch_reliability, true},
    {VR_MIP_BRANCH_STRONG, "strong", branch_strong, true},
    {VR_MIP_BRANCH_LESSFRAC, "less_frac", branch_diving, true},
    {VR_MIP_BRANCH_VECTORLENGTH, "vectorlength", branch_diving, true},
    {VR_MIP_BRANCH_COEFFICIENT, "coefficient", branch_diving, true},
    {VR_MIP_BRANCH_GUIDED, "guided", branch_diving, true},
    {VR_MIP_BRANCH_LINESEARCH, "linesearch", branch_diving, true},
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
