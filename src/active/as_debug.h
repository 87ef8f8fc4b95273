// The active-set debug files (debug 1 with outlev >= 1): a summary file
// that the iteration's subproblem code also writes its trace lines into,
// the step, LP, EQP and active-set tables, and a profile file that receives
// the timing report when the method ends. The record hangs off the instance
// (as_debug_files) from the set-up of a solve to its exit.
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;

// Slots of the record, in the order the files are opened.
enum AsDebugSlot : int {
    AS_DBG_SUMM = 0,     // "vdbg_summAS.log"
    AS_DBG_STEP = 1,     // "vdbg_stepAS.log"
    AS_DBG_LP = 2,       // "vdbg_lpAS.log"
    AS_DBG_EQP = 3,      // "vdbg_eqpAS.log"
    AS_DBG_ACTSET = 4,   // "vdbg_actsetAS.log"
    AS_DBG_PROFILE = 5,  // "vdbg_profileAS.log"
    AS_DBG_NUM_FILES = 6,
};

struct AsDebugFiles {
    std::FILE *files[AS_DBG_NUM_FILES];
};

// Wall-clock slots of the method's profile rows.
enum AsProfileSlot : int {
    AS_PROF_LS_MULTIPLIERS = 13,
    AS_PROF_AUG_ANALYSE = 14,
    AS_PROF_AUG_FACTOR = 15,
    AS_PROF_KKT_ANALYSE = 17,
    AS_PROF_KKT_FACTOR = 18,
    AS_PROF_LP = 20,
    AS_PROF_EQP = 21,
    AS_PROF_LINE_SEARCH = 22,
    AS_PROF_QP = 38,
};

// 1 when nothing is to be opened (debug not 1, or outlev 0) or every file
// opened; 0 on failure with return_code set (-503 no record, -505 a file
// that could not be opened, named on standard error). A failure keeps the
// files opened so far in the record until closeSlqpDebugFiles.
int openSlqpDebugFiles(VR_context *vc);
// Writes the profile report and the LP totals, closes every file and frees
// the record. Does nothing unless debug is 1, outlev >= 1 and the record
// exists.
void closeSlqpDebugFiles(VR_context *vc);
// Closes the files and frees the record whatever the options now say,
// without a report (the release of the active-set work).
void slqpDebugFilesRelease(VR_context *vc);
// The open file of a slot, or null when the debug files are not open.
std::FILE *slqpDebugFile(const VR_context *vc, int slot);
// printf into the summary file when it is open.
void slqpDebugPrintf(VR_context *vc, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Hooks for the raw status words of the linear systems' back ends (data is
// the instance): the MA57 form writes its nonzero INFO(1) into the summary
// file, PARDISO its errors through the output routine at debug 1.
void slqpAugRawCode(void *vc, int32_t phase, int64_t code);
void slqpKktRawCode(void *vc, int32_t phase, int64_t code);
// The summary line of an augmented factor found ill-conditioned: the pivot
// threshold of its solver and the regularisations counted.
void slqpDebugIllConditioned(VR_context *vc);

// While it lives, a phase is timed in slot `to` in place of the running
// slot `from` (debug 1): the QP subproblem inside an LP solve.
class AsProfileSwitch {
public:
    AsProfileSwitch(VR_context *vc, int from, int to);
    ~AsProfileSwitch();
    AsProfileSwitch(const AsProfileSwitch &) = delete;
    AsProfileSwitch &operator=(const AsProfileSwitch &) = delete;

private:
    VR_context *vc_;
    int from_, to_;
};
