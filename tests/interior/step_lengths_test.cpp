// Fraction-to-the-boundary step lengths and the corrector right-hand side on
// a small barrier layout written by hand: two x variables, one equality row,
// one inequality slack, one fixed-variable row and two bound slacks.
//   primal: [x0 x1 | s0 | t0 t1]     rows: [eq | ineq | fixed | bnd0 bnd1]
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "interior/barrier_work.h"
#include "interior/corrector_curvature.h"
#include "interior/direct_step.h"

namespace {

using Vec = std::vector<double>;

class StepLayoutTest : public vrtest::InstanceFixture {
protected:
    void SetUp() override
    {
        vrtest::InstanceFixture::SetUp();
        w.n = 2;
        w.numX = 2;
        w.numXPen = 2;
        w.numEq = 1;
        w.numSlacks = 1;
        w.numExtraRows = 1;
        w.numExtraVars = 2;
        w.numS = 3;
        w.numRows = 2;
        w.numConsTotal = 5;
        w.dim = 5;
        w.varLo = lo.data();
        w.varUp = up.data();
        w.direct.combinedStep = w.alphaP = 1.0;
    }
    void TearDown() override
    {
        vc->pre_var_honorbnds = nullptr;
        vrtest::InstanceFixture::TearDown();
    }
    // Slack i's primal entry and row in this layout.
    static int entry(int i) { return 2 + i; }
    static int row(int i) { return i == 0 ? 1 : 2 + i; }

    BarrierWork w{};
    Vec lo{0.0, -1e20}, up{3.0, 1e20};
    std::vector<int32_t> honour{0, 0};
};

struct LengthCase {
    const char *name;
    Vec x, dx, lambda, dl;
    double tau;
    double alpha, alphaP, alphaD;
    Vec slackP, slackD;
};

TEST_F(StepLayoutTest, StepLengthsByHand)
{
    const Vec x = {1, 2, 2, 0.5, 4}, lambda = {7, 2, -3, 0.5, 1};
    const LengthCase cases[] = {
        // Nothing decreases: full steps everywhere.
        {"none", x, {5, -5, 0.5, 0, 2}, lambda, {-9, 1, -9, 0, 3}, 0.995, 1, 1, 1, {1, 1, 1}, {1, 1, 1}},
        // Slack 0 halves per unit step (ds/s = -2): 0.995 / 2; slack 1's
        // ratio 1.99 stays capped at 1 and does not cut.
        {"slacks",
         x,
         {0, 0, -2, -0.5, 1},
         lambda,
         {0, 0, 0, 0, 0},
         0.995,
         0.4975,
         0.4975,
         1,
         {0.4975, 1, 1},
         {1, 1, 1}},
        // Multipliers: row 1 (2 - 8a), row 3 (0.5 - 0.25a); equality and
        // fixed rows do not count.
        {"multipliers",
         x,
         {0, 0, 0, 0, 0},
         lambda,
         {-50, -8, -50, -0.25, 3},
         0.995,
         0.24875,
         1,
         0.24875,
         {1, 1, 1},
         {0.24875, 1, 1}},
        // Both, with tau 1 (the judgement of a corrector).
        {"both", x, {0, 0, -4, 0, 0}, lambda, {0, 0, 0, -2, 0}, 1.0, 0.25, 0.25, 0.25, {0.25, 1, 1}, {1, 0.25, 1}},
    };
    for (const LengthCase &c : cases) {
        SCOPED_TRACE(c.name);
        double a = 0, ap = 0, ad = 0;
        Vec sp(3, -1), sd(3, -1);
        barrierStepLengths(vc, &w, c.x.data(), c.dx.data(), c.lambda.data(), c.dl.data(), &a, &ap, &ad, sp.data(),
                           sd.data(), c.tau);
        EXPECT_DOUBLE_EQ(a, c.alpha);
        EXPECT_DOUBLE_EQ(ap, c.alphaP);
        EXPECT_DOUBLE_EQ(ad, c.alphaD);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(sp[i], c.slackP[i]) << i;
            EXPECT_DOUBLE_EQ(sd[i], c.slackD[i]) << i;
        }
        // Without honoured bounds the instance lengths are untouched.
        EXPECT_EQ(w.direct.combinedStep, 1.0);
        EXPECT_EQ(w.alphaP, 1.0);
    }
}

// Honoured bounds lower the instance's lengths, not the outputs; a bound at
// bndrange is absent; feasible mode honours every bound.
TEST_F(StepLayoutTest, HonouredBoundsLowerTheInstanceLengths)
{
    const Vec x = {1, 2, 2, 0.5, 4}, lambda = {0, 1, 0, 1, 1}, dl(5, 0.0);
    honour = {1, 1};
    vc->pre_var_honorbnds = honour.data();
    double a = 0, ap = 0, ad = 0;
    // x0 = 1 moves down by 4 towards 0: 0.995 * 1 / 4. x1 has no finite bound.
    Vec dx = {-4, -1e6, 0, 0, 0};
    barrierStepLengths(vc, &w, x.data(), dx.data(), lambda.data(), dl.data(), &a, &ap, &ad, nullptr, nullptr, 0.995);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(ap, 1.0);
    EXPECT_DOUBLE_EQ(w.direct.combinedStep, 0.24875);
    EXPECT_DOUBLE_EQ(w.alphaP, 0.24875);
    // Towards the upper bound 3: 0.995 * 2 / 8; the lengths only ever fall.
    dx = {8, 0, 0, 0, 0};
    barrierStepLengths(vc, &w, x.data(), dx.data(), lambda.data(), dl.data(), &a, &ap, &ad, nullptr, nullptr, 0.995);
    EXPECT_DOUBLE_EQ(w.alphaP, 0.24875);
    w.direct.combinedStep = w.alphaP = 1.0;
    barrierStepLengths(vc, &w, x.data(), dx.data(), lambda.data(), dl.data(), &w.direct.combinedStep, &w.alphaP,
                       &w.alphaD, nullptr, nullptr, 0.995);
    EXPECT_DOUBLE_EQ(w.direct.combinedStep, 0.995 * 2 / 8);
    EXPECT_DOUBLE_EQ(w.alphaP, 0.995 * 2 / 8);
    EXPECT_EQ(w.alphaD, 1.0);
    // Not honoured: no limit; feasible mode: limit again.
    honour = {0, 0};
    w.direct.combinedStep = w.alphaP = 1.0;
    barrierStepLengths(vc, &w, x.data(), dx.data(), lambda.data(), dl.data(), &a, &ap, &ad, nullptr, nullptr, 0.995);
    EXPECT_EQ(w.alphaP, 1.0);
    w.feasible.wanted = w.feasible.started = 1;
    barrierStepLengths(vc, &w, x.data(), dx.data(), lambda.data(), dl.data(), &a, &ap, &ad, nullptr, nullptr, 0.995);
    EXPECT_DOUBLE_EQ(w.alphaP, 0.995 * 2 / 8);
    // A bound at exactly -bndrange is absent.
    lo[0] = -vc->opt.bndrange;
    w.direct.combinedStep = w.alphaP = 1.0;
    dx = {-1e6, 0, 0, 0, 0};
    barrierStepLengths(vc, &w, x.data(), dx.data(), lambda.data(), dl.data(), &a, &ap, &ad, nullptr, nullptr, 0.995);
    EXPECT_EQ(w.alphaP, 1.0);
}

// Whatever the step, the lengths keep slacks and pair multipliers positive.
TEST_F(StepLayoutTest, LengthsKeepSlacksAndMultipliersPositive)
{
    const Vec x = {1, 2, 1e-3, 0.5, 40}, lambda = {7, 1e-6, -3, 0.5, 2e3};
    for (int t = 0; t < 200; ++t) {
        Vec dx(5), dl(5);
        for (int j = 0; j < 5; ++j) {
            dx[j] = 1e3 * std::sin(1.3 * t + 2.1 * j) * std::pow(10.0, (t + j) % 5 - 3);
            dl[j] = 1e3 * std::cos(0.7 * t + 1.1 * j) * std::pow(10.0, (t * j) % 6 - 3);
        }
        double a = 0, ap = 0, ad = 0;
        barrierStepLengths(vc, &w, x.data(), dx.data(), lambda.data(), dl.data(), &a, &ap, &ad, nullptr, nullptr,
                           0.995);
        ASSERT_GT(ap, 0.0);
        ASSERT_GT(ad, 0.0);
        ASSERT_LE(a, 1.0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(x[entry(i)] * (1 + ap * dx[entry(i)]), 0.0) << t << " " << i;
            EXPECT_GT(lambda[row(i)] + ad * dl[row(i)], 0.0) << t << " " << i;
        }
    }
}

// ---- corrector right-hand side -------------------------------------------------

// Slacks s = (2, 0.5, 1.25), multipliers l = (1, 4, 0.5), steps
// ds/s = (-0.5, 1, 0), dl = (0.2, -2, 0).
struct CorrectorData {
    Vec x = {9, 9, 2, 0.5, 1.25};
    Vec lambda = {9, 1, 9, 4, 0.5};
    Vec dx = {3, 3, -0.5, 1, 0};
    Vec dl = {3, 0.2, 3, -2, 0};
};

TEST_F(StepLayoutTest, CorrectorRightHandSideByHand)
{
    const CorrectorData d;
    struct Case {
        const char *name;
        int k, correctAtMu, rule;
        double mu, alphaP, alphaD;
        int isQcqp;
        Vec slackRhs;  // entries 2, 3, 4
        int stop;
    };
    // Second-order terms ds dl = s dŝ dl: -0.2, -1, 0.
    // Damped products (alphaP 0.2, alphaD 0.1: wp 0.6, wd 0.45):
    //   (1 + 0.09) 2 0.7 = 1.526, (4 - 0.9) 0.5 1.6 = 2.48, 0.5 1.25 = 0.625.
    // With the quadratically constrained damping (wp 0.48, wd 0.34):
    //   1.068 * 2 * 0.76 = 1.62336, 3.32 * 0.5 * 1.48 = 2.4568.
    const Case cases[] = {
        {"dampmpc first", 1, 0, VR_BAR_MURULE_DAMPMPC, 0.1, 0.8, 0.5, 0, {0.1 + 0.4 * 0.2, 0.1 + 0.4 * 1, 0.1}, 0},
        {"fullmpc first", 1, 0, VR_BAR_MURULE_FULLMPC, 0.1, 0.8, 0.5, 0, {0.3, 1.1, 0.1}, 0},
        {"probing", 1, 0, VR_BAR_MURULE_PROBING, 0.1, 0.8, 0.5, 0, {0.1, 0.1, 0.1}, 0},
        {"quality corrector pass", 3, 0, VR_BAR_MURULE_QUALITY, 0.1, 0.2, 0.1, 0, {0.1, 0.1, 0.1}, 0},
        // Box [0.01, 1]: the first two products above it, the third inside.
        {"dampmpc box above", 2, 0, VR_BAR_MURULE_DAMPMPC, 0.1, 0.2, 0.1, 0, {1 - 1.526, 1 - 2.48, 0}, 0},
        // Box [0.02, 2]: only the second product outside.
        {"fullmpc box", 2, 0, VR_BAR_MURULE_FULLMPC, 0.2, 0.2, 0.1, 0, {0, 2 - 2.48, 0}, 0},
        // Box [0.03, 3]: all inside, the corrector loop may stop.
        {"inside", 2, 0, VR_BAR_MURULE_DAMPMPC, 0.3, 0.2, 0.1, 0, {0, 0, 0}, 1},
        // A monotone corrector at mu is a corrector pass from k = 1 on.
        {"monotone at mu", 1, 1, VR_BAR_MURULE_MONOTONE, 0.2, 0.2, 0.1, 0, {0, 2 - 2.48, 0}, 0},
        {"qcqp damping", 2, 0, VR_BAR_MURULE_DAMPMPC, 0.1, 0.2, 0.1, 1, {1 - 1.62336, 1 - 2.4568, 0}, 0},
    };
    const int dim = 5, m = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vc->is_qcqp = c.isQcqp;
        // The products' damping alone: the curvature correction, which
        // evaluates the model at the trial point, has a test of its own.
        vrnTestCurvatureMode(c.isQcqp ? 1 : 0);
        Vec rhs(dim + m, 123.0);
        int stop = -1;
        rhs2ndsystem(vc, &w, c.k, c.correctAtMu, d.x.data(), d.lambda.data(), d.dx.data(), d.dl.data(), rhs.data(),
                     c.rule, &stop, c.mu, c.alphaP, c.alphaD);
        EXPECT_EQ(stop, c.stop);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(rhs[entry(i)], c.slackRhs[i], 1e-14) << i;
        for (int j : {0, 1}) EXPECT_EQ(rhs[j], 0.0) << j;
        for (int r = 0; r < m; ++r) EXPECT_EQ(rhs[dim + r], 0.0) << r;
    }
    vc->is_qcqp = 0;
    vrnTestCurvatureMode(0);
}

// A product exactly on an edge of the box counts as outside.
TEST_F(StepLayoutTest, CorrectorBoxEdgesCountAsOutside)
{
    const double mu = 0.0625;
    const Vec dx(5, 0.0), dl(5, 0.0);
    // Products s l: 0.1 mu on slack 0, 10 mu (0.625) on slack 2; slack 1 inside.
    const Vec x = {0, 0, 1.0, 1.0, 1.25};
    const Vec lambda = {0, 0.1 * mu, 0, mu, 0.5};
    Vec rhs(10, 0.0);
    int stop = -1;
    rhs2ndsystem(vc, &w, 2, 0, x.data(), lambda.data(), dx.data(), dl.data(), rhs.data(), VR_BAR_MURULE_DAMPMPC, &stop,
                 mu, 1.0, 1.0);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(rhs[entry(0)], 0.0);
    EXPECT_EQ(rhs[entry(1)], 0.0);
    EXPECT_EQ(rhs[entry(2)], 0.0);
}

}  // namespace
