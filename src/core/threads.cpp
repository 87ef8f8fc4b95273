/*
 * Turns the thread options and the size of the problem into one plan, then applies it to the
 * OpenMP runtime and MKL. The plan is computed from its arguments alone, so initThreading measures
 * the processor and the runtime default first and changes process settings only afterwards. A tree
 * search or an outer loop that is parallel itself takes the threads, and the parts running inside
 * it are then held to one.
 */
#include "core/threads.h"

#include <omp.h>

#include <algorithm>

#include "core/context.h"
#include "core/cpu_info.h"
#include "core/output.h"
#include "core/params.h"
#include "mkl_service/mkl_service.h"

namespace {

// The mixed-integer engine runs its own parallel tree search.
bool mipEngineRuns(const VR_context *vc)
{
    const VrnParams &o = vc->opt;
    return vc->is_mip && vrnMipMethodOf(o) == VR_MIP_METHOD_BB;
}

// Wider than the test in ownParallelLoop: any ms_enable other than VR_MULTISTART_NO counts here,
// and so does a multistart inside the MISQP method.
bool multistartThreadsApply(const VR_context *vc)
{
    const VrnParams &o = vc->opt;
    return o.ms_enable != VR_MULTISTART_NO ||
           (o.mip_multistart != VR_MIP_MULTISTART_OFF && vrnMipMethodOf(o) == VR_MIP_METHOD_MISQP);
}

// The tuner, the multi-algorithm mode and multistart run their own loop.
bool ownParallelLoop(const VR_context *vc)
{
    const VrnParams &o = vc->opt;
    return o.tuner == VR_TUNER_ON || o.algorithm == VR_ALG_MULTI || o.ms_enable == VR_MULTISTART_YES;
}

}  // namespace

int getNumThreads()
{
    int count = 1;
#pragma omp parallel
    {
        // Only thread 0 writes the shared count, so the team does not race on it.
        if (omp_get_thread_num() == 0) count = omp_get_num_threads();
    }
    return count < 1 ? 1 : count;
}

int vrnAutoParallel(const VR_context *vc)
{
    const VrnParams &o = vc->opt;
    if (mipEngineRuns(vc)) return 1;
    if (!ownParallelLoop(vc)) {
        // The sum is formed in 64 bits so that two large counts cannot overflow; 6000 variables
        // and 4000 constraints just reach the threshold.
        const int64_t size = static_cast<int64_t>(vc->num_vars) + vc->num_cons;
        return size >= 10000 ? 1 : 0;
    }
    // The tuner, multi-algorithm or multistart loop: stay serial when the
    // user gave a thread count to a part that runs in parallel inside it.
    if (o.blas_numthreads != 0 && vc->blasoption_used > VR_BLASOPTION_VORANO) return 0;
    if (o.linsolver_numthreads != 0 && o.linsolver >= VR_LINSOLVER_MKLPARDISO) return 0;
    if (o.ms_numthreads != 0 && o.ms_enable != VR_MULTISTART_NO) return 0;
    if (o.conic_numthreads != 0 && o.bar_conic_enable != VR_BAR_CONIC_ENABLE_NONE) return 0;
    return 1;
}

int32_t vrnCapThreads(int64_t requested)
{
    return static_cast<int32_t>(std::clamp<int64_t>(requested, 1, kVrnMaxThreads));
}

VrnThreadPlan vrnPlanThreads(const VR_context *vc, int processors, int runtimeDefault)
{
    const VrnParams &o = vc->opt;
    const int p = std::max(processors, 1);
    VrnThreadPlan plan{};
    int n = 1;
    if (mipEngineRuns(vc)) {
        // The specific option wins over numthreads; a negative or zero numthreads falls through to
        // the processor count, so 16 processors give 8. n stays 1, which leaves num_threads and
        // mkl_threads at 1 while the tree search has the whole team.
        plan.omp_threads = vrnCapThreads(o.mip_numthreads > 0 ? o.mip_numthreads
                                         : o.numthreads > 0   ? o.numthreads
                                                              : std::min(p, 8));
        n = 1;
    } else {
        if (multistartThreadsApply(vc) && o.ms_numthreads > 0) {
            n = o.ms_numthreads;
        } else if (o.numthreads > 0) {
            n = o.numthreads;
        } else if (o.numthreads < 0) {
            // When automatic parallelism is refused, n stays 1 and nothing is announced.
            if (vrnAutoParallel(vc)) {
                n = std::min(p, 16);
                plan.announce = 1;
            }
        } else {
            n = runtimeDefault;
        }
        n = vrnCapThreads(n);
        plan.omp_threads = n;
    }
    plan.num_threads = n;
    plan.blas_threads = o.blas_numthreads > 0 ? vrnCapThreads(o.blas_numthreads) : 0;
    plan.pardiso_threads = o.linsolver_numthreads > 0 ? vrnCapThreads(o.linsolver_numthreads) : 0;
    // With n = 8, each thread of an outer loop gets a serial MKL instead of asking for 8 more;
    // without such a loop MKL may use all 8.
    plan.mkl_threads = (n > 1 && ownParallelLoop(vc)) ? 1 : n;
    return plan;
}

int vrnChooseCbwrBranch(int cpuplatform, int autoBranch, int isAMD, int hasAVX, int hasAVX2)
{
    const int automatic = std::min(autoBranch, 10);
    switch (cpuplatform) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 9;
    case 4: return 10;
    case 5: return 12;
    case -1:
        // Only -1 replaces an automatic choice of 2 on AMD: with AVX but no AVX2 it gives 9, while
        // an unlisted option value keeps 2.
        if (isAMD && autoBranch == 2) return hasAVX2 ? 10 : hasAVX ? 9 : 4;
        return automatic;
    default: return automatic;
    }
}

void initThreading(VR_context *vc, int32_t *setupFlag)
{
    // Done before the flag is tested, so an instance whose flag is already set still gets its
    // processor record.
    if (vc->cpu_info_filled == 0) {
        cpuStoreInfo(vc, &vc->cpu_info);
        vc->cpu_info_filled = 1;
    }
    int32_t localFlag = 0;
    // Without a flag from the caller the local one starts at 0, and the set-up runs on every such
    // call.
    if (setupFlag == nullptr) setupFlag = &localFlag;
    if (*setupFlag == 1) return;
    *setupFlag = 1;

    // One active level makes nested parallel regions run serially; switching off dynamic
    // adjustment keeps the runtime from shrinking teams by itself.
    omp_set_max_active_levels(1);
    omp_set_dynamic(0);
    // Must be measured before omp_set_num_threads below replaces the default. For any other
    // numthreads the planner never reads this value.
    const int runtimeDefault = vc->opt.numthreads == 0 ? getNumThreads() : 1;
    const VrnThreadPlan plan = vrnPlanThreads(vc, vc->cpu_info.num_procs, runtimeDefault);
    if (plan.announce) {
        if (plan.num_threads == 1)
            vrn_printf(vc, "Vorano using 1 thread.\n");
        else
            vrn_printf(vc, "Vorano using up to %d threads.\n", plan.num_threads);
    }
    omp_set_num_threads(plan.omp_threads);

    mkl_set_dynamic(0);
    const int autoBranch = mkl_cbwr_get_auto_branch();
    // Records the capped automatic branch, not the one set next; the two differ when cpuplatform
    // forces a branch.
    vc->cpu_info.mkl_branch = std::min(autoBranch, 10);
    mkl_cbwr_set(vrnChooseCbwrBranch(vc->opt.cpuplatform, autoBranch, vc->cpu_info.is_amd,
                                     vc->cpu_info.avx, vc->cpu_info.avx2));
    // A domain count takes precedence over the global MKL count set below, so 0 is skipped to let
    // the domain follow that count.
    if (plan.blas_threads > 0) mkl_domain_set_num_threads(plan.blas_threads, MKL_DOMAIN_BLAS);
    if (plan.pardiso_threads > 0) mkl_domain_set_num_threads(plan.pardiso_threads, MKL_DOMAIN_PARDISO);
    mkl_set_num_threads(plan.mkl_threads);
    vc->num_threads = plan.num_threads;
}
