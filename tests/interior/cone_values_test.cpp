// The cone terms of the barrier problem: row values, barrier term,
// gradient, Jacobian and curvature of the cone block, against a hand-worked
// cone and against central differences on a fixture with an inequality
// slack and two cones (one of dimension 3, one of dimension 2).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/instance_fixture.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cone_barrier.h"
#include "interior/cone_tables.h"
#include "interior/cone_work.h"
#include "interior/cones.h"
#include "interior/restart.h"

namespace {

using Vec = std::vector<double>;
using IVec = std::vector<int32_t>;

using ConeValues = conetest::ConeWork;

TEST_F(ConeValues, HandConeBarrierRowsAndGradient)
{
    zeroLower();
    // x = (3, 1), s = 1, cone 0 at t = (2, 1, 0), cone 1 at (2, 0):
    // det = 3 and 4; with mu = 1 phi = -log 1 - (1/2)(log 3 + log 4).
    const Vec z = {3, 1, 1, 2, 1, 0, 2, 0};
    Vec cb;
    EXPECT_NEAR(phi(z, 1.0, &cb), -0.5 * std::log(3.0) - 0.5 * std::log(4.0), 1e-15);
    // Cone expressions (3, 2, 0.5) and (5, 2); rows expression - t.
    const Vec expr = {3, 2, 0.5, 5, 2}, t = {2, 1, 0, 2, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(boundDiff[1 + k], expr[k]) << k;
        EXPECT_DOUBLE_EQ(cb[1 + k], expr[k] - t[k]) << k;
    }
    EXPECT_DOUBLE_EQ(cb[0], 0.7 - 1.0);
    // Gradient: -mu t^-1 = -mu R t / det: cone 0 -(2/3, -1/3, 0), cone 1 -(1/2, 0).
    Vec g(kDim, 0.0);
    const Vec objGrad = {1.5, -2.0};
    ASSERT_EQ(barrierFormGA(vc, &w, z.data(), objGrad.data(), nullptr, 1.0, g.data(), nullptr), 0);
    const Vec want = {1.5, -2.0, -1.0, -2.0 / 3.0, 1.0 / 3.0, 0.0, -0.5, 0.0};
    for (int j = 0; j < kDim; ++j) EXPECT_NEAR(g[j], want[j], 1e-15) << j;
}

TEST_F(ConeValues, PointOutsideAConeHasInfiniteBarrier)
{
    zeroLower();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(phi({3, 1, 1, 1, 1, 0, 2, 0}, 1.0), inf);    // det 0
    EXPECT_EQ(phi({3, 1, 1, 2, 1, 0, -2, 0}, 1.0), inf);   // head below 0, det 4
    EXPECT_EQ(phi({3, 1, 1, 1, 0, 2, 2, 0}, 1.0), inf);    // det < 0
    EXPECT_TRUE(std::isfinite(phi({3, 1, 1, 2, 1, 0, 2, 1.9}, 1.0)));
}

// The gradient and the Jacobian of the barrier problem are the derivatives
// of phi and c_b: central differences over every variable. The slack sits
// at 1, where its scaled coefficient -s is its derivative -1.
TEST_F(ConeValues, GradientAndJacobianAreTheDerivativesOfTheValues)
{
    zeroLower();
    barrierJacInit(vc, &w);
    ASSERT_EQ(w.nnz, 12);
    const double mu = 0.3;
    const Vec z = {0.4, -0.2, 1.0, 1.5, 0.3, -0.4, 2.0, 1.2};
    Vec g(kDim, 0.0), jac(w.nnz, 0.0);
    const Vec objGrad = {0.0, 0.0};
    ASSERT_EQ(barrierFormGA(vc, &w, z.data(), objGrad.data(), nullptr, mu, g.data(), jac.data()), 0);
    const double step = 1e-6;
    for (int j = 0; j < kDim; ++j) {
        Vec zp = z, zm = z, cp, cm;
        zp[j] += step;
        zm[j] -= step;
        const double fp = phi(zp, mu, &cp), fm = phi(zm, mu, &cm);
        double gj = (fp - fm) / (2 * step);
        if (j == 2) gj *= z[2];  // a slack's gradient is scaled by s
        EXPECT_NEAR(g[j], gj, 1e-8) << j;
        Vec col(6, 0.0);
        for (int64_t q = 0; q < w.nnz; ++q)
            if (w.jacCol[q] == j) col[w.jacRow[q]] += jac[q];
        for (int r = 0; r < 6; ++r) EXPECT_NEAR(col[r], (cp[r] - cm[r]) / (2 * step), 1e-8) << j << "," << r;
    }
}

// At a central pair (lambda = mu t^-1) the scaling point makes the cone
// curvature Q(w^-1) the Hessian of the barrier: the derivative of its
// gradient -mu t^-1.
TEST_F(ConeValues, CurvatureAtACentralPairIsTheBarrierHessian)
{
    const double mu = 0.3;
    Vec z = {0.4, -0.2, 1.0, 1.5, 0.3, -0.4, 2.0, 1.2};
    Vec lambda(5);
    SOConeInv(vc, c, z.data() + 3, lambda.data());
    for (double &l : lambda) l *= mu;
    scaling(z.data() + 3, lambda.data());
    const Vec v = {0, 0, 0, 0.3, -1.1, 0.7, 0.4, 2.0};
    Vec out(kDim, 0.0);
    coneBarrierHv(vc, &w, v.data(), out.data());
    // d/da of -mu (t + a v)^-1 at a = 0.
    const double step = 1e-6;
    Vec tp(5), tm(5), ip(5), im(5);
    for (int k = 0; k < 5; ++k) {
        tp[k] = z[3 + k] + step * v[3 + k];
        tm[k] = z[3 + k] - step * v[3 + k];
    }
    SOConeInv(vc, c, tp.data(), ip.data());
    SOConeInv(vc, c, tm.data(), im.data());
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(out[3 + k], -mu * (ip[k] - im[k]) / (2 * step), 1e-7) << k;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out[j], 0.0);
}

// det of the cone of dimension d at v.
double det(const double *v, int d)
{
    double r = v[0] * v[0];
    for (int k = 1; k < d; ++k) r -= v[k] * v[k];
    return r;
}

// The start block is M x + h, lifted to det = margin^2 only where it lies
// outside (or too close to the boundary of) its cone.
TEST_F(ConeValues, StartBlockIsTheConeExpressionLiftedInside)
{
    w.mu = 0.1;
    // x = (0.5, 1): cone 0 (0.5, 2, 0.5) has det -4 (outside); cone 1
    // (2.5, -0.5) det 6 (inside).
    Vec z = {0.5, 1, 0, 0, 0, 0, 0, 0};
    coneStartBlock(vc, &w, z.data(), 0.1);
    EXPECT_NEAR(det(z.data() + 3, 3), 0.01, 1e-12);
    EXPECT_GT(z[3], 0.0);
    EXPECT_DOUBLE_EQ(z[4], 2.0);
    EXPECT_DOUBLE_EQ(z[5], 0.5);
    EXPECT_DOUBLE_EQ(z[6], 2.5);
    EXPECT_DOUBLE_EQ(z[7], -0.5);
    // A trial that leaves a cone is pushed back, with the least slack as margin.
    w.slackFloor = 1e-3;
    Vec point = {0, 0, 1, 2, 1, 0, 2, 0};
    const Vec step = {0, 0, 0.5, -2, 0, 0, 0, 1};
    barrierUpdateIterate(vc, &w, step.data(), point.data());
    EXPECT_DOUBLE_EQ(point[2], 1.5);  // the slack moves relatively
    EXPECT_NEAR(det(point.data() + 3, 3), 1e-6, 1e-15);
    EXPECT_NEAR(point[6], 2.0, 1e-15);  // cone 1 (2, 1) stays inside
    EXPECT_DOUBLE_EQ(point[7], 1.0);
}

// The smallest slack of the slack region [s | cone 0 | cone 1] counts the
// cone heads and no other cone entry.
TEST_F(ConeValues, SmallestSlackCountsConeHeadsOnly)
{
    EXPECT_DOUBLE_EQ(getMinSlackVal(vc, &w, Vec{1.0, 0.5, -3, -3, 2, -4}.data()), 0.5);
    EXPECT_DOUBLE_EQ(getMinSlackVal(vc, &w, Vec{1.0, 2.5, -3, -3, 0.25, -4}.data()), 0.25);
    EXPECT_DOUBLE_EQ(getMinSlackVal(vc, &w, Vec{0.1, 2.5, -3, -3, 0.25, -4}.data()), 0.1);
}

// Convex start shift by hand: the trial slack 1.5 and the cone trial
// (0, 1, 0) (excess 1) give the shifts 1 and 3, every cone head lifted by
// the same 3; the multipliers: cone 0 (0, 0, 0.5) has excess 0.25, shift 1.5.
TEST_F(ConeValues, ConvexStartShiftLiftsEveryConeHead)
{
    Vec lambda = {1, 1, 0, 0, 1, 0};
    w.lambda = lambda.data();
    const Vec z = {1, 2, 1, 2, 1, 0, 2, 0}, step = {9, 9, 0.5, -2, 0, 0, 0, 0};
    const Vec dl = {0.5, -1, 0, 0.5, 0, 0};
    Vec trial(kDim, 0.0), lnew(6, 0.0);
    computeshift(vc, &w, trial.data(), step.data(), dl.data(), lnew.data(), z.data(), BAR_SHIFT_BOTH);
    const Vec wantZ = {1, 2, 2.5, 3, 1, 0, std::sqrt(13.0), 0};
    for (int j = 0; j < kDim; ++j) EXPECT_NEAR(trial[j], wantZ[j], 1e-15) << j;
    const Vec wantL = {2.5, 1.5, 0, 0.5, std::sqrt(3.25), 0};
    for (int r = 0; r < 6; ++r) EXPECT_NEAR(lnew[r], wantL[r], 1e-15) << r;
}

// The slack reset moves a cone onto its expression when that is further
// inside: phi and the rows then equal those of the values at the new point.
TEST_F(ConeValues, SlackResetTakesAConeExpressionFurtherInside)
{
    zeroLower();
    w.mu = 0.2;
    w.tau = 0.995;
    // x = (3, 1): expressions (3, 2, 0.5) det 4.75 and (5, 2) det 21; cone 0
    // at det 3 moves, cone 1 at (6, 0) det 36 stays.
    Vec z = {3, 1, 1, 2, 1, 0, 6, 0}, cb;
    double value = phi(z, w.mu, &cb);
    w.consSqnorm = 0.0;
    for (int r = 0; r < 6; ++r) w.consSqnorm += consSq[r] = cb[r] * cb[r];
    resetSlacks(vc, &w, z.data(), &value, cb.data(), 0);
    const Vec want = {3, 1, 1, 3, 2, 0.5, 6, 0};
    for (int j = 0; j < kDim; ++j) EXPECT_DOUBLE_EQ(z[j], want[j]) << j;
    Vec cbNew;
    EXPECT_NEAR(value, phi(z, w.mu, &cbNew), 1e-14);
    double sq = 0.0;
    for (int r = 0; r < 6; ++r) {
        EXPECT_NEAR(cb[r], cbNew[r], 1e-15) << r;
        sq += cbNew[r] * cbNew[r];
    }
    EXPECT_NEAR(w.consSqnorm, sq, 1e-14);
}

}  // namespace
