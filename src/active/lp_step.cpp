// The LP step of the active-set method: layout, set-up and penalty steering
// (see lp_step.h).
#include "active/lp_step.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "active/as_eval.h"
#include "active/as_hessian.h"
#include "active/lp_radius.h"
#include "active/lp_solve.h"
#include "core/context.h"
#include "core/time_limit.h"

namespace {

constexpr double kEps = 2.220446049250313e-14;

// theta of the LP step d: the l1 infeasibility of the linearised rows
// c + A d (left in the work record's cLin), and whether it counts as
// linearly feasible.
void measureTheta(VR_context *vc, const double *d)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    const int32_t m = vc->act_i4, nE = vc->pre_num_eq_cons;
    double *r = w->cLin;
    std::copy(vc->act_b4, vc->act_b4 + m, r);
    for (int64_t k = 0; k < s.act_l4; ++k) r[w->aRows[k] - 1] += w->aValues[k] * d[w->aCols[k] - 1];
    double theta = 0;
    for (int32_t i = 0; i < m; ++i) theta += i < nE ? std::fabs(r[i]) : std::max(0.0, -r[i]);
    const double tol = s.act_i1 ? 1e-6 : 1e-8;
    s.lp_lin_feasible = theta < tol * std::max(1, m) ? 1 : 0;
    s.lp_infeas = theta;
}

void saveSolution(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = vc->s.act_i5, rows = vc->s.act_i6;
    std::copy(w->lpSolution, w->lpSolution + cols, w->lpXSave);
    std::copy(w->lpBasis, w->lpBasis + cols + rows, w->lpBasisSave);
}

void restoreSolution(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = vc->s.act_i5, rows = vc->s.act_i6;
    std::copy(w->lpXSave, w->lpXSave + cols, w->lpSolution);
    std::copy(w->lpBasisSave, w->lpBasisSave + cols + rows, w->lpBasis);
}

// Decrease of the objective model along d_LP: -g'd, less half the curvature
// in an SQP pass outside the feasibility phase.
double modelDecrease(VR_context *vc, const double *d)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    double dec = 0;
    for (int32_t j = 0; j < n; ++j) dec -= w->grad[j] * d[j];
    if (vc->s.act_i1 && vc->s.lp_steer_phase != 2) {
        double *hd = w->dScrN[0];
        slqpGetHv(vc, n, vc->pre_hess_nnz, vc->pre_hess_values, vc->pre_hess_index_vars1, vc->pre_hess_index_vars2,
                  w->cgB1, d, hd);
        double dhd = 0;
        for (int32_t j = 0; j < n; ++j) dhd += d[j] * hd[j];
        dec -= 0.5 * dhd;
    }
    return dec;
}

// One decision of the penalty steering after a penalised LP; true when the
// loop solves another LP. nu is raised (tenfold) only in phase 1.
bool steer(VR_context *vc)
{
    auto &s = vc->s;
    double &nu = vc->merit_penalty;
    const double theta0 = s.lp_lin_infeas;
    double theta = s.lp_infeas;
    s.lp_infeas_step_decrease = theta0 - theta;
    s.lp_model_decrease = modelDecrease(vc, activeWork(vc)->lpSolution);
    const double dec = s.lp_model_decrease;

    if (nu >= s.act_penalty_max || s.act_lp_status != 0) {
        if (s.lp_steer_phase == 2 && nu < s.act_penalty_max) restoreSolution(vc);
        s.lp_steer_case = VRN_STEER_STOPPED;
        return false;
    }
    if (s.lp_steer_count == 1) {
        s.lp_infeas_first = s.lp_infeas_saved = theta;
        saveSolution(vc);
        if (!s.lp_lin_feasible) {
            s.lp_steer_phase = 2;  // try the feasibility LP before raising nu
            return true;
        }
        s.lp_steer_case = VRN_STEER_FEASIBLE;
        const bool modelTestFails = dec < -0.5 * nu * (theta0 - theta) &&
                                    (std::fabs(theta0) >= kEps || theta0 - theta < 0) &&
                                    (dec < -1e-15 || std::fabs(theta0 - theta) >= kEps) && theta <= theta0;
        if (!modelTestFails) return false;
        nu *= 10.0;
        return true;
    }
    const double theta1 = s.lp_infeas_first;
    if (s.lp_steer_phase == 2) {
        s.lp_infeas_min = theta;
        s.lp_infeas_decrease = std::max(0.0, theta0 - theta);
        if (std::max(0.0, theta1 - theta) < (theta1 + 1.0) * 1e-8) {
            // The penalised LP already reached the least infeasibility.
            s.lp_steer_case = VRN_STEER_FIRST_KEPT;
            if (!s.lp_lin_feasible && (theta0 + 1.0) * vc->opt.infeastol > s.lp_infeas_decrease)
                s.lp_infeasible_stationary = 1;
            restoreSolution(vc);
            s.lp_infeas = theta1;
            return false;
        }
        s.lp_steer_case = s.lp_lin_feasible ? VRN_STEER_FEAS_LP_FEASIBLE : VRN_STEER_FEAS_LP_INFEASIBLE;
        s.lp_steer_phase = 1;
        nu *= 10.0;
        return true;
    }
    const double saved = s.lp_infeas_saved;
    if (std::max(0.0, saved - theta) < (saved + 1.0) * 1e-8) {
        // No progress over the saved solution.
        if (theta > saved) {
            restoreSolution(vc);
            s.lp_infeas = saved;
        }
        return false;
    }
    bool stop;
    const int32_t c = s.lp_steer_case;
    if (c == VRN_STEER_FEASIBLE || (c == VRN_STEER_FEAS_LP_FEASIBLE && s.lp_lin_feasible))
        stop = dec >= -0.5 * nu * (theta0 - theta) || theta > theta0;
    else if (c == VRN_STEER_FEAS_LP_FEASIBLE)
        stop = false;
    else
        stop = s.lp_infeas_step_decrease >= 0.1 * s.lp_infeas_decrease && dec >= -0.5 * nu * s.lp_infeas_step_decrease;
    if (stop) return false;
    saveSolution(vc);
    s.lp_infeas_saved = theta;
    nu *= 10.0;
    return true;
}

}  // namespace

void lpStepNorms(VR_context *vc)
{
    const double *d = activeWork(vc)->lpSolution;
    const int32_t n = vc->pre_num_vars;
    double ss = 0, mx = 0;
    for (int32_t j = 0; j < n; ++j) {
        ss += d[j] * d[j];
        mx = std::max(mx, std::fabs(d[j]));
    }
    vc->s.act_lp_step_norm2 = std::sqrt(ss);
    vc->s.act_d5 = mx;
}

void lpScaleStep(VR_context *vc)
{
    auto &s = vc->s;
    const double norm = s.act_lp_step_norm2;
    s.lp_step_scale = norm == 0.0 ? 1.0 : s.act_delta / norm;
    if (!s.act_i1) s.lp_step_scale = std::min(1.0, s.lp_step_scale);
}

int LPstepModule(VR_context *vc)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    s.lp_model_best = DBL_MAX;
    if (s.lp_radius_solves > 1) {
        s.lp_steer_again = 0;
        return lpRadiusSearch(vc);
    }
    s.lp_steer_again = 1;
    while (s.lp_steer_again) {
        s.lp_steer_count += 1;
        LPsolve(vc);
        if (vrnSolveTimeUp(vc)) {
            s.return_code = vc->s.obj_term_active ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
            return 1;
        }
        if (s.lp_penalty_mode == 0) {
            if (vc->is_lp) {
                s.lp_lin_feasible = 1;
                s.lp_infeas = 0;
                break;
            }
            measureTheta(vc, w->lpSolution);
            // An LP that ended without an optimum says nothing of its step
            // (an infeasible simplex may leave a basic value beyond the box).
            if (s.lp_lin_feasible && s.act_lp_status == 0) break;
            // The linearisation is infeasible: penalise every row.
            LPinitialize(vc, 1);
            continue;
        }
        measureTheta(vc, w->lpSolution);
        if (s.lp_multi_count > 1) break;
        s.lp_steer_again = steer(vc) ? 1 : 0;
    }
    if (s.lp_steer_phase == 2) {
        s.act_d12 = s.lp_infeas_first;
        s.lp_lin_feasible = 0;
    } else {
        s.act_d12 = s.lp_infeas;
    }
    lpStepNorms(vc);
    lpScaleStep(vc);
    return 0;
}

int LPmultipleSolveInit(VR_context *vc)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    double *hd = w->dScrN[0];
    if (slqpComputeHv(vc, VRN_STATE_EVAL_HV, n, vc->pre_hess_nnz, vc->pre_hess_values, vc->pre_hess_index_vars1,
                      nullptr, vc->pre_hess_index_vars2, vc->act_state_vec, w->cgB1, w->dCauchy, hd) != 0)
        return 1;
    for (int32_t j = 0; j < n; ++j) w->lpCost[j] = hd[j] + w->grad[j];
    s.lp_multi_count += 1;
    s.lp_steer_case = VRN_STEER_NONE;
    s.lp_steer_phase = 1;
    s.lp_steer_count = 0;
    return 0;
}
