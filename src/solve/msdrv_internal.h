// What the entry of the solve driver's multistart shares with its passes.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "solve/msdrv.h"
#include "solve/multirun_common.h"

// State shared by all threads of one run.
struct MsShared {
    VR_context *vc = nullptr;
    MultiStartData *ms = nullptr;
    const double *x0Obj = nullptr;
    VrnStopFlag stop;
    int32_t counter = 1;     // deterministic solve numbers; under "msstartpt"
    int32_t refitsDone = 0;  // multiples of the update interval refitted; under "msstore"
    int32_t logsOff = 0;     // a per-solve log could not be opened (atomic)

    // The clustering test of a candidate, serialised with the stores, the
    // repository additions and the deterministic drawing.
    bool clusterTest(const double *x, const double *c, double obj);
    // Under "msstore": refits the logistic models when the stored start
    // points reached a multiple of the update interval not yet refitted.
    void refitIfDue();
    // Ends the run with code (an internal error stays).
    void fail(int code);
};

// The multistart's own time limit (CPU and wall slot 1 of vc's timers).
bool msTimeUp(VR_context *vc);
// One thread's set-up, passes and tear-down; `parallel`: inside the
// parallel region, sharing the passes out.
void multiStartRunLoop(MsShared &sh, int threads, int thread, bool parallel);
