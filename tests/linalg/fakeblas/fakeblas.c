/* A fake BLAS library for the binding tests of the dense kernel layer
 * (tests/linalg/dense_blas_binding_test.cpp). It exports the entry points
 * that blasoption 2 looks up ("VR_dasum" ... "VR_dsyrk", CBLAS argument lists
 * with 32-bit integers). Each entry only counts its calls and computes
 * nothing; the entries returning a value return FAKEBLAS_RESULT so that a
 * test can tell that the call reached this library.
 *
 * Built in variants: FAKEBLAS_OMIT_IDAMAX leaves out VR_idamax and
 * FAKEBLAS_OMIT_DGEMM leaves out VR_dgemm. */
#include <string.h>

/* Records which BLAS entry was called, in one static array of counters, so a binding test can see
   where a call ended up. Each VR_ function raises its own slot, and the level-2 and level-3 ones
   also store the layout they were given. A test clears the state with fakeblas_reset, calls
   through the binding, then reads a count by name with fakeblas_calls and the layout with
   fakeblas_last_layout. The state is plain static data shared by all entries, so counts add up
   across tests until a reset. */
#define FAKEBLAS_RESULT (-7.0)
/* Default visibility keeps these symbols open to a lookup by name even when the library is built
   with hidden visibility. */
#define EXPORT __attribute__((visibility("default")))

/* The values index both names and calls, so this order must match names exactly. F_COUNT must stay
   last: it is the array size, 18 here. */
enum {
    F_DASUM, F_DAXPY, F_DCOPY, F_DDOT, F_DNRM2, F_DSCAL, F_DSWAP, F_IDAMAX, F_DGEMV,
    F_DTPSV, F_DTRMV, F_DGER, F_DSPMV, F_DSBMV, F_DGEMM, F_DTRMM, F_DTRSM, F_DSYRK, F_COUNT
};

/* Same order as the enum: "ddot" sits at index 3, which is F_DDOT. An entry missing at the end
   would be a null pointer, and the search in fakeblas_calls would pass it to strcmp. */
static const char *const names[F_COUNT] = {
    "dasum", "daxpy", "dcopy", "ddot", "dnrm2", "dscal", "dswap", "idamax", "dgemv",
    "dtpsv", "dtrmv", "dger", "dspmv", "dsbmv", "dgemm", "dtrmm", "dtrsm", "dsyrk"};

static int calls[F_COUNT];
/* Level-1 entries have no layout argument and leave this value alone, so it can stem from a call
   made before them. It is 0 after loading and after a reset. */
static int lastLayout;

/* Calls of the entry named without "VR_" ("ddot"), -1 for an unknown name. */
EXPORT int fakeblas_calls(const char *name)
{
    /* The match is exact and case-sensitive, so "VR_ddot" is not found while "ddot" is. */
    for (int i = 0; i < F_COUNT; ++i)
        if (strcmp(names[i], name) == 0)
            return calls[i];
    /* A count starts at 0 and goes up, so -1 stands apart from "known but not called". An entry
       left out of the build keeps its name and slot and gives 0, not -1. */
    return -1;
}

EXPORT void fakeblas_reset(void)
{
    /* Here calls is an array, not a pointer, so sizeof covers all its slots. */
    memset(calls, 0, sizeof calls);
    lastLayout = 0;
}

/* The layout code of the last level-2 or level-3 call. */
EXPORT int fakeblas_last_layout(void) { return lastLayout; }

EXPORT double VR_dasum(int n, const double *x, int incx)
{
    (void)n; (void)x; (void)incx;
    ++calls[F_DASUM];
    /* A true sum of absolute values cannot be negative, so this result cannot be mistaken for a
       computed one. */
    return FAKEBLAS_RESULT;
}

EXPORT void VR_daxpy(int n, double alpha, const double *x, int incx, double *y, int incy)
{
    (void)n; (void)alpha; (void)x; (void)incx; (void)y; (void)incy;
    ++calls[F_DAXPY];
}

EXPORT void VR_dcopy(int n, const double *x, int incx, double *y, int incy)
{
    (void)n; (void)x; (void)incx; (void)y; (void)incy;
    ++calls[F_DCOPY];
}

EXPORT double VR_ddot(int n, const double *x, int incx, const double *y, int incy)
{
    (void)n; (void)x; (void)incx; (void)y; (void)incy;
    ++calls[F_DDOT];
    /* A true dot product can be negative, so the marker only tells the libraries apart when the
       test's vectors give another value. */
    return FAKEBLAS_RESULT;
}

EXPORT double VR_dnrm2(int n, const double *x, int incx)
{
    (void)n; (void)x; (void)incx;
    ++calls[F_DNRM2];
    return FAKEBLAS_RESULT;
}

EXPORT void VR_dscal(int n, double alpha, double *x, int incx)
{
    (void)n; (void)alpha; (void)x; (void)incx;
    ++calls[F_DSCAL];
}

EXPORT void VR_dswap(int n, double *x, int incx, double *y, int incy)
{
    (void)n; (void)x; (void)incx; (void)y; (void)incy;
    ++calls[F_DSWAP];
}

#ifndef FAKEBLAS_OMIT_IDAMAX
/* Leaving the function out removes only the symbol, so a lookup of VR_idamax fails while the enum
   and names keep their order. */
EXPORT int VR_idamax(int n, const double *x, int incx)
{
    (void)n; (void)x; (void)incx;
    ++calls[F_IDAMAX];
    /* The index 0 is also a possible real answer, so the count is what shows that the call came
       here. */
    return 0;
}
#endif

EXPORT void VR_dgemv(int layout, int trans, int m, int n, double alpha, const double *A, int lda,
                     const double *x, int incx, double beta, double *y, int incy)
{
    (void)trans; (void)m; (void)n; (void)alpha; (void)A; (void)lda; (void)x; (void)incx;
    (void)beta; (void)y; (void)incy;
    /* The code is stored as received, without a check, so a test sees exactly what the binding
       passed. */
    lastLayout = layout;
    ++calls[F_DGEMV];
}

EXPORT void VR_dtpsv(int layout, int uplo, int trans, int diag, int n, const double *Ap, double *x,
                     int incx)
{
    (void)uplo; (void)trans; (void)diag; (void)n; (void)Ap; (void)x; (void)incx;
    lastLayout = layout;
    ++calls[F_DTPSV];
}

EXPORT void VR_dtrmv(int layout, int uplo, int trans, int diag, int n, const double *A, int lda,
                     double *x, int incx)
{
    (void)uplo; (void)trans; (void)diag; (void)n; (void)A; (void)lda; (void)x; (void)incx;
    lastLayout = layout;
    ++calls[F_DTRMV];
}

EXPORT void VR_dger(int layout, int m, int n, double alpha, const double *x, int incx,
                    const double *y, int incy, double *A, int lda)
{
    (void)m; (void)n; (void)alpha; (void)x; (void)incx; (void)y; (void)incy; (void)A; (void)lda;
    lastLayout = layout;
    ++calls[F_DGER];
}

EXPORT void VR_dspmv(int layout, int uplo, int n, double alpha, const double *Ap, const double *x,
                     int incx, double beta, double *y, int incy)
{
    (void)uplo; (void)n; (void)alpha; (void)Ap; (void)x; (void)incx; (void)beta; (void)y;
    (void)incy;
    lastLayout = layout;
    ++calls[F_DSPMV];
}

EXPORT void VR_dsbmv(int layout, int uplo, int n, int k, double alpha, const double *A, int lda,
                     const double *x, int incx, double beta, double *y, int incy)
{
    (void)uplo; (void)n; (void)k; (void)alpha; (void)A; (void)lda; (void)x; (void)incx;
    (void)beta; (void)y; (void)incy;
    lastLayout = layout;
    ++calls[F_DSBMV];
}

#ifndef FAKEBLAS_OMIT_DGEMM
EXPORT void VR_dgemm(int layout, int transA, int transB, int m, int n, int k, double alpha,
                     const double *A, int lda, const double *B, int ldb, double beta, double *C,
                     int ldc)
{
    (void)transA; (void)transB; (void)m; (void)n; (void)k; (void)alpha; (void)A; (void)lda;
    (void)B; (void)ldb; (void)beta; (void)C; (void)ldc;
    lastLayout = layout;
    ++calls[F_DGEMM];
}
#endif

EXPORT void VR_dtrmm(int layout, int side, int uplo, int transA, int diag, int m, int n,
                     double alpha, const double *A, int lda, double *B, int ldb)
{
    (void)side; (void)uplo; (void)transA; (void)diag; (void)m; (void)n; (void)alpha; (void)A;
    (void)lda; (void)B; (void)ldb;
    lastLayout = layout;
    ++calls[F_DTRMM];
}

EXPORT void VR_dtrsm(int layout, int side, int uplo, int transA, int diag, int m, int n,
                     double alpha, const double *A, int lda, double *B, int ldb)
{
    (void)side; (void)uplo; (void)transA; (void)diag; (void)m; (void)n; (void)alpha; (void)A;
    (void)lda; (void)B; (void)ldb;
    lastLayout = layout;
    ++calls[F_DTRSM];
}

EXPORT void VR_dsyrk(int layout, int uplo, int trans, int n, int k, double alpha, const double *A,
                     int lda, double beta, double *C, int ldc)
{
    (void)uplo; (void)trans; (void)n; (void)k; (void)alpha; (void)A; (void)lda; (void)beta;
    (void)C; (void)ldc;
    lastLayout = layout;
    ++calls[F_DSYRK];
}
