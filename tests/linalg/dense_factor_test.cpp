// Dense Cholesky, LU and triangular solves: cdpotrf against
// Debian's reference dpotrf, cdgefa against dgetrf, the INFO codes, and the
// solves by their residuals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dense_test_util.h"
#include "linalg/dense_factor.h"

namespace {

using dense_test::at;
using dense_test::frob;
using dense_test::Instance;
using dense_test::matmul;
using dense_test::Random;
using dense_test::RefLapack;
using Mat = std::vector<double>;

// Checks each routine by its mathematics: a factor is multiplied back to the matrix it came from,
// and a solution is put back into the original system. The routines overwrite their arrays, so the
// tests keep an untouched copy of the input and work on a second one. Each solve that takes a
// computed factor must follow the factorization that filled it, and the LU solve also needs the
// pivots. Two storage rules are in play: column-major for cdpotrf, cdpotf2, cdpotrs and cdtrtrs,
// and row addressing at i*ld + j for cdpofa, cdgefa, cdgesl and cdtrsl.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A random symmetric positive definite matrix B*B^T + n*I (column-major).
Mat spd(Random &rng, int n, int ld)
{
    Mat B(static_cast<size_t>(n) * n);
    for (double &b : B)
        b = rng.uniform();
    // B*B^T has no negative eigenvalue, so adding n to the diagonal lifts them all to about n or
    // more. The matrix is then well conditioned and no Cholesky pivot can come near zero.
    Mat S = matmul(B, n, false, B, n, true, n, n, n);
    // Rows n to ld-1 of each column are padding and stay zero; at() with ld skips them, while S is
    // packed with leading dimension n.
    Mat A(static_cast<size_t>(ld) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            at(A, ld, i, j) = at(S, n, i, j) + (i == j ? n : 0.0);
    return A;
}

// The triangle of a factor (uplo 1 upper, 2 lower), zero elsewhere, n x n.
Mat triangle(const Mat &F, int n, int ld, int uplo)
{
    // A factored array still holds input entries in its other triangle. Copying just one triangle
    // into a zeroed matrix keeps them out of the product that rebuilds A.
    Mat T(static_cast<size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if ((uplo == 1 && i <= j) || (uplo == 2 && i >= j))
                at(T, n, i, j) = at(F, ld, i, j);
    return T;
}

// Runs each test once per parameter: 1 binds the context before the body starts, 0 leaves it as
// constructed. Googletest builds a new fixture for each run, so context and generator are never
// carried over from one test to the next.
class DenseCholesky : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (GetParam() == 1)
            vc.bind(1);
    }
    Instance vc;
    Random rng{2024};
};

TEST_P(DenseCholesky, PotrfMatchesReferenceAndReconstructs)
{
    const RefLapack &ref = RefLapack::get();
    // A missing reference library fails the test and ends it here; it is not treated as a skip.
    ASSERT_NE(ref.dpotrf, nullptr) << "reference LAPACK not found at " << dense_test::kNetlibLapack;
    for (int uplo : {1, 2})
        for (int n : {1, 2, 5, 64, 65, 130, 200}) {
            SCOPED_TRACE(::testing::Message() << "uplo=" << uplo << " n=" << n);
            // Two padding rows make ld differ from n, so code that mixes the two up gives wrong
            // numbers. Starting info at -1 shows that the routine really wrote its 0.
            int ld = n + 2, info = -1;
            // A is built before F copies it, because declarators in one statement are evaluated
            // from left to right. F is overwritten below and A stays the yardstick for every later
            // check.
            Mat A = spd(rng, n, ld), F = A;
            cdpotrf(vc, uplo, &n, F.data(), &ld, &info);
            ASSERT_EQ(info, 0);
            // Factor times its transpose gives A back.
            Mat T = triangle(F, n, ld, uplo);
            // The upper factor satisfies A = U^T*U and the lower one A = L*L^T, so the transpose
            // moves from the left operand to the right one with uplo.
            Mat P = uplo == 1 ? matmul(T, n, true, T, n, false, n, n, n) : matmul(T, n, false, T, n, true, n, n, n);
            Mat d(P.size()), An = triangle(A, n, ld, 1);
            double normA = 0.0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    // P and d are packed n x n while A has leading dimension ld, hence the two
                    // kinds of indexing in one line.
                    d[i + static_cast<size_t>(j) * n] = P[i + static_cast<size_t>(j) * n] - at(A, ld, i, j);
                    normA += at(A, ld, i, j) * at(A, ld, i, j);
                }
            // normA holds the sum of squares until this square root, so the bound is relative to
            // the Frobenius norm of A and works for n = 1 as well as n = 200.
            EXPECT_LE(frob(d), 1e-12 * std::sqrt(normA));
            // The other triangle is untouched.
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    if ((uplo == 1 && i > j) || (uplo == 2 && i < j)) {
                        // Exact equality is right here: these entries must not be written, so
                        // there is no rounding to allow for.
                        EXPECT_EQ(at(F, ld, i, j), at(A, ld, i, j));
                    }
            if (ref.dpotrf != nullptr) {
                Mat R = A;
                int rinfo = -1;
                // The final 1 is the length of the character argument, which Fortran compilers
                // commonly expect as a hidden extra parameter after the declared ones.
                ref.dpotrf(uplo == 1 ? "U" : "L", &n, R.data(), &ld, &rinfo, 1);
                ASSERT_EQ(rinfo, 0);
                // The difference runs over the whole array, padding and the other triangle
                // included, so a stray write by either routine would count too.
                Mat e(F.size());
                for (size_t i = 0; i < e.size(); ++i)
                    e[i] = F[i] - R[i];
                EXPECT_LE(frob(e), 1e-12 * frob(R));
            }
            // cdpotf2 gives the same factor.
            Mat G = A;
            cdpotf2(vc, uplo, &n, G.data(), &ld, &info);
            ASSERT_EQ(info, 0);
            Mat g(F.size());
            for (size_t i = 0; i < g.size(); ++i)
                g[i] = F[i] - G[i];
            EXPECT_LE(frob(g), 1e-12 * frob(F));

            // cdpotrs solves A*X = B.
            int nrhs = 3, ldb = n + 1;
            Mat B(static_cast<size_t>(ldb) * nrhs);
            for (double &b : B)
                b = rng.uniform();
            Mat X = B;
            // Takes the factor left by cdpotrf, with the same uplo, and replaces the right-hand
            // sides in X by the solutions. B keeps the originals for the residual.
            cdpotrs(vc, uplo, &n, &nrhs, F.data(), &ld, X.data(), &ldb, &info);
            ASSERT_EQ(info, 0);
            for (int c = 0; c < nrhs; ++c)
                for (int i = 0; i < n; ++i) {
                    double s = 0.0;
                    // The min and max fold each index pair into the upper triangle, which is
                    // allowed because A is symmetric: i = 4, j = 1 reads A(1, 4).
                    for (int j = 0; j < n; ++j)
                        s += at(A, ld, std::min(i, j), std::max(i, j)) * at(X, ldb, j, c);
                    EXPECT_NEAR(s, at(B, ldb, i, c), 1e-10) << i;
                }
        }
}

TEST_P(DenseCholesky, FailuresAndInfo)
{
    // A singular second leading minor gives INFO 2; a third leading minor
    // that is not positive definite gives INFO 3, with its pivot left in
    // A(3, 3) and what follows untouched.
    for (int uplo : {1, 2}) {
        int n = 4, ld = 4, info = 0;
        // The leading 3 x 3 block is all ones. The first pivot is 1 and the second is 1 - 1*1 = 0,
        // which is not positive, so the factorization stops at column 2.
        Mat F = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1};
        cdpotrf(vc, uplo, &n, F.data(), &ld, &info);
        EXPECT_EQ(info, 2);
        // The pivots are 2, then 2 - 1/2 = 1.5, then 0.5 - 1/2 - 0.5*0.5/1.5 = -1/6, so the third
        // is the first to fail. The last diagonal entry, 1, is never reached.
        Mat S3 = {2, 1, 1, 0, 1, 2, 1, 0, 1, 1, 0.5, 0, 0, 0, 0, 1};
        F = S3;
        cdpotrf(vc, uplo, &n, F.data(), &ld, &info);
        EXPECT_EQ(info, 3);
        F = S3;
        cdpotf2(vc, uplo, &n, F.data(), &ld, &info);
        EXPECT_EQ(info, 3);
        // Indices are zero-based here, so this is the failed pivot, about -1/6. Entry (3, 3) on
        // the next line must still hold its input value.
        EXPECT_LE(F[2 + 2 * 4], 0.0);
        EXPECT_EQ(F[3 + 3 * 4], 1.0);
    }
    Mat S3 = {2, 1, 1, 0, 1, 2, 1, 0, 1, 1, 0.5, 0, 0, 0, 0, 1};
    int info = 0;
    // This routine takes the leading dimension and the order by value, in that order. S3 is
    // symmetric, so row addressing reads the same matrix.
    cdpofa(vc, S3.data(), 4, 4, &info);
    EXPECT_EQ(info, 3);

    // A failure in the second block counts from the first column: 66.
    for (int uplo : {1, 2}) {
        int n = 100, ld = 100;
        Mat A = spd(rng, n, ld);
        // Index 65 is column 66 when counted from one. The leading 65 x 65 block is still positive
        // definite, and elimination can only subtract squares from the -1, so no earlier or later
        // column can be the first to fail.
        at(A, ld, 65, 65) = -1.0;
        cdpotrf(vc, uplo, &n, A.data(), &ld, &info);
        EXPECT_EQ(info, 66);
    }

    // An infinite diagonal: cdpotf2 fails there, cdpofa does not.
    Mat D = {1, 0, 0, 0, kInf, 0, 0, 0, 1};
    int n = 3;
    Mat F = D;
    cdpotf2(vc, 1, &n, F.data(), &n, &info);
    EXPECT_EQ(info, 2);
    F = D;
    cdpofa(vc, F.data(), 3, 3, &info);
    // This only rules out a failure at the infinite entry; it does not pin down which value INFO
    // takes.
    EXPECT_NE(info, 2);

    // Argument errors.
    int neg = -1, lda1 = 1, two = 2;
    // A negative INFO gives the position of the bad argument, counted without the context: uplo 1,
    // n 2, the array 3, its leading dimension 4. With n = 3, a leading dimension of 1 is too
    // small.
    cdpotrf(vc, 0, &n, F.data(), &n, &info);
    EXPECT_EQ(info, -1);
    cdpotrf(vc, 1, &neg, F.data(), &n, &info);
    EXPECT_EQ(info, -2);
    cdpotrf(vc, 1, &n, F.data(), &lda1, &info);
    EXPECT_EQ(info, -4);
    cdpotf2(vc, 1, &n, F.data(), &lda1, &info);
    EXPECT_EQ(info, -4);
    // cdpotrs has more arguments, so the numbers shift: nrhs is 3, the factor's leading dimension
    // 5 and that of the right-hand sides 7.
    cdpotrs(vc, 3, &n, &two, F.data(), &n, F.data(), &n, &info);
    EXPECT_EQ(info, -1);
    cdpotrs(vc, 1, &neg, &two, F.data(), &n, F.data(), &n, &info);
    EXPECT_EQ(info, -2);
    cdpotrs(vc, 1, &n, &neg, F.data(), &n, F.data(), &n, &info);
    EXPECT_EQ(info, -3);
    cdpotrs(vc, 1, &n, &two, F.data(), &lda1, F.data(), &n, &info);
    EXPECT_EQ(info, -5);
    cdpotrs(vc, 1, &n, &two, F.data(), &n, F.data(), &lda1, &info);
    EXPECT_EQ(info, -7);
    // NRHS = 0 does nothing.
    int zero = 0;
    Mat B = {1, 2, 3};
    // D has an infinity on its diagonal, so a solve that did run would turn the 2 in B into 0.
    // Exact equality therefore shows that B was left alone.
    cdpotrs(vc, 1, &n, &zero, D.data(), &n, B.data(), &n, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(B, (Mat{1, 2, 3}));
    // Rejected arguments and failed pivots are reported through INFO alone; nothing may be written
    // to the context's output.
    EXPECT_EQ(vc.out, "");
}

TEST_P(DenseCholesky, LinpackCholesky)
{
    for (int n : {1, 4, 30}) {
        int ld = n + 1, info = -1;
        Mat A = spd(rng, n, ld);
        // Row addressing: A(i, j) at i*ld + j; symmetric, so the same array.
        Mat F = A;
        cdpofa(vc, F.data(), ld, n, &info);
        ASSERT_EQ(info, 0);
        // R upper in row addressing: R(i, j) = F[i*ld + j] for i <= j; A = R^T R.
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                double s = 0.0;
                // R(k, i) is zero for k > i, and j is at least i, so the sum can stop at i. For
                // (1, 2) it is F[1]*F[2] + F[ld+1]*F[ld+2].
                for (int k = 0; k <= i; ++k)
                    s += F[k * ld + i] * F[k * ld + j];
                EXPECT_NEAR(s, A[i * ld + j], 1e-10) << i << "," << j;
            }
    }
    int info = 7;
    // With order 0 the null array must not be touched, and the 7 stored before must be replaced by
    // 0.
    cdpofa(vc, nullptr, 1, 0, &info);
    EXPECT_EQ(info, 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, DenseCholesky, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // The returned text becomes part of the test name, so it must be
                             // unique for each parameter and hold only letters, digits or
                             // underscores.
                             return info.param == 0 ? std::string("OwnLoops") : std::string("Mkl");
                         });

TEST(DenseTriangular, TrtrsSolvesAndChecksTheDiagonal)
{
    Instance vc;
    Random rng(3);
    for (int uplo : {1, 2})
        for (int trans : {1, 2, 3})
            for (int diag : {1, 2}) {
                int n = 7, nrhs = 2, lda = 8, ldb = 9, info = -1;
                Mat A(static_cast<size_t>(lda) * n);
                // A large diagonal and small off-diagonal entries keep every solve well
                // conditioned. The opposite triangle and the padding row are filled as well, so
                // reading them by mistake changes the answer.
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < lda; ++i)
                        at(A, lda, i, j) = i == j ? 2.0 + rng.uniform(0, 1) : 0.3 * rng.uniform();
                Mat B(static_cast<size_t>(ldb) * nrhs);
                for (double &b : B)
                    b = rng.uniform();
                Mat X = B;
                cdtrtrs(vc, uplo, trans, diag, &n, &nrhs, A.data(), &lda, X.data(), &ldb, &info);
                ASSERT_EQ(info, 0);
                // op(A)*X = B on the triangle.
                for (int c = 0; c < nrhs; ++c)
                    for (int i = 0; i < n; ++i) {
                        double s = 0.0;
                        for (int j = 0; j < n; ++j) {
                            // (r, q) is the stored position of op(A)(i, j). With trans 2, i = 1
                            // and j = 4 it is (4, 1), which belongs to the lower triangle and is
                            // skipped for uplo 1.
                            int r = trans == 1 ? i : j, q = trans == 1 ? j : i;
                            bool inTriangle = uplo == 1 ? r <= q : r >= q;
                            if (!inTriangle)
                                continue;
                            // With diag 1 the diagonal counts as one whatever is stored. The
                            // stored values lie well away from 1, so a solve that used them would
                            // miss the tolerance.
                            double a = r == q && diag == 1 ? 1.0 : at(A, lda, r, q);
                            s += a * at(X, ldb, j, c);
                        }
                        EXPECT_NEAR(s, at(B, ldb, i, c), 1e-12);
                    }
            }
    // A zero on the diagonal: INFO k with DIAG 2, ignored with DIAG 1.
    Mat A = {1, 0, 0, 1, 0, 0, 1, 1, 3};
    Mat B = {1, 1, 1};
    int n = 3, one = 1, info = 0;
    // The columns of A are (1,0,0), (1,0,0) and (1,1,3), so the diagonal is 1, 0, 3 and INFO is 2.
    // B must come back unchanged, which requires the diagonal check to finish before any
    // substitution.
    cdtrtrs(vc, 1, 1, 2, &n, &one, A.data(), &n, B.data(), &n, &info);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(B, (Mat{1, 1, 1}));
    cdtrtrs(vc, 1, 1, 1, &n, &one, A.data(), &n, B.data(), &n, &info);
    EXPECT_EQ(info, 0);
    // Argument checks.
    int neg = -1, lda1 = 1;
    // Positions again count without the context: uplo, trans, diag, n, nrhs, array, its leading
    // dimension, right-hand sides, their leading dimension. That is why the last two checks expect
    // -7 and -9.
    cdtrtrs(vc, 0, 1, 1, &n, &one, A.data(), &n, B.data(), &n, &info);
    EXPECT_EQ(info, -1);
    cdtrtrs(vc, 1, 4, 1, &n, &one, A.data(), &n, B.data(), &n, &info);
    EXPECT_EQ(info, -2);
    cdtrtrs(vc, 1, 1, 3, &n, &one, A.data(), &n, B.data(), &n, &info);
    EXPECT_EQ(info, -3);
    cdtrtrs(vc, 1, 1, 1, &neg, &one, A.data(), &n, B.data(), &n, &info);
    EXPECT_EQ(info, -4);
    cdtrtrs(vc, 1, 1, 1, &n, &neg, A.data(), &n, B.data(), &n, &info);
    EXPECT_EQ(info, -5);
    cdtrtrs(vc, 1, 1, 1, &n, &one, A.data(), &lda1, B.data(), &n, &info);
    EXPECT_EQ(info, -7);
    cdtrtrs(vc, 1, 1, 1, &n, &one, A.data(), &n, B.data(), &lda1, &info);
    EXPECT_EQ(info, -9);
    EXPECT_EQ(vc.out, "");
}

TEST(DenseTriangular, TrslAllFourJobs)
{
    Instance vc;
    Random rng(8);
    int n = 6, ld = 7;
    Mat T(static_cast<size_t>(ld) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < ld; ++j)
            T[i * ld + j] = i == j ? 2.0 + rng.uniform(0, 1) : 0.3 * rng.uniform();
    auto t = [&](int i, int j) { return T[i * ld + j]; };  // row addressing
    for (int job : {0, 1, 10, 11}) {
        // The units digit of job selects the upper triangle and the tens digit the transpose, so
        // 10 means the lower triangle, transposed.
        bool upper = job % 10 != 0, transposed = job / 10 != 0;
        Mat b = rng.vector(n), x = b;
        int info = -1;
        cdtrsl(vc, T.data(), ld, n, x.data(), job, &info);
        ASSERT_EQ(info, 0);
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j) {
                int r = transposed ? j : i, c = transposed ? i : j;
                if (upper ? r <= c : r >= c)
                    s += t(r, c) * x[j];
            }
            EXPECT_NEAR(s, b[i], 1e-12) << "job " << job;
        }
    }
    // A zero first diagonal entry: INFO 1, B unchanged.
    Mat Z = T;
    Z[0] = 0.0;
    Mat b = {1, 2, 3, 4, 5, 6}, b0 = b;
    int info = 0;
    // Job 0 solves with the lower triangle, whose first step would divide by this zero entry. The
    // copy b0 shows that nothing was written before the failure was reported.
    cdtrsl(vc, Z.data(), ld, n, b.data(), 0, &info);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(b, b0);
    // With order 0 the zero in Z is never looked at, and INFO goes from 1 back to 0.
    cdtrsl(vc, Z.data(), ld, 0, b.data(), 0, &info);
    EXPECT_EQ(info, 0);
}

TEST(DenseLu, GefaMatchesDgetrfAndSolves)
{
    Instance vc;
    Random rng(11);
    const RefLapack &ref = RefLapack::get();
    ASSERT_NE(ref.dgetrf, nullptr) << "reference LAPACK not found at " << dense_test::kNetlibLapack;
    for (int n : {1, 2, 5, 40, 101}) {
        SCOPED_TRACE(::testing::Message() << "n=" << n);
        int ld = n + 2, info = -1;
        Mat A(static_cast<size_t>(ld) * n);  // row addressing: A(i, j) at i*ld + j
        // The diagonal is not enlarged here, so row interchanges really take place and the pivot
        // list is put to use.
        for (double &a : A)
            a = rng.uniform();
        Mat F = A;
        std::vector<int> ipvt(n, 0);
        cdgefa(vc, F.data(), ld, n, ipvt.data(), &info);
        ASSERT_EQ(info, 0);
        // Pivot indices count from one. At the last step there is no row below to swap with, so
        // the entry is n itself.
        EXPECT_EQ(ipvt[n - 1], n);
        if (ref.dgetrf != nullptr) {
            // The same matrix column-major for dgetrf.
            Mat C(static_cast<size_t>(n) * n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    C[i + static_cast<size_t>(j) * n] = A[i * ld + j];
            std::vector<int> piv(n);
            int rinfo = -1;
            ref.dgetrf(&n, &n, C.data(), &n, piv.data(), &rinfo);
            ASSERT_EQ(rinfo, 0);
            EXPECT_EQ(ipvt, piv);
            // U agrees; the multipliers below it are stored negated and, in
            // LINPACK, in the row order of their own elimination step (later
            // interchanges do not move them), so they are checked through the
            // solves below.
            for (int i = 0; i < n; ++i)
                for (int j = i; j < n; ++j) {
                    double theirs = C[i + static_cast<size_t>(j) * n];
                    // The tolerance is relative for entries above 1 in size and absolute below
                    // that, so tiny entries of U do not demand impossible accuracy.
                    EXPECT_NEAR(F[i * ld + j], theirs, 1e-12 * std::max(1.0, std::fabs(theirs)));
                }
        }
        for (int job : {0, 1}) {
            Mat b = rng.vector(n), x = b;
            // cdgesl returns no status, so it may only be called on a factor whose INFO was 0. Job
            // 0 solves with A and job 1 with its transpose; both use the same factor and pivots.
            cdgesl(vc, F.data(), ld, n, ipvt.data(), x.data(), job);
            for (int i = 0; i < n; ++i) {
                double s = 0.0;
                for (int j = 0; j < n; ++j)
                    s += (job == 0 ? A[i * ld + j] : A[j * ld + i]) * x[j];
                EXPECT_NEAR(s, b[i], 1e-9) << "job " << job << " row " << i;
            }
        }
    }
}

TEST(DenseLu, SingularAndEmpty)
{
    Instance vc;
    // Two zero pivots (columns 1 and 3 are zero): the later one is reported.
    int n = 3, info = 0;
    // By rows this is (0,1,0), (0,2,0), (0,3,0). Column 1 has no pivot, column 2 takes the 3, and
    // column 3 is left with zero, so INFO moves from 1 to 3.
    Mat A = {0, 1, 0, 0, 2, 0, 0, 3, 0};
    std::vector<int> ipvt(3, 0);
    cdgefa(vc, A.data(), 3, n, ipvt.data(), &info);
    EXPECT_EQ(info, 3);
    EXPECT_EQ(ipvt[2], 3);
    // N < 1 returns at once with INFO 0.
    info = 5;
    cdgefa(vc, nullptr, 1, 0, nullptr, &info);
    EXPECT_EQ(info, 0);
    cdgefa(vc, nullptr, 1, -3, nullptr, &info);
    EXPECT_EQ(info, 0);
    // There is no status to check; the calls only have to return without touching the null
    // pointers.
    cdgesl(vc, nullptr, 1, 0, nullptr, nullptr, 0);
    cdgesl(vc, nullptr, 1, -1, nullptr, nullptr, 1);
    // A NaN pivot counts as non-zero.
    Mat N = {std::numeric_limits<double>::quiet_NaN(), 1, 1, 1};
    std::vector<int> p2(2);
    int two = 2;
    cdgefa(vc, N.data(), 2, two, p2.data(), &info);
    // INFO 0 means only that no pivot was exactly zero, not that the factor is usable.
    EXPECT_EQ(info, 0);
    EXPECT_EQ(vc.out, "");
}

TEST(DenseLu, ProfilingCountsEachCall)
{
    Instance vc;
    vc->opt.debug = 1;
    Mat A = {4, 1, 2, 3};
    std::vector<int> ipvt(2);
    int info = 0;
    cdgefa(vc, A.data(), 2, 2, ipvt.data(), &info);
    Mat b = {1, 1};
    cdgesl(vc, A.data(), 2, 2, ipvt.data(), b.data(), 0);
    // One factorization plus one solve make 2, so despite its name the counter includes solves.
    EXPECT_EQ(vc->num_dense_factors, 2);
    Mat T = {2, 0, 1, 3};
    cdtrsl(vc, T.data(), 2, 2, b.data(), 1, &info);
    Mat S = {4, 2, 2, 5};
    cdpofa(vc, S.data(), 2, 2, &info);
    // The triangular solve and the Cholesky factorization add one each, 2 + 2 = 4; their numerical
    // results are not checked here.
    EXPECT_EQ(vc->num_dense_factors, 4);
    // N < 1 is not timed.
    cdgefa(vc, nullptr, 1, 0, nullptr, &info);
    EXPECT_EQ(vc->num_dense_factors, 4);
}

}  // namespace
