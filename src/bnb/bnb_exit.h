// The return codes of the parallel branch and bound: the thread counts it
// runs with, the code it decides at the end of the search and the EXIT line
// it prints for it.
//
// The code is decided from the final record, after the best solution has
// been stored: the engine folds solutions that tasks published into stamps
// the clock never reached into the last record without calling the progress
// callback, so the instance's incumbent flag as the callback left it may be
// stale. An outcome therefore says whether the final pool holds a feasible
// solution, and that is what "with incumbent" means below.
#pragma once

#include <cstdint>

struct VR_context;

namespace vorano {

// Timer slots of the mixed-integer solve that the branch and bound reads and
// writes: CPU slot 2 the whole solve; wall slots 24 all node subproblems, 32
// strong branching (the serial engines use the same slots).
enum : int {
    kBnbCpuTotalSlot = 2,
    kBnbWallSubproblemSlot = 24,
    kBnbWallStrongBranchingSlot = 32,
};

// The instance's total real and CPU time of the mixed-integer solve; 0
// without a timer block.
double bnb_total_real_time(const VR_context *vc);
double bnb_total_cpu_time(const VR_context *vc);

struct BnbThreadCounts {
    long long tasks_per_time_stamp = 1;
    long long threads = 1;
    // The ms_numthreads every node relaxation gets.
    long long node_multistart_threads = 1;
};

// The counts from the options: mip_numthreads when >= 1; else with
// multistart on, one machine thread and the multistart gets ms_numthreads,
// numthreads or the automatic count; else numthreads or the automatic count.
// The automatic count is min(max(processors, 1), 8).
BnbThreadCounts choose_bnb_threads(const VR_context *vc, int processors);
// The count the banner reports: the larger of the two thread counts.
long long bnb_banner_threads(const BnbThreadCounts &counts);

// What the code is decided from once the machine has run and the best
// solution has been stored.
struct BnbOutcome {
    int run_result = 0;          // 1: a task ended with an internal error
    bool interrupted = false;    // the interrupt signal came
    // VR_RC_USER_TERMINATION: the node callback asked to stop;
    // VR_RC_CALLBACK_ERR: a constraint of the lazy-constraint callback was
    // refused.
    int termination_status = 0;
    bool out_of_memory = false;
    bool have_incumbent = false;  // the final pool's best solution is feasible
    long long processed_nodes = 0;
    double cpu_seconds = 0.0;   // the instance's total CPU time
    double real_seconds = 0.0;  // its total real time
};

// The first matching row of the branch and bound's code table: -600, -504,
// -503, then with an incumbent -404, -406, -401 or 0, without one -416, -411
// or -200. mip_maxnodes 0 means no node limit.
int decide_bnb_return_code(const VR_context *vc, const BnbOutcome &outcome);

// Prints the EXIT line of a mixed-integer code; 0 and -200 are worded by the
// convexity of the search (1 convex, 0 not determined, -1 non-convex).
void print_bnb_exit(VR_context *vc, int code, int convexity);

}  // namespace vorano
