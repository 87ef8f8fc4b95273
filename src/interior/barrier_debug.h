// The interior-point debug files (debug 1 with outlev >= 1): opened by the
// set-up of a fresh run, closed with the profile report when the solve's
// last run ends, when the set-up fails, or when the work is released while
// they are still open. They live in the work, which the driver frees
// between the runs of a restart: that release closes them without the
// report and the next set-up opens them again for appending.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/debug_profile.h"
#include "core/timers.h"

struct VR_context;
struct BarrierWork;

// Wall-clock slots of the subproblems and linear-system phases in the profile.
enum BarrierProfileSlot : int {
    BAR_PROF_NORMAL = 11,
    BAR_PROF_TANGENTIAL = 12,
    BAR_PROF_LS_MULTIPLIERS = 13,
    BAR_PROF_AUG_ANALYSE = 14,
    BAR_PROF_AUG_FACTOR = 15,
    BAR_PROF_AUG_SOLVE = 16,
    BAR_PROF_KKT_ANALYSE = 17,
    BAR_PROF_KKT_FACTOR = 18,
    BAR_PROF_KKT_SOLVE = 19,
    BAR_PROF_AUG_FORM = 48,
    BAR_PROF_KKT_FORM = 49,
};

// Times one phase on its wall-clock slot while the option debug is 1 and,
// given a counter, counts it once.
using BarrierProfileTimer = DebugProfileTimer;

// 1 when nothing is to be opened or every file opened; 0 on failure with
// return_code set (the files opened so far stay in the work until closed).
// append 1 (a restart) keeps what the earlier runs wrote.
int openBarrierDebugFiles(VR_context *vc, int append);
// Writes the profile report, closes every open file and clears the slots.
// Does nothing unless debug is 1, outlev >= 1 and some file is open.
void closeBarrierDebugFiles(VR_context *vc);
// Closes the files of w whatever the options now say (release path); the
// profile report is left out while a restart is pending.
void barrierDebugFilesRelease(VR_context *vc, BarrierWork *w);
// printf into the summary file ("vdbg_summIP.log") when it is open and
// debug is 1 with outlev >= 1.
void barrierDebugSummary(VR_context *vc, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

struct VrnLinsysStatusWords;
// The hooks of the barrier systems' linear solvers (VrnLinsysRawCodes
// words, data the instance): a back end's nonzero status of a phase
// becomes its lines in the summary file, in the wording of the system.
void barrierDebugAugStatus(void *vc, const VrnLinsysStatusWords &w);
void barrierDebugKktStatus(void *vc, const VrnLinsysStatusWords &w);
