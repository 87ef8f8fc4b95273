// The parametric search on the LP radius (see lp_step.h, iter.lpRadius.h).
//
// The iteration asks for another radius when the quadratic l1 model of d_LP
// misses its decrease target: the radius is halved until the target is met,
// or, when it was met, doubled (never beyond iter.delta) while the model
// keeps improving. Every probe is one LP solve with new column bounds.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "active/as_merit.h"
#include "active/lp_radius.h"
#include "active/lp_solve.h"
#include "active/lp_step.h"
#include "core/context.h"

namespace {

// The quadratic model meets its decrease target.
bool decreaseOk(const VR_context *vc)
{
    return asWork(vc).merit.modelQuad <=
           asWork(vc).merit.modelZero -
               asWork(vc).iter.lpDecreaseFrac * std::max(0.0, asWork(vc).merit.modelZero - asWork(vc).merit.modelLin);
}

// A candidate: LP solution and basis with its model value, ratio and radius.
struct Slot {
    double *x;
    int32_t *basis;
    double *model, *ratio, *radius;
};

Slot savedSlot(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    return {w->lpXSave, w->lpBasisSave, &asWork(vc).lp.modelPrev, &asWork(vc).lp.radiusRatioPrev,
            &asWork(vc).lp.radiusPrev};
}

Slot bestSlot(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    return {w->lpXBest, w->lpBasisBest, &asWork(vc).lp.modelBest, &asWork(vc).lp.radiusRatioBest,
            &asWork(vc).lp.radiusBest};
}

void keep(VR_context *vc, const Slot &to)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = asWork(vc).shape.lpStepCols, rows = asWork(vc).shape.lpStepRows;
    std::copy(w->lpSolution, w->lpSolution + cols, to.x);
    std::copy(w->lpBasis, w->lpBasis + cols + rows, to.basis);
    *to.model = asWork(vc).merit.modelQuad;
    *to.ratio = asWork(vc).iter.stepScale;
    *to.radius = asWork(vc).iter.lpRadius;
}

void bringBack(VR_context *vc, const Slot &from)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = asWork(vc).shape.lpStepCols, rows = asWork(vc).shape.lpStepRows;
    std::copy(from.x, from.x + cols, w->lpSolution);
    std::copy(from.basis, from.basis + cols + rows, w->lpBasis);
    asWork(vc).merit.modelQuad = *from.model;
    asWork(vc).iter.stepScale = *from.ratio;
    asWork(vc).iter.lpRadius = *from.radius;
}

// Column bounds for the radius in force and a fresh steering state.
void newRadius(VR_context *vc, int32_t steerCount)
{
    ActiveWork *w = activeWork(vc);
    LPsetColBounds(vc, vc->pre_num_vars, vc->act_state_vec, asWork(vc).iter.lpRadius, vc->pre_var_lobnds,
                   vc->pre_var_upbnds, w->lpColLo, w->lpColUp, vc->opt.act_lpsolver, asWork(vc).shape.lpPenaltyMode,
                   asWork(vc).merit.sqpPass);
    asWork(vc).lp.steerCase = VRN_STEER_NONE;
    asWork(vc).lp.steerPhase = 1;
    asWork(vc).lp.steerCount = steerCount;
}

// Halves the radius, never below the floor; iter.stepScale takes the ratio (the
// search keeps it relative to the radius it started from).
void shrink(VR_context *vc, bool first)
{
    const double old = asWork(vc).iter.lpRadius;
    asWork(vc).lp.radiusHi = old;
    asWork(vc).iter.lpRadius = std::max(0.5 * old, asWork(vc).lp.radiusFloor);
    asWork(vc).lp.radiusMid = asWork(vc).iter.lpRadius;
    asWork(vc).iter.stepScale = (first ? 1.0 : asWork(vc).iter.stepScale) * (asWork(vc).iter.lpRadius / old);
}

// Doubles the radius, never beyond iter.delta; the current candidate becomes
// the saved one first.
void grow(VR_context *vc, double mid)
{
    keep(vc, savedSlot(vc));
    const double D = std::min(2.0 * asWork(vc).iter.lpRadius, asWork(vc).iter.delta);
    asWork(vc).lp.radiusHi = D;
    asWork(vc).lp.radiusMid = mid;
    asWork(vc).iter.stepScale = D / asWork(vc).iter.lpRadius;
    asWork(vc).iter.lpRadius = D;
}

}  // namespace

void LPparametricInit(VR_context *vc)
{
    const bool ok = decreaseOk(vc);
    if ((ok && asWork(vc).iter.lpRadius >= asWork(vc).iter.delta) ||
        (!ok && asWork(vc).iter.lpRadius <= asWork(vc).lp.radiusFloor)) {
        asWork(vc).lp.radiusSearch = 0;
        return;
    }
    if (ok) {
        asWork(vc).lp.radiusDir = 1;
        grow(vc, std::min(2.0 * asWork(vc).iter.lpRadius, asWork(vc).iter.delta) / 2.0);
    } else {
        asWork(vc).lp.radiusDir = -1;
        shrink(vc, true);
    }
    asWork(vc).lp.radiusLo = 0;
    asWork(vc).merit.lpRadiusSolves += 1;
    newRadius(vc, 0);
}

int lpRadiusSearch(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    if (!asWork(vc).iter.lpParametric) return 0;
    const AsModel mdl = slqpModelAtIterate(vc);
    double linInfeas = 0;
    while (asWork(vc).merit.lpRadiusSolves > 1 && asWork(vc).lp.radiusSearch) {
        LPsolve(vc);
        asWork(vc).merit.lpRadiusSolves += 1;
        lpStepNorms(vc);
        if (quadl1(vc, mdl, w->lpSolution, &asWork(vc).merit.modelLin, &asWork(vc).merit.modelQuad, &linInfeas,
                   nullptr) != 0)
            return 1;
        const bool growing = asWork(vc).lp.radiusDir > 0;
        bool stop = false;
        if (!decreaseOk(vc) && !growing) {
            shrink(vc, false);
            newRadius(vc, 1);
        } else if (asWork(vc).merit.modelQuad > asWork(vc).lp.modelPrev) {
            // Worse than the previous radius: growing goes back to it.
            if (growing) {
                bringBack(vc, savedSlot(vc));
                lpStepNorms(vc);
            }
            stop = true;
        } else if (growing) {
            if (asWork(vc).merit.lpStepNorm2 <= asWork(vc).iter.delta) keep(vc, bestSlot(vc));
            asWork(vc).lp.radiusLo = asWork(vc).lp.radiusMid;
            const double D = std::min(2.0 * asWork(vc).iter.lpRadius, asWork(vc).iter.delta);
            grow(vc, (asWork(vc).lp.radiusMid + D) / 2.0);
            newRadius(vc, 1);
        } else {
            stop = true;
        }
        if (asWork(vc).merit.lpRadiusSolves >= asWork(vc).lp.radiusMaxSolves ||
            (!growing && asWork(vc).iter.lpRadius <= asWork(vc).lp.radiusFloor) ||
            (growing && asWork(vc).iter.lpRadius >= asWork(vc).iter.delta))
            stop = true;
        if (stop) asWork(vc).lp.radiusSearch = 0;
    }

    const double norm = asWork(vc).merit.lpStepNorm2;
    asWork(vc).merit.lpStepScale = norm == 0.0 ? 1.0 : std::min(1.0, asWork(vc).iter.delta / norm);
    if (asWork(vc).merit.lpStepScale < 1.0 && asWork(vc).lp.modelBest < DBL_MAX) {
        // The step is cut back to iter.delta: a shorter candidate may model better.
        double *scaled = w->dScrN[1];
        for (int32_t j = 0; j < n; ++j) scaled[j] = asWork(vc).merit.lpStepScale * w->lpSolution[j];
        double lin = 0, quad = 0;
        if (quadl1(vc, mdl, scaled, &lin, &quad, &linInfeas, nullptr) != 0) return 1;
        if (quad > asWork(vc).lp.modelBest) {
            bringBack(vc, bestSlot(vc));
            lpStepNorms(vc);
            lpScaleStep(vc);
            asWork(vc).merit.lpStepScale = std::min(1.0, asWork(vc).merit.lpStepScale);
        }
    }
    return 0;
}

int stencilSearch(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    if (asWork(vc).lp.radiusHi - asWork(vc).lp.radiusLo <= 0.01 * asWork(vc).lp.radiusHi ||
        asWork(vc).merit.lpRadiusSolves >= asWork(vc).lp.radiusMaxSolves)
        return 1;
    // Probe the middle of the wider half of the bracket.
    const bool upper =
        asWork(vc).lp.radiusHi - asWork(vc).lp.radiusMid >= asWork(vc).lp.radiusMid - asWork(vc).lp.radiusLo;
    double &farEnd = upper ? asWork(vc).lp.radiusHi : asWork(vc).lp.radiusLo;
    double &nearEnd = upper ? asWork(vc).lp.radiusLo : asWork(vc).lp.radiusHi;
    asWork(vc).iter.lpRadius = 0.5 * (farEnd + asWork(vc).lp.radiusMid);
    newRadius(vc, 1);
    LPsolve(vc);
    asWork(vc).merit.lpRadiusSolves += 1;
    lpStepNorms(vc);
    const AsModel mdl = slqpModelAtIterate(vc);
    double linInfeas = 0;
    if (quadl1(vc, mdl, w->lpSolution, &asWork(vc).merit.modelLin, &asWork(vc).merit.modelQuad, &linInfeas, nullptr) !=
        0)
        return 2;
    if (!(asWork(vc).merit.modelQuad < asWork(vc).lp.modelPrev)) {
        // No better than the middle: that half ends at the probe, and the
        // middle's solution stands.
        farEnd = asWork(vc).iter.lpRadius;
        bringBack(vc, savedSlot(vc));
        lpStepNorms(vc);
    } else {
        nearEnd = asWork(vc).lp.radiusMid;
        asWork(vc).lp.radiusMid = asWork(vc).iter.lpRadius;
        keep(vc, savedSlot(vc));
    }
    return 0;
}
