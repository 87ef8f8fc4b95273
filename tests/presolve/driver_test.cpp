// The driver's own checks: an unbounded linear objective without
// constraints, the regrowth of the Jacobian copies, the term counts, and the
// settings in force.
#include <string>
#include <vector>

#include "presolve/presolve_driver.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_sparse.h"
#include "presolve_fixture.h"
#include "solve/autoopt.h"

namespace {

// The cases below treat a bound of this size as no bound at all.
constexpr double kInf = 1e20;

class DriverTest : public pstest::PresolveTest {};

// Each case is a box of variables with a linear objective and no rows. The analysis must name the
// variable whose cost drives it towards an infinite bound.
TEST_F(DriverTest, UnboundedLinearObjectiveWithoutConstraints)
{
    struct Case {
        const char *what;
        int32_t goal;
        std::vector<double> lo, up, grad;
        // Used as a flag: nonzero adds a single pair made of x0 and x1.
        int32_t pairs;
        // A result of 1 with index -1 means that no unbounded variable was found.
        int32_t rc, index;
    };
    // Only the bound the objective pushes towards matters. In the first case x1 has no upper
    // bound, but minimising with cost 1 drives it down to 0, so the result is 1. In the second,
    // cost 2 drives x1 down with a lower bound of -1e20, so index 1 is reported. Goal 1 reverses
    // the direction.
    const Case cases[] = {
        {"bounded", 0, {0, 0}, {1, kInf}, {1, 1}, 0, 1, -1},
        {"minimise, no lower bound", 0, {0, -kInf}, {1, 1}, {0, 2}, 0, VR_RC_UNBOUNDED, 1},
        {"minimise, negative cost, no upper", 0, {0, 0}, {kInf, 1}, {-1, 0}, 0, VR_RC_UNBOUNDED, 0},
        {"maximise, positive cost, no upper", 1, {0, 0}, {1, kInf}, {0, 3}, 0, VR_RC_UNBOUNDED, 1},
        {"maximise, positive cost, bounded above", 1, {-kInf, 0}, {1, 1}, {3, 0}, 0, 1, -1},
        {"with complementarity pairs", 0, {0, 0, -kInf}, {1, 1, 1}, {0, 0, 1}, 1, VR_RC_UNBOUNDED_OR_INFEAS, 2},
    };
    for (const Case &c : cases) {
        renew();
        define({c.lo, c.up, {}, {}, {}, c.goal});
        for (size_t j = 0; j < c.grad.size(); ++j) vc->objgrad[j] = c.grad[j];
        if (c.pairs) {
            vc->num_compcons = 1;
            // x2 stays outside the pair, with partner -1, and carries the unbounded cost. The pair
            // may still be infeasible, so the expected code is the weaker "unbounded or
            // infeasible".
            vc->ccon_index1 = pstest::instanceArray(vc, std::vector<int32_t>{0});
            vc->ccon_index2 = pstest::instanceArray(vc, std::vector<int32_t>{1});
            vc->ccon_partner = pstest::instanceArray(vc, std::vector<int32_t>{1, 0, -1});
        }
        vc->opt.presolve = 1;
        EXPECT_EQ(presolveAnalyze(vc), c.rc) << c.what;
        // Seeded with 9, a value no case expects, so the checks also show that the getter fills
        // every output when it returns 0 for no error.
        int component = 9, index = 9, error = 9;
        double viol = 9;
        EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), c.rc < 0 ? 1 : 0) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(error, c.rc < 0 ? c.rc : 0) << c.what;
        EXPECT_EQ(component, c.rc < 0 ? 1 : 0) << c.what;
        EXPECT_EQ(viol, 0.0);
        if (c.rc < 0) {
            const std::string want = "ERROR: Unbounded variable deduced from presolve.\n       Variable x[" +
                                     std::to_string(c.index) + "] appearing linearly in the objective is unbounded.\n";
            EXPECT_NE(out.text.find(want), std::string::npos) << c.what << out.text;
            EXPECT_EQ(out.text.find("Problem is unbounded if feasible.") != std::string::npos, c.pairs == 1);
            EXPECT_EQ(vc->presolve_done, 0) << c.what;  // the next solve analyses again
            // The presolve record outlives the failed analysis, but without its row-wise Jacobian.
            EXPECT_EQ(vc->presolver->rowJac, nullptr) << c.what;
        }
    }
}

TEST_F(DriverTest, MissingRoomRegrowsBothCopies)
{
    setProblem(2, 2, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}});
    vc->opt.presolve_dbg = 2;
    Presolve *ps = PresolveConstruct(vc);
    // With no request recorded the check returns 1 and leaves the copies alone; after a regrowth
    // it returns 0.
    EXPECT_EQ(checkMissingBuffers(vc, ps), 1);
    setMissingRowBuffer(vc, ps, 1, 10);
    setMissingRowBuffer(vc, ps, 1, 5);
    setMissingColBuffer(vc, ps, 0, 20);
    // Requests for the same row add up: 10 + 5 = 15.
    EXPECT_EQ(ps->missingRowBuffer[1], 15);
    EXPECT_EQ(checkMissingBuffers(vc, ps), 0);
    // The regrowth uses up the recorded requests, for rows and columns alike.
    EXPECT_EQ(ps->missingRowBuffer, nullptr);
    EXPECT_EQ(ps->missingColBuffer, nullptr);
    EXPECT_EQ(getBufferSize(ps->rowJac, 1), 15);
    EXPECT_EQ(getBufferSize(ps->colJac, 0), 20);
    pstest::expectInvariants(ps->rowJac);
    // Row-wise: 2 + 8, 1 + 15; column-wise: 1 + 20, 2 + 8.
    EXPECT_NE(out.text.find("Resetting RW-jacobian buffers: 14 -> 26\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("Resetting CW-jacobian buffers: 14 -> 31\n"), std::string::npos) << out.text;
}

TEST_F(DriverTest, TermCountsSkipRemovedVariablesAndLinearZeros)
{
    setProblem(3, 2, {{0, 0, 1}, {0, 1, 0.0}, {0, 2, 1}, {1, 1, 0.0}, {1, 2, 2}});
    vc->con_types[1] = 0;
    vrn_malloc_int(vc, &vc->var_removed, 3);
    vc->var_removed[2] = 1;
    Presolve *ps = PresolveConstruct(vc);
    // Starting at -1 shows that the count is set, not added to what the array held.
    std::vector<int32_t> terms(2, -1);
    presolveCountCTerms(vc, ps, terms.data());
    // Row 0 is linear: x0 counts, the zero of x1 does not, and x2 is removed, giving 1. Row 1 has
    // type 0: its zero for x1 counts and x2 is again removed, giving 1.
    EXPECT_EQ(terms, (std::vector<int32_t>{1, 1}));  // the general row counts its zero
    EXPECT_EQ(countNbJacobianNNZ(vc, ps->rowJac), 3);
}

TEST_F(DriverTest, SettingsInForceFollowThePresolveOption)
{
    struct Case {
        int32_t presolve, algorithm, level, tighten, subst;
        int32_t levelUsed, tightenUsed, substUsed;
    };
    // An option of -1 leaves the choice to the solver, while explicit values are kept, as in the
    // last row. Switching presolve off does not reset the substitution setting, which stays at 2.
    const Case cases[] = {
        {1, 0, -1, -1, -1, 2, 1, 2},  // automatic: full level, bounds, both substitutions
        {0, 0, -1, -1, -1, 0, 0, 2},  // off: level and tightening forced to 0
        {1, 3, -1, -1, -1, 2, 0, 0},  // active set: no tightening, no substitution
        {1, 0, 1, -1, 1, 1, 0, 1},    // a lower level leaves no tightening
        {1, 0, 2, 3, 1, 2, 3, 1},
    };
    setProblem(1, 1, {{0, 0, 1}});
    // One instance serves all cases, so each pass must set all five options or a value would leak
    // in from the previous case.
    for (const Case &c : cases) {
        vc->opt.presolve = c.presolve;
        vc->opt.algorithm = c.algorithm;
        vc->opt.presolve_level = c.level;
        vc->opt.presolveop_tighten = c.tighten;
        vc->opt.presolveop_substitution = c.subst;
        initializeAutoPresolveOptions(vc);
        EXPECT_EQ(vc->presolve_level_used, c.levelUsed) << c.presolve << c.algorithm;
        EXPECT_EQ(vc->s.presolve_setting_b, c.tightenUsed) << c.presolve << c.algorithm;
        EXPECT_EQ(vc->presolveop_substitution_work, c.substUsed) << c.presolve << c.algorithm;
    }
}

}  // namespace

namespace {

class AnalysisRepeatTest : public pstest::PresolveTest {};

TEST_F(AnalysisRepeatTest, DoneAnalysisIsKeptUnlessPairsWereAddedOrTheWarmStartRefreshes)
{
    // One row, x0 + x1 between 0 and 1, with both variables in [0, 1].
    define({{0, 0}, {1, 1}, {0}, {1}, {{0, 0, 1}, {0, 1, 1}}, 0});
    vc->opt.presolve = 1;
    ASSERT_EQ(presolveAnalyze(vc), 1);
    Presolve *first = vc->presolver;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(presolveAnalyze(vc), 1);
    EXPECT_EQ(vc->presolver, first);  // nothing analysed again
    // The flag alone forces a new analysis, even though no pair exists, and the analysis clears
    // it.
    vc->compcons_added = 1;
    EXPECT_EQ(presolveAnalyze(vc), 1);
    EXPECT_EQ(vc->compcons_added, 0);
    EXPECT_NE(vc->presolver, nullptr);
    // A warm start that keeps the presolve only refreshes the variables.
    vc->warm_start_mode = 2;
    vc->problem_loaded = 0;
    // Without this reset the call would return early, as the second one did, and never reach the
    // warm start refresh.
    vc->presolve_done = 0;
    vc->app_x[1] = 0.5;
    // Taken again here because the analysis after the flag may have replaced the first record.
    Presolve *kept = vc->presolver;
    EXPECT_EQ(presolveAnalyze(vc), 1);
    EXPECT_EQ(vc->presolver, kept);
    // The new start value reaches the presolved problem through the kept record; x1 has the same
    // index in both.
    EXPECT_EQ(vc->pre_x[1], 0.5);
    EXPECT_EQ(vc->presolve_done, 1);
}

}  // namespace
