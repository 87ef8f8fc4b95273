// Level-1 kernels of the BLAS layer: vector operations.
//
// The own loops follow the netlib reference routines, including their
// unrolling for unit strides (dasum by 6, dcopy by 7, ddot and dscal by 5,
// dswap by 3, daxpy by 4); strided loops are plain.
#include <cmath>
#include <cstdint>

#include "linalg/blas_dispatch.h"
#include "linalg/blas_kernels.h"

using namespace vrn_dense;

namespace {

// Sum of absolute values. The strided walk starts at x[0] and only adds incx, so it needs a
// positive stride; cdasum returns early for zero or negative ones.
double ownDasum(int n, const double *x, int incx)
{
    double sum = 0.0;
    if (incx == 1) {
        // The n % 6 leftover elements go first, so the blocks of six end exactly at n: for n = 14,
        // m = 2 and the blocks start at 2 and 8. No block reads past the end.
        int m = n % 6;
        for (int i = 0; i < m; ++i)
            sum += std::fabs(x[i]);
        // Six absolute values are added together before they join sum, so the last bits can differ
        // from those of the strided loop on the same data.
        for (int i = m; i < n; i += 6)
            sum += std::fabs(x[i]) + std::fabs(x[i + 1]) + std::fabs(x[i + 2]) + std::fabs(x[i + 3]) +
                   std::fabs(x[i + 4]) + std::fabs(x[i + 5]);
        return sum;
    }
    // The 64-bit offset keeps ix from overflowing when n times incx exceeds the int range.
    for (int64_t i = 0, ix = 0; i < n; ++i, ix += incx)
        sum += std::fabs(x[ix]);
    return sum;
}

void ownDaxpy(int n, double alpha, const double *x, int incx, double *y, int incy)
{
    if (incx == 1 && incy == 1) {
        int m = n % 4;
        for (int i = 0; i < m; ++i)
            y[i] += alpha * x[i];
        for (int i = m; i < n; i += 4) {
            y[i] += alpha * x[i];
            y[i + 1] += alpha * x[i + 1];
            y[i + 2] += alpha * x[i + 2];
            y[i + 3] += alpha * x[i + 3];
        }
        return;
    }
    // A negative stride starts at the far end and walks down to element 0: n = 4 and incx = -2
    // start at 6 and visit 6, 4, 2, 0. Each vector gets its own start, so the two strides may
    // differ in sign.
    int64_t ix = startOf(n, incx), iy = startOf(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy)
        y[iy] += alpha * x[ix];
}

void ownDcopy(int n, const double *x, int incx, double *y, int incy)
{
    if (incx == 1 && incy == 1) {
        // With n = 16 two elements are copied singly and the blocks of seven start at 2 and 9; for
        // n below 7 this first loop does all the work.
        int m = n % 7;
        for (int i = 0; i < m; ++i)
            y[i] = x[i];
        for (int i = m; i < n; i += 7) {
            y[i] = x[i];
            y[i + 1] = x[i + 1];
            y[i + 2] = x[i + 2];
            y[i + 3] = x[i + 3];
            y[i + 4] = x[i + 4];
            y[i + 5] = x[i + 5];
            y[i + 6] = x[i + 6];
        }
        return;
    }
    int64_t ix = startOf(n, incx), iy = startOf(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy)
        y[iy] = x[ix];
}

double ownDdot(int n, const double *x, int incx, const double *y, int incy)
{
    double dot = 0.0;
    if (incx == 1 && incy == 1) {
        int m = n % 5;
        for (int i = 0; i < m; ++i)
            dot += x[i] * y[i];
        // Each block's five products are summed before they reach dot, so rounding may differ
        // slightly from the strided path.
        for (int i = m; i < n; i += 5)
            dot += x[i] * y[i] + x[i + 1] * y[i + 1] + x[i + 2] * y[i + 2] + x[i + 3] * y[i + 3] +
                   x[i + 4] * y[i + 4];
        return dot;
    }
    int64_t ix = startOf(n, incx), iy = startOf(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy)
        dot += x[ix] * y[iy];
    return dot;
}

// Euclidean norm with a running scale s and scaled sum q: the
// result is s*sqrt(q), or 1e100 when q is not finite (a NaN element, or two
// infinite ones); one element gives its absolute value.
double ownDnrm2(int n, const double *x, int incx)
{
    if (n == 1)
        return std::fabs(x[0]);
    // Scaling by the largest magnitude so far keeps the squares from overflowing or underflowing.
    // For (3, 4): 3 gives scale 3, ssq 1; 4 gives r = 0.75, ssq = 1.5625, scale 4; the result is 4
    // * 1.25 = 5.
    double scale = 0.0;
    double ssq = 1.0;
    for (int64_t i = 0, ix = 0; i < n; ++i, ix += incx) {
        // Zeros must be skipped: while scale is still 0, the else branch would divide 0 by 0 and
        // turn ssq into NaN. An all-zero vector thus leaves scale at 0 and returns 0.
        if (x[ix] != 0.0) {
            double a = std::fabs(x[ix]);
            if (a > scale) {
                // A new maximum rescales the sum gathered so far, which keeps scale * scale * ssq
                // equal to the sum of squares.
                double r = scale / a;
                ssq = 1.0 + ssq * r * r;
                scale = a;
            } else {
                double r = a / scale;
                ssq += r * r;
            }
        }
    }
    if (!std::isfinite(ssq))
        return 1e100;
    return scale * std::sqrt(ssq);
}

// Count is the type of the length and the unit-stride index: int for cdscal, int64_t for
// cdscal_nnzint, whose lengths may exceed 32 bits. The index ends exactly at n, so it cannot
// overflow even near the type's limit.
template <class Count>
void ownDscal(Count n, double alpha, double *x, int incx)
{
    if (incx == 1) {
        Count m = n % 5;
        for (Count i = 0; i < m; ++i)
            x[i] *= alpha;
        for (Count i = m; i < n; i += 5) {
            x[i] *= alpha;
            x[i + 1] *= alpha;
            x[i + 2] *= alpha;
            x[i + 3] *= alpha;
            x[i + 4] *= alpha;
        }
        return;
    }
    for (int64_t i = 0, ix = 0; i < n; ++i, ix += incx)
        x[ix] *= alpha;
}

void ownDswap(int n, double *x, int incx, double *y, int incy)
{
    if (incx == 1 && incy == 1) {
        int m = n % 3;
        for (int i = 0; i < m; ++i) {
            double t = x[i];
            x[i] = y[i];
            y[i] = t;
        }
        for (int i = m; i < n; i += 3) {
            // Each pair is exchanged through its own temporary, so the block gives the same result
            // as three single swaps.
            for (int j = 0; j < 3; ++j) {
                double t = x[i + j];
                x[i + j] = y[i + j];
                y[i + j] = t;
            }
        }
        return;
    }
    int64_t ix = startOf(n, incx), iy = startOf(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
        double t = x[ix];
        x[ix] = y[iy];
        y[iy] = t;
    }
}

}  // namespace

double cdasum(VR_context *vc, int n, const double *x, int incx)
{
    if (n <= 0 || incx <= 0)
        return 0.0;
    BlasProfile profile(vc);
    // Left unset on purpose: it is read only when blasCallValue returns true, meaning a backend
    // delivered a value. Otherwise the own loop computes the result.
    double result;
    if (blasCallValue(vc, blasRoad(vc), &result, vrnmkl::cblas_dasum, &DynBlasFnPtrs::dasum, n, x,
                      incx))
        return result;
    return ownDasum(n, x, incx);
}

void cdaxpy(VR_context *vc, int n, double alpha, const double *x, int incx, double *y, int incy)
{
    // A zero alpha leaves y untouched without reading x, so NaN or infinite elements of x do not
    // reach y.
    if (n <= 0 || alpha == 0.0)
        return;
    // The frame lives until the function returns, so the measured time covers either the backend
    // call or the own loop.
    BlasProfile profile(vc);
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_daxpy, &DynBlasFnPtrs::daxpy, n, alpha, x, incx, y,
                 incy))
        return;
    ownDaxpy(n, alpha, x, incx, y, incy);
}

void cdcopy(VR_context *vc, int n, const double *x, int incx, double *y, int incy)
{
    if (n <= 0)
        return;
    BlasProfile profile(vc);
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dcopy, &DynBlasFnPtrs::dcopy, n, x, incx, y, incy))
        return;
    ownDcopy(n, x, incx, y, incy);
}

double cddot(VR_context *vc, int n, const double *x, int incx, const double *y, int incy)
{
    // Only the count is checked; zero and negative strides are valid here and are passed on
    // unchanged. In the own loop a zero stride reuses element 0 for all n terms.
    if (n <= 0)
        return 0.0;
    BlasProfile profile(vc);
    double result;
    if (blasCallValue(vc, blasRoad(vc), &result, vrnmkl::cblas_ddot, &DynBlasFnPtrs::ddot, n, x,
                      incx, y, incy))
        return result;
    return ownDdot(n, x, incx, y, incy);
}

double cdnrm2(VR_context *vc, int n, const double *x, int incx)
{
    if (n <= 0 || incx <= 0)
        return 0.0;
    BlasProfile profile(vc);
    double result;
    if (blasCallValue(vc, blasRoad(vc), &result, vrnmkl::cblas_dnrm2, &DynBlasFnPtrs::dnrm2, n, x,
                      incx))
        return result;
    return ownDnrm2(n, x, incx);
}

void cdscal(VR_context *vc, int n, double alpha, double *x, int incx)
{
    // A zero alpha is no shortcut: the own loop still multiplies, so NaN elements stay NaN instead
    // of becoming 0.
    if (n <= 0 || incx <= 0)
        return;
    BlasProfile profile(vc);
    // Scaling has its own road rule, blasRoadScal; using blasRoad here would send more choices to
    // MKL.
    if (blasCall(vc, blasRoadScal(vc), vrnmkl::cblas_dscal, &DynBlasFnPtrs::dscal, n, alpha, x,
                 incx))
        return;
    ownDscal<int>(n, alpha, x, incx);
}

void cdscal_nnzint(VR_context *vc, int64_t n, double alpha, double *x, int incx)
{
    if (n <= 0 || incx <= 0)
        return;
    BlasProfile profile(vc);
    // Counts that a 32-bit backend cannot take run on the own loop.
    if (n < INT32_MAX) {
        // The bound makes the narrowing cast exact. A count equal to INT32_MAX already takes the
        // own loop.
        if (blasCall(vc, blasRoadScal(vc), vrnmkl::cblas_dscal, &DynBlasFnPtrs::dscal,
                     static_cast<int>(n), alpha, x, incx))
            return;
    }
    ownDscal<int64_t>(n, alpha, x, incx);
}

void cdswap(VR_context *vc, int n, double *x, int incx, double *y, int incy)
{
    if (n <= 0)
        return;
    BlasProfile profile(vc);
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dswap, &DynBlasFnPtrs::dswap, n, x, incx, y, incy))
        return;
    ownDswap(n, x, incx, y, incy);
}

// Always the own loop: the first element of largest absolute value, counted
// from 0; only a strictly larger value replaces the maximum, so ties keep the
// earliest position and NaN elements never win.
int cidamax(VR_context *vc, int n, const double *x, int incx)
{
    // An empty vector also yields 0, the same as a hit on the first element, so a caller that may
    // pass n = 0 has to check the count itself.
    if (n <= 1 || incx <= 0)
        return 0;
    BlasProfile profile(vc);
    int best = 0;
    double bestAbs = std::fabs(x[0]);
    for (int64_t i = 1, ix = incx; i < n; ++i, ix += incx) {
        double a = std::fabs(x[ix]);
        if (a > bestAbs) {
            // The element number is stored, not the offset ix: with incx = 2 and the array 1, 9,
            // 3, n = 2 compares 1 and 3 and returns 1, although 3 sits at offset 2.
            best = static_cast<int>(i);
            bestAbs = a;
        }
    }
    return best;
}
