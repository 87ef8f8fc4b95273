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

// Used only in steer, to treat theta0 or the change in theta as zero in the first model test.
constexpr double kEps = 2.220446049250313e-14;

// theta of the LP step d: the l1 infeasibility of the linearised rows
// c + A d (left in the work record's cLin), and whether it counts as
// linearly feasible.
void measureTheta(VR_context *vc, const double *d)
{
    // The loop visits entries in any order, since the indices are one-based triplets. An equality
    // row adds its absolute residual, an inequality row only its shortfall below zero: residuals
    // -2 (equality), -3 and 4 (inequalities) give theta = 2 + 3 + 0 = 5.
    ActiveWork *w = activeWork(vc);
    const int32_t m = vc->act_num_rows, nE = vc->pre_num_eq_cons;
    double *r = w->cLin;
    std::copy(vc->act_b4, vc->act_b4 + m, r);
    for (int64_t k = 0; k < w->shape.jacEntries; ++k) r[w->aRows[k] - 1] += w->aValues[k] * d[w->aCols[k] - 1];
    double theta = 0;
    for (int32_t i = 0; i < m; ++i) theta += i < nE ? std::fabs(r[i]) : std::max(0.0, -r[i]);
    const double tol = w->merit.sqpPass ? 1e-6 : 1e-8;
    // The tolerance grows with the row count; max(1, m) keeps it positive without rows, so theta =
    // 0 still passes the strict test.
    w->lp.linFeasible = theta < tol * std::max(1, m) ? 1 : 0;
    w->lp.infeas = theta;
}

// Copies the elastic columns and the whole basis too, but neither theta nor the duals: a caller
// that restores must reset lp.infeas itself. The radius search keeps its saved candidate in the
// same arrays.
void saveSolution(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = w->shape.lpStepCols, rows = w->shape.lpStepRows;
    std::copy(w->lpSolution, w->lpSolution + cols, w->lpXSave);
    std::copy(w->lpBasis, w->lpBasis + cols + rows, w->lpBasisSave);
}

void restoreSolution(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t cols = w->shape.lpStepCols, rows = w->shape.lpStepRows;
    std::copy(w->lpXSave, w->lpXSave + cols, w->lpSolution);
    std::copy(w->lpBasisSave, w->lpBasisSave + cols + rows, w->lpBasis);
}

// Decrease of the objective model along d_LP: -g'd, less half the curvature
// in an SQP pass outside the feasibility phase.
double modelDecrease(VR_context *vc, const double *d)
{
    // Positive means the model falls. With g'd = -3 and d'Hd = 2 the result is 3, or 3 - 1 = 2
    // when curvature counts. That branch overwrites hessVec.
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    double dec = 0;
    for (int32_t j = 0; j < n; ++j) dec -= w->grad[j] * d[j];
    if (w->merit.sqpPass && w->lp.steerPhase != 2) {
        double *hd = w->hessVec;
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
    // A reference, so each raise below changes merit_penalty itself, which LPsolve reads as the
    // elastic cost of the next penalised LP.
    double &nu = vc->merit_penalty;
    auto &aw = asWork(vc);
    const double theta0 = aw.lp.linInfeas;
    double theta = aw.lp.infeas;
    aw.lp.infeasStepDecrease = theta0 - theta;
    aw.lp.modelDecrease = modelDecrease(vc, activeWork(vc)->lpSolution);
    const double dec = aw.lp.modelDecrease;

    if (nu >= aw.iter.penaltyMax || aw.lp.status != 0) {
        // The feasibility LP gave no usable step, so the first penalised LP's solution returns.
        // steerPhase stays 2, which makes LPstepModule report infeasFirst.
        if (aw.lp.steerPhase == 2 && nu < aw.iter.penaltyMax) restoreSolution(vc);
        aw.lp.steerCase = VRN_STEER_STOPPED;
        return false;
    }
    if (aw.lp.steerCount == 1) {
        aw.lp.infeasFirst = aw.lp.infeasSaved = theta;
        saveSolution(vc);
        if (!aw.lp.linFeasible) {
            aw.lp.steerPhase = 2;  // try the feasibility LP before raising nu
            return true;
        }
        aw.lp.steerCase = VRN_STEER_FEASIBLE;
        // The penalty model's decrease, dec + nu * (theta0 - theta), must reach half its
        // infeasibility part. With nu = 1, theta0 = 2 and theta = 0 the bound is -1: dec = -3
        // fails, and nu = 10 moves the bound to -10. The kEps and 1e-15 terms keep rounding noise
        // from raising nu.
        const bool modelTestFails = dec < -0.5 * nu * (theta0 - theta) &&
                                    (std::fabs(theta0) >= kEps || theta0 - theta < 0) &&
                                    (dec < -1e-15 || std::fabs(theta0 - theta) >= kEps) && theta <= theta0;
        if (!modelTestFails) return false;
        nu *= 10.0;
        return true;
    }
    const double theta1 = aw.lp.infeasFirst;
    if (aw.lp.steerPhase == 2) {
        aw.lp.infeasMin = theta;
        aw.lp.infeasDecrease = std::max(0.0, theta0 - theta);
        // Relative test: for theta1 = 3 the feasibility LP must gain at least 4e-8 to count as
        // better.
        if (std::max(0.0, theta1 - theta) < (theta1 + 1.0) * 1e-8) {
            // The penalised LP already reached the least infeasibility.
            aw.lp.steerCase = VRN_STEER_FIRST_KEPT;
            // Not even the LP that minimises infeasibility alone cuts theta0 noticeably, so the
            // iterate is flagged as infeasible stationary.
            if (!aw.lp.linFeasible && (theta0 + 1.0) * vc->opt.infeastol > aw.lp.infeasDecrease)
                aw.iter.infeasibleStationary = 1;
            restoreSolution(vc);
            aw.lp.infeas = theta1;
            return false;
        }
        aw.lp.steerCase = aw.lp.linFeasible ? VRN_STEER_FEAS_LP_FEASIBLE : VRN_STEER_FEAS_LP_INFEASIBLE;
        // Back to the penalised cost with a larger nu. infeasDecrease stays as the yardstick for
        // later rounds, and the saved solution is still the first LP's.
        aw.lp.steerPhase = 1;
        nu *= 10.0;
        return true;
    }
    const double saved = aw.lp.infeasSaved;
    if (std::max(0.0, saved - theta) < (saved + 1.0) * 1e-8) {
        // No progress over the saved solution.
        if (theta > saved) {
            // Solution and theta go back together; an equal or slightly smaller theta keeps the
            // current solution.
            restoreSolution(vc);
            aw.lp.infeas = saved;
        }
        return false;
    }
    // Feasible cases stop once the model test holds or theta exceeds theta0. If the feasibility LP
    // was feasible but this step is not, nu goes on rising. Otherwise the step must achieve a
    // tenth of the feasibility LP's gain (0.5 when that was 5) and pass the model test.
    bool stop;
    const int32_t c = aw.lp.steerCase;
    if (c == VRN_STEER_FEASIBLE || (c == VRN_STEER_FEAS_LP_FEASIBLE && aw.lp.linFeasible))
        stop = dec >= -0.5 * nu * (theta0 - theta) || theta > theta0;
    else if (c == VRN_STEER_FEAS_LP_FEASIBLE)
        stop = false;
    else
        stop = aw.lp.infeasStepDecrease >= 0.1 * aw.lp.infeasDecrease && dec >= -0.5 * nu * aw.lp.infeasStepDecrease;
    if (stop) return false;
    // Saved before nu rises, so the next round can return here if it makes no progress.
    saveSolution(vc);
    aw.lp.infeasSaved = theta;
    nu *= 10.0;
    return true;
}

}  // namespace

void lpStepNorms(VR_context *vc)
{
    // Only the first n columns are the step; elastic columns must not enter the norms.
    const double *d = activeWork(vc)->lpSolution;
    const int32_t n = vc->pre_num_vars;
    double ss = 0, mx = 0;
    for (int32_t j = 0; j < n; ++j) {
        ss += d[j] * d[j];
        mx = std::max(mx, std::fabs(d[j]));
    }
    auto &aw = asWork(vc);
    aw.merit.lpStepNorm2 = std::sqrt(ss);
    aw.merit.lpStepInf = mx;
}

void lpScaleStep(VR_context *vc)
{
    auto &aw = asWork(vc);
    const double norm = aw.merit.lpStepNorm2;
    // With delta = 1, norm 4 gives 0.25. Norm 0.5 gives 2, which is cut to 1 except in an SQP
    // pass, where the step may be lengthened.
    aw.merit.lpStepScale = norm == 0.0 ? 1.0 : aw.iter.delta / norm;
    if (!aw.merit.sqpPass) aw.merit.lpStepScale = std::min(1.0, aw.merit.lpStepScale);
}

int LPstepModule(VR_context *vc)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    // DBL_MAX means no best candidate yet; lpRadiusSearch compares against it before reading the
    // best slot.
    w->lp.modelBest = DBL_MAX;
    if (w->merit.lpRadiusSolves > 1) {
        w->lp.steerAgain = 0;
        return lpRadiusSearch(vc);
    }
    w->lp.steerAgain = 1;
    while (w->lp.steerAgain) {
        // Must precede LPsolve and steer: both take the count as the number of the current solve,
        // 1 being the first.
        w->lp.steerCount += 1;
        if (LPsolve(vc) != 0) return 1;
        if (vrnSolveTimeUp(vc)) {
            s.return_code = vc->s.obj_term_active ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
            return 1;
        }
        if (w->shape.lpPenaltyMode == 0) {
            if (vc->is_lp) {
                w->lp.linFeasible = 1;
                w->lp.infeas = 0;
                break;
            }
            measureTheta(vc, w->lpSolution);
            // An LP that ended without an optimum says nothing of its step
            // (an infeasible simplex may leave a basic value beyond the box).
            if (w->lp.linFeasible && w->lp.status == 0) break;
            // The linearisation is infeasible: penalise every row.
            LPinitialize(vc, 1);
            // steerAgain is still 1, so the loop solves again, now with elastic columns and
            // through the steering branch.
            continue;
        }
        measureTheta(vc, w->lpSolution);
        // A re-solve set up by LPmultipleSolveInit leaves the penalty alone.
        if (w->lp.multiCount > 1) break;
        w->lp.steerAgain = steer(vc) ? 1 : 0;
    }
    // Steering ended on the feasibility LP with the first solution restored, so that solution's
    // theta is reported and the step counts as infeasible.
    if (w->lp.steerPhase == 2) {
        w->lp.infeasReported = w->lp.infeasFirst;
        w->lp.linFeasible = 0;
    } else {
        w->lp.infeasReported = w->lp.infeas;
    }
    lpStepNorms(vc);
    lpScaleStep(vc);
    return 0;
}

int LPmultipleSolveInit(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    double *hd = w->hessVec;
    if (slqpComputeHv(vc, VRN_STATE_EVAL_HV, n, vc->pre_hess_nnz, vc->pre_hess_values, vc->pre_hess_index_vars1,
                      nullptr, vc->pre_hess_index_vars2, vc->act_state_vec, w->cgB1, w->dCauchy, hd) != 0)
        return 1;
    // This cost survives because LPsolve copies the plain gradient over it only while multiCount
    // is at most 1, hence the increment below. It is reached only after the product succeeded, so
    // a failure leaves the LP state unchanged.
    for (int32_t j = 0; j < n; ++j) w->lpCost[j] = hd[j] + w->grad[j];
    w->lp.multiCount += 1;
    w->lp.steerCase = VRN_STEER_NONE;
    w->lp.steerPhase = 1;
    // LPstepModule increments before solving, so zero makes the next solve the first of its loop.
    w->lp.steerCount = 0;
    return 0;
}
