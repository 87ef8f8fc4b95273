// The second-order cone algebra against hand-worked values and the algebra's
// own identities: square roots, inverses, the Jordan product, the
// Nesterov-Todd scaling point (Q(w) lambda = z), the step rules and the
// projections, serially and on an OpenMP team.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/instance_fixture.h"
#include "interior/cone_algebra.h"
#include "interior/cone_tables.h"
#include "interior/cones.h"

namespace {

constexpr double kMachine = 4.0 * 2.220446049250313e-16;

// A cone record over cones of the given dimensions (no matrix M).
class ConeAlgebra : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
    }
    void TearDown() override
    {
        for (double **p : {&c.soc_w, &c.soc_w_det, &c.soc_w_sqrt, &c.soc_x_sqrt}) vrn_free_double(p);
        VRN_free(&vc);
    }
    void cones(const std::vector<int32_t> &d) { tables.fill(c, d); }
    std::vector<double> sqrtOf(const std::vector<double> &x, int flag)
    {
        std::vector<double> out(x.size());
        SOConeSqrt(vc, c, x.data(), out.data(), flag);
        return out;
    }
    std::vector<double> inv(const std::vector<double> &x)
    {
        std::vector<double> out(x.size());
        SOConeInv(vc, c, x.data(), out.data());
        return out;
    }
    std::vector<double> prod(const std::vector<double> &x, const std::vector<double> &y)
    {
        std::vector<double> out(x.size());
        SOConeProduct(vc, c, x.data(), y.data(), out.data());
        return out;
    }
    // The scaling point of z and lambda, into the record.
    void scale(std::vector<double> &z, std::vector<double> &lambda)
    {
        const int64_t n = c.soc_num_vars;
        for (double **p : {&c.soc_w, &c.soc_w_sqrt, &c.soc_x_sqrt}) vrn_malloc_double(vc, p, n);
        vrn_malloc_double(vc, &c.soc_w_det, c.num_soc_cons);
        c.soc_x = z.data();
        c.soc_lambda = lambda.data();
        SOConeScalingPoint(vc, c);
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    BarrierCones c{};
    vrtest::ConeTables tables;
};

void expectVec(const std::vector<double> &got, const std::vector<double> &want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << "entry " << k;
}

TEST_F(ConeAlgebra, SquareRootsAndInverseHoldToMachinePrecision)
{
    cones({3});
    // sqrt(5, 4, 0) = (2, 1, 0); its inverse square root is the inverse of (2, 1, 0).
    expectVec(sqrtOf({5, 4, 0}, 0), {2, 1, 0}, kMachine);
    expectVec(sqrtOf({5, 4, 0}, 1), {2.0 / 3.0, -1.0 / 3.0, 0}, kMachine);
    // No tail: the direction is taken along the first tail coordinate.
    expectVec(sqrtOf({2, 0, 0}, 0), {std::sqrt(2.0), 0, 0}, kMachine);
    // The inverse square root of e is e.
    expectVec(sqrtOf({1, 0, 0}, 1), {1, 0, 0}, kMachine);
    cones({2});
    expectVec(inv({2, 1}), {2.0 / 3.0, -1.0 / 3.0}, kMachine);
}

TEST_F(ConeAlgebra, JordanIdentitiesOverSeveralCones)
{
    // Cones of dimensions 1, 3 and 4, interior points.
    cones({1, 3, 4});
    const std::vector<double> x = {0.7, 3.0, 1.0, -2.0, 5.0, 1.0, 2.0, -3.0};
    std::vector<double> e = {1, 1, 0, 0, 1, 0, 0, 0};
    const std::vector<double> r = sqrtOf(x, 0);
    expectVec(prod(r, r), x, 1e-14);
    expectVec(prod(x, inv(x)), e, 1e-14);
    // x^(-1/2) = (x^(1/2))^-1.
    expectVec(sqrtOf(x, 1), inv(r), 1e-14);
    // Q(x) x^-1 = x.
    std::vector<double> q(x.size());
    const std::vector<double> xi = inv(x);
    SOConeQuadXv(vc, c, x.data(), xi.data(), q.data());
    expectVec(q, x, 1e-13);
    std::vector<double> det(3);
    SOConeDet(vc, c, x.data(), det.data());
    expectVec(det, {0.49, 4.0, 11.0}, 1e-14);
}

TEST_F(ConeAlgebra, ScalingPointMapsLambdaOntoZ)
{
    cones({3, 2});
    // z = lambda = e: w = e, det 1, every product leaves v unchanged.
    std::vector<double> z = {1, 0, 0, 1, 0}, lambda = z;
    scale(z, lambda);
    const std::vector<double> v = {0.3, -1.0, 2.0, 4.0, 0.5};
    for (auto f : {&SOConeMultiplyToP2Inv, &SOConeMultiplyToP2, &SOConeMultiplyToPInv, &SOConeMultiplyToP}) {
        std::vector<double> o(v.size());
        f(vc, c, v.data(), o.data());
        expectVec(o, v, kMachine);
    }
    EXPECT_NEAR(c.soc_w_det[0], 1.0, kMachine);
    // A general interior pair: Q(w) lambda = z and Q(w^-1) z = lambda; P and
    // PInv are inverse to each other, P2 and P2Inv too.
    z = {3.0, 1.0, -0.5, 2.0, 1.5};
    lambda = {1.2, 0.3, 0.4, 0.8, -0.1};
    for (double **p : {&c.soc_w, &c.soc_w_sqrt, &c.soc_x_sqrt, &c.soc_w_det}) vrn_free_double(p);
    scale(z, lambda);
    std::vector<double> a(5), b(5);
    SOConeMultiplyToP2Inv(vc, c, lambda.data(), a.data());
    expectVec(a, z, 1e-13);
    SOConeMultiplyToP2(vc, c, z.data(), a.data());
    expectVec(a, lambda, 1e-13);
    SOConeMultiplyToP(vc, c, v.data(), a.data());
    SOConeMultiplyToPInv(vc, c, a.data(), b.data());
    expectVec(b, v, 1e-13);
    // Both halves of the pair scale to one point: P z = PInv lambda.
    SOConeMultiplyToP(vc, c, z.data(), a.data());
    SOConeMultiplyToPInv(vc, c, lambda.data(), b.data());
    expectVec(a, b, 1e-13);
}

TEST_F(ConeAlgebra, StepRulesStopAtTheBoundary)
{
    cones({3});
    const double tau = 0.99;
    const std::vector<double> x = {1, 0, 0};
    double alpha = 0.0;
    // Head test: x_0 + a dx_0 = 0 at a = 1/2.
    std::vector<double> dx = {-2, 0, 0};
    SOConeMaxSteplength(vc, c, x.data(), dx.data(), tau, &alpha);
    EXPECT_NEAR(alpha, tau / 2.0, kMachine);
    // Tail only: (1, a, 0) leaves the cone at a = 1.
    dx = {0, 1, 0};
    SOConeMaxSteplength(vc, c, x.data(), dx.data(), tau, &alpha);
    EXPECT_NEAR(alpha, tau, kMachine);
    SOConeMaxSteplengthIII(vc, c, x.data(), dx.data(), tau, &alpha);
    EXPECT_NEAR(alpha, tau, kMachine);
    // Rule II: det(x + a dx) = 1 - a^2 with its constant scaled, root sqrt(tau).
    SOConeMaxSteplengthII(vc, c, x.data(), dx.data(), tau, &alpha, 0);
    EXPECT_NEAR(alpha, std::sqrt(tau), 1e-15);
    // A general direction: rule I lands tau of the way to the boundary,
    // where the determinant of x + alpha/tau dx is 0.
    const std::vector<double> y = {2.0, 0.5, -0.3};
    dx = {-1.0, 1.5, 0.7};
    SOConeMaxSteplength(vc, c, y.data(), dx.data(), tau, &alpha);
    const double a = alpha / tau;
    std::vector<double> edge = {y[0] + a * dx[0], y[1] + a * dx[1], y[2] + a * dx[2]}, det(1);
    SOConeDet(vc, c, edge.data(), det.data());
    EXPECT_NEAR(det[0], 0.0, 1e-13);
    // Without cones every rule gives 1.
    cones({});
    for (int rule = 0; rule < 3; ++rule) {
        alpha = 0.0;
        if (rule == 0) SOConeMaxSteplength(vc, c, nullptr, nullptr, tau, &alpha);
        if (rule == 1) SOConeMaxSteplengthII(vc, c, nullptr, nullptr, tau, &alpha, 1);
        if (rule == 2) SOConeMaxSteplengthIII(vc, c, nullptr, nullptr, tau, &alpha);
        EXPECT_EQ(alpha, 1.0);
    }
}

TEST_F(ConeAlgebra, CentralityCutHalvesOrQuarters)
{
    cones({2});
    const std::vector<double> x = {1, 0}, z = {1, 0};
    double ap = 0.5, ad = 0.5;
    // Well centred: unchanged.
    std::vector<double> dx = {0.1, 0.0}, dz = {0.1, 0.0};
    SOConeSteplengthCenterCut(vc, c, x.data(), dx.data(), &ap, z.data(), dz.data(), &ad, 1.0);
    EXPECT_EQ(ap, 0.5);
    EXPECT_EQ(ad, 0.5);
    // A trial pair that stays below the threshold 0.01 (1 - 0.5) 1000 = 5
    // at full and at half length: both come back multiplied by 0.25.
    dx = {0.0, 1.0};
    dz = {0.0, 0.0};
    SOConeSteplengthCenterCut(vc, c, x.data(), dx.data(), &ap, z.data(), dz.data(), &ad, 1000.0);
    EXPECT_EQ(ap, 0.125);
    EXPECT_EQ(ad, 0.125);
}

TEST_F(ConeAlgebra, ProjectionsOntoAndIntoTheCone)
{
    cones({2, 2, 2});
    std::vector<double> v = {-2, 1, 1, 2, 3, 1};
    SOConeSetInfeasibleToZero(vc, c, v.data());
    expectVec(v, {1, 1, 2, 2, 3, 1}, kMachine);
    v = {0, 0, 0, 3, 2, 1};
    SOConeShiftByMargin(vc, c, v.data(), 1.0);
    expectVec(v, {1, 0, std::sqrt(10.0), 3, 2, 1}, kMachine);
    // Margin 0: interior vectors stay, exterior ones land on the boundary,
    // (-0.5, 0.2) of the opposite cone too.
    v = {2, 1, 1, 3, -0.5, 0.2};
    SOConeShiftByMargin(vc, c, v.data(), 0.0);
    expectVec(v, {2, 1, 3, 3, 0.2, 0.2}, kMachine);
    // A vector of the opposite cone has a positive determinant, yet lies
    // outside: (-2, 1) (det 3) and (-4, 3) (det 7) are lifted to det 1 by
    // margin 1, (sqrt 2, 1) and (sqrt 10, 3), or onto the boundary by
    // margin 0, (1, 1) and (3, 3); (0.5, 0.2) inside stays at margin 0.
    v = {-2, 1, -4, 3, 0.5, 0.2};
    SOConeShiftByMargin(vc, c, v.data(), 1.0);
    expectVec(v, {std::sqrt(2.0), 1, std::sqrt(10.0), 3, std::sqrt(1.04), 0.2}, kMachine);
    v = {-2, 1, -4, 3, 0.5, 0.2};
    SOConeShiftByMargin(vc, c, v.data(), 0.0);
    expectVec(v, {1, 1, 3, 3, 0.5, 0.2}, kMachine);
}

TEST_F(ConeAlgebra, ComplementarityAndDualMeasures)
{
    cones({2, 3});
    std::vector<double> x = {2, 1, 3, 1, 1}, lambda = {1, -1, 1, 0, 0};
    c.soc_x = x.data();
    double err = 0.5;
    updateSOConeCompErr(vc, c, lambda.data(), &err);
    EXPECT_EQ(err, 3.0);
    err = 0.0;
    updateSOConeCompErrBarr(vc, c, x.data(), lambda.data(), &err, 2.0);
    EXPECT_EQ(err, 1.0);
    // r -= M^T lambda with M = [x0 -> coordinate 0, 2 x1 -> coordinate 2].
    std::vector<int32_t> p1 = {0, 1}, p2 = {0, 2};
    std::vector<double> m = {1.0, 2.0};
    c.soc_nnz = 2;
    c.mu_p1 = p1.data();
    c.mu_p2 = p2.data();
    c.soc_cone_index = m.data();
    std::vector<double> r = {0.0, 0.5}, out1(5);
    double dual = 0.0;
    updateSOConeDualFeas(vc, c, lambda.data(), r.data(), 2, &dual);
    expectVec(r, {-1.0, -1.5}, kMachine);
    EXPECT_EQ(dual, 1.5);
    // M x with x indexed by variable.
    const std::vector<double> xv = {3.0, -1.0};
    SOConeMultiplyToM(vc, c, xv.data(), out1.data());
    expectVec(out1, {3, 0, -2, 0, 0}, kMachine);
    // Without cones the measures leave their outputs alone.
    cones({});
    err = 7.0;
    updateSOConeCompErr(vc, c, nullptr, &err);
    updateSOConeCompErrBarr(vc, c, nullptr, nullptr, &err, 1.0);
    updateSOConeDualFeas(vc, c, nullptr, nullptr, 0, &err);
    EXPECT_EQ(err, 7.0);
}

// The per-cone loops on a team of threads give the serial results.
TEST_F(ConeAlgebra, TeamLoopsMatchSerial)
{
    std::vector<int32_t> d(64, 3);
    cones(d);
    std::vector<double> x(static_cast<size_t>(c.soc_num_vars));
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        x[3 * i] = 2.0 + 0.01 * i;
        x[3 * i + 1] = std::sin(i);
        x[3 * i + 2] = std::cos(i);
    }
    const std::vector<double> serial = sqrtOf(x, 1);
    c.soc_parallel = 1;
    c.soc_team_size = 4;
    EXPECT_EQ(sqrtOf(x, 1), serial);
}

}  // namespace
