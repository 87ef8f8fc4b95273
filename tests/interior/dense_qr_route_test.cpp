// The dense QR route (linsolver "qr"): the reduced Hessian against the
// inertia of the full KKT matrix (LAPACK LDL^T), its accumulated shifts,
// the null-space KKT solve and the augmented solve against dense LU solves
// of the full systems, dependent rows solved in the least-squares sense
// even when the rank tolerance is 0, and the classic problems reaching
// their optima by direct and by composite steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/alloc.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/classic_solve.h"
#include "interior/dense_oracle.h"
#include "interior/dense_qr_route.h"
#include "interior/solver_point.h"
#include "vorano.h"

namespace {

using augtest::Dense;
using Vec = std::vector<double>;

// The barrier problem of HS071 at its start (non-convex there: its
// unshifted KKT matrix has too many negative eigenvalues) under the dense
// QR route, with weak multipliers and the slack weights.
class DenseQrRoute : public vrtest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        vc->opt.scale = 0;
        vc->opt.outlev = 0;
        vc->bar_init_shift = 1e-2;
        vc->bar_initmu_used = 0.1;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->algorithm_used = VR_ALG_BAR_DIRECT;
        vc->linsolver_used = VR_LINSOLVER_DENSEQR;
        vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
        vc->bar_directinterval_work = -1;
        vc->bar_initpt_used = 3;
        pointtest::writeSolverPoint(vc, pointtest::hs071Start());
        ASSERT_EQ(barrierInitialize(vc), 0);
        w = barrierWork(vc);
        ASSERT_EQ(pointtest::weakMultipliersAndSlackWeights(vc, w), 0);
        ASSERT_NE(w->denseQr, nullptr);
        barrierDenseQrFactor(vc, w);
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        pointtest::freeSolverArrays(vc);
        InstanceFixture::TearDown();
    }

    // W + shift I over the whole primal vector: the Hessian (both
    // triangles) on the x block, the slack weights on the slacks.
    Dense hessian(double shift) const
    {
        Dense W(w->dim);
        for (int32_t i = 0; i < w->dim; ++i) W.at(i, i) = shift;
        for (int64_t k = 0; k < vc->pre_hess_nnz; ++k) {
            const int a = vc->pre_hess_index_vars1[k], b = vc->pre_hess_index_vars2[k];
            W.at(a, b) += vc->pre_hess_values[k];
            if (a != b) W.at(b, a) += vc->pre_hess_values[k];
        }
        for (int32_t q = 0; q < w->numS; ++q) {
            const int32_t p = q < w->numSlacks ? w->numX + q : w->numX + w->numConeVars + q;
            W.at(p, p) += w->slackSigma[q];
        }
        return W;
    }
    // [W J^T; J 0], rows `skip` (when >= 0) replaced by a unit row and column.
    Dense kkt(const Dense &W, int skip = -1) const
    {
        const int32_t D = w->dim, M = w->numConsTotal;
        Dense K(D + M);
        for (int i = 0; i < D; ++i)
            for (int j = 0; j < D; ++j) K.at(i, j) = W.at(i, j);
        for (int64_t e = 0; e < w->nnz; ++e) {
            if (w->jacRow[e] == skip) continue;
            K.at(D + w->jacRow[e], w->jacCol[e]) += w->jacValues[e];
            K.at(w->jacCol[e], D + w->jacRow[e]) += w->jacValues[e];
        }
        if (skip >= 0) K.at(D + skip, D + skip) = 1.0;
        return K;
    }
    Vec rhs() const
    {
        Vec r(size_t(w->dim + w->numConsTotal));
        for (size_t i = 0; i < r.size(); ++i) r[i] = std::sin(1.0 + 0.7 * double(i));
        return r;
    }
    static void expectClose(const Vec &want, const double *got, const char *what)
    {
        double scale = 1.0;
        for (double v : want) scale = std::max(scale, std::fabs(v));
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * scale) << what << " " << i;
    }

    BarrierWork *w = nullptr;
};

// The KKT matrix has M + (negative eigenvalues of Z^T W Z) negative
// eigenvalues; the reduced Hessian's Cholesky succeeds exactly when the
// full matrix shows M, and the shifts of the retries add up.
TEST_F(DenseQrRoute, ReducedHessianCarriesTheInertiaOfTheKktMatrix)
{
    const BarrierDenseQr &d = *w->denseQr;
    const int32_t M = w->numConsTotal;
    ASSERT_EQ(d.rank, M);
    ASSERT_TRUE(formReducedHess(vc, w));
    ASSERT_EQ(d.nred, w->dim - M);
    Dense RH(d.nred);
    RH.a.assign(d.rhWork, d.rhWork + int64_t(d.nred) * d.nred);
    const int kktNeg = augtest::lapackNegEigs(kkt(hessian(0.0)));
    EXPECT_GT(kktNeg, M);  // the start is non-convex
    EXPECT_EQ(augtest::lapackNegEigs(RH), kktNeg - M);

    // Retries with 1e-4 and 1e-2 factor Z^T W Z + 1.01e-2 I.
    EXPECT_FALSE(barrierReducedHessAttempt(vc, w, 0, 0.0));
    barrierReducedHessAttempt(vc, w, 1, 1e-4);
    barrierReducedHessAttempt(vc, w, 2, 1e-2);
    EXPECT_DOUBLE_EQ(d.shift, 1.01e-2);
    for (int32_t i = 0; i < d.nred; ++i)
        EXPECT_NEAR(d.rhWork[i + int64_t(i) * d.nred], RH.at(i, i) + 1.01e-2, 1e-12) << i;
    // A shift that cures the inertia of the full matrix cures the reduced one.
    const bool ok = barrierReducedHessAttempt(vc, w, 3, 100.0);
    EXPECT_EQ(ok, augtest::lapackNegEigs(kkt(hessian(d.shift))) == M);
    EXPECT_TRUE(ok);
    EXPECT_EQ(w->kkt.factorOk, 1);
}

// The buffers are made for min(dim, max(100, ...)), the whole order of a
// small problem; a reduced Hessian larger than the made capacity grows
// them, with a quarter more room, before the matrix is written.
TEST_F(DenseQrRoute, ReducedHessianBuffersGrowBeforeTheyAreWritten)
{
    BarrierDenseQr &d = *w->denseQr;
    EXPECT_EQ(d.rhCapacity, w->dim);
    ASSERT_TRUE(formReducedHess(vc, w));
    const Vec want(d.rhWork, d.rhWork + int64_t(d.nred) * d.nred);
    ASSERT_GE(d.nred, 2);
    // Buffers of order 1, as a run whose rank was full would have made.
    vrn_free_double(&d.rhWork);
    vrn_free_double(&d.rh);
    vrn_malloc_double(vc, &d.rhWork, 1);
    vrn_malloc_double(vc, &d.rh, 1);
    d.rhCapacity = 1;
    ASSERT_TRUE(formReducedHess(vc, w));
    EXPECT_EQ(d.rhCapacity, std::min(w->dim, d.nred + d.nred / 4));
    EXPECT_EQ(Vec(d.rhWork, d.rhWork + int64_t(d.nred) * d.nred), want);
    EXPECT_TRUE(barrierReducedHessAttempt(vc, w, 0, 0.0) || barrierReducedHessAttempt(vc, w, 1, 100.0));
}

// The null-space solve with the shifted reduced Hessian equals the dense
// solve of [W + shift I, J^T; J 0].
TEST_F(DenseQrRoute, NullSpaceSolveEqualsTheDenseKktSolve)
{
    ASSERT_FALSE(barrierReducedHessAttempt(vc, w, 0, 0.0));
    ASSERT_TRUE(barrierReducedHessAttempt(vc, w, 1, 100.0));
    const Vec r = rhs();
    Vec want = r;
    ASSERT_TRUE(augtest::denseSolve(kkt(hessian(100.0)), want));
    Vec x(size_t(w->dim)), l(size_t(w->numConsTotal));
    ASSERT_EQ(solveKKTnullSpace(vc, w, r.data(), x.data(), l.data()), 0);
    expectClose(Vec(want.begin(), want.begin() + w->dim), x.data(), "x");
    expectClose(Vec(want.begin() + w->dim, want.end()), l.data(), "l");
    // Without a factor of the current values the solve is refused.
    barrierDenseQrFactor(vc, w);
    EXPECT_NE(solveKKTnullSpace(vc, w, r.data(), x.data(), l.data()), 0);
}

// The augmented solve of the route equals the dense solve of [I J^T; J 0].
TEST_F(DenseQrRoute, AugmentedSolveEqualsTheDenseSolve)
{
    Dense I(w->dim);
    for (int32_t i = 0; i < w->dim; ++i) I.at(i, i) = 1.0;
    const Vec r = rhs();
    Vec want = r;
    ASSERT_TRUE(augtest::denseSolve(kkt(I), want));
    Vec v(size_t(w->dim)), u(size_t(w->numConsTotal));
    ASSERT_EQ(barrierRowSolve(vc, w, v.data(), u.data(), r.data(), r.data() + w->dim, 0), 0);
    expectClose(Vec(want.begin(), want.begin() + w->dim), v.data(), "v");
    expectClose(Vec(want.begin() + w->dim, want.end()), u.data(), "u");
}

// A row at the rounding level of the others with errors and mu at 0 (rank
// tolerance 0): the rank still leaves it out, its multiplier is 0 and the
// rest solves the system without it.
TEST_F(DenseQrRoute, DependentRowIsLeftOutEvenWithZeroTolerance)
{
    vc->feas_error = vc->opt_error = 0.0;
    w->mu = 0.0;
    const int eqRow = 0;
    ASSERT_EQ(w->numEq, 1);
    for (int64_t e = 0; e < w->nnz; ++e)
        if (w->jacRow[e] == eqRow) w->jacValues[e] *= 1e-20;
    barrierDenseQrFactor(vc, w);
    EXPECT_EQ(w->denseQr->rankTol, 0.0);
    EXPECT_EQ(w->denseQr->rank, w->numConsTotal - 1);
    Dense I(w->dim);
    for (int32_t i = 0; i < w->dim; ++i) I.at(i, i) = 1.0;
    Vec r = rhs();
    r[size_t(w->dim + eqRow)] = 0.0;
    Vec want = r;
    ASSERT_TRUE(augtest::denseSolve(kkt(I, eqRow), want));
    Vec v(size_t(w->dim)), u(size_t(w->numConsTotal));
    ASSERT_EQ(barrierRowSolve(vc, w, v.data(), u.data(), r.data(), r.data() + w->dim, 0), 0);
    expectClose(Vec(want.begin(), want.begin() + w->dim), v.data(), "v");
    expectClose(Vec(want.begin() + w->dim, want.end()), u.data(), "u");
    EXPECT_EQ(u[size_t(eqRow)], 0.0);
}

class DenseQrSolve : public classictest::ClassicSolve {};

TEST_F(DenseQrSolve, ClassicProblemsReachTheirOptima)
{
    for (int algorithm : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG})
        expectClassicOptima({{"linsolver", VR_LINSOLVER_DENSEQR}, {"algorithm", algorithm}});
}

}  // namespace
