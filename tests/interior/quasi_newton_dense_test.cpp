// Dense BFGS and SR1 updates against hand-worked matrices, the secant
// condition after an update, the skip rules, flagged variables, and the
// quasi-Newton part of the barrier work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bare_work.h"
#include "interior/quasi_newton.h"
#include "linalg/quasi_newton_dense.h"

namespace {

using Vec = std::vector<double>;

// Packed upper triangle row by row of a full symmetric matrix (row-major).
Vec pack(int n, const Vec &full)
{
    Vec p;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) p.push_back(full[static_cast<size_t>(i * n + j)]);
    return p;
}

class QnDense : public baretest::BareWork {
protected:
    Vec mul(int n, const Vec &B, const Vec &v)
    {
        Vec out(static_cast<size_t>(n));
        qnDenseMul(vc, n, B.data(), v.data(), out.data());
        return out;
    }
    int bfgs(int n, Vec &B, const Vec &s, const Vec &y, int first = 0, int32_t scaling = VR_BFGS_SCALING_DYNAMIC,
             const int32_t *flags = nullptr)
    {
        Vec bs(static_cast<size_t>(n));
        return qnDenseBfgs(vc, n, B.data(), s.data(), y.data(), first, scaling, flags, bs.data());
    }
    int sr1(int n, Vec &B, const Vec &s, const Vec &y, const int32_t *flags = nullptr)
    {
        Vec bs(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        return qnDenseSr1(vc, n, B.data(), s.data(), y.data(), flags, bs.data(), r.data());
    }
    // Entries within tol, relative to the wanted entry when it exceeds 1.
    static void expectNear(const Vec &got, const Vec &want, double tol)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], want[k], tol * std::max(1.0, std::fabs(want[k]))) << "entry " << k;
    }
};

TEST_F(QnDense, PackedPositionsAndProductAgreeWithTheFullMatrix)
{
    const Vec full = {4, 1, 2, 1, 5, 3, 2, 3, 6};
    const Vec B = pack(3, full);
    EXPECT_EQ(qnPackedPos(3, 0, 2), 2);
    EXPECT_EQ(qnPackedPos(3, 1, 1), 3);
    EXPECT_EQ(qnPackedPos(3, 2, 2), 5);
    // [4 1 2; 1 5 3; 2 3 6] (1, -1, 2) = (7, 2, 11).
    expectNear(mul(3, B, {1, -1, 2}), {7, 2, 11}, 1e-15);
}

// Hand-worked updates of 2 x 2 matrices. BFGS from B = I with s = e1:
// B - e1 e1^T + y y^T / (s^T y).
struct HandCase {
    const char *name;
    bool sr1;
    int first;
    int32_t scaling;
    Vec B0, s, y;
    int outcome;
    Vec want;  // full 2 x 2, row-major
    bool secant;
};

TEST_F(QnDense, HandWorkedUpdates)
{
    const Vec I = {1, 0, 0, 1};
    const HandCase cases[] = {
        // s^T y = 2: I - e1 e1^T + (2,1)(2,1)^T / 2.
        {"bfgs", false, 0, VR_BFGS_SCALING_DYNAMIC, I, {1, 0}, {2, 1}, QN_DENSE_UPDATED, {2, 1, 1, 1.5}, true},
        // First update: B = min(1, s^T y / s^T s) I = 0.5 I, then
        // 0.5 I - 0.5 e1 e1^T + (0.5,0.5)(0.5,0.5)^T / 0.5.
        {"bfgs first, hess scaling", false, 1, VR_BFGS_SCALING_DYNAMIC, I, {1, 0}, {0.5, 0.5}, QN_DENSE_UPDATED,
         {0.5, 0.5, 0.5, 1.0}, true},
        // Under invhess scaling gamma = min(1, y^T y / s^T y) = 1.
        {"bfgs first, invhess scaling", false, 1, VR_BFGS_SCALING_INVHESS, I, {1, 0}, {0.5, 0.5}, QN_DENSE_UPDATED,
         {0.5, 0.5, 0.5, 1.5}, true},
        // First update with s^T y = 1e-9 too small for scaling: from I,
        // I - e1 e1^T + (1e-9, 1)(1e-9, 1)^T / 1e-9.
        {"bfgs first, no scaling", false, 1, VR_BFGS_SCALING_DYNAMIC, I, {1, 0}, {1e-9, 1}, QN_DENSE_UPDATED,
         {1e-9, 1, 1, 1e9 + 1}, true},
        // Negative curvature s^T y = -1: c = y^T y = 2, B stays definite,
        // I - e1 e1^T + (-1,1)(-1,1)^T / 2.
        {"bfgs negative curvature", false, 0, VR_BFGS_SCALING_DYNAMIC, I, {1, 0}, {-1, 1}, QN_DENSE_UPDATED,
         {0.5, -0.5, -0.5, 1.5}, false},
        {"bfgs zero y", false, 0, VR_BFGS_SCALING_DYNAMIC, I, {1, 0}, {0, 0}, QN_DENSE_SKIPPED, I, false},
        {"bfgs zero s", false, 0, VR_BFGS_SCALING_DYNAMIC, I, {0, 0}, {1, 1}, QN_DENSE_SKIPPED, I, false},
        // SR1: r = y - B s = (1,1), r^T s = 1: I + r r^T.
        {"sr1", true, 0, 0, I, {1, 0}, {2, 1}, QN_DENSE_UPDATED, {2, 1, 1, 2}, true},
        // From B = diag(2, 1), s = (1, 1), y = (1, 3): r = (-1, 2), r^T s = 1.
        {"sr1 indefinite", true, 0, 0, {2, 0, 0, 1}, {1, 1}, {1, 3}, QN_DENSE_UPDATED, {3, -2, -2, 5}, true},
        // r = (1e-6, 1) nearly orthogonal to s: |r^T s| < 1e-4 ||r|| ||s||.
        {"sr1 skip, r orthogonal to s", true, 0, 0, I, {1, 0}, {1 + 1e-6, 1}, QN_DENSE_SKIPPED, I, false},
        // y = B s already: r = 0, nothing to do.
        {"sr1 secant already holds", true, 0, 0, {2, 1, 1, 3}, {1, 1}, {3, 4}, QN_DENSE_SKIPPED, {2, 1, 1, 3}, true},
    };
    for (const HandCase &c : cases) {
        SCOPED_TRACE(c.name);
        Vec B = pack(2, c.B0);
        const int got = c.sr1 ? sr1(2, B, c.s, c.y) : bfgs(2, B, c.s, c.y, c.first, c.scaling);
        EXPECT_EQ(got, c.outcome);
        expectNear(B, pack(2, c.want), 1e-14);
        if (c.secant) expectNear(mul(2, B, c.s), c.y, 1e-14);
    }
}

// Several updates in a row from curvature pairs of a fixed quadratic
// (y = A s, A positive definite): each update satisfies the secant
// condition for its own pair, and BFGS keeps B positive definite.
TEST_F(QnDense, SequencesKeepTheSecantCondition)
{
    const int n = 3;
    const Vec A = {4, 1, 0, 1, 3, 1, 0, 1, 2};
    const Vec steps[] = {{1, 0, 0}, {0.3, 1, -0.2}, {-0.5, 0.4, 1}, {1, 1, 1}};
    for (const bool useSr1 : {false, true}) {
        SCOPED_TRACE(useSr1 ? "sr1" : "bfgs");
        Vec B(6);
        qnDenseReset(n, B.data(), nullptr);
        for (const Vec &s : steps) {
            Vec y(3, 0.0);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) y[static_cast<size_t>(i)] += A[static_cast<size_t>(i * n + j)] * s[static_cast<size_t>(j)];
            const int got = useSr1 ? sr1(n, B, s, y) : bfgs(n, B, s, y);
            if (got == QN_DENSE_UPDATED) expectNear(mul(n, B, s), y, 1e-12);
            if (!useSr1) {
                // Leading principal minors of B positive.
                const double d1 = B[0], d2 = B[0] * B[3] - B[1] * B[1];
                const double d3 = B[0] * (B[3] * B[5] - B[4] * B[4]) - B[1] * (B[1] * B[5] - B[4] * B[2]) +
                                  B[2] * (B[1] * B[4] - B[3] * B[2]);
                EXPECT_GT(d1, 0.0);
                EXPECT_GT(d2, 0.0);
                EXPECT_GT(d3, 0.0);
            }
        }
        // With three independent pairs of one quadratic SR1 recovers it.
        if (useSr1) expectNear(B, pack(n, A), 1e-12);
    }
}

// Flagged variables keep row and column 0 and the diagonal 1e-15 after a
// reset and after either update, whatever the pair says about them.
TEST_F(QnDense, FlaggedVariablesStayOut)
{
    const int n = 3;
    const int32_t flags[] = {0, 1, 0};
    for (const bool useSr1 : {false, true}) {
        SCOPED_TRACE(useSr1 ? "sr1" : "bfgs");
        Vec B(6);
        qnDenseReset(n, B.data(), flags);
        expectNear(B, {1, 0, 0, 1e-15, 0, 1}, 0.0);
        const Vec s = {1, 0, 1}, y = {2, 5, 3};
        EXPECT_EQ(useSr1 ? sr1(n, B, s, y, flags) : bfgs(n, B, s, y, 0, 0, flags), QN_DENSE_UPDATED);
        EXPECT_EQ(B[qnPackedPos(n, 0, 1)], 0.0);
        EXPECT_EQ(B[qnPackedPos(n, 1, 2)], 0.0);
        EXPECT_EQ(B[qnPackedPos(n, 1, 1)], 1e-15);
        EXPECT_NE(B[qnPackedPos(n, 0, 2)], 0.0);
    }
}

// A pair whose products overflow leaves every entry finite.
TEST_F(QnDense, OverflowingPairLeavesBFinite)
{
    for (const bool useSr1 : {false, true}) {
        SCOPED_TRACE(useSr1 ? "sr1" : "bfgs");
        Vec B = pack(2, {1, 0, 0, 1});
        const Vec s = {1, 1e-300}, y = {1e300, 1e300};
        if (useSr1)
            sr1(2, B, s, y);
        else
            bfgs(2, B, s, y);
        for (double b : B) EXPECT_TRUE(std::isfinite(b));
    }
}

// The part of the barrier work: made only under the quasi-Newton Hessian
// options, for the sizes of the run, released with the work.
TEST_F(QnDense, PartIsMadeOnlyForQuasiNewtonOptions)
{
    w->n = 3;
    vc->pre_jac_nnz = 4;
    struct {
        int32_t hessopt;
        bool made;
    } const cases[] = {
        {VR_HESSOPT_EXACT, false}, {VR_HESSOPT_PRODUCT, false}, {VR_HESSOPT_PRODUCT_FINDIFF, false},
        {VR_HESSOPT_BFGS, true},   {VR_HESSOPT_SR1, true},      {VR_HESSOPT_LBFGS, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hessopt);
        vc->hessopt_used = c.hessopt;
        barrierQuasiNewtonMake(vc, w);
        ASSERT_EQ(w->quasiNewton != nullptr, c.made);
        if (c.made) {
            BarrierQuasiNewton *qn = w->quasiNewton;
            EXPECT_EQ(qn->n, 3);
            EXPECT_EQ(qn->kind, c.hessopt);
            EXPECT_EQ(qn->jacNnz, 4);
            // The vectors hold n entries (the sanitizer run checks the reach).
            for (double *p : {qn->gradNew, qn->gradOld, qn->objGradPrev, qn->y, qn->bs, qn->r}) p[2] = 1.0;
            qn->jacPrev[3] = 1.0;
            // A second make keeps the part.
            barrierQuasiNewtonMake(vc, w);
            EXPECT_EQ(w->quasiNewton, qn);
        }
        barrierQuasiNewtonRelease(w);
        EXPECT_EQ(w->quasiNewton, nullptr);
    }
    // Left made: the work's release frees it (the sanitizer run checks).
    vc->hessopt_used = VR_HESSOPT_SR1;
    barrierQuasiNewtonMake(vc, w);
}

}  // namespace
