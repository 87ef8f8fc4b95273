#include "solve/solve_entry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include <omp.h>

#include "model/model.h"
#include "model/problem_checks.h"
#include "core/algorithm_work.h"
#include "core/return_codes.h"
#include "core/alloc.h"
#include "solve/capabilities.h"
#include "solve/multialg.h"
#include "solve/tuner.h"
#include "core/options_listing.h"
#include "core/instance.h"
#include "core/output.h"
#include "core/report_csv.h"
#include "core/report_json.h"
#include "core/solve_header.h"
#include "core/threads.h"
#include "core/time_limit.h"
#include "core/timers.h"
#include "linalg/blas_layer.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_loans.h"
#include "solve/convexity.h"
#include "presolve/presolve_problem.h"
#include "solve/autoopt.h"
#include "bnb/bnb_solve.h"
#include "eval/compl.h"
#include "solve/derivcheck.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "interior/restart.h"
#include "solve/solve_init.h"
#include "solve/solve_release.h"
#include "solve/startpoint.h"

namespace {

constexpr int kWallPresolve = 39;

void copyOut(double *dst, const double *src, int64_t n)
{
    if (dst != nullptr && dst != src && n > 0) std::memmove(dst, src, sizeof(double) * static_cast<size_t>(n));
}

double *valueArray(VR_context *vc) { return vc->is_lsq ? vc->rsd_values : vc->con_values; }

// One bound line of checkVarConBounds; false after printing it.
bool boundUsable(VR_context *vc, int32_t count, const double *lo, const double *up, char *const *names,
                 const char *kind, const char *symbol)
{
    const double R = vc->opt.bndrange;
    for (int32_t i = 0; i < count; ++i) {
        const bool badLo = lo[i] >= R;
        if (!badLo && !(up[i] <= -R)) continue;
        vrn_printf(vc, "ERROR: Infeasible problem specification.\n");
        const char *which = badLo ? "Lower" : "Upper";
        const char *rel = badLo ? ">=" : "<=";
        const char *sign = badLo ? "" : "-";
        const double value = badLo ? lo[i] : up[i];
        if (names != nullptr && names[i] != nullptr)
            vrn_printf(vc, "       %s bound on %s %s=%e, which is %s %sbndrange.\n", which, kind, names[i], value, rel,
                       sign);
        else
            vrn_printf(vc, "       %s bound on %s %s[%d]=%e, which is %s %sbndrange.\n", which, kind, symbol, i, value,
                       rel, sign);
        return false;
    }
    return true;
}

// The ordered end of a solve that stops before a driver ran.
int endEarly(VR_context *vc, int code)
{
    vc->s.return_code = code;
    vc->s.eval_state = VRN_STATE_DONE;
    vc->solve_called = 0;
    return code;
}

int32_t linearConstraintCount(const VR_context *vc)
{
    int32_t count = 0;
    for (int32_t i = 0; vc->con_types != nullptr && i < vc->num_cons; ++i) count += vc->con_types[i] == 1 ? 1 : 0;
    return count;
}

bool derivCheckRequested(const VR_context *vc) { return vc->opt.derivcheck != VR_DERIVCHECK_NONE; }

void zeroStatistics(VR_context *vc)
{
    vc->num_iters = vc->num_cg_iters = vc->num_fc_evals = vc->num_ga_evals = vc->num_h_evals = vc->num_hv_evals = 0;
    vc->num_restarts = 0;
    vc->num_bar_iters = 0;
}

void zeroToleranceWarnings(VR_context *vc)
{
    const struct {
        double value;
        const char *line;
    } items[] = {
        {vc->opt.feastol, "         Setting feastol=0, enforces a zero feasibility error tolerance.\n\n"},
        {vc->opt.feastol_abs, "         Setting feastol_abs=0, enforces a zero feasibility error tolerance.\n\n"},
        {vc->opt.opttol, "         Setting opttol=0, enforces a zero optimality error tolerance.\n\n"},
        {vc->opt.opttol_abs, "         Setting opttol_abs=0, enforces a zero optimality error tolerance.\n\n"},
    };
    for (const auto &item : items) {
        if (item.value != 0.0) continue;
        vrn_printf(vc, "WARNING: Vorano termination test changed in version 9.0.\n");
        vrn_printf(vc, "%s", item.line);
    }
}

void updateFeasibleFlag(VR_context *vc)
{
    vc->stop_d1 = vrnCommonFeasTol(vc);
    vc->s.obj_term_active = isFeasible(vc, vc->num_vars, vc->num_cons, vc->app_x, vc->app_xLoBnds, vc->app_xUpBnds,
                                       vc->feas_error, vc->stop_d1, vc->con_values, vc->con_lobnds, vc->con_upbnds);
}

void fillSummary(VR_context *vc)
{
    VrnSolveSummary &s = vc->summary;
    s.is_qp = vc->is_qp;
    s.is_qcqp = vc->is_qcqp;
    s.convexity = vc->convexity;
    s.is_mpec = vc->is_mpec;
}

// The end of a solve that stops before any algorithm ran, with the final
// report: the presolve decided the problem, the user asked to stop after it,
// or the time limit was reached. Statistics print once the start point has
// been evaluated.
int endReported(VR_context *vc, int code, bool evaluated)
{
    const VrnParams &o = vc->opt;
    vc->s.eval_state = VRN_STATE_DONE;
    if (evaluated) vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
    vc->solve_called = 0;
    vc->s.return_code = code;
    if (o.out_csvinfo) {
        openCSVfile(vc);
        printCSVheader(vc);
    }
    const bool noCsv = o.tuner == VR_TUNER_ON || o.algorithm == VR_ALG_MULTI ||
                       (o.ms_enable == VR_MULTISTART_YES && !vc->sub_multistart && !vc->sub_ms_mip);
    if (!vc->is_mip)
        printFinal(vc, noCsv ? 0 : 1, code, vc->num_vars, vc->num_cons, vc->app_x, vc->obj_value, vc->feas_error,
                   vc->feas_error_scale, DBL_MAX, 1.0, vc->con_values, vc->lambda, evaluated ? 1 : 0);
    if (o.out_csvinfo) closeCSVfile(vc);
    return code;
}

// The start of the solve up to the dispatch (steps after the lock). Returns
// 1 to go on to the single solve, else the code the solve ends with. The
// time limit is asked before every stage whose cost grows with the problem.
int startUp(VR_context *vc, double *x, double *obj)
{
    const VrnParams &o = vc->opt;
    if (vc->warm_start_mode == 1 && vc->solve_called == 0) vrn_free_tempwork_locked(vc);
    vc->solve_called = 1;
    // The preparation of the public solve counts: nothing is evaluated yet,
    // so no point is known to be feasible.
    if (vrnSolveTimeUp(vc)) return endReported(vc, VR_RC_TIME_LIMIT_INFEAS, false);
    if (vc->is_lsq) {
        const int r = LSQinitialize(vc, &vc->lsq_hess_state);
        if (r == 1) {
            vc->solve_called = 0;
            vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
        }
        if (r != 0) return endEarly(vc, VR_RC_INTERNAL_ERROR);
    }
    if (o.outlev >= VR_OUTLEV_SUMMARY && !vc->is_mip && !vc->is_subproblem) printBanner(vc);
    // An option value whose method is not built ends the solve before any
    // work; the user may choose another value and solve again.
    if (const int rc = vrnRefuseUnbuiltOptions(vc)) return endEarly(vc, rc);
    zeroStatistics(vc);
    // The interior point starts fresh: no restart pending, first phase.
    vc->bar_restart_state = 0;
    vc->bar_phase = BAR_PHASE_FRESH;
    if (!checkVarConBounds(vc, vc->app_xLoBnds, vc->app_xUpBnds, vc->con_lobnds, vc->con_upbnds)) {
        if (vc->is_subproblem)
            vc->s.return_code = VR_RC_INFEASIBLE;
        else
            vc->api_error = 1;
        return endEarly(vc, vc->s.return_code);
    }
    zeroToleranceWarnings(vc);
    vrnStartSolveSetUp(vc);
    // Start point.
    if (vc->no_init_x == 1 && !vc->is_mip) {
        if (o.outlev > VR_OUTLEV_SUMMARY) vrn_printf(vc, "No start point provided -- Vorano computing one.\n\n");
        const int placement = o.bar_initpt == VR_BAR_INITPT_CONVEX || o.bar_initpt == VR_BAR_INITPT_NEARBND
                                  ? VRN_PLACE_CONVEX
                                  : VRN_PLACE_CENTRAL;
        chooseInitialX(vc, &vc->rng_state, 1, 0, placement, vc->app_xLoTight, vc->app_xUpTight, vc->app_x);
    }
    for (int32_t i = 0; i < vc->num_vars; ++i)
        if (vc->var_honorbnds != nullptr && vc->var_honorbnds[i] == 1)
            vc->app_x[i] = std::max(vc->app_xLoBnds[i], std::min(vc->app_xUpBnds[i], vc->app_x[i]));
    // Derivative check.
    if (derivCheckRequested(vc)) {
        const int rc = vrnSolveDerivCheck(vc);
        if (rc != 0) return endEarly(vc, rc);
    }
    // First evaluation; a failure is retried by the single solve.
    vc->x0_evaluated = 0;
    vc->x0_eval_rc = callbackForFC(vc, 1, vc->app_x, nullptr, &vc->obj_value, valueArray(vc), vc->objgrad,
                                   vc->jac_values, nullptr, nullptr, vc->user_params);
    if (vc->x0_eval_rc == 0) vc->x0_evaluated = 1;
    // Other failures here are retried by the single solve, but a stop
    // request is the user's answer and ends the solve now.
    if (vc->x0_eval_rc == VR_RC_USER_TERMINATION) return endEarly(vc, VR_RC_USER_TERMINATION);
    vc->x0_obj_value = vc->obj_value;
    vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
    if (obj != nullptr) *obj = vc->obj_value;
    if (!vc->feas_scale_set) {
        vc->feas_error_scale = vc->x0_evaluated == 1 ? std::max(1.0, vc->feas_error) : 1.0;
        vc->feas_scale_set = 1;
    }
    updateFeasibleFlag(vc);
    if (checkObjFuncTermination(vc, 1)) {
        vc->solve_called = 0;
        return vc->s.return_code;
    }
    vc->x0_feas_error = vc->feas_error;
    if (const int rc = checkSolveTimeLimit(vc)) return endReported(vc, rc, true);
    initializeAutoPresolveOptions(vc);
    // First derivatives for the presolve.
    if (!vc->is_mip &&
        (vc->presolve_level_used > VR_PRESOLVE_LEVEL_1 || (vc->num_compcons > 0 && linearConstraintCount(vc) > 0))) {
        int32_t state = 0;
        if (callbackEvalFCGAatX0(vc, &state, 0) == 0) {
            // Only the derivatives were evaluated here: with functions that
            // failed at the start point, the single solve must still
            // evaluate them (and try perturbed points).
            if (vc->x0_evaluated == 1) vc->x0_evaluated = 3;
        } else if (vc->s.return_code == VR_RC_FEVAL_LIMIT_INFEAS || vc->s.return_code == VR_RC_FEVAL_LIMIT_FEAS) {
            vc->s.eval_state = VRN_STATE_DONE;
            vc->solve_called = 0;
            return vc->s.return_code;
        } else if (vc->s.return_code == VR_RC_TIME_LIMIT_FEAS || vc->s.return_code == VR_RC_TIME_LIMIT_INFEAS) {
            // Reached inside the derivatives (finite differences).
            return endReported(vc, vc->s.return_code, true);
        } else {
            vrn_printf(vc, "WARNING: Evaluation error in Vorano presolver.\n         No presolve will be applied.\n");
            vc->opt.presolve = VR_PRESOLVE_NO;
            vc->honorbnds_used = VR_HONORBNDS_ALWAYS;
        }
    }
    if (const int rc = checkSolveTimeLimit(vc)) return endReported(vc, rc, true);
    // The best point starts at the start point.
    vrnAllocBestSolution(vc);
    storeBestSolution(vc, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values, vc->feas_error,
                      vc->opt_error, vc->obj_value);
    // Presolve analysis.
    // The tightest known bounds start from the user's bounds and the sign
    // rule of the cone rows' linear terms; the reductions tighten them.
    add_var_apptightbounds(vc);
    set_var_apptightbounds_conicRHS(vc);
    startTimer(vc->timers, kWallPresolve);
    int K = presolveAnalyze(vc);
    if (K == 1) vrnDetermineConvexity(vc);
    printJSONpresolvedModelInfo(vc);
    fillSummary(vc);
    if (vc->mip_var_types != nullptr)
        for (int32_t i = 0; i < vc->num_vars; ++i)
            if ((vc->mip_var_types[i] == 1 || vc->mip_var_types[i] == 2) && vc->var_honorbnds != nullptr &&
                vc->var_honorbnds[i] == 1)
                vc->app_x[i] = std::max(vc->app_xLoTight[i], std::min(vc->app_xUpTight[i], vc->app_x[i]));
    const double presolveSeconds = stopTimer(vc->timers, kWallPresolve);
    if (o.presolve_dbg >= VR_PRESOLVEDBG_BASIC) vrn_printf(vc, "Presolve time: %f seconds\n", presolveSeconds);
    // The presolve decided (its analysis also stops at the time limit), or
    // the user asked to stop after it.
    if (K == 1 && o.algorithm != VR_ALG_PRESOLVE) {
        if (const int rc = checkSolveTimeLimit(vc)) K = rc;
    }
    if (K != 1 || o.algorithm == VR_ALG_PRESOLVE)
        return endReported(vc, o.algorithm == VR_ALG_PRESOLVE ? std::min(K, 0) : K, true);
    // Further generated start points.
    if (vc->no_init_x == 1 && !vc->is_mip) {
        tryAdditionalInitialPoints(vc, vc->app_x);
        storeBestSolution(vc, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values, vc->feas_error,
                          vc->opt_error, vc->obj_value);
        updateFeasibleFlag(vc);
        // The caller's x receives the whole point, not only the kept part.
        copyOut(x, vc->app_x, vc->num_vars);
        if (obj != nullptr) *obj = vc->obj_value;
        if (checkObjFuncTermination(vc, 1)) {
            vc->solve_called = 0;
            return vc->s.return_code;
        }
        if (vc->pre_x != nullptr && vc->var_removed == nullptr) copyOut(vc->pre_x, vc->app_x, vc->pre_num_vars);
        if (const int rc = checkSolveTimeLimit(vc)) return endReported(vc, rc, true);
    }
    vc->s.eval_state = VRN_STATE_IDLE;
    if (o.out_csvinfo) {
        openCSVfile(vc);
        printCSVheader(vc);
    }
    return 1;
}

// The parallel multistart's road: the instance is not itself one of the
// runs of a multistart.
bool multistartRequested(const VR_context *vc)
{
    return vc->opt.ms_enable == VR_MULTISTART_YES && !vc->sub_multistart && !vc->sub_ms_mip;
}

// The tuner and the multi-algorithm mode: the options and the problem class
// first, then the mode, whose results the instance holds; the caller's
// arrays receive them as from the single solve.
int runSeveralTimes(VR_context *vc, double *x, double *lambda, double *obj)
{
    const bool tuner = vc->opt.tuner == VR_TUNER_ON;
    if (!tuner) vc->algorithm_used = VR_ALG_MULTI;
    if (!vc->is_resolve && vc->opt.outlev >= VR_OUTLEV_SUMMARY) {
        printOptions(vc, &vc->opt);
        printContinuousProbType(vc);
    }
    printHead(vc);
    int r = 0;
    if (tuner) {
        r = tunerSolve(vc, &vc->tuner_arg_block);
    } else {
        if (vc->opt.ms_enable == VR_MULTISTART_YES) {
            vrn_printf(vc, "WARNING: Option mutistart not valid when algorithm=%d (multi algorithms).\n",
                       vc->algorithm_used);
            vrn_printf(vc, "         Turning off multistart.\n");
            vc->opt.ms_enable = VR_MULTISTART_NO;
        }
        r = multiAlgSolve(vc, &vc->multialg_data);
    }
    vc->s.return_code = r;
    copyOut(x, vc->app_x, vc->num_vars);
    if (lambda != nullptr && vc->lambda != nullptr && lambda != vc->lambda)
        std::memcpy(lambda, vc->lambda, static_cast<size_t>(vc->num_vars + vc->num_cons) * sizeof(double));
    if (obj != nullptr) *obj = vc->obj_value;
    stopTimer(vc->timers, 0);
    stopTimerCPU(vc->timers, 0);
    if (!tuner)
        printFinal(vc, 0, r, vc->num_vars, vc->num_cons, vc->app_x, vc->obj_value, vc->feas_error, vc->feas_error_scale,
                   vc->opt_error, vc->opt_error_scale, vc->con_values, vc->lambda, 1);
    return r;
}

// The parallel multistart (bnb/bnb_solve.h): the options and the problem
// class, then the run, whose best solution the instance holds; the caller's
// arrays receive it as from the single solve.
int runMultistart(VR_context *vc, double *x, double *lambda, double *obj)
{
    if (!vc->is_resolve && vc->opt.outlev >= VR_OUTLEV_SUMMARY) {
        printOptions(vc, &vc->opt);
        printContinuousProbType(vc);
    }
    printHead(vc);
    const int r = VR_ms_solve(vc);
    vc->s.return_code = r;
    copyOut(x, vc->app_x, vc->num_vars);
    if (lambda != nullptr && vc->lambda != nullptr && lambda != vc->lambda)
        std::memcpy(lambda, vc->lambda, static_cast<size_t>(vc->num_vars + vc->num_cons) * sizeof(double));
    if (obj != nullptr) *obj = vc->obj_value;
    stopTimer(vc->timers, 0);
    stopTimerCPU(vc->timers, 0);
    printFinal(vc, 0, r, vc->num_vars, vc->num_cons, vc->app_x, vc->obj_value, vc->feas_error, vc->feas_error_scale,
               vc->opt_error, vc->opt_error_scale, vc->con_values, vc->lambda, 1);
    return r;
}

int solveLocked(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
                double *jac, double *hess, double *hessVector)
{
    const int started = startUp(vc, x, obj);
    if (started != 1) {
        // A solve the set-up ended (the time limit, an error, a decided
        // problem) took time too: the solve-time getters report it.
        stopTimer(vc->timers, 0);
        stopTimerCPU(vc->timers, 0);
        return started;
    }
    int result = 0;
    if (vc->opt.tuner == VR_TUNER_ON || vc->opt.algorithm == VR_ALG_MULTI) {
        result = runSeveralTimes(vc, x, lambda, obj);
    } else if (multistartRequested(vc)) {
        result = runMultistart(vc, x, lambda, obj);
    } else {
        const int r = vrnSolveInternals(vc, x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector);
        vc->s.eval_state = VRN_STATE_DONE;
        // A failed single solve makes the instance refuse later calls,
        // except when it ran out of memory: that failure leaves the
        // instance usable whether it came back as a code or unwound.
        if (r < 0 && vc->s.return_code != VR_RC_OUT_OF_MEMORY) vc->api_error = 1;
        if (obj != nullptr) *obj = vc->obj_value;
        stopTimer(vc->timers, 0);
        stopTimerCPU(vc->timers, 0);
        if (!vc->is_mip)
            printFinal(vc, 1, vc->s.return_code, vc->num_vars, vc->num_cons, vc->app_x, vc->obj_value, vc->feas_error,
                       vc->feas_error_scale, vc->opt_error, vc->opt_error_scale, vc->con_values, vc->lambda,
                       vc->s.solve_stage);
        result = vc->s.return_code;
    }
    vc->solve_called = 0;
    if (vc->opt.debug == VR_DEBUG_EXECUTION) vc->s.debug_checksum = computeDebugCheckSum(vc);
    return result;
}

}  // namespace

void vrnStartSolveSetUp(VR_context *vc)
{
    const VrnParams &o = vc->opt;
    setHonorBnds(vc);
    vc->s.fd_state = 0;
    vc->s.fd_noise_level = 2.220446049250313e-16;
    vc->s.fd_noise_curvature = 1.0;
    // Tightened bounds start as the user's. Borrowed ones are the user's
    // bounds of now, not of the analysis that lent them: made afresh.
    presolveEndLoans(vc, PRE_LOAN_TIGHT);
    if (!(vc->warm_start_mode == 2 && vc->app_xLoTight != nullptr)) {
        vrn_malloc_double(vc, &vc->app_xLoTight, vc->num_vars);
        vrn_malloc_double(vc, &vc->app_xUpTight, vc->num_vars);
        copyOut(vc->app_xLoTight, vc->app_xLoBnds, vc->num_vars);
        copyOut(vc->app_xUpTight, vc->app_xUpBnds, vc->num_vars);
    }
    // Threads and the BLAS backend of the solve.
    vc->blasoption_used = o.blasoption == VR_BLASOPTION_AUTO ? 1 : o.blasoption;
    int32_t threadsSet = 0;
    initThreading(vc, &threadsSet);
    initBlasLapack(vc, &vc->blasoption_used, o.blasoptionlib, &vc->blas_loaded, &vc->blas_lib);
}

bool vrnObjectiveTargetMet(const VR_context *vc)
{
    if (!vc->s.obj_term_active || !(vc->opt.objrange > std::fabs(vc->opt.fstopval))) return false;
    return vc->obj_goal == 1 ? vc->obj_value >= vc->opt.fstopval : vc->opt.fstopval >= vc->obj_value;
}

int checkVarConBounds(VR_context *vc, double *xLo, const double *xUp, const double *cLo, const double *cUp)
{
    if (!mpecCheckBounds(vc, xLo)) {
        vc->s.return_code = VR_RC_BAD_VAR_BOUNDS;
        return 0;
    }
    if (!boundUsable(vc, vc->num_vars, xLo, xUp, vc->var_names, "variable", "x")) {
        vc->s.return_code = VR_RC_BAD_VAR_BOUNDS;
        return 0;
    }
    if (!boundUsable(vc, vc->num_cons, cLo, cUp, vc->con_names, "constraint", "c")) {
        vc->s.return_code = VR_RC_BAD_CON_BOUNDS;
        return 0;
    }
    return 1;
}

int checkObjFuncTermination(VR_context *vc, int /*flag*/)
{
    const bool limit = vc->opt.maxfevals > 0 && vc->num_fc_evals >= vc->opt.maxfevals;
    if (vrnObjectiveTargetMet(vc)) {
        vc->obj_target_reached = 1;
        vc->satisfactory_exit = 1;
        vc->s.eval_state = VRN_STATE_DONE;
        vc->s.return_code = 0;
        vrn_printf(vc, "EXIT: Satisfactory solution found.\n");
        vrn_printf(vc,
                   vc->obj_goal == 1 ? "      The solution estimate is feasible with objective >= %e\n"
                                     : "      The solution estimate is feasible with objective <= %e\n",
                   vc->opt.fstopval);
        return 1;
    }
    if (!limit) return 0;
    const bool feasible = vc->s.obj_term_active != 0;
    vc->s.return_code = feasible ? VR_RC_FEVAL_LIMIT_FEAS : VR_RC_FEVAL_LIMIT_INFEAS;
    vrn_printf(vc, feasible ? "EXIT: Function evaluation limit reached. Current point is feasible.\n"
                            : "EXIT: Function evaluation limit reached. Current point is infeasible.\n");
    vc->s.eval_state = VRN_STATE_DONE;
    return 1;
}

void printContinuousProbType(VR_context *vc)
{
    if (vc->is_resolve) return;
    auto convexLine = [&](const char *kind) {
        if (vc->convexity == VR_CONVEX_YES)
            vrn_printf(vc, "The problem is identified as a convex %s.\n", kind);
        else if (vc->convexity == -1)
            vrn_printf(vc, "The problem is identified as a non-convex %s.\n", kind);
        else
            vrn_printf(vc, "The problem is identified as a %s.\n", kind);
    };
    auto lsqLine = [&](const char *kind) {
        if (vc->is_lsq && vc->is_linear_lsq)
            vrn_printf(vc, "The problem is identified as %s linear least-squares.\n", kind);
        else if (vc->is_lsq)
            vrn_printf(vc, "The problem is identified as %s least-squares.\n", kind);
        else
            vrn_printf(vc, "The problem is identified as %s%s.\n", kind,
                       std::strcmp(kind, "bound constrained") == 0 ? " only" : "");
    };
    if (vc->all_cons_linear && !vc->is_lp && !vc->is_qp && !vc->is_bound_constrained && !vc->is_unconstrained)
        vrn_printf(vc, "The problem is linearly constrained.\n");
    if (vc->is_lp == 1) vrn_printf(vc, "The problem is identified as an LP.\n");
    if (vc->is_qp == 1) convexLine("QP");
    if (vc->is_qcqp == 1) convexLine("QCQP");
    if (vc->is_mpec == 1) vrn_printf(vc, "The problem is identified as an MPEC.\n");
    if (vc->is_bound_constrained == 1) lsqLine("bound constrained");
    if (vc->is_unconstrained == 1) lsqLine("unconstrained");
}

int computeDebugCheckSum(const VR_context *vc)
{
    int32_t s = 0;
    auto add = [&](int32_t v) { s = (s + v) % 65536; };
    const auto *bytes = reinterpret_cast<const signed char *>(vc);
    const size_t mutexAt = offsetof(VR_context, mutex);
    const size_t checksumAt = offsetof(VR_context, s) + offsetof(VrnSolveBlock, debug_checksum);
    for (size_t k = 0; k < mutexAt; ++k) add(bytes[k]);
    for (size_t k = 3 * sizeof(int32_t); k < checksumAt; ++k) add(bytes[k]);
    for (int32_t i = 0; vc->pre_var_lobnds != nullptr && i < vc->pre_num_vars; ++i) {
        const double v = vc->pre_var_lobnds[i];
        add(std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int32_t>(v) % 65536 : 0);
    }
    return s % 256;
}

namespace {

// The solve proper, with the instance mutex held by the caller: lands every
// failure as its code and leaves solve_called clear.
int solveTrapped(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
                 double *jac, double *hess, double *hessVector)
{
    // Every way out of the solve clears its running mark, so that the
    // option setters, which refuse during a solve, work again at once, and
    // releases the instances of outside libraries (the outside linear
    // solvers) the algorithm's work holds.
    // The thread count the solve sets for its parallel regions is the
    // calling thread's OpenMP default; it goes back to the caller's on the
    // way out, so that a solve (a nested one above all, which runs on one
    // thread) never changes how many threads the caller's next solve finds.
    struct SolvingMark {
        VR_context *vc;
        int callerThreads = omp_get_max_threads();
        ~SolvingMark()
        {
            vc->solve_called = 0;
            vrnReleaseAlgorithmOutside(vc, vc->barrier_work);
            omp_set_num_threads(callerThreads);
        }
    } mark{vc};
    try {
        return solveLocked(vc, x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector);
    } catch (const VrnUnwind &u) {
        vc->s.return_code = u.code;
        if (obj != nullptr) *obj = vc->obj_value;
        return u.code;
    } catch (const std::bad_alloc &) {
        // Memory taken by other means than the instance's allocator.
        vc->s.return_code = VR_RC_OUT_OF_MEMORY;
        vc->s.eval_state = VRN_STATE_DONE;
        if (obj != nullptr) *obj = vc->obj_value;
        return VR_RC_OUT_OF_MEMORY;
    } catch (...) {
        // Anything else is reported as the internal error it is.
        vc->s.return_code = VR_RC_INTERNAL_ERROR;
        vc->s.eval_state = VRN_STATE_DONE;
        return VR_RC_INTERNAL_ERROR;
    }
}

bool refusedEntry(VR_context *vc)
{
    if (vc->api_error == 1 || vc->problem_inited == 0 || vc->s.eval_state != VRN_STATE_IDLE) {
        vc->s.return_code = VR_RC_ILLEGAL_CALL;
        return true;
    }
    return false;
}

}  // namespace

int VRN_solve(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
              double *jac, double *hess, double *hessVector, void * /*userParams*/)
{
    if (vrn_magic_check(vc, 0, "VRN_solve")) return VR_RC_BAD_VRPTR;
    if (refusedEntry(vc)) return VR_RC_ILLEGAL_CALL;
    VrnLock lock(vc);
    return solveTrapped(vc, x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector);
}

int vrnSolveHeld(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
                 double *jac, double *hess, double *hessVector, void * /*userParams*/)
{
    if (refusedEntry(vc)) return VR_RC_ILLEGAL_CALL;
    const int rc = solveTrapped(vc, x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector);
    // The enclosing solve is still running: the setters keep refusing.
    vc->solve_called = 1;
    return rc;
}
