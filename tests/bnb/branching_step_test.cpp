// The branching step: which rule makes a fractional node's children for each
// restart and option, and that a fractional node is never left without a
// child. The rows of mip_branchrule are called through a recording stand-in
// (the node task passes its dynamic data to the real ones); the expected
// children are the hand-worked ones of the point.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/branching_fixture.h"
#include "bnb/branching_step.h"
#include "model/gub_table.h"

namespace {

using bnbtest::kBin;
using bnbtest::kInt;
using vorano::BranchingDecisionGub;
using vorano::BranchingDecisions;
using vorano::BranchingDecisionVariable;
using vorano::BranchingRuleRow;

// b0..b3 binaries in one equality set at (0.5, 0.5, 0, 0), and x4 integer
// in [0, 10] at 2.5. Most fractional: b0 (binary beats integer, then the
// smaller index), children [1, 1] then [0, 0]. GUB: A = {b0, b2}, B = {b1, b3}.
VR_context *fractionalNode()
{
    return bnbtest::pointInstance(
        {{kBin, 0, 1, 0.5}, {kBin, 0, 1, 0.5}, {kBin, 0, 1, 0}, {kBin, 0, 1, 0}, {kInt, 0, 10, 2.5}},
        {{{0, 1, 2, 3}, {1, 1, 1, 1}, 1, 1}});
}

enum class Expect { most_fractional, gub, row };

struct StepCase {
    const char *what;
    long long restart_id;
    int branchrule;
    int gub_branch;
    bool table;
    bool row_gives_nothing;
    Expect expect;
};

void PrintTo(const StepCase &c, std::ostream *os) { *os << c.what; }

class BranchingStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(BranchingStep, PicksTheRuleOfTheRestartAndOptions)
{
    const StepCase &c = GetParam();
    VR_context *vc = fractionalNode();
    ASSERT_NE(vc, nullptr);
    const MinlpGubType *table = c.table ? GUBconstruct(vc) : nullptr;
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, c.branchrule), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_GUB_BRANCH, c.gub_branch), 0);
    std::vector<int> rows_called;
    // The row's children: a mark no other rule makes.
    const auto call_row = [&](const BranchingRuleRow &row) {
        rows_called.push_back(row.value);
        BranchingDecisions marked;
        if (!c.row_gives_nothing) marked.push_back(std::make_unique<BranchingDecisionGub>(std::vector<long long>{99}));
        return marked;
    };
    const BranchingDecisions decisions = vorano::choose_branching_decisions(vc, c.restart_id, table, call_row);
    const std::vector<int> want_rows =
        c.expect == Expect::row || c.row_gives_nothing ? std::vector<int>{c.branchrule} : std::vector<int>{};
    EXPECT_EQ(rows_called, want_rows);
    if (c.expect == Expect::row) {
        ASSERT_EQ(decisions.size(), 1u);
        const auto *marked = dynamic_cast<const BranchingDecisionGub *>(decisions[0].get());
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(marked->variable_ids, std::vector<long long>{99});
    } else if (c.expect == Expect::gub) {
        ASSERT_EQ(decisions.size(), 2u);
        const auto *first = dynamic_cast<const BranchingDecisionGub *>(decisions[0].get());
        const auto *second = dynamic_cast<const BranchingDecisionGub *>(decisions[1].get());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->variable_ids, (std::vector<long long>{0, 2}));
        EXPECT_EQ(second->variable_ids, (std::vector<long long>{1, 3}));
    } else {
        ASSERT_EQ(decisions.size(), 2u);
        EXPECT_NE(dynamic_cast<const BranchingDecisionVariable *>(decisions[0].get()), nullptr);
        EXPECT_EQ(decisions[0]->to_string(), "(0,1,1)");
        EXPECT_EQ(decisions[1]->to_string(), "(0,0,0)");
    }
    VR_free(&vc);
}

const StepCase kStepCases[] = {
    {"restart 0: most fractional whatever the rule", 0, VR_MIP_BRANCH_MOSTFRAC, VR_MIP_GUB_BRANCH_NO, true, false,
     Expect::most_fractional},
    {"restart 0: no GUB branching before a restart", 0, VR_MIP_BRANCH_MOSTFRAC, VR_MIP_GUB_BRANCH_YES, true, false,
     Expect::most_fractional},
    {"restart 1, rule 1: its row", 1, VR_MIP_BRANCH_MOSTFRAC, VR_MIP_GUB_BRANCH_NO, true, false, Expect::row},
    {"restart 1, automatic rule 2: its row", 1, VR_MIP_BRANCH_PSEUDOCOST, VR_MIP_GUB_BRANCH_NO, false, false,
     Expect::row},
    {"restart 1, GUB branching wins over the variable rule", 1, VR_MIP_BRANCH_MOSTFRAC, VR_MIP_GUB_BRANCH_YES, true,
     false, Expect::gub},
    {"restart 1, GUB asked for without a table: the row", 1, VR_MIP_BRANCH_MOSTFRAC, VR_MIP_GUB_BRANCH_YES, false,
     false, Expect::row},
    // A value without a row, or a row that gives nothing: the node still branches.
    {"restart 1, rule 0 falls back to most fractional", 1, VR_MIP_BRANCH_AUTO, VR_MIP_GUB_BRANCH_NO, false, false,
     Expect::most_fractional},
    {"restart 1, rule 4: its row", 1, VR_MIP_BRANCH_LESSFRAC, VR_MIP_GUB_BRANCH_NO, false, false, Expect::row},
    {"restart 1, an empty row result falls back to most fractional", 1, VR_MIP_BRANCH_MOSTFRAC, VR_MIP_GUB_BRANCH_NO,
     false, true, Expect::most_fractional},
};

INSTANTIATE_TEST_SUITE_P(Cases, BranchingStep, ::testing::ValuesIn(kStepCases),
                         [](const ::testing::TestParamInfo<StepCase> &info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(BranchingStep, NoDecisionAtAllIsAnInternalError)
{
    // Every value integral: no rule finds a variable.
    VR_context *vc = bnbtest::pointInstance({{kInt, 0, 10, 3}, {kBin, 0, 1, 1}});
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_AUTO), 0);
    for (long long restart_id : {0LL, 1LL}) {
        bnbtest::expectThrowText<std::logic_error>(
            [&] {
                vorano::choose_branching_decisions(vc, restart_id, nullptr,
                                                   [](const BranchingRuleRow &) { return BranchingDecisions{}; });
            },
            "Branching found no decision at a fractional node.");
    }
    VR_free(&vc);
}

TEST(BranchingStep, BuiltValuesHaveRows)
{
    // Most fractional (1), reliability (2), strong branching (3) and the
    // diving rules (4 to 8), which decide alone; auto (0) has none.
    for (int value : {VR_MIP_BRANCH_MOSTFRAC, VR_MIP_BRANCH_PSEUDOCOST, VR_MIP_BRANCH_STRONG})
        EXPECT_NE(vorano::find_branching_rule(value), nullptr);
    for (int value = VR_MIP_BRANCH_LESSFRAC; value <= VR_MIP_BRANCH_LINESEARCH; ++value) {
        const vorano::BranchingRuleRow *row = vorano::find_branching_rule(value);
        ASSERT_NE(row, nullptr) << value;
        EXPECT_TRUE(row->decides_alone) << value;
    }
    EXPECT_EQ(vorano::find_branching_rule(VR_MIP_BRANCH_AUTO), nullptr);
}

}  // namespace
