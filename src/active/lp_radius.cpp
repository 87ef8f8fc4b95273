// The parametric search on the LP radius (see lp_step.h, lp_radius.h).
//
// The iteration asks for another radius when the quadratic l1 model of d_LP
// misses its decrease target: the radius is halved until the target is met,
// or, when it was met, doubled (never beyond act_delta) while the model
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
    const auto &s = vc->s;
    return s.lp_model_quad <= s.lp_model_zero - s.lp_decrease_frac * std::max(0.0, s.lp_model_zero - s.lp_model_lin);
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
    return {w->lpXSave, w->lpBasisSave, &vc->s.lp_model_prev, &vc->s.lp_radius_ratio_prev, &vc->s.lp_radius_prev};
}

Slot bestSlot(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    return {w->lpXBest, w->lpBasisBest, &vc->s.lp_model_best, &vc->s.lp_radius_ratio_best, &vc->s.lp_radius_best};
}

void keep(VR_context *vc, const Slot &to)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = vc->s.act_i5, rows = vc->s.act_i6;
    std::copy(w->lpSolution, w->lpSolution + cols, to.x);
    std::copy(w->lpBasis, w->lpBasis + cols + rows, to.basis);
    *to.model = vc->s.lp_model_quad;
    *to.ratio = vc->s.act_d16;
    *to.radius = vc->s.lp_radius;
}

void bringBack(VR_context *vc, const Slot &from)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = vc->s.act_i5, rows = vc->s.act_i6;
    std::copy(from.x, from.x + cols, w->lpSolution);
    std::copy(from.basis, from.basis + cols + rows, w->lpBasis);
    vc->s.lp_model_quad = *from.model;
    vc->s.act_d16 = *from.ratio;
    vc->s.lp_radius = *from.radius;
}

// Column bounds for the radius in force and a fresh steering state.
void newRadius(VR_context *vc, int32_t steerCount)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    LPsetColBounds(vc, vc->pre_num_vars, vc->act_state_vec, s.lp_radius, vc->pre_var_lobnds, vc->pre_var_upbnds,
                   w->lpColLo, w->lpColUp, vc->opt.act_lpsolver, s.lp_penalty_mode, s.act_i1);
    s.lp_steer_case = VRN_STEER_NONE;
    s.lp_steer_phase = 1;
    s.lp_steer_count = steerCount;
}

// Halves the radius, never below the floor; act_d16 takes the ratio (the
// search keeps it relative to the radius it started from).
void shrink(VR_context *vc, bool first)
{
    auto &s = vc->s;
    const double old = s.lp_radius;
    s.lp_radius_hi = old;
    s.lp_radius = std::max(0.5 * old, s.act_lp_radius_floor);
    s.lp_radius_mid = s.lp_radius;
    s.act_d16 = (first ? 1.0 : s.act_d16) * (s.lp_radius / old);
}

// Doubles the radius, never beyond act_delta; the current candidate becomes
// the saved one first.
void grow(VR_context *vc, double mid)
{
    auto &s = vc->s;
    keep(vc, savedSlot(vc));
    const double D = std::min(2.0 * s.lp_radius, s.act_delta);
    s.lp_radius_hi = D;
    s.lp_radius_mid = mid;
    s.act_d16 = D / s.lp_radius;
    s.lp_radius = D;
}

}  // namespace

void LPparametricInit(VR_context *vc)
{
    auto &s = vc->s;
    const bool ok = decreaseOk(vc);
    if ((ok && s.lp_radius >= s.act_delta) || (!ok && s.lp_radius <= s.act_lp_radius_floor)) {
        s.lp_radius_search = 0;
        return;
    }
    if (ok) {
        s.lp_radius_dir = 1;
        grow(vc, std::min(2.0 * s.lp_radius, s.act_delta) / 2.0);
    } else {
        s.lp_radius_dir = -1;
        shrink(vc, true);
    }
    s.lp_radius_lo = 0;
    s.lp_radius_solves += 1;
    newRadius(vc, 0);
}

int lpRadiusSearch(VR_context *vc)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    if (!s.lp_parametric) return 0;
    const AsModel mdl = slqpModelAtIterate(vc);
    double linInfeas = 0;
    while (s.lp_radius_solves > 1 && s.lp_radius_search) {
        LPsolve(vc);
        s.lp_radius_solves += 1;
        lpStepNorms(vc);
        if (quadl1(vc, mdl, w->lpSolution, &s.lp_model_lin, &s.lp_model_quad, &linInfeas, nullptr) != 0) return 1;
        const bool growing = s.lp_radius_dir > 0;
        bool stop = false;
        if (!decreaseOk(vc) && !growing) {
            shrink(vc, false);
            newRadius(vc, 1);
        } else if (s.lp_model_quad > s.lp_model_prev) {
            // Worse than the previous radius: growing goes back to it.
            if (growing) {
                bringBack(vc, savedSlot(vc));
                lpStepNorms(vc);
            }
            stop = true;
        } else if (growing) {
            if (s.act_lp_step_norm2 <= s.act_delta) keep(vc, bestSlot(vc));
            s.lp_radius_lo = s.lp_radius_mid;
            const double D = std::min(2.0 * s.lp_radius, s.act_delta);
            grow(vc, (s.lp_radius_mid + D) / 2.0);
            newRadius(vc, 1);
        } else {
            stop = true;
        }
        if (s.lp_radius_solves >= s.lp_radius_max_solves || (!growing && s.lp_radius <= s.act_lp_radius_floor) ||
            (growing && s.lp_radius >= s.act_delta))
            stop = true;
        if (stop) s.lp_radius_search = 0;
    }

    const double norm = s.act_lp_step_norm2;
    s.lp_step_scale = norm == 0.0 ? 1.0 : std::min(1.0, s.act_delta / norm);
    if (s.lp_step_scale < 1.0 && s.lp_model_best < DBL_MAX) {
        // The step is cut back to act_delta: a shorter candidate may model better.
        double *scaled = w->dScrN[1];
        for (int32_t j = 0; j < n; ++j) scaled[j] = s.lp_step_scale * w->lpSolution[j];
        double lin = 0, quad = 0;
        if (quadl1(vc, mdl, scaled, &lin, &quad, &linInfeas, nullptr) != 0) return 1;
        if (quad > s.lp_model_best) {
            bringBack(vc, bestSlot(vc));
            lpStepNorms(vc);
            lpScaleStep(vc);
            s.lp_step_scale = std::min(1.0, s.lp_step_scale);
        }
    }
    return 0;
}

int stencilSearch(VR_context *vc)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    if (s.lp_radius_hi - s.lp_radius_lo <= 0.01 * s.lp_radius_hi || s.lp_radius_solves >= s.lp_radius_max_solves)
        return 1;
    // Probe the middle of the wider half of the bracket.
    const bool upper = s.lp_radius_hi - s.lp_radius_mid >= s.lp_radius_mid - s.lp_radius_lo;
    double &farEnd = upper ? s.lp_radius_hi : s.lp_radius_lo;
    double &nearEnd = upper ? s.lp_radius_lo : s.lp_radius_hi;
    s.lp_radius = 0.5 * (farEnd + s.lp_radius_mid);
    newRadius(vc, 1);
    LPsolve(vc);
    s.lp_radius_solves += 1;
    lpStepNorms(vc);
    const AsModel mdl = slqpModelAtIterate(vc);
    double linInfeas = 0;
    if (quadl1(vc, mdl, w->lpSolution, &s.lp_model_lin, &s.lp_model_quad, &linInfeas, nullptr) != 0) return 2;
    if (!(s.lp_model_quad < s.lp_model_prev)) {
        // No better than the middle: that half ends at the probe, and the
        // middle's solution stands.
        farEnd = s.lp_radius;
        bringBack(vc, savedSlot(vc));
        lpStepNorms(vc);
    } else {
        nearEnd = s.lp_radius_mid;
        s.lp_radius_mid = s.lp_radius;
        keep(vc, savedSlot(vc));
    }
    return 0;
}
