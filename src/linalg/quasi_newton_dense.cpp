// Dense BFGS and SR1 updates of a packed symmetric matrix.
#include "linalg/quasi_newton_dense.h"

#include <algorithm>
#include <cmath>

#include "linalg/blas_kernels.h"
#include "vorano.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
// Diagonal of a flagged variable: the variable takes no part, but the
// matrix must not lose its diagonal.
constexpr double kFlaggedDiag = 1e-15;

// Rows and columns of flagged variables back to 0, diagonal kFlaggedDiag.
void resetFlagged(int32_t n, double *B, const int32_t *flags)
{
    if (flags == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        if (flags[i] == 0) continue;
        for (int32_t k = 0; k < i; ++k) B[qnPackedPos(n, k, i)] = 0.0;
        for (int32_t j = i + 1; j < n; ++j) B[qnPackedPos(n, i, j)] = 0.0;
        B[qnPackedPos(n, i, i)] = kFlaggedDiag;
    }
}

void scaledIdentity(int32_t n, double *B, double gamma)
{
    std::fill(B, B + qnPackedPos(n, n - 1, n - 1) + 1, 0.0);
    for (int32_t i = 0; i < n; ++i) B[qnPackedPos(n, i, i)] = gamma;
}

// B += a u u^T + b v v^T over the upper triangle, each entry only when its
// new value is finite (an overflowing pair must not poison B).
void rankTwo(int32_t n, double *B, double a, const double *u, double b, const double *v)
{
    int64_t p = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i; j < n; ++j, ++p) {
            const double t = B[p] + a * u[i] * u[j] + b * v[i] * v[j];
            if (std::isfinite(t)) B[p] = t;
        }
}

}  // namespace

void qnDenseReset(int32_t n, double *B, const int32_t *flags)
{
    if (n <= 0) return;
    scaledIdentity(n, B, 1.0);
    resetFlagged(n, B, flags);
}

void qnDenseMul(VR_context *vc, int32_t n, const double *B, const double *v, double *out)
{
    // The row-by-row upper triangle is the column-major packed lower one.
    const int nn = n, one = 1;
    const double alpha = 1.0, beta = 0.0;
    std::fill(out, out + std::max(n, 0), 0.0);
    cdspmv(vc, 2, &nn, &alpha, B, v, &one, &beta, out, &one);
}

int qnDenseBfgs(VR_context *vc, int32_t n, double *B, const double *s, const double *y, int first, int32_t scaling,
                const int32_t *flags, double *bs)
{
    if (n <= 0) return QN_DENSE_SKIPPED;
    const double sy = cddot(vc, n, s, 1, y, 1), yy = cddot(vc, n, y, 1, y, 1), ss = cddot(vc, n, s, 1, s, 1);
    const double sNorm = std::sqrt(ss), yNorm = std::sqrt(yy);
    if (first && sNorm * yNorm * 1e-8 < sy) {
        const double gamma = scaling == VR_BFGS_SCALING_INVHESS ? std::min(1.0, yy / sy) : std::min(1.0, sy / ss);
        scaledIdentity(n, B, gamma);
    }
    qnDenseMul(vc, n, B, s, bs);
    const double beta = std::max(cddot(vc, n, s, 1, bs, 1), kEps);
    int outcome = QN_DENSE_SKIPPED;
    if (beta > 0.0 && yNorm > 0.0 && sNorm > 0.0) {
        // Without positive curvature along s the secant condition cannot
        // hold in a positive definite B; y^T y keeps B definite instead.
        const double c = sy <= kEps * yNorm * sNorm ? yy : sy;
        rankTwo(n, B, -1.0 / beta, bs, 1.0 / c, y);
        outcome = QN_DENSE_UPDATED;
    }
    resetFlagged(n, B, flags);
    return outcome;
}

int qnDenseSr1(VR_context *vc, int32_t n, double *B, const double *s, const double *y, const int32_t *flags,
               double *bs, double *r)
{
    if (n <= 0) return QN_DENSE_SKIPPED;
    qnDenseMul(vc, n, B, s, bs);
    for (int32_t i = 0; i < n; ++i) r[i] = y[i] - bs[i];
    const double rs = cddot(vc, n, r, 1, s, 1);
    const double rNorm = cdnrm2(vc, n, r, 1), sNorm = cdnrm2(vc, n, s, 1);
    int outcome = QN_DENSE_SKIPPED;
    if (!(std::fabs(rs) < 1e-4 * rNorm * sNorm) && std::fabs(rs) >= 1e-15) {
        rankTwo(n, B, 1.0 / rs, r, 0.0, r);
        outcome = QN_DENSE_UPDATED;
    }
    resetFlagged(n, B, flags);
    return outcome;
}
