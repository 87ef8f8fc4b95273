// The dense kernels of the BLAS layer (level 1, 2 and 3 routines).
//
// Each kernel has the semantics of the netlib reference BLAS routine named
// without the leading 'c', takes the instance first, and computes through the
// backend that the instance's binding selects (blas_layer.h): MKL's CBLAS
// routine, the entry of a loaded library, or its own loops.
//
// Conventions:
// - Level-1 kernels take counts, strides and scalars by value. Level-2 and
//   level-3 kernels (all but cdgemv_rowwise) take sizes, leading dimensions,
//   strides and scalars by address and their codes by value.
// - Codes: trans 1 no transpose, 2 transpose (3 accepted as 2 where the
//   reference accepts 'C'); uplo 1 upper, 2 lower; diag 1 unit, 2 non-unit;
//   side 1 left, 2 right.
// - Matrices are column-major (element (i, j) at i + j*ld), except in
//   cdgemv_rowwise (element (i, j) at i*lda + j). Negative strides walk a
//   vector from its far end, as in the reference BLAS.
// - cidamax returns a 0-based position.
// - Bad arguments are reported by a warning "WARNING:  Bad parameter for
//   <routine>: <argument number>" and leave every output unchanged. The check
//   runs before any backend is called (some CBLAS builds end the process on a
//   bad argument), after the quick return.
// - Under the option debug 1 every call that passes its quick return is
//   timed in wall slot 8 and counted in num_blas_calls.
#pragma once

#include <cstdint>

struct VR_context;

// Level 1.
double cdasum(VR_context *vc, int n, const double *x, int incx);
void cdaxpy(VR_context *vc, int n, double alpha, const double *x, int incx, double *y, int incy);
void cdcopy(VR_context *vc, int n, const double *x, int incx, double *y, int incy);
double cddot(VR_context *vc, int n, const double *x, int incx, const double *y, int incy);
double cdnrm2(VR_context *vc, int n, const double *x, int incx);
void cdscal(VR_context *vc, int n, double alpha, double *x, int incx);
void cdscal_nnzint(VR_context *vc, int64_t n, double alpha, double *x, int incx);
void cdswap(VR_context *vc, int n, double *x, int incx, double *y, int incy);
int cidamax(VR_context *vc, int n, const double *x, int incx);

// Level 2.
// y := alpha*op(A)*x + beta*y, op(A) m x n.
void cdgemv(VR_context *vc, int trans, const int *m, const int *n, const double *alpha,
            const double *A, const int *lda, const double *x, const int *incx, const double *beta,
            double *y, const int *incy);
// As cdgemv on a row-major A with row stride lda; `rows` is the row count of
// the caller's matrix (checked against m, used for nothing else).
void cdgemv_rowwise(VR_context *vc, int trans, int m, int n, double alpha, const double *A,
                    int rows, int lda, const double *x, int incx, double beta, double *y, int incy);
// x := op(A)^-1 * x, A packed triangular.
void cdtpsv(VR_context *vc, int uplo, int trans, int diag, const int *n, const double *Ap, double *x,
            const int *incx);
// x := op(A) * x, A triangular.
void cdtrmv(VR_context *vc, int uplo, int trans, int diag, const int *n, const double *A,
            const int *lda, double *x, const int *incx);
// A := alpha*x*y^T + A.
void cdger(VR_context *vc, const int *m, const int *n, const double *alpha, const double *x,
           const int *incx, const double *y, const int *incy, double *A, const int *lda);
// y := alpha*A*x + beta*y, A packed symmetric.
void cdspmv(VR_context *vc, int uplo, const int *n, const double *alpha, const double *Ap,
            const double *x, const int *incx, const double *beta, double *y, const int *incy);
// y := alpha*A*x + beta*y, A symmetric band with k off-diagonals.
void cdsbmv(VR_context *vc, int uplo, const int *n, const int *k, const double *alpha,
            const double *A, const int *lda, const double *x, const int *incx, const double *beta,
            double *y, const int *incy);

// Level 3.
// C := alpha*op(A)*op(B) + beta*C, op(A) m x k, op(B) k x n.
void cdgemm(VR_context *vc, int transA, int transB, const int *m, const int *n, const int *k,
            const double *alpha, const double *A, const int *lda, const double *B, const int *ldb,
            const double *beta, double *C, const int *ldc);
// B := alpha*op(A)*B (side 1) or alpha*B*op(A) (side 2), A triangular.
void cdtrmm(VR_context *vc, int side, int uplo, int transA, int diag, const int *m, const int *n,
            const double *alpha, const double *A, const int *lda, double *B, const int *ldb);
// B := alpha*op(A)^-1*B (side 1) or alpha*B*op(A)^-1 (side 2), A triangular.
void cdtrsm(VR_context *vc, int side, int uplo, int transA, int diag, const int *m, const int *n,
            const double *alpha, const double *A, const int *lda, double *B, const int *ldb);
// C := alpha*A*A^T + beta*C (trans 1) or alpha*A^T*A + beta*C (trans 2), one
// triangle of C.
void cdsyrk(VR_context *vc, int uplo, int trans, const int *n, const int *k, const double *alpha,
            const double *A, const int *lda, const double *beta, double *C, const int *ldc);
