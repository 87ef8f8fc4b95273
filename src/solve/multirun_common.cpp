/*
 * Solves copies of one problem repeatedly and brings the best result back into the enclosing
 * instance. A VrnRunThread owns one copy with its buffers; solve() fills a VrnRunResult that
 * points into those buffers, and readErrors() adds the errors and constraint values. The caller
 * compares results and has vrnBestRunKeep copy a winner out before the next solve overwrites it.
 * vrnCopyBestRun writes to the enclosing instance at the end; until then that instance must keep
 * its start point, from which copies are made and reset.
 */
#include "solve/multirun_common.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "core/alloc.h"
#include "core/instance.h"
#include "model/problem_copy.h"
#include "core/options_copy.h"
#include "core/timers.h"
#include "model/problem_arrays.h"
#include "vorano.h"

VrnRunSizes vrnRunSizes(const VR_context *vc)
{
    VrnRunSizes sz;
    sz.residuals = vc->is_lsq != 0 && vc->num_rsds > 0;
    // A positive rsd_num_vars replaces num_vars here but not in nLambda, so the multiplier length
    // cannot be derived from n and m.
    sz.n = sz.residuals && vc->rsd_num_vars > 0 ? vc->rsd_num_vars : vc->num_vars;
    sz.m = sz.residuals ? vc->num_rsds : vc->num_cons;
    // The multiplier array of the instance always holds the constraints
    // (none for a residual problem) and then the variables.
    sz.nLambda = vc->num_cons + vc->num_vars;
    return sz;
}

void vrnBestRunInit(VR_context *vc, const VrnRunSizes &sz, VrnBestRun &best)
{
    try {
        best.x.assign(static_cast<size_t>(sz.n), 0.0);
        best.lambda.assign(static_cast<size_t>(sz.nLambda), 0.0);
        best.c.assign(static_cast<size_t>(sz.m), 0.0);
        best.objgrad.assign(static_cast<size_t>(sz.n), 0.0);
    } catch (const std::bad_alloc &) {
        vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    }
    // The worst value for the goal: with goal 1, where larger is better, it starts at -objrange,
    // so an objective above that beats it.
    best.obj = vc->obj_goal == 1 ? -vc->opt.objrange : vc->opt.objrange;
    best.feasErr = DBL_MAX;
    best.feasScale = 1.0;
    best.optErr = DBL_MAX;
    best.optScale = 1.0;
    best.status = VR_RC_INFEASIBLE;
}

// Largest values rather than zeros, so that errors nobody has read cannot pass a feasibility
// tolerance.
VrnRunErrors vrnRunErrorsUnknown() { return {DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX}; }

VrnRunErrors vrnRunErrorsOf(VR_context *sub)
{
    return {VRN_get_abs_feas_error(sub), VRN_get_rel_feas_error(sub), VRN_get_abs_opt_error(sub),
            VRN_get_rel_opt_error(sub)};
}

// best must have been sized by vrnBestRunInit with the same sz, as the copies check no lengths.
// The gradient and the feasibility scale come from sub itself, so call this before sub is solved
// again.
void vrnBestRunKeep(VR_context *sub, const VrnRunSizes &sz, const VrnRunResult &run, VrnBestRun &best)
{
    best.obj = run.obj;
    std::copy(run.x, run.x + sz.n, best.x.begin());
    std::copy(run.lambda, run.lambda + sz.nLambda, best.lambda.begin());
    std::copy(run.c, run.c + sz.m, best.c.begin());
    if (sz.n > 0) VRN_get_objgrad_values(sub, best.objgrad.data());
    best.feasErr = run.err.absFeas;
    best.feasScale = sub->feas_error_scale;
    best.optErr = run.err.absOpt;
    // Recovers the scale from the two errors: absolute 2e-6 and relative 1e-6 give 2. A zero
    // relative error would divide by zero, so the scale is then 1.
    best.optScale = run.err.relOpt > 0.0 ? run.err.absOpt / run.err.relOpt : 1.0;
    best.status = run.status;
}

// The ends of the ranges count: -199 and -400 are feasible, -200 and -410 are not.
bool vrnFeasibleCode(int32_t status)
{
    return (status >= -199 && status <= 0) || (status >= -409 && status <= -400) || status == VR_RC_UNBOUNDED;
}

double vrnRunFeasTol(const VR_context *sub)
{
    // With feastol 1e-6 and scale 100 the scaled value is 1e-4; a feastol_abs of 1e-5 would cap it
    // at 1e-5.
    return std::min(sub->opt.feastol * sub->feas_error_scale, sub->opt.feastol_abs);
}

// Ties return false, so the earlier run stays. A NaN candidate also compares false and never wins.
bool vrnBetterObjective(const VR_context *vc, double candidate, double best)
{
    return vc->obj_goal == 1 ? candidate > best : candidate < best;
}

// Plain additions without a lock: call it once per solve, inside the caller's critical section.
void vrnRunTotalsAdd(VrnRunTotals &t, VR_context *sub)
{
    t.iters += VRN_get_number_iters(sub);
    t.minor += VRN_get_number_minor_iters(sub);
    t.cg += VRN_get_number_cg_iters(sub);
    t.fc += VRN_get_number_FC_evals(sub);
    t.ga += VRN_get_number_GA_evals(sub);
    t.h += VRN_get_number_H_evals(sub);
    t.hv += VRN_get_number_HV_evals(sub);
    t.evalTime += sub->timers->wall_sum[VRN_WT_EVAL_ALL];
}

void vrnResetRunStart(const VR_context *vc, VR_context *sub)
{
    // The full variable count, not the n of VrnRunSizes. An array is copied only when both
    // instances have it.
    const size_t n = static_cast<size_t>(vc->num_vars);
    if (vc->app_x != nullptr && sub->app_x != nullptr) std::memcpy(sub->app_x, vc->app_x, n * sizeof(double));
    if (vc->x_init_given != nullptr && sub->x_init_given != nullptr)
        std::memcpy(sub->x_init_given, vc->x_init_given, n * sizeof(int32_t));
    if (vc->lambda != nullptr && sub->lambda != nullptr)
        std::memcpy(sub->lambda, vc->lambda, (n + static_cast<size_t>(vc->num_cons)) * sizeof(double));
    if (vc->lambda_init != nullptr && sub->lambda_init != nullptr)
        std::memcpy(sub->lambda_init, vc->lambda_init, n * sizeof(double));
    sub->no_init_x = vc->no_init_x;
    sub->no_init_lambda = vc->no_init_lambda;
}

int vrnRunBaseOptions(VR_context *vc, VR_context *sub, int cpuSlot, int wallSlot, double cpuLimit, double wallLimit)
{
    // The order is the point: defaults remove what the previous run set, then vc's options go in,
    // then the settings below override both.
    VRN_reset_params_to_defaults(sub);
    if (const int rc = copyNondefaultOptions(vc, sub)) return rc;
    const VrnParams &o = vc->opt;
    const double cpuLeft = cpuLimit - static_cast<double>(getElapsedTimeCPU(vc->timers, cpuSlot));
    const double wallLeft = wallLimit - static_cast<double>(getElapsedTime(vc->timers, wallSlot));
    const struct {
        const char *name;
        int value;
    } ints[] = {
        {"linsolver_numthreads", o.linsolver_numthreads},
        {"concurrent_evals", o.concurrent_evals},
        {"ms_enable", VR_MULTISTART_NO},
        {"datacheck", 0},
        {"derivcheck", VR_DERIVCHECK_NONE},
        {"out_csvinfo", 0},
    };
    for (const auto &s : ints)
        if (const int rc = VR_set_int_param_by_name(sub, s.name, s.value)) return rc;
    // With a mode limit of 100 s, 30 s used and a solve limit of 60 s, the run gets 60 s; after 80
    // s it gets 20 s. An overrun would be negative and becomes 0.
    if (const int rc = VR_set_double_param_by_name(sub, "maxtime_cpu", std::max(0.0, std::min(o.maxtime_cpu, cpuLeft))))
        return rc;
    return VR_set_double_param_by_name(sub, "maxtime_real", std::max(0.0, std::min(o.maxtime_real, wallLeft)));
}

void vrnCopyBestRun(VR_context *vc, const VrnRunSizes &sz, const VrnBestRun &best, const VrnRunTotals &totals,
                    int64_t runsRecorded, const std::vector<double> &startCopy)
{
    // Set even when no run was recorded; the starting code from vrnBestRunInit, or the one the
    // caller put in its place, is then reported.
    vc->s.return_code = best.status;
    if (runsRecorded > 0) {
        vc->obj_value = best.obj;
        std::copy(best.x.begin(), best.x.end(), vc->app_x);
        if (vc->lambda != nullptr) {
            std::copy(best.lambda.begin(), best.lambda.end(), vc->lambda);
            vrLambdaRewritten(vc);
        }
        double *values = sz.residuals ? vc->rsd_values : vc->con_values;
        if (values != nullptr) std::copy(best.c.begin(), best.c.end(), values);
        if (vc->objgrad != nullptr) std::copy(best.objgrad.begin(), best.objgrad.end(), vc->objgrad);
        vc->feas_error = best.feasErr;
        // A scale that the instance already has is kept; the best run's scale is used only when
        // none was set.
        if (!vc->feas_scale_set) {
            vc->feas_error_scale = best.feasScale;
            vc->feas_scale_set = 1;
        }
        vc->opt_error = best.optErr;
        vc->opt_error_scale = best.optScale;
    } else {
        // No run produced a point: the start point stays, with what was
        // measured there.
        std::copy(startCopy.begin(), startCopy.end(), vc->app_x);
    }
    // Assigned, not added: the totals replace whatever the instance had counted before.
    vc->num_iters = totals.iters;
    vc->num_bar_iters = totals.minor;
    vc->num_cg_iters = totals.cg;
    vc->num_fc_evals = totals.fc;
    vc->num_ga_evals = totals.ga;
    vc->num_h_evals = totals.h;
    vc->num_hv_evals = totals.hv;
    vc->timers->wall_sum[VRN_WT_EVAL_ALL] = totals.evalTime;
}

int vrnRunPuts(const char *text, const SubSolveLink *link, int32_t outsub)
{
    if (link == nullptr || outsub == 0 || link->stream == nullptr || link->vc == nullptr || link->vc->opt.outlev == 0)
        return 0;
    // Flushed after each piece of text, so the log can be followed while the run is going. The
    // routine returns 0 whether or not it wrote.
    std::fputs(text, link->stream);
    std::fflush(link->stream);
    return 0;
}

VrnRunThread::VrnRunThread(VR_context *vc, const VrnRunSizes &sz, VrnPutsFn puts, int32_t kind, int32_t copyTypes,
                           VrnStopFlag &stop, FailMark markFailed) noexcept
    : vc_(vc), sz_(sz), stop_(stop), markFailed_(markFailed)
{
    // Filled first, because the sub-instance is given its address. That address must stay valid,
    // which is one reason the class cannot be copied.
    link_ = SubSolveLink{vc, vc->opt.debug, vc->opt.outlev, nullptr};
    try {
        x_.assign(vc->app_x, vc->app_x + sz.n);
        lambda_.assign(static_cast<size_t>(sz.nLambda), 0.0);
        // At least one element, so that c_.data() is a usable pointer even without constraints.
        c_.assign(static_cast<size_t>(std::max(sz.m, 1)), 0.0);
        sub_ = vrnNewSubproblem(vc, puts, &link_, &link_, kind);
        // A half-copied sub-instance is useless and is freed. The null tests after this rely on
        // VR_free clearing the pointer.
        if (sub_ != nullptr && vr_copy_problem(vc, sub_, copyTypes, 0) != 0) VR_free(&sub_);
    } catch (...) {
        if (sub_ != nullptr) VR_free(&sub_);
    }
    if (sub_ == nullptr) fail();
}

// Calls markFailed, which may take the mode's lock, so the caller must not hold that lock.
void VrnRunThread::fail() noexcept
{
    markFailed_(vc_);
    stop_.raise();
}

VrnRunThread::~VrnRunThread()
{
    // Freed before the log is closed, because its output routine writes to that stream through
    // link_.
    if (sub_ != nullptr) VR_free(&sub_);
    closeLog();
}

void VrnRunThread::resetStart() const
{
    // Not needed before the first run, when the sub-instance still has the start data it was
    // copied with.
    if (ranBefore_) vrnResetRunStart(vc_, sub_);
}

void VrnRunThread::solve(VrnRunResult &run)
{
    sub_->user_params = &link_;
    // The returned code is not used; the status is read back together with the solution.
    VR_solve(sub_);
    int status = 0;
    double obj = 0.0;
    VR_get_solution(sub_, &status, &obj, x_.data(), lambda_.data());
    run.status = status;
    run.obj = obj;
    // These point into this object's buffers and hold only until its next solve. c_ is filled by
    // readErrors, not here.
    run.x = x_.data();
    run.lambda = lambda_.data();
    run.c = c_.data();
    run.err = vrnRunErrorsUnknown();
    ranBefore_ = true;
}

void VrnRunThread::readErrors(VrnRunResult &run)
{
    run.err = vrnRunErrorsOf(sub_);
    if (sz_.m <= 0) return;
    if (sz_.residuals)
        VR_get_rsd_values_all(sub_, c_.data());
    else
        VR_get_con_values_all(sub_, c_.data());
}

void VrnRunThread::closeLog() noexcept
{
    // Clearing the pointer makes repeated calls harmless: a pass closes its log, then guarded()
    // and the destructor call this again.
    if (link_.stream != nullptr) std::fclose(link_.stream);
    link_.stream = nullptr;
}
