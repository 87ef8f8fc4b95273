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
    w->stop.globalPhase = 1;
    if (++w->stop.globalUpdates == 1) ++vc->s.num_global_phases;
    if (vc->opt.debug == VR_DEBUG_PROBLEM) ++vc->s.num_global_iters;
}

double ratio(double e, double scale) { return scale > 0.0 ? e / scale : e; }

void kktRule(VR_context *vc, BarrierWork *w)
{
    const double gap = getDualityGap(vc, w, w->z, w->lambda, 1, nullptr, nullptr, nullptr);
    const double f = ratio(vc->feas_error, vc->feas_error_scale);
    const double p = ratio(w->stop.stationarityError, vc->opt_error_scale);
    const double g = ratio(gap, vc->opt_error_scale);
    const double merit = f * f + p * p + g * g;
    if (vc->num_bar_iters == 0) {
        w->stop.kktMeritHist[0] = merit;
        return;
    }
    const int32_t count = std::max(1, std::min(vc->num_iters, 10));
    const double largest = *std::max_element(w->stop.kktMeritHist, w->stop.kktMeritHist + count);
    if (merit > 0.9999 * largest && vc->num_iters >= 10) {
        enterGlobalPhase(vc, w);
        return;
    }
    std::copy_backward(w->stop.kktMeritHist, w->stop.kktMeritHist + 9, w->stop.kktMeritHist + 10);
    w->stop.kktMeritHist[0] = merit;
    w->stop.globalPhase = w->stop.globalUpdates = 0;
}

void filterAccepted(BarrierWork *w)
{
    w->stop.filterRejectCount = 0;
    w->stop.globalPhase = 0;
    w->stop.globalUpdates = 0;
}

void filterRule(VR_context *vc, BarrierWork *w)
{
    const double theta = w->stop.preFeasError, f = w->preObjValueB;
    const double margin =
        1e-5 * std::min(1.0, std::max(ratio(theta, vc->feas_error_scale), ratio(vc->opt_error, vc->opt_error_scale)));
    const int32_t resetAt = vc->bar_initpt_used == VR_BAR_INITPT_CONVEX ? 1 : 0;
    if (vc->num_bar_iters == 0 || vc->num_bar_iters == resetAt || w->stop.filterCount == 0) {
        w->stop.filterObj[0] = f;
        w->stop.filterFeas[0] = theta;
        w->stop.filterCount = 1;
        filterAccepted(w);
        return;
    }
    bool noDecrease = false, noAdd = false;
    int32_t kept = 0;
    for (int32_t e = 0; e < w->stop.filterCount; ++e) {
        const double F = w->stop.filterObj[e], T = w->stop.filterFeas[e];
        const bool caseC = f >= F;
        bool keep;
        if (theta <= T - margin) {
            keep = caseC;
        } else {
            keep = caseC || theta >= T;
            if (f > F - margin) noDecrease = true;  // cases B and C
            if (caseC && theta >= T) noAdd = true;
        }
        if (keep) {
            w->stop.filterObj[kept] = F;
            w->stop.filterFeas[kept] = T;
            ++kept;
        }
    }
    w->stop.filterCount = kept;
    if (!noAdd) {
        if (w->stop.filterCount >= w->stop.filterCapacity) w->stop.filterCount = 0;
        w->stop.filterObj[w->stop.filterCount] = f;
        w->stop.filterFeas[w->stop.filterCount] = theta;
        ++w->stop.filterCount;
    }
    if (!noDecrease) {
        filterAccepted(w);
        return;
    }
    ++w->stop.filterRejectCount;
    if (w->stop.globalPhase) {
        ++w->stop.globalUpdates;
        return;
    }
    const int32_t limit = vc->convexity == VR_CONVEX_YES && vc->algorithm_used == VR_ALG_BAR_DIRECT ? 10 : 5;
    if (w->stop.filterRejectCount > limit) {
        enterGlobalPhase(vc, w);
        if (w->numConeVars > 0) vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
    } else {
        w->stop.globalUpdates = 0;
    }
}

}  // namespace

void nlpGlobalize(VR_context *vc, BarrierWork *w)
{
    if (vc->opt.bar_globalize == BAR_GLOBALIZE_KKT)
        kktRule(vc, w);
    else if (vc->opt.bar_globalize == BAR_GLOBALIZE_FILTER && w->stop.filterObj != nullptr &&
             w->stop.filterCapacity > 0)
        filterRule(vc, w);
}
