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
    auto &aw = asWork(vc);
    return aw.merit.modelQuad <=
           aw.merit.modelZero - aw.iter.lpDecreaseFrac * std::max(0.0, aw.merit.modelZero - aw.merit.modelLin);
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
    return {w->lpXSave, w->lpBasisSave, &w->lp.modelPrev, &w->lp.radiusRatioPrev, &w->lp.radiusPrev};
}

Slot bestSlot(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    return {w->lpXBest, w->lpBasisBest, &w->lp.modelBest, &w->lp.radiusRatioBest, &w->lp.radiusBest};
}

void keep(VR_context *vc, const Slot &to)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = w->shape.lpStepCols, rows = w->shape.lpStepRows;
    std::copy(w->lpSolution, w->lpSolution + cols, to.x);
    std::copy(w->lpBasis, w->lpBasis + cols + rows, to.basis);
    *to.model = w->merit.modelQuad;
    *to.ratio = w->iter.stepScale;
    *to.radius = w->iter.lpRadius;
}

void bringBack(VR_context *vc, const Slot &from)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = w->shape.lpStepCols, rows = w->shape.lpStepRows;
    std::copy(from.x, from.x + cols, w->lpSolution);
    std::copy(from.basis, from.basis + cols + rows, w->lpBasis);
    w->merit.modelQuad = *from.model;
    w->iter.stepScale = *from.ratio;
    w->iter.lpRadius = *from.radius;
}

// Column bounds for the radius in force and a fresh steering state.
void newRadius(VR_context *vc, int32_t steerCount)
{
    ActiveWork *w = activeWork(vc);
    LPsetColBounds(vc, vc->pre_num_vars, vc->act_state_vec, w->iter.lpRadius, vc->pre_var_lobnds, vc->pre_var_upbnds,
                   w->lpColLo, w->lpColUp, vc->opt.act_lpsolver, w->shape.lpPenaltyMode, w->merit.sqpPass);
    w->lp.steerCase = VRN_STEER_NONE;
    w->lp.steerPhase = 1;
    w->lp.steerCount = steerCount;
}

// Halves the radius, never below the floor; iter.stepScale takes the ratio (the
// search keeps it relative to the radius it started from).
void shrink(VR_context *vc, bool first)
{
    auto &aw = asWork(vc);
    const double old = aw.iter.lpRadius;
    aw.lp.radiusHi = old;
    aw.iter.lpRadius = std::max(0.5 * old, aw.lp.radiusFloor);
    aw.lp.radiusMid = aw.iter.lpRadius;
    aw.iter.stepScale = (first ? 1.0 : aw.iter.stepScale) * (aw.iter.lpRadius / old);
}

// Doubles the radius, never beyond iter.delta; the current candidate becomes
// the saved one first.
void grow(VR_context *vc, double mid)
{
    keep(vc, savedSlot(vc));
    auto &aw = asWork(vc);
    const double D = std::min(2.0 * aw.iter.lpRadius, aw.iter.delta);
    aw.lp.radiusHi = D;
    aw.lp.radiusMid = mid;
    aw.iter.stepScale = D / aw.iter.lpRadius;
    aw.iter.lpRadius = D;
}

}  // namespace

void LPparametricInit(VR_context *vc)
{
    const bool ok = decreaseOk(vc);
    auto &aw = asWork(vc);
    if ((ok && aw.iter.lpRadius >= aw.iter.delta) || (!ok && aw.iter.lpRadius <= aw.lp.radiusFloor)) {
        aw.lp.radiusSearch = 0;
        return;
    }
    if (ok) {
        aw.lp.radiusDir = 1;
        grow(vc, std::min(2.0 * aw.iter.lpRadius, aw.iter.delta) / 2.0);
    } else {
        aw.lp.radiusDir = -1;
        shrink(vc, true);
    }
    aw.lp.radiusLo = 0;
    aw.merit.lpRadiusSolves += 1;
    newRadius(vc, 0);
}

int lpRadiusSearch(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    if (!w->iter.lpParametric) return 0;
    const AsModel mdl = slqpModelAtIterate(vc);
    double linInfeas = 0;
    while (w->merit.lpRadiusSolves > 1 && w->lp.radiusSearch) {
        if (LPsolve(vc) != 0) return 1;
        w->merit.lpRadiusSolves += 1;
        lpStepNorms(vc);
        if (quadl1(vc, mdl, w->lpSolution, &w->merit.modelLin, &w->merit.modelQuad, &linInfeas, nullptr) != 0) return 1;
        const bool growing = w->lp.radiusDir > 0;
        bool stop = false;
        if (!decreaseOk(vc) && !growing) {
            shrink(vc, false);
            newRadius(vc, 1);
        } else if (w->merit.modelQuad > w->lp.modelPrev) {
            // Worse than the previous radius: growing goes back to it.
            if (growing) {
                bringBack(vc, savedSlot(vc));
                lpStepNorms(vc);
            }
            stop = true;
        } else if (growing) {
            if (w->merit.lpStepNorm2 <= w->iter.delta) keep(vc, bestSlot(vc));
            w->lp.radiusLo = w->lp.radiusMid;
            const double D = std::min(2.0 * w->iter.lpRadius, w->iter.delta);
            grow(vc, (w->lp.radiusMid + D) / 2.0);
            newRadius(vc, 1);
        } else {
            stop = true;
        }
        if (w->merit.lpRadiusSolves >= w->lp.radiusMaxSolves || (!growing && w->iter.lpRadius <= w->lp.radiusFloor) ||
            (growing && w->iter.lpRadius >= w->iter.delta))
            stop = true;
        if (stop) w->lp.radiusSearch = 0;
    }

    const double norm = w->merit.lpStepNorm2;
    w->merit.lpStepScale = norm == 0.0 ? 1.0 : std::min(1.0, w->iter.delta / norm);
    if (w->merit.lpStepScale < 1.0 && w->lp.modelBest < DBL_MAX) {
        // The step is cut back to iter.delta: a shorter candidate may model better.
        double *scaled = w->scaledStep;
        for (int32_t j = 0; j < n; ++j) scaled[j] = w->merit.lpStepScale * w->lpSolution[j];
        double lin = 0, quad = 0;
        if (quadl1(vc, mdl, scaled, &lin, &quad, &linInfeas, nullptr) != 0) return 1;
        if (quad > w->lp.modelBest) {
            bringBack(vc, bestSlot(vc));
            lpStepNorms(vc);
            lpScaleStep(vc);
            w->merit.lpStepScale = std::min(1.0, w->merit.lpStepScale);
        }
    }
    return 0;
}

int stencilSearch(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    if (w->lp.radiusHi - w->lp.radiusLo <= 0.01 * w->lp.radiusHi || w->merit.lpRadiusSolves >= w->lp.radiusMaxSolves)
        return 1;
    // Probe the middle of the wider half of the bracket.
    const bool upper = w->lp.radiusHi - w->lp.radiusMid >= w->lp.radiusMid - w->lp.radiusLo;
    double &farEnd = upper ? w->lp.radiusHi : w->lp.radiusLo;
    double &nearEnd = upper ? w->lp.radiusLo : w->lp.radiusHi;
    w->iter.lpRadius = 0.5 * (farEnd + w->lp.radiusMid);
    newRadius(vc, 1);
    if (LPsolve(vc) != 0) return 2;
    w->merit.lpRadiusSolves += 1;
    lpStepNorms(vc);
    const AsModel mdl = slqpModelAtIterate(vc);
    double linInfeas = 0;
    if (quadl1(vc, mdl, w->lpSolution, &w->merit.modelLin, &w->merit.modelQuad, &linInfeas, nullptr) != 0) return 2;
    if (!(w->merit.modelQuad < w->lp.modelPrev)) {
        // No better than the middle: that half ends at the probe, and the
        // middle's solution stands.
        farEnd = w->iter.lpRadius;
        bringBack(vc, savedSlot(vc));
        lpStepNorms(vc);
    } else {
        nearEnd = w->lp.radiusMid;
        w->lp.radiusMid = w->iter.lpRadius;
        keep(vc, savedSlot(vc));
    }
    return 0;
}
