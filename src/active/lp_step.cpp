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
    ActiveWork *w = activeWork(vc);
    const int32_t m = vc->act_i4, nE = vc->pre_num_eq_cons;
    double *r = w->cLin;
    std::copy(vc->act_b4, vc->act_b4 + m, r);
    for (int64_t k = 0; k < asWork(vc).shape.jacEntries; ++k) r[w->aRows[k] - 1] += w->aValues[k] * d[w->aCols[k] - 1];
    double theta = 0;
    for (int32_t i = 0; i < m; ++i) theta += i < nE ? std::fabs(r[i]) : std::max(0.0, -r[i]);
    const double tol = asWork(vc).merit.sqpPass ? 1e-6 : 1e-8;
    asWork(vc).lp.linFeasible = theta < tol * std::max(1, m) ? 1 : 0;
    asWork(vc).lp.infeas = theta;
}

void saveSolution(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = asWork(vc).shape.lpStepCols, rows = asWork(vc).shape.lpStepRows;
    std::copy(w->lpSolution, w->lpSolution + cols, w->lpXSave);
    std::copy(w->lpBasis, w->lpBasis + cols + rows, w->lpBasisSave);
}

void restoreSolution(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = asWork(vc).shape.lpStepCols, rows = asWork(vc).shape.lpStepRows;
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
    if (asWork(vc).merit.sqpPass && asWork(vc).lp.steerPhase != 2) {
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
    double &nu = vc->merit_penalty;
    const double theta0 = asWork(vc).lp.linInfeas;
    double theta = asWork(vc).lp.infeas;
    asWork(vc).lp.infeasStepDecrease = theta0 - theta;
    asWork(vc).lp.modelDecrease = modelDecrease(vc, activeWork(vc)->lpSolution);
    const double dec = asWork(vc).lp.modelDecrease;

    if (nu >= asWork(vc).iter.penaltyMax || asWork(vc).lp.status != 0) {
        if (asWork(vc).lp.steerPhase == 2 && nu < asWork(vc).iter.penaltyMax) restoreSolution(vc);
        asWork(vc).lp.steerCase = VRN_STEER_STOPPED;
        return false;
    }
    if (asWork(vc).lp.steerCount == 1) {
        asWork(vc).lp.infeasFirst = asWork(vc).lp.infeasSaved = theta;
        saveSolution(vc);
        if (!asWork(vc).lp.linFeasible) {
            asWork(vc).lp.steerPhase = 2;  // try the feasibility LP before raising nu
            return true;
        }
        asWork(vc).lp.steerCase = VRN_STEER_FEASIBLE;
        const bool modelTestFails = dec < -0.5 * nu * (theta0 - theta) &&
                                    (std::fabs(theta0) >= kEps || theta0 - theta < 0) &&
                                    (dec < -1e-15 || std::fabs(theta0 - theta) >= kEps) && theta <= theta0;
        if (!modelTestFails) return false;
        nu *= 10.0;
        return true;
    }
    const double theta1 = asWork(vc).lp.infeasFirst;
    if (asWork(vc).lp.steerPhase == 2) {
        asWork(vc).lp.infeasMin = theta;
        asWork(vc).lp.infeasDecrease = std::max(0.0, theta0 - theta);
        if (std::max(0.0, theta1 - theta) < (theta1 + 1.0) * 1e-8) {
            // The penalised LP already reached the least infeasibility.
            asWork(vc).lp.steerCase = VRN_STEER_FIRST_KEPT;
            if (!asWork(vc).lp.linFeasible && (theta0 + 1.0) * vc->opt.infeastol > asWork(vc).lp.infeasDecrease)
                asWork(vc).iter.infeasibleStationary = 1;
            restoreSolution(vc);
            asWork(vc).lp.infeas = theta1;
            return false;
        }
        asWork(vc).lp.steerCase = asWork(vc).lp.linFeasible ? VRN_STEER_FEAS_LP_FEASIBLE : VRN_STEER_FEAS_LP_INFEASIBLE;
        asWork(vc).lp.steerPhase = 1;
        nu *= 10.0;
        return true;
    }
    const double saved = asWork(vc).lp.infeasSaved;
    if (std::max(0.0, saved - theta) < (saved + 1.0) * 1e-8) {
        // No progress over the saved solution.
        if (theta > saved) {
            restoreSolution(vc);
            asWork(vc).lp.infeas = saved;
        }
        return false;
    }
    bool stop;
    const int32_t c = asWork(vc).lp.steerCase;
    if (c == VRN_STEER_FEASIBLE || (c == VRN_STEER_FEAS_LP_FEASIBLE && asWork(vc).lp.linFeasible))
        stop = dec >= -0.5 * nu * (theta0 - theta) || theta > theta0;
    else if (c == VRN_STEER_FEAS_LP_FEASIBLE)
        stop = false;
    else
        stop = asWork(vc).lp.infeasStepDecrease >= 0.1 * asWork(vc).lp.infeasDecrease &&
               dec >= -0.5 * nu * asWork(vc).lp.infeasStepDecrease;
    if (stop) return false;
    saveSolution(vc);
    asWork(vc).lp.infeasSaved = theta;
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
    asWork(vc).merit.lpStepNorm2 = std::sqrt(ss);
    asWork(vc).merit.lpStepInf = mx;
}

void lpScaleStep(VR_context *vc)
{
    const double norm = asWork(vc).merit.lpStepNorm2;
    asWork(vc).merit.lpStepScale = norm == 0.0 ? 1.0 : asWork(vc).iter.delta / norm;
    if (!asWork(vc).merit.sqpPass) asWork(vc).merit.lpStepScale = std::min(1.0, asWork(vc).merit.lpStepScale);
}

int LPstepModule(VR_context *vc)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    asWork(vc).lp.modelBest = DBL_MAX;
    if (asWork(vc).merit.lpRadiusSolves > 1) {
        asWork(vc).lp.steerAgain = 0;
        return lpRadiusSearch(vc);
    }
    asWork(vc).lp.steerAgain = 1;
    while (asWork(vc).lp.steerAgain) {
        asWork(vc).lp.steerCount += 1;
        LPsolve(vc);
        if (vrnSolveTimeUp(vc)) {
            s.return_code = vc->s.obj_term_active ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
            return 1;
        }
        if (asWork(vc).shape.lpPenaltyMode == 0) {
            if (vc->is_lp) {
                asWork(vc).lp.linFeasible = 1;
                asWork(vc).lp.infeas = 0;
                break;
            }
            measureTheta(vc, w->lpSolution);
            // An LP that ended without an optimum says nothing of its step
            // (an infeasible simplex may leave a basic value beyond the box).
            if (asWork(vc).lp.linFeasible && asWork(vc).lp.status == 0) break;
            // The linearisation is infeasible: penalise every row.
            LPinitialize(vc, 1);
            continue;
        }
        measureTheta(vc, w->lpSolution);
        if (asWork(vc).lp.multiCount > 1) break;
        asWork(vc).lp.steerAgain = steer(vc) ? 1 : 0;
    }
    if (asWork(vc).lp.steerPhase == 2) {
        asWork(vc).lp.infeasReported = asWork(vc).lp.infeasFirst;
        asWork(vc).lp.linFeasible = 0;
    } else {
        asWork(vc).lp.infeasReported = asWork(vc).lp.infeas;
    }
    lpStepNorms(vc);
    lpScaleStep(vc);
    return 0;
}

int LPmultipleSolveInit(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    double *hd = w->dScrN[0];
    if (slqpComputeHv(vc, VRN_STATE_EVAL_HV, n, vc->pre_hess_nnz, vc->pre_hess_values, vc->pre_hess_index_vars1,
                      nullptr, vc->pre_hess_index_vars2, vc->act_state_vec, w->cgB1, w->dCauchy, hd) != 0)
        return 1;
    for (int32_t j = 0; j < n; ++j) w->lpCost[j] = hd[j] + w->grad[j];
    asWork(vc).lp.multiCount += 1;
    asWork(vc).lp.steerCase = VRN_STEER_NONE;
    asWork(vc).lp.steerPhase = 1;
    asWork(vc).lp.steerCount = 0;
    return 0;
}
