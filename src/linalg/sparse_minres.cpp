// MINRES: Lanczos tridiagonalisation of H - shift I, QR of the tridiagonal by
// plane rotations, and a three-term update of the search directions.
#include <algorithm>
#include <cmath>

#include "core/output.h"
#include "linalg/vector_util.h"
#include "linalg/blas_kernels.h"
#include "linalg/sparse_krylov.h"
#include "linalg/sparse_products.h"

namespace {

constexpr double kEps = 2.22e-16;
constexpr double kFirstStepTol = 2.22e-15;                 // 10 eps
constexpr double kCondLimit = 450450450450450.44;          // 0.1 / eps
constexpr double kSymmetryTol = 6.055776481222015e-6;      // eps^0.33333
constexpr int kRcBadArgument = -521;

}  // namespace

int minres_(int *pn, double *b, double *r1, double *r2, double *v, double *w, double *w1,
            double *w2, double *x, double *y, int64_t *nnz, double *values, int *rowIdx,
            int *colIdx, const void *, const void *, const void *, const void *, int *checkA,
            int *precon, double *pshift, const void *, int *itnlim, double *rtol, int *istop,
            int *itn, double *Anorm, double *Acond, double *rnorm, double *ynorm, VR_context *vc)
{
    const int n = *pn;
    const double shift = *pshift;

    *istop = 0;
    *itn = 0;
    *Anorm = 0.0;
    *Acond = 0.0;
    *rnorm = 0.0;
    *ynorm = 0.0;
    cdset(vc, n, x, 1, 0.0);
    cdcopy(vc, n, b, 1, y, 1);
    cdcopy(vc, n, b, 1, r1, 1);

    if (*precon != 0) {
        vrn_printf(vc, "MINRES Preconditioner not implemented yet!\n");
        return kRcBadArgument;
    }

    double beta1 = cddot(vc, n, b, 1, b, 1);
    if (beta1 == 0.0)
        return 0;
    beta1 = std::sqrt(beta1);

    auto applyH = [&](const double *in, double *out) {
        multiplyHv(vc, 0, n, *nnz, values, rowIdx, colIdx, in, out);
    };

    if (*checkA != 0) {
        applyH(y, w);
        applyH(w, r2);
        const double s = cddot(vc, n, w, 1, w, 1);
        const double t = cddot(vc, n, y, 1, r2, 1);
        if (std::fabs(s - t) > (s + kEps) * kSymmetryTol) {
            *istop = 6;
            return 0;
        }
    }

    double oldb = 0.0, beta = beta1, dbar = 0.0, epsln = 0.0;
    double phibar = beta1, rhs1 = beta1, rhs2 = 0.0;
    double tnorm2 = 0.0, ynorm2 = 0.0;
    double cs = -1.0, sn = 0.0;
    double gmax = 0.0, gmin = 0.0;
    cdset(vc, n, w, 1, 0.0);
    cdset(vc, n, w2, 1, 0.0);
    cdcopy(vc, n, r1, 1, r2, 1);

    for (;;) {
        ++*itn;
        if (*istop != 0)
            return 0;

        // Lanczos step: v = y / beta, y = (H - shift I) v minus the two
        // previous directions, alpha = v . y.
        const double s = 1.0 / beta;
        cdcopy(vc, n, y, 1, v, 1);
        cdscal(vc, n, s, v, 1);
        applyH(v, y);
        cdaxpy(vc, n, -shift, v, 1, y, 1);
        if (*itn >= 2)
            cdaxpy(vc, n, -beta / oldb, r1, 1, y, 1);
        const double alfa = cddot(vc, n, v, 1, y, 1);
        cdaxpy(vc, n, -alfa / beta, r2, 1, y, 1);
        cdcopy(vc, n, r2, 1, r1, 1);
        cdcopy(vc, n, y, 1, r2, 1);
        oldb = beta;
        beta = std::sqrt(cddot(vc, n, r2, 1, y, 1));
        tnorm2 += alfa * alfa + oldb * oldb + beta * beta;

        if (*itn == 1) {
            if (beta / beta1 <= kFirstStepTol)
                *istop = -1;
            gmax = std::fabs(alfa);
            gmin = gmax;
        }

        // Apply the previous rotation, then form the next one.
        const double oldeps = epsln;
        const double delta = cs * dbar + sn * alfa;
        const double gbar = sn * dbar - cs * alfa;
        epsln = sn * beta;
        dbar = -cs * beta;
        // A zero gamma (singular tridiagonal with an exhausted Krylov space)
        // would divide by zero; the tiny floor keeps the iterate finite.
        const double gamma = std::max(std::sqrt(gbar * gbar + beta * beta), kEps);
        cs = gbar / gamma;
        sn = beta / gamma;
        const double phi = cs * phibar;
        phibar = sn * phibar;

        // Update the directions and the solution: w = (v - oldeps w1 - delta w2) / gamma.
        const double denom = 1.0 / gamma;
        cdcopy(vc, n, w2, 1, w1, 1);
        cdcopy(vc, n, w, 1, w2, 1);
        for (int i = 0; i < n; i++)
            w[i] = (v[i] - oldeps * w1[i] - delta * w2[i]) * denom;
        cdaxpy(vc, n, phi, w, 1, x, 1);

        gmax = std::max(gmax, gamma);
        gmin = std::min(gmin, gamma);
        const double z = rhs1 / gamma;
        ynorm2 += z * z;
        rhs1 = rhs2 - delta * z;
        rhs2 = -epsln * z;

        *Anorm = std::sqrt(tnorm2);
        *ynorm = std::sqrt(ynorm2);
        *rnorm = phibar;
        *Acond = gmax / gmin;
        const double epsx = *Anorm * *ynorm * kEps;
        const double epsr = *Anorm * *ynorm * *rtol;

        // Later tests override earlier ones.
        if (*istop == 0) {
            if (*itn >= *itnlim)
                *istop = 5;
            if (*Acond >= kCondLimit)
                *istop = 4;
            if (epsx >= beta1)
                *istop = 3;
            if (phibar <= epsx)
                *istop = 2;
            if (phibar <= epsr)
                *istop = 1;
        }
    }
}
