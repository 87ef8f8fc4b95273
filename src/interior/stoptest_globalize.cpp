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
    w->globalPhase = 1;
    if (++w->initI4 == 1) ++vc->s.num_global_phases;
}

double ratio(double e, double scale) { return scale > 0.0 ? e / scale : e; }

void kktRule(VR_context *vc, BarrierWork *w)
{
    const double gap = getDualityGap(vc, w, w->z, w->lambda, 1, nullptr, nullptr, nullptr);
    const double f = ratio(vc->feas_error, vc->feas_error_scale);
    const double p = ratio(w->progressA, vc->opt_error_scale);
    const double g = ratio(gap, vc->opt_error_scale);
    const double merit = f * f + p * p + g * g;
    if (vc->num_bar_iters == 0) {
        w->kktMeritHist[0] = merit;
        return;
    }
    const int32_t count = std::max(1, std::min(vc->num_iters, 10));
    const double largest = *std::max_element(w->kktMeritHist, w->kktMeritHist + count);
    if (merit > 0.9999 * largest && vc->num_iters >= 10) {
        enterGlobalPhase(vc, w);
        return;
    }
    std::copy_backward(w->kktMeritHist, w->kktMeritHist + 9, w->kktMeritHist + 10);
    w->kktMeritHist[0] = merit;
    w->globalPhase = w->initI4 = 0;
}

void filterAccepted(BarrierWork *w)
{
    w->filterRejectCount = 0;
    w->globalPhase = 0;
    w->initI4 = 0;
}

void filterRule(VR_context *vc, BarrierWork *w)
{
    const double theta = w->preFeasError, f = w->preObjValueB;
    const double margin =
        1e-5 * std::min(1.0, std::max(ratio(theta, vc->feas_error_scale), ratio(vc->opt_error, vc->opt_error_scale)));
    const int32_t resetAt = vc->bar_initpt_used == 1 ? 1 : 0;
    if (vc->num_bar_iters == 0 || vc->num_bar_iters == resetAt || w->filterCount == 0) {
        w->filterObj[0] = f;
        w->filterFeas[0] = theta;
        w->filterCount = 1;
        filterAccepted(w);
        return;
    }
    bool noDecrease = false, noAdd = false;
    int32_t kept = 0;
    for (int32_t e = 0; e < w->filterCount; ++e) {
        const double F = w->filterObj[e], T = w->filterFeas[e];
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
            w->filterObj[kept] = F;
            w->filterFeas[kept] = T;
            ++kept;
        }
    }
    w->filterCount = kept;
    if (!noAdd) {
        if (w->filterCount >= w->filterCapacity) w->filterCount = 0;
        w->filterObj[w->filterCount] = f;
        w->filterFeas[w->filterCount] = theta;
        ++w->filterCount;
    }
    if (!noDecrease) {
        filterAccepted(w);
        return;
    }
    ++w->filterRejectCount;
    if (w->globalPhase) {
        ++w->initI4;
        return;
    }
    const int32_t limit = vc->convexity == 1 && vc->algorithm_used == 1 ? 10 : 5;
    if (w->filterRejectCount > limit) {
        enterGlobalPhase(vc, w);
        if (w->numConeVars > 0) vc->bar_murule_used = BAR_MURULE_MONOTONE;
    } else {
        w->initI4 = 0;
    }
}

}  // namespace

void nlpGlobalize(VR_context *vc, BarrierWork *w)
{
    if (vc->opt.bar_globalize == BAR_GLOBALIZE_KKT)
        kktRule(vc, w);
    else if (vc->opt.bar_globalize == BAR_GLOBALIZE_FILTER && w->filterObj != nullptr && w->filterCapacity > 0)
        filterRule(vc, w);
}
