// The solve driver's own multistart for continuous problems (and for
// mixed-integer ones under the mixed-integer SQP method): the problem is
// solved many times from different start points, each solve in a private
// sub-instance of kind 11 made from the instance, spread over OpenMP
// threads. The best result is kept by a fixed rule, every feasible result is
// offered to a repository of distinct feasible points
// (solve/msdrv_repository.h), candidate start points are filtered by a
// clustering model (solve/msdrv_cluster.h), and the run stops by the rule of
// ms_terminate, its time limits (ms_maxtime_cpu, ms_maxtime_real against
// timer slot 1), too many failed start-point evaluations, a user callback or
// an input error. The best solve, its errors and the summed counts are then
// copied into the instance.
//
// The solve path does not reach this driver (its multistart runs on the task
// engine, src/multistart); it is called directly, on an instance whose
// problem is prepared (arrays built, start point set) and whose multistart
// timers (CPU and wall slot 1) have been started.
//
// Concurrency: the record, the clustering record and the repository are
// touched only inside the driver's named critical sections; the clustering
// test runs under "msstore", the section of the stores, and so never
// alongside a store, a repository addition (which holds "msstore" inside
// "mssol") or, in a deterministic run, the drawing under "msstartpt" (which
// takes "msstore" too). No thread ever waits for another at a refit, and
// nothing unwinds out of the parallel region.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/context.h"
#include "vorano.h"
#include "solve/msdrv_cluster.h"
#include "solve/msdrv_repository.h"
#include "solve/multirun_common.h"

struct TimerBlock;

// num_solves and num_feasible are written inside "mssol" and read by the
// start-point sampler without it: both through msCount and msBump.
struct MultiStartData {
    int32_t num_trials = 0;       // passes that reached the solve stage
    int32_t num_solves = 0;       // completed sub-solves whose results were handled
    int32_t num_feasible = 0;     // of those, counted feasible
    std::vector<double> x_start;  // the centre for new start points
    int32_t optimal_found = 0, feasible_found = 0, rule_fired = 0;
    // The best solve: objective (initially the objective bound of the goal),
    // point, multipliers, values, objective gradient, errors and scales
    // (initially the largest errors), return code (initially -203).
    VrnBestRun winner;
    int32_t winner_solve = 0;       // num_solves when the best solve was kept
    int32_t winner_number = 0;      // the best solve's own solve number
    int32_t num_eval_failures = 0;  // the consecutive failures that stopped the run, else 0
    int32_t max_eval_failures = 3;
    VrnRunTotals totals;           // iterations and evaluations of the sub-solves
    float start_eval_time = 0.0f;  // wall seconds evaluating candidates in the instance
    MSREP *repository = nullptr;
    MSCluster *cluster = nullptr;
    VrnRunSizes sz;
};

inline int32_t msCount(const int32_t &count) { return std::atomic_ref<int32_t>(const_cast<int32_t &>(count)).load(); }
inline void msBump(int32_t &count) { std::atomic_ref<int32_t>(count).fetch_add(1); }

// The link of a thread's sub-instance: the output routine's user pointer and
// the creation user pointer (its user_params). The evaluation wrapper reads
// the first member.
struct MSLink {
    VR_context *parent;
    int32_t debug;
    int32_t outlev;
    std::FILE *log;
};

// The entry. *slot holds the record for the duration of the call and is
// cleared before return; timers is vc's timer record; the totals go into the
// statistics counters of `stats` (normally vc itself); *x0_obj is the
// objective at the instance's start point. Returns vc's return_code and
// leaves eval_state at 5. Allocation failures outside the threads unwind
// -503 to the caller's trap; inside them they end the run with -503.
int parallelMultiStart(VR_context *vc, MultiStartData **slot, TimerBlock *timers, VR_context *stats,
                       const double *x0_obj);
// Builds the record as the entry does (ms_maxsolves and ms_num_to_save as
// they stand), and releases it; *slot is cleared.
void initMultiStartMemory(VR_context *vc, MultiStartData **slot);
void freeMultiStartMemory(VR_context *vc, MultiStartData **slot);
// 1 when the run is finished (the best result then copied into vc and the
// totals into stats), else 0.
int multiStartComplete(VR_context *vc, MultiStartData *ms, VR_context *stats, TimerBlock *timers);
// The output routine of the sub-instances: the text goes to the link's log.
int msPuts(const char *text, void *link);

// A new start point into x [n]. failures: the caller's consecutive failed
// evaluations; state: the random state drawn from.
void generateNewStartPoint(VR_context *vc, const MultiStartData *ms, int32_t failures, uint32_t *state, double *x);

// ms_maxsolves as the run resolves it: a set value, else 8 in an internal
// subproblem, else min(10 n, 100).
int32_t msResolvedMaxSolves(const VR_context *vc);
