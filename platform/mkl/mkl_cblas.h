// Stand-in for the part of Intel MKL's CBLAS interface with 64-bit integers
// (MKL's ILP64 interface) that the dense kernel layer calls when the
// math library is chosen. MKL is not available on this platform: these routines
// run on Debian's OpenBLAS, whose CBLAS takes 32-bit integers.
//
// Every routine takes the arguments of MKL's cblas_* routine of the same
// name, with CBLAS codes as plain integers (layout 101/102, trans 111/112/113,
// uplo 121/122, diag 131/132, side 141/142) and every size, stride, leading
// dimension and code as a 64-bit MKL_INT. Unlike MKL they return whether they
// computed the result: `false` means that a count, stride or leading
// dimension (or the extent of a strided vector) lies beyond the 32-bit range
// that OpenBLAS accepts; nothing was read or written, and the caller runs its
// own loops instead. Routines with a result store it in *result.
//
// The routines check no argument values: the kernel layer checks them first.
// They are reentrant and keep no state apart from a per-thread call counter
// for tests.
#pragma once

#include <cstdint>

namespace vrnmkl {

using MKL_INT = int64_t;

// CBLAS codes.
constexpr int CblasRowMajor = 101;
constexpr int CblasColMajor = 102;
constexpr int CblasNoTrans = 111;
constexpr int CblasTrans = 112;
constexpr int CblasConjTrans = 113;
constexpr int CblasUpper = 121;
constexpr int CblasLower = 122;
constexpr int CblasNonUnit = 131;
constexpr int CblasUnit = 132;
constexpr int CblasLeft = 141;
constexpr int CblasRight = 142;

// Level 1.
bool cblas_dasum(MKL_INT n, const double *x, MKL_INT incx, double *result);
bool cblas_daxpy(MKL_INT n, double alpha, const double *x, MKL_INT incx, double *y, MKL_INT incy);
bool cblas_dcopy(MKL_INT n, const double *x, MKL_INT incx, double *y, MKL_INT incy);
bool cblas_ddot(MKL_INT n, const double *x, MKL_INT incx, const double *y, MKL_INT incy,
                double *result);
bool cblas_dnrm2(MKL_INT n, const double *x, MKL_INT incx, double *result);
bool cblas_dscal(MKL_INT n, double alpha, double *x, MKL_INT incx);
bool cblas_dswap(MKL_INT n, double *x, MKL_INT incx, double *y, MKL_INT incy);

// Level 2.
bool cblas_dgemv(int layout, int trans, MKL_INT m, MKL_INT n, double alpha, const double *A,
                 MKL_INT lda, const double *x, MKL_INT incx, double beta, double *y, MKL_INT incy);
bool cblas_dtpsv(int layout, int uplo, int trans, int diag, MKL_INT n, const double *Ap, double *x,
                 MKL_INT incx);
bool cblas_dtrmv(int layout, int uplo, int trans, int diag, MKL_INT n, const double *A, MKL_INT lda,
                 double *x, MKL_INT incx);
bool cblas_dger(int layout, MKL_INT m, MKL_INT n, double alpha, const double *x, MKL_INT incx,
                const double *y, MKL_INT incy, double *A, MKL_INT lda);
bool cblas_dspmv(int layout, int uplo, MKL_INT n, double alpha, const double *Ap, const double *x,
                 MKL_INT incx, double beta, double *y, MKL_INT incy);
bool cblas_dsbmv(int layout, int uplo, MKL_INT n, MKL_INT k, double alpha, const double *A,
                 MKL_INT lda, const double *x, MKL_INT incx, double beta, double *y, MKL_INT incy);

// Level 3.
bool cblas_dgemm(int layout, int transA, int transB, MKL_INT m, MKL_INT n, MKL_INT k, double alpha,
                 const double *A, MKL_INT lda, const double *B, MKL_INT ldb, double beta, double *C,
                 MKL_INT ldc);
bool cblas_dtrmm(int layout, int side, int uplo, int transA, int diag, MKL_INT m, MKL_INT n,
                 double alpha, const double *A, MKL_INT lda, double *B, MKL_INT ldb);
bool cblas_dtrsm(int layout, int side, int uplo, int transA, int diag, MKL_INT m, MKL_INT n,
                 double alpha, const double *A, MKL_INT lda, double *B, MKL_INT ldb);
bool cblas_dsyrk(int layout, int uplo, int trans, MKL_INT n, MKL_INT k, double alpha,
                 const double *A, MKL_INT lda, double beta, double *C, MKL_INT ldc);

// Test seam: the number of routines above that computed their result on the
// calling thread since it started.
int64_t testCallCount();

}  // namespace vrnmkl
