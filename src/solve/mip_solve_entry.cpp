#include "solve/mip_solve_entry.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>

#include "bnb/bnb_solve.h"
#include "core/alloc.h"
#include "core/guard.h"
#include "core/instance.h"
#include "core/options_listing.h"
#include "core/output.h"
#include "core/report_json.h"
#include "core/return_codes.h"
#include "core/solve_header.h"
#include "core/timers.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "mip/mip_entry.h"
#include "model/problem_checks.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_problem.h"
#include "solve/capabilities.h"
#include "solve/convexity.h"
#include "solve/derivcheck.h"
#include "solve/solve_entry.h"
#include "solve/startpoint.h"
#include "solve/tuner.h"

namespace {

constexpr int kCpuMip = 2;

bool isConstantOrLinear(int32_t type) { return type == 1 || type == -1; }

void copyOut(double *dst, const double *src, int64_t n)
{
    if (dst != nullptr && src != nullptr && dst != src && n > 0)
        std::memmove(dst, src, sizeof(double) * static_cast<size_t>(n));
}

// The problem flags the automatic options and the methods read.
struct ProblemFlags {
    int linear = 1, convex = 1;
};

ProblemFlags problemFlags(const VR_context *vc)
{
    ProblemFlags f;
    for (int32_t i = 0; i < vc->num_cons; ++i)
        if (!isConstantOrLinear(vc->con_types[i])) f.linear = 0;
    if (!isConstantOrLinear(vc->obj_type) || vc->num_compcons > 0) f.linear = 0;
    if (f.linear) return f;
    if (!isConstantOrLinear(vc->obj_type)) {
        const int32_t p = vc->obj_property;
        const bool maximise = vc->obj_goal == VR_OBJGOAL_MAXIMIZE;
        if (p == 0 || (p == 1 && maximise) || (p == -1 && !maximise)) f.convex = 0;
    }
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if (isConstantOrLinear(vc->con_types[i])) continue;
        const int32_t p = vc->con_properties != nullptr ? vc->con_properties[i] : 0;
        const int32_t kind = vc->con_struct_types != nullptr ? vc->con_struct_types[i] : 0;
        if (p == 0 || kind == 3 || kind == 4 || (p == 1 && kind == 1) || (p == -1 && kind == 2)) f.convex = 0;
    }
    if (vc->num_compcons > 0) f.convex = 0;
    return f;
}

void zeroStatistics(VR_context *vc)
{
    vc->num_iters = vc->num_cg_iters = vc->num_fc_evals = vc->num_ga_evals = vc->num_h_evals = vc->num_hv_evals = 0;
    vc->num_restarts = 0;
    vc->num_bar_iters = 0;
    vc->mip_build_seconds = 0.0;
    TimerBlock *t = vc->timers;
    for (float &s : t->cpu_sum) s = 0.0f;
    for (float &s : t->wall_sum) s = 0.0f;
    startTimerCPU(t, kCpuMip);
    startTimer(t, VRN_WT_MIP);
}

// Every way out of the locked part: the running mark cleared, the run
// record and the model record released, the mixed-integer options as the
// user set them.
struct MipSolveMark {
    VR_context *vc;
    bool optionsResolved = false;
    int32_t methodOption = -1;  // mip_method as the option had it, when the instance word replaced it
    ~MipSolveMark()
    {
        vc->solve_called = 0;
        MINLPdestruct(vc->s.minlp_run);
        if (optionsResolved) vrnRestoreAskedMipOptions(vc);
        if (methodOption >= 0) vc->opt.mip_method = methodOption;
    }
};

// The method no keyword of mip_method names, which the instance word asks
// for (mip/bb.h), in place of the option's value; the option's value, or
// -1 when the word asks for nothing.
int32_t takeInternalMethod(VR_context *vc)
{
    if (vc->mip_method_internal == 0) return -1;
    const int32_t option = vc->opt.mip_method;
    vc->opt.mip_method = vc->mip_method_internal;
    return option;
}

// The ordered end of a call before the method ran.
int endCall(VR_context *vc, int code)
{
    vc->s.eval_state = VRN_STATE_DONE;
    vc->solve_called = 0;
    vc->s.return_code = code;
    return code;
}

// Steps 10 and 11: per-solve bounds, threads and kernels, the start point.
void prepareStart(VR_context *vc, double *x)
{
    const VrnParams &o = vc->opt;
    vc->mip_abs_gap = vc->mip_rel_gap = vc->incumbent_obj = DBL_MAX;
    // No bound is known until a method proves one.
    vc->mip_relaxation_bnd = vc->obj_goal == VR_OBJGOAL_MAXIMIZE ? DBL_MAX : -DBL_MAX;
    vrnStartSolveSetUp(vc);
    add_var_apptightbounds(vc);
    set_var_apptightbounds_conicRHS(vc);
    if (vc->no_init_x == 1) {
        vrn_printf(vc, "No start point provided -- Vorano computing one.\n");
        vrn_printf(vc, "\n");
        chooseInitialX(vc, &vc->rng_state, 1, 0, VRN_PLACE_CONVEX, vc->app_xLoTight, vc->app_xUpTight, vc->app_x);
        copyOut(x, vc->app_x, vc->num_vars);
    } else if (vc->honorbnds_used == VR_HONORBNDS_ALWAYS) {
        makeInitialXHonorBnds(vc, vc->app_x);
    }
    if (o.mip_method == VR_MIP_METHOD_MISQP || o.mip_relaxable == VR_MIP_RELAXABLE_NONE) misqpInitialX(vc, vc->app_x);
    copyOut(x, vc->app_x, vc->num_vars);
}

// Steps 14 and 15: the evaluations at the start point. 0, or the limit code
// that ends the call.
int evaluateStart(VR_context *vc, double *values, double *jacobian)
{
    const VrnParams &o = vc->opt;
    vc->x0_evaluated = 0;
    vc->x0_eval_rc = callbackForFC(vc, 1, vc->app_x, nullptr, &vc->obj_value, values, vc->objgrad, jacobian, nullptr,
                                   nullptr, vc->user_params);
    if (vc->x0_eval_rc == 0) {
        vc->x0_evaluated = 1;
        vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
    }
    if (!vc->feas_scale_set) {
        vc->feas_error_scale = vc->x0_evaluated == 1 ? std::max(1.0, vc->feas_error) : 1.0;
        vc->feas_scale_set = 1;
    }
    const bool derivatives = o.mip_method == VR_MIP_METHOD_MISQP || o.mip_relaxable == VR_MIP_RELAXABLE_NONE ||
                             (o.mip_method == VR_MIP_METHOD_BB && o.presolve != VR_PRESOLVE_NO);
    if (!derivatives) return 0;
    int32_t state = 0;
    if (callbackEvalFCGAatX0(vc, &state, vc->x0_evaluated == 1 ? 0 : 1) < 0) {
        const int rc = vc->s.return_code;
        if (rc == VR_RC_FEVAL_LIMIT_INFEAS || rc == VR_RC_FEVAL_LIMIT_FEAS) return rc;
        vrn_printf(vc, "WARNING: Evaluation error in Vorano presolver.\n");
        vrn_printf(vc, "         No presolve will be applied.\n");
        vc->opt.presolve = VR_PRESOLVE_NO;
    }
    vc->x0_evaluated = 3;
    return 0;
}

// Step 22: the bound and the incumbent into the JSON report.
void reportJson(VR_context *vc)
{
    if (vc->opt.out_jsoninfo != VR_OUT_JSONINFO_YES) return;
    vrnMipAddJsonRecord(vc, "Bound", vc->mip_relaxation_bnd);
    const double none = vc->obj_goal == VR_OBJGOAL_MAXIMIZE ? -DBL_MAX : DBL_MAX;
    vrnMipAddJsonRecord(vc, "Solution", vc->have_incumbent ? vc->incumbent_obj : none);
}

// A code of the MISQP method that claims an integer feasible point, and the
// code it becomes when the method ends without an incumbent: the nested
// continuous solve calls a point feasible that need not be integral.
constexpr struct {
    int claimed, without;
} kMisqpWithoutIncumbent[] = {
    {VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_INFEAS},
    {VR_RC_TIME_LIMIT_FEAS, VR_RC_TIME_LIMIT_INFEAS},
    {VR_RC_FEVAL_LIMIT_FEAS, VR_RC_FEVAL_LIMIT_INFEAS},
    {VR_RC_MIP_TERM_FEAS, VR_RC_MIP_EXH_INFEAS},
    {VR_RC_MIP_SOLVE_LIMIT_FEAS, VR_RC_MIP_SOLVE_LIMIT_INFEAS},
    {VR_RC_MIP_NODE_LIMIT_FEAS, VR_RC_MIP_NODE_LIMIT_INFEAS},
    {VR_RC_FEAS_XTOL, VR_RC_MIP_EXH_INFEAS},
    {VR_RC_FEAS_NO_IMPROVE, VR_RC_MIP_EXH_INFEAS},
    {VR_RC_FEAS_FTOL, VR_RC_MIP_EXH_INFEAS},
};

// Step 23: the method's result as the solve reports it.
int mapResult(VR_context *vc, int result, double *x, double *lambda, double *obj)
{
    if (vc->opt.mip_method == VR_MIP_METHOD_MISQP) {
        if ((result == 0 && !vc->satisfactory_exit) || result == VR_RC_NEAR_OPT)
            result = vc->have_incumbent ? VR_RC_MIP_EXH_FEAS : VR_RC_MIP_EXH_INFEAS;
        for (const auto &row : kMisqpWithoutIncumbent)
            if (!vc->have_incumbent && result == row.claimed) result = row.without;
    }
    vc->s.return_code = result;
    vc->s.eval_state = VRN_STATE_DONE;
    // An unusable file is the user's to mend; running out of memory leaves
    // the instance usable, as it does in the continuous solve.
    if (result == VR_RC_OPEN_FILE_ERR) vc->api_error = 1;
    const MinlpType *run = vc->s.minlp_run;
    // The parallel branch and bound stores its final point in the instance
    // itself; the serial record holds no incumbent of it.
    if (result != 0 && vc->opt.mip_method != VR_MIP_METHOD_MISQP && vc->opt.mip_method != VR_MIP_METHOD_BB &&
        run != nullptr && MINLPBgetIncumbent(run, obj, x, lambda, vc->con_values)) {
        vc->obj_value = *obj;
        copyOut(vc->app_x, x, vc->num_vars);
        copyOut(vc->lambda, lambda, static_cast<int64_t>(vc->num_vars) + vc->num_cons);
    }
    return result;
}

int mipSolveLocked(VR_context *vc, MipSolveMark &mark, double *x, double *lambda, int evalStatus, double *obj)
{
    VrnParams &o = vc->opt;
    vc->solve_called = 1;
    mark.methodOption = takeInternalMethod(vc);
    if (o.outlev >= VR_OUTLEV_SUMMARY) printBanner(vc);
    zeroStatistics(vc);
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (vc->var_types[j] == 0) continue;
        if (vc->var_scale_factors != nullptr) vc->var_scale_factors[j] = 1.0;
        if (vc->var_scale_centers != nullptr) vc->var_scale_centers[j] = 0.0;
    }
    // The incumbent test also prunes nodes, so it measures objective gaps
    // by the gap the search stops at, not by the optimality errors of one
    // solve (opttol_abs is 1e-3: at objectives near 0 it pruned nodes that
    // held points better by several percent).
    vc->incumbent_tol_abs = std::max(o.mip_opt_gap_abs, 0.0);
    vc->incumbent_tol_rel = std::max(o.mip_opt_gap_rel, 0.0);
    ProblemFlags flags = problemFlags(vc);
    prepareStart(vc, x);
    if (o.derivcheck != VR_DERIVCHECK_NONE)
        if (const int rc = vrnSolveDerivCheck(vc)) return endCall(vc, rc);
    const bool lsq = vc->is_lsq && vc->num_rsds >= 1;
    double *values = lsq ? vc->rsd_values : vc->con_values;
    double *jacobian = lsq ? vc->rsd_jac_values : vc->jac_values;
    if (const int rc = evaluateStart(vc, values, jacobian)) return endCall(vc, rc);
    vrnAllocBestSolution(vc);
    const int32_t presolve = o.presolve;
    if (o.mip_method != VR_MIP_METHOD_BB && o.mip_method != VR_MIP_METHOD_MISQP) o.presolve = VR_PRESOLVE_NO;
    const int K = presolveAnalyze(vc);
    o.presolve = presolve;
    if (K == 1) vrnDetermineConvexity(vc);
    if (vc->convexity == 1) flags.convex = 1;
    printJSONpresolvedModelInfo(vc);
    if (K != 1) return endCall(vc, K);
    printNonConvexWarning(vc);
    // The tuner solves the prepared instance once per combination of its
    // options and leaves the best run in the instance.
    if (o.tuner == VR_TUNER_ON) {
        if (!vc->is_resolve && o.outlev != VR_OUTLEV_NONE) printOptions(vc, &vc->opt);
        const int rc = tunerSolve(vc, &vc->tuner_arg_block);
        if (obj != nullptr) *obj = vc->obj_value;
        copyOut(x, vc->app_x, vc->num_vars);
        copyOut(lambda, vc->lambda, static_cast<int64_t>(vc->num_vars) + vc->num_cons);
        return endCall(vc, rc);
    }
    mark.optionsResolved = true;
    const bool divingAuto = o.mip_heuristic_diving < 0;
    vrnChooseMinlpOptions(vc, flags.linear, flags.convex);
    // An automatic rule that turns diving on while the divers are missing
    // leaves it off and says so; a value the user set was refused before.
    if (divingAuto && !vrnIsBuilt(VR_PARAM_MIP_HEUR_DIVING, o.mip_heuristic_diving)) {
        vrnNoteUnbuilt(vc, VR_PARAM_MIP_HEUR_DIVING, o.mip_heuristic_diving, "diving stays off");
        o.mip_heuristic_diving = 0;
    }
    vc->gmi_cuts_wanted = o.mip_gomory == VR_MIP_GOMORY_ROOT || o.mip_gomory == VR_MIP_GOMORY_TREE ? 1 : 0;
    vc->liftproject_cuts_wanted = o.mip_liftproject == VR_MIP_LIFTPROJECT_ROOT ? 1 : 0;
    if (o.mip_method == VR_MIP_METHOD_MISQP && o.mip_multistart == VR_MIP_MULTISTART_ON)
        o.ms_enable = VR_MULTISTART_YES;
    // The automatic rules and the forced switches may have chosen a method
    // that is not built: refused as if the user had chosen it.
    if (const int rc = vrnRefuseUnbuiltForIntegerModel(vc)) return endCall(vc, rc);
    // Option values that ask the branch and bound for a step it does not
    // run: refused before anything is evaluated when the user set them.
    if (vrnMipMethodOf(o) == VR_MIP_METHOD_BB)
        if (const int rc = vorano::check_node_task_options(vc, vrnAskedMipOptions(vc))) return endCall(vc, rc);

    // The method evaluates with the instance's own user pointer, as the
    // start point was evaluated above: a run of the tuner, the multistart or
    // the multi-algorithm mode holds its link record there, which the
    // evaluations read to see whether the enclosing mode has stopped.
    MinlpType *run = MINLPconstruct(vc, flags.linear, flags.convex, vrnSolveHeld);
    int result = MINLPrun(run, vc->app_x, vc->lambda, evalStatus, &vc->obj_value, values, vc->objgrad, jacobian,
                          vc->hess_values, nullptr, vc->user_params);
    vc->s.minlp_run = run;
    if (obj != nullptr) *obj = vc->obj_value;
    copyOut(x, vc->app_x, vc->num_vars);
    copyOut(lambda, vc->lambda, static_cast<int64_t>(vc->num_vars) + vc->num_cons);
    reportJson(vc);
    double unused = 0.0;
    result = mapResult(vc, result, x, lambda, obj != nullptr ? obj : &unused);
    if (o.mip_method != VR_MIP_METHOD_BB)
        printFinalStats(vc, result, vc->app_x, vc->lambda, vc->con_values, vc->obj_value);
    return result;
}

// Step 2: the integer-variable strategies rewrite the problem into a child
// and solve it there.
int solveRewritten(VR_context *vc, double *x, double *lambda, double *obj, void *userParams)
{
    ModelType *model = nullptr;
    const int rc = vrnRunTrapped(vc, [&] {
        model = MODELconstruct(vc);
        if (model == nullptr) return VR_RC_OUT_OF_MEMORY;
        vc->s.intvar_model = model;
        const int r = MODELinit(vc, model);
        return r == 0 ? MODELsolve(model, x, lambda, obj, userParams) : r;
    });
    if (model != nullptr) MODELfree(model);
    MODELdestruct(model);
    vc->s.intvar_model = nullptr;
    return rc;
}

}  // namespace

int vrnRefuseUnbuiltMipMethod(VR_context *vc)
{
    if (modelIsModified(vc)) return 0;
    const int32_t option = takeInternalMethod(vc);
    int rc = vrnRefuseUnbuiltForIntegerModel(vc);
    // Before the automatic rules the values in force are the user's: what
    // the branch and bound cannot run is refused before any evaluation.
    if (rc == 0 && vrnMipMethodOf(vc->opt) == VR_MIP_METHOD_BB) rc = vorano::check_node_task_options(vc, vc->opt);
    if (option >= 0) vc->opt.mip_method = option;
    return rc;
}

int VRN_mip_solve(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
                  double *jac, double *hess, double *hessVector, void *userParams)
{
    if (vrn_magic_check(vc, 0, "VRN_mip_solve")) return VR_RC_BAD_VRPTR;
    if (vc->api_error == 1 || vc->problem_inited == 0) {
        vc->s.return_code = VR_RC_ILLEGAL_CALL;
        return VR_RC_ILLEGAL_CALL;
    }
    if (modelIsModified(vc)) return solveRewritten(vc, x, lambda, obj, userParams);
    if (vc->mip_inited == 0) {
        vc->is_mip = 0;
        return VRN_solve(vc, x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector, userParams);
    }
    if (vc->is_mip == 0) return VR_RC_ILLEGAL_CALL;
    if (vc->s.eval_state == VRN_STATE_DONE) return VRN_STATE_DONE;
    if (vc->s.eval_state != VRN_STATE_IDLE) return VR_RC_ILLEGAL_CALL;

    VrnLock lock(vc);
    int result = 0;
    {
        MipSolveMark mark{vc};
        bool landed = true;
        try {
            result = mipSolveLocked(vc, mark, x, lambda, evalStatus, obj);
            landed = false;
        } catch (const VrnUnwind &u) {
            result = u.code;
        } catch (const std::bad_alloc &) {
            // Memory taken by other means than the instance's allocator.
            result = VR_RC_OUT_OF_MEMORY;
        } catch (...) {
            result = VR_RC_INTERNAL_ERROR;
        }
        if (landed) {
            // A failure from deep inside ends the call as a finished one.
            vc->s.eval_state = VRN_STATE_DONE;
            if (obj != nullptr) *obj = vc->obj_value;
        }
        vc->s.return_code = result;
    }
    if (vc->opt.debug == VR_DEBUG_EXECUTION) vc->s.debug_checksum = computeDebugCheckSum(vc);
    return result;
}
