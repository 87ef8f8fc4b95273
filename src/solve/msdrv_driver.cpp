// The entry of the solve driver's multistart, its record, the completion
// test and the copy of the best solve into the instance.
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <new>

#include "core/alloc.h"
#include "core/output.h"
#include "core/timers.h"
#include "model/model.h"
#include "solve/msdrv.h"
#include "solve/msdrv_internal.h"
#include "vorano.h"

namespace {

// The record is put in *slot before it is filled, so an allocation failure part-way still leaves
// it where releaseRecord finds it. ms_maxsolves and ms_num_to_save must be settled first, since
// the failure limit, the repository and the cluster record are built from them.
void buildRecord(VR_context *vc, MultiStartData **slot)
{
    *slot = new (std::nothrow) MultiStartData;
    if (*slot == nullptr) vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    MultiStartData &ms = **slot;
    ms.sz = vrnRunSizes(vc);
    vrnBestRunInit(vc, ms.sz, ms.winner);
    // Set after vrnBestRunInit, so that this is the code that stays if no solve is kept.
    ms.winner.status = VR_RC_INFEAS_MULTISTART;
    try {
        ms.x_start.assign(vc->app_x, vc->app_x + ms.sz.n);
    } catch (const std::bad_alloc &) {
        vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    }
    // A fifth of the solves but at least 3: 100 solves allow 20 failures, 10 allow 3.
    ms.max_eval_failures = std::max(3, static_cast<int32_t>(0.2 * vc->opt.ms_maxsolves));
    ms.repository = MSREPconstruct(vc, vc->opt.ms_num_to_save, 1, vc->obj_goal, ms.sz.n, ms.sz.m, vc->opt.ms_savetol);
    ms.cluster = MSCluster_construct(vc, ms.repository);
}

void printPlan(VR_context *vc)
{
    const VrnParams &o = vc->opt;
    vrn_printf(vc, "\nMultistart will generate %d start points as follows:\n", o.ms_maxsolves);
    const int32_t n = vrnRunSizes(vc).n;
    int32_t within = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double l = vc->app_xLoBnds[j], h = vc->app_xUpBnds[j];
        // With ms_startptrange at 100, bounds [0, 50] count as within and [0, 500] do not; a bound
        // at or beyond bndrange is treated as infinite.
        if (l > -o.bndrange && h < o.bndrange && h - l <= o.ms_startptrange) ++within;
    }
    vrn_printf(vc, "  %5d variables will vary within their upper and lower bounds\n", within);
    vrn_printf(vc, "  %5d variables will vary over a range of %g\n", n - within,
               std::min(o.ms_maxbndrange, o.ms_startptrange));
}

void printHeader(VR_context *vc)
{
    if (vc->is_mip) {
        vrn_printf(vc, " Solve #  ThreadID  Status     Objective     FeasError   Real Time \n");
        vrn_printf(vc, "--------  --------  ------  --------------  ----------  ----------\n");
    } else {
        vrn_printf(vc, " Solve #  ThreadID  Status     Objective     FeasError   OptError   Real Time \n");
        vrn_printf(vc, "--------  --------  ------  --------------  ----------  ---------- ----------\n");
    }
}

void runLoops(VR_context *vc, MsShared &sh)
{
    const int threads = vc->opt.ms_numthreads >= 1 ? vc->opt.ms_numthreads : std::max(1, vc->num_threads);
    if (threads == 1) {
        vrn_printf(vc, "\nVorano multistart will run with 1 thread.\n\n");
        printHeader(vc);
        multiStartRunLoop(sh, 1, omp_get_thread_num(), false);
        return;
    }
#pragma omp parallel num_threads(threads)
    {
        // OpenMP may grant fewer threads than asked for, so the message and the loops use the real
        // team size.
        const int team = omp_get_num_threads();
        // One thread prints, and the barrier below holds the others back so that no loop starts
        // before the header is out.
        if (omp_get_thread_num() == 0) {
            if (team == 1)
                vrn_printf(vc, "\nVorano multistart will run with 1 thread.\n\n");
            else
                vrn_printf(vc, "\nVorano parallel multistart will run with %i threads.\n\n", team);
            printHeader(vc);
        }
#pragma omp barrier
        multiStartRunLoop(sh, team, omp_get_thread_num(), true);
    }
}

// Copies the best solve (or, with none, the start point with what was
// measured there) and the totals into vc.
void copyBack(VR_context *vc, MultiStartData &ms, VR_context *stats, TimerBlock *timers)
{
    // Summed in a copy, so that a repeated call does not add num_trials to the record twice.
    VrnRunTotals totals = ms.totals;
    if (vc->model != nullptr && vc->model->num_cb_records > 0) totals.fc += ms.num_trials;
    totals.evalTime = ms.start_eval_time + ms.totals.evalTime;
    vrnCopyBestRun(vc, ms.sz, ms.winner, totals, ms.num_solves, ms.x_start);
    if (stats != vc) {
        stats->num_iters = vc->num_iters;
        stats->num_bar_iters = vc->num_bar_iters;
        stats->num_cg_iters = vc->num_cg_iters;
        stats->num_fc_evals = vc->num_fc_evals;
        stats->num_ga_evals = vc->num_ga_evals;
        stats->num_h_evals = vc->num_h_evals;
        stats->num_hv_evals = vc->num_hv_evals;
    }
    if (timers != vc->timers) timers->wall_sum[VRN_WT_EVAL_ALL] = totals.evalTime;
}

// Clearing *slot lets a second release find nothing to do. The repository can go first because the
// cluster record does not own it or follow its pointer when destroyed.
void releaseRecord(MultiStartData **slot)
{
    if (*slot == nullptr) return;
    MSREPdestruct((*slot)->repository);
    MSCluster_destruct((*slot)->cluster);
    delete *slot;
    *slot = nullptr;
}

}  // namespace

int32_t msResolvedMaxSolves(const VR_context *vc)
{
    if (vc->opt.ms_maxsolves != 0) return vc->opt.ms_maxsolves;
    if (vc->is_subproblem) return 8;
    return std::min(10 * vrnRunSizes(vc).n, 100);
}

// An earlier record is freed first, so *slot must be null or hold a live record on entry.
void initMultiStartMemory(VR_context *vc, MultiStartData **slot)
{
    releaseRecord(slot);
    buildRecord(vc, slot);
}

void freeMultiStartMemory(VR_context *, MultiStartData **slot) { releaseRecord(slot); }

// The conditions are tried in order and the first that holds gives the message: a run that has
// used up its solves is reported as such even when its time is up too. Each stop goes through
// copyBack, while a return of 0 copies nothing.
int multiStartComplete(VR_context *vc, MultiStartData *ms, VR_context *stats, TimerBlock *timers)
{
    const VrnParams &o = vc->opt;
    const bool talk = o.outlev >= VR_OUTLEV_ITER_10;
    const char *text = nullptr;
    const int32_t term = o.ms_terminate;
    // In this mode only the count matters: the run ends without a message at the second solve, and
    // the other stop conditions are not looked at.
    if (vc->param_special_a == 1) {
        if (ms->num_solves < 2) return 0;
    } else if (ms->num_eval_failures >= ms->max_eval_failures) {
        text = "Multistart stopping, too many evaluation errors.\n";
    } else if (term == VR_MSTERMINATE_ANY && ms->num_solves > 0) {
        text = "Multistart stopping after first completed solve.\n";
    } else if (term == VR_MSTERMINATE_OPTIMAL && ms->optimal_found) {
        text = "Multistart stopping, found local optimal solution.\n";
    } else if (term == VR_MSTERMINATE_FEASIBLE && ms->feasible_found) {
        text = "Multistart stopping, found feasible solution estimate.\n";
    } else if (ms->num_solves >= o.ms_maxsolves) {
        text = "Multistart stopping, reached ms_maxsolves limit.\n";
    } else if (term == VR_MSTERMINATE_RULEBASED && ms->rule_fired) {
        text = "Multistart stopping, estimated low probability of finding unobserved solution.\n";
    } else if (msTimeUp(vc)) {
        // A best solve that ended with 0 keeps its code; any other is replaced here, before
        // copyBack hands the record to vc.
        if (ms->winner.status != 0)
            ms->winner.status = vc->ms_feasible_found ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
        text = "Multistart stopping, reached time limit.\n";
    } else if (vc->s.return_code == VR_RC_USER_TERMINATION) {
        text = "Multistart stopping, user callback termination.\n";
    } else {
        return 0;
    }
    if (talk && text != nullptr) vrn_printf(vc, "%s", text);
    copyBack(vc, *ms, stats, timers);
    return 1;
}

int parallelMultiStart(VR_context *vc, MultiStartData **slot, TimerBlock *timers, VR_context *stats,
                       const double *x0_obj)
{
    if (vc->opt.debug == VR_DEBUG_EXECUTION) vrn_printf(vc, "--- Debug: MS, entered parallelMultiStart\n");
    // Declared before buildRecord, so that the record is also freed when a later step leaves the
    // function early.
    struct Release {
        MultiStartData **slot;
        ~Release() { releaseRecord(slot); }
    } release{slot};
    vc->time_limit_hit = 0;
    vc->ms_feasible_found = 0;
    vc->opt.ms_maxsolves = msResolvedMaxSolves(vc);
    // The clustering test skips nothing while the repository is empty, so with filtering on, a
    // save count of 0 is raised to the number of solves before the repository is built.
    if (vc->opt.ms_initpt_cluster > 0 && vc->opt.ms_num_to_save == 0) vc->opt.ms_num_to_save = vc->opt.ms_maxsolves;
    buildRecord(vc, slot);
    MultiStartData &ms = **slot;
    if (vc->opt.outlev >= VR_OUTLEV_ITER_10) printPlan(vc);
    if (vc->ms_initpt_callback != nullptr) {
        vc->ms_initpt_callback(vc, ms.num_solves + 1, vc->app_x, vc->lambda, vc->ms_initpt_user_data);
        // buildRecord took its copy before the callback could change app_x; without this second
        // copy new start points would be centred on the old point.
        std::copy(vc->app_x, vc->app_x + ms.sz.n, ms.x_start.begin());
    }
    // A stop may hold already, for instance when the time is up or the callback led to a user
    // termination; then no solve starts.
    if (multiStartComplete(vc, &ms, stats, timers) == 0) {
        MsShared sh;
        sh.vc = vc;
        sh.ms = &ms;
        sh.x0Obj = x0_obj;
        runLoops(vc, sh);
        if (sh.logsOff) vc->opt.ms_outsub = VR_MS_OUTSUB_NONE;
        // After an internal error the completion test is left out, so no best solve is copied from
        // here.
        if (vc->s.return_code != VR_RC_INTERNAL_ERROR) multiStartComplete(vc, &ms, stats, timers);
    }
    vc->s.eval_state = VRN_STATE_DONE;
    return vc->s.return_code;
}

int msPuts(const char *text, void *link)
{
    const auto *l = static_cast<const MSLink *>(link);
    // The parent's options are read at each call, so setting ms_outsub to 0 there silences the
    // sub-instances from then on.
    if (l == nullptr || l->parent == nullptr || l->parent->opt.ms_outsub == 0 || l->log == nullptr ||
        l->parent->opt.outlev == 0)
        return 0;
    std::fputs(text, l->log);
    std::fflush(l->log);
    return 0;
}
