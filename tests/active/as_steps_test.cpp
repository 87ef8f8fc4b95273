// The step routines and the trust-region update against hand-worked cases:
// the normal step and the second-order correction onto a working set of
// one row and one bound (through the augmented system and the dense QR),
// the Cauchy step on the rows of as_problem.h, the total step at bounds,
// and the radius rules through accepted and rejected passes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_linesearch.h"
#include "active/as_problem.h"
#include "active/as_rows.h"
#include "active/as_steps.h"
#include "common/instance_fixture.h"
#include "core/context.h"

namespace {

using Vec = std::vector<double>;
constexpr double kInf = 1e20;

void expectNear(const Vec &a, const Vec &b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], tol) << k;
}

// Working set of three variables: row 0 with gradient (1, 2, 2) at
// position 1 and the lower bound of x0 at position 2 (coefficient +1).
// For the right-hand side b = (3, 0.5) the minimum-norm solution of
// A_W d = b is d = A_W^T y with [[9, 1], [1, 1]] y = b: y = (0.3125,
// 0.1875), d = (0.5, 0.625, 0.625), norm2 = sqrt(1.03125).
class AsWorkingSetStepTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->linsolver_used = GetParam();
        asWork(vc).shape.linsolver = GetParam();
        asWork(vc).sys.augOrder = 5;
        slqpAUGform(vc, 3, 2, 4, wsValues.data(), wsRows.data(), wsCols.data());
        ASSERT_EQ(slqpAUGfactor(vc), 0);
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        VRN_free(&vc);
    }
    Vec normal(double Delta, int skipLp, const Vec &upper, double *norm)
    {
        Vec dN(3), rhs(5);
        EXPECT_EQ(slqpNormalStep(vc, 3, 2, 2, 0.8, Delta, c.data(), dN.data(), conWs.data(), varWs.data(), lower.data(),
                                 upper.data(), x.data(), norm, skipLp, rhs.data()),
                  0);
        return dN;
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    const Vec wsValues = {1, 1, 2, 2};
    const std::vector<int32_t> wsRows = {1, 2, 1, 1}, wsCols = {1, 1, 2, 3};
    // Row 0 in the set with c = -3, row 1 outside; x0 = -0.5 below l0 = 0.
    const Vec c = {-3.0, 7.0}, x = {-0.5, 0.0, 0.0}, lower = {0, -kInf, -kInf};
    const std::vector<int32_t> conWs = {1, 0}, varWs = {-1, 0, 0};
    const Vec unbounded = {kInf, kInf, kInf};
};

TEST_P(AsWorkingSetStepTest, NormalStepIsTheMinimumNormStep)
{
    double norm = 0;
    expectNear(normal(10.0, 0, unbounded, &norm), {0.5, 0.625, 0.625}, 1e-12);
    EXPECT_NEAR(norm, std::sqrt(1.03125), 1e-12);
    EXPECT_NEAR(asWork(vc).merit.normalNorm2, norm, 1e-15);
}

TEST_P(AsWorkingSetStepTest, NormalStepCutToTheRegion)
{
    // Longer than 0.8 Delta: scaled back to exactly 0.8 Delta.
    double norm = 0;
    const Vec d = normal(1.0, 0, unbounded, &norm);
    EXPECT_NEAR(norm, 0.8, 1e-15);
    const double t = 0.8 / std::sqrt(1.03125);
    expectNear(d, {0.5 * t, 0.625 * t, 0.625 * t}, 1e-12);
}

TEST_P(AsWorkingSetStepTest, NormalStepCutToTheBoundsWithoutLp)
{
    // u1 - x1 = 0.3125 allows half of d_1 = 0.625.
    const Vec upper = {kInf, 0.3125, kInf};
    double norm = 0;
    expectNear(normal(10.0, 1, upper, &norm), {0.25, 0.3125, 0.3125}, 1e-12);
    EXPECT_NEAR(norm, 0.5 * std::sqrt(1.03125), 1e-12);
    // With an LP step the bounds are the LP's business.
    expectNear(normal(10.0, 0, upper, &norm), {0.5, 0.625, 0.625}, 1e-12);
}

TEST_P(AsWorkingSetStepTest, SecondOrderCorrection)
{
    astest::put(vc, &vc->act_row_ws, conWs);
    astest::put(vc, &vc->act_var_ws, std::vector<int32_t>{-2, 0, 0});  // a fixed variable's flag
    Vec s(3), rhs(5);
    ASSERT_EQ(slqpSOCstep(vc, 3, 2, 2, x.data(), c.data(), lower.data(), unbounded.data(), rhs.data(), s.data()), 0);
    expectNear(s, {0.5, 0.625, 0.625}, 1e-12);
    // Cut into the bounds around the trial point: x2 may rise by 0.125 only.
    const Vec upper = {kInf, kInf, 0.125};
    ASSERT_EQ(slqpSOCstep(vc, 3, 2, 2, x.data(), c.data(), lower.data(), upper.data(), rhs.data(), s.data()), 0);
    expectNear(s, {0.1, 0.125, 0.125}, 1e-12);
    vrn_free_int(&vc->act_row_ws);
    vrn_free_int(&vc->act_var_ws);
}

INSTANTIATE_TEST_SUITE_P(Solvers, AsWorkingSetStepTest,
                         ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_MA57, VR_LINSOLVER_DENSEQR));

TEST(AsTotalStep, SegmentStopsAtBounds)
{
    const Vec x = {0, 0, 1}, dC = {0.1, 0.2, 0.0}, seg = {1, -1, 2}, lo = {-kInf, -0.1, -kInf}, up = {0.3, kInf, kInf},
              dN = {1, 1, 1}, dEqp = {2, 0, -1};
    Vec d(3);
    slqpTotalStep(nullptr, 3, x.data(), dEqp.data(), d.data(), dN.data(), 0.5, dC.data(), seg.data(), 0, lo.data(),
                  up.data());
    // x0: the segment may add 0.2 of its 0.5; x1: 0.3 of its -0.5; x2 free.
    expectNear(d, {0.3, -0.1, 1.0}, 1e-15);
    slqpTotalStep(nullptr, 3, x.data(), dEqp.data(), d.data(), dN.data(), 0.5, dC.data(), seg.data(), 1, lo.data(),
                  up.data());
    expectNear(d, {1.5, 0.5, 0.0}, 1e-15);
}

class AsRadiusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
    }
    void TearDown() override { VRN_free(&vc); }
    VR_context *vc = nullptr;
    vrtest::Captured out;
};

TEST_F(AsRadiusTest, RadiusRules)
{
    struct Case {
        bool accepted;
        int sqpTry;
        double rho, norm2D, normInfD, normDC, alphaC;
        double Delta, DeltaLP;  // after
    };
    // Before every case: Delta = 1, Delta_LP = 1, LP solved.
    const std::vector<Case> cases = {
        {false, 0, -1, 0.5, 0.4, 0, 1, 0.25, 0.2},    // shorter step: half the step
        {false, 0, -1, 3.0, 0.01, 0, 1, 0.5, 0.1},    // half of Delta; Delta_LP floor 0.1
        {true, 1, 0.1, 0.2, 0.2, 0, 1, 0.4, 0.24},    // SQP try: twice the step, even shrinking
        {true, 0, 0.95, 0.5, 0.5, 0, 0.5, 3.5, 0.6},  // very good: 7 s; Cauchy short: Delta_LP <= old
        {true, 0, 0.5, 0.2, 0.1, 0.3, 1, 1.0, 0.36},  // good: max(Delta, 2 s); 1.2 max(|d|, |d_C|)
        {true, 0, 0.5, 0.8, 0.8, 0, 1, 1.6, 0.96},    // good, 2 s above Delta
        {true, 0, 0.1, 0.8, 20.0, 0, 1, 1.0, 7.0},    // poor: Delta kept; Delta_LP grows at most 7x
        {true, 0, 0.1, 0.8, 0.001, 0, 1, 1.0, 0.1},   // Delta_LP never below a tenth
    };
    for (const Case &k : cases) {
        asWork(vc).merit.sqpPass = k.sqpTry;
        asWork(vc).shape.misqp = 0;
        double Delta = 1, DeltaLP = 1, DeltaI = 0;
        updatedelta(vc, 3, k.accepted, 0, k.rho, k.norm2D, k.normInfD, k.normDC, k.alphaC, 0, &DeltaLP, &Delta,
                    &DeltaI);
        EXPECT_DOUBLE_EQ(Delta, k.Delta) << k.rho << " " << k.norm2D;
        EXPECT_DOUBLE_EQ(DeltaLP, k.DeltaLP) << k.rho << " " << k.normInfD;
    }
    // Without an LP the short-Cauchy cap does not apply.
    double Delta = 1, DeltaLP = 1, DeltaI = 0;
    updatedelta(vc, 3, true, 1, 0.5, 1.0, 2.0, 0, 0, 0, &DeltaLP, &Delta, &DeltaI);
    EXPECT_DOUBLE_EQ(DeltaLP, 2.4);
    // Growth stops at the largest double.
    Delta = DBL_MAX;
    updatedelta(vc, 3, true, 0, 0.95, DBL_MAX / 2, 1.0, 0, 1, 0, &DeltaLP, &Delta, &DeltaI);
    EXPECT_EQ(Delta, DBL_MAX);
}

TEST_F(AsRadiusTest, IntegerRadiusStaysIntegral)
{
    asWork(vc).shape.misqp = 1;
    asWork(vc).merit.sqpPass = 1;  // an SQP try counts as any pass in the mixed-integer mode
    double Delta = 10, DeltaLP = 1, DeltaI = 5;
    // The step is measured in the infinity norm: 7 * 3.
    updatedelta(vc, 3, true, 0, 0.95, 100.0, 3.0, 0, 1, 2.5, &DeltaLP, &Delta, &DeltaI);
    EXPECT_DOUBLE_EQ(Delta, 21.0);
    EXPECT_DOUBLE_EQ(DeltaI, 17.0);  // floor(7 * 2.5)
    updatedelta(vc, 3, false, 0, -1, 100.0, 3.0, 0, 1, 3.0, &DeltaLP, &Delta, &DeltaI);
    EXPECT_DOUBLE_EQ(Delta, 1.5);
    EXPECT_DOUBLE_EQ(DeltaI, 1.0);  // floor(0.5 * 3)
    updatedelta(vc, 3, false, 0, -1, 100.0, 3.0, 0, 1, 1.0, &DeltaLP, &Delta, &DeltaI);
    EXPECT_DOUBLE_EQ(DeltaI, 0.0);
    // An accepted step brings it back to at least 1.
    updatedelta(vc, 3, true, 0, 0.1, 1.0, 1.0, 0, 1, 0.0, &DeltaLP, &Delta, &DeltaI);
    EXPECT_DOUBLE_EQ(DeltaI, 1.0);
}

// The Cauchy step on the rows of as_problem.h at x = (1, 1, 1, 1) along
// d_LP = e_0, with the row values c = (0.3, 0.5, 1, 1, -1, 0.2) (h = 1.3),
// g_0 = -1, H_00 = 2, nu = 1. Column 0 of A holds -1 (row 1), 2 (row 4)
// and -x3 = -1 (pair row 5), so
//   q(t) = -t + t^2 + 0.3 + max(0, t - 0.5) + max(0, 1 - 2t) + max(0, t - 0.2),
// with threshold 1.3 - 0.1 t: t = 1 gives q = 1.6 > 1.2; t = 0.5 gives
// q = 0.35 <= 1.25 and the linear model -0.5 + 0.6 = 0.1.
class AsCauchyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->algorithm_used = VR_ALG_ACT_CG;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->linsolver_used = VR_LINSOLVER_MA27;
        vc->opt.act_lppenalty = VR_ACT_LPPENALTY_ALL;
        astest::loadStructure(vc);
        slqpSetShapes(vc);
        vrnMallocForActive(vc, 4, 4);
        w = activeWork(vc);
        const Vec x = {1, 1, 1, 1};
        std::vector<int64_t> count(4), fill(4);
        std::vector<int32_t> rowCount(6);
        slqpPermuteC(vc, 4, 1, astest::kKind.data(), w->conRow, w->rowCon);
        slqpGetAptrs(vc, 4, 7, astest::kJacVar.data(), astest::kJacCon.data(), astest::kKind.data(), w->conRow,
                     count.data(), w->colStartA, rowCount.data());
        const Vec g = {-1, 0.5, 0.25, 3}, J = astest::jac(x);
        double gnorm = 0;
        ASSERT_EQ(slqpFormGA(vc, 4, 7, J.data(), astest::kJacVar.data(), astest::kJacCon.data(), w->aValues, w->aRows,
                             w->aCols, w->grad, astest::kKind.data(), w->colStartA, fill.data(), w->conRow, &gnorm, 0,
                             g.data(), x.data()),
                  0);
        std::copy(x.begin(), x.end(), vc->act_state_vec);
        const Vec c = {0.3, 0.5, 1, 1, -1, 0.2};
        std::copy(c.begin(), c.end(), vc->act_b4);
        astest::put(vc, &vc->pre_hess_values, Vec{2.0, 7.0, 5.0});  // (0,0), (1,0), (2,2)
        std::fill(w->cgB1, w->cgB1 + 10, 0.0);
        const Vec dLP = {1, 0, 0, 0};
        std::copy(dLP.begin(), dLP.end(), w->lpSolution);
        vc->merit_penalty = 1.0;
        asWork(vc).merit.feas1 = 1.3;
        asWork(vc).merit.lpStepInf = 1.0;
        asWork(vc).merit.lpStepScale = 1.0;
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        vrn_free_double(&vc->pre_hess_values);
        astest::freeStructure(vc);
        VRN_free(&vc);
    }
    Vec cauchy() const { return Vec(w->dCauchy, w->dCauchy + 4); }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    ActiveWork *w = nullptr;
};

TEST_F(AsCauchyTest, BacktrackingLength)
{
    ASSERT_EQ(slqpCauchyStep(vc), 0);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.cauchyLen, 0.5);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.modelZero, 1.3);
    EXPECT_NEAR(asWork(vc).merit.modelQuad, 0.35, 1e-15);
    EXPECT_NEAR(asWork(vc).merit.modelLin, 0.1, 1e-15);
    EXPECT_EQ(asWork(vc).merit.modelLinCauchy, asWork(vc).merit.modelLin);
    EXPECT_DOUBLE_EQ(asWork(vc).iter.cauchyFactor, 0.1);
    EXPECT_EQ(cauchy(), (Vec{0.5, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(asWork(vc).merit.cauchyInf, 0.5);
    // A first length of 0.4 is accepted at once: q = -0.4 + 0.16 + 0.3 + 0.2 + 0.2 = 0.46.
    asWork(vc).merit.lpStepScale = 0.4;
    ASSERT_EQ(slqpCauchyStep(vc), 0);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.cauchyLen, 0.4);
    EXPECT_NEAR(asWork(vc).merit.modelQuad, 0.46, 1e-15);
}

TEST_F(AsCauchyTest, OtherBranches)
{
    // An SQP-try pass takes the QP step whole.
    vc->algorithm_used = VR_ALG_ACT_SQP;
    asWork(vc).eqpStep.sqpTry = 1;
    ASSERT_EQ(slqpCauchyStep(vc), 0);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.cauchyLen, 1.0);
    EXPECT_EQ(cauchy(), (Vec{1, 0, 0, 0}));
    asWork(vc).eqpStep.sqpTry = 0;
    vc->algorithm_used = VR_ALG_ACT_CG;
    // Without an LP: no Cauchy step, the models are nu h(c).
    asWork(vc).iter.skipLp = 1;
    ASSERT_EQ(slqpCauchyStep(vc), 0);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.cauchyLen, 0.0);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.modelQuad, 1.3);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.modelLinCauchy, 1.3);
    EXPECT_EQ(cauchy(), Vec(4, 0.0));
    asWork(vc).iter.skipLp = 0;
    // A radius-search pass keeps its length and values the LP step: at
    // d_LP, l = -1 + 1.6 = 0.6 and q = l + 1 = 1.6.
    asWork(vc).iter.lpParametric = 1;
    asWork(vc).merit.lpRadiusSolves = 2;
    asWork(vc).merit.cauchyLen = 0.75;
    ASSERT_EQ(slqpCauchyStep(vc), 0);
    EXPECT_DOUBLE_EQ(asWork(vc).merit.cauchyLen, 0.75);
    EXPECT_NEAR(asWork(vc).merit.modelLin, 0.6, 1e-15);
    EXPECT_NEAR(asWork(vc).merit.modelQuad, 1.6, 1e-15);
    EXPECT_EQ(cauchy(), (Vec{0.75, 0, 0, 0}));
    // An unconstrained problem: everything 0, whatever the (unsolved) LP
    // solution holds.
    vc->is_unconstrained = 1;
    std::fill(w->lpSolution, w->lpSolution + 4, std::nan(""));
    ASSERT_EQ(slqpCauchyStep(vc), 0);
    EXPECT_EQ(asWork(vc).merit.cauchyLen, 0.0);
    EXPECT_EQ(asWork(vc).merit.modelZero, 0.0);
    EXPECT_EQ(cauchy(), Vec(4, 0.0));
}

// The EQP segment from the Cauchy point u = 0.5 e_0 along p = -e_1: with
// Hu = (1, 3.5, 0, 0) the model is q(t) = -4t - 0.25 + |0.3 - t| + 0.3 (rows
// c + A u = (0.3, 0, 1, 1, 0, -0.3), A p = (-1, 2, 0, 0, 0, 0)), 0.35 at t = 0.
TEST_F(AsCauchyTest, EqpSegmentSearch)
{
    const Vec u = {0.5, 0, 0, 0}, p = {0, -1, 0, 0};
    std::copy(u.begin(), u.end(), w->dCauchy);
    std::copy(p.begin(), p.end(), w->dSeg);
    astest::put(vc, &vc->pre_var_lobnds, Vec{-kInf, 0.5, -kInf, -kInf});
    astest::put(vc, &vc->pre_var_upbnds, Vec(4, kInf));
    asWork(vc).merit.modelQuad = 0.35;
    asWork(vc).iter.cauchyFactor = 0.1;
    // The whole segment within the bounds: backtracking accepts t = 1.
    asWork(vc).merit.eqpBoundFraction = 1.0;
    asWork(vc).merit.eqpFraction = 1.0;
    double alpha = 0;
    ASSERT_EQ(EQPlineSearch(vc, &alpha), 0);
    EXPECT_DOUBLE_EQ(asWork(vc).iter.cauchyFactor, 0.0);
    EXPECT_DOUBLE_EQ(alpha, 1.0);
    EXPECT_NEAR(asWork(vc).merit.eqpModel, -3.25, 1e-14);
    // The bound x1 >= 0.5 cuts the segment at t = 0.5 (tau = 0.5): the
    // projected search doubles from 0.5 to 1, where the trial stays at the
    // bound, q = -2 - 0.25 + 0.2 + 0.3.
    asWork(vc).merit.eqpBoundFraction = 0.5;
    asWork(vc).merit.eqpFraction = 0.5;
    ASSERT_EQ(EQPlineSearch(vc, &alpha), 0);
    EXPECT_DOUBLE_EQ(alpha, 1.0);
    EXPECT_NEAR(asWork(vc).merit.eqpModel, -1.75, 1e-14);
    vrn_free_double(&vc->pre_var_lobnds);
    vrn_free_double(&vc->pre_var_upbnds);
}

}  // namespace
