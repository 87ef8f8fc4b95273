// The observable rules of the dense kernels' own loops (levels 1 to 3):
// quick returns, NaN and zero-multiplier rules, the special values of cdnrm2
// and cidamax, the bad-parameter warnings, and the debug-1 profiling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/timers.h"
#include "dense_test_util.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_factor.h"

namespace {

using dense_test::Instance;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DenseBlasRules, Nrm2SpecialValues)
{
    Instance vc;
    double v34[] = {3.0, 4.0};
    EXPECT_DOUBLE_EQ(cdnrm2(vc, 2, v34, 1), 5.0);
    double one[] = {-2.0};
    EXPECT_EQ(cdnrm2(vc, 1, one, 1), 2.0);
    double nan3[] = {1.0, kNaN, 2.0};
    EXPECT_EQ(cdnrm2(vc, 3, nan3, 1), 1e100);
    double inf1[] = {kInf, 1.0};
    EXPECT_EQ(cdnrm2(vc, 2, inf1, 1), kInf);
    double inf2[] = {kInf, kInf};
    EXPECT_EQ(cdnrm2(vc, 2, inf2, 1), 1e100);
    EXPECT_EQ(cdnrm2(vc, 2, v34, 0), 0.0);
    EXPECT_EQ(cdnrm2(vc, 0, v34, 1), 0.0);
    EXPECT_EQ(cdnrm2(vc, 2, v34, -1), 0.0);
    double nanOne[] = {kNaN};
    EXPECT_TRUE(std::isnan(cdnrm2(vc, 1, nanOne, 1)));  // n = 1: |x0| whatever x0 is
    double zeros[] = {0.0, 0.0, 0.0};
    EXPECT_EQ(cdnrm2(vc, 3, zeros, 1), 0.0);
}

TEST(DenseBlasRules, IdamaxSpecialValues)
{
    Instance vc;
    double tie[] = {1.0, -3.0, 3.0};
    EXPECT_EQ(cidamax(vc, 3, tie, 1), 1);
    double one[] = {5.0};
    EXPECT_EQ(cidamax(vc, 1, one, 1), 0);
    double nanFirst[] = {kNaN, 5.0};
    EXPECT_EQ(cidamax(vc, 2, nanFirst, 1), 0);
    double nanLater[] = {1.0, kNaN, -2.0};
    EXPECT_EQ(cidamax(vc, 3, nanLater, 1), 2);
    double strided[] = {1.0, 100.0, -2.0, 100.0, 7.0};
    EXPECT_EQ(cidamax(vc, 3, strided, 2), 2);
    EXPECT_EQ(cidamax(vc, 3, strided, 0), 0);
    EXPECT_EQ(cidamax(vc, 0, strided, 1), 0);
}

TEST(DenseBlasRules, Level1QuickReturns)
{
    Instance vc;
    double x[] = {1.0, -2.0, 3.0}, y[] = {kNaN, 1.0, 2.0};
    cdaxpy(vc, 3, 0.0, x, 1, y, 1);  // alpha 0 leaves a NaN in y alone
    EXPECT_TRUE(std::isnan(y[0]));
    EXPECT_EQ(cdasum(vc, 3, x, 0), 0.0);
    EXPECT_EQ(cdasum(vc, 3, x, -1), 0.0);
    EXPECT_EQ(cddot(vc, 0, x, 1, y, 1), 0.0);
    double s[] = {1.0, 2.0};
    cdscal(vc, 2, 5.0, s, 0);
    cdscal(vc, 2, 5.0, s, -1);
    cdscal_nnzint(vc, 0, 5.0, s, 1);
    EXPECT_EQ(s[0], 1.0);
    EXPECT_EQ(s[1], 2.0);
    cdscal_nnzint(vc, 2, 5.0, s, 1);
    EXPECT_EQ(s[1], 10.0);
    EXPECT_EQ(vc.out, "");
}

TEST(DenseBlasRules, GemvBetaAndZeroMultipliers)
{
    Instance vc;
    // 2 x 2, column-major.
    double A[] = {1.0, 2.0, 3.0, 4.0};
    double x[] = {1.0, 1.0};
    double y[] = {kNaN, kNaN};
    int m = 2, n = 2, lda = 2, inc = 1;
    double alpha = 1.0, beta = 0.0;
    cdgemv(vc, 1, &m, &n, &alpha, A, &lda, x, &inc, &beta, y, &inc);
    EXPECT_EQ(y[0], 4.0);
    EXPECT_EQ(y[1], 6.0);

    // alpha 0 and beta 1: nothing is read (null matrix and vector).
    alpha = 0.0;
    beta = 1.0;
    cdgemv(vc, 1, &m, &n, &alpha, nullptr, &lda, nullptr, &inc, &beta, y, &inc);
    EXPECT_EQ(y[0], 4.0);

    // A zero element of x skips its column, NaN included.
    double Anan[] = {1.0, 2.0, kNaN, kInf};
    double x0[] = {2.0, 0.0};
    alpha = 1.0;
    beta = 0.0;
    cdgemv(vc, 1, &m, &n, &alpha, Anan, &lda, x0, &inc, &beta, y, &inc);
    EXPECT_EQ(y[0], 2.0);
    EXPECT_EQ(y[1], 4.0);

    // Row-major, transposed: A is 2 x 3, y = A^T x has 3 elements.
    double R[] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    double xr[] = {1.0, -1.0};
    double yr[] = {9.0, 9.0, 9.0};
    cdgemv_rowwise(vc, 2, 2, 3, 1.0, R, 2, 3, xr, 1, 0.0, yr, 1);
    EXPECT_EQ(yr[0], -3.0);
    EXPECT_EQ(yr[1], -3.0);
    EXPECT_EQ(yr[2], -3.0);
    EXPECT_EQ(vc.out, "");
}

TEST(DenseBlasRules, SbmvDiagonalBand)
{
    Instance vc;
    double d[] = {2.0, -3.0, 0.5};
    double x[] = {1.0, 2.0, 4.0};
    double y[] = {kNaN, kNaN, kNaN};
    int n = 3, k = 0, lda = 1, inc = 1;
    double alpha = 1.0, beta = 0.0;
    cdsbmv(vc, 1, &n, &k, &alpha, d, &lda, x, &inc, &beta, y, &inc);
    EXPECT_EQ(y[0], 2.0);
    EXPECT_EQ(y[1], -6.0);
    EXPECT_EQ(y[2], 2.0);
}

TEST(DenseBlasRules, GerAndTrmvZeroTests)
{
    Instance vc;
    double A[] = {1.0, 1.0, kNaN, kNaN};
    double x[] = {1.0, 2.0}, y[] = {1.0, 0.0};
    int m = 2, n = 2, inc = 1, lda = 2;
    double alpha = 1.0;
    cdger(vc, &m, &n, &alpha, x, &inc, y, &inc, A, &lda);
    EXPECT_EQ(A[0], 2.0);
    EXPECT_EQ(A[1], 3.0);
    EXPECT_TRUE(std::isnan(A[2]));  // untouched column

    // Upper triangular, no transpose: a zero x(j) skips column j.
    double T[] = {2.0, 0.0, kNaN, 3.0};
    double v[] = {1.0, 0.0};
    cdtrmv(vc, 1, 1, 2, &n, T, &lda, v, &inc);
    EXPECT_EQ(v[0], 2.0);
    EXPECT_EQ(v[1], 0.0);
}

TEST(DenseBlasRules, GemmRules)
{
    Instance vc;
    int m = 2, n = 2, k = 0, ld = 2;
    double C[] = {1.0, 2.0, 3.0, 4.0};
    double alpha = 2.0, beta = 1.0;
    // k = 0, beta = 1: quick return (A and B never read).
    cdgemm(vc, 1, 1, &m, &n, &k, &alpha, nullptr, &ld, nullptr, &ld, &beta, C, &ld);
    EXPECT_EQ(C[3], 4.0);
    beta = 0.5;
    cdgemm(vc, 1, 1, &m, &n, &k, &alpha, nullptr, &ld, nullptr, &ld, &beta, C, &ld);
    EXPECT_EQ(C[0], 0.5);
    EXPECT_EQ(C[3], 2.0);

    // alpha 0, beta 0: C := 0 even where it held NaN.
    double Cn[] = {kNaN, kNaN, kNaN, kNaN};
    alpha = 0.0;
    beta = 0.0;
    k = 2;
    double A[] = {1, 2, 3, 4}, B[] = {1, 2, 3, 4};
    cdgemm(vc, 1, 1, &m, &n, &k, &alpha, A, &ld, B, &ld, &beta, Cn, &ld);
    for (double c : Cn)
        EXPECT_EQ(c, 0.0);

    // A zero element of B skips the matching column of A.
    double Anan[] = {1.0, 1.0, kNaN, kNaN};
    double Bz[] = {1.0, 0.0, 2.0, 0.0};
    alpha = 1.0;
    cdgemm(vc, 1, 1, &m, &n, &k, &alpha, Anan, &ld, Bz, &ld, &beta, Cn, &ld);
    EXPECT_EQ(Cn[0], 1.0);
    EXPECT_EQ(Cn[2], 2.0);

    // trans 3 is refused by dgemm (argument 1) and accepted as 2 by dsyrk.
    cdgemm(vc, 3, 1, &m, &n, &k, &alpha, A, &ld, B, &ld, &beta, Cn, &ld);
    EXPECT_EQ(vc.out, "WARNING:  Bad parameter for dgemm: 1\n");
    EXPECT_EQ(Cn[0], 1.0);
    double S3[] = {0, 0, 0, 0}, S2[] = {0, 0, 0, 0};
    cdsyrk(vc, 1, 3, &n, &k, &alpha, A, &ld, &beta, S3, &ld);
    cdsyrk(vc, 1, 2, &n, &k, &alpha, A, &ld, &beta, S2, &ld);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(S3[i], S2[i]);
}

TEST(DenseBlasRules, TriangularSolveAndSyrkTriangle)
{
    Instance vc;
    // Upper 2 x 2: [2 1; 0 4]; solve A x = b for b = (4, 8): x = (1, 2).
    double A[] = {2.0, kNaN, 1.0, 4.0};
    double B[] = {4.0, 8.0};
    int m = 2, n = 1, lda = 2, ldb = 2;
    double alpha = 1.0;
    cdtrsm(vc, 1, 1, 1, 2, &m, &n, &alpha, A, &lda, B, &ldb);
    EXPECT_EQ(B[0], 1.0);
    EXPECT_EQ(B[1], 2.0);
    // Unit diagonal: the stored diagonal is ignored: x = (4 - 8, 8).
    double B1[] = {4.0, 8.0};
    cdtrsm(vc, 1, 1, 1, 1, &m, &n, &alpha, A, &lda, B1, &ldb);
    EXPECT_EQ(B1[0], -4.0);
    EXPECT_EQ(B1[1], 8.0);

    // dsyrk with uplo 2 leaves the strict upper triangle alone.
    double X[] = {1.0, 2.0, 3.0, 4.0};
    double C[] = {0.0, 0.0, -99.0, 0.0};
    int nn = 2, k = 2, ld = 2;
    double beta = 0.0;
    cdsyrk(vc, 2, 1, &nn, &k, &alpha, X, &ld, &beta, C, &ld);
    EXPECT_EQ(C[2], -99.0);
    EXPECT_EQ(C[0], 10.0);
    EXPECT_EQ(C[1], 14.0);
    EXPECT_EQ(C[3], 20.0);
}

// Each bad argument prints its number and leaves the outputs unchanged.
TEST(DenseBlasRules, BadParameterWarnings)
{
    Instance vc;
    std::vector<double> A(64, 1.0), x(16, 1.0), y(16, 7.0);
    const std::vector<double> y0 = y, A0 = A;
    double one = 1.0;
    auto expectWarning = [&](const char *routine, int arg) {
        EXPECT_EQ(vc.out, std::string("WARNING:  Bad parameter for ") + routine + ": " + std::to_string(arg) + "\n");
        EXPECT_EQ(y, y0);
        EXPECT_EQ(A, A0);
        vc.out.clear();
    };
    int m = 3, n = 2, lda = 2, inc = 1, zero = 0, neg = -1, k = 1;
    // dgemv, m = 3, n = 2, lda = 2: argument 6.
    cdgemv(vc, 1, &m, &n, &one, A.data(), &lda, x.data(), &inc, &one, y.data(), &inc);
    expectWarning("dgemv", 6);
    lda = 3;
    cdgemv(vc, 4, &m, &n, &one, A.data(), &lda, x.data(), &inc, &one, y.data(), &inc);
    expectWarning("dgemv", 1);
    cdgemv(vc, 1, &neg, &n, &one, A.data(), &lda, x.data(), &inc, &one, y.data(), &inc);
    expectWarning("dgemv", 2);
    cdgemv(vc, 1, &m, &neg, &one, A.data(), &lda, x.data(), &inc, &one, y.data(), &inc);
    expectWarning("dgemv", 3);
    cdgemv(vc, 1, &m, &n, &one, A.data(), &lda, x.data(), &zero, &one, y.data(), &inc);
    expectWarning("dgemv", 8);
    cdgemv(vc, 1, &m, &n, &one, A.data(), &lda, x.data(), &inc, &one, y.data(), &zero);
    expectWarning("dgemv", 11);
    // An empty problem with a bad leading dimension returns silently.
    int lda0 = 0;
    cdgemv(vc, 1, &m, &zero, &one, A.data(), &lda0, x.data(), &inc, &one, y.data(), &inc);
    EXPECT_EQ(vc.out, "");

    cdgemv_rowwise(vc, 3, 3, 2, 1.0, A.data(), 3, 2, x.data(), 1, 1.0, y.data(), 1);
    expectWarning("dgemv", 1);
    cdgemv_rowwise(vc, 1, 3, 2, 1.0, A.data(), 2, 2, x.data(), 1, 1.0, y.data(), 1);
    expectWarning("dgemv", 6);

    cdtpsv(vc, 3, 1, 1, &n, A.data(), y.data(), &inc);
    expectWarning("dtpsv", 1);
    cdtpsv(vc, 1, 4, 1, &n, A.data(), y.data(), &inc);
    expectWarning("dtpsv", 2);
    cdtpsv(vc, 1, 1, 0, &n, A.data(), y.data(), &inc);
    expectWarning("dtpsv", 3);
    cdtpsv(vc, 1, 1, 1, &neg, A.data(), y.data(), &inc);
    expectWarning("dtpsv", 4);
    cdtpsv(vc, 1, 1, 1, &n, A.data(), y.data(), &zero);
    expectWarning("dtpsv", 7);

    int lda1 = 1;
    cdtrmv(vc, 1, 1, 2, &n, A.data(), &lda1, y.data(), &inc);
    expectWarning("dtrmv", 6);
    cdtrmv(vc, 1, 1, 2, &n, A.data(), &lda, y.data(), &zero);
    expectWarning("dtrmv", 8);

    cdger(vc, &m, &n, &one, x.data(), &inc, x.data(), &inc, A.data(), &lda1);
    expectWarning("dger", 9);
    cdger(vc, &m, &n, &one, x.data(), &zero, x.data(), &inc, A.data(), &lda);
    expectWarning("dger", 5);
    cdger(vc, &m, &n, &one, x.data(), &inc, x.data(), &zero, A.data(), &lda);
    expectWarning("dger", 7);

    cdspmv(vc, 0, &n, &one, A.data(), x.data(), &inc, &one, y.data(), &inc);
    expectWarning("dspmv", 1);
    cdspmv(vc, 1, &n, &one, A.data(), x.data(), &inc, &one, y.data(), &zero);
    expectWarning("dspmv", 9);

    cdsbmv(vc, 1, &n, &neg, &one, A.data(), &lda, x.data(), &inc, &one, y.data(), &inc);
    expectWarning("dsbmv", 3);
    cdsbmv(vc, 1, &n, &k, &one, A.data(), &lda1, x.data(), &inc, &one, y.data(), &inc);
    expectWarning("dsbmv", 6);

    int ldc1 = 1;
    cdgemm(vc, 1, 4, &m, &n, &k, &one, A.data(), &lda, A.data(), &lda, &one, y.data(), &lda);
    expectWarning("dgemm", 2);
    cdgemm(vc, 1, 1, &m, &n, &neg, &one, A.data(), &lda, A.data(), &lda, &one, y.data(), &lda);
    expectWarning("dgemm", 5);
    cdgemm(vc, 1, 1, &m, &n, &k, &one, A.data(), &lda1, A.data(), &lda, &one, y.data(), &lda);
    expectWarning("dgemm", 8);
    cdgemm(vc, 1, 2, &m, &n, &k, &one, A.data(), &lda, A.data(), &lda1, &one, y.data(), &lda);
    expectWarning("dgemm", 10);
    cdgemm(vc, 1, 1, &m, &n, &k, &one, A.data(), &lda, A.data(), &lda, &one, y.data(), &ldc1);
    expectWarning("dgemm", 13);

    cdtrmm(vc, 3, 1, 1, 1, &m, &n, &one, A.data(), &lda, y.data(), &lda);
    expectWarning("dtrmm", 1);
    cdtrsm(vc, 1, 1, 1, 1, &m, &n, &one, A.data(), &lda1, y.data(), &lda);
    expectWarning("dtrsm", 9);
    cdtrsm(vc, 2, 1, 1, 1, &m, &n, &one, A.data(), &lda1, y.data(), &lda);
    expectWarning("dtrsm", 9);
    cdtrsm(vc, 1, 1, 1, 1, &m, &n, &one, A.data(), &lda, y.data(), &lda1);
    expectWarning("dtrsm", 11);

    cdsyrk(vc, 1, 4, &n, &k, &one, A.data(), &lda, &one, y.data(), &lda);
    expectWarning("dsyrk", 2);
    cdsyrk(vc, 1, 2, &n, &m, &one, A.data(), &lda1, &one, y.data(), &lda);
    expectWarning("dsyrk", 7);
    cdsyrk(vc, 1, 1, &m, &k, &one, A.data(), &lda, &one, y.data(), &lda1);
    expectWarning("dsyrk", 10);
}

// Under debug 1 every kernel call past its quick return is counted and timed
// in slot 8; quick returns are neither. Dense factorisations count in slot 9.
TEST(DenseBlasRules, ProfilingUnderDebugOne)
{
    Instance vc;
    std::vector<double> x(200000, 1.0), y(200000, 2.0);
    vc->opt.debug = 0;
    cdaxpy(vc, 3, 1.0, x.data(), 1, y.data(), 1);
    EXPECT_EQ(vc->num_blas_calls, 0);

    vc->opt.debug = 1;
    float slot8 = vc->timers->wall_sum[VRN_WT_BLAS];
    cdaxpy(vc, 0, 1.0, x.data(), 1, y.data(), 1);     // quick return
    cdaxpy(vc, 3, 0.0, x.data(), 1, y.data(), 1);     // quick return
    EXPECT_EQ(cidamax(vc, 1, x.data(), 1), 0);        // quick return
    EXPECT_EQ(vc->num_blas_calls, 0);
    EXPECT_EQ(vc->timers->wall_sum[VRN_WT_BLAS], slot8);

    double one[] = {-2.0};
    EXPECT_EQ(cdnrm2(vc, 1, one, 1), 2.0);  // n = 1 is timed like any other call
    EXPECT_EQ(vc->num_blas_calls, 1);
    for (int rep = 0; rep < 20; ++rep)
        cddot(vc, 200000, x.data(), 1, y.data(), 1);
    EXPECT_EQ(vc->num_blas_calls, 21);
    EXPECT_GT(vc->timers->wall_sum[VRN_WT_BLAS], slot8);

    // A bad argument is still a call past the quick return.
    int m = 3, n = 2, lda = 2, inc = 1;
    double a = 1.0;
    cdgemv(vc, 1, &m, &n, &a, x.data(), &lda, x.data(), &inc, &a, y.data(), &inc);
    EXPECT_EQ(vc->num_blas_calls, 22);

    // Debug 2 does not profile.
    vc->opt.debug = 2;
    cddot(vc, 3, x.data(), 1, y.data(), 1);
    EXPECT_EQ(vc->num_blas_calls, 22);

    // A timed factorisation: one dense call, its kernels counted as BLAS calls.
    vc->opt.debug = 1;
    int N = 3, info = -1;
    double S[] = {4, 2, 0, 2, 5, 1, 0, 1, 3};
    float slot9 = vc->timers->wall_sum[VRN_WT_DENSE_FACTOR];
    cdpotrf(vc, 1, &N, S, &N, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(vc->num_dense_factors, 1);
    EXPECT_GT(vc->num_blas_calls, 22);
    EXPECT_GE(vc->timers->wall_sum[VRN_WT_DENSE_FACTOR], slot9);
    // An argument error or N = 0 is not timed.
    int zeroN = 0;
    cdpotrf(vc, 1, &zeroN, S, &N, &info);
    cdpotrf(vc, 3, &N, S, &N, &info);
    EXPECT_EQ(info, -1);
    EXPECT_EQ(vc->num_dense_factors, 1);
}

}  // namespace
