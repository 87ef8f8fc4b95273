/*
 * Ordering checks for index arrays and tolerance tests for doubles. The equality tests return how
 * many of two one-sided tests hold, and conversions to int32 go through one saturating helper.
 */
#include "core/util_compare.h"

#include <climits>
#include <cmath>

namespace {

// Casting a NaN or an out-of-range double to an integer is undefined behaviour, so these cases are
// settled before the cast.
int32_t saturatedInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t indicesAreOrdered(int32_t n, const int32_t *a)
{
    for (int32_t i = 1; i < n; ++i)
        if (a[i] < a[i - 1]) return 0;
    return 1;
}

int32_t indicesAreOrdered64(int64_t n, const int64_t *a)
{
    for (int64_t i = 1; i < n; ++i)
        if (a[i] < a[i - 1]) return 0;
    return 1;
}

int32_t equalFloats(double a, double b, double tol)
{
    const double t = tol > 0x1p-52 ? tol : 0x1p-52;
    const double d = std::fabs(a - b);
    const double A = std::fabs(a) / (1.0 / t);
    const double B = std::fabs(b) / (1.0 / t);
    return static_cast<int32_t>(d <= A) + static_cast<int32_t>(d <= B);
}

int32_t equalFloatsLarge(double a, double b, double tol)
{
    const double t = tol > 0x1p-52 ? tol : 0x1p-52;
    const double d = std::fabs(a - b);
    // The floor of 1 matters near zero: for 0 and 1e-12 with tol 1e-6 this gives 2, where
    // equalFloats gives 0.
    const double A = std::fmax(1.0, std::fabs(a)) / (1.0 / t);
    const double B = std::fmax(1.0, std::fabs(b)) / (1.0 / t);
    return static_cast<int32_t>(d <= A) + static_cast<int32_t>(d <= B);
}

// With tol 1e-6, 2.9999999 fails the floor test and yields 3 from the ceiling. NaN and infinities
// fail both comparisons and return 0.
int32_t isNumberIntegral(int32_t *out, double tol, double x)
{
    const double f = std::floor(x);
    if (tol >= x - f) {
        *out = saturatedInt(f);
        return 1;
    }
    const double c = std::ceil(x);
    if (tol >= c - x) {
        *out = saturatedInt(c);
        return 1;
    }
    return 0;
}

int32_t roundToInteger(double x) { return saturatedInt(std::rint(x)); }
