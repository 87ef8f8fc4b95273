// The globalization test of the interior-point method: a KKT-merit rule or a
// filter decides when the barrier enters its global (monotone) phase.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "interior/barrier_mu.h"
#include "interior/barrier_work.h"
#include "interior/stoptest.h"

namespace {

void enterGlobalPhase(VR_context *vc, BarrierWork *w)
{
    w->stop.safeguard.globalPhase = 1;
    // A phase is counted once, when globalUpdates goes from 0 to 1. Later calls only raise
    // globalUpdates, and the subproblem test waits for it to reach 2 under a non-monotone rule.
    if (++w->stop.safeguard.globalUpdates == 1) ++vc->s.num_global_phases;
    if (vc->opt.debug == VR_DEBUG_PROBLEM) ++vc->s.num_global_iters;
}

// A scale of zero or less leaves the error unscaled, so nothing is divided by zero.
double ratio(double e, double scale) { return scale > 0.0 ? e / scale : e; }

// The merit sums the squares of the scaled feasibility error, stationarity error and duality gap,
// and is held against the largest of up to ten stored merits. With a largest value of 4.0 the bar
// is 3.9996: a merit of 3.9997 enters the phase, 3.9 is stored and ends it.
void kktRule(VR_context *vc, BarrierWork *w)
{
    const double gap = getDualityGap(vc, w, w->z, w->lambda, 1, nullptr, nullptr, nullptr);
    const double f = ratio(vc->feas_error, vc->feas_error_scale);
    const double p = ratio(w->stop.stationarityError, vc->opt_error_scale);
    const double g = ratio(gap, vc->opt_error_scale);
    const double merit = f * f + p * p + g * g;
    if (vc->num_bar_iters == 0) {
        w->stop.safeguard.kktMeritHist[0] = merit;
        return;
    }
    const int32_t count = std::max(1, std::min(vc->num_iters, 10));
    const double largest = *std::max_element(w->stop.safeguard.kktMeritHist, w->stop.safeguard.kktMeritHist + count);
    if (merit > 0.9999 * largest && vc->num_iters >= 10) {
        // The failing merit is not stored, so the same largest value stays the bar for the next
        // call.
        enterGlobalPhase(vc, w);
        return;
    }
    // Source and target overlap, so the shift has to run from the back; the oldest of the ten
    // merits drops out.
    std::copy_backward(w->stop.safeguard.kktMeritHist, w->stop.safeguard.kktMeritHist + 9,
                       w->stop.safeguard.kktMeritHist + 10);
    w->stop.safeguard.kktMeritHist[0] = merit;
    w->stop.safeguard.globalPhase = w->stop.safeguard.globalUpdates = 0;
}

void filterAccepted(BarrierWork *w)
{
    w->stop.safeguard.filterRejectCount = 0;
    w->stop.safeguard.globalPhase = 0;
    w->stop.safeguard.globalUpdates = 0;
}

void filterRule(VR_context *vc, BarrierWork *w)
{
    const double theta = w->stop.preFeasError, f = w->preObjValueB;
    // The margin is at most 1e-5 and shrinks with the larger scaled error: at 1e-3 it is 1e-8, so
    // small gains still count near a solution.
    const double margin =
        1e-5 * std::min(1.0, std::max(ratio(theta, vc->feas_error_scale), ratio(vc->opt_error, vc->opt_error_scale)));
    const int32_t resetAt = vc->bar_initpt_used == VR_BAR_INITPT_CONVEX ? 1 : 0;
    if (vc->num_bar_iters == 0 || vc->num_bar_iters == resetAt || w->stop.safeguard.filterCount == 0) {
        w->stop.safeguard.filterObj[0] = f;
        w->stop.safeguard.filterFeas[0] = theta;
        w->stop.safeguard.filterCount = 1;
        filterAccepted(w);
        return;
    }
    bool noDecrease = false, noAdd = false;
    int32_t kept = 0;
    for (int32_t e = 0; e < w->stop.safeguard.filterCount; ++e) {
        const double F = w->stop.safeguard.filterObj[e], T = w->stop.safeguard.filterFeas[e];
        const bool caseC = f >= F;
        bool keep;
        if (theta <= T - margin) {
            keep = caseC;
        } else {
            // An entry goes only when the new point is lower in both objective and feasibility
            // error. With margin 1e-5 and entry F = 10, T = 1, the point f = 9.999995, theta = 1
            // is added, yet sets noDecrease and counts as a rejection.
            keep = caseC || theta >= T;
            if (f > F - margin) noDecrease = true;  // cases B and C
            if (caseC && theta >= T) noAdd = true;
        }
        if (keep) {
            w->stop.safeguard.filterObj[kept] = F;
            w->stop.safeguard.filterFeas[kept] = T;
            ++kept;
        }
    }
    w->stop.safeguard.filterCount = kept;
    if (!noAdd) {
        // A filter still full after pruning is emptied and restarts from this point alone, which
        // keeps the index within capacity.
        if (w->stop.safeguard.filterCount >= w->stop.safeguard.filterCapacity) w->stop.safeguard.filterCount = 0;
        w->stop.safeguard.filterObj[w->stop.safeguard.filterCount] = f;
        w->stop.safeguard.filterFeas[w->stop.safeguard.filterCount] = theta;
        ++w->stop.safeguard.filterCount;
    }
    if (!noDecrease) {
        filterAccepted(w);
        return;
    }
    ++w->stop.safeguard.filterRejectCount;
    if (w->stop.safeguard.globalPhase) {
        ++w->stop.safeguard.globalUpdates;
        return;
    }
    const int32_t limit = vc->convexity == VR_CONVEX_YES && vc->algorithm_used == VR_ALG_BAR_DIRECT ? 10 : 5;
    // With limit 5 the sixth rejection in a row starts the phase, since an acceptance clears the
    // counter.
    if (w->stop.safeguard.filterRejectCount > limit) {
        enterGlobalPhase(vc, w);
        if (w->numConeVars > 0) vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
    } else {
        w->stop.safeguard.globalUpdates = 0;
    }
}

}  // namespace

// Needs the current errors and must run before the subproblem test, which reads globalPhase and
// globalUpdates.
void nlpGlobalize(VR_context *vc, BarrierWork *w)
{
    if (vc->opt.bar_globalize == BAR_GLOBALIZE_KKT)
        kktRule(vc, w);
    else if (vc->opt.bar_globalize == BAR_GLOBALIZE_FILTER && w->stop.safeguard.filterObj != nullptr &&
             w->stop.safeguard.filterCapacity > 0)
        filterRule(vc, w);
}
