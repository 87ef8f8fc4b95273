// The merit function worked by hand: predicted reduction and penalty for
// direct and composite steps, actual reduction with the single rule's
// fallback to the carried penalty, the ratio for tiny reductions and after
// a watchdog restore, and the flexible rule's geometric move.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/bare_work.h"
#include "interior/merit.h"

namespace {

using baretest::BareWork;
using Vec = std::vector<double>;

class Merit : public BareWork {
protected:
    // A two-unknown step d with gradient g and Hessian product hd; rows
    // (one when withRows) with ||c_b|| = consNorm.
    void step(const Vec &g, const Vec &d, const Vec &hd, bool withRows, double consNorm)
    {
        w->dim = w->numX = 2;
        w->numConsTotal = withRows ? 1 : 0;
        arr(&w->grad, g);
        arr(&vc->bar_vec_trial, d);
        arr(&w->hessStep, hd);
        w->consNorm = consNorm;
        w->alphaP = 1.0;
        w->directOk = 1;
        w->muRule.subproblemIters = 1;
        w->search.descentOk = 1;
    }
};

TEST_F(Merit, PredictedReductionAndPenaltyByHand)
{
    struct Case {
        const char *name;
        Vec g, d, hd;
        bool rows;
        double consNorm, frac, alphaP;
        int direct, subIters, rule;
        double steplenIn, nuRef, d2In;
        // expected
        double pred, penalty, dirDeriv, d2;
        int descentOk;
    };
    const Case cases[] = {
        // No rows, negative curvature: p = -g = 3; penalty 0.
        {"no rows", {2, -1}, {-1, 1}, {1, 0.5}, false, 0, 1, 1, 1, 1, 1, 0, 0, 0, 3, 0, -3, 0, 1},
        // g = 3, q = 4: p = -3 - min(2, 3000) = -5; v = 2, t = 3.75 < nu:
        // pred = 10 * 2 - 5; slope 3 - 10 * 2.
        {"kept penalty", {3, 0}, {1, 0}, {4, 0}, true, 2, 1, 1, 1, 1, 1, 0, 0, 0, 15, 10, -17, 10, 1},
        // p = -40, v = 2: t = 30 is the least penalty giving pred = t v / 3.
        {"raised penalty", {40, 0}, {1, 0}, {0, 0}, true, 2, 1, 1, 1, 1, 1, 0, 0, 0, 20, 30, 40 - 60, 30, 1},
        // g = 0 with q = 1e6: the curvature term is capped by
        // 1000 nu v / 1.5 - g = 13333.3; t = 10000.
        {"capped curvature",
         {0, 0},
         {1, 0},
         {1e6, 0},
         true,
         2,
         1,
         1,
         1,
         1,
         1,
         0,
         0,
         0,
         20000 - 40000.0 / 3,
         10000,
         -20000,
         10000,
         1},
        // frac 0.5, alphaP 0.8: g = 1.5, q = 1, p = -2, v = 0.8; slope
        // 1.5 / 0.4 - 10 * 2.
        {"fraction", {3, 0}, {1, 0}, {4, 0}, true, 2, 0.5, 0.8, 1, 1, 1, 0, 0, 0, 6, 10, -16.25, 10, 1},
        // First iteration of a subproblem: the reference penalty 50.
        {"new subproblem", {3, 0}, {1, 0}, {4, 0}, true, 2, 1, 1, 1, 0, 1, 0, 50, 0, 95, 50, -97, 50, 1},
        // Feasible rows (v = 0) and an uphill model: pred -5 stands, the
        // direct step is given up.
        {"uphill", {3, 0}, {1, 0}, {4, 0}, true, 0, 1, 1, 1, 1, 1, 0, 0, 0, -5, 10, 3, 10, 0},
        // Composite step: p = -g - q/2 = -5 with the tangential step's v = 2.
        {"composite", {3, 0}, {1, 0}, {4, 0}, true, 2, 1, 1, 0, 1, 1, 2, 0, 0, 15, 10, -17, 10, 1},
        // Flexible rule: pred uses the upper penalty max(d2, t) = 3.75;
        // the lower one stays.
        {"flexible", {3, 0}, {1, 0}, {4, 0}, true, 2, 1, 1, 1, 1, 2, 0, 0, 1, 2.5, 10, -17, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        step(c.g, c.d, c.hd, c.rows, c.consNorm);
        w->alphaP = c.alphaP;
        w->directOk = c.direct;
        w->muRule.subproblemIters = c.subIters;
        vc->bar_penaltyrule_used = c.rule;
        w->search.merit.predCons = c.steplenIn;
        w->search.merit.nuRef = c.nuRef;
        w->search.merit.nuLow = c.d2In;
        compute_nu_pred(vc, w, c.frac);
        EXPECT_NEAR(w->search.merit.pred, c.pred, 1e-9);
        EXPECT_NEAR(w->search.merit.penalty, c.penalty, 1e-9);
        EXPECT_NEAR(w->search.merit.dirDeriv, c.dirDeriv, 1e-9);
        EXPECT_NEAR(w->search.merit.nuLow, c.d2, 1e-12);
        EXPECT_EQ(w->search.descentOk, c.descentOk);
    }
}

TEST_F(Merit, WatchdogComparisonStepKeepsThePrediction)
{
    step({3, 0}, {1, 0}, {4, 0}, true, 2);
    w->search.merit.pred = 123.0;
    w->search.watchdog.state = 2;
    compute_nu_pred(vc, w, 1.0);
    EXPECT_EQ(w->search.merit.pred, 123.0);
}

TEST_F(Merit, ActualReductionAndRatioByHand)
{
    w->numConsTotal = 1;
    arr(&w->consTrial, {1.0});
    w->fval = 5.0;
    w->consNorm = 2.0;
    w->search.merit.pred = 15.0;
    {
        SCOPED_TRACE("plain");
        w->fvalTrial = 4.0;
        w->search.merit.penalty = 10.0;
        meritComputeAred(vc, w);
        // dobj 1, d1 1: ared = 1 + 10.
        EXPECT_DOUBLE_EQ(w->search.merit.dobj, 1.0);
        EXPECT_DOUBLE_EQ(w->search.merit.dcons, 1.0);
        EXPECT_DOUBLE_EQ(w->search.merit.ared, 11.0);
        EXPECT_DOUBLE_EQ(w->search.merit.value, 25.0);
        EXPECT_DOUBLE_EQ(w->search.merit.valueTrial, 14.0);
        meritComputeRatio(vc, w);
        EXPECT_DOUBLE_EQ(w->search.merit.ratio, (11.0 + kMeritTiny) / 15.0);
    }
    {
        SCOPED_TRACE("single rule falls back to the carried penalty");
        w->fvalTrial = 5.5;
        w->search.merit.penalty = 0.25;  // ared -0.5 + 0.25 < 0, with nu 10: 9.5
        meritComputeAred(vc, w);
        EXPECT_DOUBLE_EQ(w->search.merit.ared, 9.5);
        EXPECT_DOUBLE_EQ(w->search.merit.penalty, 10.0);
    }
    {
        SCOPED_TRACE("without rows ared is the objective decrease");
        w->numConsTotal = 0;
        w->fvalTrial = 4.0;
        w->search.merit.penalty = 0.0;
        meritComputeAred(vc, w);
        EXPECT_DOUBLE_EQ(w->search.merit.ared, 1.0);
    }
}

TEST_F(Merit, TinyReductionsCountAsSuccessFiveTimes)
{
    w->search.merit.pred = 1e-16;
    w->search.merit.ared = 1e-16;
    for (int k = 0; k < 5; ++k) {
        meritComputeRatio(vc, w);
        EXPECT_EQ(w->search.merit.ratio, 1.0) << k;
    }
    meritComputeRatio(vc, w);
    EXPECT_DOUBLE_EQ(w->search.merit.ratio, (1e-16 + kMeritTiny) / 1e-16);
    EXPECT_EQ(w->search.merit.tinyRatioCount, 5);
    // Nothing predicted: ratio 0.
    w->search.merit.pred = -1.0;
    w->search.merit.ared = 3.0;
    meritComputeRatio(vc, w);
    EXPECT_EQ(w->search.merit.ratio, 0.0);
    // The zero step after a watchdog restore always passes.
    w->search.watchdog.restored = 1;
    w->search.stepLength = 0.0;
    meritComputeRatio(vc, w);
    EXPECT_EQ(w->search.merit.ratio, 1.0);
}

TEST_F(Merit, FlexibleLowerPenaltyMovesGeometrically)
{
    vc->bar_penaltyrule_used = VR_BAR_PENRULE_FLEX;
    struct Case {
        const char *name;
        double d2, dobj, d1, expect;
    };
    const Case cases[] = {
        // target = (1e-8 * 1 + 5) / 1; one fifth of the way in logarithms
        // with the base 2.7182812 (Euler's number would give 1.37972966).
        {"fifth of the way", 1.0, -5.0, 1.0, 1.3797295593343128},
        // A target next to d2 moves it by the least step 1e-4.
        {"least step", 1.0, -1.00001, 1.0, 1.0001},
        // Never above the step penalty.
        {"capped", 9.99995, -10.0, 1.0, 10.0},
        // A target at or below zero has no logarithm: the least step.
        {"no target", 2.0, 1.0, 1.0, 2.0001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->search.merit.penalty = 10.0;
        w->search.merit.nuLow = c.d2;
        w->search.merit.dobj = c.dobj;
        w->search.merit.dcons = c.d1;
        w->search.merit.pred = 1.0;
        w->search.merit.ratioNu = 1.0;
        w->search.merit.ratioLow = 0.0;
        w->search.merit.ratioHigh = 0.5;
        w->search.merit.aredHigh = 0.5;
        meritFlexUpdate(vc, w);
        EXPECT_NEAR(w->search.merit.nuLow, c.expect, 1e-12);
        EXPECT_EQ(w->search.merit.ared, 0.5);
        EXPECT_EQ(w->search.merit.ratio, 0.5);
    }
}

// Flexible rule, rows infeasible: a step refused by both penalties although
// it gains feasibility raises the step penalty to 1.1 (T - dobj) / d1 with
// T = 1e-8 pred.
TEST_F(Merit, PenaltyRaisedWhenTheStepGainsFeasibility)
{
    vc->bar_penaltyrule_used = VR_BAR_PENRULE_FLEX;
    vc->feas_error = vc->opt_error = 1.0;
    w->numConsTotal = 1;
    arr(&w->consTrial, {1.0});
    w->consNorm = 2.0;
    w->fval = 5.0;
    w->fvalTrial = 6.0;  // dobj -1, d1 1
    w->search.merit.penalty = 0.5;
    w->search.merit.nuLow = 0.1;
    w->search.merit.nuHigh = 0.5;
    w->search.merit.pred = 100.0;
    meritComputeAred(vc, w);
    const double n = 1.1 * (1e-6 + 1.0);
    EXPECT_NEAR(w->search.merit.penalty, n, 1e-15);
    EXPECT_NEAR(w->search.merit.ared, -1.0 + n, 1e-15);
    EXPECT_NEAR(w->search.merit.aredLow, -1.0 + 0.1, 1e-15);
}

// Flexible rule: a step that leaves a nearly feasible point (feas_error
// 1e-4) for one 1e5 times worse is made unacceptable by raising both
// penalties.
TEST_F(Merit, StepThatLosesFeasibilityIsRefused)
{
    vc->bar_penaltyrule_used = VR_BAR_PENRULE_FLEX;
    vc->merit_penalty = 1.0;
    vc->feas_error = 1e-4;
    w->feasErrorInit = 1.0;
    // The user problem at the trial: one constraint fixed at 0, value 20.
    vc->num_cons = 1;
    arr(&vc->con_values, {20.0});
    arr(&vc->con_lobnds, {0.0});
    arr(&vc->con_upbnds, {0.0});
    w->numConsTotal = 1;
    arr(&w->consTrial, {1.5});
    w->consNorm = 1.0;
    w->fval = 5.0;
    w->fvalTrial = 4.0;  // dobj 1, d1 -0.5
    w->search.merit.penalty = 0.5;
    w->search.merit.nuLow = 0.1;
    w->search.merit.nuHigh = 0.5;
    w->search.merit.pred = 1.0;
    meritComputeAred(vc, w);
    const double n = 1.1 * (1e-8 - 1.0) / -0.5;
    EXPECT_NEAR(w->search.merit.nuLow, n, 1e-15);
    EXPECT_NEAR(vc->merit_penalty, n, 1e-15);
    EXPECT_NEAR(w->search.merit.penalty, n, 1e-15);
    EXPECT_NEAR(w->search.merit.ared, 1.0 - 0.5 * n, 1e-15);
    EXPECT_LT(w->search.merit.ared, 0.0);
    vrn_free_double(&vc->con_values);
    vrn_free_double(&vc->con_lobnds);
    vrn_free_double(&vc->con_upbnds);
    vc->num_cons = 0;
}

// Flexible rule: steps accepted only through the lower penalty while the
// rows grow; the third such step with a rise above 1000 ||c_b|| raises the
// lower penalty so that this step just passes, and the count restarts.
TEST_F(Merit, FlexibleStallRaisesTheLowerPenalty)
{
    vc->bar_penaltyrule_used = VR_BAR_PENRULE_FLEX;
    vc->feas_error = 1.0;
    w->consNorm = 1.0;
    w->search.merit.penalty = 10.0;
    w->search.merit.nuLow = 0.1;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        w->search.merit.pred = 1.0;
        w->search.merit.ared = 0.5;
        w->search.merit.aredNu = -1.0;
        w->search.merit.aredLow = 0.5;
        w->search.merit.aredHigh = -1.0;
        w->search.merit.dobj = 100.0;
        w->search.merit.dcons = -400.0;
        meritComputeRatio(vc, w);
        if (k < 3) {
            EXPECT_EQ(w->search.merit.flexStallCount, k);
            EXPECT_EQ(w->search.merit.flexStallSum, 400.0 * k);
            EXPECT_DOUBLE_EQ(w->search.merit.ratio, (0.5 + kMeritTiny) / 1.0);
        }
    }
    EXPECT_EQ(w->search.merit.ratio, kMeritEta);
    EXPECT_NEAR(w->search.merit.nuLow, (1e-8 - 100.0) / -400.0, 1e-15);
    EXPECT_EQ(w->search.merit.ared, kMeritEta);
    EXPECT_EQ(w->search.merit.flexStallCount, 0);
    EXPECT_EQ(w->search.merit.flexStallSum, 0.0);
}

}  // namespace
