// The model line searches on models whose answer is known: one variable,
// q(s) = -s + 0.5 s^2 (minimiser s = 1) plus nu times the violation of the
// row 0.1 - s >= 0, and the merit step-length rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_linesearch.h"
#include "active/as_merit.h"
#include "common/instance_fixture.h"
#include "core/context.h"

namespace {

using Vec = std::vector<double>;

class AsModelSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->hessopt_used = VR_HESSOPT_EXACT;
        mdl.n = 1;
        mdl.nE = 0;
        mdl.g = g.data();
        mdl.c = c.data();
        mdl.nnzA = 1;
        mdl.aValues = aValues.data();
        mdl.aRows = aRows.data();
        mdl.aCols = aCols.data();
        mdl.nnzH = 1;
        mdl.hValues = hValues.data();
        mdl.hIdx1 = hIdx.data();
        mdl.hIdx2 = hIdx.data();
        mdl.x = x.data();
        mdl.hv = hv.data();
        mdl.wN = wN.data();
        mdl.r = r.data();
        mdl.wM1 = w1.data();
        mdl.wM2 = w2.data();
    }
    void TearDown() override { VRN_free(&vc); }
    // With the row (nu = 10) or without it.
    void withRow(bool on)
    {
        mdl.m = mdl.nI = on ? 1 : 0;
        mdl.nu = on ? 10.0 : 0.0;
    }
    double model(double s) const { return -s + 0.5 * s * s + (mdl.m ? mdl.nu * std::max(0.0, -(0.1 - s)) : 0.0); }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    AsModel mdl;
    Vec g = {-1}, c = {0.1}, aValues = {-1}, hValues = {1}, x = {0}, hv = {0}, wN = {0}, r = {0}, w1 = {0}, w2 = {0};
    std::vector<int32_t> aRows = {1}, aCols = {1}, hIdx = {0};
    Vec p = {1}, zero = {0}, lo = {-1e20}, up = {0.3};
};

TEST_F(AsModelSearchTest, BacktrackingStopsAtSufficientDecrease)
{
    withRow(true);
    // From 0 along p: q(1) = 8.5, q(0.5) = 3.625, q(0.25) = 1.28125,
    // q(0.125) = 0.1328125 all above q0 - 0.1 * t; q(0.0625) = -0.060546875.
    double alpha = 0, q = 0;
    ASSERT_EQ(slqpLSmodelBacktrack(vc, mdl, 0.0, 0.1, 1.0, p.data(), nullptr, &alpha, &q), 0);
    EXPECT_DOUBLE_EQ(alpha, 0.0625);
    EXPECT_DOUBLE_EQ(q, model(0.0625));
    EXPECT_DOUBLE_EQ(asWork(vc).merit.modelLin, -0.0625);
    // From the base step u = 0.05 (q0 = q(0.05)): the trial u + 1 * p is the
    // first one, u + 0.03125 p the first below q0.
    const Vec u = {0.05};
    const double q0 = model(0.05);
    ASSERT_EQ(slqpLSmodelBacktrack(vc, mdl, q0, 0.0, 1.0, p.data(), u.data(), &alpha, &q), 0);
    EXPECT_DOUBLE_EQ(alpha, 0.03125);
    EXPECT_NEAR(q, model(0.08125), 1e-15);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.searchFirstLin, -1.05 + 10 * 0.95);
}

TEST_F(AsModelSearchTest, BacktrackingOnAnAscentDirection)
{
    withRow(false);
    // Along -p the model only increases: 54 lengths 1 .. 2^-53 are tried,
    // the last of them leaves its linear model, and alpha = 0 with q = q0.
    const Vec down = {-1};
    double alpha = -1, q = 0;
    ASSERT_EQ(slqpLSmodelBacktrack(vc, mdl, 0.0, 0.0, 1.0, down.data(), nullptr, &alpha, &q), 0);
    EXPECT_EQ(alpha, 0.0);
    EXPECT_EQ(q, 0.0);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.modelLin, std::ldexp(1.0, -53));
}

TEST_F(AsModelSearchTest, ProjectedSearchExtrapolates)
{
    // The bounds cut the segment (tau < 1) and the first trial decreases
    // the model: the length doubles while the model falls.
    asWork(vc).merit.eqpBoundFraction = 0.5;
    withRow(false);
    double alpha = 0, q = 0;
    // 0.05, 0.1, 0.2, 0.4 (cut to 0.3), 0.8 (same point), 1: never worse.
    ASSERT_EQ(slqpLSmodelProjected(vc, mdl, 0.0, 0.0, 0.05, p.data(), zero.data(), x.data(), lo.data(), up.data(),
                                   &alpha, &q),
              0);
    EXPECT_DOUBLE_EQ(alpha, 1.0);
    EXPECT_NEAR(q, model(0.3), 1e-15);
    // With the row: at 0.2 the violation rises above 1e-8, the best trial
    // (0.1) is returned.
    withRow(true);
    ASSERT_EQ(slqpLSmodelProjected(vc, mdl, 0.0, 0.0, 0.05, p.data(), zero.data(), x.data(), lo.data(), up.data(),
                                   &alpha, &q),
              0);
    EXPECT_DOUBLE_EQ(alpha, 0.1);
    EXPECT_DOUBLE_EQ(q, model(0.1));
    EXPECT_DOUBLE_EQ(asWork(vc).merit.searchFirstLin, -0.05);
}

TEST_F(AsModelSearchTest, ProjectedSearchBacktracks)
{
    withRow(true);
    asWork(vc).merit.eqpBoundFraction = 1.0;
    double alpha = 0, q = 0;
    // Trials 1 and 0.5 both stop at the bound 0.3; then 0.25, 0.125, 0.0625.
    ASSERT_EQ(
        slqpLSmodelProjected(vc, mdl, 0.0, 0.0, 1.0, p.data(), zero.data(), x.data(), lo.data(), up.data(), &alpha, &q),
        0);
    EXPECT_DOUBLE_EQ(alpha, 0.0625);
    EXPECT_DOUBLE_EQ(q, model(0.0625));
    // A segment that points out of the bounds from its base: every trial is
    // the base itself, q stays q(u).
    withRow(false);
    asWork(vc).merit.eqpBoundFraction = 0.0;
    const Vec u = {0.3};
    ASSERT_EQ(slqpLSmodelProjected(vc, mdl, model(0.3), 0.0, 0.5, p.data(), u.data(), x.data(), lo.data(), up.data(),
                                   &alpha, &q),
              0);
    EXPECT_DOUBLE_EQ(q, model(0.3));
}

TEST(AsMeritStepLength, FirstAndLaterLengths)
{
    // phi(a) = -a + 16 a^3 along the QP step (phi0 = 0, dphi0 = -1).
    auto phi = [](double a) { return -a + 16 * a * a * a; };
    for (int ls : {VR_LINESEARCH_BACKTRACK, VR_LINESEARCH_INTERPOLATE}) {
        double phiPrev = 0, alphaOld = 0, alphaPrev = 0, ratio = 0, alpha = 1;
        int count = 0;
        // Mode 1, Delta = 0.3, normD = 1.2: the first length is 0.25 alpha.
        slqpLSalpha(nullptr, ls, 1, &phiPrev, &alphaOld, &alphaPrev, 0.3, 1.2, -1, 0, phi(1), &count, &ratio, &alpha);
        EXPECT_DOUBLE_EQ(ratio, 0.25);
        EXPECT_DOUBLE_EQ(alpha, 0.25);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(alphaPrev, 1.0);
        EXPECT_EQ(phiPrev, phi(1));
        EXPECT_EQ(alphaOld, 0.25);
        // Second: halve, or the cubic through phi(1) and phi(0.25), which
        // is phi itself: its minimiser 1 / sqrt(48).
        slqpLSalpha(nullptr, ls, 1, &phiPrev, &alphaOld, &alphaPrev, 0.3, 1.2, -1, 0, phi(0.25), &count, &ratio,
                    &alpha);
        EXPECT_NEAR(alpha, ls == VR_LINESEARCH_BACKTRACK ? 0.125 : 1.0 / std::sqrt(48.0), 1e-12) << ls;
        EXPECT_EQ(alphaPrev, 0.25);
    }
    // Mode 2 (after an SQP pass) or a zero norm: ratio 0.5.
    double phiPrev = 0, alphaOld = 0, alphaPrev = 0, ratio = 0, alpha = 1;
    int count = 0;
    slqpLSalpha(nullptr, VR_LINESEARCH_BACKTRACK, 2, &phiPrev, &alphaOld, &alphaPrev, 0.3, 1.2, -1, 0, 2.0, &count,
                &ratio, &alpha);
    EXPECT_DOUBLE_EQ(alpha, 0.5);
    count = 0;
    alpha = 1;
    slqpLSalpha(nullptr, VR_LINESEARCH_BACKTRACK, 1, &phiPrev, &alphaOld, &alphaPrev, 0.3, 0.0, -1, 0, 2.0, &count,
                &ratio, &alpha);
    EXPECT_DOUBLE_EQ(alpha, 0.5);
}

}  // namespace
