// The multi-algorithm mode (algorithm 5): the four continuous algorithms
// run as four passes on private sub-instances, in order on one thread or
// shared out over the solve's threads, and the optimal run with the best
// objective is kept (else the best feasible, else the least infeasible) and
// copied into the instance with the summed counts. ma_terminate ends the mode
// after the first optimal, feasible or finished run; ma_maxtime_cpu and
// ma_maxtime_real bound the whole mode. With ma_outsub each pass writes its
// sub-instance's output to "vorano_ma_<pass + 1>.log".
#pragma once

#include <cstdint>
#include <vector>

#include "core/context.h"
#include "solve/multirun_common.h"

struct MultiAlgRecord {
    int32_t status = 1;
    int32_t passesStarted = 0;
    int32_t runsRecorded = 0;
    int32_t runsFeasible = 0;
    std::vector<double> startCopy;
    int32_t optimalFound = 0, feasibleFound = 0;
    VrnRunSizes sz;
    VrnBestRun best;
    VrnRunTotals totals;
    int32_t threads = 1;
    // Set (atomically) when a pass's log could not be opened: no pass opens
    // one any more, and ma_outsub becomes 0 after the passes.
    int32_t logsOff = 0;
};

// The number of passes: one per continuous algorithm.
constexpr int kMultiAlgPasses = 4;

// The whole mode, after the solve's start; results go into vc. Returns vc's
// return_code and leaves eval_state at 5. The record lives in *recordSlot
// while the mode runs.
int multiAlgSolve(VR_context *vc, MultiAlgRecord **recordSlot);

// The output routine of the mode's sub-instances.
int maPuts(const char *text, void *link);
