// The clique and mixed-integer rounding entry points: root candidate counts,
// the node skip rule, call counts and skip limits; neither derives a cut.
#include <gtest/gtest.h>

#include <vector>

#include "cuts/lincons.h"
#include "cuts/pool.h"
#include "cuts/separation.h"
#include "cuts/separators.h"
#include "cuts_fixture.h"

namespace {

// Builds problems in which the row number alone decides whether a row is made of integer variables
// only, so a test can work out the candidate count from its arguments.
class SeparatorsTest : public vrtest::InstanceFixture {
protected:
    // `rows` rows; row i holds variable i % n and, when `continuous_from`
    // <= i, the continuous variable n.
    void build(int n, int rows, int continuous_from)
    {
        addVars(n + 1);
        // Variables 0 to n - 1 alternate between binary (2) and integer (1), and variable n is the
        // only continuous one (0).
        std::vector<int> types(n + 1, 1);
        types[n] = 0;
        for (int j = 0; j < n; j += 2) types[j] = 2;
        ASSERT_EQ(VR_set_var_types_all(vc, types.data()), 0);
        addCons(rows);
        for (int i = 0; i < rows; ++i) {
            std::vector<int> vars{i % n};
            if (i >= continuous_from) vars.push_back(n);
            const std::vector<double> vals(vars.size(), 1.0);
            ASSERT_EQ(VR_add_con_linear_struct_one(vc, static_cast<int64_t>(vars.size()), i, vars.data(),
                                                   vals.data()),
                      0);
            ASSERT_EQ(VR_set_con_upbnd(vc, i, 1.0), 0);
        }
        ASSERT_EQ(VR_update(vc), 0);
        cutstest::startMipTimers(vc);
        // Resetting the records reads the skip factor option, so a test that wants another factor
        // must set it before calling build().
        for (int f = 0; f < 6; ++f) initializeSeparationData(vc, &cutSepStatsSetOf(vc)->records[f]);
    }
};

TEST_F(SeparatorsTest, CliqueRootCountsCandidateRows)
{
    struct Case {
        const char *what;
        int rows, continuous_from, examined;
    };
    // In the second case rows 2, 3 and 4 hold the continuous variable, which leaves rows 0 and 1.
    // The third has 10003 eligible rows, three more than the cap.
    const Case cases[] = {{"integer and binary rows count", 5, 5, 5},
                          {"a continuous variable disqualifies", 5, 2, 2},
                          {"at most 10000", 10003, 10003, 10000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is set up once per test, so each case replaces the instance by hand to start
        // without the variables and rows of the previous one.
        TearDown();
        SetUp();
        build(4, c.rows, c.continuous_from);
        MinlpLinConsType *lc = MIPLCconstruct(vc->num_vars, vc->num_cons, vc);
        // Starting at -1 shows that the call writes both outputs, even when the value is 0.
        int examined = -1, cuts = -1;
        EXPECT_EQ(CUTSaddClique(vc, vc->jac_values, 0, nullptr, lc, &examined, &cuts), 0);
        EXPECT_EQ(examined, c.examined);
        EXPECT_EQ(cuts, 0);
        EXPECT_EQ(MIPLCgetM(lc), 0);
        EXPECT_EQ(cutSepStatsOf(vc, MINLP_CUT_CLIQUE)->root_cuts, 0);
        MIPLCdestruct(lc);
    }
}

TEST_F(SeparatorsTest, CliqueRootWithoutConstraints)
{
    addVars(2);
    ASSERT_EQ(VR_update(vc), 0);
    int examined = -1, cuts = -1;
    // Without constraints the call returns -1 but still sets both outputs to 0. It gets by with
    // null for the Jacobian values and for the manager.
    EXPECT_EQ(CUTSaddClique(vc, nullptr, 0, nullptr, nullptr, &examined, &cuts), -1);
    EXPECT_EQ(examined, 0);
    EXPECT_EQ(cuts, 0);
}

TEST_F(SeparatorsTest, NodeBookkeeping)
{
    using Entry = int (*)(VR_context *, VR_context *, const double *, const double *, void *, MinlpCutPoolType *,
                          SeparationRows *, int);
    struct Family {
        const char *what;
        int code;
        Entry entry;
    };
    const Family families[] = {{"clique", MINLP_CUT_CLIQUE, VR_cuts_callback_clique},
                               {"rounding", MINLP_CUT_MIR, VR_cuts_callback_mir}};
    // Must precede build(), which fills the records from this option; -1 makes the limit start at
    // 0, so the very first call runs.
    ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_skipfactor", -1), 0);
    build(2, 1, 1);
    SeparationRows rows{};
    // Only the number of rows is set. It decides whether a run is counted, which is why the empty
    // list serves as the counterexample.
    rows.num_rows = 1;
    SeparationRows none{};
    const double x[3] = {0.5, 0.5, 0.5};
    for (const Family &f : families) {
        SCOPED_TRACE(f.what);
        // Each family has its own record, so the second one starts from zero although the first
        // has just run.
        CutSepStats *s = cutSepStatsOf(vc, f.code);
        // Runs (limit 0), counts the call, then skips the next 32.
        EXPECT_EQ(f.entry(vc, vc, x, nullptr, nullptr, nullptr, &rows, 0), 0);
        EXPECT_EQ(s->separation_calls, 1);
        // There is no pool here, and the new limit is 32, the same as for an empty pool.
        EXPECT_EQ(s->skip_limit, 32);
        // Each skipped call still returns 0 and raises the counter by one. At 32 the counter has
        // reached the limit, so the next call runs.
        for (int k = 1; k <= 32; ++k) {
            EXPECT_EQ(f.entry(vc, vc, x, nullptr, nullptr, nullptr, &rows, 0), 0);
            EXPECT_EQ(s->skip_counter, k);
        }
        EXPECT_EQ(s->separation_calls, 1);
        // The 34th runs; with an empty row list it is not counted.
        EXPECT_EQ(f.entry(vc, vc, x, nullptr, nullptr, nullptr, &none, 0), 0);
        EXPECT_EQ(s->skip_counter, 0);
        EXPECT_EQ(s->separation_calls, 1);
        // A nonzero caller flag runs below the limit and resets the counter.
        EXPECT_EQ(f.entry(vc, vc, x, nullptr, nullptr, nullptr, &rows, 0), 0);
        // This call is skipped again, so the run with the empty list has left a limit above zero
        // in place.
        EXPECT_EQ(s->skip_counter, 1);
        EXPECT_EQ(f.entry(vc, vc, x, nullptr, nullptr, nullptr, &rows, 1), 0);
        EXPECT_EQ(s->skip_counter, 0);
        // The forced run had a row to work on and is counted, unlike the one with the empty list.
        EXPECT_EQ(s->separation_calls, 2);
        EXPECT_EQ(s->tree_cuts, 0);
        EXPECT_EQ(s->root_cuts, 0);
    }
}

}  // namespace
