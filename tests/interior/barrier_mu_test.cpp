// The barrier-parameter rules on a small hand-built barrier layout: the
// complementarity sum, the lower limit and clamps, the initial value, the
// monotone, adaptive and end-game updates, the first update, the
// Mehrotra-type proposal and the restoration start. Every expected value is
// worked by hand from the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "interior/barrier_mu.h"
#include "interior/barrier_work.h"

namespace {

using Vec = std::vector<double>;

// Layout: x block of 2, one equality row, one inequality row (slack z[2]),
// two bound rows (slacks z[3], z[4]); rows 0 eq, 1 ineq, 2 and 3 bounds.
// Pairs: (z[2], lambda[1]), (z[3], lambda[2]), (z[4], lambda[3]).
class BarrierMuTest : public vrtest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        w = barrierWork(vc);
        w->numX = 2;
        w->numEq = 1;
        w->numSlacks = 1;
        w->numExtraVars = 2;
        w->numS = 3;
        w->numRows = 2;
        w->numExtraRows = 0;
        w->numConsTotal = 4;
        w->dim = 5;
        w->muRule.muMin = 3e-16;
        vrn_malloc_double(vc, &w->z, w->dim);
        vrn_malloc_double(vc, &w->grad, w->dim);
        vrn_malloc_double(vc, &w->lambda, w->numConsTotal);
        vrn_malloc_double(vc, &w->consValues, w->numConsTotal);
        vc->opt.bar_maxmu = 1e16;
        vc->feas_error_scale = 1.0;
        w->stop.optErrorScale = 1.0;
    }

    // Slacks and their multipliers of the three pairs.
    void setPairs(const Vec &s, const Vec &l)
    {
        for (int i = 0; i < 3; ++i) {
            w->z[2 + i] = s[i];
            w->lambda[1 + i] = l[i];
        }
    }

    void noPairs()
    {
        w->numSlacks = w->numExtraVars = w->numS = 0;
        w->numRows = 1;
        w->numConsTotal = 1;
        w->dim = 2;
    }

    BarrierWork *w = nullptr;
};

TEST_F(BarrierMuTest, DualityGapPlainCappedAndEmpty)
{
    // Products 2*3 = 6, 0.5*4 = 2, 1*max(-1, 0) = 0.
    setPairs({2.0, 0.5, 1.0}, {3.0, 4.0, -1.0});
    double mn = -1, mx = -1, avg = -1;
    EXPECT_DOUBLE_EQ(getDualityGap(vc, w, w->z, w->lambda, 1, &mn, &mx, &avg), 8.0);
    EXPECT_DOUBLE_EQ(mn, 0.0);
    EXPECT_DOUBLE_EQ(mx, 6.0);
    EXPECT_DOUBLE_EQ(avg, 8.0 / 3.0);
    // Capped: min(6, 2) + min(2, 0.5) + min(0, 1).
    EXPECT_DOUBLE_EQ(getDualityGap(vc, w, w->z, w->lambda, 0, &mn, &mx, &avg), 2.5);
    EXPECT_DOUBLE_EQ(mx, 2.0);
    // A negative slack counts as 0.
    setPairs({-2.0, 0.5, 1.0}, {3.0, 4.0, 1.0});
    EXPECT_DOUBLE_EQ(getDualityGap(vc, w, w->z, w->lambda, 1, &mn, nullptr, nullptr), 3.0);
    EXPECT_DOUBLE_EQ(mn, 0.0);
    noPairs();
    mn = mx = avg = -1;
    EXPECT_DOUBLE_EQ(getDualityGap(vc, w, w->z, w->lambda, 1, &mn, &mx, &avg), 0.0);
    EXPECT_EQ(mn, 0.0);
    EXPECT_EQ(mx, 0.0);
    EXPECT_EQ(avg, 0.0);
}

TEST_F(BarrierMuTest, LowerLimitCases)
{
    struct Case {
        const char *what;
        int rule, global, relax, optimal, refine, near, tiny;
        double muD1, initD3, optScale, feasScale, expect;
    };
    const Case cases[] = {
        {"monotone", 1, 0, 0, 0, 0, 0, 0, 1.0, 1.0, 1.0, 1.0, 3e-16},
        {"global phase", 4, 1, 0, 0, 0, 0, 0, 1.0, 1.0, 1.0, 1.0, 3e-16},
        {"global phase, relaxed", 4, 1, 1, 0, 0, 0, 0, 1.0, 1.0, 1.0, 1.0, 1e-8},
        {"two optimal tests", 4, 0, 0, 2, 0, 0, 0, 1.0, 1.0, 1.0, 1.0, 3e-16},
        {"large error", 4, 0, 0, 0, 0, 0, 0, 0.5, 0.0, 1.0, 1.0, 1e-8},
        {"large error, small relative", 4, 0, 0, 0, 0, 0, 0, 0.5, 0.0, 1e8, 1.0, 0.01 * 0.5e-8},
        {"small error", 4, 0, 0, 0, 0, 0, 0, 0.0, 1e-3, 1.0, 1.0, 1e-9},
        {"refinement", 4, 0, 0, 0, 1, 0, 0, 0.0, 1e-3, 1.0, 1.0, 1e-13},
        {"end game", 4, 0, 0, 0, 0, 1, 3, 0.0, 1e-3, 1.0, 1.0, 1e-13},
        {"near but changing", 4, 0, 0, 0, 0, 1, 2, 0.0, 1e-3, 1.0, 1.0, 1e-9},
        {"zero error", 2, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 1.0, 1.0, 3e-16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vc->bar_murule_used = c.rule;
        w->stop.safeguard.globalPhase = c.global;
        vc->bar_relax_active = c.relax;
        w->muRule.optimalCount = c.optimal;
        w->muRule.refineCount = c.refine;
        w->muRule.nearConverged = c.near;
        w->stop.objTinyChangeIters = c.tiny;
        w->stop.barOptError = c.muD1;
        w->stop.barFeasError = c.initD3;
        w->stop.optErrorScale = c.optScale;
        vc->feas_error_scale = c.feasScale;
        EXPECT_DOUBLE_EQ(enforceMinMu(vc, w, 0.0), c.expect);
        EXPECT_DOUBLE_EQ(enforceMinMu(vc, w, 1.0), 1.0);
    }
    // Complementarity problems under a quasi-Newton Hessian take the floor.
    vc->is_mpec = 1;
    vc->hessopt_used = 6;
    EXPECT_DOUBLE_EQ(enforceMinMu(vc, w, 0.0), 3e-16);
}

TEST_F(BarrierMuTest, ClampPrefersMuMinOverMaxMu)
{
    vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
    vc->opt.bar_maxmu = 1e-10;
    w->muRule.muMin = 1e-8;
    EXPECT_DOUBLE_EQ(enforceMaxMu(vc, 0.5), 1e-10);
    EXPECT_DOUBLE_EQ(barrierClampMu(vc, w, 0.5), 1e-8);
    // Through an update: 0.01 * 0.1, capped at 1e-10, raised to 1e-8.
    setPairs({1, 1, 1}, {1, 1, 1});
    w->mu = 0.1;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 1e-8);
    EXPECT_DOUBLE_EQ(w->muRule.mutol, 1e-8);
}

TEST_F(BarrierMuTest, InitialValue)
{
    vc->opt.feastol = 1e-6;
    vc->opt.opttol = 1e-5;
    vc->bar_initmu_used = 0.1;
    initmutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 0.1);
    EXPECT_DOUBLE_EQ(w->muRule.mutol, 0.1);
    EXPECT_DOUBLE_EQ(w->muRule.muPrev, 0.1);
    EXPECT_DOUBLE_EQ(vc->bar_rho, std::pow(0.1, 0.4));
    // Restoration-related restarts: phase 5 takes the switch value, phase 4
    // the main value once the run has switched back.
    vc->bar_restart_state = 1;
    vc->s.bar_switch_mu = 0.02;
    vc->s.bar_main_mu = 0.003;
    vc->bar_phase = 5;
    initmutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 0.02);
    vc->bar_phase = 4;
    initmutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 0.1);
    vc->s.switch_count_c = 1;
    initmutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 0.003);
    EXPECT_DOUBLE_EQ(w->muRule.mutol, 0.003);
    // Only equalities and no bounds: no barrier at all.
    noPairs();
    initmutol(vc, w);
    EXPECT_EQ(w->mu, 0.0);
    EXPECT_DOUBLE_EQ(w->muRule.mutol, 1e-6);
    EXPECT_EQ(w->muRule.muPrev, 0.0);
}

TEST_F(BarrierMuTest, MonotoneDividesBy100OrMultipliesBy02)
{
    vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
    setPairs({1, 1, 1}, {1, 1, 1});
    w->stop.kktError = 0.5;
    for (int iters : {1, 2, 3, 7}) {
        SCOPED_TRACE(iters);
        w->mu = 0.1;
        w->muRule.subproblemIters = iters;
        updatemutol(vc, w);
        const double expect = iters > 2 ? 0.02 : 1e-3;
        EXPECT_DOUBLE_EQ(w->mu, expect);
        EXPECT_DOUBLE_EQ(w->muRule.muPrev, 0.1);
        EXPECT_DOUBLE_EQ(w->muRule.mutol, expect);
        EXPECT_DOUBLE_EQ(vc->bar_rho, std::pow(expect, 0.4));
        // min(1 - mu, 1 - 0.5) lies below 0.995.
        EXPECT_DOUBLE_EQ(w->tau, 0.995);
    }
    w->stop.kktError = 1e-4;
    w->mu = 1e-3;
    w->muRule.subproblemIters = 1;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->tau, 1.0 - 1e-4);
}

TEST_F(BarrierMuTest, AdaptiveEqualProductsFallsToSafeguard)
{
    vc->bar_murule_used = VR_BAR_MURULE_ADAPTIVE;
    // All products 1e-3: xi = 1, factor 0, candidate 0, raised to
    // max(min(1e-8 * 0.1, 0.1^2), 3e-16) = 1e-9 by the safeguard.
    setPairs({1e-3, 1.0, 0.5}, {1.0, 1e-3, 2e-3});
    w->mu = 0.1;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 1e-9);
    EXPECT_DOUBLE_EQ(w->muRule.muPrev, 0.1);
    // A large dual error lifts the lower limit to 1e-8, which then wins.
    w->mu = 0.1;
    w->stop.barOptError = 1.0;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 1e-8);
    // adaptivemu works against muPrev and writes only mu.
    w->stop.barOptError = 0.0;
    w->mu = 5.0;
    w->muRule.muPrev = 1e-4;
    w->muRule.mutol = 7.0;
    adaptivemu(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 1e-12);  // min(1e-8 * 1e-4, 1e-8)
    EXPECT_DOUBLE_EQ(w->muRule.mutol, 7.0);
}

TEST_F(BarrierMuTest, AdaptiveZeroMinimumTakesFactorTwo)
{
    vc->bar_murule_used = VR_BAR_MURULE_ADAPTIVE;
    // Products 0, 0.3, 0.6: average 0.3, xi 0, factor 2, 0.1 * 8 * 0.3 = 0.24,
    // within the safeguard band [1e-9, 1e7] around mu = 0.1.
    setPairs({0.0, 0.3, 0.6}, {5.0, 1.0, 1.0});
    w->mu = 0.1;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 0.24);
    EXPECT_DOUBLE_EQ(w->muRule.mutol, 0.24);
    // An average above 1e-15 with a spread: products 0.1, 0.2, 0.3 give
    // xi = 0.5, factor 0.05, candidate 0.1 * 1.25e-4 * 0.2 = 2.5e-6.
    setPairs({0.1, 0.2, 0.3}, {1.0, 1.0, 1.0});
    w->mu = 0.1;
    updatemutol(vc, w);
    EXPECT_NEAR(w->mu, 2.5e-6, 1e-20);
}

TEST_F(BarrierMuTest, EndGameOtherRulesAndGlobalPhase)
{
    setPairs({1, 1, 1}, {0.2, 0.4, 0.6});
    // Two optimal tests above muMin: the next update goes to the floor.
    vc->bar_murule_used = VR_BAR_MURULE_DAMPMPC;
    w->muRule.optimalCount = 2;
    w->mu = 1e-4;
    w->muRule.muMin = 1e-12;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 1e-12);
    EXPECT_DOUBLE_EQ(w->muRule.muPrev, 1e-4);
    w->muRule.muMin = 3e-16;
    w->mu = 1e-4;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 3e-16);
    w->muRule.optimalCount = 0;
    // The end game: near convergence and three tiny objective changes.
    w->muRule.nearConverged = 1;
    w->stop.objTinyChangeIters = 3;
    w->mu = 1e-4;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 3e-16);
    w->muRule.nearConverged = 0;
    // The Mehrotra rules keep mu in the update.
    w->mu = 1e-4;
    w->muRule.muPrev = 7.0;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 1e-4);
    EXPECT_DOUBLE_EQ(w->muRule.muPrev, 7.0);
    // First global update: 0.8 min(average 0.4, complError 0.1); muPrev kept.
    w->stop.safeguard.globalPhase = 1;
    w->stop.safeguard.globalUpdates = 1;
    w->stop.complError = 0.1;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 0.08);
    EXPECT_DOUBLE_EQ(w->muRule.muPrev, 7.0);
    // Later global updates are monotone.
    w->stop.safeguard.globalUpdates = 2;
    w->muRule.subproblemIters = 5;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 0.016);
    EXPECT_DOUBLE_EQ(w->muRule.muPrev, 0.08);
}

TEST_F(BarrierMuTest, FirstUpdateFromTheLagrangianGradient)
{
    // Jacobian (rows x columns of z): row 0: x0 + x1; row 1: 2 x0 - s (entry
    // -2 for the scaled slack); row 2: x0 - t3 (-0.5); row 3: -x1 - t4 (-1).
    const std::vector<int32_t> rows = {0, 0, 1, 1, 2, 2, 3, 3};
    const std::vector<int32_t> cols = {0, 1, 0, 2, 0, 3, 1, 4};
    const Vec vals = {1, 1, 2, -2, 1, -0.5, -1, -1};
    w->nnz = 8;
    vrn_malloc_int(vc, &w->jacRow, 8);
    vrn_malloc_int(vc, &w->jacCol, 8);
    vrn_malloc_double(vc, &w->jacValues, 8);
    for (int k = 0; k < 8; ++k) {
        w->jacRow[k] = rows[k];
        w->jacCol[k] = cols[k];
        w->jacValues[k] = vals[k];
    }
    const Vec grad = {3, -1, -9, -9, -9};  // slack entries are not read
    const Vec lam = {1, 0.5, 2, 4};
    for (int j = 0; j < 5; ++j) w->grad[j] = grad[j];
    for (int r = 0; r < 4; ++r) w->lambda[r] = lam[r];
    // J^T lambda = (1 + 1 + 2, 1 - 4, -1, -1, -4) = (4, -3, -1, -1, -4);
    // r = (3 - 4, -1 + 3, 1, 1, 4): d = 2, a = (1 + 1 + 4) / 3 = 2.
    vc->bar_initpt_used = 1;
    vc->bar_murule_used = VR_BAR_MURULE_DAMPMPC;
    w->firstUpdate = 1;
    w->stop.barFeasError = 1.5;
    w->mu = 0.1;
    w->muRule.mutol = 0.1;
    w->tau = 0.5;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 2.0);
    EXPECT_DOUBLE_EQ(w->muRule.mutol, 0.2);
    EXPECT_DOUBLE_EQ(w->muRule.muPrev, 2.0);
    EXPECT_EQ(w->firstUpdate, 0);
    EXPECT_DOUBLE_EQ(w->tau, 0.5);  // nothing else changes
    // The initial-point dual error decides when it is the largest.
    w->firstUpdate = 1;
    w->stop.barFeasError = 3.0;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 3.0);
    // Other initial points keep mu, only clamped, with mutol a tenth.
    vc->bar_initpt_used = VR_BAR_INITPT_NEARBND;
    w->firstUpdate = 1;
    w->mu = 0.25;
    updatemutol(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 0.25);
    EXPECT_DOUBLE_EQ(w->muRule.mutol, 0.025);
}

TEST_F(BarrierMuTest, MehrotraProposal)
{
    vc->bar_murule_used = VR_BAR_MURULE_DAMPMPC;
    setPairs({2.0, 1.0, 4.0}, {1.0, 2.0, 0.5});  // products 2, 2, 2: gap 6
    Vec dz(5, 0.0), dl(4, 0.0);
    dz[0] = 10.0;  // x entries do not enter the gap
    dz[2] = -0.5;  // slack 2 -> 2 (1 - 0.5 * 0.5) = 1.5
    dz[3] = -4.0;  // slack 1 -> 1 - 0.5 * 4 = -1, clamped to 0
    dz[4] = 0.0;
    dl[1] = 2.0;  // lambda 1 -> 1 + 0.25 * 2 = 1.5
    dl[2] = 0.0;
    dl[3] = -4.0;  // lambda 0.5 -> 0.5 - 1 = -0.5, counts as 0
    w->muRule.muPrev = 0.1;
    computeDynamicMu(vc, w, 6.0, dz.data(), dl.data(), 0.5, 0.25);
    // Affine products 1.5 * 1.5 = 2.25, 0, 0: candidate 6 (2.25/6)^3 / 3.
    EXPECT_NEAR(w->muRule.muDyn, 6.0 * std::pow(2.25 / 6.0, 3) / 3.0, 1e-15);
    EXPECT_DOUBLE_EQ(w->z[3], 1.0);  // the iterate is left alone
    // A zero gap gives a zero candidate, raised by the safeguard.
    computeDynamicMu(vc, w, 0.0, dz.data(), dl.data(), 0.5, 0.25);
    EXPECT_DOUBLE_EQ(w->muRule.muDyn, 1e-9);
    // The safeguard caps a jump: from muPrev 1e-10 at most 1e8 * 1e-10
    // = 1e-2 unless sqrt(1e-10) = 1e-5 is larger.
    w->muRule.muPrev = 1e-10;
    std::fill(dz.begin(), dz.end(), 0.0);
    std::fill(dl.begin(), dl.end(), 0.0);
    computeDynamicMu(vc, w, 6.0, dz.data(), dl.data(), 1.0, 1.0);
    EXPECT_DOUBLE_EQ(w->muRule.muDyn, 1e-2);
}

TEST_F(BarrierMuTest, RestorationStartIgnoresMuMin)
{
    vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
    const Vec c = {0.5, -5.0, 1.0, 0.0};
    for (int r = 0; r < 4; ++r) w->consValues[r] = c[r];
    vc->s.bar_switch_mu = 2.0;
    initRestorationMu(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 5.0);
    EXPECT_DOUBLE_EQ(w->muRule.mutol, 5.0);
    EXPECT_DOUBLE_EQ(w->muRule.muPrev, 5.0);
    EXPECT_DOUBLE_EQ(vc->bar_rho, std::pow(5.0, 0.4));
    // Capped at bar_maxmu, and muMin above it does not prevail here.
    vc->opt.bar_maxmu = 1.0;
    w->muRule.muMin = 3.0;
    initRestorationMu(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 1.0);
    // Rows all zero and no switch value: the floor.
    for (int r = 0; r < 4; ++r) w->consValues[r] = 0.0;
    vc->s.bar_switch_mu = 0.0;
    initRestorationMu(vc, w);
    EXPECT_DOUBLE_EQ(w->mu, 3e-16);
}

}  // namespace
