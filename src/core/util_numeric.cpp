/*
 * Fits line-search steps, prints vectors and hashes constraint rows. Both interpolators fall back
 * to half the current step when the fitted minimiser is unusable. computeConstrHashKeyVal scales a
 * row by its largest value, then mixes each index with the VRrealHashCode word of its scaled
 * value.
 */
#include <cmath>
#include <cstdio>

#include "core/output.h"
#include "core/util_misc.h"

void displayVec(VR_context *vc, const double *x, int n)
{
    vrn_printf(vc, "v=\n");
    for (int i = 0; i < n; ++i) vrn_printf(vc, "%1.6f\n", x[i]);
}

double quadInterpAlpha(double g0, double f0, double fa, double a)
{
    const double d = 2.0 * (fa - f0 - g0 * a);
    // The negated test also catches NaN. With f0 = 0, g0 = -1, fa = 1 and a = 1, d is 4 and the
    // step is 0.25.
    if (!(d > 0.0)) return 0.5 * a;
    const double t = -(g0 * a * a) / d;
    if (!(t > 0.0) || t < 0.01 * a || t > 0.9 * a) return 0.5 * a;
    return t;
}

double cubicInterpAlpha(double g0, double f0, double f1, double a1, double f2, double a2)
{
    double result = 0.0;
    const double a1sq = a1 * a1;
    const double a2sq = a2 * a2;
    const double l = (a1 - a2) * a1sq * a2sq;
    // l is zero when the trials coincide or either is zero; the coefficients A and B then cannot
    // be solved for.
    if (l != 0.0) {
        const double r1 = f1 - f0 - g0 * a1;
        const double r2 = f2 - f0 - g0 * a2;
        const double A = (a2sq * r1 - a1sq * r2) / l;
        const double B = (a1sq * a1 * r2 - a2sq * a2 * r1) / l;
        const double disc = B * B - 3.0 * A * g0;
        // The second derivative at this root is 2*sqrt(disc), so it is the minimum rather than the
        // maximum.
        if (!(disc < 0.0) && A != 0.0) result = (std::sqrt(disc) - B) / (3.0 * A);
    }
    if (!(result > 0.0) || result < 0.01 * a1 || result > 0.9 * a1) return 0.5 * a1;
    return result;
}

int32_t VRrealHashCode(double x)
{
    int32_t mantissaBits = 0;
    int e = 0;
    if (std::isnan(x)) {
        mantissaBits = 0x7ffe;
    } else if (std::isinf(x)) {
        mantissaBits = x > 0 ? 0x7fff : -0x7fff;
    } else {
        const double m = std::frexp(x, &e);
        mantissaBits = static_cast<int32_t>(std::trunc(m * 32768.0));
    }
    // The mask keeps a negative exponent out of the upper half: 0.25 is 0.5*2^-1 and gives
    // 0x4000ffff.
    const uint32_t word = (static_cast<uint32_t>(mantissaBits) << 16) | (static_cast<uint32_t>(e) & 0xffffu);
    return static_cast<int32_t>(word);
}

int64_t computeConstrHashKeyVal(int n, const int *idx, const double *val)
{
    if (n <= 0) return n;
    double maxValue = val[0];
    for (int i = 1; i < n; ++i)
        if (val[i] > maxValue) maxValue = val[i];
    if (maxValue == 0.0) {
        std::fputs("ERROR : Max value in cut data is 0.\n", stdout);
        return -1;
    }
    // Values (2, 4) and (1, 2) both become (0.5, 1).
    const double inv = 1.0 / maxValue;
    uint64_t key = static_cast<uint64_t>(n);
    for (int i = 0; i < n; ++i) {
        const uint64_t h = static_cast<uint32_t>(VRrealHashCode(val[i] * inv));
        const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(idx[i]));
        const uint64_t p = (h + 0xd37e9a1ce2148403ull) * (index + 0xe5fcc163aef32782ull);
        // Terms are summed, so the order of the entries does not change the key.
        key += p >> 32;
    }
    return static_cast<int64_t>(key);
}
