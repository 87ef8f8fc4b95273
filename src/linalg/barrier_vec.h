// Plain Euclidean norm and dot product of the interior point's measures,
// summed in index order (no BLAS dispatch, so every caller sees the same
// rounding). A null vector counts as zero.
#pragma once

#include <cmath>
#include <cstdint>

inline double barrierDot(const double *a, const double *b, int64_t n)
{
    double s = 0.0;
    for (int64_t i = 0; a != nullptr && b != nullptr && i < n; ++i) s += a[i] * b[i];
    return s;
}

inline double barrierNorm2(const double *v, int64_t n) { return std::sqrt(barrierDot(v, v, n)); }
