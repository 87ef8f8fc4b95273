// Thread set-up of a solve: how many threads the parallel parts may use, and
// the matching settings of the OpenMP runtime and the math library.
#pragma once

#include <cstdint>

struct VR_context;

// Decides and applies the thread counts once per instance. `setupFlag` is
// the instance's threads_initialised word (sub-instances inherit it and so
// leave the process settings alone). Fills the processor record first when
// the instance has none. Changes process-wide settings of the OpenMP runtime
// and the math library; call it on the thread of the public solve call,
// before any parallel region of the solve. Stores the count in num_threads.
void initThreading(VR_context *vc, int32_t *setupFlag);

// The number of threads an OpenMP parallel region gets now (at least 1).
int getNumThreads();

// The most threads any parallel region or library domain is asked for. The
// thread-count options take any positive integer, but the OpenMP runtime
// ends the process when it cannot create the team it was asked for (a count
// of INT_MAX, say); counts above this are used as this.
constexpr int32_t kVrnMaxThreads = 256;
// `requested` clamped to 1..kVrnMaxThreads.
int32_t vrnCapThreads(int64_t requested);

// What the set-up decides from the options and the problem, before it
// touches the runtime.
struct VrnThreadPlan {
    int32_t omp_threads;      // OpenMP thread count to set
    int32_t num_threads;      // threads in force for the solve
    int32_t mkl_threads;      // math library's global count
    int32_t blas_threads;     // BLAS domain count; 0 leaves it
    int32_t pardiso_threads;  // PARDISO domain count; 0 leaves it
    int32_t announce;         // 1: print the automatic-parallelism line
};

// 1 when a negative numthreads lets the solve use several threads.
int vrnAutoParallel(const VR_context *vc);
// The plan for `processors` processors; `runtimeDefault` is the thread count
// of a parallel region under the runtime's own default (used for
// numthreads 0).
VrnThreadPlan vrnPlanThreads(const VR_context *vc, int processors, int runtimeDefault);
// The reproducibility branch to set for the option cpuplatform, given the
// branch the math library chose itself and the processor's vendor and
// features.
int vrnChooseCbwrBranch(int cpuplatform, int autoBranch, int isAMD, int hasAVX, int hasAVX2);
