// The tables of the branch and bound: the heuristic tasks and the branching
// rules. Every row names what the option table has (the switch of a
// heuristic task is an integer or enumeration option, a branching rule's
// value one the mip_branchrule option lists), and a lookup of what has no
// row gives null.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bnb/branch_rules.h"
#include "bnb/heur_tasks.h"
#include "core/params.h"
#include "vorano.h"

namespace {

bool listsValue(const ParamSpec *spec, int32_t value)
{
    for (int k = 0; k < spec->numItems; ++k)
        if (spec->items[k].value == value) return true;
    return false;
}

TEST(BnbTables, HeuristicTaskRowsNameOptionsOfTheTable)
{
    std::set<std::string> names;
    for (const vorano::HeuristicTaskRow &row : vorano::heuristic_task_rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(vorano::find_heuristic_task(row.name), &row);
        const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, row.option.param_id);
        ASSERT_NE(spec, nullptr);
        EXPECT_TRUE(spec->type == VRN_PT_INT || spec->type == VRN_PT_ENUM);
        EXPECT_NE(row.due, nullptr);
        EXPECT_NE(row.make, nullptr);
    }
    EXPECT_EQ(vorano::find_heuristic_task("no such task"), nullptr);
    EXPECT_EQ(vorano::find_heuristic_task(nullptr), nullptr);
}

TEST(BnbTables, BranchingRulesByOptionValue)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, VR_PARAM_MIP_BRANCHRULE);
    ASSERT_NE(spec, nullptr);
    std::set<int32_t> values;
    for (const vorano::BranchingRuleRow &row : vorano::branching_rule_rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(listsValue(spec, row.value));
        EXPECT_TRUE(values.insert(row.value).second);
        EXPECT_EQ(vorano::find_branching_rule(row.value), &row);
        EXPECT_NE(row.branch, nullptr);
    }
    // Values without a row have no rule; a value the option does not list never has one.
    for (int32_t v = VR_MIP_BRANCH_AUTO; v <= VR_MIP_BRANCH_LINESEARCH; ++v) {
        if (values.count(v) == 0) {
            EXPECT_EQ(vorano::find_branching_rule(v), nullptr) << v;
        }
    }
    EXPECT_FALSE(listsValue(spec, VR_MIP_BRANCH_LINESEARCH + 1));
    EXPECT_EQ(vorano::find_branching_rule(VR_MIP_BRANCH_LINESEARCH + 1), nullptr);
}

}  // namespace
