// One LP solve of the step LP: the update modes, the cost of the steering
// phases, the step of an LP problem, the radius retry without penalised
// linear rows, the back-end dispatch and the warm-start arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/lp_fixture.h"
#include "active/lp_solve.h"
#include "active/lp_step.h"
#include "core/alloc.h"

namespace {

using namespace lptest;

TEST(LpUpdateMode, Table)
{
    struct Case {
        int reload, fallback, count, accepted, multi, radius;
        int mode;
    };
    const Case cases[] = {
        {1, 1, 2, 1, 1, 1, VRN_LP_LOAD},
        {0, 1, 2, 1, 1, 1, VRN_LP_COST_MATRIX},
        // The first LP of a pass: a new linearisation, unless the step was
        // rejected (only radius and penalty changed) or a search runs.
        {0, 0, 1, 1, 1, 1, VRN_LP_COST_MATRIX},
        {0, 0, 1, 0, 1, 1, VRN_LP_COST_BOUNDS},
        {0, 0, 1, 0, 2, 1, VRN_LP_COST},
        {0, 0, 1, 1, 1, 2, VRN_LP_COST_BOUNDS},
        // Later LPs of the steering loop: cost only, bounds in a search.
        {0, 0, 2, 1, 1, 1, VRN_LP_COST},
        {0, 0, 3, 0, 1, 3, VRN_LP_COST_BOUNDS},
        // Before the loop counted (a radius probe, a re-solve).
        {0, 0, 0, 1, 1, 2, VRN_LP_COST_BOUNDS},
        {0, 0, 0, 1, 1, 1, VRN_LP_COST_MATRIX},
        {0, 0, 0, 1, 2, 1, VRN_LP_COST},
    };
    VR_context *vc = vrtest::newCapturedCoreInstance(nullptr);
    for (const Case &k : cases) {
        asWork(vc).iter.lpReload = k.reload;
        asWork(vc).lp.sqpFallback = k.fallback;
        asWork(vc).lp.steerCount = k.count;
        asWork(vc).iter.stepAccepted = k.accepted;
        asWork(vc).lp.multiCount = k.multi;
        asWork(vc).merit.lpRadiusSolves = k.radius;
        EXPECT_EQ(lpUpdateMode(vc), k.mode) << k.count << " " << k.accepted << " " << k.multi << " " << k.radius;
    }
    VRN_free(&vc);
}

class LpSolveTest : public LpFixture {
protected:
    // d0 + d1 + c0 >= 0, d0 - c1 = 0 linearised at x = (1, 2), bounds [0, 5].
    void loadTwoRows(double c0 = -1.0, double c1 = 0.0)
    {
        LpProblem p;
        p.nEq = 1;
        p.A = {{1.0, 0.0}, {1.0, 1.0}};
        p.c = {c1, c0};
        p.g = {1.0, 2.0};
        p.x = {1.0, 2.0};
        p.lo = {0.0, 0.0};
        p.up = {5.0, 5.0};
        load(p);
    }
};

// Phase 1 costs g and nu, the feasibility phase 0 and 1; a re-solve keeps
// the cost it was given.
TEST_F(LpSolveTest, CostOfThePhase)
{
    loadTwoRows();
    LPinitialize(vc, 1);
    const int32_t cols = asWork(vc).shape.lpStepCols;
    ASSERT_EQ(cols, 2 + 2 + 1);
    vc->merit_penalty = 7.0;
    LPsolve(vc);
    EXPECT_EQ(Vec(w->lpCost, w->lpCost + cols), (Vec{1, 2, 7, 7, 7}));
    asWork(vc).lp.steerPhase = 2;
    LPsolve(vc);
    EXPECT_EQ(Vec(w->lpCost, w->lpCost + cols), (Vec{0, 0, 1, 1, 1}));
    asWork(vc).lp.steerPhase = 1;
    asWork(vc).lp.multiCount = 2;
    w->lpCost[0] = -3.0;
    w->lpCost[1] = 4.0;
    LPsolve(vc);
    EXPECT_EQ(Vec(w->lpCost, w->lpCost + cols), (Vec{-3, 4, 7, 7, 7}));
    EXPECT_EQ(asWork(vc).stats.lpSolves, 3);
    EXPECT_EQ(asWork(vc).lp.passSolves, 3);
}

// An LP problem solves for the variables; the step is x_LP - x_k. min x0 +
// 2 x1 over x0 = 1, x0 + x1 >= 1, 0 <= x <= 5: x = (1, 0), d = (0, -2).
TEST_F(LpSolveTest, LpProblemStep)
{
    LpProblem p;
    p.nEq = 1;
    p.A = {{1.0, 0.0}, {1.0, 1.0}};
    p.x = {1.0, 2.0};
    p.c = {p.x[0] - 1.0, p.x[0] + p.x[1] - 1.0};
    p.g = {1.0, 2.0};
    p.lo = {0.0, 0.0};
    p.up = {5.0, 5.0};
    load(p);
    vc->is_lp = 1;
    LPinitialize(vc, 0);
    EXPECT_EQ(Vec(w->lpRowLo, w->lpRowLo + 2), (Vec{1.0, 1.0}));
    LPsolve(vc);
    EXPECT_EQ(asWork(vc).lp.status, 0);
    EXPECT_NEAR(asWork(vc).lp.objval, 1.0, 1e-12);
    EXPECT_NEAR(step()[0], 0.0, 1e-12);
    EXPECT_NEAR(step()[1], -2.0, 1e-12);
}

// Without penalised linear rows an LP that the box makes infeasible is
// solved again with radius max(1, 1000 r) until the radius reaches 1e12.
TEST_F(LpSolveTest, RetryWidensTheRadius)
{
    struct Case {
        double start, end;
        int solves;
    };
    const Case cases[] = {{0.0, 1e12, 6}, {1e9, 1e12, 2}, {1e12, 1e12, 1}};
    for (const Case &k : cases) {
        // d0 = 5 with x0 + d0 <= 1: infeasible whatever the radius.
        LpProblem p;
        p.nEq = 1;
        p.A = {{1.0}};
        p.c = {-5.0};
        p.g = {1.0};
        p.x = {0.0};
        p.lo = {0.0};
        p.up = {1.0};
        load(p);
        asWork(vc).iter.lpRadius = k.start;
        LPinitialize(vc, 2);
        ASSERT_EQ(asWork(vc).shape.lpStepCols, 1);  // the linear row has no elastic column
        LPsolve(vc);
        EXPECT_EQ(asWork(vc).lp.status, 4);
        EXPECT_EQ(asWork(vc).iter.lpRadius, k.end);
        EXPECT_EQ(asWork(vc).lp.passSolves, k.solves);
        TearDown();
    }
}

// Back ends without a driver here stop the solve with -501; a value no back
// end has solves nothing and counts a solve with the results as they were.
TEST_F(LpSolveTest, BackEndDispatch)
{
    EXPECT_NE(lpBackEnd(VR_ACT_LPSOLVER_INTERNAL)->driver, nullptr);
    EXPECT_NE(lpBackEnd(VR_ACT_LPSOLVER_CPLEX)->driver, nullptr);
    EXPECT_NE(lpBackEnd(VR_ACT_LPSOLVER_XPRESS)->driver, nullptr);
    loadTwoRows();
    LPinitialize(vc, 1);

    vc->s.return_code = 0;
    vc->opt.act_lpsolver = 9;
    asWork(vc).lp.status = 2;
    LPsolve(vc);
    EXPECT_EQ(asWork(vc).lp.status, 2);
    EXPECT_EQ(asWork(vc).stats.lpSolves, 1);
}

// Without elastic columns the basis goes through the warm-start arrays.
TEST_F(LpSolveTest, WarmStartArrays)
{
    loadTwoRows();
    vc->num_vars = 2;
    vc->num_cons = 2;
    put(vc, &vc->var_status, std::vector<int32_t>{7, 7});
    put(vc, &vc->con_status, std::vector<int32_t>{7, 7});
    LPinitialize(vc, 0);
    LPsolve(vc);
    ASSERT_EQ(asWork(vc).lp.status, 0);
    // min d0 + 2 d1 with d0 = 0 and d1 >= 1 - d0 = 1 (inside the bounds).
    EXPECT_NEAR(step()[1], 1.0, 1e-12);
    EXPECT_EQ(std::vector<int32_t>(vc->var_status, vc->var_status + 2),
              std::vector<int32_t>(w->lpBasis, w->lpBasis + 2));
    EXPECT_EQ(std::vector<int32_t>(vc->con_status, vc->con_status + 2),
              std::vector<int32_t>(w->lpBasis + 2, w->lpBasis + 4));
    vrn_free_int(&vc->var_status);
    vrn_free_int(&vc->con_status);
}

// An LP problem started from a user point with the warm-start strategy: the
// working set at x_k (both rows active at the optimum x_k = (1, 0)) gives a
// full nonbasic set, and the load starts from it: no simplex iteration.
TEST_F(LpSolveTest, LpProblemWarmStartFromTheUserPoint)
{
    LpProblem p;
    p.nEq = 1;
    p.A = {{1.0, 0.0}, {1.0, 1.0}};
    p.x = {1.0, 0.0};
    p.c = {0.0, 0.0};
    p.g = {1.0, 2.0};
    p.lo = {0.0, 0.0};
    p.up = {5.0, 5.0};
    load(p);
    vc->is_lp = 1;
    vc->opt.strat_warm_start = 1;
    vc->no_init_x = 0;
    LPinitialize(vc, 0);
    LPsolve(vc);
    EXPECT_EQ(asWork(vc).lp.status, 0);
    EXPECT_EQ(asWork(vc).lp.passIters, 0);
    EXPECT_EQ(vc->act_lp_stats[0], 2);
    EXPECT_NEAR(step()[0], 0.0, 1e-12);
    EXPECT_NEAR(step()[1], 0.0, 1e-12);
}

}  // namespace
