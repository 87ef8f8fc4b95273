// The MKL CBLAS stand-in over OpenBLAS (see mkl_cblas.h).
#include "mkl/mkl_cblas.h"

#include <cblas.h>

#include <cstdint>

namespace vrnmkl {

namespace {

// One counter per thread, so calls made on other threads do not show up in a thread's count.
thread_local int64_t callsOnThread = 0;

// The accepted range is symmetric and leaves out INT32_MIN, whose negation does not fit in 32
// bits.
constexpr MKL_INT kIntMax = INT32_MAX;

// A count, leading dimension or code that OpenBLAS can take as a 32-bit int.
inline bool fits(MKL_INT v) { return v >= -kIntMax && v <= kIntMax; }

// A strided vector of n elements whose far end OpenBLAS can address with
// 32-bit arithmetic: it forms (n - 1) * inc in int for negative strides.
inline bool fitsVector(MKL_INT n, MKL_INT inc)
{
    // Must come first: it keeps the negation and the subtraction below far from the 64-bit limits.
    if (!fits(n) || !fits(inc))
        return false;
    MKL_INT absInc = inc < 0 ? -inc : inc;
    // Dividing avoids forming a product that could overflow, and n <= 1 is tested first so that n
    // = 1 does not divide by zero. For n = 1001 the limit is 2147483647 / 1000, so a stride of
    // 2147483 passes and 2147484 is refused.
    return n <= 1 || absInc <= kIntMax / (n - 1);
}

// These helpers only change the type; a code outside the enumeration is passed on as it is.
inline CBLAS_ORDER order(int v) { return static_cast<CBLAS_ORDER>(v); }
inline CBLAS_TRANSPOSE transpose(int v) { return static_cast<CBLAS_TRANSPOSE>(v); }
inline CBLAS_UPLO uplo(int v) { return static_cast<CBLAS_UPLO>(v); }
inline CBLAS_DIAG diag(int v) { return static_cast<CBLAS_DIAG>(v); }
inline CBLAS_SIDE side(int v) { return static_cast<CBLAS_SIDE>(v); }
// Narrows without a check, so each argument has to pass fits or fitsVector beforehand.
inline blasint i32(MKL_INT v) { return static_cast<blasint>(v); }

// Ends every wrapper that reached OpenBLAS. Refused calls return false earlier and are not
// counted.
inline bool done()
{
    ++callsOnThread;
    return true;
}

}  // namespace

int64_t testCallCount() { return callsOnThread; }

// Follows the pattern of the wrappers below: false means an argument does not fit and nothing was
// computed or written, true means OpenBLAS was called. The leading :: selects the global OpenBLAS
// function over the wrapper of the same name.
bool cblas_dasum(MKL_INT n, const double *x, MKL_INT incx, double *result)
{
    if (!fitsVector(n, incx))
        return false;
    *result = ::cblas_dasum(i32(n), x, i32(incx));
    return done();
}

// Each vector is checked with its own stride, since one may fit while the other does not.
bool cblas_daxpy(MKL_INT n, double alpha, const double *x, MKL_INT incx, double *y, MKL_INT incy)
{
    if (!fitsVector(n, incx) || !fitsVector(n, incy))
        return false;
    ::cblas_daxpy(i32(n), alpha, x, i32(incx), y, i32(incy));
    return done();
}

bool cblas_dcopy(MKL_INT n, const double *x, MKL_INT incx, double *y, MKL_INT incy)
{
    if (!fitsVector(n, incx) || !fitsVector(n, incy))
        return false;
    ::cblas_dcopy(i32(n), x, i32(incx), y, i32(incy));
    return done();
}

// On false *result keeps its old value, so the return value must be tested before it is read.
bool cblas_ddot(MKL_INT n, const double *x, MKL_INT incx, const double *y, MKL_INT incy,
                double *result)
{
    if (!fitsVector(n, incx) || !fitsVector(n, incy))
        return false;
    *result = ::cblas_ddot(i32(n), x, i32(incx), y, i32(incy));
    return done();
}

bool cblas_dnrm2(MKL_INT n, const double *x, MKL_INT incx, double *result)
{
    if (!fitsVector(n, incx))
        return false;
    *result = ::cblas_dnrm2(i32(n), x, i32(incx));
    return done();
}

bool cblas_dscal(MKL_INT n, double alpha, double *x, MKL_INT incx)
{
    if (!fitsVector(n, incx))
        return false;
    ::cblas_dscal(i32(n), alpha, x, i32(incx));
    return done();
}

// Both checks come before the call, so a refusal leaves neither vector half swapped.
bool cblas_dswap(MKL_INT n, double *x, MKL_INT incx, double *y, MKL_INT incy)
{
    if (!fitsVector(n, incx) || !fitsVector(n, incy))
        return false;
    ::cblas_dswap(i32(n), x, i32(incx), y, i32(incy));
    return done();
}

bool cblas_dgemv(int layout, int trans, MKL_INT m, MKL_INT n, double alpha, const double *A,
                 MKL_INT lda, const double *x, MKL_INT incx, double beta, double *y, MKL_INT incy)
{
    // The vector lengths depend on the transposition, not on the layout: for m = 3 and n = 5, x
    // has 5 elements and y 3 without it, and x has 3 and y 5 with it.
    MKL_INT lenx = trans == CblasNoTrans ? n : m;
    MKL_INT leny = trans == CblasNoTrans ? m : n;
    if (!fits(m) || !fits(n) || !fits(lda) || !fitsVector(lenx, incx) || !fitsVector(leny, incy))
        return false;
    ::cblas_dgemv(order(layout), transpose(trans), i32(m), i32(n), alpha, A, i32(lda), x, i32(incx),
                  beta, y, i32(incy));
    return done();
}

// The triangle is packed, so there is no leading dimension to check. x enters as the right-hand
// side and leaves as the solution.
bool cblas_dtpsv(int layout, int uplo_, int trans, int diag_, MKL_INT n, const double *Ap, double *x,
                 MKL_INT incx)
{
    if (!fitsVector(n, incx))
        return false;
    ::cblas_dtpsv(order(layout), uplo(uplo_), transpose(trans), diag(diag_), i32(n), Ap, x, i32(incx));
    return done();
}

bool cblas_dtrmv(int layout, int uplo_, int trans, int diag_, MKL_INT n, const double *A, MKL_INT lda,
                 double *x, MKL_INT incx)
{
    // n needs no test of its own, as fitsVector covers it.
    if (!fits(lda) || !fitsVector(n, incx))
        return false;
    ::cblas_dtrmv(order(layout), uplo(uplo_), transpose(trans), diag(diag_), i32(n), A, i32(lda), x,
                  i32(incx));
    return done();
}

bool cblas_dger(int layout, MKL_INT m, MKL_INT n, double alpha, const double *x, MKL_INT incx,
                const double *y, MKL_INT incy, double *A, MKL_INT lda)
{
    // x runs over the m rows and y over the n columns, so these two checks also cover both sizes.
    if (!fits(lda) || !fitsVector(m, incx) || !fitsVector(n, incy))
        return false;
    ::cblas_dger(order(layout), i32(m), i32(n), alpha, x, i32(incx), y, i32(incy), A, i32(lda));
    return done();
}

bool cblas_dspmv(int layout, int uplo_, MKL_INT n, double alpha, const double *Ap, const double *x,
                 MKL_INT incx, double beta, double *y, MKL_INT incy)
{
    if (!fitsVector(n, incx) || !fitsVector(n, incy))
        return false;
    ::cblas_dspmv(order(layout), uplo(uplo_), i32(n), alpha, Ap, x, i32(incx), beta, y, i32(incy));
    return done();
}

bool cblas_dsbmv(int layout, int uplo_, MKL_INT n, MKL_INT k, double alpha, const double *A,
                 MKL_INT lda, const double *x, MKL_INT incx, double beta, double *y, MKL_INT incy)
{
    // The band width k belongs to no vector and is therefore checked separately.
    if (!fits(k) || !fits(lda) || !fitsVector(n, incx) || !fitsVector(n, incy))
        return false;
    ::cblas_dsbmv(order(layout), uplo(uplo_), i32(n), i32(k), alpha, A, i32(lda), x, i32(incx), beta,
                  y, i32(incy));
    return done();
}

bool cblas_dgemm(int layout, int transA, int transB, MKL_INT m, MKL_INT n, MKL_INT k, double alpha,
                 const double *A, MKL_INT lda, const double *B, MKL_INT ldb, double beta, double *C,
                 MKL_INT ldc)
{
    // Matrices have no strides, so each size is checked alone and the element count is not
    // limited: m = n = 50000 passes although C then has 2.5 billion entries.
    if (!fits(m) || !fits(n) || !fits(k) || !fits(lda) || !fits(ldb) || !fits(ldc))
        return false;
    ::cblas_dgemm(order(layout), transpose(transA), transpose(transB), i32(m), i32(n), i32(k), alpha,
                  A, i32(lda), B, i32(ldb), beta, C, i32(ldc));
    return done();
}

// B is both input and output: the triangular product overwrites it.
bool cblas_dtrmm(int layout, int side_, int uplo_, int transA, int diag_, MKL_INT m, MKL_INT n,
                 double alpha, const double *A, MKL_INT lda, double *B, MKL_INT ldb)
{
    if (!fits(m) || !fits(n) || !fits(lda) || !fits(ldb))
        return false;
    ::cblas_dtrmm(order(layout), side(side_), uplo(uplo_), transpose(transA), diag(diag_), i32(m),
                  i32(n), alpha, A, i32(lda), B, i32(ldb));
    return done();
}

// Takes the same arguments as cblas_dtrmm but solves with the triangle, so B enters as the
// right-hand sides and leaves as the solution.
bool cblas_dtrsm(int layout, int side_, int uplo_, int transA, int diag_, MKL_INT m, MKL_INT n,
                 double alpha, const double *A, MKL_INT lda, double *B, MKL_INT ldb)
{
    if (!fits(m) || !fits(n) || !fits(lda) || !fits(ldb))
        return false;
    ::cblas_dtrsm(order(layout), side(side_), uplo(uplo_), transpose(transA), diag(diag_), i32(m),
                  i32(n), alpha, A, i32(lda), B, i32(ldb));
    return done();
}

// C is symmetric and only the triangle named by uplo_ is updated; a caller that needs the full
// matrix has to mirror it.
bool cblas_dsyrk(int layout, int uplo_, int trans, MKL_INT n, MKL_INT k, double alpha,
                 const double *A, MKL_INT lda, double beta, double *C, MKL_INT ldc)
{
    if (!fits(n) || !fits(k) || !fits(lda) || !fits(ldc))
        return false;
    ::cblas_dsyrk(order(layout), uplo(uplo_), transpose(trans), i32(n), i32(k), alpha, A, i32(lda),
                  beta, C, i32(ldc));
    return done();
}

}  // namespace vrnmkl
