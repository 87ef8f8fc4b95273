// BLAS layer: backend choice, binding and release.
//
// Every dense kernel (blas_kernels.h) takes the instance first and picks its
// backend at each call from three instance fields:
//   blasoption_used  the working choice of the current solve (0 own loops,
//                    1 MKL, 2 a library loaded at run time, 3 own loops,
//                    4 refused Apple Accelerate, treated as 1);
//   blas_loaded      1 once the layer is bound; 0 means own loops always;
//   blas_lib         the record of a library loaded for choice 2, or null.
// The solve entries bind the layer with initBlasLapack; the release of an
// instance (api/lifecycle.cpp) releases it with vrnReleaseDenseKernels.
#pragma once

#include <cstdint>

struct VR_context;

// The entry points of a BLAS library loaded for blasoption 2. The library
// exports them as "VR_dasum" ... "VR_dsyrk" with the CBLAS argument lists and
// 32-bit integers; level-2 and level-3 entries take the layout code first.
// A missing entry is null and its kernel runs the own loops.
struct DynBlasFnPtrs {
    void *handle;  // from the dynamic loader; null until a load succeeds
    double (*dasum)(int n, const double *x, int incx);
    void (*daxpy)(int n, double alpha, const double *x, int incx, double *y, int incy);
    void (*dcopy)(int n, const double *x, int incx, double *y, int incy);
    double (*ddot)(int n, const double *x, int incx, const double *y, int incy);
    double (*dnrm2)(int n, const double *x, int incx);
    void (*dscal)(int n, double alpha, double *x, int incx);
    void (*dswap)(int n, double *x, int incx, double *y, int incy);
    int (*idamax)(int n, const double *x, int incx);  // looked up, never called
    void (*dgemv)(int layout, int trans, int m, int n, double alpha, const double *A, int lda,
                  const double *x, int incx, double beta, double *y, int incy);
    void (*dtpsv)(int layout, int uplo, int trans, int diag, int n, const double *Ap, double *x,
                  int incx);
    void (*dtrmv)(int layout, int uplo, int trans, int diag, int n, const double *A, int lda,
                  double *x, int incx);
    void (*dger)(int layout, int m, int n, double alpha, const double *x, int incx, const double *y,
                 int incy, double *A, int lda);
    void (*dspmv)(int layout, int uplo, int n, double alpha, const double *Ap, const double *x,
                  int incx, double beta, double *y, int incy);
    void (*dsbmv)(int layout, int uplo, int n, int k, double alpha, const double *A, int lda,
                  const double *x, int incx, double beta, double *y, int incy);
    void (*dgemm)(int layout, int transA, int transB, int m, int n, int k, double alpha,
                  const double *A, int lda, const double *B, int ldb, double beta, double *C, int ldc);
    void (*dtrmm)(int layout, int side, int uplo, int transA, int diag, int m, int n, double alpha,
                  const double *A, int lda, double *B, int ldb);
    void (*dtrsm)(int layout, int side, int uplo, int transA, int diag, int m, int n, double alpha,
                  const double *A, int lda, double *B, int ldb);
    void (*dsyrk)(int layout, int uplo, int trans, int n, int k, double alpha, const double *A,
                  int lda, double beta, double *C, int ldc);
};

// Binds the layer for a solve. The solve entries pass &blasoption_used (set
// beforehand from the option blasoption, -1 resolved to 1), the option
// blasoptionlib, &blas_loaded and &blas_lib. Does nothing when already bound.
// Refused choices are changed with a warning (4 -> 1, 9 -> 0); choice 2 loads
// the named library (any length of name) and falls back to 0 with a warning
// when no name is given or the library does not open; missing entries leave
// the choice at 2 and run on the own loops. Allocation failure of the record
// unwinds with -503.
void initBlasLapack(VR_context *vc, int32_t *blasChoice, const char *libName, int32_t *bound,
                    DynBlasFnPtrs **record);

// Fills the eighteen entries of `record` from its open library handle.
// Returns 1 when every entry but idamax was found, 0 otherwise (each missing
// one reported at debug level 2).
int loadDynFnPtrs(VR_context *vc, int blasChoice, const char *libName, DynBlasFnPtrs *record);

// Releases the record in *record (closing its library when open) and empties
// the slot, whatever the bound flag says; nothing when the slot is empty.
void endBlasLapack(int32_t bound, DynBlasFnPtrs **record);

// The dense kernels' part of releasing an instance: the loaded library's
// record (endBlasLapack) and, unless the instance is told not to, MKL's
// internal buffers.
void vrnReleaseDenseKernels(VR_context *vc);
