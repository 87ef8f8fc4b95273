// Householder QR: the pivoted factorisation A*P = Q*R, blocked
// and unblocked paths, workspace queries and INFO codes, and cdgeqrf,
// cdormqr, cdorgqr against Debian's reference LAPACK (dgeqrfp, dormqr,
// dorgqr).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "dense_test_util.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_qr.h"

namespace {

using dense_test::at;
using dense_test::frob;
using dense_test::Instance;
using dense_test::matmul;
using dense_test::Random;
using dense_test::RefLapack;
using Mat = std::vector<double>;

// Each check builds random column-major matrices, runs the library's QR routines on an Instance
// and judges the result in one of three ways: by rebuilding A*P from Q and R, by comparing runs
// with different workspace sizes, or by comparing with a reference LAPACK on copies of the same
// input. The pivoted tests go through checkedQp3, which calls formQ and so relies on cdorgqr being
// right as well. Both fixtures run once with an unbound instance and once after vc.bind(1). In the
// workspace test the calls build on each other, because the factor that cdgeqrf leaves in A is the
// input of the later cdormqr calls.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows m to ld-1 stay zero, so with ld > m the padding has a known value. The max(n, 1) keeps the
// storage non-empty when n is 0 and ld is positive.
Mat randomMatrix(Random &rng, int m, int n, int ld)
{
    Mat A(static_cast<size_t>(ld) * std::max(n, 1), 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            at(A, ld, i, j) = rng.uniform();
    return A;
}

// A matrix whose columns have clearly separated norms (scaled by 0.9^rank in
// a shuffled order), so that the pivot order does not hang on rounding.
Mat gradedMatrix(Random &rng, int m, int n)
{
    Mat A = randomMatrix(rng, m, n, m);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Fisher-Yates shuffle from the top: the product truncates to an index in 0..j. The modulo
    // covers a draw that rounds up to exactly 1.0, which would otherwise give j + 1 and could run
    // past the end.
    for (int j = n - 1; j > 0; --j)
        std::swap(order[j], order[static_cast<int>(rng.uniform(0, 1) * (j + 1)) % (j + 1)]);
    for (int j = 0; j < n; ++j) {
        // The factors run from 1 down to 0.9^(n-1), neighbours in rank differing by 10 percent.
        // For n = 220 the smallest is about 1e-10, still far from underflow.
        double s = std::pow(0.9, order[j]);
        for (int i = 0; i < m; ++i)
            at(A, m, i, j) *= s;
    }
    return A;
}

// The explicit m x m Q of the reflectors in F (m x n factor, ld m).
Mat formQ(VR_context *vc, const Mat &F, int m, int n, const Mat &tau)
{
    // At most min(m, n) reflectors exist. Only those k columns are copied, because for m < n the
    // factor F has more columns than the square Q; columns k to m-1 start as zero and are
    // generated by cdorgqr.
    int k = std::min(m, n);
    Mat Q(static_cast<size_t>(m) * m, 0.0);
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < m; ++i)
            at(Q, m, i, j) = at(F, m, i, j);
    // Q has m columns here, so 32 * m is the size that a cdorgqr workspace query reports for this
    // call.
    int lwork = 32 * std::max(1, m), info = 0;
    Mat work(lwork);
    cdorgqr(vc, &m, &m, &k, Q.data(), &m, tau.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    return Q;
}

// Runs cdgeqp3 and checks A*P = Q*R, the sign and order of diag(R) and the
// pivot vector; returns the factor for further comparisons.
struct Qp3Result {
    Mat F, tau;
    std::vector<int> jpvt;
};

// The leading dimension is m, and A is taken by const reference so that the original is still
// there for the residual. An empty jpvt means that all columns are free. The checks are non-fatal,
// so a caller gets the factor back even when one of them fails.
Qp3Result checkedQp3(VR_context *vc, const Mat &A, int m, int n, int lwork, std::vector<int> jpvt = {})
{
    Qp3Result r{A, Mat(std::max(1, std::min(m, n)), 0.0), jpvt};
    if (r.jpvt.empty())
        r.jpvt.assign(n, 0);
    // Has to be collected before the call, which overwrites jpvt with the permutation. Any
    // non-zero entry, negative ones included, marks a fixed column; the numbers stored are 1-based
    // like those in JPVT.
    std::vector<int> fixedCols;
    for (int j = 0; j < n; ++j)
        if (r.jpvt[j] != 0)
            fixedCols.push_back(j + 1);
    Mat work(std::max(lwork, 1));
    // The preset -99 makes a call that never sets info fail the check below.
    int info = -99, lda = m;
    cdgeqp3(vc, &m, &n, r.F.data(), &lda, r.jpvt.data(), r.tau.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    EXPECT_GE(work[0], 3.0 * n + 1);

    // JPVT is a permutation, fixed columns first in their order.
    std::vector<int> sorted = r.jpvt;
    // Comparing the sorted copy with 1..n catches both a repeated and a missing column number.
    std::sort(sorted.begin(), sorted.end());
    for (int j = 0; j < n; ++j)
        EXPECT_EQ(sorted[j], j + 1);
    for (size_t j = 0; j < fixedCols.size(); ++j)
        EXPECT_EQ(r.jpvt[j], fixedCols[j]);

    int k = std::min(m, n);
    Mat Q = formQ(vc, r.F, m, n, r.tau);
    // R is the upper trapezoid of the factor. What lies below the diagonal belongs to the
    // reflectors and must stay out of the product; min(j, m - 1) stops at the last row when n > m.
    Mat R(static_cast<size_t>(m) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= std::min(j, m - 1); ++i)
            at(R, m, i, j) = at(r.F, m, i, j);
    Mat QR = matmul(Q, m, false, R, m, false, m, n, m);
    Mat AP(static_cast<size_t>(m) * n);
    // Column j of A*P is column jpvt[j] of A, so jpvt[0] = 3 takes index 2 of the original.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            at(AP, m, i, j) = at(A, m, i, r.jpvt[j] - 1);
    Mat diff(AP.size());
    for (size_t i = 0; i < AP.size(); ++i)
        diff[i] = AP[i] - QR[i];
    // The bound is relative to the norm of A, but never tighter than 1e-12, so that matrices of
    // small norm such as a 1 x 1 are not held to an unreachable limit.
    EXPECT_LE(frob(diff), 1e-12 * std::max(1.0, frob(A))) << "A*P = Q*R, m=" << m << " n=" << n;

    // diag(R) >= 0 and non-increasing among the free columns (up to the
    // accuracy of the norm downdating).
    size_t nfixed = fixedCols.size();
    for (int i = 0; i < k; ++i) {
        EXPECT_GE(at(r.F, m, i, i), 0.0) << i;
        // Both neighbours have to be free columns. With three fixed columns, i = 3 would compare
        // the first free entry with a fixed one, so the comparison starts at i = 4; with none
        // fixed it starts at i = 1.
        if (i > 0 && static_cast<size_t>(i) > nfixed) {
            EXPECT_LE(std::fabs(at(r.F, m, i, i)), std::fabs(at(r.F, m, i - 1, i - 1)) * (1 + 1e-6)) << i;
        }
    }
    return r;
}

// Parameter 0 leaves the instance unbound, parameter 1 binds BLAS option 1. GoogleTest builds a
// new fixture for each test, so the random sequence restarts from the same seed and a test's data
// does not depend on which others ran.
class DenseQp3 : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (GetParam() == 1)
            vc.bind(1);
    }
    Instance vc;
    Random rng{777};
};

TEST_P(DenseQp3, FactorsAcrossTheBlockThreshold)
{
    // 129 is the smallest order above the block threshold of 128. The others cover single rows and
    // columns, wide and tall matrices, and sizes well past the threshold.
    const int shapes[][2] = {{1, 1}, {1, 5}, {5, 1}, {6, 4}, {4, 6}, {40, 40}, {129, 129},
                             {131, 200}, {200, 150}, {260, 170}, {150, 140}};
    for (const auto &s : shapes) {
        int m = s[0], n = s[1];
        SCOPED_TRACE(::testing::Message() << "m=" << m << " n=" << n);
        Mat A = randomMatrix(rng, m, n, m);
        // The three sizes are 2n + (n + 1) * nb for nb = 32, 1 and 8. For n = 200 that makes 6832,
        // 601 and 2008.
        checkedQp3(vc, A, m, n, 34 * n + 32);  // optimal: blocked where min(m, n) > 128
        checkedQp3(vc, A, m, n, 3 * n + 1);    // minimal: unblocked throughout
        checkedQp3(vc, A, m, n, 2 * n + (n + 1) * 8);  // reduced block size 8
    }
}

TEST_P(DenseQp3, BlockedAndUnblockedAgree)
{
    // The shapes are 200 x 180, 160 x 220 and 300 x 140. The smaller dimension is above 128 in
    // each, so the large workspace really takes the blocked path.
    for (int shape : {0, 1, 2}) {
        int m = shape == 0 ? 200 : (shape == 1 ? 160 : 300);
        int n = shape == 0 ? 180 : (shape == 1 ? 220 : 140);
        SCOPED_TRACE(::testing::Message() << "m=" << m << " n=" << n);
        Mat A = gradedMatrix(rng, m, n);
        Qp3Result blocked = checkedQp3(vc, A, m, n, 34 * n + 32);
        // Room for a block size of 5, which moves the block boundaries relative to the full run
        // and must not change the pivots.
        Qp3Result reduced = checkedQp3(vc, A, m, n, 2 * n + (n + 1) * 5);
        Qp3Result unblocked = checkedQp3(vc, A, m, n, 3 * n + 1);
        EXPECT_EQ(blocked.jpvt, unblocked.jpvt);
        EXPECT_EQ(reduced.jpvt, unblocked.jpvt);
        // With different pivots the factors belong to differently ordered columns and their
        // difference would say nothing; the expectations above have already reported the mismatch.
        if (blocked.jpvt == unblocked.jpvt) {
            // R agrees (the Householder vectors too).
            Mat d(blocked.F.size());
            for (size_t i = 0; i < d.size(); ++i)
                d[i] = blocked.F[i] - unblocked.F[i];
            EXPECT_LE(frob(d), 1e-12 * frob(A));
        }
    }
}

TEST_P(DenseQp3, FixedColumnsComeFirst)
{
    for (int shape : {0, 1}) {
        int m = shape == 0 ? 30 : 150, n = shape == 0 ? 12 : 170;
        Mat A = randomMatrix(rng, m, n, m);
        std::vector<int> jpvt(n, 0);
        // The marks are deliberately out of order. Position decides, not value: entries 1, 5 and
        // -1 at indices n-1, 2 and 7 must give the leading columns 3, 8 and n.
        jpvt[n - 1] = 1;
        jpvt[2] = 5;
        jpvt[7] = -1;
        Qp3Result r = checkedQp3(vc, A, m, n, 34 * n + 32, jpvt);
        EXPECT_EQ(r.jpvt[0], 3);
        EXPECT_EQ(r.jpvt[1], 8);
        EXPECT_EQ(r.jpvt[2], n);
        // All columns fixed: the unpivoted QR.
        std::vector<int> all(n, 1);
        // With n fixed columns the ordering check in checkedQp3 never applies, as i stays below n.
        // The sign of the diagonal and the residual are still checked.
        Qp3Result f = checkedQp3(vc, A, m, n, 3 * n + 1, all);
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(f.jpvt[j], j + 1);
    }
}

TEST_P(DenseQp3, SpecialColumns)
{
    // A zero column gives tau 0 and R_jj 0; a column with a zero part below
    // the diagonal and a negative diagonal entry gives tau 2 and R_jj > 0.
    int m = 3, n = 2, lda = 3, info = 0, lwork = 64;
    Mat A = {0, 0, 0, 0, 0, 0};
    Mat tau(2), work(64);
    std::vector<int> jpvt(2, 0);
    // All column norms are zero here, so the pivot search has nothing to choose from and no
    // division by a norm may take place.
    cdgeqp3(vc, &m, &n, A.data(), &lda, jpvt.data(), tau.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(tau[0], 0.0);
    EXPECT_EQ(tau[1], 0.0);
    EXPECT_EQ(A[0], 0.0);

    // The first column is (-2, 0, 0), and fixing it keeps it in front whatever the pivot rule
    // would choose. H = I - 2*e1*e1^T turns -2 into 2, hence tau 2.
    Mat B = {-2, 0, 0, 1, 1, 1};
    std::vector<int> fixed = {1, 0};
    cdgeqp3(vc, &m, &n, B.data(), &lda, fixed.data(), tau.data(), work.data(), &lwork, &info);
    EXPECT_EQ(tau[0], 2.0);
    EXPECT_EQ(B[0], 2.0);

    // cdlarfp directly.
    int three = 3, one = 1;
    double alpha = -2.0, t = 0.0;
    double x[] = {0.0, 0.0};
    // The order 3 counts alpha and the two entries of x. The call works in place: alpha becomes
    // beta, x the tail of v (its leading 1 is implied) and t receives tau.
    cdlarfp(vc, &three, &alpha, x, &one, &t);
    EXPECT_EQ(t, 2.0);
    EXPECT_EQ(alpha, 2.0);
    // A zero tail with a positive alpha already has the wanted form, so H is the identity and tau
    // is 0.
    alpha = 3.0;
    cdlarfp(vc, &three, &alpha, x, &one, &t);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(alpha, 3.0);
    double y[] = {4.0, 0.0};
    alpha = 3.0;
    cdlarfp(vc, &three, &alpha, y, &one, &t);
    EXPECT_DOUBLE_EQ(alpha, 5.0);
    // H*(3, 4, 0) = (5, 0, 0) with H = I - t*v*v^T, v = (1, y).
    double v[] = {1.0, y[0], y[1]}, w[] = {3.0, 4.0, 0.0};
    // For (3, 4, 0) the values are beta = 5, v = (1, -2, 0) and t = 0.4. Then v^T*w = 3 - 8 = -5,
    // which gives 3 + 2 = 5 and 4 - 4 = 0.
    double vw = v[0] * w[0] + v[1] * w[1] + v[2] * w[2];
    EXPECT_NEAR(w[0] - t * vw * v[0], 5.0, 1e-14);
    EXPECT_NEAR(w[1] - t * vw * v[1], 0.0, 1e-14);
    int zero = 0;
    // The preset 9.0 shows that tau is written even for order 0.
    t = 9.0;
    cdlarfp(vc, &zero, &alpha, y, &one, &t);
    EXPECT_EQ(t, 0.0);
    // A tiny column goes through the rescaling loop and still gives beta >= 0.
    double tinyAlpha = -1e-300, tiny[] = {1e-300, -2e-300};
    cdlarfp(vc, &three, &tinyAlpha, tiny, &one, &t);
    // The squares of these entries are near 1e-600 and underflow to zero, so a norm formed without
    // scaling would be lost. Dividing by 1e-300 brings the result to about 2.449, where the
    // tolerance has a meaning.
    EXPECT_NEAR(tinyAlpha / 1e-300, std::sqrt(6.0), 1e-12);  // |(-1, 1, -2)|
}

INSTANTIATE_TEST_SUITE_P(Roads, DenseQp3, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == 0 ? std::string("OwnLoops") : std::string("Mkl");
                         });

// The fills 1.5, 7.0 and 3 are markers: comparing with them afterwards shows whether a query or a
// rejected call wrote to an argument. Each negative INFO is the position of the bad argument,
// counted from the one after the context.
TEST(DenseQr, WorkspaceQueriesAndInfo)
{
    Instance vc;
    Mat A(100, 1.5), tau(10, 7.0), work(400, 0.0);
    const Mat A0 = A, tau0 = tau;
    std::vector<int> jpvt(10, 3);
    int m = 10, n = 10, lda = 10, info = 0, query = -1;

    // cdgeqp3: the query writes only WORK(1).
    cdgeqp3(vc, &m, &n, A.data(), &lda, jpvt.data(), tau.data(), work.data(), &query, &info);
    EXPECT_EQ(info, 0);
    // 34 * 10 + 32 = 372, which the 400 entries of work cover.
    EXPECT_EQ(work[0], 34.0 * n + 32);
    EXPECT_EQ(A, A0);
    EXPECT_EQ(tau, tau0);
    EXPECT_EQ(jpvt, std::vector<int>(10, 3));
    // 30 is one less than the minimum 3n + 1 = 31. LWORK is the eighth argument.
    int small = 3 * n;
    cdgeqp3(vc, &m, &n, A.data(), &lda, jpvt.data(), tau.data(), work.data(), &small, &info);
    EXPECT_EQ(info, -8);
    EXPECT_EQ(A, A0);
    int neg = -2, lda1 = 1, big = 400;
    cdgeqp3(vc, &neg, &n, A.data(), &lda, jpvt.data(), tau.data(), work.data(), &big, &info);
    EXPECT_EQ(info, -1);
    cdgeqp3(vc, &m, &neg, A.data(), &lda, jpvt.data(), tau.data(), work.data(), &big, &info);
    EXPECT_EQ(info, -2);
    cdgeqp3(vc, &m, &n, A.data(), &lda1, jpvt.data(), tau.data(), work.data(), &big, &info);
    EXPECT_EQ(info, -4);
    // M = 0 or N = 0: WORK(1) = 1, INFO -8 only for LWORK < 1 other than -1.
    int zero = 0, one = 1;
    cdgeqp3(vc, &zero, &n, A.data(), &lda, jpvt.data(), tau.data(), work.data(), &one, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], 1.0);
    cdgeqp3(vc, &m, &zero, A.data(), &lda, jpvt.data(), tau.data(), work.data(), &zero, &info);
    EXPECT_EQ(info, -8);
    EXPECT_EQ(work[0], 1.0);
    cdgeqp3(vc, &m, &zero, A.data(), &lda, jpvt.data(), tau.data(), work.data(), &query, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], 1.0);

    // cdgeqrf.
    cdgeqrf(vc, &m, &n, A.data(), &lda, tau.data(), work.data(), &query, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], 32.0 * n);
    EXPECT_EQ(A, A0);
    // One less than the minimum n = 10. The cdormqr and cdorgqr checks further down use it again.
    int lw9 = 9;
    cdgeqrf(vc, &m, &n, A.data(), &lda, tau.data(), work.data(), &lw9, &info);
    EXPECT_EQ(info, -7);
    cdgeqrf(vc, &m, &n, A.data(), &lda1, tau.data(), work.data(), &big, &info);
    EXPECT_EQ(info, -4);
    cdgeqrf(vc, &zero, &n, A.data(), &lda, tau.data(), work.data(), &big, &info);
    EXPECT_EQ(work[0], 1.0);
    // The first cdgeqrf call here that really factors A. A 10 x 10 matrix lies below the block
    // threshold, so WORK(1) reports n = 10 and not the 320 of the query.
    cdgeqrf(vc, &m, &n, A.data(), &lda, tau.data(), work.data(), &big, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], static_cast<double>(n));

    // cdormqr (A now holds a factor).
    Mat C(100, 1.0);
    int k = 10, ldc = 10;
    // Side 1 applies Q from the left and 2 from the right; trans 1 means Q and 2 its transpose.
    // From the left the workspace goes by the columns of C, so NW = N.
    cdormqr(vc, 1, 2, &m, &n, &k, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &query, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], 32.0 * n);
    // N is 0 on purpose: the expected 320 can then only come from M.
    cdormqr(vc, 2, 1, &m, &zero, &zero, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &query, &info);
    EXPECT_EQ(work[0], 32.0 * m);  // side 2: NW = M
    cdormqr(vc, 3, 1, &m, &n, &k, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &big, &info);
    EXPECT_EQ(info, -1);
    cdormqr(vc, 1, 3, &m, &n, &k, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &big, &info);
    EXPECT_EQ(info, -2);
    cdormqr(vc, 1, 1, &neg, &n, &k, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &big, &info);
    EXPECT_EQ(info, -3);
    cdormqr(vc, 1, 1, &m, &neg, &k, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &big, &info);
    EXPECT_EQ(info, -4);
    // From the left Q has order M = 10, so 11 reflectors are too many.
    int k11 = 11;
    cdormqr(vc, 1, 1, &m, &n, &k11, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &big, &info);
    EXPECT_EQ(info, -5);
    cdormqr(vc, 1, 1, &m, &n, &k, A.data(), &lda1, tau.data(), C.data(), &ldc, work.data(), &big, &info);
    EXPECT_EQ(info, -7);
    cdormqr(vc, 1, 1, &m, &n, &k, A.data(), &lda, tau.data(), C.data(), &lda1, work.data(), &big, &info);
    EXPECT_EQ(info, -10);
    cdormqr(vc, 1, 1, &m, &n, &k, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &lw9, &info);
    EXPECT_EQ(info, -12);
    cdormqr(vc, 1, 1, &m, &n, &zero, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &big, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], 1.0);
    // Unlike cdgeqrf at this size, cdormqr reports the full 32 * NW after a normal call too.
    cdormqr(vc, 1, 1, &m, &n, &k, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &big, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], 32.0 * n);
    int cinfo = 0;
    cdorm2r(vc, 1, 1, &m, &n, &k11, A.data(), &lda, tau.data(), C.data(), &ldc, work.data(), &cinfo);
    EXPECT_EQ(cinfo, -5);

    // cdorgqr.
    cdorgqr(vc, &m, &n, &k, A.data(), &lda, tau.data(), work.data(), &query, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], 32.0 * n);
    // Q cannot have more orthonormal columns than its 10 rows.
    int n11 = 11;
    cdorgqr(vc, &m, &n11, &k, A.data(), &lda, tau.data(), work.data(), &big, &info);
    EXPECT_EQ(info, -2);
    // Fewer columns than the k = 10 reflectors are rejected as an error in K, not in N.
    int n5 = 5;
    cdorgqr(vc, &m, &n5, &k, A.data(), &lda, tau.data(), work.data(), &big, &info);
    EXPECT_EQ(info, -3);
    cdorgqr(vc, &m, &n, &k, A.data(), &lda1, tau.data(), work.data(), &big, &info);
    EXPECT_EQ(info, -5);
    cdorgqr(vc, &m, &n, &k, A.data(), &lda, tau.data(), work.data(), &lw9, &info);
    EXPECT_EQ(info, -8);
    cdorgqr(vc, &m, &zero, &zero, A.data(), &lda, tau.data(), work.data(), &big, &info);
    EXPECT_EQ(work[0], 1.0);
    // Replaces the factor in A by Q, so checks that need the reflectors have to come before this
    // call.
    cdorgqr(vc, &m, &n, &k, A.data(), &lda, tau.data(), work.data(), &big, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], static_cast<double>(n));
    cdorg2r(vc, &m, &n, &n11, A.data(), &lda, tau.data(), work.data(), &cinfo);
    EXPECT_EQ(cinfo, -3);
    // None of the rejected calls above may print a message; INFO is the only report.
    EXPECT_EQ(vc.out, "");
}

// Both dimensions exceed 128, so cdgeqrf and cdorgqr report 32n = 4320 here, where the 10 x 10
// case gives just n. Only the reported sizes and INFO are checked, not the factors.
TEST(DenseQr, LargeWorkspaceReports)
{
    Instance vc;
    Random rng(5);
    int m = 140, n = 135, lda = 140, info = 0;
    Mat A = randomMatrix(rng, m, n, lda), tau(n);
    int lwork = 32 * n;
    Mat work(lwork);
    cdgeqrf(vc, &m, &n, A.data(), &lda, tau.data(), work.data(), &lwork, &info);
    EXPECT_EQ(work[0], 32.0 * n);
    Mat B = randomMatrix(rng, m, n, lda);
    int reduced = 5 * n;
    cdgeqrf(vc, &m, &n, B.data(), &lda, tau.data(), work.data(), &reduced, &info);
    EXPECT_EQ(work[0], 32.0 * n);  // also when the block size was reduced
    int k = n, mm = m;
    Mat Q = A;
    cdorgqr(vc, &mm, &n, &k, Q.data(), &lda, tau.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(work[0], 32.0 * n);
    // Normal cdgeqp3 call: at least 3N + 1.
    Mat C = randomMatrix(rng, m, n, lda);
    std::vector<int> jpvt(n, 0);
    int lw = 34 * n + 32;
    Mat w2(lw);
    cdgeqp3(vc, &m, &n, C.data(), &lda, jpvt.data(), tau.data(), w2.data(), &lw, &info);
    EXPECT_EQ(info, 0);
    EXPECT_GE(w2[0], 3.0 * n + 1);
}

// The reference is loaded once per process and shared through get(). A failed ASSERT in SetUp
// keeps the test body from running, so a missing library shows up as a failure and not as a call
// through a null pointer.
class DenseQrReference : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ref = &RefLapack::get();
        // The reference is part of the test (packages liblapack3, libblas3).
        ASSERT_NE(ref->handle, nullptr) << "reference LAPACK not found at " << dense_test::kNetlibLapack;
        ASSERT_NE(ref->dgeqrfp, nullptr);
        if (GetParam() == 1)
            vc.bind(1);
    }
    Instance vc;
    const RefLapack *ref = nullptr;
    Random rng{99};
};

// cdgeqrf against dgeqrfp (non-negative diagonal), blocked and unblocked.
TEST_P(DenseQrReference, GeqrfMatchesDgeqrfp)
{
    // A full-rank tall or square matrix has just one QR factorisation with a positive diagonal.
    // That is why factors and tau can be compared entry by entry, and why dgeqrfp is the
    // reference.
    const int shapes[][2] = {{1, 1}, {5, 3}, {3, 5}, {40, 40}, {129, 129}, {200, 150}, {150, 200}, {300, 140}};
    for (const auto &s : shapes) {
        // Three padding rows per column. The difference below runs over the whole array, so a
        // value written into the padding by one side alone counts as an error.
        int m = s[0], n = s[1], lda = m + 3;
        Mat A = randomMatrix(rng, m, n, lda);
        // Room for block sizes 32, 1 and 4. The reference always gets 32n, so just our side
        // varies.
        for (int lwork : {32 * n, n, 4 * n}) {
            SCOPED_TRACE(::testing::Message() << "m=" << m << " n=" << n << " lwork=" << lwork);
            Mat ours = A, theirs = A;
            Mat tauOurs(std::min(m, n)), tauRef(std::min(m, n));
            Mat work(32 * n), work2(32 * n);
            int info = -1, info2 = -1, lwork2 = 32 * n;
            cdgeqrf(vc, &m, &n, ours.data(), &lda, tauOurs.data(), work.data(), &lwork, &info);
            ref->dgeqrfp(&m, &n, theirs.data(), &lda, tauRef.data(), work2.data(), &lwork2, &info2);
            ASSERT_EQ(info, 0);
            ASSERT_EQ(info2, 0);
            Mat d(ours.size());
            for (size_t i = 0; i < d.size(); ++i)
                d[i] = ours[i] - theirs[i];
            EXPECT_LE(frob(d), 1e-12 * frob(A));
            for (size_t i = 0; i < tauOurs.size(); ++i)
                EXPECT_NEAR(tauOurs[i], tauRef[i], 1e-12) << i;
        }
    }
}

// cdormqr and cdorgqr against dormqr and dorgqr on the same reflectors.
TEST_P(DenseQrReference, OrmqrAndOrgqrMatchLapack)
{
    // Each triple is m, n, k with k <= n <= m. Where k < n, the last columns of Q come from fewer
    // reflectors than columns; 33 is one more than a block of 32.
    const int shapes[][3] = {{6, 4, 4}, {50, 40, 33}, {50, 40, 40}, {170, 160, 140}, {200, 150, 150}};
    for (const auto &s : shapes) {
        int m = s[0], n = s[1], k = s[2], lda = m;
        Mat A = randomMatrix(rng, m, n, lda);
        Mat tau(n);
        int lwork = 32 * n, info = 0;
        Mat work(lwork);
        // Both sides receive these same reflectors, so a difference below comes from forming or
        // applying Q and not from the factorisation.
        cdgeqrf(vc, &m, &n, A.data(), &lda, tau.data(), work.data(), &lwork, &info);
        ASSERT_EQ(info, 0);

        // Q (m x n from the first k reflectors).
        for (int lw : {32 * n, n}) {
            SCOPED_TRACE(::testing::Message() << "orgqr m=" << m << " n=" << n << " k=" << k << " lwork=" << lw);
            Mat ours = A, theirs = A;
            Mat w1(32 * n), w2(32 * n);
            int lw2 = 32 * n, i1 = -1, i2 = -1;
            cdorgqr(vc, &m, &n, &k, ours.data(), &lda, tau.data(), w1.data(), &lw, &i1);
            ref->dorgqr(&m, &n, &k, theirs.data(), &lda, tau.data(), w2.data(), &lw2, &i2);
            ASSERT_EQ(i1, 0);
            ASSERT_EQ(i2, 0);
            Mat d(ours.size());
            for (size_t i = 0; i < d.size(); ++i)
                d[i] = ours[i] - theirs[i];
            // The n columns of Q have unit length, so its Frobenius norm is sqrt(n) and the bound
            // is relative.
            EXPECT_LE(frob(d), 1e-12 * std::sqrt(static_cast<double>(n)));
        }

        // op(Q) applied from either side.
        for (int side : {1, 2})
            for (int trans : {1, 2}) {
                // Q has order m, so C needs m rows on the left side and m columns on the right.
                // The other dimension is 9 or 7, and it is the one that sizes the workspace.
                int cm = side == 1 ? m : 7, cn = side == 1 ? 9 : m, ldc = cm;
                int nw = side == 1 ? cn : cm;
                Mat C = randomMatrix(rng, cm, cn, ldc);
                // Full size, one entry short of it, and the minimum. For nw = 9 these are 288, 287
                // and 9; at 287 a block of 32 no longer fits.
                for (int lw : {32 * nw, 32 * nw - 1, nw}) {
                    SCOPED_TRACE(::testing::Message() << "ormqr side=" << side << " trans=" << trans << " m=" << m
                                                      << " k=" << k << " lwork=" << lw);
                    Mat ours = C, theirs = C;
                    // The reference dormqr keeps its triangular block factor, 65 x 64 entries, in
                    // WORK as well, so it needs more room than ours: 576 + 4160 = 4736 for nw = 9.
                    Mat w1(32 * nw), w2(64 * nw + 64 * 65);
                    int lw2 = static_cast<int>(w2.size()), i1 = -1, i2 = -1;
                    cdormqr(vc, side, trans, &cm, &cn, &k, A.data(), &lda, tau.data(), ours.data(), &ldc, w1.data(),
                            &lw, &i1);
                    const char *sc = side == 1 ? "L" : "R";
                    const char *tc = trans == 1 ? "N" : "T";
                    // The trailing 1, 1 are the hidden Fortran lengths of the two character
                    // arguments.
                    ref->dormqr(sc, tc, &cm, &cn, &k, A.data(), &lda, tau.data(), theirs.data(), &ldc, w2.data(),
                                &lw2, &i2, 1, 1);
                    ASSERT_EQ(i1, 0);
                    ASSERT_EQ(i2, 0);
                    Mat d(ours.size());
                    for (size_t i = 0; i < d.size(); ++i)
                        d[i] = ours[i] - theirs[i];
                    // Multiplying by an orthogonal matrix keeps the norm, so the norm of C is the
                    // right scale for the result.
                    EXPECT_LE(frob(d), 1e-12 * frob(C));
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DenseQrReference, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == 0 ? std::string("OwnLoops") : std::string("Mkl");
                         });

TEST(DenseQr, TrimmingScansAndEmptyBlockReflector)
{
    // Column-major 3 x 3.
    Mat A = {1, 0, 0, 0, 2, 0, 0, 0, 0};
    int m = 3, n = 3, lda = 3, zero = 0;
    // The last non-zero entry is the 2 at row 2, column 2. Both scans return a 1-based index,
    // which is also the count of rows or columns to keep, and 0 when nothing is left.
    EXPECT_EQ(ciladlr(&m, &n, A.data(), &lda), 2);
    EXPECT_EQ(ciladlc(&m, &n, A.data(), &lda), 2);
    A[8] = kNaN;  // NaN counts as non-zero
    EXPECT_EQ(ciladlr(&m, &n, A.data(), &lda), 3);
    EXPECT_EQ(ciladlc(&m, &n, A.data(), &lda), 3);
    EXPECT_EQ(ciladlr(&zero, &n, A.data(), &lda), 0);
    EXPECT_EQ(ciladlc(&m, &zero, A.data(), &lda), 0);
    Mat Z(9, 0.0);
    EXPECT_EQ(ciladlr(&m, &n, Z.data(), &lda), 0);
    EXPECT_EQ(ciladlc(&m, &n, Z.data(), &lda), 0);

    // cdlarfb with M = 0 or N = 0 does nothing (no array is touched).
    Instance vc;
    int k = 1;
    // The null arrays turn any access into a crash, so returning at all is the check.
    cdlarfb(vc, 1, 2, 1, 1, &zero, &n, &k, nullptr, &lda, nullptr, &lda, nullptr, &lda, nullptr, &lda);
    cdlarfb(vc, 2, 1, 1, 1, &m, &zero, &k, nullptr, &lda, nullptr, &lda, nullptr, &lda, nullptr, &lda);

    // cdlarf skips trailing zero entries of v and trailing zero columns of C:
    // a NaN beyond them is never read.
    Mat C = {1, 2, kNaN, 3, 4, kNaN, 0, 0, kNaN};
    double v[] = {1.0, 1.0, 0.0}, work[3], tau = 1.0;
    int inc = 1;
    // v trims to (1, 1) and C to its first two columns. Then C^T*v = (3, 7), and subtracting gives
    // 1 - 3 = -2, 2 - 3 = -1 and 3 - 7 = -4. Had row 3 been read, 0 * NaN would have spread into
    // every updated entry.
    cdlarf(vc, 1, &m, &n, v, &inc, &tau, C.data(), &lda, work);
    EXPECT_EQ(C[0], -2.0);
    EXPECT_EQ(C[1], -1.0);
    EXPECT_TRUE(std::isnan(C[2]));
    EXPECT_EQ(C[3], -4.0);
    EXPECT_EQ(C[6], 0.0);
}

}  // namespace
