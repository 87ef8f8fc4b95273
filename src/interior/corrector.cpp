#include <algorithm>

#include "core/context.h"
#include "interior/barrier_work.h"
#include "interior/cone_corrector.h"
#include "interior/corrector_curvature.h"
#include "interior/direct_step.h"
#include "interior/direct_step_pairs.h"

namespace {

bool pureCentring(int rule)
{
    return rule == VR_BAR_MURULE_PROBING || rule == VR_BAR_MURULE_QUALITY || rule == VR_BAR_MURULE_QUALITYFC;
}

// Distance of a complementarity product v from the box [0.1 mu, 10 mu];
// 0 inside. A product on the edge counts as outside.
double boxTarget(double v, double mu, int *stop)
{
    if (v <= 0.1 * mu) {
        *stop = 0;
        return 0.1 * mu - v;
    }
    if (v >= 10.0 * mu) {
        *stop = 0;
        return 10.0 * mu - v;
    }
    return 0.0;
}

}  // namespace

void rhs2ndsystem(VR_context *vc, BarrierWork *w, int k, int correctAtMu, const double *x, const double *lambda,
                  const double *dx, const double *dlambda, double *rhs, int rule, int *stop, double mu, double alphaP,
                  double alphaD)
{
    const bool firstPass = k < 2 && correctAtMu == 0;
    *stop = !firstPass && !pureCentring(rule) ? 1 : 0;
    const int32_t dim = w->dim, m = w->numConsTotal;
    // The x block and the row block carry nothing; the slack entries are
    // set below (zero first, so that no rule reads what a former solve left).
    std::fill(rhs, rhs + dim + m, 0.0);

    // Damping of the trial point of a corrector pass.
    double wp = 1.0, wd = 1.0;
    if (!firstPass) {
        const double a = vc->is_qcqp ? 1.4 : 1.5, b = vc->is_qcqp ? 0.2 : 0.3;
        wp = std::min(1.0, a * alphaP + b);
        wd = std::min(1.0, a * alphaD + b);
    }
    // Complementarity products: the second-order term ds dl of the
    // predictor, or s l at the damped trial point.
    const bool products = rule == VR_BAR_MURULE_DAMPMPC || rule == VR_BAR_MURULE_FULLMPC || correctAtMu != 0;
    if (products) {
        for (int32_t i = 0; i < w->numS; ++i) {
            const int32_t e = vrnstep::slackEntry(w, i), row = vrnstep::slackRow(w, i);
            const double s = x[e], l = lambda[row], dsHat = dx[e], dl = dlambda[row];
            rhs[e] = firstPass ? dl * s * dsHat : (l + wd * dl) * s * (1.0 + wp * dsHat);
        }
    }
    const ConeCorrectorPass pass{firstPass, products, rule, mu, wp, wd, alphaP, alphaD};
    coneCorrectorRhs(vc, w, pass, x, lambda, dx, dlambda, rhs, stop);

    // Targets.
    for (int32_t i = 0; i < w->numS; ++i) {
        double &v = rhs[vrnstep::slackEntry(w, i)];
        switch (rule) {
        case VR_BAR_MURULE_MONOTONE:
        case VR_BAR_MURULE_DAMPMPC: v = firstPass ? mu - alphaP * alphaD * v : boxTarget(v, mu, stop); break;
        case VR_BAR_MURULE_FULLMPC: v = firstPass ? mu - v : boxTarget(v, mu, stop); break;
        case VR_BAR_MURULE_PROBING:
        case VR_BAR_MURULE_QUALITY:
        case VR_BAR_MURULE_QUALITYFC: v = mu; break;
        default: break;  // adaptive: the products as they stand
        }
    }
    // Quadratic rows: the corrector also follows their curvature once every
    // product is inside its box.
    if (vc->is_qcqp && !firstPass && correctAtMu == 0 && *stop == 0)
        curvatureCorrection(vc, w, x, lambda, dx, dlambda, rhs, wp, wd, stop);
}
