// The first reductions at the presolve level: fixed variables, forcing and
// implied free rows, singleton rows, the primitives they share, the ends
// that prove a problem infeasible, and the postsolve of each, with values
// worked by hand.
#include <cfloat>
#include <string>
#include <vector>

#include "presolve/presolve_driver.h"
#include "presolve/presolve_postsolve.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve_fixture.h"
#include "solve/autoopt.h"

namespace {

constexpr double kInf = 1e20;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class ReductionsTest : public pstest::PresolveTest {
protected:
    std::vector<double> fixedValues() const
    {
        std::vector<double> v;
        for (int32_t j = 0; j < vc->num_vars; ++j) v.push_back(vc->app_xLoPresolve[j]);
        return v;
    }
};

// The row cases: what each row does to its variables and itself.
// A third variable outside the row keeps the solver problem from running
// down to its last variable.
TEST_F(ReductionsTest, RowCasesForceFixOrFreeTheirVariables)
{
    struct Case {
        const char *what;
        double cLo, cUp;
        std::vector<double> coef;  // of x0, x1
        std::vector<int32_t> varHow;
        int32_t conHow;
        std::vector<double> xAfter;  // presolve bounds' lower value of x0, x1
    };
    const Case cases[] = {
        {"2x + 3y >= 5 forces both to 1", 5, kInf, {2, 3}, {3, 3, 0}, 2, {1, 1}},
        {"x - y <= -1 forces x to 0 and y to 1", -kInf, -1, {1, -1}, {3, 3, 0}, 3, {0, 1}},
        {"x + y <= 10 is implied free", -kInf, 10, {1, 1}, {0, 0, 0}, 4, {0, 0}},
    };
    for (const Case &c : cases) {
        renew();
        ASSERT_EQ(analyse({{0, 0, 0}, {1, 1, 1}, {c.cLo}, {c.cUp}, {{0, 0, c.coef[0]}, {0, 1, c.coef[1]}}, 0}), 1)
            << c.what << out.text;
        EXPECT_EQ(varHow(), c.varHow) << c.what;
        EXPECT_EQ(conHow(), std::vector<int32_t>{c.conHow}) << c.what;
        EXPECT_EQ(vc->app_xLoPresolve[0], c.xAfter[0]) << c.what;
        EXPECT_EQ(vc->app_xLoPresolve[1], c.xAfter[1]) << c.what;
        EXPECT_EQ(vc->presolver->nForcing, 1) << c.what;
        EXPECT_EQ(vc->pre_num_cons, 0) << c.what;
    }
}

// An infinite bound taken by a negative coefficient leaves the least
// activity infinite: no overflow to a value that passes for a row bound.
TEST_F(ReductionsTest, InfiniteBoundsNeverForceARow)
{
    for (const double up : {DBL_MAX, kInf}) {
        renew();
        ASSERT_EQ(analyse({{0, 0, 0}, {1, up, 1}, {-kInf}, {0}, {{0, 0, 1}, {0, 1, -2}}, 0}), 1)
            << out.text;
        EXPECT_EQ(varHow(), (std::vector<int32_t>{0, 0, 0})) << up;
        EXPECT_EQ(conHow(), std::vector<int32_t>{0}) << up;
    }
}

// Level 1 runs only the fixing before the passes.
TEST_F(ReductionsTest, LevelOneLeavesRowsAlone)
{
    define({{0, 0, 2}, {1, 1, 2}, {5}, {kInf}, {{0, 0, 2}, {0, 1, 3}}, 0});
    vc->opt.presolve = VR_PRESOLVE_YES;
    vc->opt.presolve_level = VR_PRESOLVE_LEVEL_1;
    initializeAutoPresolveOptions(vc);
    ASSERT_EQ(presolveAnalyze(vc), 1);
    EXPECT_EQ(varHow(), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(conHow(), std::vector<int32_t>{0});
}

TEST_F(ReductionsTest, InfeasibleRowEndsWithItsReport)
{
    ASSERT_EQ(analyse({{0, 0}, {1, 1}, {3}, {kInf}, {{0, 0, 1}, {0, 1, 1}}, 0}), VR_RC_INFEAS_CON_BOUNDS);
    EXPECT_TRUE(has(out.text, "Vorano presolver has deduced that constraint c[0] cannot be satisfied.\n")) << out.text;
    int component = 0, index = 0, error = 0;
    double viol = 0;
    EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 1);
    EXPECT_EQ(component, 3);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(error, VR_RC_INFEAS_CON_BOUNDS);
    EXPECT_EQ(viol, 1.0);
    EXPECT_EQ(vc->presolve_done, 0);  // the next solve analyses again
}

// Bounds equal to the last bit are fixed before the passes; bounds equal
// only within the presolve tolerance wait for the first pass.
TEST_F(ReductionsTest, FixedVariablesBeforeAndInThePasses)
{
    ASSERT_EQ(analyse({{3, 0, 0}, {3 + 1e-9, 0, 1}, {0}, {kInf}, {{0, 0, 1}, {0, 2, 1}}, 0}, 2), 1) << out.text;
    const size_t before = out.text.find("Presolve pass 0/10 starting");
    ASSERT_NE(before, std::string::npos) << out.text;
    const size_t x1 = out.text.find("    Removing fixed variable x1=0\n");
    const size_t x0 = out.text.find("    Removing fixed variable x0=3\n");
    ASSERT_NE(x1, std::string::npos) << out.text;
    ASSERT_NE(x0, std::string::npos) << out.text;
    EXPECT_LT(x1, before);
    EXPECT_GT(x0, before);
    EXPECT_EQ(vc->app_xLoPresolve[0], 3.0);  // fixed at its lower bound
    EXPECT_EQ(vc->app_xUpPresolve[0], 3.0);
    EXPECT_EQ(varHow(), (std::vector<int32_t>{1, 1, 0}));
    EXPECT_EQ(vc->presolver->nFixed, 2);
    EXPECT_TRUE(has(out.text, "Vorano presolve eliminated 2 variables and 1 constraint.\n")) << out.text;
}

TEST_F(ReductionsTest, PartnerOfAPositiveFixedVariableIsFixedAtZero)
{
    struct Case {
        double fixedAt;
        int32_t partnerHow;
    };
    for (const Case c : {Case{0.5, 1}, Case{0.0, 0}}) {
        renew();
        define({{c.fixedAt, -kInf, 0}, {c.fixedAt, kInf, 1}, {0}, {kInf}, {{0, 2, 1}}, 0});
        vc->num_compcons = 1;
        vc->ccon_index1 = pstest::instanceArray(vc, std::vector<int32_t>{0});
        vc->ccon_index2 = pstest::instanceArray(vc, std::vector<int32_t>{1});
        vc->ccon_partner = pstest::instanceArray(vc, std::vector<int32_t>{1, 0, -1});
        vc->opt.presolve = VR_PRESOLVE_YES;
        initializeAutoPresolveOptions(vc);
        ASSERT_EQ(presolveAnalyze(vc), 1) << out.text;
        EXPECT_EQ(varHow()[1], c.partnerHow) << c.fixedAt;
        EXPECT_EQ(vc->ccon_removed[0], 1) << c.fixedAt;
        if (c.partnerHow) {
            EXPECT_EQ(vc->app_xLoPresolve[1], 0.0);
        }
    }
}

TEST_F(ReductionsTest, ConeVariablesAndKeptStartValuesStay)
{
    define({{2, 2, 2}, {2, 2, 2}, {}, {}, {}, 0});
    vc->opt.presolve = VR_PRESOLVE_YES;
    initializeAutoPresolveOptions(vc);
    prepare();
    vc->x_init_given = pstest::instanceArray(vc, std::vector<int32_t>{0, 1, 1});
    vc->app_x[1] = 1.0;  // a given start value off the fixed value
    vc->app_x[2] = 2.0;  // a given start value on it
    vc->presolve_initpt_work = VR_PRESOLVE_INITPT_NOSHIFT;
    Presolve *ps = PresolveConstruct(vc);
    const std::vector<int32_t> cone = {1, 0, 0};
    ASSERT_EQ(presolveFixedVars(vc, ps, -1, cone.data()), 0);
    EXPECT_EQ(varHow(), (std::vector<int32_t>{0, 0, 1}));
}

// With one solver variable left, a fixed variable keeps its place: its
// bounds collapse and nothing is recorded.
TEST_F(ReductionsTest, LastSolverVariableIsNeverRemoved)
{
    ASSERT_EQ(analyse({{1, 2}, {1, 2}, {}, {}, {}, 0}), 1);
    EXPECT_EQ(varHow(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(vc->presolver->nFixed, 1);
    EXPECT_EQ(vc->pre_num_vars, 1);
    EXPECT_EQ(vc->pre_var_lobnds[0], 2.0);
}

// A row of one integer variable rounds the bound it gives inward.
TEST_F(ReductionsTest, SingletonRowsOfIntegerVariablesRoundTheirBounds)
{
    define({{0, 0, 0}, {10, 10, 10}, {-kInf, 3}, {5, kInf}, {{0, 0, 2}, {1, 1, 2}}, 0});
    vc->mip_var_types = pstest::instanceArray(vc, std::vector<int32_t>{1, 1, 0});
    vc->opt.presolve = VR_PRESOLVE_YES;
    initializeAutoPresolveOptions(vc);
    ASSERT_EQ(presolveAnalyze(vc), 1) << out.text;
    EXPECT_EQ(vc->app_xUpPresolve[0], 2.0);  // 2x <= 5
    EXPECT_EQ(vc->app_xLoPresolve[1], 2.0);  // 2x >= 3
    EXPECT_EQ(conHow(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(vc->presolver->nSingCon, 2);
}

TEST_F(ReductionsTest, SingletonRowsMeetingBounds)
{
    struct Case {
        const char *what;
        double cLo, cUp, coef;
        int32_t rc;
        double lo, up;
        int32_t varHow;
    };
    const Case cases[] = {
        {"bound tightened", -kInf, 5, 2, 1, 0, 2.5, 0},
        {"negative coefficient turns the side", -kInf, -1, -0.5, 1, 2, 10, 0},
        {"equality fixes the variable", 3, 3, 3, 1, 1, 1, 1},
        {"crossed within the tolerance: one value", 4 + 1e-7, 4 + 1e-7, 0.4, 1, 10, 10, 1},
        {"crossed beyond it: infeasible bound", 30, kInf, 2, VR_RC_INFEAS_VAR_BOUNDS, 0, 0, 0},
    };
    for (const Case &c : cases) {
        renew();
        const int32_t rc = analyse({{0, 0}, {10, 1}, {c.cLo}, {c.cUp}, {{0, 0, c.coef}}, 0});
        ASSERT_EQ(rc, c.rc) << c.what << out.text;
        if (rc < 0) {
            EXPECT_TRUE(has(out.text, "ERROR: Infeasible variable bound deduced from presolve.\n"
                                      "       Variable: x[0]\n"
                                      "       deduced upper bound =     1.00000000000000e+01 is less than\n"
                                      "       deduced lower bound =     1.50000000000000e+01\n"))
                << out.text;
            int component = 0, index = 0, error = 0;
            double viol = 0;
            EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 1);
            EXPECT_EQ(component, 1);
            EXPECT_EQ(index, 0);
            EXPECT_EQ(error, VR_RC_INFEAS_VAR_BOUNDS);
            EXPECT_EQ(viol, 5.0);
            continue;
        }
        EXPECT_NEAR(vc->app_xLoPresolve[0], c.lo, 1e-12) << c.what;
        EXPECT_NEAR(vc->app_xUpPresolve[0], c.up, 1e-12) << c.what;
        EXPECT_EQ(varHow()[0], c.varHow) << c.what;
        EXPECT_EQ(conHow(), std::vector<int32_t>{1}) << c.what;
    }
}

// Fixing the last variable of 2x <= 3: the row's remaining value is tested
// against its bounds, within the presolve tolerance.
TEST_F(ReductionsTest, EmptiedRowsAreTestedAgainstTheirBounds)
{
    struct Case {
        double value;
        int32_t rc, conHow;
    };
    const double tol = 1e-6;
    for (const Case c : {Case{1, 0, 5}, Case{2, VR_RC_INFEAS_CON_BOUNDS, 0}, Case{1.5 + 0.25 * tol, 0, 5}}) {
        renew();
        define({{0, 0}, {2, 2}, {-kInf}, {3}, {{0, 0, 2}}, 0});
        prepare();
        Presolve *ps = PresolveConstruct(vc);
        EXPECT_EQ(presolveFixVariable(vc, ps, 0, VAR_REMOVED_FIXED, c.value), c.rc) << c.value;
        EXPECT_EQ(conHow()[0], c.conHow) << c.value;
        if (c.rc < 0) {
            EXPECT_TRUE(has(out.text, "ERROR: Infeasible constraint deduced from presolve.\n"
                                      "       Deduced constraint value: c[0] =     4.00000000000000e+00\n"
                                      "       violates the constraint upper bound =     3.00000000000000e+00\n"))
                << out.text;
            EXPECT_EQ(ps->errorViolation, 1.0);
            EXPECT_EQ(ps->errorCode, VR_RC_INFEAS_CON_BOUNDS);
        }
    }
    // A nonlinear row that loses its variables is left alone.
    renew();
    define({{0, 0}, {2, 2}, {-kInf}, {3}, {{0, 0, 2}}, 0});
    vc->con_types[0] = 0;
    prepare();
    Presolve *ps = PresolveConstruct(vc);
    EXPECT_EQ(presolveFixVariable(vc, ps, 0, VAR_REMOVED_FIXED, 2), 0);
    EXPECT_EQ(vc->con_removed[0], 0);
}

TEST_F(ReductionsTest, DroppedBoundMarksTheBoundsItUsed)
{
    define({{0, 0}, {1, 1}, {-kInf}, {3}, {{0, 0, 1}, {0, 1, 1}}, 0});
    prepare();
    Presolve *ps = PresolveConstruct(vc);
    const std::vector<int32_t> kinds = {0, 2};
    EXPECT_EQ(presolveDropRedundantVarBndFromCon(vc, ps, 1, 0, 0, 2, kinds.data()), 1);
    EXPECT_EQ(vc->app_xLoPresolve[0], -DBL_MAX);
    EXPECT_EQ(vc->presolve_arrays[0], -1);
    EXPECT_EQ(vc->var_upbnd_status[1], 1);
    EXPECT_EQ(ps->nVarBndRedundant, 1);
    const int64_t starts[] = {0, 2};
    const int32_t indices[] = {0, 1};
    const std::vector<int32_t> usesLowerOfX0 = {1, 0};
    EXPECT_EQ(canRemoveBound(vc, 0, 1, indices, starts, usesLowerOfX0.data()), 0);
    EXPECT_EQ(canRemoveBound(vc, 0, 0, indices, starts, usesLowerOfX0.data()), 1);
}

// ---- postsolve, worked by hand ----

class ReductionsPostsolveTest : public ReductionsTest {
protected:
    // The solver's answer in the application arrays, then the postsolve.
    void postsolve(const std::vector<double> &x, const std::vector<double> &lambda)
    {
        for (size_t j = 0; j < x.size(); ++j) vc->app_x[j] = x[j];
        for (size_t k = 0; k < lambda.size(); ++k) vc->lambda[k] = lambda[k];
        presolvePostProcess(vc, vc->presolver);
    }
    double gradLagMax()
    {
        std::vector<double> g(static_cast<size_t>(vc->num_vars));
        return presolveAppDualFeas(vc, g.data());
    }
};

// min x + y + z, 2x + 3y >= 5 over [0, 1]^2: forced at (1, 1); the row's
// multiplier is the smallest ratio -1/2, leaving y's upper bound 1/2.
TEST_F(ReductionsPostsolveTest, ForcingRowGetsTheSmallestRatio)
{
    ASSERT_EQ(analyse({{0, 0, 0}, {1, 1, 1}, {5}, {kInf}, {{0, 0, 2}, {0, 1, 3}}, 0}, 0, {1, 1, 1}), 1);
    postsolve({1, 1, 0}, {0, 0, 0, -1});
    EXPECT_DOUBLE_EQ(vc->lambda[0], -0.5);
    EXPECT_DOUBLE_EQ(vc->lambda[1], 0.0);
    EXPECT_DOUBLE_EQ(vc->lambda[2], 0.5);
    EXPECT_DOUBLE_EQ(gradLagMax(), 0.0);
}

// min -x, 2x <= 5 over [0, 10]: the row becomes x <= 2.5, where the
// solver's bound multiplier 1 belongs to the row as 1/2.
TEST_F(ReductionsPostsolveTest, SingletonRowTakesTheBoundMultiplier)
{
    ASSERT_EQ(analyse({{0, 0}, {10, 1}, {-kInf}, {5}, {{0, 0, 2}}, 0}), 1);
    vc->objgrad[0] = -1.0;
    postsolve({2.5, 0}, {0, 1, 0});
    EXPECT_DOUBLE_EQ(vc->lambda[0], 0.5);
    EXPECT_DOUBLE_EQ(vc->lambda[1], 0.0);
    EXPECT_DOUBLE_EQ(gradLagMax(), 0.0);
}

// min 3x + y, x fixed at 2, x + y >= 1 with multiplier -1: x's bound
// multiplier is -(3 - 1) = -2.
TEST_F(ReductionsPostsolveTest, FixedVariableZeroesItsLagrangianComponent)
{
    define({{2, 0}, {2, 10}, {1}, {kInf}, {{0, 0, 1}, {0, 1, 1}}, 0});
    vc->objgrad[0] = 3.0;
    vc->objgrad[1] = 1.0;
    vc->opt.presolve = VR_PRESOLVE_YES;
    vc->opt.presolve_passes = 0;  // only the fixing before the passes
    initializeAutoPresolveOptions(vc);
    ASSERT_EQ(presolveAnalyze(vc), 1);
    EXPECT_EQ(vc->presolver->nFixed, 1);
    postsolve({2, 0}, {-1, 0, 0});
    EXPECT_DOUBLE_EQ(vc->lambda[1], -2.0);
    EXPECT_DOUBLE_EQ(vc->lambda[0], -1.0);
    EXPECT_EQ(vc->var_removed[0], 1);  // the removal arrays describe the presolve again
}

}  // namespace
