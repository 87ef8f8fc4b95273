// The EQP step against dense solves of the equality-constrained QP and
// hand-worked cases: the projected conjugate gradient (interior solution,
// trust-region boundary, negative curvature) on the augmented system and on
// the dense QR factors, the direct solve with its inertia shifts (the
// sequences from no remembered shift and from one, and the failure after
// six), the working-set residuals of a given working set, the sign rules
// of the EQP multipliers, the EQP gradient, the truncation at the bounds
// and the count of newly violated rows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_eqp.h"
#include "active/as_kkt.h"
#include "eqp_problem.h"
#include "core/timers.h"
#include "factor/linsys.h"
#include "linalg/pcg.h"

namespace {

using namespace eqptest;

class AsEqpTest : public EqpFixture {
protected:
    // The augmented system of the working set, as the iteration makes it
    // before a conjugate-gradient EQP.
    void factorAug()
    {
        const int32_t n = model.n, W = vc->act_lp_stats[0];
        asWork(vc).sys.augOrder = n + W;
        slqpAUGform(vc, n, W, asWork(vc).ws.entries, w->wsValues, w->wsRows, w->wsCols);
        ASSERT_EQ(slqpAUGfactor(vc), 0);
    }
    // The dense truth: [H + sI A_W^T; A_W 0] [d; y] = [-g; b].
    Vec denseEqp(const Vec &g, double s, const Vec &b = {}) const
    {
        const int32_t n = model.n, W = vc->act_lp_stats[0];
        Vec rhs(n + W, 0.0);
        for (int32_t j = 0; j < n; ++j) rhs[j] = -g[j];
        for (size_t r = 0; r < b.size(); ++r) rhs[n + r] = b[r];
        return astest::denseSolve(denseKkt(s, 0.0), rhs);
    }
    Vec step() const { return Vec(w->dEqp, w->dEqp + model.n); }
    Vec multipliers() const
    {
        const AsEqpWork *e = w->eqp;
        return Vec(e->lambda, e->lambda + model.m() + model.n);
    }
    void expectNear(const Vec &a, const Vec &b, double tol) const
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
    }
};

// Convex: H positive definite, one equality row x0 + 2 x1 - x2 = 0.
Model convex()
{
    Model md;
    md.n = 3;
    md.nE = 1;
    md.H = {{2, 1, 0}, {1, 4, 0}, {0, 0, 1}};
    md.A = {{1, 2, -1}};
    md.rowWs = {1};
    return md;
}
const Vec kG = {1.0, -2.0, 3.0};

// Two variables on the row x0 + x1 = 0, g = (1, -1) inside its null space
// z = (1, -1) / sqrt(2). With H = I the minimiser is -g (norm sqrt 2); with
// H = diag(-3, 1) the curvature along z is -1.
Model line(double h0)
{
    Model md;
    md.n = 2;
    md.nE = 1;
    md.H = {{h0, 0}, {0, 1}};
    md.A = {{1, 1}};
    md.rowWs = {1};
    return md;
}
const Vec kLineG = {1.0, -1.0};

// The upper bound of x2 in the working set leaves x0, x1 free, where H is
// diag(1, -lambda): the shift must exceed lambda.
Model saddle(double lambda)
{
    Model md;
    md.n = 3;
    md.nE = 0;
    md.H = {{1, 0, 0}, {0, -lambda, 0}, {0, 0, 1}};
    md.A = {};
    md.varWs = {0, 0, 1};
    md.up = {1e20, 1e20, 0.0};
    return md;
}
const Vec kSaddleG = {1.0, 0.5, 2.0};

class AsEqpCgTest : public AsEqpTest {};

TEST_P(AsEqpCgTest, InteriorSolutionMatchesTheDenseEqp)
{
    load(convex());
    factorAug();
    double norm = 0;
    ASSERT_EQ(EQPsolve(vc, kG.data(), 1e3, &norm), 0);
    const Vec dense = denseEqp(kG, 0.0);
    expectNear(step(), Vec(dense.begin(), dense.begin() + 3), 1e-9);
    EXPECT_NEAR(norm, std::sqrt(dense[0] * dense[0] + dense[1] * dense[1] + dense[2] * dense[2]), 1e-12);
    EXPECT_EQ(asWork(vc).eqpStep.cgStatus, PCG_CONVERGED);
    EXPECT_LE(asWork(vc).eqpStep.cgIters, 2);  // a two-dimensional null space
    EXPECT_EQ(asWork(vc).stats.eqpSolves, 1);
    // Multiplier of the equality row: g + H d = A^T lambda, lambda = -y.
    EXPECT_NEAR(multipliers()[0], -dense[3], 1e-9);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(multipliers()[1 + j], 0.0);
}

TEST_P(AsEqpCgTest, BoundaryHitAndNegativeCurvatureStopOnTheRadius)
{
    // Either way the first direction is -g and the step ends on the sphere of
    // radius 0.5 along it: -0.5 g / |g|.
    const double r = 0.5, c = r / std::sqrt(2.0);
    for (double h0 : {1.0, -3.0}) {
        SCOPED_TRACE(h0);
        TearDown();
        SetUp();
        load(line(h0));
        factorAug();
        double norm = 0;
        ASSERT_EQ(EQPsolve(vc, kLineG.data(), r, &norm), 0);
        expectNear(step(), {-c, c}, 1e-12);
        EXPECT_NEAR(norm, r, 1e-12);
        EXPECT_EQ(asWork(vc).eqpStep.cgStatus, h0 > 0 ? PCG_BOUNDARY : PCG_NEG_CURVATURE);
    }
    // With room enough the convex line reaches its minimiser -g.
    TearDown();
    SetUp();
    load(line(1.0));
    factorAug();
    double norm = 0;
    ASSERT_EQ(EQPsolve(vc, kLineG.data(), 10.0, &norm), 0);
    expectNear(step(), {-1.0, 1.0}, 1e-12);
    // g is in the null space of A, so the first projected residual is g:
    // the stop tolerance is cg_stoptol * |g| = cg_stoptol * sqrt(2).
    EXPECT_NEAR(asWork(vc).dbg.eqpTol, vc->opt.cg_stoptol * std::sqrt(2.0), 1e-15);
    EXPECT_EQ(asWork(vc).dbg.eqpStatus, 0);
}

// With the dense QR solver there is no KKT matrix: an SQP-try pass also
// takes the conjugate gradient, on the QR projections.
// Three free directions and a generic H: the run needs more than one
// iteration, and the clock is read after the first. A limit already passed
// ends the solve with the code of the current point's feasibility.
TEST_P(AsEqpCgTest, TimeLimitInsideTheConjugateGradient)
{
    Model md;
    md.n = 4;
    md.nE = 1;
    md.H = {{4, 1, 0, 0}, {1, 3, 1, 0}, {0, 1, 2, 0.5}, {0, 0, 0.5, 1}};
    md.A = {{1, 1, 1, 1}};
    md.rowWs = {1};
    load(md);
    factorAug();
    const Vec g = {1.0, -2.0, 0.5, 3.0};
    double norm = 0;
    ASSERT_EQ(EQPsolve(vc, g.data(), 1e3, &norm), 0);  // no limit yet
    EXPECT_GT(asWork(vc).eqpStep.cgIters, 1);
    startTimer(vc->timers, 0);
    startTimerCPU(vc->timers, 0);
    vc->opt.maxtime_real = 0.0;
    for (int feasible : {1, 0}) {
        vc->s.obj_term_active = feasible;
        vc->s.return_code = 0;
        EXPECT_EQ(EQPsolve(vc, g.data(), 1e3, &norm), 1);
        EXPECT_EQ(vc->s.return_code, feasible ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS);
        EXPECT_EQ(asWork(vc).eqpStep.cgStatus, PCG_TIME_LIMIT);
        EXPECT_EQ(asWork(vc).dbg.eqpStatus, 1);
    }
}

// A projection that cannot be made (no valid factor) asks the iteration for
// a more accurate augmented factor.
class AsEqpSparseCgTest : public AsEqpTest {};

TEST_P(AsEqpSparseCgTest, UnusableProjectionAsksForANewFactor)
{
    load(convex());
    factorAug();
    vrnLinsysInvalidate(w->aug->solver);
    asWork(vc).sys.augFirstFactor = 0;
    double norm = 0;
    ASSERT_EQ(EQPsolve(vc, kG.data(), 1e3, &norm), 0);
    EXPECT_EQ(asWork(vc).sys.augFirstFactor, 1);
    // With a valid factor nothing is asked for.
    factorAug();
    asWork(vc).sys.augFirstFactor = 0;
    ASSERT_EQ(EQPsolve(vc, kG.data(), 1e3, &norm), 0);
    EXPECT_EQ(asWork(vc).sys.augFirstFactor, 0);
}

class AsEqpQrTest : public AsEqpTest {};

TEST_P(AsEqpQrTest, SqpTryWithoutAKktMatrixTakesTheConjugateGradient)
{
    load(convex());
    factorAug();
    asWork(vc).eqpStep.sqpTry = 1;
    double norm = 0;
    ASSERT_EQ(EQPsolve(vc, kG.data(), 1e3, &norm), 0);
    const Vec dense = denseEqp(kG, 0.0);
    expectNear(step(), Vec(dense.begin(), dense.begin() + 3), 1e-9);
    EXPECT_NEAR(multipliers()[0], -dense[3], 1e-9);
    EXPECT_EQ(asWork(vc).eqpStep.fail, 0);
}

INSTANTIATE_TEST_SUITE_P(Solvers, AsEqpCgTest,
                         ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_MA57, VR_LINSOLVER_DENSEQR));
INSTANTIATE_TEST_SUITE_P(DenseQr, AsEqpQrTest, ::testing::Values(VR_LINSOLVER_DENSEQR));
INSTANTIATE_TEST_SUITE_P(Sparse, AsEqpSparseCgTest, ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_MA57));

class AsEqpDirectTest : public AsEqpTest {
protected:
    void SetUp() override
    {
        AsEqpTest::SetUp();
        vc->opt.debug = 1;  // counts the factorisations
        asWork(vc).eqpStep.sqpTry = 1;
    }
};

TEST_P(AsEqpDirectTest, ConvexIsAcceptedWithoutShift)
{
    load(convex());
    double norm = 0;
    ASSERT_EQ(EQPsolve(vc, kG.data(), 1e-3, &norm), 0);  // the radius is not used
    const Vec dense = denseEqp(kG, 0.0);
    expectNear(step(), Vec(dense.begin(), dense.begin() + 3), 1e-10);
    EXPECT_NEAR(multipliers()[0], -dense[3], 1e-10);
    EXPECT_EQ(vc->s.num_kkt_factors, 1);
    EXPECT_EQ(asWork(vc).eqpStep.shiftKept, 0.0);
    EXPECT_EQ(asWork(vc).eqpStep.fail, 0);
    EXPECT_EQ(asWork(vc).stats.eqpSolves, 1);
}

// Curvature -1/2 along x1: shifts 0, 1e-4, 1e-2 are refused, 1 is taken.
// On the null space H + I = diag(2, 1/2): d = (-g0 / 2, -g1 / (1/2), 0).
// From a remembered shift of 1e-3 with curvature -2e-3: 0 and 4e-4 are
// refused, 3.2e-3 is taken and d1 = -g1 / 1.2e-3.
TEST_P(AsEqpDirectTest, ShiftSequencesOnANonConvexModel)
{
    struct Case {
        double lambda, kept;
        int factors;
        double shift;
    };
    for (const Case &cs : {Case{0.5, 0.0, 4, 1.0}, Case{2e-3, 1e-3, 3, 3.2e-3}}) {
        SCOPED_TRACE(cs.lambda);
        TearDown();
        SetUp();
        load(saddle(cs.lambda));
        asWork(vc).eqpStep.shiftKept = cs.kept;
        double norm = 0;
        ASSERT_EQ(EQPsolve(vc, kSaddleG.data(), 1.0, &norm), 0);
        EXPECT_EQ(vc->s.num_kkt_factors, cs.factors);
        EXPECT_NEAR(asWork(vc).eqpStep.shiftKept, cs.shift, 1e-15);
        EXPECT_EQ(asWork(vc).eqpStep.shift, asWork(vc).eqpStep.shiftKept);
        EXPECT_EQ(asWork(vc).eqpStep.fail, 0);
        const double s = asWork(vc).eqpStep.shiftKept;
        expectNear(step(), {-kSaddleG[0] / (1 + s), -kSaddleG[1] / (s - cs.lambda), 0.0}, 1e-9);
        // Upper bound multiplier: g2 + (H d)2 = -lambda_b, so lambda_b = -g2 < 0 and is dropped.
        EXPECT_EQ(multipliers()[2], 0.0);
    }
}

// No working set: H + s I itself must have no negative eigenvalue; the
// curvature -1/2 of x1 again needs the shift 1.
TEST_P(AsEqpDirectTest, EmptyWorkingSetNeedsAPositiveDefiniteShiftedHessian)
{
    Model md = saddle(0.5);
    md.varWs = {0, 0, 0};
    load(md);
    double norm = 0;
    ASSERT_EQ(EQPsolve(vc, kSaddleG.data(), 1.0, &norm), 0);
    EXPECT_EQ(vc->act_lp_stats[0], 0);
    EXPECT_EQ(asWork(vc).eqpStep.shiftKept, 1.0);
    expectNear(step(), {-kSaddleG[0] / 2, -kSaddleG[1] / 0.5, -kSaddleG[2] / 2}, 1e-12);
}

TEST_P(AsEqpDirectTest, SixRefusedShiftsGiveNoStep)
{
    load(saddle(1e6));
    for (int j = 0; j < 3; ++j) w->dEqp[j] = 7.0;
    double norm = 1;
    ASSERT_EQ(EQPsolve(vc, kSaddleG.data(), 1.0, &norm), 0);
    EXPECT_EQ(asWork(vc).eqpStep.fail, 1);
    EXPECT_EQ(vc->s.num_kkt_factors, 6);
    EXPECT_DOUBLE_EQ(asWork(vc).eqpStep.shiftKept, 1e4);  // 0, 1e-4, 1e-2, 1, 1e2, 1e4
    EXPECT_EQ(asWork(vc).stats.eqpSolves, 0);
    EXPECT_EQ(norm, 0.0);
    expectNear(step(), {0, 0, 0}, 0.0);
    // No step, and the direct solve has no tolerance.
    EXPECT_EQ(asWork(vc).dbg.eqpStatus, 2);
    EXPECT_EQ(asWork(vc).dbg.eqpTol, 0.0);
}

// The crossover's working set is taken as it stands: the steps satisfy
// A_W d = -c on the rows and reach the active bound.
TEST_P(AsEqpDirectTest, GivenWorkingSetCarriesItsResiduals)
{
    Model md = convex();
    md.c = {0.3};
    md.x = {0.0, 0.0, -0.5};
    md.lo = {-1e20, -1e20, -1.0};
    md.varWs = {0, 0, -1};
    load(md);
    asWork(vc).iter.skipLp = 1;
    double norm = 0;
    ASSERT_EQ(EQPsolve(vc, kG.data(), 1.0, &norm), 0);
    const Vec dense = denseEqp(kG, 0.0, {-0.3, -0.5});
    expectNear(step(), Vec(dense.begin(), dense.begin() + 3), 1e-10);
    EXPECT_NEAR(step()[0] + 2 * step()[1] - step()[2], -0.3, 1e-12);
    EXPECT_NEAR(step()[2], -0.5, 1e-12);
}

// d = 0 when every variable is held; then lambda = g: an equality row keeps
// a negative multiplier, an inequality row and a bound of a free variable
// lose theirs, a fixed variable keeps its sign.
TEST_P(AsEqpDirectTest, MultiplierSignRules)
{
    Model md;
    md.n = 4;
    md.nE = 1;
    md.H = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    md.A = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
    md.rowWs = {1, 2, 0};
    md.varWs = {0, 0, -2, -1};
    load(md);
    const Vec g = {-1.0, -2.0, -3.0, -4.0};
    double norm = 0;
    ASSERT_EQ(EQPsolve(vc, g.data(), 1.0, &norm), 0);
    EXPECT_NEAR(norm, 0.0, 1e-14);
    expectNear(multipliers(), {-1.0, 0.0, 0.0, 0.0, 0.0, -3.0, 0.0}, 1e-12);
    // Positive ones stay everywhere.
    const Vec gPos = {1.0, 2.0, 3.0, 4.0};
    ASSERT_EQ(EQPsolve(vc, gPos.data(), 1.0, &norm), 0);
    expectNear(multipliers(), {1.0, 2.0, 0.0, 0.0, 0.0, 3.0, 4.0}, 1e-12);
}

// Every allocation of a first direct EQP (its record, the KKT storage and
// the solver's) fails in turn: each ends with -503, and the same instance
// then solves the EQP exactly.
TEST_P(AsEqpDirectTest, AllocationFailureSweep)
{
    load(convex());
    const Vec dense = denseEqp(kG, 0.0);
    auto solve = [&]() {
        asKktSystemDestroy(vc, &w->kkt);
        asEqpWorkDestroy(vc, &w->eqp);
        vc->s.return_code = 0;
        double norm = 0;
        try {
            return EQPsolve(vc, kG.data(), 1.0, &norm) == 0 ? 0 : vc->s.return_code;
        } catch (const VrnUnwind &u) {
            return u.code;
        }
    };
    const int64_t before = vrnTestAllocCount();
    ASSERT_EQ(solve(), 0);
    const int64_t count = vrnTestAllocCount() - before;
    ASSERT_GT(count, 10);
    for (int64_t k = 1; k <= count; ++k) {
        SCOPED_TRACE(k);
        vrnTestFailAllocAfter(k);
        const int code = solve();
        vrnTestFailAllocAfter(0);
        EXPECT_EQ(code, VR_RC_OUT_OF_MEMORY);
        double norm = 0;
        ASSERT_EQ(EQPsolve(vc, kG.data(), 1.0, &norm), 0);
        expectNear(step(), Vec(dense.begin(), dense.begin() + 3), 1e-10);
    }
}

INSTANTIATE_TEST_SUITE_P(Solvers, AsEqpDirectTest,
                         ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_MA57, VR_LINSOLVER_MKLPARDISO));

class AsEqpPieces : public AsEqpTest {};

TEST_P(AsEqpPieces, GradientAddsTheHessianProduct)
{
    load(convex());
    const Vec v = {1.0, -1.0, 2.0};
    Vec out(3);
    ASSERT_EQ(slqpFormGeqp(vc, 3, vc->pre_hess_nnz, vc->pre_hess_values, vc->pre_hess_index_vars1, nullptr,
                           vc->pre_hess_index_vars2, v.data(), kG.data(), out.data()),
              0);
    // H v = (2 - 1, 1 - 4, 2).
    expectNear(out, {1.0 + 1.0, -2.0 - 3.0, 3.0 + 2.0}, 0.0);
}

TEST_P(AsEqpPieces, TruncationAtTheBounds)
{
    Model md = convex();
    md.n = 4;
    md.H = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    md.A = {{1, 0, 0, 0}};
    load(md);
    const Vec lb(4, -1.0), ub(4, 1.0);
    const std::vector<int32_t> ws = {0, 0, 0, 1};
    double tau = -1;
    // x0 + dC0 = 0.5 reaches 1 at half the segment, x1 reaches -1 at half, x2
    // ends exactly on its bound, x3 is in the working set and never limits.
    const Vec x = {0, 0, 0, 0}, dC = {0.5, 0, 0, 0}, seg = {1, -2, 1, 3};
    EQPtruncateStep(vc, 4, dC.data(), seg.data(), x.data(), lb.data(), ub.data(), &tau, ws.data(), 1);
    EXPECT_DOUBLE_EQ(tau, 0.5);
    const int32_t *block = w->eqp->block;
    EXPECT_EQ(std::vector<int32_t>(block, block + 4), (std::vector<int32_t>{0, 0, 0, 0}));
    // Starting on the bounds: blocked at once, upper and lower.
    const Vec x2 = {1, -1, 0, 0}, dC2 = {0, 0, 0, 0}, seg2 = {1, -1, 0.5, 0};
    EQPtruncateStep(vc, 4, dC2.data(), seg2.data(), x2.data(), lb.data(), ub.data(), &tau, ws.data(), 1);
    EXPECT_EQ(tau, 0.0);
    EXPECT_EQ(std::vector<int32_t>(block, block + 4), (std::vector<int32_t>{1, -1, 0, 0}));
    // Switched off: the whole segment, flags left alone.
    EQPtruncateStep(vc, 4, dC.data(), seg.data(), x.data(), lb.data(), ub.data(), &tau, ws.data(), 0);
    EXPECT_EQ(tau, 1.0);
    EXPECT_EQ(block[0], 1);
}

// Rows: c0 = x0 - x1 (equality), c1 = x0 + x1, c2 = x1, c3 = x0 (inequalities)
// at c = (0, 0.5, 0.2, -1); w = (0.1, -0.5) gives lin_w = (0.6, 0.1, -0.3,
// -0.9): rows 0 and 2 are newly violated, row 3 was violated already.
TEST_P(AsEqpPieces, NewViolationsAndTheirStepLimit)
{
    Model md;
    md.n = 2;
    md.nE = 1;
    md.H = {{1, 0}, {0, 1}};
    md.A = {{1, -1}, {1, 1}, {0, 1}, {1, 0}};
    md.c = {0.0, 0.5, 0.2, -1.0};
    load(md);
    w->violSet[3] = 1;
    const Vec wv = {0.1, -0.5}, dSeg = {0.0, -1.0}, dC = {0, 0};
    Vec linC = {0, 0, 0.15, 0}, linW(4), aDseg(4);
    std::vector<int32_t> flags(4, 9);
    double maxViol = -1, limit = -1;
    EXPECT_EQ(determineNewViolations(vc, dC.data(), dSeg.data(), wv.data(), linC.data(), linW.data(), aDseg.data(),
                                     flags.data(), &maxViol, &limit),
              2);
    expectNear(linW, {0.6, 0.1, -0.3, -0.9}, 1e-15);
    expectNear(aDseg, {1.0, -1.0, -1.0, 0.0}, 0.0);
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_DOUBLE_EQ(maxViol, 0.6);
    EXPECT_DOUBLE_EQ(limit, 0.15);  // -linC / (A dSeg) of row 2
    linC[2] = -0.1;                 // already violated at the Cauchy point: no room
    determineNewViolations(vc, dC.data(), dSeg.data(), wv.data(), linC.data(), linW.data(), aDseg.data(), flags.data(),
                           &maxViol, &limit);
    EXPECT_EQ(limit, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Solvers, AsEqpPieces, ::testing::Values(VR_LINSOLVER_MA27));

}  // namespace
