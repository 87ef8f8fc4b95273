// The pieces of the serial engines' run that can be checked alone: the
// node rows of both variants (their forms, marks and thinning) against the
// row layouts written out by hand, the sign of the negative-gap warning,
// the improvement measure of the root cutting-plane loop, and the working
// bounds of integer variables rounded inward when the run record is built.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_run.h"
#include "mip/support/minlp_fixtures.h"

namespace {

class RunPieces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VR_new(&vc), 0);
        ASSERT_EQ(VR_set_puts_callback(vc, &vrtest::Captured::puts, &out), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 1), 0);
        ASSERT_EQ(vrtest::loadMinlp(vc, binding, vrtest::minlpFixture("nvs03")), 0);
        ASSERT_EQ(VR_update(vc), 0);
    }
    void TearDown() override
    {
        MINLPdestruct(run);
        VR_free(&vc);
    }
    // A run record with an incumbent of 2 (or none) and a root bound of
    // 1.25, after `nodes` processed nodes, printing at mip_outlevel 1 every
    // tenth node.
    void makeRun(int nodes, bool incumbent = true)
    {
        MINLPdestruct(run);
        vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_ITERS;
        vc->opt.mip_outinterval = 10;
        vc->opt.mip_opt_gap_abs = 1e-6;
        run = MINLPconstruct(vc, 0, 1, nullptr);
        run->nodes_processed = nodes;
        run->have_incumbent = incumbent ? 1 : 0;
        run->incumbent_obj = incumbent ? 2.0 : DBL_MAX;
        run->root_bound = 1.25;
        out.text.clear();
    }
    VR_context *vc = nullptr;
    MinlpType *run = nullptr;
    vrtest::Captured out;
    vrtest::NlpBinding binding;
};

struct RowCase {
    const char *what;
    MinlpLogVariant variant;
    int nodes, count, code, kind;
    bool incumbent;
    const char *row;  // "" when the row is thinned out
};

// Nodes/left, count, objective 1.5, mark, bound 1.25 and incumbent 2.
const RowCase kRows[] = {
    {"fractional master: count, no objective", MINLP_LOG_HQG, 20, 3, 0, HQG_ROW_PLAIN, true,
     "      20       0       3                       1.250000e+00    2.000000e+00\n"},
    {"pruned without count", MINLP_LOG_HQG, 20, -1, 0, HQG_ROW_PRUNED, true,
     "      20       0            1.500000e+00 pr    1.250000e+00    2.000000e+00\n"},
    {"integer feasible, re-solved", MINLP_LOG_HQG, 20, 0, 0, HQG_ROW_RESOLVE, true,
     "*     20       0       0    1.500000e+00 re    1.250000e+00    2.000000e+00\n"},
    {"infeasible master", MINLP_LOG_HQG, 20, -1, -250, HQG_ROW_PRUNED, true,
     "      20       0             INFEASIBLE  pr    1.250000e+00    2.000000e+00 \n"},
    {"unbounded fixed problem", MINLP_LOG_HQG, 20, 0, -300, HQG_ROW_INFEASIBLE_NLP, true,
     "      20       0              UNBOUNDED  ri    1.250000e+00    2.000000e+00 \n"},
    {"infeasible with a count", MINLP_LOG_HQG, 20, 2, -250, HQG_ROW_PLAIN, true,
     "      20       0       2     INFEASIBLE        1.250000e+00    2.000000e+00 \n"},
    {"a -150 code is a success", MINLP_LOG_HQG, 20, -1, -150, HQG_ROW_FATHOMED, true,
     "      20       0            1.500000e+00  f    1.250000e+00    2.000000e+00\n"},
    {"before any node", MINLP_LOG_HQG, 0, -1, 0, HQG_ROW_PLAIN, true,
     "       0       0          1.500000e+00       1.250000e+00    2.000000e+00\n"},
    {"no relaxation, branch and bound", MINLP_LOG_BB, 20, -1, -999, 0, true,
     "      20       0            NORELAX -999       1.250000e+00    2.000000e+00 \n"},
    {"no relaxation, hybrid method: a failure", MINLP_LOG_HQG, 20, -1, -999, HQG_ROW_PLAIN, true,
     "      20       0             FAILED -999       1.250000e+00    2.000000e+00 \n"},
    {"unknown kind", MINLP_LOG_BB, 20, 4, 0, 7, true,
     "      20       0       4    1.500000e+00 ??    1.250000e+00    2.000000e+00\n"},
    {"no incumbent", MINLP_LOG_BB, 20, 4, 0, 0, false,
     "      20       0       4    1.500000e+00       1.250000e+00                \n"},
    // mip_outinterval 10: node 15 prints only an integer-feasible node or
    // the last row.
    {"thinned", MINLP_LOG_HQG, 15, 3, 0, HQG_ROW_PLAIN, true, ""},
    {"thinned, branch and bound", MINLP_LOG_BB, 15, -1, -250, 1, true, ""},
    {"integer feasible is never thinned", MINLP_LOG_HQG, 15, 0, 0, HQG_ROW_FATHOMED, true,
     "*     15       0       0    1.500000e+00  f    1.250000e+00    2.000000e+00\n"},
    {"the last row is never thinned", MINLP_LOG_HQG, 15, -1, 0, HQG_ROW_LAST, true,
     "      15       0            1.500000e+00       1.250000e+00    2.000000e+00\n"},
    {"the last row of the branch and bound", MINLP_LOG_BB, 15, 5, 0, 3, true,
     "      15       0       5    1.500000e+00       1.250000e+00    2.000000e+00\n"},
};

TEST_F(RunPieces, NodeRowsHaveTheirFormsMarksAndThinning)
{
    for (const RowCase &c : kRows) {
        SCOPED_TRACE(c.what);
        makeRun(c.nodes, c.incumbent);
        printNodeIter(run, c.variant, c.count, c.code, c.kind, 1.5);
        EXPECT_EQ(out.text, c.row);
    }
}

TEST_F(RunPieces, FirstRowAndTheTimeColumnOfTheNarrowLevels)
{
    makeRun(1);
    printNodeFirstIter(run, VR_MIP_OUTLEVEL_ITERS, 2, 1.5);
    EXPECT_EQ(out.text, "       1       0       2    1.500000e+00       1.250000e+00    2.000000e+00\n");
    makeRun(20);
    vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_ITERSTIME;
    printNodeIter(run, MINLP_LOG_BB, 4, 0, 0, 1.5);
    const std::string prefix = "      20       0       4    1.50e+00       1.25e+00    2.00e+00  ";
    ASSERT_EQ(out.text.size(), prefix.size() + 11) << out.text;
    EXPECT_EQ(out.text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(out.text.back(), '\n');
    makeRun(20);
    vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
    printNodeIter(run, MINLP_LOG_HQG, 0, 0, HQG_ROW_PLAIN, 1.5);
    printNodeFirstIter(run, VR_MIP_OUTLEVEL_NONE, 0, 1.5);
    EXPECT_EQ(out.text, "");
}

// The warning after a row: minimising, an incumbent below the bound by
// more than mip_opt_gap_abs contradicts the bound.
TEST_F(RunPieces, NegativeGapWarningFollowsTheRow)
{
    makeRun(20);
    run->incumbent_obj = 1.0;
    printNodeIter(run, MINLP_LOG_HQG, 0, 0, HQG_ROW_FATHOMED, 1.0);
    EXPECT_EQ(out.text,
              "*     20       0       0    1.000000e+00  f    1.250000e+00    1.000000e+00\n"
              "  WARNING -- optimality gap is negative\n");
}

TEST(NegativeGap, SignTestByGoal)
{
    const struct {
        bool maximise;
        double incumbent, bound;
        bool negative;
    } cases[] = {
        {false, 1.0, 1.25, true},                                        // minimising, incumbent below the bound
        {false, 1.25, 1.0, false},                                       // the usual side
        {false, 1.0, 1.0 + 5e-7, false},                                 // within the tolerance
        {true, 1.25, 1.0, true},                                         // maximising, incumbent above the bound
        {true, 1.0, 1.25, false},        {false, 1.0, -DBL_MAX, false},  // no bound yet
        {true, 1.0, DBL_MAX, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(minlpGapIsNegative(c.maximise, c.incumbent, c.bound, 1e-6), c.negative)
            << c.maximise << " " << c.incumbent << " " << c.bound;
}

TEST(RootCuttingPlane, ImprovementIsTheRelativeTighteningOfTheBound)
{
    const struct {
        int goal;
        double previous, now, improvement;
    } cases[] = {
        {VR_OBJGOAL_MINIMIZE, 10.0, 11.0, 0.1},    // a rising lower bound
        {VR_OBJGOAL_MINIMIZE, 10.0, 9.0, -0.1},    // a falling one does not count
        {VR_OBJGOAL_MAXIMIZE, 10.0, 9.0, 0.1},     // a falling upper bound
        {VR_OBJGOAL_MAXIMIZE, -10.0, -9.0, -0.1},  // a rising one does not
        {VR_OBJGOAL_MINIMIZE, -4.0, -3.0, 0.25},   // measured on |previous|
        {VR_OBJGOAL_MINIMIZE, 0.0, 1e-9, 0.1},     // divisor at least 1e-8
        {VR_OBJGOAL_MINIMIZE, 1e-9, 2e-9, 0.1},   {VR_OBJGOAL_MINIMIZE, 5.0, 5.0, 0.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(minlpRootCutImprovement(c.goal, c.previous, c.now), c.improvement, 1e-12)
            << c.goal << " " << c.previous << " -> " << c.now;
}

// The working bounds of integer variables are rounded inward within
// mip_integer_tol; bounds left without an integer between them are noted.
TEST_F(RunPieces, WorkingBoundsOfIntegerVariablesAreRoundedInward)
{
    vc->opt.mip_integer_tol = 1e-8;
    vc->app_xLoBnds[0] = 0.999999995;  // within the tolerance of 1
    vc->app_xUpBnds[0] = 2.5;
    vc->app_xLoBnds[1] = 1.5;
    vc->app_xUpBnds[1] = 2.000000005;
    run = MINLPconstruct(vc, 0, 1, nullptr);
    EXPECT_EQ(run->var_lobnds[0], 1.0);
    EXPECT_EQ(run->var_upbnds[0], 2.0);
    EXPECT_EQ(run->var_lobnds[1], 2.0);
    EXPECT_EQ(run->var_upbnds[1], 2.0);
    EXPECT_EQ(run->empty_integer_var, -1);
    MINLPdestruct(run);
    vc->app_xLoBnds[1] = 3.2;
    vc->app_xUpBnds[1] = 3.8;
    run = MINLPconstruct(vc, 0, 1, nullptr);
    EXPECT_EQ(run->empty_integer_var, 1);
    // The user's bounds are the user's.
    EXPECT_EQ(vc->app_xUpBnds[0], 2.5);
}

}  // namespace
