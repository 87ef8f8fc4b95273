// The tuner's run loop, the classification and choice of the best run, the
// per-value statistics, the stop rule and the completion.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <new>
#include <vector>

#include "core/output.h"
#include "core/options_copy.h"
#include "core/timers.h"
#include "solve/solve_release.h"
#include "solve/tuner.h"
#include "vorano.h"

namespace {

// The branch-and-bound figures of a finished run.
struct MipFigures {
    // A run without branch and bound never fills these, so they stay at DBL_MAX and zero; the
    // printing and storing code reads them only when tunerBranchAndBound is true.
    double relaxBnd = DBL_MAX, absGap = DBL_MAX, relGap = DBL_MAX;
    int32_t nodes = 0, solves = 0;
};

MipFigures mipFiguresOf(VR_context *sub)
{
    MipFigures f;
    f.relaxBnd = sub->mip_relaxation_bnd;
    f.absGap = VRN_get_mip_abs_gap(sub);
    f.relGap = VRN_get_mip_rel_gap(sub);
    f.nodes = VRN_get_mip_num_nodes(sub);
    f.solves = VRN_get_mip_num_solves(sub);
    return f;
}

// One finished run as the record sees it.
struct TunerRun {
    // Zero-based index of the combination. Output and the best run's number use a + 1, and
    // runValue takes the 1 off again.
    int64_t a;
    int32_t algorithm;
    VrnRunResult result;
    double cpuTime, realTime;
    MipFigures mip;
};

// Credits the run to the value that each option had in this combination, so one run adds to
// several entries. Called inside "tunersol", which protects the shared sums.
void addStatistics(VR_context *vc, VR_context *sub, const TunerRun &run, bool feasible, bool optimal)
{
    TunerState &t = *vc->tuner_state;
    const bool bnb = tunerBranchAndBound(vc);
    for (int i = 0; i < t.num_options; ++i) {
        TunerValueStats &s = t.stats[i][tunerValueIndex(t, i, run.a)];
        // An option that tunerSkipsOption rules out for this algorithm gets no credit, so the run
        // counts of one option's values can add up to less than the number of recorded runs.
        if (tunerSkipsOption(t.names[i], run.algorithm, s.value, true)) continue;
        ++s.runs;
        if (!bnb) {
            // Time and work are summed for optimal runs only here, and for feasible runs in the
            // branch-and-bound part below. The report functions divide by the matching count, so
            // the two must change together.
            if (!optimal) continue;
            s.optimal_runs += 1.0;
            s.time_sum += run.realTime;
            s.eval_sum += VRN_get_number_FC_evals(sub);
            s.iter_sum += VRN_get_number_iters(sub);
            continue;
        }
        if (feasible) {
            s.feasible_runs += 1.0;
            s.time_sum += run.realTime;
            s.gap_sum += run.mip.relGap;
            s.node_sum += run.mip.nodes;
        }
        if (optimal) s.optimal_runs += 1.0;
    }
}

// Classifies a recorded run, keeps it when it is the new best and adds it
// to the statistics. Inside "tunersol".
void storeLocalOptimum(VR_context *vc, VR_context *sub, TunerRunRecord &r, const TunerRun &run)
{
    const bool bnb = tunerBranchAndBound(vc);
    const int32_t s = run.result.status;
    const double e = run.result.err.absFeas;
    // Without branch and bound, a run whose status is not a feasible code still counts as feasible
    // if its absolute error is within the tolerance.
    const bool feasible = vrnFeasibleCode(s) || (!bnb && e <= vrnRunFeasTol(sub));
    // Optimal implies feasible, which the choice below depends on. With MISQP any feasible run
    // counts as optimal, whatever its status.
    const bool optimal = feasible && (s == 0 || (vc->is_mip && vc->opt.mip_method == VR_MIP_METHOD_MISQP));
    ++r.runsRecorded;
    if (feasible) ++r.runsFeasible;
    // The test depends on what was found so far: first the smaller feasibility error, then the
    // better objective among feasible runs, then the shorter time among optimal ones. After an
    // optimal run of 2.0 s, a feasible run with a better objective is ignored, an optimal one of
    // 1.5 s wins, and a tie keeps the earlier run. The found flags must therefore still describe
    // the earlier runs and are updated only further down.
    bool better = false;
    if (r.runsRecorded == 1)
        better = true;
    else if (!r.feasibleFound)
        better = feasible || e < r.best.feasErr;
    else if (!r.optimalFound)
        better = optimal || (feasible && vrnBetterObjective(vc, run.result.obj, r.best.obj));
    else
        better = optimal && run.realTime < r.bestRealTime;
    // Every line of the tuned instance goes out inside one section, so that
    // lines of several threads never meet.
    if (vc->opt.debug == VR_DEBUG_EXECUTION) {
#pragma omp critical(tunerprint)
        vrn_printf(vc, better ? "--- Debug:   tuner making this the new best solution\n"
                              : "--- Debug:   tuner ignoring solution because it's no better\n");
    }
    if (better) {
        vrnBestRunKeep(sub, r.sz, run.result, r.best);
        r.bestRunNumber = run.a + 1;
        r.bestCpuTime = run.cpuTime;
        r.bestRealTime = run.realTime;
        // The block is reused for each new best run, so the options it holds are released before
        // the next copy overwrites them.
        if (r.bestOptionsStored) freeStoredOptions(&r.bestOptions);
        r.bestOptionsStored = true;
        VrnParams *block = &r.bestOptions;
        storeOptions(sub, &block);
        if (bnb) {
            r.bestRelaxBnd = run.mip.relaxBnd;
            r.bestAbsGap = run.mip.absGap;
            r.bestRelGap = run.mip.relGap;
            r.bestNodes = run.mip.nodes;
            r.bestMipSolves = run.mip.solves;
        }
    }
    if (feasible) {
        r.feasibleFound = 1;
        vrnRaiseFlag(vc->tuner_state->tuner_feasible_found);
    }
    if (optimal) r.optimalFound = 1;
    addStatistics(vc, sub, run, feasible, optimal);
}

// Either clock reaching its limit is enough, and reaching it exactly counts.
bool tunerTimeUp(VR_context *vc)
{
    return static_cast<double>(getElapsedTimeCPU(vc->timers, kVrnCpuTuner)) >= vc->opt.tuner_maxtime_cpu ||
           static_cast<double>(getElapsedTime(vc->timers, VRN_WT_TUNER)) >= vc->opt.tuner_maxtime_real;
}

// The stop rule after a run, inside "tunersol". True when the time ended it.
bool applyStopRule(VR_context *vc, TunerRunRecord &r, VrnStopFlag &stop)
{
    const int32_t term = vc->opt.tuner_terminate;
    const bool early = (term == VR_TUNER_TERMINATE_OPTIMAL && r.optimalFound) ||
                       (term == VR_TUNER_TERMINATE_FEASIBLE && r.feasibleFound) || term == VR_TUNER_TERMINATE_ANY ||
                       r.runsRecorded >= r.combinations;
    // The clocks are read only when no other rule has ended the tuning, so a last run that also
    // passes the limit is not reported as a time stop.
    const bool timeUp = !early && tunerTimeUp(vc);
    if (!early && !timeUp) return false;
    // Raised for every kind of stop, not just for time. Runs that finish later see it in record
    // and are neither printed nor stored.
    vrnRaiseFlag(vc->time_limit_hit);
    stop.raise();
    return timeUp;
}

// One thread of the run loop.
class TunerThread {
public:
    TunerThread(VR_context *vc, TunerRunRecord &r, VrnStopFlag &stop, std::atomic<bool> &cutByTime)
        : vc_(vc),
          r_(r),
          stop_(stop),
          cutByTime_(cutByTime),
          t_(vc, r.sz, tunerPuts, VRN_SUB_TUNER, vc->is_mip, stop, markFailed)
    {
    }

    // No exception may leave an iteration of an OpenMP loop, so the work goes through guarded;
    // with noexcept, one that still got out would end the program.
    void run(int64_t a) noexcept
    {
        t_.guarded([&] { body(a); });
    }

private:
    // Enters "tunersol" itself, so it must not be called by a thread already inside that section:
    // OpenMP critical sections are not reentrant and the thread would wait for itself.
    static void markFailed(VR_context *vc)
    {
#pragma omp critical(tunersol)
        vc->s.return_code = VR_RC_INTERNAL_ERROR;
    }
    void body(int64_t a);
    void record(TunerRun &run);

    VR_context *vc_;
    TunerRunRecord &r_;
    VrnStopFlag &stop_;
    std::atomic<bool> &cutByTime_;
    VrnRunThread t_;
};

void TunerThread::body(int64_t a)
{
    VR_context *sub = t_.sub();
    int32_t algorithm = 0;
    // The record's "all done" mark (a last combination that repeats its
    // predecessor) says nothing about combinations other threads hold: each
    // combination decides for itself.
    if (tunerSetSubproblemOptions(vc_, sub, &r_, a, &algorithm) == 1) {
        vrn_free_tempwork_locked(sub);
        return;
    }
    const int32_t outlev = vc_->opt.outlev;
    if (vc_->opt.tuner_outsub == VR_TUNER_OUTSUB_ALL && outlev >= 1 && !vrnFlagRaised(r_.runLogsOff)) {
        tunerOpenRunLog(vc_, r_, &t_.link(), a + 1);
        if (t_.link().stream != nullptr && outlev > 1)
            vrn_printf(sub, "\nSolving with Tuner option settings %lld <tuner>.\n\n", static_cast<long long>(a + 1));
    }
    TunerRun run{a, algorithm, {}, DBL_MAX, DBL_MAX, {}};
    run.result.err = vrnRunErrorsUnknown();
    t_.resetStart();
    // An OpenMP loop cannot be left early, so after a stop the remaining combinations still pass
    // through here and only skip the solve. The log is closed and the work memory freed either
    // way.
    if (!stop_.raised()) record(run);
    t_.closeLog();
    vrn_free_tempwork_locked(sub);
}

// Runs the combination and records it.
void TunerThread::record(TunerRun &run)
{
    VR_context *sub = t_.sub();
    t_.solve(run.result);
#pragma omp critical(tunercount)
    // The totals take in each solve, including those that end after the stop and are not recorded.
    vrnRunTotalsAdd(r_.totals, sub);
    const int32_t status = run.result.status;
    if (!vrnFlagRaised(vc_->time_limit_hit)) {
        t_.readErrors(run.result);
        run.cpuTime = sub->timers->cpu_sum[0];
        run.realTime = sub->timers->wall_sum[0];
        if (tunerBranchAndBound(vc_)) run.mip = mipFiguresOf(sub);
        const TunerRunRow row{run.a + 1,
                              status,
                              run.result.obj,
                              run.result.err.absFeas,
                              run.result.err.absOpt,
                              VRN_get_number_FC_evals(sub),
                              run.realTime,
                              run.mip.relaxBnd,
                              run.mip.relGap,
                              run.mip.nodes};
#pragma omp critical(tunerprint)
        tunerPrintRow(vc_, r_, row);
    } else if (status == VR_RC_TIME_LIMIT_FEAS || status == VR_RC_TIME_LIMIT_INFEAS) {
        cutByTime_ = true;
    }
    // An exception must not leave a critical section, and markFailed needs this same section. The
    // failure is therefore only noted inside and passed on after the section ends.
    bool failed = false;
#pragma omp critical(tunersol)
    {
        try {
            // Tested again because another thread may have stopped the tuning since this run was
            // printed. Under the "any" rule two runs can both show a row, yet only the first to
            // get here is stored.
            if (!stop_.raised()) {
                if (!vrnFlagRaised(vc_->time_limit_hit)) storeLocalOptimum(vc_, sub, r_, run);
                if (applyStopRule(vc_, r_, stop_)) cutByTime_ = true;
            }
        } catch (...) {
            failed = true;
        }
    }
    if (failed) t_.fail();
}

void runLoop(VR_context *vc, TunerRunRecord &r, std::atomic<bool> &cutByTime)
{
    VrnStopFlag stop;
    const int64_t K = r.combinations;
    const int threads = std::max(1, vc->num_threads);
#pragma omp parallel num_threads(threads)
    {
        if (omp_get_thread_num() == 0) {
            // The runtime may grant fewer threads than were asked for, so the real number is read
            // inside the region before the opening lines print it.
            r.threads = omp_get_num_threads();
            tunerPrintOpening(vc, r);
        }
#pragma omp barrier
        // Declared inside the region, so each thread builds its own worker, while the record, the
        // stop flag and cutByTime are shared.
        TunerThread worker(vc, r, stop, cutByTime);
        // Handed out in increasing order, one at a time.
#pragma omp for schedule(monotonic : dynamic, 1)
        for (int64_t a = 0; a < K; ++a) worker.run(a);
    }
}

// 1 when the tuner is finished (the best run copied, the report printed).
int tunerComplete(VR_context *vc, TunerRunRecord &r, bool cutByTime)
{
    const int32_t term = vc->opt.tuner_terminate;
    const bool talk = vc->opt.outlev > VR_OUTLEV_SUMMARY;
    const bool timeUp = cutByTime || tunerTimeUp(vc);
    if (term == VR_TUNER_TERMINATE_ANY && r.runsRecorded > 0) {
        if (talk) vrn_printf(vc, "Tuner stopping after first completed solve.\n");
    } else if (term == VR_TUNER_TERMINATE_OPTIMAL && r.optimalFound) {
        if (talk) vrn_printf(vc, "Tuner stopping, found local optimal solution.\n");
    } else if (term == VR_TUNER_TERMINATE_FEASIBLE && r.feasibleFound) {
        if (talk) vrn_printf(vc, "Tuner stopping, found feasible solution estimate.\n");
    } else if (r.runsRecorded >= r.combinations || (r.status == 2 && !cutByTime)) {
        if (talk) vrn_printf(vc, "Tuner stopping, all solves have completed.\n");
    } else if (timeUp) {
        if (talk) vrn_printf(vc, "Tuner stopping, reached time limit.\n");
        // A best run that ended with status 0 keeps it even when time ran out; any other status
        // becomes the time-limit code that says whether a feasible point was found.
        if (r.best.status != 0)
            r.best.status = vc->tuner_state->tuner_feasible_found ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
    } else {
        return 0;
    }
    vrnCopyBestRun(vc, r.sz, r.best, r.totals, r.runsRecorded, r.startCopy);
    if (tunerBranchAndBound(vc) && r.runsRecorded > 0) {
        vc->mip_relaxation_bnd = r.bestRelaxBnd;
        vc->mip_abs_gap = r.bestAbsGap;
        vc->mip_rel_gap = r.bestRelGap;
        vc->mip_num_nodes = r.bestNodes;
        vc->mip_num_solves = r.bestMipSolves;
    }
    tunerPrintReport(vc, r);
    return 1;
}

}  // namespace

int tunerSolve(VR_context *vc, TunerRunRecord **recordSlot)
{
    // Runs on each way out, including the early return. The files are closed first because their
    // pointers live in the record that is then destroyed; a slot still null skips the closing.
    struct Release {
        TunerRunRecord **slot;
        ~Release()
        {
            if (*slot != nullptr) tunerCloseSummaries(**slot);
            tunerRecordDestroy(slot);
        }
    } release{recordSlot};
    if (vc->opt.debug == VR_DEBUG_EXECUTION) vrn_printf(vc, "--- Debug: Tuner, entered tunerSolve\n");
    if (initTunerMemory(vc, recordSlot) == -1) {
        vc->s.eval_state = 5;
        return vc->s.return_code;
    }
    TunerRunRecord &r = **recordSlot;
    vc->time_limit_hit = 0;
    vc->tuner_state->tuner_feasible_found = 0;
    if (!tunerComplete(vc, r, false)) {
        if (vc->opt.tuner_outsub != VR_TUNER_OUTSUB_NONE && vc->opt.outlev != VR_OUTLEV_NONE) tunerOpenSummaries(vc, r);
        std::atomic<bool> cutByTime{false};
        runLoop(vc, r, cutByTime);
        // Must be set before the second tunerComplete call, which reads it as the sign that the
        // loop has run through.
        r.status = 2;
        if (r.runLogsOff) vc->opt.tuner_outsub = VR_TUNER_OUTSUB_NONE;
        // After an internal error neither the best run nor the report is delivered, and the return
        // code stays as markFailed left it.
        if (vc->s.return_code != VR_RC_INTERNAL_ERROR) tunerComplete(vc, r, cutByTime);
    }
    vc->s.eval_state = 5;
    return vc->s.return_code;
}

int tunerPuts(const char *text, void *link)
{
    const auto *l = static_cast<const SubSolveLink *>(link);
    // Text arriving without a link or context is dropped and 0 is returned, since the output
    // setting could not be read.
    if (l == nullptr || l->vc == nullptr) return 0;
    return vrnRunPuts(text, l, l->vc->opt.tuner_outsub);
}
