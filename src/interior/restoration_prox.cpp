/*
 * Supplies the value, gradient and curvature of a weighted squared distance to a saved centre.
 * They share one weight helper, so they describe the same quadratic, and they read the centre and
 * scales from vc->bar_switch_state. The two Hessian routines test proximalTermActive themselves;
 * value and gradient use the state directly, so their caller must know that the term is active.
 */
#include "interior/restoration_prox.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "interior/barrier_work.h"
#include "interior/restart.h"
#include "interior/restoration_switch.h"

namespace {

// Weight of coordinate i (times w).
double weightOf(const VR_context *vc, const BarrierSwitchState *s, int32_t i)
{
    // With a largest centre entry of 4, proxScale is 0.25 and every coordinate weighs proxWeight /
    // 16; the diagonal form gives 1/16 only where the centre entry itself is 4.
    if (vc->opt.bar_switchobj == VR_BAR_SWITCHOBJ_DIAGPROX) return s->proxWeight * s->proxDiag[i];
    return s->proxWeight * s->proxScale * s->proxScale;
}

}  // namespace

bool proximalTermActive(const VR_context *vc, const BarrierWork *w)
{
    return w->penActive && vc->bar_relax_active && vc->bar_phase == BAR_PHASE_RESTORATION &&
           vc->opt.bar_switchobj != VR_BAR_SWITCHOBJ_NONE && vc->bar_switch_state != nullptr &&
           vc->bar_switch_state->proxCenter != nullptr;
}

double proximalityObjective(VR_context *vc, const BarrierWork *w, const double *x)
{
    BarrierSwitchState *s = vc->bar_switch_state;
    double phi = 0.0;
    for (int32_t i = 0; i < w->n; ++i) {
        const double d = x[i] - s->proxCenter[i];
        if (s->proxDiff != nullptr) s->proxDiff[i] = d;
        phi += weightOf(vc, s, i) * d * d;
    }
    return 0.5 * phi;
}

void proximalityGradient(VR_context *vc, const BarrierWork *w, const double *x, double *g)
{
    const BarrierSwitchState *s = vc->bar_switch_state;
    for (int32_t i = 0; i < w->n; ++i) g[i] = weightOf(vc, s, i) * (x[i] - s->proxCenter[i]);
}

void proximalityUpdateWv(const VR_context *vc, const BarrierWork *w, const double *v, double *out)
{
    if (!proximalTermActive(vc, w)) return;
    const BarrierSwitchState *s = vc->bar_switch_state;
    for (int32_t i = 0; i < w->n; ++i) out[i] += weightOf(vc, s, i) * v[i];
}

void proximalityUpdateKKT(const VR_context *vc, BarrierWork *w)
{
    if (!proximalTermActive(vc, w) || w->kkt.holdsAug) return;
    const BarrierSwitchState *s = vc->bar_switch_state;
    // Adds onto the stored values, so calling it twice on the same matrix would count the term
    // twice.
    for (int32_t i = 0; i < w->n; ++i) w->kkt.values[w->kkt.diagPos[i]] += weightOf(vc, s, i);
}

void proximalityWeightUpdate(VR_context *vc, const BarrierWork *w)
{
    BarrierSwitchState *s = vc->bar_switch_state;
    if (s == nullptr || vc->opt.bar_switchobj == VR_BAR_SWITCHOBJ_NONE || !vc->bar_relax_active ||
        vc->bar_phase != BAR_PHASE_RESTORATION)
        return;
    // For n = 10, mu = 1e-6 gives 1e-3 / 10 = 1e-4, while mu = 0.04 is capped at 0.01 / 10 = 1e-3.
    s->proxWeight = w->proxActive ? std::min(std::sqrt(w->mu), 0.01) / std::max(w->n, 1) : 0.0;
}
