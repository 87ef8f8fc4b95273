// The convex start's shift, the re-centring of a start, the slack reset's
// enlarging rule, the strict bound tests and the Hessian column structure,
// on the fixed-variable problem worked by hand:
//   z = (x0, x1 | s row 0 | t lower x1, t upper x1) = (2, 0.75 | 1 | 0.75, 0.25)
//   rows: inequality 0, fixed 1, bound rows 2 (x1 >= 0) and 3 (x1 <= 1).
#include "interior/barrier_problem.h"

#include "interior/multipliers.h"

namespace {

using namespace bartest;

class InitPointTest : public BarrierTest {
protected:
    void SetUp() override
    {
        BarrierTest::SetUp();
        ASSERT_EQ(load(fixedVar()), 0);
        const double lam[4] = {0.5, 2.0, 0.1, 0.2};
        std::copy(lam, lam + 4, w->lambda);
    }
    Vec run(const Vec &step, const Vec &dLambda, Vec &lambdaNew, int mode = BAR_SHIFT_BOTH)
    {
        Vec trial(5, -7.0);
        lambdaNew.assign(4, -7.0);
        computeshift(vc, w, trial.data(), step.data(), dLambda.data(), lambdaNew.data(), w->z, mode);
        return trial;
    }
};

TEST_F(InitPointTest, ShiftAddsOneWhenEverythingStaysPositive)
{
    Vec lam;
    // Slacks move to 1.5, 0.9 and 0.15; multipliers to 0.6, 3, 0.2, 0.3.
    const Vec trial = run({9, 9, 0.5, 0.2, -0.4}, {0.1, 1.0, 0.1, 0.1}, lam);
    EXPECT_EQ(trial[0], 2.0);  // x does not move
    EXPECT_EQ(trial[1], 0.75);
    EXPECT_DOUBLE_EQ(trial[2], 2.5);
    EXPECT_DOUBLE_EQ(trial[3], 1.9);
    EXPECT_DOUBLE_EQ(trial[4], 1.15);
    EXPECT_DOUBLE_EQ(lam[0], 1.6);
    EXPECT_DOUBLE_EQ(lam[1], 3.0);  // the fixed row takes the step only
    EXPECT_DOUBLE_EQ(lam[2], 1.2);
    EXPECT_DOUBLE_EQ(lam[3], 1.3);
}

TEST_F(InitPointTest, ShiftIsCappedAndNeverLowersAValue)
{
    Vec lam;
    // Slack 0 falls to about -1e12: the shift 2 delta + 1 is capped at 1e12.
    const Vec trial = run({0, 0, -1e12, 0.2, 0}, {-3.0, 0, 0, 0}, lam);
    EXPECT_DOUBLE_EQ(trial[2], 1.0);  // max(s (1 + d) + 1e12, s)
    EXPECT_DOUBLE_EQ(trial[3], 0.9 + 1e12);
    EXPECT_DOUBLE_EQ(trial[4], 0.25 + 1e12);
    // Multiplier 0.5 - 3 = -2.5: shift 6, kept at least at its old value.
    EXPECT_DOUBLE_EQ(lam[0], 3.5);
    EXPECT_DOUBLE_EQ(lam[2], 6.1);
    // Moving the point leaves the multipliers alone, and the other way round.
    Vec lam1;
    run({0, 0, 0, 0, 0}, {0, 0, 0, 0}, lam1, BAR_SHIFT_POINT);
    EXPECT_EQ(lam1[0], -7.0);
    const Vec t2 = run({0, 0, 0, 0, 0}, {0, 0, 0, 0}, lam1, BAR_SHIFT_MULTIPLIERS);
    EXPECT_EQ(t2[2], -7.0);
}

TEST_F(InitPointTest, SlacksThatMustStayAreNotShifted)
{
    Vec lam;
    vc->pre_var_honorbnds[1] = 1;
    Vec trial = run({0, 0, 0.5, 0.2, -0.4}, {0, 0, 0, 0}, lam);
    EXPECT_DOUBLE_EQ(trial[2], 2.5);   // the inequality slack still moves
    EXPECT_DOUBLE_EQ(trial[3], 0.75);  // honoured bounds keep their slacks
    EXPECT_DOUBLE_EQ(trial[4], 0.25);
    vc->pre_var_honorbnds[1] = 0;
    w->feasible.wanted = w->feasible.started = 1;
    trial = run({0, 0, 0.5, 0.2, -0.4}, {0, 0, 0, 0}, lam);
    EXPECT_DOUBLE_EQ(trial[2], 1.0);
    EXPECT_DOUBLE_EQ(trial[3], 0.75);
}

TEST_F(InitPointTest, ResetOfTheStartRecentresSlacksAndMultipliers)
{
    vc->opt.bar_initmu = -1.0;
    vc->opt.bar_murule = VR_BAR_MURULE_AUTOMATIC;
    vc->feas_error = 0.05;
    w->stop.stationarityError = 2.0;
    w->lambda[0] = -1.0;
    w->lambda[3] = 1e11;
    barResetInitPoint(vc, w);
    EXPECT_DOUBLE_EQ(vc->bar_initmu_used, 0.05);
    EXPECT_DOUBLE_EQ(vc->bar_init_shift, 0.05);
    EXPECT_EQ(vc->bar_murule_used, VR_BAR_MURULE_MONOTONE);
    EXPECT_EQ(vc->bar_directinterval_work, 0);
    // Slacks from the point with the new least value: 1, 0.75, 0.25.
    EXPECT_DOUBLE_EQ(w->z[2], 1.0);
    EXPECT_DOUBLE_EQ(w->z[4], 0.25);
    // Pair multipliers clamped to [0.05, 1e10]; the fixed row keeps its own.
    EXPECT_DOUBLE_EQ(w->lambda[0], 0.05);
    EXPECT_DOUBLE_EQ(w->lambda[1], 2.0);
    EXPECT_DOUBLE_EQ(w->lambda[2], 0.1);
    EXPECT_DOUBLE_EQ(w->lambda[3], 1e10);
    EXPECT_EQ(w->muRule.muUpdateDue, 1);
    EXPECT_EQ(w->factored, 0);
}

// Rule E: a slack far above its row value with a blocking step fraction is
// enlarged by the first of 250, 25 and 2.5 that keeps the merit from rising.
TEST_F(InitPointTest, SlackResetEnlargesByTheFirstFactorThatPasses)
{
    struct Case {
        double nu, steps, slack;
    };
    const Case cases[] = {{0.0, 0.004, 1250.0}, {0.1, 0.004, 12.5}, {0.1, 0.01, 5.0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.nu);
        w->mu = 1.0;
        w->search.merit.penalty = k.nu;
        w->z[2] = 5.0;
        // Row 0: value 1.5, lower bound 0.5: r = 1, residual 1 - 5 = -4.
        Vec x(w->z, w->z + 2);
        double fobj = 0, phi = 0;
        barrierFormFC(vc, w, w->z, prob.c(x).data(), prob.f(x), w->mu, &fobj, &phi, w->consValues);
        w->consSqnorm = 0;
        for (int r = 0; r < 4; ++r) {
            w->consSq[r] = w->consValues[r] * w->consValues[r];
            w->consSqnorm += w->consSq[r];
        }
        EXPECT_DOUBLE_EQ(w->consSqnorm, 16.0);
        for (int q = 0; q < 3; ++q) w->slackSteps[q] = 1.0;
        w->slackSteps[0] = k.steps;
        const double phi0 = phi;
        resetSlacks(vc, w, w->z, &phi, w->consValues, 0);
        EXPECT_DOUBLE_EQ(w->z[2], k.slack);
        EXPECT_DOUBLE_EQ(w->consValues[0], 1.0 - k.slack);
        EXPECT_DOUBLE_EQ(w->consSqnorm, (1.0 - k.slack) * (1.0 - k.slack));
        EXPECT_NEAR(phi, phi0 + std::log(5.0) - std::log(k.slack), 1e-12);
        // The bound slacks sit on their row values and stay.
        EXPECT_DOUBLE_EQ(w->z[3], 0.75);
        EXPECT_DOUBLE_EQ(w->z[4], 0.25);
    }
}

TEST_F(InitPointTest, StrictBoundAndFeasibilityTests)
{
    int32_t ok1 = -1, ok2 = -1;
    // x1 = 0.75 lies 0.25 below its upper bound: a margin of 0.3 fails it;
    // x0 is fixed and never tested.
    checkBounds(vc, w, w->z, w->varLo, w->varUp, 0.3, &ok1, &ok2);
    EXPECT_EQ(ok1, 0);
    EXPECT_EQ(ok2, 0);
    EXPECT_EQ(w->feasible.honoredBoundsOk, 1);  // not honoured: only reported
    vc->pre_var_honorbnds[1] = 1;
    checkBounds(vc, w, w->z, w->varLo, w->varUp, 0.3, &ok1, &ok2);
    EXPECT_EQ(w->feasible.honoredBoundsOk, 0);
    checkBounds(vc, w, w->z, w->varLo, w->varUp, 0.2, &ok1, &ok2);
    EXPECT_EQ(ok1, 1);
    EXPECT_EQ(w->feasible.honoredBoundsOk, 1);
    // Constraint 0 (x0 x1 >= 0.5) at 0.45 fails; the variables pass.
    const double c[1] = {0.45};
    int32_t all = -1, vars = -1;
    checkFeasibility(vc, w, w->z, w->varLo, w->varUp, c, vc->pre_con_lobnds, 0.0, 0.0, vc->pre_con_upbnds, 0, &all,
                     &vars);
    EXPECT_EQ(all, 0);
    EXPECT_EQ(vars, 1);
    EXPECT_EQ(w->feasible.honoredConsOk, 1);
    w->feasible.wanted = w->feasible.started = 1;
    checkFeasibility(vc, w, w->z, w->varLo, w->varUp, c, vc->pre_con_lobnds, 0.0, 0.0, vc->pre_con_upbnds, 1, &all,
                     &vars);
    EXPECT_EQ(w->feasible.honoredConsOk, 0);
}

// Dense quasi-Newton Hessians get the whole triangle.
TEST_F(BarrierTest, HessianColumnsOfADenseQuasiNewtonMatrix)
{
    vc->hessopt_used = VR_HESSOPT_BFGS;
    vc->pre_hess_nnz = 10;
    ints(&vc->pre_hess_index_vars1, std::vector<int32_t>(10, -1));
    ints(&vc->pre_hess_index_vars2, std::vector<int32_t>(10, -1));
    ASSERT_EQ(load(hs071()), 0);
    const std::vector<int32_t> r1 = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3}, r2 = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};
    EXPECT_EQ(std::vector<int32_t>(vc->pre_hess_index_vars1, vc->pre_hess_index_vars1 + 10), r1);
    EXPECT_EQ(std::vector<int32_t>(vc->pre_hess_index_vars2, vc->pre_hess_index_vars2 + 10), r2);
    EXPECT_EQ(w->numAddedDiag, 0);
}

}  // namespace
