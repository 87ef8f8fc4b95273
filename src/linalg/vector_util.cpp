/*
 * Copies, fills, scales and measures strided vectors. The integer copies and the fills pick an
 * element type and pass 64-bit counts and strides to one template, copyKernel or fillKernel.
 * Double copies take doubleCopy instead, which tries a BLAS backend first and falls back to the
 * stridedCopy loop that copyKernel also uses. The elementwise product and the infinity norm rest
 * on the dense kernels cdsbmv and cidamax.
 */
#include "linalg/vector_util.h"

#include <cmath>
#include <cstring>

#include "core/context.h"
#include "linalg/blas_dispatch.h"
#include "linalg/blas_kernels.h"

namespace {

using vrn_dense::BlasProfile;

// A negative stride starts at the far end so that every index stays at or above 0: n = 3 with inc
// = -2 starts at 4 and walks 4, 2, 0.
inline int64_t startOf(int64_t n, int64_t inc) { return inc >= 0 ? 0 : (1 - n) * inc; }

template <class T>
void stridedCopy(int64_t n, const T *x, int64_t incx, T *y, int64_t incy)
{
    if (incx == 1 && incy == 1) {
        // memmove keeps contiguous copies correct when x and y overlap; both callers have returned
        // for counts below 1, so the cast to size_t cannot wrap.
        std::memmove(y, x, static_cast<size_t>(n) * sizeof(T));
        return;
    }
    int64_t ix = startOf(n, incx);
    int64_t iy = startOf(n, incy);
    for (int64_t i = 0; i < n; ++i, ix += incx, iy += incy) y[iy] = x[ix];
}

template <class T>
void copyKernel(VR_context *vc, int64_t n, const T *x, int64_t incx, T *y, int64_t incy)
{
    if (n < 1) return;
    BlasProfile prof(vc);
    stridedCopy(n, x, incx, y, incy);
}

template <class T>
void fillKernel(VR_context *vc, int64_t n, T value, T *x, int64_t incx)
{
    if (n < 1) return;
    BlasProfile prof(vc);
    if (incx <= 0) return;
    if (incx == 1) {
        for (int64_t i = 0; i < n; ++i) x[i] = value;
        return;
    }
    for (int64_t i = 0; i < n; ++i) x[i * incx] = value;
}

// The double copy with the kernels' backend choice, while the count fits
// the backends' 32-bit counts; else the own loop.
void doubleCopy(VR_context *vc, int64_t n, const double *x, int32_t incx, double *y, int32_t incy)
{
    if (n < 1) return;
    BlasProfile prof(vc);
    // The count is narrowed to int for the backend call below, so counts of INT32_MAX and up must
    // take the own road.
    const int road = n < INT32_MAX ? vrn_dense::blasRoad(vc) : vrn_dense::kRoadOwn;
    if (vrn_dense::blasCall(vc, road, vrnmkl::cblas_dcopy, &DynBlasFnPtrs::dcopy, static_cast<int>(n), x, incx, y,
                            incy))
        return;
    stridedCopy(n, x, incx, y, incy);
}


}  // namespace

void cicopy(VR_context *vc, int32_t n, const int32_t *x, int32_t incx, int32_t *y, int32_t incy)
{
    copyKernel(vc, n, x, incx, y, incy);
}
void cicopy_nnzn(VR_context *vc, int64_t n, const int32_t *x, int32_t incx, int32_t *y, int32_t incy)
{
    copyKernel(vc, n, x, incx, y, incy);
}
void cicopy64(VR_context *vc, int64_t n, const int64_t *x, int32_t incx, int64_t *y, int32_t incy)
{
    copyKernel(vc, n, x, incx, y, incy);
}
void cicopy_nnzint(VR_context *vc, int64_t n, const int64_t *x, int32_t incx, int64_t *y, int32_t incy)
{
    copyKernel(vc, n, x, incx, y, incy);
}
void cicopy_hslint(VR_context *vc, int64_t n, const int64_t *x, int32_t incx, int64_t *y, int32_t incy)
{
    copyKernel(vc, n, x, incx, y, incy);
}
void cdcopy_nnzint(VR_context *vc, int64_t n, const double *x, int32_t incx, double *y, int32_t incy)
{
    doubleCopy(vc, n, x, incx, y, incy);
}
void cdcopy_hslint(VR_context *vc, int64_t n, const double *x, int32_t incx, double *y, int32_t incy)
{
    doubleCopy(vc, n, x, incx, y, incy);
}

void cdset(VR_context *vc, int32_t n, double *x, int32_t incx, double value) { fillKernel(vc, n, value, x, incx); }
void cdset_nnzint(VR_context *vc, int64_t n, double *x, int32_t incx, double value)
{
    fillKernel(vc, n, value, x, incx);
}
void ciset(VR_context *vc, int32_t n, int32_t value, int32_t *x, int32_t incx) { fillKernel(vc, n, value, x, incx); }
void ciset_nnzint(VR_context *vc, int64_t n, int64_t value, int64_t *x, int64_t incx)
{
    fillKernel(vc, n, value, x, incx);
}
void ccharset(VR_context *vc, int32_t n, char value, char *x, int32_t incx) { fillKernel(vc, n, value, x, incx); }
void cvvalset(VR_context *vc, int64_t n, VValue value, VValue *x, int64_t incx) { fillKernel(vc, n, value, x, incx); }

void cdscal2(VR_context *vc, int32_t n, const double *x, int32_t inc, double *y, double alpha)
{
    if (n <= 0 || inc <= 0) return;
    BlasProfile prof(vc);
    for (int64_t i = 0; i < n; ++i) y[i * inc] = alpha * x[i * inc];
}

void cdscalvec(VR_context *vc, int32_t n, const double *d, const double *x, double *y)
{
    // A band of width 0 stored with lda 1 is just the diagonal d, so the product is y = 1 * D * x
    // + 0 * y; d = (2, 3) and x = (5, 7) give (10, 21).
    const int bandwidth = 0;
    const int lda = 1;
    const int inc = 1;
    const double one = 1.0;
    const double zero = 0.0;
    cdsbmv(vc, 1, &n, &bandwidth, &one, d, &lda, x, &inc, &zero, y, &inc);
}

double cdnrminf(VR_context *vc, int32_t n, const double *x, int32_t incx)
{
    if (n < 1 || incx < 1) return 0.0;
    const int k = cidamax(vc, n, x, incx);
    // The index counts elements from 0, not array slots, so it is scaled by the stride, in 64 bits
    // to avoid int overflow. x = (1, -4, 3) with stride 1 gives k = 1 and the norm 4.
    return std::fabs(x[static_cast<int64_t>(k) * incx]);
}
