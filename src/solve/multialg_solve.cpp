// The multi-algorithm mode: its passes, the choice of the best run, the
// stop rule and the completion.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/output.h"
#include "core/timers.h"
#include "solve/multialg.h"
#include "solve/solve_release.h"
#include "vorano.h"

namespace {

// The column widths go with the row format in MultiAlgThread::record; change them together.
const char kRowHeader[] = "   Alg      Status    Objective      FeasError   OptError   Real Time\n";
const char kRowRule[] = "--------  --------- --------------  ----------  ---------- ----------\n";

// Either clock is enough. The test is >=, so a limit of 0 is reached before the first pass.
bool multiAlgTimeUp(VR_context *vc)
{
    return static_cast<double>(getElapsedTimeCPU(vc->timers, kVrnCpuMultialg)) >= vc->opt.ma_maxtime_cpu ||
           static_cast<double>(getElapsedTime(vc->timers, VRN_WT_MULTIALG)) >= vc->opt.ma_maxtime_real;
}

// Classifies a run and keeps it when it is the new best. Inside "masol".
void storeLocalOptimum(VR_context *vc, VR_context *sub, MultiAlgRecord &r, const VrnRunResult &run)
{
    const int32_t s = run.status;
    const double e = run.err.absFeas;
    // The error test can make a run feasible whose code does not say so. A run whose errors were
    // not read has DBL_MAX here and depends on its code alone.
    const bool feasible = vrnFeasibleCode(s) || e <= vrnRunFeasTol(sub);
    const bool optimal = s == 0;
    ++r.runsRecorded;
    if (feasible) ++r.runsFeasible;
    bool better = false;
    // The first run is kept whatever its quality, so best holds a real point as soon as
    // runsRecorded is 1. After that the rule depends on what earlier runs reached, which is why
    // the two found flags are updated only at the end.
    if (r.runsRecorded == 1)
        better = true;
    else if (!r.feasibleFound)
        better = feasible || e < r.best.feasErr;
    else if (!r.optimalFound)
        better = optimal || (feasible && vrnBetterObjective(vc, run.obj, r.best.obj));
    else
        better = optimal && vrnBetterObjective(vc, run.obj, r.best.obj);
    // Takes "maprint" while "masol" is held. Code that holds "maprint" must therefore never enter
    // "masol", or two threads could block each other.
    if (vc->opt.debug == VR_DEBUG_EXECUTION) {
#pragma omp critical(maprint)
        vrn_printf(vc, better ? "--- Debug:   multiple algorithms making this the new best solution\n"
                              : "--- Debug:   multiple algorithms ignoring solution because it's no better\n");
    }
    if (better) vrnBestRunKeep(sub, r.sz, run, r.best);
    if (feasible) {
        r.feasibleFound = 1;
        // Raised atomically on the instance as well; multiAlgComplete picks the time-limit code
        // from it.
        vrnRaiseFlag(vc->ma_feasible_found);
    }
    if (optimal) r.optimalFound = 1;
}

// Call inside "masol" and after storeLocalOptimum, since it judges by the counts and flags that
// function has just updated.
void applyStopRule(VR_context *vc, MultiAlgRecord &r, VrnStopFlag &stop)
{
    const int32_t term = vc->opt.ma_terminate;
    const bool done = (term == VR_MA_TERMINATE_OPTIMAL && r.optimalFound) ||
                      (term == VR_MA_TERMINATE_FEASIBLE && r.feasibleFound) || term == VR_MA_TERMINATE_ANY ||
                      r.runsRecorded >= kMultiAlgPasses || multiAlgTimeUp(vc);
    if (!done) return;
    // Raised for every stop reason, not only for time. A thread still solving then skips its
    // errors and its table row, and the raised stop flag keeps its run from being recorded.
    vrnRaiseFlag(vc->time_limit_hit);
    stop.raise();
}

// One thread of the mode.
class MultiAlgThread {
public:
    MultiAlgThread(VR_context *vc, MultiAlgRecord &r, VrnStopFlag &stop)
        : vc_(vc), r_(r), stop_(stop), t_(vc, r.sz, maPuts, VRN_SUB_MULTIALG, 0, stop, markFailed)
    {
    }

    void run(int pass) noexcept
    {
        t_.guarded([&] { body(pass); });
    }

private:
    // Enters "masol" itself, so fail() must not be called by a thread that already holds it: a
    // critical section cannot be entered twice. The code set here makes multiAlgSolve skip the
    // completion.
    static void markFailed(VR_context *vc)
    {
#pragma omp critical(masol)
        vc->s.return_code = VR_RC_INTERNAL_ERROR;
    }
    void openLog(int pass);
    void body(int pass);
    void record(int pass);

    VR_context *vc_;
    MultiAlgRecord &r_;
    VrnStopFlag &stop_;
    VrnRunThread t_;
};

// Pass 0 writes "vorano_ma_1.log". One failed open raises logsOff, which stops later passes of all
// threads from trying; the pass itself goes on without a log.
void MultiAlgThread::openLog(int pass)
{
    if (vc_->opt.ma_outsub <= 0 || vc_->opt.outlev <= 0 || vrnFlagRaised(r_.logsOff)) return;
    char name[100];
    std::snprintf(name, sizeof name, "vorano_ma_%d.log", pass + 1);
    t_.link().stream = openOutputFile(vc_, name, 1, -1);
    if (t_.link().stream != nullptr) return;
#pragma omp critical(maprint)
    vrn_printf(vc_, "*** Could not open 'vorano_ma.log' for output.\n");
    vrnRaiseFlag(r_.logsOff);
}

void MultiAlgThread::body(int pass)
{
    VR_context *sub = t_.sub();
    openLog(pass);
#pragma omp critical(trialctr)
    ++r_.passesStarted;
    // The passes rely on the four algorithm codes being consecutive, starting at
    // VR_ALG_BAR_DIRECT.
    const int32_t algorithm = VR_ALG_BAR_DIRECT + pass;
    // A thread reuses its sub-instance, so the options are rebuilt for each pass. The algorithm
    // must come last because the rebuild starts by resetting everything to defaults.
    if (vrnRunBaseOptions(vc_, sub, kVrnCpuMultialg, VRN_WT_MULTIALG, vc_->opt.ma_maxtime_cpu,
                          vc_->opt.ma_maxtime_real) != 0 ||
        VR_set_int_param_by_name(sub, "algorithm", algorithm) != 0) {
        t_.fail();
        return;
    }
    if (vc_->opt.outlev > 1 && t_.link().stream != nullptr)
        vrn_printf(sub, "\nSolving with algorithm %d <multi algorithms>.\n\n", algorithm);
    t_.resetStart();
    // Another thread may have ended the mode since guarded() looked, while this one was setting
    // its options.
    if (!stop_.raised()) record(pass);
    t_.closeLog();
    vrn_free_tempwork_locked(sub);
}

// Runs the pass and records it.
void MultiAlgThread::record(int pass)
{
    VR_context *sub = t_.sub();
    VrnRunResult run;
    // Runs outside any critical section; this is the part that the threads do in parallel.
    t_.solve(run);
#pragma omp critical(macount)
    // Added even when the run is discarded below, so the totals cover the work of all solves, not
    // just the recorded ones.
    vrnRunTotalsAdd(r_.totals, sub);
    if (!vrnFlagRaised(vc_->time_limit_hit)) {
        t_.readErrors(run);
        const double realTime = sub->timers->wall_sum[0];
#pragma omp critical(maprint)
        vrn_printf(vc_, "%8u  %8d  %14.6e %11.3e %11.3e %10.3f\n", static_cast<unsigned>(pass + 1), run.status, run.obj,
                   run.err.absFeas, run.err.absOpt, realTime);
    }
#pragma omp critical(masol)
    {
        // Tested again under the lock, as the mode may have ended during the solve. A late run can
        // then neither replace the best one nor change the reason for stopping.
        if (!stop_.raised()) {
            storeLocalOptimum(vc_, sub, r_, run);
            applyStopRule(vc_, r_, stop_);
        }
    }
}

void printHeader(VR_context *vc, int threads)
{
    if (threads <= 1)
        vrn_printf(vc, "\nVorano running multiple algorithms with 1 thread.\n\n");
    else
        vrn_printf(vc, "\nVorano running multiple algorithms in parallel with %i threads.\n\n", threads);
    vrn_printf(vc, "%s%s", kRowHeader, kRowRule);
}

void runPasses(VR_context *vc, MultiAlgRecord &r)
{
    VrnStopFlag stop;
    if (vc->num_threads <= 1) {
        printHeader(vc, 1);
        MultiAlgThread worker(vc, r, stop);
        // One worker for all passes: from the second on, body() has to restore the start data that
        // the previous solve changed.
        for (int pass = 0; pass < kMultiAlgPasses; ++pass) worker.run(pass);
        return;
    }
#pragma omp parallel num_threads(vc->num_threads)
    {
        if (omp_get_thread_num() == 0) {
            // The team may be smaller than requested, so its size is read inside the region. The
            // barrier below keeps table rows from appearing before the header.
            r.threads = omp_get_num_threads();
            printHeader(vc, r.threads);
        }
#pragma omp barrier
        MultiAlgThread worker(vc, r, stop);
#pragma omp for schedule(monotonic : dynamic, 1)
        // A free thread takes the next pass: with 3 threads, passes 0 to 2 start together and pass
        // 3 goes to whichever finishes first. The loop cannot be left early, so after a stop the
        // remaining calls return at once in guarded().
        for (int pass = 0; pass < kMultiAlgPasses; ++pass) worker.run(pass);
    }
}

// 1 when the mode is finished (the best run copied into vc).
int multiAlgComplete(VR_context *vc, MultiAlgRecord &r)
{
    // Called before the passes too, when only the time-limit branch can apply. The order of the
    // tests decides which reason is reported when several hold.
    const int32_t term = vc->opt.ma_terminate;
    const bool talk = vc->opt.outlev > VR_OUTLEV_SUMMARY;
    if (term == VR_MA_TERMINATE_ANY && r.runsRecorded > 0) {
        if (talk) vrn_printf(vc, "Multiple algorithms stopping after first completed solve.\n");
    } else if (term == VR_MA_TERMINATE_OPTIMAL && r.optimalFound) {
        if (talk) vrn_printf(vc, "Multiple algorithms stopping, found local optimal solution.\n");
    } else if (term == VR_MA_TERMINATE_FEASIBLE && r.feasibleFound) {
        if (talk) vrn_printf(vc, "Multiple algorithms stopping, found feasible solution estimate.\n");
    } else if (r.runsRecorded >= kMultiAlgPasses) {
        if (talk) vrn_printf(vc, "Multiple algorithms stopping, all solves have completed.\n");
    } else if (multiAlgTimeUp(vc)) {
        if (talk) vrn_printf(vc, "Multiple algorithms stopping, reached time limit.\n");
        // An optimal best run keeps its code 0 even though time ran out; any other code gives way
        // to the time-limit code.
        if (r.best.status != 0) r.best.status = vc->ma_feasible_found ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
    } else {
        return 0;
    }
    vrnCopyBestRun(vc, r.sz, r.best, r.totals, r.runsRecorded, r.startCopy);
    return 1;
}

}  // namespace

int multiAlgSolve(VR_context *vc, MultiAlgRecord **recordSlot)
{
    if (vc->opt.debug == VR_DEBUG_EXECUTION) vrn_printf(vc, "--- Debug: MA, entered multiAlgSolve\n");
    struct Release {
        MultiAlgRecord **slot;
        ~Release()
        {
            delete *slot;
            *slot = nullptr;
        }
    } release{recordSlot};
    *recordSlot = new (std::nothrow) MultiAlgRecord;
    if (*recordSlot == nullptr) vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    MultiAlgRecord &r = **recordSlot;
    // Must precede the passes: each worker sizes its vectors from r.sz.
    r.sz = vrnRunSizes(vc);
    vrnBestRunInit(vc, r.sz, r.best);
    try {
        r.startCopy.assign(vc->app_x, vc->app_x + r.sz.n);
    } catch (const std::bad_alloc &) {
        vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    }
    // Cleared here, before any thread exists, because an earlier solve may have left them raised.
    vc->time_limit_hit = 0;
    vc->ma_feasible_found = 0;
    if (!multiAlgComplete(vc, r)) {
        runPasses(vc, r);
        // Changed only once the threads are done, because openLog and maPuts read this option
        // during the passes.
        if (r.logsOff) vc->opt.ma_outsub = VR_MA_OUTSUB_NONE;
        // A mode stopped before all its passes without a reason of its own
        // still hands back what it has.
        if (vc->s.return_code != VR_RC_INTERNAL_ERROR && !multiAlgComplete(vc, r))
            vrnCopyBestRun(vc, r.sz, r.best, r.totals, r.runsRecorded, r.startCopy);
    }
    vc->s.eval_state = 5;
    return vc->s.return_code;
}

int maPuts(const char *text, void *link)
{
    const auto *l = static_cast<const SubSolveLink *>(link);
    if (l == nullptr || l->vc == nullptr) return 0;
    return vrnRunPuts(text, l, l->vc->opt.ma_outsub);
}
