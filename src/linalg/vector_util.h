// Small vector kernels: strided copies and fills of every element type the
// solver keeps, a scaled copy, an elementwise product, the infinity norm.
// (The order and tolerance tests are in core/util_compare.h.)
//
// The copies and fills belong to the profiled family of the dense kernel
// layer: with the option debug at 1 each call that has work to do is counted
// in num_blas_calls and its wall time added to timer slot 8. The double
// copies go through the BLAS backend bound for the solve.
//
// Strides follow the BLAS convention in the copies: a stride s >= 0 starts at
// element 0, a negative stride starts at element (1-n)*s so that the vector
// is walked from its far end, and a stride 0 uses one element throughout.
// The fills set nothing for a stride of 0 or below. A count below 1 does
// nothing.
#pragma once

#include <cstdint>

struct VR_context;

// An 8-byte item that holds either a double or a 64-bit integer, copied as
// raw bytes; the writer and the reader of a position agree on which. Its
// storage is the one of vrn_malloc_vvalue.
typedef int64_t VValue;

// Copies: y[i*incy] := x[i*incx] for i < n.
void cicopy(VR_context *vc, int32_t n, const int32_t *x, int32_t incx, int32_t *y, int32_t incy);
void cicopy_nnzn(VR_context *vc, int64_t n, const int32_t *x, int32_t incx, int32_t *y, int32_t incy);
void cicopy64(VR_context *vc, int64_t n, const int64_t *x, int32_t incx, int64_t *y, int32_t incy);
void cicopy_nnzint(VR_context *vc, int64_t n, const int64_t *x, int32_t incx, int64_t *y, int32_t incy);
void cicopy_hslint(VR_context *vc, int64_t n, const int64_t *x, int32_t incx, int64_t *y, int32_t incy);
// Double copies with a 64-bit count: through the bound BLAS backend when the
// count fits its 32-bit interface, else the own loop.
void cdcopy_nnzint(VR_context *vc, int64_t n, const double *x, int32_t incx, double *y, int32_t incy);
void cdcopy_hslint(VR_context *vc, int64_t n, const double *x, int32_t incx, double *y, int32_t incy);

// Fills: x[i*incx] := value for i < n.
void cdset(VR_context *vc, int32_t n, double *x, int32_t incx, double value);
void cdset_nnzint(VR_context *vc, int64_t n, double *x, int32_t incx, double value);
void ciset(VR_context *vc, int32_t n, int32_t value, int32_t *x, int32_t incx);
void ciset_nnzint(VR_context *vc, int64_t n, int64_t value, int64_t *x, int64_t incx);
void ccharset(VR_context *vc, int32_t n, char value, char *x, int32_t incx);
void cvvalset(VR_context *vc, int64_t n, VValue value, VValue *x, int64_t incx);

// y[i*inc] := alpha*x[i*inc] for i < n; nothing for n <= 0 or inc <= 0.
void cdscal2(VR_context *vc, int32_t n, const double *x, int32_t inc, double *y, double alpha);
// y[i] := d[i]*x[i] for i < n (a symmetric band product of bandwidth 0).
void cdscalvec(VR_context *vc, int32_t n, const double *d, const double *x, double *y);
// The largest magnitude among x[0], x[incx], ..., x[(n-1)*incx]; 0 for n < 1
// or incx < 1. The first element of largest magnitude counts (a NaN never
// wins over an earlier element).
double cdnrminf(VR_context *vc, int32_t n, const double *x, int32_t incx);

// 1 when a[i-1] <= a[i] for every i in 1..n-1 (also for n <= 1), else 0.
