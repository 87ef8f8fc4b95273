// The branching-rule rows (bnb/branch_rules.h).
#include "bnb/branch_rules.h"

#include <array>

namespace vorano {

namespace {

// No branching rule is built yet. Rows go here by increasing value (a plain
// array once there is one).
constexpr std::array<BranchingRuleRow, 0> kBranchingRules{};

}  // namespace

std::span<const BranchingRuleRow> branching_rule_rows() { return kBranchingRules; }

const BranchingRuleRow *find_branching_rule(int32_t value)
{
    for (const BranchingRuleRow &row : kBranchingRules)
        if (row.value == value) return &row;
    return nullptr;
}

}  // namespace vorano
