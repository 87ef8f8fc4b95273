// Symmetric QMR (Freund and Nachtigal) without preconditioning, with restarts
// after a breakdown of sigma or rho.
#include <cmath>

#include "core/output.h"
#include "linalg/blas_kernels.h"
#include "linalg/sparse_krylov.h"
#include "linalg/sparse_work.h"

using vrn_sparse::Work;

namespace {

// These are the return values of both sqmrPass and sqmr_solve; only the two breakdown codes can
// lead to a restart.
constexpr int kConverged = 0;
constexpr int kIterLimit = -1;
constexpr int kSigmaBreakdown = -10;
constexpr int kRhoBreakdown = -11;

// out = A in, A whole in 0-based compressed rows.
void csrProduct(int n, const double *values, const int32_t *colIdx, const int64_t *rowStart,
                const double *in, double *out)
{
    // Both triangles must be stored, because no mirrored term is added here. in and out must be
    // distinct arrays, since out is written while in is still needed.
    for (int i = 0; i < n; i++) {
        double s = 0.0;
        for (int64_t p = rowStart[i]; p < rowStart[i + 1]; p++)
            s += values[p] * in[colIdx[p]];
        out[i] = s;
    }
}

// out = b - A x
void residual(int n, const double *values, const int32_t *colIdx, const int64_t *rowStart,
              const double *b, const double *x, double *out)
{
    csrProduct(n, values, colIdx, rowStart, x, out);
    for (int i = 0; i < n; i++)
        out[i] = b[i] - out[i];
}

// A positive rnorm_tol selects the test on the recomputed residual; otherwise the norm of the
// recursively updated r is tested. Both tolerances are absolute and the comparison is strict.
bool converged(const SqmrControl *c, double rnorm, double tnorm)
{
    return c->rnorm_tol > 0.0 ? c->rnorm_tol > rnorm : c->tnorm_tol > tnorm;
}

// One pass from the current x; returns its result.
int sqmrPass(VR_context *vc, SqmrControl *c, int n, const double *values, const int32_t *colIdx,
             const int64_t *rowStart, const double *b, double *x)
{
    // These vectors are local to the pass, so only x and the fields of c carry over into a
    // restart.
    Work<double> r(vc, n), q(vc, n), t(vc, n), d(vc, n), res(vc, n);
    double rnorm = 0.0;

    residual(n, values, colIdx, rowStart, b, x, r.data());
    double tnorm = cdnrm2(vc, n, r.data(), 1);
    if (c->print_level >= 5)
        for (int i = 0; i < n; i++)
            vrn_printf(vc, "SQMR r[%d] = %23.16e\n", i, r[i]);
    if (c->print_level > 1)
        vrn_printf(vc, "SQMR: rnorm = tnorm = %e\n", tnorm);

    int result = kIterLimit;
    // At the start r is the true residual, so one norm serves for both tests. An x that already
    // meets the tolerance returns without any step.
    if (converged(c, tnorm, tnorm)) {
        rnorm = tnorm;
        result = kConverged;
    } else {
        double tau = tnorm;
        cdcopy(vc, n, r.data(), 1, q.data(), 1);
        double rho = cddot(vc, n, r.data(), 1, q.data(), 1);
        double thetaPrev = 0.0;
        // The listing below prints beta before it is recomputed, so it shows the factor that
        // formed the current q, and 0 in the first step.
        double beta = 0.0;
        // iter is not reset between passes, so restarts draw on the same iteration budget.
        while (c->iter <= c->max_iter) {
            csrProduct(n, values, colIdx, rowStart, q.data(), t.data());
            const double sigma = cddot(vc, n, q.data(), 1, t.data(), 1);
            // Tested before the division by sigma. x is still the previous iterate here, so a
            // restart continues from it with a fresh residual as direction.
            if (std::fabs(sigma) < c->sigma_tiny) {
                if (c->print_level > 0)
                    vrn_printf(vc, "SQMR: sigma = %e below sigma_tiny = %e\n", sigma,
                               c->sigma_tiny);
                c->sigma_breakdowns++;
                c->iter++;
                result = kSigmaBreakdown;
                break;
            }
            const double alpha = rho / sigma;
            cdaxpy(vc, n, -alpha, t.data(), 1, r.data(), 1);
            tnorm = cdnrm2(vc, n, r.data(), 1);
            // Quasi-minimal smoothing: with tau = 4 and tnorm = 3, theta is 0.75, cc is 0.8 and
            // the new tau is 4 * 0.75 * 0.8 = 2.4.
            const double theta = tnorm / tau;
            const double cc = 1.0 / std::sqrt(theta * theta + 1.0);
            tau = tau * theta * cc;

            // Uses theta of the previous step but cc of this one, so thetaPrev may only be
            // advanced at the end of the loop. In the first step it is 0, which removes any weight
            // of an earlier direction.
            const double dscale = thetaPrev * thetaPrev * cc * cc;
            if (dscale != 1.0)
                cdscal(vc, n, dscale, d.data(), 1);
            cdaxpy(vc, n, cc * cc * alpha, q.data(), 1, d.data(), 1);
            cdaxpy(vc, n, 1.0, d.data(), 1, x, 1);
            if (c->print_level > 3)
                for (int i = 0; i < n; i++)
                    vrn_printf(vc, "SQMR x[%d] = %23.16e\n", i, x[i]);

            residual(n, values, colIdx, rowStart, b, x, res.data());
            // When the test runs on tnorm, the reported rnorm is 0 and not a measured norm.
            rnorm = c->rnorm_tol > 0.0 ? cdnrm2(vc, n, res.data(), 1) : 0.0;
            if (c->print_level > 1)
                vrn_printf(vc,
                           "SQMR: iter=%4d tau=%9.2e rho=%9.2e sigma=%9.2e alpha=%9.2e "
                           "beta=%9.2e theta=%9.2e rnorm=%9.2e tnorm=%9.2e\n",
                           c->iter, tau, rho, sigma, alpha, beta, theta, rnorm, tnorm);
            if (converged(c, rnorm, tnorm)) {
                result = kConverged;
                break;
            }
            // Guards the division by rho in beta. It follows the convergence test, so a step that
            // reaches the tolerance counts as converged even with a tiny rho.
            if (std::fabs(rho) < c->rho_tiny) {
                if (c->print_level > 0)
                    vrn_printf(vc, "SQMR: rho = %e below rho_tiny = %e\n", rho, c->rho_tiny);
                c->rho_breakdowns++;
                c->iter++;
                result = kRhoBreakdown;
                break;
            }
            const double rhoNew = cddot(vc, n, r.data(), 1, r.data(), 1);
            beta = rhoNew / rho;
            // Together with the addition below this forms q = r + beta q, the next search
            // direction.
            if (beta != 1.0)
                cdscal(vc, n, beta, q.data(), 1);
            cdaxpy(vc, n, 1.0, r.data(), 1, q.data(), 1);
            c->iter++;
            rho = rhoNew;
            thetaPrev = theta;
        }
    }
    c->rnorm = rnorm;
    c->tnorm = tnorm;
    return result;
}

}  // namespace

// The negative rnorm_tol makes the updated residual norm the default criterion. Counters are left
// alone here, since sqmr_solve resets them itself.
void sqmr_set_defaults(SqmrControl *control)
{
    control->print_level = 0;
    control->max_iter = 1000;
    control->rnorm_tol = -1e-6;
    control->tnorm_tol = 1e-6;
    control->sigma_tiny = 1e-20;
    control->rho_tiny = 1e-20;
    control->max_sigma_restarts = 3;
    control->max_rho_restarts = 3;
}

// x must hold a starting guess on entry and is improved in place; it keeps the last iterate when
// the result is not convergence.
int sqmr_solve(VR_context *vc, SqmrControl *control, int n, const double *values,
               const int32_t *colIdx, const int64_t *rowStart, const double *b, double *x)
{
    control->iter = 0;
    control->sigma_breakdowns = 0;
    control->rho_breakdowns = 0;
    for (;;) {
        const int result = sqmrPass(vc, control, n, values, colIdx, rowStart, b, x);
        const bool breakdown = result == kSigmaBreakdown || result == kRhoBreakdown;
        // Both counters must be below their limits, whichever breakdown occurred. With a limit of
        // 3, the first two breakdowns of a kind restart and the third is returned to the caller.
        if (breakdown && control->sigma_breakdowns < control->max_sigma_restarts &&
            control->rho_breakdowns < control->max_rho_restarts)
            continue;
        return result;
    }
}
