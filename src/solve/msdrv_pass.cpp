// The passes of the solve driver's multistart: each thread's set-up, its
// loop over pass indices, one pass (start point, sub-solve, result, stop
// rule) and its tear-down.
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/instance.h"
#include "core/output.h"
#include "core/timers.h"
#include "eval/eval.h"
#include "model/problem_copy.h"
#include "solve/msdrv.h"
#include "solve/msdrv_internal.h"
#include "solve/multirun_common.h"
#include "solve/solve_release.h"
#include "vorano.h"

namespace {

// Codes from -199 to 0 and the unbounded code count as feasible whatever happened to the run.
// Codes from -409 to -400 count only while `cut` is false: handleResult() passes the run-wide time
// flag, so a solve returning -401 is kept as feasible before that flag goes up and refused
// afterwards.
bool feasibleResult(int32_t rc, bool cut)
{
    return (rc >= -199 && rc <= 0) || rc == VR_RC_UNBOUNDED || (rc >= -409 && rc <= -400 && !cut);
}

// A thread's whole part of the run. Nothing here throws out: the pass body
// runs under a guard that turns any failure into a stop of the run.
class MsThread {
public:
    MsThread(MsShared &sh, int threads, int thread) noexcept;
    ~MsThread();
    // sub_ is given the address of link_, so the object has to stay where it was built; a copy
    // would also free sub_ and timer_ twice.
    MsThread(const MsThread &) = delete;
    MsThread &operator=(const MsThread &) = delete;

    // False after a failed set-up; pass() then returns at once, so the thread can still take part
    // in the shared loop without doing any work.
    bool ready() const { return sub_ != nullptr; }
    void pass(uint32_t index) noexcept;

private:
    void body(uint32_t index);
    // Step 4: a start point for a pass after the first; false when the run
    // stops meanwhile.
    bool startPoint(bool special, double &obj);
    int evaluate(double &obj);
    void openLog();
    int prepareSub(uint32_t index, bool special);
    void solveAndRecord(uint32_t index, double startObj);
    void handleResult(int rc, double obj, const VrnRunErrors &err);
    void closeLog() noexcept;

    MsShared &sh_;
    VR_context *vc_;
    MultiStartData &ms_;
    int thread_;
    MSLink link_{};
    TimerBlock *timer_ = nullptr;
    VR_context *sub_ = nullptr;
    // These buffers are reused by every pass. Until VR_solve() they describe the start point;
    // afterwards x_, lambda_ and c_ are overwritten with the solution, so whatever needs the start
    // values must read them before that.
    std::vector<double> x_, lambda_, c_, objgrad_, jac_;
    // Counts failed evaluations in a row on this thread alone. It is not cleared between passes,
    // only by an evaluation that succeeds.
    int32_t failures_ = 0;
    int32_t solveNumber_ = 1;
    uint32_t rng_ = 0;
};

// Must not let an exception out, since it is noexcept and runs inside the parallel region. A
// failed set-up leaves sub_ null and raises the stop, so the other threads end the run early.
MsThread::MsThread(MsShared &sh, int threads, int thread) noexcept : sh_(sh), vc_(sh.vc), ms_(*sh.ms), thread_(thread)
{
    rng_ = vc_->rng_state;
    // Gives each thread its own sequence of start points: thread 0 keeps the instance's state and
    // thread 3 starts from that state plus 3. A deterministic run draws from the instance's own
    // state in startPoint() instead and leaves rng_ unused.
    if (threads > 1 && vc_->opt.ms_deterministic == VR_MSDETERMINISTIC_NO) rng_ += static_cast<uint32_t>(thread);
    link_ = MSLink{vc_, vc_->opt.debug, vc_->opt.outlev, nullptr};
    try {
        timer_ = new TimerBlock();
        sub_ = vrnNewSubproblem(vc_, msPuts, &link_, &link_, VRN_SUB_MULTISTART);
        const int32_t keepTypes = vc_->is_mip && vc_->opt.mip_method == VR_MIP_METHOD_MISQP ? 1 : 0;
        if (sub_ != nullptr && vr_copy_problem(vc_, sub_, keepTypes, 0) != 0) VR_free(&sub_);
        // The first start point is the instance's own x, which pass 0 solves from without drawing
        // anything.
        x_.assign(vc_->app_x, vc_->app_x + ms_.sz.n);
        lambda_.assign(static_cast<size_t>(ms_.sz.nLambda), 0.0);
        // At least one element is allocated, so that data() can be handed to the evaluation even
        // for a problem without constraints.
        c_.assign(static_cast<size_t>(std::max(ms_.sz.m, 1)), 0.0);
        objgrad_.assign(static_cast<size_t>(std::max(vc_->num_vars, 1)), 0.0);
        // A least-squares problem evaluates the Jacobian of its residuals, which has its own count
        // of nonzeros.
        const int64_t jnz = vc_->is_lsq ? vc_->rsd_jac_nnz : vc_->jac_nnz;
        jac_.assign(static_cast<size_t>(std::max<int64_t>(jnz, 1)), 0.0);
    } catch (...) {
        // The test below and ready() both recognise a failed set-up by a null sub_, so a
        // half-built thread must not keep its sub-instance.
        if (sub_ != nullptr) VR_free(&sub_);
    }
    if (sub_ == nullptr) {
#pragma omp critical(mssol)
        vc_->s.return_code = VR_RC_INTERNAL_ERROR;
        sh_.stop.raise();
    }
}

MsThread::~MsThread()
{
    // The sub-instance goes first, because it holds pointers into link_, whose log is closed last.
    if (sub_ != nullptr) VR_free(&sub_);
    delete timer_;
    closeLog();
}

// Clearing the handle makes a second call harmless: pass() closes the log after each solve and the
// destructor calls this again.
void MsThread::closeLog() noexcept
{
    if (link_.log != nullptr) std::fclose(link_.log);
    link_.log = nullptr;
}

// An exception may not leave an OpenMP loop body, so each failure is turned into a return code and
// a stop here. Running out of memory keeps its own code; anything else is reported as an internal
// error.
void MsThread::pass(uint32_t index) noexcept
{
    if (!ready()) return;
    try {
        body(index);
    } catch (const VrnUnwind &u) {
        sh_.fail(u.code == VR_RC_OUT_OF_MEMORY ? VR_RC_OUT_OF_MEMORY : VR_RC_INTERNAL_ERROR);
    } catch (const std::bad_alloc &) {
        sh_.fail(VR_RC_OUT_OF_MEMORY);
    } catch (...) {
        sh_.fail(VR_RC_INTERNAL_ERROR);
    }
    // Done after a failed body too, since the next pass opens a log under its own solve number.
    closeLog();
    try {
        vrn_free_tempwork_locked(sub_);
    } catch (...) {
        sh_.fail(VR_RC_INTERNAL_ERROR);
    }
}

// Evaluates the problem at x_ and fills obj, c_, objgrad_ and jac_. A negative result means the
// point is unusable, either because the callback failed or because the time ran out; the
// time-limit code then says whether a feasible point had been found by then.
int MsThread::evaluate(double &obj)
{
    VR_context *vc = vc_;
    if (msTimeUp(vc)) {
        vrnRaiseFlag(vc->time_limit_hit);
        return vrnFlagRaised(vc->ms_feasible_found) ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
    }
    startTimer(timer_, 0);
    int r = 0;
    if (!vrnFlagRaised(vc->time_limit_hit)) {
        // The instance's evaluation layer keeps per-call words (error
        // state, timers, work buffers): one evaluation at a time on it.
#pragma omp critical(msevalpt)
        r = callbackForFC(vc, 1, x_.data(), nullptr, &obj, c_.data(), objgrad_.data(), jac_.data(), nullptr, nullptr,
                          vc->user_params);
        // The clock is read again because waiting for the section and the callback itself both
        // take time. An error from the callback is left as it is, since only r >= 0 is replaced.
        if (r >= 0 && msTimeUp(vc)) {
            vrnRaiseFlag(vc->time_limit_hit);
            r = vrnFlagRaised(vc->ms_feasible_found) ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
        }
    }
    const float spent = stopTimer(timer_, 0);
    timer_->wall_sum[0] = 0.0f;
#pragma omp critical(mscount)
    // The timer is private to the thread but the total is shared, so the addition takes "mscount".
    ms_.start_eval_time += spent;
    return r;
}

// A free-running thread draws again until a point evaluates and is not clustered. A deterministic
// pass makes a single attempt and goes on with that point even if it was rejected, so each number
// taken leads to one solve. Special passes draw nothing and evaluate x_ as it stands.
bool MsThread::startPoint(bool special, double &obj)
{
    VR_context *vc = vc_;
    const bool deterministic = vc->opt.ms_deterministic == VR_MSDETERMINISTIC_YES;
    for (;;) {
        // Drawing and numbering share one section, so the order of the draws matches the order of
        // the numbers whichever thread arrives first. The counter starts at 1, the number of pass
        // 0, so the first pass to get here becomes solve 2.
        if (deterministic) {
#pragma omp critical(msstartpt)
            {
                if (!special) generateNewStartPoint(vc, &ms_, failures_, &vc->rng_state, x_.data());
                sh_.counter += 1;
                solveNumber_ = sh_.counter;
            }
        } else if (!special) {
            // rng_ belongs to this thread, so its sequence needs no section.
            generateNewStartPoint(vc, &ms_, failures_, &rng_, x_.data());
        }
        const int r = evaluate(obj);
        bool clustered = false;
        const bool clusterOn = vc->opt.ms_initpt_cluster > 0;
        if (r < 0) {
            ++failures_;
            if (vc->opt.debug == VR_DEBUG_EXECUTION) {
#pragma omp critical(msprint)
                vrn_printf(vc, "--- Debug:   eval FC error, have failed %d consecutive times\n", failures_);
            }
            // A point that could not be evaluated is still shown to the clustering test, with no
            // constraint values and the largest double as objective. The answer is ignored because
            // r < 0 already rejects the point.
            if (clusterOn) sh_.clusterTest(x_.data(), nullptr, DBL_MAX);
        } else {
            failures_ = 0;
            clustered = clusterOn && sh_.clusterTest(x_.data(), c_.data(), obj);
        }
        // With a limit of 3, three failures in a row on one thread end the whole run. In a
        // deterministic run these come from three successive passes of that thread, as each makes
        // one attempt.
        if (failures_ >= ms_.max_eval_failures) {
#pragma omp critical(mssol)
            {
                ms_.num_eval_failures = failures_;
                vc->s.eval_state = VRN_STATE_DONE;
            }
            // The flag serves as a general signal to wind down, not only for time: evaluate()
            // skips the callback and solveAndRecord() skips the result line once it is up.
            vrnRaiseFlag(vc->time_limit_hit);
            sh_.stop.raise();
            return false;
        }
        if (r < 0 || clustered) {
            // After a time-out the pass may still go on to its solve if no thread has raised the
            // stop yet; handleResult() then sees the expired time and ends the run.
            if (vrnFlagRaised(vc->time_limit_hit) || deterministic) break;
            continue;
        }
        break;
    }
    return !sh_.stop.raised();
}

// Opens the log of this solve, named after the output file plus the solve number, so solveNumber_
// must be final before the call. The first failure switches the logs off for all threads and later
// passes through logsOff.
void MsThread::openLog()
{
    VR_context *vc = vc_;
    if (vc->opt.ms_outsub <= 0 || vc->opt.outlev <= 0 || vrnFlagRaised(sh_.logsOff)) return;
    const char *base = vc->opt.outname != nullptr && vc->opt.outname[0] != '\0' ? vc->opt.outname : "vorano_ms.log";
    char *name = nullptr;
    addIntSuffixToFilePath(vc, base, solveNumber_, &name);
    link_.log = openOutputFile(vc, name, 1, -1);
    vrn_free_char(&name);
    if (link_.log != nullptr) return;
#pragma omp critical(msprint)
    {
        vrn_printf(vc, "*** Could not open 'vorano_ms.log' for output.\n");
        link_.debug = 0;
    }
    vrnRaiseFlag(sh_.logsOff);
}

// Options come first, then the start values. Each option step runs only if the ones before it
// returned 0, and the first nonzero code is handed back; body() ends the run on a negative one.
int MsThread::prepareSub(uint32_t index, bool special)
{
    VR_context *vc = vc_;
    VR_context *sub = sub_;
    int s = vrnRunBaseOptions(vc, sub, 1, VRN_WT_MULTISTART, vc->opt.ms_maxtime_cpu, vc->opt.ms_maxtime_real);
    if (s == 0) s = VR_set_int_param_by_name(sub, "ms_maxsolves", 0);
    // Uses logsOff as well, so openLog() has to run first: if this solve's log could not be
    // opened, no separate JSON file is requested either.
    if (s == 0 && vc->opt.out_jsoninfo == VR_OUT_JSONINFO_YES && vc->opt.ms_outsub > 0 && !vrnFlagRaised(sh_.logsOff)) {
        const char *base = vc->opt.out_jsonname != nullptr && vc->opt.out_jsonname[0] != '\0' ? vc->opt.out_jsonname
                                                                                              : "vorano_ms.json";
        char *name = nullptr;
        addIntSuffixToFilePath(vc, base, solveNumber_, &name);
        s = VR_set_int_param_by_name(sub, "out_jsoninfo", VR_OUT_JSONINFO_YES);
        if (s == 0) s = VR_set_char_param_by_name(sub, "out_jsonname", name);
        vrn_free_char(&name);
    }
    if (s == 0 && special) {
        // Under the automatic setting the pass index is itself the strategy, so passes 1 to 4 try
        // strategies 1 to 4. With a fixed strategy only pass 0 is special and it gets the user's
        // value.
        int strategy = VR_NCVX_QCQP_INIT_NONE;
        if (vc->opt.ncvx_qcqp_init == VR_NCVX_QCQP_INIT_AUTO)
            strategy = static_cast<int>(index);
        else if (index == 0 && vc->opt.ncvx_qcqp_init > 0)
            strategy = vc->opt.ncvx_qcqp_init;
        s = VR_set_int_param_by_name(sub, "ncvx_qcqp_init", strategy);
    }
    if (s != 0) return s;
    if (vc->app_x != nullptr) s = VR_set_var_primal_init_values_all(sub, x_.data());
    if (vc->lambda != nullptr) {
        // lambda holds the constraint multipliers first and those of the variables after them:
        // with 3 constraints the variables' part starts at lambda[3].
        if (vc->num_cons > 0) VR_set_con_dual_init_values_all(sub, vc->lambda);
        s = VR_set_var_dual_init_values_all(sub, vc->lambda + vc->num_cons);
    }
    // Only solve 1 starts from the caller's own point, so only it inherits the record of which
    // initial values the caller gave. Later solves have a different start point, for which the
    // caller's multipliers were not meant.
    if (solveNumber_ > 1) {
        sub->no_init_lambda = 1;
    } else {
        sub->no_init_lambda = vc->no_init_lambda;
        sub->no_init_x = vc->no_init_x;
        if (vc->x_init_given != nullptr && sub->x_init_given != nullptr)
            std::memcpy(sub->x_init_given, vc->x_init_given, static_cast<size_t>(vc->num_vars) * sizeof(int32_t));
    }
    return s;
}

void MsThread::body(uint32_t index)
{
    VR_context *vc = vc_;
    const bool deterministic = vc->opt.ms_deterministic == VR_MSDETERMINISTIC_YES;
    // A free-running pass is numbered by its index, so pass 4 is solve 5. A deterministic pass
    // after the first gets its number in startPoint(), together with its draw.
    if (!deterministic) solveNumber_ = static_cast<int32_t>(index) + 1;
    if (deterministic && index == 0) solveNumber_ = 1;
    const bool ncvx = (vc->is_qp || vc->is_qcqp) && vc->convexity != 1;
    const int32_t init = vc->opt.ncvx_qcqp_init;
    const bool special =
        ncvx && ((init == VR_NCVX_QCQP_INIT_AUTO && index >= 1 && index <= 4) || (init > 0 && index == 0));
    // An OpenMP loop cannot be left early, so after a stop the remaining indices are handed out
    // and return here.
    if (sh_.stop.raised()) return;
    double startObj = *sh_.x0Obj;
    // Pass 0 is the first pass of whichever thread takes it, because indices are handed out in
    // rising order. Its x_ therefore still holds the instance's point and no earlier solution, and
    // its objective comes from x0Obj.
    if (index > 0) {
        if (!startPoint(special, startObj)) return;
    } else {
        std::fill(c_.begin(), c_.end(), 0.0);
    }
    openLog();
#pragma omp critical(trialctr)
    ++ms_.num_trials;
    if (vc->opt.outlev > VR_OUTLEV_SUMMARY && link_.log != nullptr) {
        vrn_printf(sub_, "\n");
        vrn_printf(sub_, "Solving from new start point (number %d of %d) <multistart>.\n\n", solveNumber_,
                   vc->opt.ms_maxsolves);
    }
    const int s = prepareSub(index, special);
    if (s < 0) {
        sh_.stop.raise();
#pragma omp critical(mssol)
        {
            vc->api_error = 1;
            vc->s.eval_state = VRN_STATE_DONE;
            vc->s.return_code = s;
        }
        vrnRaiseFlag(vc->time_limit_hit);
        return;
    }
    // Another thread may have ended the run while this one was setting up; the solve, by far the
    // longest step, is then skipped.
    if (!sh_.stop.raised()) solveAndRecord(index, startObj);
}

void MsThread::solveAndRecord(uint32_t /*index*/, double startObj)
{
    VR_context *vc = vc_;
    VR_context *sub = sub_;
    sub->user_params = &link_;
    // Slot of this start point in the clustering record, or -1 for none. The start must be stored
    // before the solve, which replaces x_ and later c_; the slot then ties the final point to it.
    int k = -1;
    if (vc->opt.ms_initpt_cluster > 0 || vc->opt.ms_terminate == VR_MSTERMINATE_RULEBASED) {
#pragma omp critical(msstore)
        k = MSCluster_storeStartingPointInfo(vc, ms_.cluster, x_.data(), c_.data(), startObj);
    }
    // Runs outside every critical section, so the threads solve side by side.
    const int rc = VR_solve(sub);
    int status = 0;
    double obj = 0.0;
    VR_get_solution(sub, &status, &obj, x_.data(), lambda_.data());
    double realTime = 0.0;
    VR_get_solve_time_real(sub, &realTime);
    if (k >= 0) {
#pragma omp critical(msstore)
        {
            MSCluster_storeFinalPointInfo(vc, ms_.cluster, k, x_.data(), obj, VRN_get_abs_feas_error(sub));
            // The refit runs once per multiple of the update interval,
            // by whichever thread first sees the count there; the others
            // go on, as the refit holds the section that every test and
            // store takes.
            sh_.refitIfDue();
        }
    }
#pragma omp critical(mscount)
    vrnRunTotalsAdd(ms_.totals, sub);
    if (sub->api_error) {
        // Raised before the result is offered below, so that handleResult() is not called for a
        // solve that failed this way and the code set here stands.
        sh_.stop.raise();
#pragma omp critical(mssol)
        {
            vc->s.return_code = rc;
            vc->s.eval_state = VRN_STATE_DONE;
        }
        vrnRaiseFlag(vc->time_limit_hit);
    }
    VrnRunErrors err = vrnRunErrorsUnknown();
    if (!vrnFlagRaised(vc->time_limit_hit)) {
        err = vrnRunErrorsOf(sub);
        // c_ has room for ms_.sz.m values, which are residuals for a least-squares layout and
        // constraint values otherwise.
        if (ms_.sz.m > 0) {
            if (ms_.sz.residuals)
                VR_get_rsd_values_all(sub, c_.data());
            else
                VRN_get_constraint_values(sub, c_.data());
        }
        const char *fmt =
            vc->is_mip ? "%8u  %8u  %6d  %14.6e %11.3e %10.3f\n" : "%8u  %8u  %6d  %14.6e %11.3e %11.3e %10.3f\n";
#pragma omp critical(msprint)
        {
            if (vc->is_mip)
                vrn_printf(vc, fmt, static_cast<unsigned>(solveNumber_), static_cast<unsigned>(thread_), rc, obj,
                           err.absFeas, realTime);
            else
                vrn_printf(vc, fmt, static_cast<unsigned>(solveNumber_), static_cast<unsigned>(thread_), rc, obj,
                           err.absFeas, err.absOpt, realTime);
        }
    }
#pragma omp critical(mssol)
    {
        // The stop is tested inside the section that handleResult() raises it in. Once one result
        // ends the run, solves that other threads finish later are neither counted nor compared.
        if (!sh_.stop.raised()) handleResult(rc, obj, err);
    }
}

// Inside "mssol".
void MsThread::handleResult(int rc, double obj, const VrnRunErrors &err)
{
    VR_context *vc = vc_;
    VR_context *sub = sub_;
    MultiStartData &ms = ms_;
    // Counted before the comparison below, which recognises the first result by a count of 1.
    msBump(ms.num_solves);
    const bool feasible = feasibleResult(rc, vrnFlagRaised(vc->time_limit_hit));
    const bool optimal = feasible && rc == 0;
    if (feasible) {
        // The clustering test reads the repository under "msstore", so adding a point takes that
        // section even though "mssol" is already held.
        msBump(ms.num_feasible);
#pragma omp critical(msstore)
        MSREPaddPoint(ms.repository, vc, x_.data(), lambda_.data(), rc, ms.num_solves, obj, err.absFeas, err.relFeas,
                      err.absOpt, err.relOpt);
    }
    bool better;
    // A deterministic run hands its solves over in completion order, which
    // the threads decide: of two equally good solves the lower solve number
    // wins, so that the result does not depend on that order.
    const bool earlier = vc->opt.ms_deterministic == VR_MSDETERMINISTIC_YES && solveNumber_ < ms.winner_number;
    // The first result is kept even if infeasible, so there is something to compare with. Until a
    // feasible one arrives, the smaller feasibility error wins, for example 1e-3 over 1e-2; after
    // that only feasible results with a better objective count. feasible_found is updated further
    // down, so this sees the state before the current result.
    if (ms.num_solves == 1)
        better = true;
    else if (!ms.feasible_found)
        better = feasible || ms.winner.feasErr > err.absFeas || (earlier && ms.winner.feasErr == err.absFeas);
    else
        better = feasible && (vrnBetterObjective(vc, obj, ms.winner.obj) || (earlier && obj == ms.winner.obj));
    const bool debug = vc->opt.debug == VR_DEBUG_EXECUTION;
    if (better) {
        if (debug) vrn_printf(vc, "--- Debug:   multistart making this the new best solution\n");
        VrnRunResult run;
        run.status = rc;
        run.obj = obj;
        run.x = x_.data();
        run.lambda = lambda_.data();
        run.c = c_.data();
        run.err = err;
        vrnBestRunKeep(sub, ms.sz, run, ms.winner);
        // The two numbers can differ: if solve 7 is the third to finish, winner_solve is 3 and
        // winner_number is 7. Only the latter breaks ties.
        ms.winner_solve = ms.num_solves;
        ms.winner_number = solveNumber_;
    } else if (debug) {
        vrn_printf(vc, "--- Debug:   multistart ignoring solution because it's no better\n");
    }
    if (feasible) {
        ms.feasible_found = 1;
        vrnRaiseFlag(vc->ms_feasible_found);
    }
    if (optimal) ms.optimal_found = 1;

    int r = 0;
    // Called with "mssol" held, so calls never overlap and a slow routine delays the other
    // threads' results. A result of 0 or more continues, the user's termination code is passed on,
    // and any other negative value becomes a callback error.
    if (vc->ms_process_callback_user != nullptr) {
        r = vc->ms_process_callback_user(sub, x_.data(), lambda_.data(), vc->ms_process_user_data_user);
        if (r >= 0) {
            r = 0;
        } else if (r == VR_RC_USER_TERMINATION) {
            vrn_printf(vc, "\nEXIT: User routine for ms_process_callback returned %d.\n", r);
        } else {
            vrn_printf(vc, "\nERROR: User routine for ms_process_callback returned %d.\n", r);
            vrn_printf(vc, "       User's operation apparently failed.\n");
            r = VR_RC_CALLBACK_ERR;
        }
    }
    const int32_t term = vc->opt.ms_terminate;
    // Once the rule has fired it stays fired and is not evaluated again.
    if (term == VR_MSTERMINATE_RULEBASED && !ms.rule_fired) {
#pragma omp critical(msstore)
        ms.rule_fired = MSCluster_checkTerminationRule(vc, ms.cluster, ms.num_solves, 0.2);
    }
    const bool stop = (term == VR_MSTERMINATE_OPTIMAL && ms.optimal_found) ||
                      (term == VR_MSTERMINATE_FEASIBLE && ms.feasible_found) || term == VR_MSTERMINATE_ANY ||
                      ms.num_solves >= vc->opt.ms_maxsolves || msTimeUp(vc) || r < 0 ||
                      (term == VR_MSTERMINATE_RULEBASED && ms.rule_fired);
    if (!stop) return;
    // r is 0 unless the user's routine ended the run, so reaching a solve count, time or
    // termination rule leaves 0 here.
    vc->s.return_code = r;
    vc->s.eval_state = VRN_STATE_DONE;
    vrnRaiseFlag(vc->time_limit_hit);
    sh_.stop.raise();
}

}  // namespace

// Must be called with neither section held: OpenMP sections are not re-entrant, so a call from
// within "msstartpt" would deadlock. startPoint() leaves its drawing section first for this
// reason.
bool MsShared::clusterTest(const double *x, const double *c, double obj)
{
    int answer = 0;
    // The test reads the repository and the slots and may draw from the
    // instance's random state: it holds the drawing's section and then the
    // stores' (the drawing never takes them the other way round).
#pragma omp critical(msstartpt)
    {
#pragma omp critical(msstore)
        answer = MSCluster_isPointClustered(vc, ms->cluster, x, c, obj);
    }
    return answer != 0;
}

void MsShared::refitIfDue()
{
    MSCluster *cl = ms->cluster;
    if (vc->opt.ms_initpt_cluster < VR_MS_INITPT_CLUSTER_ML || cl == nullptr || cl->update_interval <= 0) return;
    // Integer division counts the completed multiples: 25 starts at an interval of 10 give 2. If
    // several multiples have passed since the last refit, one refit covers them all.
    const int32_t due = cl->num_starts / cl->update_interval;
    if (due <= refitsDone) return;
    // Set while the caller holds "msstore", so the next thread to enter sees this multiple as
    // done.
    refitsDone = due;
    MSCluster_updateRegressionModels(vc, cl);
}

// Takes "mssol" itself, so it must not be called from code that already holds it.
void MsShared::fail(int code)
{
#pragma omp critical(mssol)
    {
        if (vc->s.return_code != VR_RC_INTERNAL_ERROR) vc->s.return_code = code;
        vc->s.eval_state = VRN_STATE_DONE;
    }
    vrnRaiseFlag(vc->time_limit_hit);
    stop.raise();
}

// Either limit alone is enough. The comparison includes equality, so a limit of 0 is reached at
// once.
bool msTimeUp(VR_context *vc)
{
    return static_cast<double>(getElapsedTimeCPU(vc->timers, 1)) >= vc->opt.ms_maxtime_cpu ||
           static_cast<double>(getElapsedTime(vc->timers, VRN_WT_MULTISTART)) >= vc->opt.ms_maxtime_real;
}

void multiStartRunLoop(MsShared &sh, int threads, int thread, bool parallel)
{
    MsThread t(sh, threads, thread);
    // A negative limit means no passes; without the clamp, -1 would turn into 4294967295 passes.
    const uint32_t passes = static_cast<uint32_t>(std::max(sh.vc->opt.ms_maxsolves, 0));
    if (parallel) {
        // Every thread copies the instance's problem (its random state
        // among it) before any pass draws from it. The set-up never waits,
        // so every thread arrives here.
#pragma omp barrier
#pragma omp for schedule(monotonic : dynamic, 1)
        for (uint32_t i = 0; i < passes; ++i) t.pass(i);
    } else {
        for (uint32_t i = 0; i < passes; ++i) t.pass(i);
    }
}
