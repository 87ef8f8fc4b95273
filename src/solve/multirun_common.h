// What the option tuner and the multi-algorithm mode share: the link record
// of their sub-instances, the problem sizes of a run, the best run kept so
// far, the run totals, the classification of a run's code, the reset of a
// sub-instance's start data and the copy of the best run into the instance.
//
// Both modes solve one problem many times in private sub-instances through
// the public solve, one sub-instance per thread; these pieces take no lock
// and the callers hold their own critical sections around the shared writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/context.h"

// The user pointer of a run's sub-instance: its output routine writes to
// `stream`, and its evaluation wrapper finds the enclosing instance through
// the first member (the wrapper reads only that).
struct SubSolveLink {
    VR_context *vc;  // the instance that runs the mode
    int32_t debug;
    int32_t outlev;
    FILE *stream;  // the run's log, null when none is open
};

// Sizes of a run: n variables, m constraint values (residuals for a
// least-squares problem with residuals), and the multiplier length.
struct VrnRunSizes {
    int32_t n = 0;
    int32_t m = 0;
    int32_t nLambda = 0;
    bool residuals = false;
};
VrnRunSizes vrnRunSizes(const VR_context *vc);

// A flag that several threads read without a lock and that only goes from
// 0 to 1 while a mode runs (time_limit_hit, the feasible-found flags).
inline void vrnRaiseFlag(int32_t &flag) { std::atomic_ref<int32_t>(flag).store(1, std::memory_order_release); }
inline bool vrnFlagRaised(int32_t &flag) { return std::atomic_ref<int32_t>(flag).load(std::memory_order_acquire) != 0; }

// The best run of a mode so far. Made with the sizes of the run so that
// keeping a run never allocates.
struct VrnBestRun {
    double obj = 0.0;
    std::vector<double> x, lambda, c, objgrad;
    double feasErr = 0.0, feasScale = 1.0, optErr = 0.0, optScale = 1.0;
    int32_t status = VR_RC_INFEASIBLE;
};
// Sizes the arrays (zeros) and sets the starting values: the objective
// bound of the goal, the largest errors, status -200. Unwinds -503 on vc.
void vrnBestRunInit(VR_context *vc, const VrnRunSizes &sz, VrnBestRun &best);

// The errors of a finished run as its sub-instance reports them.
struct VrnRunErrors {
    double absFeas, relFeas, absOpt, relOpt;
};
VrnRunErrors vrnRunErrorsUnknown();
VrnRunErrors vrnRunErrorsOf(VR_context *sub);

// A run's result, as read back from its sub-instance.
struct VrnRunResult {
    int32_t status = 0;
    double obj = 0.0;
    const double *x = nullptr;
    const double *lambda = nullptr;
    const double *c = nullptr;
    VrnRunErrors err{};
};
// Keeps the run in best: objective, point, multipliers, values, the
// sub-instance's objective gradient and feasibility scale, the errors and
// the optimality scale, the status.
void vrnBestRunKeep(VR_context *sub, const VrnRunSizes &sz, const VrnRunResult &run, VrnBestRun &best);

// Whether a run's code alone marks its point feasible: -199..0, -409..-400
// and -300.
bool vrnFeasibleCode(int32_t status);
// The sub-instance's feasibility tolerance: min(feastol x feas_error_scale,
// feastol_abs).
double vrnRunFeasTol(const VR_context *sub);
// Whether an objective is strictly better for the goal of vc.
bool vrnBetterObjective(const VR_context *vc, double candidate, double best);

// The seven counts summed over all runs, and the evaluation time.
struct VrnRunTotals {
    int32_t iters = 0, minor = 0, cg = 0, fc = 0, ga = 0, h = 0, hv = 0;
    float evalTime = 0.0f;
};
void vrnRunTotalsAdd(VrnRunTotals &t, VR_context *sub);

// Resets the sub-instance's start data from vc before a later run on it:
// the start point, the given marks, the multipliers and their start, the
// two no-start flags.
void vrnResetRunStart(const VR_context *vc, VR_context *sub);

// The options of a run before its own settings: the defaults, then vc's
// non-default options and its thread and evaluation settings; the run's
// time limits are the solve's, cut to what is left of the mode's limits
// (CPU slot cpuSlot, wall slot wallSlot of vc's timers); the run starts no
// multistart, data or derivative check, or CSV report. Returns the first
// failing setter's code, else 0.
int vrnRunBaseOptions(VR_context *vc, VR_context *sub, int cpuSlot, int wallSlot, double cpuLimit, double wallLimit);

// Copies the mode's best run into vc (return code, objective, point,
// multipliers, values or residuals, objective gradient, errors and scales)
// and the totals into the statistics. With no run recorded, vc keeps the
// start point (startCopy) and the errors measured there; only the code
// changes.
void vrnCopyBestRun(VR_context *vc, const VrnRunSizes &sz, const VrnBestRun &best, const VrnRunTotals &totals,
                    int64_t runsRecorded, const std::vector<double> &startCopy);

// The output routine of runs: writes and flushes text to the link's stream
// when there is one, enabled (the mode's outsub option of the enclosing
// instance is not 0) and the enclosing instance's outlev is not 0.
int vrnRunPuts(const char *text, const SubSolveLink *link, int32_t outsub);

// The shared stop flag of a run loop, read and written by every thread.
class VrnStopFlag {
public:
    void raise() { flag_.store(1, std::memory_order_seq_cst); }
    bool raised() const { return flag_.load(std::memory_order_seq_cst) != 0; }

private:
    std::atomic<int32_t> flag_{0};
};

// One thread's part of a mode: its link, its sub-instance (a copy of vc's
// problem of the given kind) and its work vectors. Nothing here throws: a
// sub-instance that cannot be made leaves ready() false.
class VrnStopFlag;
class VrnRunThread {
public:
    // markFailed sets vc's return code to -600 inside the mode's critical
    // section; a failure also raises the stop flag.
    using FailMark = void (*)(VR_context *vc);
    VrnRunThread(VR_context *vc, const VrnRunSizes &sz, VrnPutsFn puts, int32_t kind, int32_t copyTypes,
                 VrnStopFlag &stop, FailMark markFailed) noexcept;
    ~VrnRunThread();
    VrnRunThread(const VrnRunThread &) = delete;
    VrnRunThread &operator=(const VrnRunThread &) = delete;

    bool ready() const { return sub_ != nullptr; }
    // Runs work unless the loop stopped; whatever it throws is a failure of
    // the mode. The run's log is closed afterwards.
    template <class Work>
    void guarded(Work &&work) noexcept;
    void fail() noexcept;
    VR_context *sub() const { return sub_; }
    SubSolveLink &link() { return link_; }
    // Before a run: the start data of vc again when this thread ran before.
    void resetStart() const;
    // Solves the sub-instance once and reads back its code, objective, point
    // and multipliers into run (errors left unknown).
    void solve(VrnRunResult &run);
    // After a run that was not cut: the errors and the constraint values.
    void readErrors(VrnRunResult &run);
    void closeLog() noexcept;

private:
    VR_context *vc_;
    VrnRunSizes sz_;
    VrnStopFlag &stop_;
    FailMark markFailed_;
    SubSolveLink link_{};
    VR_context *sub_ = nullptr;
    std::vector<double> x_, lambda_, c_;
    bool ranBefore_ = false;
};

template <class Work>
void VrnRunThread::guarded(Work &&work) noexcept
{
    if (stop_.raised() || !ready()) return;
    try {
        work();
    } catch (...) {
        fail();
    }
    closeLog();
}

// The CPU slots of the modes' whole-run timers (the wall slots are in
// core/timers.h).
constexpr int kVrnCpuMultialg = 3;
constexpr int kVrnCpuTuner = 4;
