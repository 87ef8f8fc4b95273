/*
 * Adapts the trust radius to accepted and rejected steps, evaluates the barrier objective with its
 * gradient, and keeps a snapshot of the iterate for the watchdog. All of it works on the shared
 * BarrierWork. The evaluation fills grad, fobj and fval from z and the solver problem's objective
 * values, so those must be current. The snapshot then carries grad and fval along with the radius,
 * so a restore brings back a matching set without evaluating again.
 */
#include "interior/trust.h"
#include "interior/restoration_prox.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/context.h"
#include "core/output.h"
#include "interior/barrier_pairs.h"
#include "interior/barrier_work.h"
#include "interior/cone_barrier.h"
#include "interior/stoptest.h"

namespace {

void copy(double *to, const double *from, int32_t n)
{
    // The guard keeps memcpy away from null arrays of length zero and a negative count from
    // turning into a huge size.
    if (n > 0) std::memcpy(to, from, sizeof(double) * static_cast<size_t>(n));
}

// Both directions of the watchdog snapshot: `take` copies the iterate into
// the snapshot, otherwise back.
void snapshot(VR_context *vc, BarrierWork *w, bool take)
{
    const int32_t D = w->dim, M = w->numConsTotal;
    struct Pair {
        double *live, *saved;
        int32_t n;
    };
    // One table serves both directions, so what is saved and what is restored cannot drift apart.
    // A new array needs a saved buffer of the same length, D or M.
    const Pair arrays[] = {{w->z, w->search.watchdog.x, D},
                           {w->grad, w->search.watchdog.grad, D},
                           {w->hessStep, w->search.watchdog.vec, D},
                           {w->lambda, w->search.watchdog.lambda, M},
                           {w->consValues, w->search.watchdog.cons, M},
                           {vc->bar_vec_trial, w->search.watchdog.step, D},
                           {w->lambdaStep, w->search.watchdog.lambdaStep, M}};
    for (const Pair &p : arrays) {
        if (take)
            copy(p.saved, p.live, p.n);
        else
            copy(p.live, p.saved, p.n);
    }
    struct Scalar {
        double *live, *saved;
    };
    const Scalar scalars[] = {{&w->fval, &w->search.watchdog.fval},
                              {&w->consNorm, &w->search.watchdog.consNorm},
                              {&w->alphaP, &w->search.watchdog.alphaP},
                              {&w->search.trust.radius, &w->search.watchdog.trustRadius},
                              {&w->search.merit.penalty, &w->search.watchdog.penalty},
                              {&w->direct.inertia.regDeltaLast, &w->search.watchdog.regDelta},
                              {&w->stepNorm, &w->search.watchdog.stepNorm}};
    for (const Scalar &s : scalars) {
        if (take)
            *s.saved = *s.live;
        else
            *s.live = *s.saved;
    }
    if (take)
        w->search.watchdog.stepKind = w->stepKind;
    else
        w->stepKind = w->search.watchdog.stepKind;
}

}  // namespace

void barrierUpdateTRaccept(VR_context *, BarrierWork *w)
{
    const double r = w->search.merit.ratio, s = w->stepNormScaled;
    if (w->directOk) {
        // A direct step sets the radius outright, so it can also shrink it: s = 0.5 turns a radius
        // of 2 into 1.
        w->search.trust.radius = 2.0 * s;
    } else {
        // The value -1 stands for a ratio below 0.3, where radius and radiusKept both stay as they
        // are. Otherwise the radius can only grow: with s = 0.5 and radius 2, a ratio of 0.95
        // gives 3.5, while 0.5 gives 1.0 and the radius is kept.
        double candidate = -1.0;
        if (r >= 0.9)
            candidate = 7.0 * s;
        else if (r >= 0.3)
            candidate = 2.0 * s;
        if (candidate >= 0.0) {
            if (candidate > w->search.trust.radius) {
                w->search.trust.radius = candidate;
                w->search.trust.radiusKept = 0;
            } else {
                w->search.trust.radiusKept = 1;
            }
        }
    }
    // Brings a radius that overflowed to infinity back to a finite value.
    w->search.trust.radius = std::fmin(w->search.trust.radius, DBL_MAX);
}

void barrierUpdateTRreject(VR_context *, BarrierWork *w)
{
    if (w->stepKind == BAR_STEPKIND_COMPOSITE || w->stepKind == BAR_STEPKIND_COMPOSITE_FREE) {
        const double m = std::fmin(w->search.trust.radiusAtStart, w->stepNormScaled);
        const int32_t k = w->search.trust.rejectCount;
        // Up to six rejections the factor is 0.5, then it halves each time: 0.25 at k = 7, 0.125
        // at k = 8. Starting from the smaller of radius and step length puts the new radius below
        // the step just refused.
        w->search.trust.radius = k <= 6 ? 0.5 * m : std::pow(0.5, k - 5) * m;
    }
    w->search.trust.radiusKept = 0;
}

void barrierUpdateFG(VR_context *vc, BarrierWork *w)
{
    const int32_t n = w->n, NX = w->numX, I = w->numSlacks;
    const double mu = w->mu;
    double v = vc->pre_obj_value;
    for (int32_t j = 0; j < n; ++j) w->grad[j] = vc->pre_objgrad[j];
    // Under the penalty scheme the objective is weighted, and switched off
    // while the constraints are relaxed (the restoration phase puts its
    // proximal term in its place).
    if (w->penActive && proximalTermActive(vc, w)) {
        v = proximalityObjective(vc, w, w->z);
        proximalityGradient(vc, w, w->z, w->grad);
    } else if (w->penActive) {
        const double weight = vc->bar_relax_active ? 0.0 : w->objWeight;
        v *= weight;
        for (int32_t j = 0; j < n; ++j) w->grad[j] *= weight;
    }
    for (int32_t j = n; j < w->numXPen; ++j) v += w->penParam * w->z[j];
    // The entries of grad from n on are assigned after this call, so only what it leaves in the
    // first n lasts.
    v += barrierPairTerms(vc, w, w->z, w->grad);
    // Taken before the logarithms are added, so fobj holds no barrier term while fval does.
    w->fobj = v;
    for (int32_t j = n; j < w->numXPen; ++j) w->grad[j] = w->penParam;
    for (int32_t j = w->numXPen; j < w->dim; ++j) w->grad[j] = 0.0;
    const int32_t coneLo = NX + I, coneHi = coneLo + w->numConeVars;
    for (int32_t j = NX; j < w->dim; ++j) {
        // Cone variables have their own barrier, added after the loop.
        if (j >= coneLo && j < coneHi) continue;
        const double s = w->z[j];
        // A slack at or below zero adds no logarithm, which would be infinite or NaN, but its
        // gradient entry is still set.
        if (s > 0.0)
            v -= mu * std::log(s);
        else if (vc->opt.debug == VR_DEBUG_PROBLEM)
            vrn_printf(vc, "ERROR: non-positive slack: %d, %g <updatefg>\n", j, s);
        // This is the derivative -mu/s times s, in line with the residual lambda s - mu of the
        // stop test. For mu = 0.1 and s = 0.01 it is -0.1, not -10.
        w->grad[j] = -mu;
    }
    v += coneBarrierTerm(vc, w, w->z, mu);
    coneBarrierGradient(vc, w, w->z, mu, w->grad);
    w->fval = v;
}

int barrierWatchdogCheck(VR_context *vc, BarrierWork *w)
{
    // A phase needs nonlinear constraints, a direct step and an iterCount of at least 5, and count
    // stops new phases at ten.
    if (vc->all_cons_linear || !w->directOk || w->search.watchdog.iterCount < 5 || w->search.watchdog.count >= 10 ||
        vc->num_iters <= 0)
        return 0;
    // Without the snapshot arrays (option off) no phase can start.
    if (w->search.watchdog.x == nullptr) return 0;
    ++w->search.watchdog.count;
    w->search.watchdog.iterCount = 0;
    snapshot(vc, w, true);
    return 1;
}

void barrierWatchdogRestore(VR_context *vc, BarrierWork *w)
{
    if (w->search.watchdog.x != nullptr) snapshot(vc, w, false);
    // The snapshot does not hold directOk, but the check takes one only while it is set, so 1 is
    // its value from then. The saved step comes back too and starts again at full length.
    w->directOk = 1;
    w->search.stepLength = 1.0;
}
