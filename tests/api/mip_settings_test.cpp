/*
 * Checks the setters that attach mixed-integer settings to variables: branching priorities,
 * integer strategies and initial primal values. MipSettings extends the shared definition fixture
 * with five variables of mixed type, so that the tests can tell what a setter does for integer,
 * binary and continuous ones. Each test calls setters and then reads the instance's arrays and
 * counters directly; several also compare the message text. Counters and stored values carry over
 * from call to call on one instance, so the order of calls within a test matters.
 */
#include <limits>
#include <string>
#include <vector>

#include "definition_fixture.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Variables 0 and 1 integer, 2 binary, 3 continuous, 4 integer.
class MipSettings : public deftest::DefinitionTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the calls below already use vc.
        DefinitionTest::SetUp();
        ASSERT_EQ(VR_add_vars(vc, 5, nullptr), 0);
        const int types[] = {1, 1, 2, 0, 1};
        ASSERT_EQ(VR_set_var_types_all(vc, types), 0);
    }
};

}  // namespace

TEST_F(MipSettings, PrioritiesOfIntegerVariables)
{
    struct Case {
        int var, priority, stored, countAfter;
    };
    // The rows share one instance, so countAfter is a running total of positive settings and not
    // the number of variables that hold a priority: variable 2 set to 2 and then to 4 gives 2, and
    // clearing it leaves 2.
    const Case cases[] = {
        {3, 5, 0, 0},  // continuous: cleared, not counted
        {0, 0, 0, 0},
        {1, -3, 0, 0},
        {2, 2, 2, 1},  // binary
        {2, 4, 4, 2},  // overwriting counts again
        {2, 0, 0, 2},  // clearing never lowers the count
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VR_set_mip_branching_priority(vc, c.var, c.priority), 0);
        EXPECT_EQ(vc->branch_priorities[c.var], c.stored);
        EXPECT_EQ(vc->num_branch_priorities, c.countAfter);
    }
    // Even the continuous variable is cleared without a message, whereas the strategy setter
    // warns.
    EXPECT_EQ(take(), "");
}

TEST_F(MipSettings, PriorityListInOrder)
{
    const int idx[] = {4, 1};
    const int pri[] = {7, 0};
    ASSERT_EQ(VR_set_mip_branching_priorities(vc, 2, idx, pri), 0);
    EXPECT_EQ(vc->branch_priorities[4], 7);
    EXPECT_EQ(vc->branch_priorities[1], 0);
    // The list holds two entries, but the zero priority is not counted.
    EXPECT_EQ(vc->num_branch_priorities, 1);
}

TEST_F(MipSettings, StrategiesOfIntegerVariables)
{
    // Skipped with a warning and still a success: the result is 0 and the strategy stays at its
    // default of -1. The text names the list setter although the single one was called.
    EXPECT_EQ(VR_set_mip_intvar_strategy(vc, 3, 1), 0);
    EXPECT_EQ(take(),
              "WARNING: Variable index 3 passed to VR_set_mip_intvar_strategies() does not\n"
              "         correspond to an integer variable, ignoring.\n");
    EXPECT_EQ(vc->intvar_strategies[3], -1);
    // The value 7 is stored as given and moves neither of the counters checked below.
    ASSERT_EQ(VR_set_mip_intvar_strategy(vc, 0, 7), 0);
    EXPECT_EQ(vc->intvar_strategies[0], 7);
    ASSERT_EQ(VR_set_mip_intvar_strategy(vc, 1, 1), 0);
    ASSERT_EQ(VR_set_mip_intvar_strategy(vc, 1, 1), 0);
    ASSERT_EQ(VR_set_mip_intvar_strategy(vc, 2, 2), 0);
    // Strategy 1 was set twice on variable 1 and counts twice; strategy 2 was set once.
    EXPECT_EQ(vc->num_intvar_relax, 2);
    EXPECT_EQ(vc->num_intvar_mpec, 1);
    EXPECT_FALSE(sticky());
}

TEST_F(MipSettings, InitialValues)
{
    EXPECT_EQ(VR_set_mip_var_primal_init_value(vc, 1, kNaN), 0);
    EXPECT_EQ(take(),
              "WARNING: Initial primal value x[1] is undefined.\n"
              "         Skip initializing this variable.\n");
    EXPECT_EQ(vc->mip_init_x[1], 0.0);
    // Variable 3 is continuous, so initial values are not limited to integer variables.
    ASSERT_EQ(VR_set_mip_var_primal_init_value(vc, 3, 2.5), 0);
    EXPECT_EQ(vc->mip_init_x[3], 2.5);
    const double all[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(VR_set_mip_var_primal_init_values_all(vc, all), 0);
    EXPECT_EQ(std::vector<double>(vc->mip_init_x, vc->mip_init_x + 5), (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST_F(MipSettings, ChecksOfTheVariableSetters)
{
    const int idx[] = {0, 8};
    const int pri[] = {3, 3};
    // The list is worked through in order: index 0 is stored and counted before index 8 is
    // refused, and that change is not undone.
    EXPECT_EQ(VR_set_mip_branching_priorities(vc, 2, idx, pri), -528);
    EXPECT_EQ(take(),
              "ERROR: Variable index 8 outside of range.\n"
              "       The index should be less than 5 and non-negative.\n");
    EXPECT_EQ(vc->branch_priorities[0], 3);
    EXPECT_EQ(vc->num_branch_priorities, 1);
    EXPECT_TRUE(sticky());
}

TEST_F(MipSettings, AbsentArraysAndCounts)
{
    const int idx[] = {0};
    struct Case {
        // Lambdas without captures convert to this pointer type, which lets setters with int and
        // double value arrays share one table.
        int (*call)(VR_context *, const int *);
        const char *message;
    };
    const Case cases[] = {
        {[](VR_context *c, const int *i) { return VR_set_mip_branching_priorities(c, 1, i, nullptr); },
         "ERROR: Parameter xPriorities passed to VR_set_mip_branching_priorities() is NULL.\n"},
        {[](VR_context *c, const int *i) { return VR_set_mip_intvar_strategies(c, 1, i, nullptr); },
         "ERROR: Parameter xStrategies passed to VR_set_mip_intvar_strategies() is NULL.\n"},
        {[](VR_context *c, const int *i) { return VR_set_mip_var_primal_init_values(c, 1, i, nullptr); },
         "ERROR: Parameter xInitVals passed to VR_set_mip_var_primal_init_values() is NULL.\n"},
    };
    for (const Case &c : cases) {
        // A fresh instance and sink for each row keep one row's error and text out of the next.
        deftest::Collected sink;
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_add_vars(inst, 1, nullptr), 0);
        EXPECT_EQ(c.call(inst, idx), -517);
        EXPECT_EQ(sink.text, c.message);
        VR_free(&inst);
    }
}

TEST_F(MipSettings, NewVariablesGetTheDefaults)
{
    // Non-default settings go on variable 0 first, so growing the arrays must keep old values as
    // well as fill in the defaults.
    ASSERT_EQ(VR_set_mip_branching_priority(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_mip_intvar_strategy(vc, 0, 0), 0);
    ASSERT_EQ(VR_set_mip_var_primal_init_value(vc, 0, 9.0), 0);
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    for (int j = 5; j < 7; ++j) {
        EXPECT_EQ(vc->branch_priorities[j], 0);
        EXPECT_EQ(vc->intvar_strategies[j], -1);
        EXPECT_EQ(vc->mip_init_x[j], 0.0);
    }
    EXPECT_EQ(vc->mip_init_x[0], 9.0);
}

TEST_F(MipSettings, AllowedAfterASolve)
{
    markSolved();
    const int pri[] = {1, 1, 1, 1, 1};
    EXPECT_EQ(VR_set_mip_branching_priorities_all(vc, pri), 0);
    // Five priorities of 1 count as four, since variable 3 is continuous.
    EXPECT_EQ(vc->num_branch_priorities, 4);
}
