// The dense kernels against Debian's netlib reference CBLAS over a table of
// sizes, strides, transposes and scalars: once on the own loops (an unbound
// instance) and once on the MKL road (choice 1, the OpenBLAS stand-in).
// Agreement: max |ours - reference| <= 1e-13 * max(1, max |reference|).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dense_test_util.h"
#include "linalg/blas_kernels.h"
#include "mkl/mkl_cblas.h"

namespace {

using dense_test::Instance;
using dense_test::Random;
using dense_test::RefBlas;
using dense_test::relDiff;

// The bound is relative once the reference exceeds 1 and absolute below that: a largest reference
// value of 50 allows a difference of 5e-12, while 0.01 still allows 1e-13.
constexpr double kTol = 1e-13;
// Planted in outputs that a kernel must overwrite. In IEEE arithmetic 0 * NaN is NaN, so a kernel
// that scales by beta = 0 instead of assigning would leave NaN behind.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// CBLAS codes of the kernel codes.
int cTrans(int t) { return t == 1 ? 111 : 112; }
// Kernel code 1 is the upper triangle (CblasUpper), 2 the lower (CblasLower).
int cUplo(int u) { return u == 1 ? 121 : 122; }
// The order is reversed against the other mappings: kernel code 1 means a unit diagonal
// (CblasUnit, 132) and 2 a stored one (CblasNonUnit, 131).
int cDiag(int d) { return d == 1 ? 132 : 131; }
// Kernel code 1 puts the triangular matrix on the left of B, 2 on the right.
int cSide(int s) { return s == 1 ? 141 : 142; }

// Storage needed by a strided vector of n elements.
size_t span(int n, int inc) { return n <= 0 ? 1 : 1 + static_cast<size_t>(n - 1) * std::abs(inc == 0 ? 1 : inc); }

// A triangular (or packed) matrix that is safe to solve with: a diagonal of
// magnitude 2..3 and small off-diagonal entries.
std::vector<double> wellConditioned(Random &rng, int n, int ld)
{
    // Rows n to ld - 1 are padding below the matrix; the loop fills them too, so a kernel that
    // strays into them computes with nonzero data.
    std::vector<double> A(static_cast<size_t>(ld) * n);
    // Dividing by n keeps the sum of a row's off-diagonal entries from growing with the size, so
    // the solves in the dtpsv and dtrsm checks do not magnify rounding errors beyond kTol. That
    // matters most for the unit-diagonal cases, where the stored 2..3 is replaced by 1.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < ld; ++i)
            A[i + static_cast<size_t>(j) * ld] = i == j ? (rng.uniform() < 0 ? -1 : 1) * rng.uniform(2, 3)
                                                        : rng.uniform() / std::max(1, n);
    return A;
}

class DenseBlasReference : public ::testing::TestWithParam<int> {
protected:
    // A failed ASSERT here makes googletest skip the test body, so the tests can use ref without
    // checking it again. TearDown still runs in that case.
    void SetUp() override
    {
        ref = &RefBlas::get();
        // The reference is part of the test: without it the test fails
        // (package libblas3).
        ASSERT_NE(ref->handle, nullptr) << "netlib reference BLAS not found at " << dense_test::kNetlibBlas;
        // The two asserts after the bind stop the run if the instance did not take the MKL road;
        // otherwise the own loops could be tested twice under two names.
        if (GetParam() == 1) {
            vc.bind(1);
            ASSERT_EQ(vc->blasoption_used, 1);
            ASSERT_EQ(vc->blas_loaded, 1);
        }
        // Read after the bind, so that calls made while binding do not count as kernel calls. The
        // counter is compared as a difference because earlier tests may already have raised it.
        mklCallsBefore = vrnmkl::testCallCount();
    }
    void TearDown() override
    {
        // The own-loop road never reaches the MKL stand-in; the MKL road does.
        if (GetParam() == 0) {
            EXPECT_EQ(vrnmkl::testCallCount(), mklCallsBefore);
        } else {
            // The count covers the whole test body, so one call from one kernel is enough to
            // satisfy this.
            EXPECT_GT(vrnmkl::testCallCount(), mklCallsBefore);
        }
        // The argument combinations in these tables are meant to be valid, so a bad-parameter
        // warning in the output is a failure even when the numbers agree.
        EXPECT_EQ(vc.out, "");
    }

    Instance vc;
    const RefBlas *ref = nullptr;
    Random rng;
    int64_t mklCallsBefore = 0;
};

// For n = 0 span still returns 1, so data() points at a real element while the kernels get an
// empty vector.
const int kSizes1[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 13, 64, 101};
// With a negative stride BLAS starts at the far end of the storage: n = 3 and inc = -3 visit
// indexes 6, 3, 0, within the span of 1 + 2 * 3 = 7. The pointer passed is the start of the array
// in either direction.
const int kStrides[] = {1, 2, -1, -3};
const double kAlphas[] = {0.0, 1.0, -1.0, 0.37, 2.5};

// The results are compared as whole storage, gaps between strided elements included, so a write to
// a wrong position shows up as well as a wrong value.
TEST_P(DenseBlasReference, Level1)
{
    for (int n : kSizes1)
        for (int incx : kStrides)
            for (int incy : kStrides) {
                SCOPED_TRACE(::testing::Message() << "n=" << n << " incx=" << incx << " incy=" << incy);
                std::vector<double> x = rng.vector(span(n, incx)), y = rng.vector(span(n, incy));

                EXPECT_LE(relDiff(cddot(vc, n, x.data(), incx, y.data(), incy),
                                  ref->ddot(n, x.data(), incx, y.data(), incy)),
                          kTol);
                // These routines take x alone, so they are checked for one value of incy instead
                // of being repeated for each.
                if (incy == 1) {
                    // Negative strides stay in this comparison: netlib dasum returns 0 for them,
                    // and cdasum has to do the same.
                    EXPECT_LE(relDiff(cdasum(vc, n, x.data(), incx), ref->dasum(n, x.data(), incx)), kTol);
                    // cdnrm2 returns 0 for a stride of 0 or less, a rule that the rules test pins
                    // down, so just the positive strides are held against the reference.
                    if (incx > 0) {
                        EXPECT_LE(relDiff(cdnrm2(vc, n, x.data(), incx), ref->dnrm2(n, x.data(), incx)),
                                  kTol);
                        // An empty vector has no largest element to index. The CBLAS index is
                        // zero-based like that of cidamax, so the two compare without an offset.
                        if (n >= 1) {
                            EXPECT_EQ(cidamax(vc, n, x.data(), incx),
                                      static_cast<int>(ref->idamax(n, x.data(), incx)));
                        }
                    }
                }
                for (double alpha : kAlphas) {
                    // Both sides start from the same untouched y for each alpha, so an error for
                    // one scalar cannot leak into the next.
                    std::vector<double> a = y, b = y;
                    cdaxpy(vc, n, alpha, x.data(), incx, a.data(), incy);
                    ref->daxpy(n, alpha, x.data(), incx, b.data(), incy);
                    EXPECT_LE(relDiff(a, b), kTol) << "daxpy alpha=" << alpha;
                    if (incy == 1) {
                        std::vector<double> c = x, d = x;
                        cdscal(vc, n, alpha, c.data(), incx);
                        ref->dscal(n, alpha, d.data(), incx);
                        EXPECT_LE(relDiff(c, d), kTol) << "dscal alpha=" << alpha;
                        std::vector<double> e = x, f = x;
                        // Netlib has no routine of this name, so the result is held against d, the
                        // reference dscal output for the same x, alpha and stride.
                        cdscal_nnzint(vc, n, alpha, e.data(), incx);
                        EXPECT_LE(relDiff(e, d), kTol) << "dscal_nnzint alpha=" << alpha;
                    }
                }
                {
                    std::vector<double> a = y, b = y;
                    cdcopy(vc, n, x.data(), incx, a.data(), incy);
                    ref->dcopy(n, x.data(), incx, b.data(), incy);
                    // Copying and swapping do no arithmetic, so the results must match exactly and
                    // no tolerance applies.
                    EXPECT_EQ(a, b) << "dcopy";
                }
                {
                    std::vector<double> x1 = x, y1 = y, x2 = x, y2 = y;
                    cdswap(vc, n, x1.data(), incx, y1.data(), incy);
                    ref->dswap(n, x2.data(), incx, y2.data(), incy);
                    EXPECT_EQ(x1, x2) << "dswap x";
                    EXPECT_EQ(y1, y2) << "dswap y";
                }
            }
}

TEST_P(DenseBlasReference, Level1StrideZero)
{
    // A stride of 0 reuses one element (copy, dot, axpy, swap).
    std::vector<double> x = rng.vector(1), y = rng.vector(7);
    // With stride 0 the dot product becomes x[0] times the sum of the seven y values; x holds just
    // that one element, so any step along x would leave the array.
    EXPECT_LE(relDiff(cddot(vc, 7, x.data(), 0, y.data(), 1), ref->ddot(7, x.data(), 0, y.data(), 1)), kTol);
    std::vector<double> a = y, b = y;
    cdaxpy(vc, 7, 0.5, x.data(), 0, a.data(), 1);
    ref->daxpy(7, 0.5, x.data(), 0, b.data(), 1);
    EXPECT_LE(relDiff(a, b), kTol);
    a = y;
    b = y;
    cdcopy(vc, 7, x.data(), 0, a.data(), 1);
    ref->dcopy(7, x.data(), 0, b.data(), 1);
    EXPECT_EQ(a, b);
}

const int kDims[] = {1, 2, 3, 7, 16, 33};
const int kVecStrides[] = {1, -2, 3};
const double kAlphas2[] = {0.0, 1.0, -0.7};
// The three values stand for the separate cases of beta: 0 overwrites the output, 1 keeps it as it
// is, 0.5 scales it.
const double kBetas2[] = {0.0, 1.0, 0.5};

TEST_P(DenseBlasReference, Gemv)
{
    for (int trans : {1, 2})
        for (int m : kDims)
            for (int n : kDims)
                for (int extra : {0, 3})
                    for (int incx : kVecStrides)
                        for (int incy : kVecStrides)
                            for (double alpha : kAlphas2)
                                for (double beta : kBetas2) {
                                    // Thinning applies when both dimensions exceed 3, and it
                                    // depends on the loop values alone, so both roads run the same
                                    // cases. For m = 7, n = 16, extra = 0, incy = 1, a stride incx
                                    // = 3 gives 27 and is kept, while incx = 1 gives 25 and is
                                    // skipped.
                                    if ((m + n + incx + incy + extra) % 3 != 0 && m > 3 && n > 3)
                                        continue;  // thin out the largest part of the table
                                    SCOPED_TRACE(::testing::Message()
                                                 << "trans=" << trans << " m=" << m << " n=" << n << " lda+"
                                                 << extra << " incx=" << incx << " incy=" << incy
                                                 << " alpha=" << alpha << " beta=" << beta);
                                    int lda = m + extra;
                                    // m and n describe A as stored, so transposing swaps the
                                    // vector lengths: for m = 2 and n = 7, trans 2 needs 2
                                    // elements in x and 7 in y.
                                    int lenx = trans == 1 ? n : m, leny = trans == 1 ? m : n;
                                    std::vector<double> A = rng.vector(static_cast<size_t>(lda) * n);
                                    std::vector<double> x = rng.vector(span(lenx, incx));
                                    std::vector<double> y = rng.vector(span(leny, incy));
                                    if (beta == 0.0 && alpha != 0.0)
                                        for (double &v : y)
                                            v = kNaN;  // beta 0 overwrites y without reading it
                                    // Copied after the NaN fill so both sides start alike. Where
                                    // incy leaves gaps, these stay NaN in both vectors, and
                                    // relDiff is handed NaN at the same positions.
                                    std::vector<double> y2 = y;
                                    cdgemv(vc, trans, &m, &n, &alpha, A.data(), &lda, x.data(), &incx, &beta,
                                           y.data(), &incy);
                                    // Layout 102 is CblasColMajor, which matches the storage of
                                    // the kernels; 101 in the rowwise test is CblasRowMajor.
                                    ref->dgemv(102, cTrans(trans), m, n, alpha, A.data(), lda, x.data(), incx,
                                               beta, y2.data(), incy);
                                    EXPECT_LE(relDiff(y, y2), kTol);
                                }
}

TEST_P(DenseBlasReference, GemvRowwise)
{
    for (int trans : {1, 2})
        for (int m : kDims)
            for (int n : kDims)
                for (int incx : kVecStrides)
                    for (double beta : kBetas2) {
                        SCOPED_TRACE(::testing::Message() << "trans=" << trans << " m=" << m << " n=" << n
                                                          << " incx=" << incx << " beta=" << beta);
                        // Each row holds n entries and one padding slot: for m = 2 and n = 3 the
                        // stride is 4, and element (1, 2) lies at 1 * 4 + 2 = 6.
                        int lda = n + 1;  // row stride
                        int lenx = trans == 1 ? n : m, leny = trans == 1 ? m : n;
                        std::vector<double> A = rng.vector(static_cast<size_t>(lda) * m);
                        std::vector<double> x = rng.vector(span(lenx, incx));
                        std::vector<double> y = rng.vector(span(leny, 2)), y2 = y;
                        // The second m is the row count of the storage, followed by the row
                        // stride. A row count below m is refused as parameter 6, as the rules test
                        // shows.
                        cdgemv_rowwise(vc, trans, m, n, 0.8, A.data(), m, lda, x.data(), incx, beta, y.data(), 2);
                        ref->dgemv(101, cTrans(trans), m, n, 0.8, A.data(), lda, x.data(), incx, beta, y2.data(),
                                   2);
                        EXPECT_LE(relDiff(y, y2), kTol);
                    }
}

TEST_P(DenseBlasReference, TriangularMatrixVector)
{
    for (int uplo : {1, 2})
        for (int trans : {1, 2})
            for (int diag : {1, 2})
                for (int n : {1, 2, 5, 17})
                    for (int incx : kVecStrides) {
                        SCOPED_TRACE(::testing::Message() << "uplo=" << uplo << " trans=" << trans << " diag="
                                                          << diag << " n=" << n << " incx=" << incx);
                        int lda = n + 2;
                        std::vector<double> A = wellConditioned(rng, n, lda);
                        std::vector<double> x = rng.vector(span(n, incx));
                        // dtrmv
                        std::vector<double> a = x, b = x;
                        cdtrmv(vc, uplo, trans, diag, &n, A.data(), &lda, a.data(), &incx);
                        ref->dtrmv(102, cUplo(uplo), cTrans(trans), cDiag(diag), n, A.data(), lda, b.data(), incx);
                        EXPECT_LE(relDiff(a, b), kTol) << "dtrmv";
                        // dtpsv on the packed form of the same triangle
                        std::vector<double> Ap;
                        // Packs the triangle column by column without gaps, the order dtpsv
                        // expects. Upper with n = 3 gives A00, A01, A11, A02, A12, A22, which is
                        // n(n+1)/2 = 6 entries.
                        for (int j = 0; j < n; ++j)
                            for (int i = 0; i < n; ++i)
                                if ((uplo == 1 && i <= j) || (uplo == 2 && i >= j))
                                    Ap.push_back(A[i + static_cast<size_t>(j) * lda]);
                        // dtrmv has overwritten both vectors, so the solve starts again from the
                        // original x.
                        a = x;
                        b = x;
                        cdtpsv(vc, uplo, trans, diag, &n, Ap.data(), a.data(), &incx);
                        ref->dtpsv(102, cUplo(uplo), cTrans(trans), cDiag(diag), n, Ap.data(), b.data(), incx);
                        EXPECT_LE(relDiff(a, b), kTol) << "dtpsv";
                    }
}

TEST_P(DenseBlasReference, Ger)
{
    for (int m : kDims)
        for (int n : kDims)
            for (int incx : kVecStrides)
                for (int incy : kVecStrides)
                    for (double alpha : {1.0, -0.3}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "m=" << m << " n=" << n << " incx=" << incx << " incy=" << incy);
                        int lda = m + 1;
                        std::vector<double> A = rng.vector(static_cast<size_t>(lda) * n), A2 = A;
                        std::vector<double> x = rng.vector(span(m, incx)), y = rng.vector(span(n, incy));
                        // With a positive incy this is the multiplier of column 0. With incy = -2
                        // the vector runs backwards, so y[0] belongs to the last column, n - 1.
                        y[0] = 0.0;  // a zero multiplier skips its column
                        cdger(vc, &m, &n, &alpha, x.data(), &incx, y.data(), &incy, A.data(), &lda);
                        ref->dger(102, m, n, alpha, x.data(), incx, y.data(), incy, A2.data(), lda);
                        EXPECT_LE(relDiff(A, A2), kTol);
                    }
}

TEST_P(DenseBlasReference, SymmetricPackedAndBand)
{
    for (int uplo : {1, 2})
        for (int n : {1, 2, 4, 9, 20})
            for (int incx : kVecStrides)
                for (double alpha : kAlphas2)
                    for (double beta : kBetas2) {
                        SCOPED_TRACE(::testing::Message() << "uplo=" << uplo << " n=" << n << " incx=" << incx
                                                          << " alpha=" << alpha << " beta=" << beta);
                        // The two vectors are walked in opposite directions, which exposes a
                        // kernel that applies one start offset to both. Their magnitudes agree, so
                        // span gives x and y equal storage.
                        int incy = -incx;
                        std::vector<double> Ap = rng.vector(static_cast<size_t>(n) * (n + 1) / 2);
                        std::vector<double> x = rng.vector(span(n, incx)), y = rng.vector(span(n, incy));
                        std::vector<double> a = y, b = y;
                        cdspmv(vc, uplo, &n, &alpha, Ap.data(), x.data(), &incx, &beta, a.data(), &incy);
                        ref->dspmv(102, cUplo(uplo), n, alpha, Ap.data(), x.data(), incx, beta, b.data(), incy);
                        EXPECT_LE(relDiff(a, b), kTol) << "dspmv";
                        // k may exceed n - 1, for example n = 2 with k = 10; the band array then
                        // has slots that correspond to no matrix element, and these must not
                        // affect the result.
                        for (int k : {0, 1, 3, 10})
                            for (int extra : {0, 2}) {
                                int lda = k + 1 + extra;
                                std::vector<double> band = rng.vector(static_cast<size_t>(lda) * n);
                                a = y;
                                b = y;
                                cdsbmv(vc, uplo, &n, &k, &alpha, band.data(), &lda, x.data(), &incx, &beta,
                                       a.data(), &incy);
                                ref->dsbmv(102, cUplo(uplo), n, k, alpha, band.data(), lda, x.data(), incx, beta,
                                           b.data(), incy);
                                EXPECT_LE(relDiff(a, b), kTol) << "dsbmv k=" << k << " lda=" << lda;
                            }
                    }
}

const int kDims3[] = {1, 3, 8, 17};

TEST_P(DenseBlasReference, Gemm)
{
    for (int ta : {1, 2})
        for (int tb : {1, 2})
            for (int m : kDims3)
                for (int n : kDims3)
                    for (int k : {0, 1, 5, 17})
                        for (double alpha : kAlphas2)
                            for (double beta : kBetas2) {
                                SCOPED_TRACE(::testing::Message() << "ta=" << ta << " tb=" << tb << " m=" << m
                                                                  << " n=" << n << " k=" << k << " alpha=" << alpha
                                                                  << " beta=" << beta);
                                // op(A) is m x k and op(B) is k x n, so the stored row counts
                                // depend on the transposes. For ta = 2, tb = 1, m = 3, n = 8, k =
                                // 5 this gives lda = 6, ldb = 7, ldc = 4. The padding also keeps
                                // lda and ldb at least 1 when k = 0, as the BLAS argument checks
                                // demand.
                                int lda = (ta == 1 ? m : k) + 1, ldb = (tb == 1 ? k : n) + 2, ldc = m + 1;
                                // The extra element keeps the vector from being empty when k = 0,
                                // so data() still points at storage.
                                std::vector<double> A = rng.vector(static_cast<size_t>(lda) * (ta == 1 ? k : m) + 1);
                                std::vector<double> B = rng.vector(static_cast<size_t>(ldb) * (tb == 1 ? n : k) + 1);
                                std::vector<double> C = rng.vector(static_cast<size_t>(ldc) * n);
                                // Unlike in the Gemv test, the fill also covers alpha = 0, where C
                                // must become zero whatever it held. The padding row below C stays
                                // NaN on both sides.
                                if (beta == 0.0)
                                    for (double &v : C)
                                        v = kNaN;  // C := 0 or alpha*op(A)*op(B) without reading C
                                std::vector<double> C2 = C;
                                cdgemm(vc, ta, tb, &m, &n, &k, &alpha, A.data(), &lda, B.data(), &ldb, &beta,
                                       C.data(), &ldc);
                                ref->dgemm(102, cTrans(ta), cTrans(tb), m, n, k, alpha, A.data(), lda, B.data(),
                                           ldb, beta, C2.data(), ldc);
                                EXPECT_LE(relDiff(C, C2), kTol);
                            }
}

TEST_P(DenseBlasReference, TriangularMatrixMatrix)
{
    for (int side : {1, 2})
        for (int uplo : {1, 2})
            for (int trans : {1, 2})
                for (int diag : {1, 2})
                    for (int m : {1, 4, 13})
                        for (int n : {1, 4, 13})
                            for (double alpha : {0.0, 1.0, -1.5}) {
                                SCOPED_TRACE(::testing::Message()
                                             << "side=" << side << " uplo=" << uplo << " trans=" << trans
                                             << " diag=" << diag << " m=" << m << " n=" << n << " alpha=" << alpha);
                                // A is square with the order of the side it multiplies: m on the
                                // left, n on the right. B is m x n in either case.
                                int na = side == 1 ? m : n, lda = na + 1, ldb = m + 2;
                                std::vector<double> A = wellConditioned(rng, na, lda);
                                std::vector<double> B = rng.vector(static_cast<size_t>(ldb) * n);
                                std::vector<double> a = B, b = B;
                                cdtrmm(vc, side, uplo, trans, diag, &m, &n, &alpha, A.data(), &lda, a.data(), &ldb);
                                ref->dtrmm(102, cSide(side), cUplo(uplo), cTrans(trans), cDiag(diag), m, n, alpha,
                                           A.data(), lda, b.data(), ldb);
                                EXPECT_LE(relDiff(a, b), kTol) << "dtrmm";
                                // dtrmm works in place, so B is restored; the solve is compared on
                                // the original right-hand side, not on the product.
                                a = B;
                                b = B;
                                cdtrsm(vc, side, uplo, trans, diag, &m, &n, &alpha, A.data(), &lda, a.data(), &ldb);
                                ref->dtrsm(102, cSide(side), cUplo(uplo), cTrans(trans), cDiag(diag), m, n, alpha,
                                           A.data(), lda, b.data(), ldb);
                                EXPECT_LE(relDiff(a, b), kTol) << "dtrsm";
                            }
}

TEST_P(DenseBlasReference, Syrk)
{
    for (int uplo : {1, 2})
        for (int trans : {1, 2})
            for (int n : kDims3)
                for (int k : {0, 1, 6, 17})
                    for (double alpha : kAlphas2)
                        for (double beta : kBetas2) {
                            SCOPED_TRACE(::testing::Message() << "uplo=" << uplo << " trans=" << trans << " n=" << n
                                                              << " k=" << k << " alpha=" << alpha << " beta=" << beta);
                            // op(A) is n x k, so A has n stored rows without transpose and k with
                            // it: trans = 2, n = 8, k = 6 gives lda = 7 and 8 columns.
                            int lda = (trans == 1 ? n : k) + 1, ldc = n + 1;
                            std::vector<double> A = rng.vector(static_cast<size_t>(lda) * (trans == 1 ? k : n) + 1);
                            std::vector<double> C = rng.vector(static_cast<size_t>(ldc) * n), C2 = C;
                            cdsyrk(vc, uplo, trans, &n, &k, &alpha, A.data(), &lda, &beta, C.data(), &ldc);
                            ref->dsyrk(102, cUplo(uplo), cTrans(trans), n, k, alpha, A.data(), lda, beta, C2.data(),
                                       ldc);
                            // C is filled in both triangles and compared in full, so the triangle
                            // not named by uplo must come out as the reference leaves it, namely
                            // unchanged.
                            EXPECT_LE(relDiff(C, C2), kTol);
                        }
}

INSTANTIATE_TEST_SUITE_P(Roads, DenseBlasReference, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // googletest accepts letters, digits and underscores in these names
                             // and needs them to be unique. They end the full test name, as in
                             // Roads/DenseBlasReference.Gemm/Mkl, which a filter can select.
                             return info.param == 0 ? std::string("OwnLoops") : std::string("Mkl");
                         });

}  // namespace
