#include "interior/cone_corrector.h"

#include <algorithm>
#include <cmath>

#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cones.h"
#include "vorano.h"

void coneCorrectorRhs(VR_context *vc, const BarrierWork *w, const ConeCorrectorPass &p, const double *x,
                      const double *lambda, const double *dx, const double *dlambda, double *rhs, int *stop)
{
    if (w->numCones <= 0 || w->cones == nullptr) return;
    const BarrierCones &c = *w->cones;
    const int32_t N = c.num_soc_cons, Nc = c.soc_num_vars;
    const int32_t v0 = w->numX + w->numSlacks, r0 = w->numEq + w->numSlacks;
    const double *t = x + v0, *l = lambda + r0, *dt = dx + v0, *dl = dlambda + r0;
    double *r = rhs + v0;
    ConeTemp a(vc, c, Nc), b(vc, c, Nc), work(vc, c, Nc), target(vc, c, N);
    const double mu = p.mu;

    // Products of the scaled pair and the per-cone targets.
    std::fill(r, r + Nc, 0.0);
    if (p.products) {
        if (p.firstPass) {
            SOConeMultiplyToP(vc, c, dt, a.data());
            SOConeMultiplyToPInv(vc, c, dl, b.data());
        } else {
            for (int32_t k = 0; k < Nc; ++k) work[k] = t[k] + p.wp * dt[k];
            SOConeMultiplyToP(vc, c, work.data(), a.data());
            for (int32_t k = 0; k < Nc; ++k) work[k] = l[k] + p.wd * dl[k];
            SOConeMultiplyToPInv(vc, c, work.data(), b.data());
        }
        SOConeProduct(vc, c, a.data(), b.data(), r);
    }
    if (p.firstPass) {
        std::fill(target.data(), target.data() + N, mu);
    } else {
        // Without products the measure counts as 0.
        ConeTemp da(vc, c, N), db(vc, c, N);
        if (p.products) {
            SOConeDet(vc, c, a.data(), da.data());
            SOConeDet(vc, c, b.data(), db.data());
        }
        for (int32_t i = 0; i < N; ++i) {
            const double q = p.products ? std::sqrt(std::max(0.0, da[i] * db[i])) : 0.0;
            if (q <= 0.1 * mu) {
                target[i] = 0.1 * mu;
                *stop = 0;
            } else if (q >= 10.0 * mu) {
                target[i] = 10.0 * mu;
                *stop = 0;
            } else {
                target[i] = 0.0;
                std::fill(r + c.soc_starts[i], r + c.soc_starts[i + 1], 0.0);
            }
        }
    }

    // Targets into the unscaled equation.
    const int rule = p.rule;
    if (rule < VR_BAR_MURULE_MONOTONE || rule > VR_BAR_MURULE_QUALITYFC || rule == VR_BAR_MURULE_ADAPTIVE) return;
    ConeTemp tInv(vc, c, Nc);
    SOConeInv(vc, c, t, tInv.data());
    if (rule == VR_BAR_MURULE_PROBING || rule == VR_BAR_MURULE_QUALITY || rule == VR_BAR_MURULE_QUALITYFC) {
        for (int32_t k = 0; k < Nc; ++k) r[k] = mu * tInv[k];
        return;
    }
    // c = P ((P t)^-1 o r), scaled as the slacks scale their products: by
    // -alphaP alphaD in the first pass of rules 1 and 4 (the damped
    // second-order term), by -1 otherwise (rule 5, and every corrector pass,
    // where r holds the whole product at the trial point: target minus
    // product, as the box rule of the slacks).
    SOConeMultiplyToP(vc, c, t, a.data());
    SOConeInv(vc, c, a.data(), b.data());
    SOConeProduct(vc, c, b.data(), r, work.data());
    SOConeMultiplyToP(vc, c, work.data(), a.data());
    const double f = rule == VR_BAR_MURULE_FULLMPC || !p.firstPass ? -1.0 : -p.alphaP * p.alphaD;
    for (int32_t i = 0; i < N; ++i)
        for (int32_t k = c.soc_starts[i]; k < c.soc_starts[i + 1]; ++k) r[k] = f * a[k] + target[i] * tInv[k];
}
