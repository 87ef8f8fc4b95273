// The stop test of the active-set method (see as_terminate.h).
#include "active/as_terminate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_main.h"
#include "active/as_misqp.h"
#include "active/as_multipliers.h"
#include "active/as_rows.h"
#include "active/as_workingset.h"
#include "active/lp_mult.h"
#include "active/as_debug.h"
#include "core/context.h"
#include "core/output.h"
#include "core/time_limit.h"
#include "eval/compl.h"
#include "eval/fdnoise.h"
#include "eval/measures.h"
#include "eval/space.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;  // 2^-52
constexpr int kHistory = 100;

double norm2(const double *v, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += v[i] * v[i];
    return std::sqrt(s);
}

bool feasibleNow(const VR_context *vc) { return vc->s.obj_term_active != 0; }
int limitCode(const VR_context *vc, int feasible, int infeasible) { return feasibleNow(vc) ? feasible : infeasible; }
bool maximise(const VR_context *vc) { return vc->obj_goal == VR_OBJGOAL_MAXIMIZE; }
bool beyondRange(const VR_context *vc, double fApp)
{
    return maximise(vc) ? fApp > vc->opt.objrange : fApp < -vc->opt.objrange;
}
bool subproblem(const VR_context *vc) { return vc->is_subproblem != 0 || vc->sub_reuse_setup != 0; }

// The optimality error of solver multipliers lam (repaired in place) at
// x_k, with the complementarity-pair rule; dual and complementarity parts.
// The candidates may carry the sides of a working set built for a trial
// point (after a rejected step the LP step may have crossed a range to its
// other bound), and the error measure does not test the signs of range
// items or of multipliers pointing away from their bound: a wrong sign
// would read as an exact stationary point. So the signs are first put to
// the side each item sits on at x_k. The multipliers of complementarity
// pairs may take either sign and keep theirs.
double optError(VR_context *vc, double *lam, double *work, double *dual, double *comp)
{
    const double *x = vc->act_state_vec;
    if (!vc->is_mpec)
        checkLambdaSign(vc, vc->pre_num_cons, vc->pre_con_bnd_type, vc->pre_con_lobnds, vc->pre_con_upbnds,
                        vc->pre_c_save, vc->pre_num_vars, vc->pre_var_bnd_type, vc->pre_var_lobnds, vc->pre_var_upbnds,
                        x, lam);
    double e = getOpterr(vc, 0, vc->pre_num_vars, vc->pre_num_cons, vc->pre_jac_nnz, lam, vc->pre_jac_values,
                         vc->pre_jac_index_vars, vc->pre_jac_index_cons, vc->pre_objgrad, vc->pre_con_bnd_type,
                         vc->pre_con_lobnds, vc->pre_con_upbnds, vc->pre_var_bnd_type, vc->pre_var_lobnds,
                         vc->pre_var_upbnds, x, vc->pre_c_save, work, dual, comp);
    if (vc->is_mpec) {
        *dual = mpecDualFeas(vc, x, lam, work);
        *comp = std::max(*comp, mpecCompError(vc, x, activeWork(vc)->cgB1));
        e = std::max(*dual, *comp);
    }
    return e;
}

// Replaces pre_lambda by cand when its error is smaller; kind goes to loop.keptMultipliers.
void tryAlternative(VR_context *vc, const double *cand, double *scratch, double *work, int kind)
{
    const int32_t len = vc->pre_num_vars + vc->pre_num_cons;
    std::copy_n(cand, len, scratch);
    double dual = 0.0, comp = 0.0;
    const double e = optError(vc, scratch, work, &dual, &comp);
    if (!(e < vc->opt_error)) return;
    std::copy_n(scratch, len, vc->pre_lambda);
    vc->opt_error = e;
    auto &aw = asWork(vc);
    aw.loop.optDual = dual;
    aw.loop.optCompl = comp;
    aw.loop.keptMultipliers = kind;
}

// The objective history: the newest value first.
void pushHistory(VR_context *vc, double f)
{
    auto &aw = asWork(vc);
    const int32_t count = std::min(aw.loop.objHistCount + 1, kHistory);
    for (int32_t k = count - 1; k > 0; --k) aw.loop.objHist[k] = aw.loop.objHist[k - 1];
    aw.loop.objHist[0] = f;
    aw.loop.objHistCount = count;
    aw.loop.objNewest = f;
    aw.loop.objPrevious = count > 1 ? aw.loop.objHist[1] : f;
    aw.loop.objMaxAbs = -DBL_MAX;
    if (vc->num_iters > kHistory)
        for (int32_t k = 0; k < count; ++k)
            aw.loop.objMaxAbs = std::max(aw.loop.objMaxAbs, std::fabs(aw.loop.objHist[k]));
}

// Measures of the current point (first part of the test).
void measures(VR_context *vc, double tolF, bool passed)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    const bool accepted = w->iter.stepAccepted != 0;
    if (vc->is_unconstrained) {
        vc->opt_error_scale = std::max(1.0, std::min(std::fabs(w->merit.obj), w->loop.gradInf0));
        if (accepted) {
            vc->feas_error = vc->best_opt_error = 0.0;
            vc->opt_error = w->loop.gradInf;
            w->loop.optDual = w->loop.gradInf;
            w->loop.optCompl = 0.0;
        }
    } else if (accepted) {
        vc->opt_error_scale = std::max(1.0, w->loop.gradInf);
        // The last evaluation was at x_k: the user's point and values are
        // those of the current iterate.
        vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
        vc->best_opt_error = vc->presolver != nullptr
                                 ? getFeasErrPre(vc, vc->act_state_vec, vc->pre_c_save, nullptr, nullptr, nullptr)
                                 : vc->feas_error;
        vc->opt_error = optError(vc, vc->pre_lambda, w->optWork, &w->loop.optDual, &w->loop.optCompl);
    }
    if (passed && !vc->is_unconstrained) {
        // The least-squares estimate and the LP multipliers of the last pass.
        tryAlternative(vc, w->lambdaPlain, w->lambdaTrial, w->optWork, 3);
        tryAlternative(vc, w->lambdaLp, w->lambdaTrial, w->optWork, 4);
    }
    std::copy_n(vc->pre_lambda, n + vc->pre_num_cons, vc->pre_lambda_save);
    if (accepted) pushHistory(vc, w->merit.objPublished);
    w->loop.feasiblePrev = s.obj_term_active;
    if (accepted)
        s.obj_term_active = isFeasible(vc, vc->num_vars, vc->num_cons, vc->app_x, vc->app_xLoBnds, vc->app_xUpBnds,
                                       vc->feas_error, tolF, vc->con_values, vc->con_lobnds, vc->con_upbnds);
    w->loop.feasibleTests = feasibleNow(vc) ? w->loop.feasibleTests + 1 : 0;
    // A constant objective: every feasible point is optimal.
    if (vc->obj_type == -1 && vc->pre_obj_type == -1 && feasibleNow(vc) && !vc->sub_qp && !vc->is_subproblem) {
        std::fill_n(vc->pre_lambda, n + vc->pre_num_cons, 0.0);
        vc->opt_error = w->loop.optDual = w->loop.optCompl = 0.0;
        w->loop.keptMultipliers = 5;
    }
}

// Whether x_k is an infeasible stationary point of the l1 infeasibility.
bool infeasibleStationary(VR_context *vc, double dNorm, double xNorm)
{
    const int32_t m = vc->act_num_rows;
    bool stationary = false;
    auto &aw = asWork(vc);
    // In the mixed-integer mode an accepted step may move x_k far from where
    // the LP was solved (rounding, the forced steps of a restart or jump), so
    // the LP's verdict says nothing of the new point.
    const bool lpAtIterate = !(aw.shape.misqp && aw.iter.stepAccepted);
    if (lpAtIterate && !aw.lp.linFeasible && aw.lp.linInfeas >= std::max(1, m) * 1e-8 &&
        aw.lp.infeasDecrease < std::max(1.0, aw.lp.linInfeas) * vc->opt.infeastol * aw.iter.lpRadius &&
        aw.lp.infeasDecrease < 0.01 && aw.lp.status == 0)
        stationary = true;
    if (dNorm < 1e-10 * (xNorm + 1.0) && !aw.iter.skipLp) {
        if (vc->merit_penalty < aw.iter.penaltyMax)
            aw.iter.penaltyIncrease = 1;
        else if (aw.lp.status == 0 && dNorm < (xNorm + 1.0) * 0.01 * vc->opt.infeastol && vc->feas_error >= 1e-4)
            stationary = true;
    }
    // The steering's verdict that the LP could not reduce the infeasibility
    // is of the pass's start as well. It stands for the subproblem's own
    // step, but a forced one (the rounded continuous step of a restart, a
    // jump to the incumbent) lands where no LP was solved: a restart from an
    // infeasible stationary point would otherwise end at once, wherever it
    // arrived.
    return stationary || (!aw.iter.misqpForcedStep && aw.iter.infeasibleStationary != 0);
}

// The rules of a linear program (instead of tests 4 to 11); 0 when none
// applies. The objective target was already checked by the caller.
int lpRules(VR_context *vc, bool passed, bool target, double fApp)
{
    if (target) {
        vc->satisfactory_exit = 1;
        return 1;  // marker: stop with 0
    }
    if (!passed) return 0;
    auto &aw = asWork(vc);
    if (vc->is_subproblem && aw.lp.status == 2) return limitCode(vc, VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_INFEAS);
    if (vc->is_subproblem && aw.lp.status == 3) return VR_RC_LP_SOLVER_ERR;
    if ((feasibleNow(vc) && beyondRange(vc, fApp)) || aw.lp.status == 5) return VR_RC_UNBOUNDED;
    if (feasibleNow(vc)) {
        if (aw.lp.status == 1 && (vc->feas_error < 1e-6 || aw.lp.unbounded)) return VR_RC_UNBOUNDED;
        return VR_RC_FEAS_NO_IMPROVE;
    }
    return aw.lp.status == 1 || aw.lp.status == 4 ? VR_RC_INFEASIBLE : VR_RC_INFEAS_NO_IMPROVE;
}

int iterationLimit(const VR_context *vc)
{
    const bool crossover = vc->eval_fail_state != 0;
    if (vc->num_iters >= vc->maxit_used || (crossover && asWork(vc).loop.crossoverIters >= vc->opt.bar_maxcrossit))
        return limitCode(vc, VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_INFEAS);
    return 0;
}

int evaluationLimit(const VR_context *vc)
{
    if (vc->opt.maxfevals >= 1 && vc->num_fc_evals >= vc->opt.maxfevals)
        return limitCode(vc, VR_RC_FEVAL_LIMIT_FEAS, VR_RC_FEVAL_LIMIT_INFEAS);
    return 0;
}

int timeLimit(const VR_context *vc)
{
    return vrnSolveTimeUp(vc) ? limitCode(vc, VR_RC_TIME_LIMIT_FEAS, VR_RC_TIME_LIMIT_INFEAS) : 0;
}

bool finiteDifferences(const VR_context *vc) { return vc->opt.gradopt != VR_GRADOPT_EXACT; }

// The stop decision after the measures: the code, or 0 to go on; *stop is
// set when the test ends the solve with that code (or with 0).
int stopRules(VR_context *vc, int call, double tolF, double tolO, bool *stop)
{
    auto &s = vc->s;
    const int32_t n = vc->pre_num_vars;
    const bool passed = vc->num_bar_iters >= 1;
    auto &aw = asWork(vc);
    const bool accepted = aw.iter.stepAccepted != 0;
    const double fApp = vrnSpaceObjToUser(vc, aw.merit.objPublished);
    const double dNorm = norm2(activeWork(vc)->dTotal, n);
    const double xNorm = norm2(vc->act_state_vec, n);

    // Counters of small steps and small objective changes.
    if (accepted && vc->num_iters >= 1 && call == 1) {
        bool small = true;
        for (int32_t j = 0; j < n && small; ++j)
            small = std::fabs(activeWork(vc)->dTotal[j]) < (std::fabs(vc->act_state_vec[j]) + 1.0) * vc->opt.xtol;
        aw.loop.smallStepCount = small ? aw.loop.smallStepCount + 1 : 0;
        const double fPrev = vrnSpaceObjToUser(vc, aw.loop.objPrevious);
        const bool both = feasibleNow(vc) && aw.loop.feasiblePrev;
        const double change = std::fabs(fApp - fPrev), scale = std::fabs(fApp) + 1.0;
        aw.loop.smallChangeCount =
            both && aw.loop.objHistCount > 1 && change < scale * vc->opt.ftol ? aw.loop.smallChangeCount + 1 : 0;
        if (finiteDifferences(vc)) {
            s.fd_error_state = small ? s.fd_error_state + 1 : 0;
            s.fd_state_b = both && change < std::max(1e-10, vc->opt.ftol) * scale ? s.fd_state_b + 1 : 0;
        }
    }

    // 1. Objective target.
    bool target = false;
    if (feasibleNow(vc) && std::fabs(vc->opt.fstopval) < vc->opt.objrange)
        target = maximise(vc) ? fApp >= vc->opt.fstopval : fApp <= vc->opt.fstopval;
    // 2. Optimality.
    if (feasibleNow(vc) && (tolF >= vc->best_opt_error || vc->presolver == nullptr) && vc->opt_error < tolO) {
        *stop = true;
        return 0;
    }
    // 3. Linear programs.
    if (vc->is_lp) {
        const int r = lpRules(vc, passed, target, fApp);
        if (r == 1) {
            *stop = true;
            return 0;
        }
        if (r != 0) {
            *stop = true;
            return r;
        }
        int code = iterationLimit(vc);
        if (code == 0) code = evaluationLimit(vc);
        if (code == 0) code = timeLimit(vc);
        *stop = code != 0;
        return code;
    }
    // 4. Objective target reached.
    if (target) {
        vc->satisfactory_exit = 1;
        *stop = true;
        return 0;
    }
    int code = 0;
    // 5. Infeasible stationary point; unbounded objective.
    if (passed && vc->act_num_rows > 0 && !feasibleNow(vc) && infeasibleStationary(vc, dNorm, xNorm))
        code = VR_RC_INFEASIBLE;
    if (code == 0 && accepted && feasibleNow(vc) && beyondRange(vc, fApp)) code = VR_RC_UNBOUNDED;
    // 6, 7. Iteration and evaluation limits.
    if (code == 0) code = iterationLimit(vc);
    if (code == 0) code = evaluationLimit(vc);
    // 8. Small steps.
    const int32_t xtolIters = vc->opt.xtol_iters > 0 ? vc->opt.xtol_iters : vc->is_mip ? 1 : 3;
    if (code == 0 && passed && aw.loop.smallStepCount >= xtolIters && !aw.iter.penaltyIncrease && !aw.iter.skipLp)
        code = limitCode(vc, VR_RC_FEAS_XTOL, VR_RC_INFEAS_XTOL);
    // 9. Small objective changes.
    if (code == 0 && accepted && vc->num_iters >= 1 && aw.loop.smallChangeCount >= vc->opt.ftol_iters)
        code = VR_RC_FEAS_FTOL;
    // 10. Collapsed trust region.
    if (code == 0 && passed && (aw.iter.delta < kEps || dNorm < kEps) && !aw.iter.penaltyIncrease)
        code = limitCode(vc, VR_RC_FEAS_NO_IMPROVE, VR_RC_INFEAS_NO_IMPROVE);
    // 11. No progress in a subproblem; time limits.
    if (code == 0 && vc->is_subproblem && aw.loop.feasibleTests >= 100 && aw.merit.obj > 0.9999 * aw.loop.objMaxAbs)
        code = VR_RC_FEAS_NO_IMPROVE;
    if (code == 0) code = timeLimit(vc);
    *stop = code != 0;
    return code;
}

// Counts a rejected last step as accepted (an ending at x_k).
void countAsAccepted(VR_context *vc)
{
    auto &aw = asWork(vc);
    if (aw.iter.stepAccepted) return;
    aw.iter.stepAccepted = 1;
    std::fill_n(activeWork(vc)->dTotal, vc->pre_num_vars, 0.0);
    vc->solve_d1 = 0.0;
    vc->num_iters += 1;
    if (vc->eval_fail_state) aw.loop.crossoverIters += 1;
    if (aw.shape.misqp) aw.iter.misqpStepLen = 0.0;
}

// A fresh least-squares estimate of the working set's multipliers into
// cg_b1; false when the factorisation failed.
bool freshEstimate(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows;
    updateAwork(vc, w->shape.jacEntriesUsed, w->aValues, w->aRows, w->aCols, w->wsRows, w->wsCols, w->wsValues,
                &w->ws.entries);
    const int32_t W = vc->act_lp_stats[0];
    w->sys.augOrder = n + W;
    slqpAUGform(vc, n, W, w->ws.entries, w->wsValues, w->wsRows, w->wsCols);
    if (slqpAUGfactor(vc) != 0) return false;
    slqpForml1G(vc, n, m, w->shape.jacEntriesUsed, w->aValues, vc->merit_penalty, w->aRows, w->aCols, w->grad,
                w->l1Grad, w->violSet, vc->pre_num_eq_cons, w->shape.ineqRows, w->l1Work);
    double big = 0.0;
    return computeLambdaAS(vc, n, w->sys.augOrder, m, vc->pre_num_eq_cons, vc->opt.opttol, w->shape.ineqRows,
                           w->lambdaRhs, w->cgB1, w->l1Grad, vc->act_row_ws, vc->act_var_ws, &big) >= 0;
}

// The multipliers of the final multiplier LP into cg_b1.
bool finalMultiplierLp(VR_context *vc)
{
    LPsolveForMultipliers2(vc);
    return true;
}

void mapToSolver(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    slqpLambdaTransformToPre(vc, vc->act_state_vec, vc->pre_num_vars, vc->act_num_rows, vc->pre_num_cons,
                             vc->merit_penalty, w->lambdaPre, w->conRow, vc->pre_con_bnd_type, w->violSet,
                             vc->act_var_ws, w->cgB1, vc->pre_lambda, w->lambdaLp, w->lpRowDuals, w->lpColDuals);
}

}  // namespace

double slqpFeasTol(const VR_context *vc)
{
    return std::min(vc->feas_error_scale * vc->opt.feastol, vc->opt.feastol_abs);
}
double slqpOptTol(const VR_context *vc) { return std::min(vc->opt_error_scale * vc->opt.opttol, vc->opt.opttol_abs); }

int slqpTestStop(VR_context *vc, int call)
{
    auto &s = vc->s;
    auto &aw = asWork(vc);
    aw.iter.penaltyIncrease = 0;
    vc->obj_target_reached = 0;
    const bool passed = vc->num_bar_iters >= 1;
    measures(vc, slqpFeasTol(vc), passed);
    const double tolF = slqpFeasTol(vc), tolO = slqpOptTol(vc);
    bool stop = false;
    int code = stopRules(vc, call, tolF, tolO, &stop);
    // Noise estimate and the finite-difference rule.
    if (vc->num_iters >= s.ms_maxsolves_used + 10 && vc->opt.findiff_estnoise != VR_FINDIFF_ESTNOISE_NO &&
        (s.fd_noise_level > kEps || vc->opt.findiff_estnoise == VR_FINDIFF_ESTNOISE_WITHCURV)) {
        int32_t used = 0;
        estimateNoiseLevel(vc, vc->app_x, &used);
        s.ms_maxsolves_used = vc->num_iters;
    }
    if (!stop && vc->opt.findiff_terminate == VR_FINDIFF_TERMINATE_ERREST && !aw.shape.misqp && finiteDifferences(vc) &&
        passed && s.fd_state != 0 && feasibleNow(vc)) {
        vc->fd_error_stop = terminateOnFDError(vc, tolO, aw.loop.optCompl);
        if (vc->fd_error_stop != 0) {
            stop = true;
            code = 0;
        }
    }
    if ((code == VR_RC_FEAS_XTOL || code == VR_RC_FEAS_NO_IMPROVE) && vc->opt_error < 100.0 * tolO)
        code = VR_RC_NEAR_OPT;
    if (aw.shape.misqp) misqpStopRules(vc, &code, &stop);
    s.return_code = code;
    vc->obj_target_reached = stop ? 1 : 0;
    return 0;
}

void slqpCheckTerminate(VR_context *vc)
{
    auto &s = vc->s;
    const bool crossover = vc->eval_fail_state != 0;
    auto &aw = asWork(vc);
    for (int call = 1;; ++call) {
        slqpTestStop(vc, call);
        const int32_t rc = s.return_code;
        const bool decided = vc->obj_target_reached != 0;
        if (decided && rc >= 0) {
            s.eval_state = VRN_STATE_DONE;
            countAsAccepted(vc);
            return;
        }
        if (rc >= 0) return;  // go on
        s.eval_state = VRN_STATE_DONE;
        if (!aw.iter.stepAccepted && !aw.shape.misqp && !crossover) slqpRestoreBestPoint(vc);
        if (decided) countAsAccepted(vc);
        if (aw.shape.misqp) return;
        const bool refinable =
            rc <= VR_RC_NEAR_OPT && rc >= VR_RC_FEAS_FTOL && vc->act_num_rows > 0 && !vc->is_lp && !subproblem(vc);
        bool refined = false;
        if (refinable && aw.loop.finalGradAllowed && rc >= VR_RC_FEAS_NO_IMPROVE) {
            aw.loop.finalGradAllowed = 0;
            slqpDebugPrintf(vc, "Trying updating gradients to get right multipliers...\n");
            refined = freshEstimate(vc);
        } else if (refinable && aw.loop.finalLpAllowed && (!crossover || aw.loop.crossoverIters >= 2)) {
            aw.loop.finalLpAllowed = 0;
            slqpDebugPrintf(vc, "Trying final LP solve to get right multipliers...\n");
            refined = finalMultiplierLp(vc);
        }
        if (refined) {
            mapToSolver(vc);
            s.eval_state = VRN_STATE_SOLVING;
            continue;
        }
        if (crossover && !aw.loop.crossoverGaveUp) {
            if (subproblem(vc) && vc->crossover_rc <= VR_RC_INFEASIBLE && vc->feas_error < 1e-6) {
                s.return_code = VR_RC_FEAS_NO_IMPROVE;
            } else {
                slqpRestoreBestPoint(vc);
                s.return_code = vc->crossover_rc;
            }
            aw.loop.crossoverGaveUp = 1;
        }
        return;
    }
}
