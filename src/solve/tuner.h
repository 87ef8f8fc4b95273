// The option tuner: one problem solved once per combination of option
// values, in private sub-instances spread over the solve's threads; the best
// run is kept (the fastest optimal one, else the best feasible one, else the
// least infeasible one) and copied into the instance with the summed counts.
//
// The options tuned come from a tuner file the user loaded (the table
// core/tuner_table.h that the reader filled) or from the built-in sets,
// chosen from the problem class and the options the user left automatic.
// Combination a (0 <= a < K) is a mixed-radix number: option i takes value
// index (a / stride_i) % count_i, option 0 changing fastest. Run numbers shown
// to the user are a + 1.
//
// Reports (screen through vrn_printf, the summary log and CSV summary, the
// per-run logs) are tuner_report.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/context.h"
#include "core/tuner_table.h"
#include "solve/multirun_common.h"

// The tuner's record for one tuner solve, held in tuner_arg_block while it
// runs.
struct TunerRunRecord {
    int32_t status = 1;        // 1 runs go on, 2 all done
    int64_t combinations = 1;  // K
    int64_t runsRecorded = 0;  // runs passed to tunerStoreLocalOptimum
    int64_t runsFeasible = 0;
    std::vector<double> startCopy;
    int32_t optimalFound = 0, feasibleFound = 0;
    VrnRunSizes sz;
    VrnBestRun best;
    double bestCpuTime = -1.0, bestRealTime = -1.0;
    int64_t bestRunNumber = 0;
    VrnParams bestOptions{};  // owns its texts
    bool bestOptionsStored = false;
    VrnRunTotals totals;
    double bestRelaxBnd = 0.0, bestAbsGap = 0.0, bestRelGap = 0.0;
    int32_t bestNodes = 0, bestMipSolves = 0;
    // Values a sub-instance refused, reported once each (option x value).
    std::vector<char> refusalNoted;
    int32_t threads = 1;
    // Set (atomically) when a per-run log could not be opened: no thread
    // opens one any more, and tuner_outsub becomes 0 after the loop.
    int32_t runLogsOff = 0;
    FILE *summaryLog = nullptr;
    FILE *csvFile = nullptr;
};

// Makes the record in *recordSlot (released by tunerRecordDestroy) and,
// unless a tuner file is loaded, the built-in option table. 0, or -1 after
// the combination-count error (VR_RC_TUNER_COMBINATIONS in return_code, the
// two-line message printed). Unwinds -503 when out of memory.
int initTunerMemory(VR_context *vc, TunerRunRecord **recordSlot);
void tunerRecordDestroy(TunerRunRecord **recordSlot);

// Fills vc's tuner table with the built-in set of the problem class
// (continuous or mixed-integer) and zeroes every value's statistics. Makes
// the table when vc has none (unwinds -503).
void tunerBuildDefaultSet(VR_context *vc);

// Value index of tuned option i in combination a.
int64_t tunerValueIndex(const TunerState &t, int i, int64_t a);
// Whether tuned option `name` with value v is left out under algorithm code
// alg: "bar_" names for the active-set codes 3 and 4, "act_" names for the
// interior-point codes 1 and 2, linsolver 1, and (only when setting options,
// forStatistics false) hessopt 4 or 5 under codes 1 and 4.
bool tunerSkipsOption(const char *name, int32_t alg, double v, bool forStatistics);
// The algorithm code of combination a: the value of the last tuned option
// when it is the algorithm, else fallback.
int32_t tunerAlgorithmOf(const TunerState &t, int64_t a, int32_t fallback);

// Gives sub the options of combination a and *algorithm its algorithm code.
// 1 when the combination need not run: it sets what its predecessor set
// (the record is marked all done when a is the last), or the sub-instance
// refused one of its values (reported once on vc); else 0. The report is
// printed inside the critical section "tunerprint".
int tunerSetSubproblemOptions(VR_context *vc, VR_context *sub, TunerRunRecord *record, int64_t a, int32_t *algorithm);

// The whole tuner solve, after the solve's start; results go into vc.
// Returns vc's return_code and leaves eval_state at 5.
int tunerSolve(VR_context *vc, TunerRunRecord **recordSlot);

// ---- reports (tuner_report.cpp) ---------------------------------------------

// Whether the branch-and-bound tables apply: an integer model not solved by
// the mixed-integer SQP method.
bool tunerBranchAndBound(const VR_context *vc);
// Opening lines and table headers (screen, and the summary files when open).
void tunerPrintOpening(VR_context *vc, const TunerRunRecord &record);
// Opens the summary log and the CSV summary with their titles.
void tunerOpenSummaries(VR_context *vc, TunerRunRecord &record);
void tunerCloseSummaries(TunerRunRecord &record);
// One run's row on the screen and in both summaries.
struct TunerRunRow {
    int64_t run;  // a + 1
    int32_t status;
    double obj;
    double absFeas, absOpt;
    int32_t fcEvals;
    double realTime;
    double relaxBnd, relGap;
    int32_t nodes;
};
void tunerPrintRow(VR_context *vc, const TunerRunRecord &record, const TunerRunRow &row);
// The final report after the best run was copied (tunerComplete).
void tunerPrintReport(VR_context *vc, const TunerRunRecord &record);
// The per-run log "vorano_tuner_<run>.log" into link (null stream and the
// message when it cannot be opened; per-run logs are then switched off).
void tunerOpenRunLog(VR_context *vc, TunerRunRecord &record, SubSolveLink *link, int64_t run);

// The output routine of tuner sub-instances.
int tunerPuts(const char *text, void *link);
