#include <algorithm>

#include "core/context.h"
#include "interior/barrier_work.h"
#include "interior/cone_steps.h"
#include "interior/direct_step.h"
#include "interior/direct_step_pairs.h"

namespace {

// Largest length in (0, 1] that keeps x + alpha dx within tau of the gap to
// lo and up (infinite bounds at or beyond bndrange ignored). A point already
// outside a bound allows no move towards it.
double boundStep(double x, double dx, double lo, double up, double big, double tau, double alpha)
{
    if (dx < 0.0 && lo > -big) alpha = std::min(alpha, -tau * std::max(0.0, x - lo) / dx);
    if (dx > 0.0 && up < big) alpha = std::min(alpha, tau * std::max(0.0, up - x) / dx);
    return alpha;
}

}  // namespace

void barrierStepLengths(VR_context *vc, BarrierWork *w, const double *x, const double *dx, const double *lambda,
                        const double *dlambda, double *alpha, double *alphaP, double *alphaD, double *slackP,
                        double *slackD, double tau)
{
    double ap = 1.0, ad = 1.0;
    for (int32_t i = 0; i < w->numS; ++i) {
        if (slackP != nullptr) slackP[i] = 1.0;
        if (slackD != nullptr) slackD[i] = 1.0;
    }
    for (int32_t i = 0; i < w->numS; ++i) {
        // Slack steps are relative: s (1 + a d) >= (1 - tau) s  <=>  a d >= -tau.
        const double ds = dx[vrnstep::slackEntry(w, i)];
        if (ds < 0.0) {
            const double r = -tau / ds;
            ap = std::min(ap, r);
            if (slackP != nullptr) slackP[i] = std::min(1.0, r);
        }
        const int32_t row = vrnstep::slackRow(w, i);
        const double dl = dlambda[row];
        if (dl < 0.0) {
            // A multiplier at or below zero allows no further decrease.
            const double r = -tau * std::max(0.0, lambda[row]) / dl;
            ad = std::min(ad, r);
            if (slackD != nullptr) slackD[i] = std::min(1.0, r);
        }
    }
    // Cone blocks of the iterate and of the multipliers; they use the
    // work's own fraction to the boundary whatever tau the caller judges by.
    barrierConeStepLengths(vc, w, x, dx, lambda, dlambda, &ap, &ad);
    *alpha = std::min(ap, ad);
    *alphaP = ap;
    *alphaD = ad;

    // Honoured bounds of the solver variables (every bound in feasible
    // mode) and the bounds of active penalty variables.
    const double big = vc->opt.bndrange;
    double ab = 1.0;
    for (int32_t j = 0; j < w->n; ++j) {
        const bool honoured = (w->feasible.wanted != 0 && w->feasible.started != 0) ||
                              (vc->pre_var_honorbnds != nullptr && vc->pre_var_honorbnds[j] == 1);
        if (honoured) ab = boundStep(x[j], dx[j], w->varLo[j], w->varUp[j], big, tau, ab);
    }
    if (w->penActive != 0)
        for (int32_t j = w->n; j < w->numXPen; ++j) ab = boundStep(x[j], dx[j], w->varLo[j], w->varUp[j], big, tau, ab);
    w->direct.combinedStep = std::min(w->direct.combinedStep, ab);
    w->alphaP = std::min(w->alphaP, ab);
}
