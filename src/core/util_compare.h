// Order tests of index segments, and the tolerance tests for floating-point
// equality and integrality. Pure functions of their arguments.
#pragma once

#include <cstdint>

int32_t indicesAreOrdered(int32_t n, const int32_t *a);
int32_t indicesAreOrdered64(int64_t n, const int64_t *a);

// Number (0, 1 or 2) of the relative tests |a-b| <= t*|a| and |a-b| <= t*|b|
// that hold, with t = max(tol, 2^-52); nonzero means equal. A NaN gives 0.
int32_t equalFloats(double a, double b, double tol);
// As equalFloats with magnitudes below 1 raised to 1 (absolute tolerance
// for small values).
int32_t equalFloatsLarge(double a, double b, double tol);
// 1 when x lies within tol of an integer, tried floor first, which is
// written to *out; else 0 and *out is left alone. An integer beyond the int32
// range is written as the nearest int32 value.
int32_t isNumberIntegral(int32_t *out, double tol, double x);
// rint(x) under the current rounding mode, as int32 (saturated to the int32
// range; NaN gives 0).
int32_t roundToInteger(double x);
