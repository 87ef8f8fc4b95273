// The LP step's penalty steering on one-row LPs worked by hand: min g'd +
// nu * (elastic) subject to a_0 d + c_0 >= 0 (plus t >= 0 elastic) and
// |d_j| <= 10, g = (g0, 0.1); the second step entry always ends at -10.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_workingset.h"
#include "active/lp_fixture.h"
#include "active/lp_radius.h"
#include "active/lp_solve.h"
#include "active/lp_step.h"
#include "core/timers.h"

namespace {

using namespace lptest;

class LpStepTest : public LpFixture {
protected:
    // Row d0 + c0 >= 0 at x = 0, free variables, radius 10.
    void loadRow(double c0, double g0) { load(oneRow(c0, g0)); }
};

struct SteerCase {
    const char *name;
    int startMode;  // penalty mode of the first LP
    double c0, g0, nu;
    int32_t steerCase;
    double nuAfter, d0, theta, d12;
    int32_t solves, linFeasible;
};

// nu the penalty before and after; theta of the step kept; d12 the theta
// reported for the pass.
const SteerCase kCases[] = {
    // Mode 0 feasible: one LP, no elastic columns.
    {"Mode0Feasible", 0, -1.0, 1.0, 10.0, 0, 10.0, 1.0, 0.0, 0.0, 1, 1},
    // First penalised LP feasible, model test passes: stop at once.
    {"Case1", 1, -1.0, 1.0, 10.0, 1, 10.0, 1.0, 0.0, 0.0, 1, 1},
    // Feasible, but -g'd = -7 < -0.5 nu theta0 = -5: nu raised once; the
    // second LP makes no progress over the first.
    {"Case1Raise", 1, -1.0, 8.0, 10.0, 1, 100.0, 1.0, 0.0, 0.0, 2, 1},
    // nu = 0.5: the first LP violates (d0 = -10, theta 15), the feasibility
    // LP reaches theta 0: nu 5, and the third LP is feasible (d0 = 5).
    {"Case2", 1, -5.0, 1.0, 0.5, 2, 5.0, 5.0, 0.0, 0.0, 3, 1},
    // The radius keeps the row violated by 5 at best: the feasibility LP
    // cuts theta from 25 to 5, nu 5, the third LP keeps d0 = 10.
    {"Case4", 1, -15.0, 1.0, 0.5, 4, 5.0, 10.0, 5.0, 5.0, 3, 0},
    // Mode 0 with the row out of reach: rebuilt with elastic columns; the
    // penalised LP (d0 = 10, theta 10) is as good as the feasibility LP:
    // the first solution is kept, nu unchanged, theta reported 10.
    {"Mode0ToCase3", 0, -20.0, 1.0, 10.0, 3, 10.0, 10.0, 10.0, 10.0, 3, 0},
    // nu at its cap: stop after the first LP, nu kept.
    {"Case5", 1, -5.0, 1.0, 1e20, 5, 1e20, 5.0, 0.0, 0.0, 1, 1},
};

class LpSteerTest : public LpStepTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(LpSteerTest, ReproducesTheHandWorkedOutcome)
{
    const SteerCase &k = GetParam();
    loadRow(k.c0, k.g0);
    vc->merit_penalty = k.nu;
    LPinitialize(vc, k.startMode);
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_EQ(asWork(vc).lp.status, 0);
    EXPECT_EQ(asWork(vc).lp.steerCase, k.steerCase);
    EXPECT_DOUBLE_EQ(vc->merit_penalty, k.nuAfter);
    EXPECT_NEAR(step()[0], k.d0, 1e-9);
    EXPECT_NEAR(step()[1], -10.0, 1e-9);
    EXPECT_NEAR(asWork(vc).lp.infeas, k.theta, 1e-9);
    EXPECT_NEAR(asWork(vc).lp.infeasReported, k.d12, 1e-9);
    EXPECT_EQ(asWork(vc).stats.lpSolves, k.solves);
    EXPECT_EQ(asWork(vc).lp.linFeasible, k.linFeasible);
    EXPECT_EQ(asWork(vc).iter.infeasibleStationary, 0);
    // Norms of the step kept; within iter.delta = 100 it is not scaled.
    EXPECT_NEAR(asWork(vc).merit.lpStepNorm2, std::hypot(k.d0, 10.0), 1e-9);
    EXPECT_NEAR(asWork(vc).merit.lpStepInf, std::max(std::fabs(k.d0), 10.0), 1e-9);
    EXPECT_EQ(asWork(vc).merit.lpStepScale, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LpSteerTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A point where no step reduces the infeasibility: the feasibility LP cannot
// do better than the penalised one, and the point is marked stationary.
TEST_F(LpStepTest, InfeasibleStationaryPoint)
{
    loadRow(-20.0, 1.0);
    asWork(vc).iter.lpRadius = 0.0;  // no step at all
    LPinitialize(vc, 1);
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_EQ(asWork(vc).lp.steerCase, VRN_STEER_FIRST_KEPT);
    EXPECT_EQ(asWork(vc).iter.infeasibleStationary, 1);
    EXPECT_NEAR(asWork(vc).lp.infeasReported, 20.0, 1e-9);
    EXPECT_EQ(asWork(vc).merit.lpStepScale, 1.0);  // a zero step
}

// A step longer than iter.delta is scaled back to it.
TEST_F(LpStepTest, StepScaleCapsAtActDelta)
{
    loadRow(-1.0, 1.0);
    asWork(vc).iter.delta = 5.0;
    LPinitialize(vc, 1);
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_NEAR(asWork(vc).merit.lpStepScale, 5.0 / std::hypot(1.0, 10.0), 1e-12);
}

// The working set from the LP solution: the row d0 >= 1 is active at the
// solution (its elastic column at 0), the variable bound of d1 is only the
// radius and stays out.
TEST_F(LpStepTest, SolutionFeedsTheWorkingSet)
{
    loadRow(-1.0, 1.0);
    for (int32_t j = 0; j < 2; ++j) vc->pre_var_lobnds[j] = -1e20;
    LPinitialize(vc, 1);
    ASSERT_EQ(LPstepModule(vc), 0);
    lpElasticColumns(vc, w->lpElastic);
    int32_t changes = -1;
    workingset(vc, asWork(vc).shape.lpStepCols, w->lpBasis, w->lpElastic, w->lpSolution, asWork(vc).iter.lpRadius,
               vc->act_state_vec, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->act_b4, w->cLin, false, &changes);
    EXPECT_EQ(vc->act_row_ws[0], 1);
    EXPECT_EQ(vc->act_lp_stats[0], 1);
    EXPECT_EQ(vc->act_var_ws[0], 0);
    EXPECT_EQ(vc->act_var_ws[1], 0);
    EXPECT_EQ(changes, 0);
}

}  // namespace

namespace {

using namespace lptest;

// The radius search on min -d + 0.5 h d^2 (one variable, an inactive row
// d >= -100, no infeasibility): the LP step is d = radius R, with linear
// model -R and quadratic model -R + 0.5 h R^2; the decrease test
// (quadratic <= -0.1 R) holds for R <= 1.8 / h.
class LpRadiusTest : public LpFixture {
protected:
    void start(double h, double radius, double delta)
    {
        LpProblem p;
        p.A = {{1.0}};
        p.c = {100.0};
        p.g = {-1.0};
        p.x = {0.0};
        p.lo = {-kInf};
        p.up = {kInf};
        load(p);
        vc->pre_hess_nnz = 1;
        put(vc, &vc->pre_hess_values, Vec{h});
        put(vc, &vc->pre_hess_index_vars1, std::vector<int32_t>{0});
        put(vc, &vc->pre_hess_index_vars2, std::vector<int32_t>{0});
        asWork(vc).iter.lpParametric = 1;
        asWork(vc).iter.lpRadius = radius;
        asWork(vc).iter.delta = delta;
        LPinitialize(vc, 1);
        ASSERT_EQ(LPstepModule(vc), 0);
        ASSERT_NEAR(step()[0], radius, 1e-12);
        // What the Cauchy step leaves for the search.
        asWork(vc).merit.modelZero = 0.0;
        asWork(vc).merit.modelLin = -radius;
        asWork(vc).merit.modelQuad = -radius + 0.5 * h * radius * radius;
        solvesBefore = asWork(vc).stats.lpSolves;
        LPparametricInit(vc);
    }
    void TearDown() override
    {
        if (vc) {
            vrn_free_double(&vc->pre_hess_values);
            vrn_free_int(&vc->pre_hess_index_vars1);
            vrn_free_int(&vc->pre_hess_index_vars2);
        }
        LpFixture::TearDown();
    }
    int32_t searchSolves() const { return asWork(vc).stats.lpSolves - solvesBefore; }
    int32_t solvesBefore = 0;
};

// Shrinking: 10 fails, 5, 2.5 fail, 1.25 passes.
TEST_F(LpRadiusTest, ShrinksUntilTheModelDecreases)
{
    start(1.0, 10.0, 100.0);
    EXPECT_EQ(asWork(vc).lp.radiusDir, -1);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 5.0);
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 1.25);
    EXPECT_NEAR(step()[0], 1.25, 1e-12);
    EXPECT_NEAR(asWork(vc).merit.modelQuad, -1.25 + 0.5 * 1.25 * 1.25, 1e-12);
    EXPECT_EQ(searchSolves(), 3);
    EXPECT_EQ(asWork(vc).merit.lpRadiusSolves, 5);
    EXPECT_EQ(asWork(vc).lp.radiusSearch, 0);
    EXPECT_EQ(asWork(vc).merit.lpStepScale, 1.0);
}

// A model that never decreases: at most five solves in all, radius halved
// each time (10, 5, 2.5, 1.25, then 0.625 unsolved).
TEST_F(LpRadiusTest, AtMostFiveSolves)
{
    start(100.0, 10.0, 100.0);
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_EQ(searchSolves() + 1, 4);
    EXPECT_LE(searchSolves() + 1, 5);
    EXPECT_EQ(asWork(vc).merit.lpRadiusSolves, 5);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 0.625);
}

// Shrinking stops at the floor and never goes below it.
TEST_F(LpRadiusTest, NeverBelowTheFloor)
{
    start(1e8, 2e-6, 100.0);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 1e-6);
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 1e-6);
    EXPECT_EQ(searchSolves(), 1);
    EXPECT_NEAR(step()[0], 1e-6, 1e-15);
    // At the floor a failing test starts no search.
    asWork(vc).merit.modelLin = -1e-6;
    asWork(vc).merit.modelQuad = 1.0;
    asWork(vc).lp.radiusSearch = 1;
    LPparametricInit(vc);
    EXPECT_EQ(asWork(vc).lp.radiusSearch, 0);
}

// Growing: 5 passes; 10 models better (-5 < -3.75), 20 worse (0): back to 10.
TEST_F(LpRadiusTest, GrowsWhileTheModelImproves)
{
    start(0.1, 5.0, 1000.0);
    EXPECT_EQ(asWork(vc).lp.radiusDir, 1);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 10.0);
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 10.0);
    EXPECT_NEAR(step()[0], 10.0, 1e-12);
    EXPECT_NEAR(asWork(vc).merit.modelQuad, -5.0, 1e-12);
    EXPECT_NEAR(asWork(vc).merit.lpStepNorm2, 10.0, 1e-12);
    EXPECT_EQ(searchSolves(), 2);
}

// Growing never passes iter.delta: 5, 10, 20, then 30 = iter.delta ends it.
TEST_F(LpRadiusTest, NeverAboveActDelta)
{
    start(0.01, 5.0, 30.0);
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 30.0);
    EXPECT_NEAR(step()[0], 20.0, 1e-12);
    EXPECT_EQ(searchSolves(), 2);
    // At iter.delta a passing test starts no search.
    asWork(vc).merit.modelLin = -30;
    asWork(vc).merit.modelQuad = -25.5;
    asWork(vc).lp.radiusSearch = 1;
    LPparametricInit(vc);
    EXPECT_EQ(asWork(vc).lp.radiusSearch, 0);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 30.0);
}

// The bracketing step on h = 1 (model -R + R^2 / 2, least at R = 1):
// growing from 1.5 (model -0.375) leaves the bracket [0, 1.5, 3]. The upper
// half is probed first (ties go up): 2.25 models 0.28125, no better, so the
// bracket becomes [0, 1.5, 2.25] with the solution at 1.5. Then the lower
// half, now wider: 0.75 models -0.46875, better, so [0, 0.75, 1.5].
TEST_F(LpRadiusTest, StencilNarrowsTheBracketAroundTheBestRadius)
{
    start(1.0, 1.5, 100.0);
    ASSERT_EQ(asWork(vc).lp.radiusMid, 1.5);
    ASSERT_EQ(asWork(vc).lp.radiusHi, 3.0);
    ASSERT_EQ(asWork(vc).lp.radiusLo, 0.0);
    ASSERT_EQ(stencilSearch(vc), 0);
    EXPECT_EQ(asWork(vc).lp.radiusHi, 2.25);
    EXPECT_EQ(asWork(vc).lp.radiusMid, 1.5);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 1.5);
    EXPECT_NEAR(step()[0], 1.5, 1e-12);
    EXPECT_NEAR(asWork(vc).merit.modelQuad, -0.375, 1e-12);
    EXPECT_EQ(searchSolves(), 1);

    ASSERT_EQ(stencilSearch(vc), 0);
    EXPECT_EQ(asWork(vc).lp.radiusLo, 0.0);
    EXPECT_EQ(asWork(vc).lp.radiusMid, 0.75);
    EXPECT_EQ(asWork(vc).lp.radiusHi, 1.5);
    EXPECT_NEAR(step()[0], 0.75, 1e-12);
    EXPECT_NEAR(asWork(vc).lp.modelPrev, -0.46875, 1e-12);
    EXPECT_EQ(searchSolves(), 2);

    // The solve limit, then a bracket within 1 %, end it without a solve.
    const int32_t solves = asWork(vc).merit.lpRadiusSolves;
    asWork(vc).merit.lpRadiusSolves = asWork(vc).lp.radiusMaxSolves;
    EXPECT_EQ(stencilSearch(vc), 1);
    asWork(vc).merit.lpRadiusSolves = solves;
    asWork(vc).lp.radiusLo = 1.0;
    asWork(vc).lp.radiusMid = 1.002;
    asWork(vc).lp.radiusHi = 1.005;
    EXPECT_EQ(stencilSearch(vc), 1);
    EXPECT_EQ(searchSolves(), 2);
}

}  // namespace

namespace {

using namespace lptest;

// The re-solve with the model gradient at the Cauchy step: the step column
// costs h d_C + g = 2 * 0.75 - 1 = 0.5, so the LP now moves down to the
// radius; a re-solve ends the steering after one LP.
TEST_F(LpRadiusTest, ResolveWithTheModelGradient)
{
    start(2.0, 1.0, 100.0);
    asWork(vc).merit.lpRadiusSolves = 1;
    w->dCauchy[0] = 0.75;
    for (int32_t i = 0; i < 2; ++i) w->cgB1[i] = 0.0;
    ASSERT_EQ(LPmultipleSolveInit(vc), 0);
    EXPECT_DOUBLE_EQ(w->lpCost[0], 0.5);
    EXPECT_EQ(asWork(vc).lp.multiCount, 2);
    EXPECT_EQ(asWork(vc).lp.steerCount, 0);
    const int32_t before = asWork(vc).stats.lpSolves;
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_EQ(asWork(vc).stats.lpSolves, before + 1);
    EXPECT_NEAR(step()[0], -1.0, 1e-12);
    EXPECT_DOUBLE_EQ(w->lpCost[0], 0.5);
}

// A time limit reached during the steering ends the solve: -401 at a
// feasible point, -411 otherwise.
TEST_F(LpStepTest, TimeLimit)
{
    for (int feasible : {1, 0}) {
        loadRow(-1.0, 1.0);
        startTimerCPU(vc->timers, 0);
        startTimer(vc->timers, 0);
        vc->opt.maxtime_cpu = 0.0;
        vc->s.obj_term_active = feasible;
        LPinitialize(vc, 1);
        EXPECT_EQ(LPstepModule(vc), 1);
        EXPECT_EQ(vc->s.return_code, feasible ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS);
        EXPECT_EQ(asWork(vc).stats.lpSolves, 1);
        TearDown();
    }
}

}  // namespace

namespace {

using namespace lptest;

// Two variables, g = (-1, -1), H = 0.01 I: the LP step (R, R) is longer in
// the 2-norm than the box. Growing from 5: 10 (best, inside iter.delta = 25),
// 20 (outside), then 25 = iter.delta ends it. The step (20, 20) is scaled to
// iter.delta; its scaled model (-32.2) beats the best candidate's (-19), so
// it stays.
TEST_F(LpRadiusTest, LongStepScaledBackToActDelta)
{
    LpProblem p;
    p.A = {{1.0, 1.0}};
    p.c = {100.0};
    p.g = {-1.0, -1.0};
    p.x = {0.0, 0.0};
    p.lo = {-kInf, -kInf};
    p.up = {kInf, kInf};
    load(p);
    vc->pre_hess_nnz = 2;
    put(vc, &vc->pre_hess_values, Vec{0.01, 0.01});
    put(vc, &vc->pre_hess_index_vars1, std::vector<int32_t>{0, 1});
    put(vc, &vc->pre_hess_index_vars2, std::vector<int32_t>{0, 1});
    asWork(vc).iter.lpParametric = 1;
    asWork(vc).iter.lpRadius = 5.0;
    asWork(vc).iter.delta = 25.0;
    LPinitialize(vc, 1);
    ASSERT_EQ(LPstepModule(vc), 0);
    asWork(vc).merit.modelZero = 0.0;
    asWork(vc).merit.modelLin = -10.0;
    asWork(vc).merit.modelQuad = -10.0 + 0.25;
    LPparametricInit(vc);
    ASSERT_EQ(LPstepModule(vc), 0);
    EXPECT_EQ(asWork(vc).iter.lpRadius, 25.0);
    EXPECT_NEAR(step()[0], 20.0, 1e-12);
    EXPECT_NEAR(asWork(vc).lp.modelBest, -19.0, 1e-12);
    EXPECT_NEAR(asWork(vc).merit.lpStepScale, 25.0 / std::hypot(20.0, 20.0), 1e-12);
}

}  // namespace
