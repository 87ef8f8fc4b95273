// The shared parts of the continuous methods' profile reports.

#include "core/debug_profile.h"

#include "core/context.h"
#include "core/cpu_info.h"
#include "core/timers.h"
#include "vorano.h"

namespace {

constexpr const char *kDashes = "---------------------------------------\n";

// Accumulated seconds of one slot; an instance without timers reports 0, so the report can still
// be written.
double wallTime(const VR_context *vc, int slot) { return vc->timers ? vc->timers->wall_sum[slot] : 0.0; }

// Share of total in percent: 0.5 s of 2 s gives 25. A total of zero gives 0 instead of a division
// by zero.
double percent(double t, double total) { return total > 0.0 ? 100.0 * t / total : 0.0; }

// Wall-clock slot of the model load.
constexpr int kLoadSlot = 45;

}  // namespace

void printProfileCPUinfo(const VR_context *, const VrnCpuInfo *cpu, std::FILE *f)
{
    const VrnCpuInfo &c = *cpu;
    std::fprintf(f, "CPU information\n%s", kDashes);
    std::fprintf(f, "vendor: %s\nmodel:  %s\n", c.vendor, c.brand);
    // Only the vendor flag that holds gets a line; a processor of another vendor gets neither.
    if (c.is_intel) std::fprintf(f, "isIntel: %d\n", c.is_intel);
    if (c.is_amd) std::fprintf(f, "isAMD:   %d\n", c.is_amd);
    std::fprintf(f, "Number of processors = %d\nHyper threaded: %d\n", c.num_procs, c.hyper_threading);
    std::fprintf(f, "SSE:    %d\nSSE2:   %d\nSSE3:   %d\nSSE41:  %d\nSSE42:  %d\nAVX:    %d\nAVX2:   %d\n", c.sse,
                 c.sse2, c.sse3, c.sse41, c.sse42, c.avx, c.avx2);
    // Branch codes start at 1, so code k is named by entry k - 1: 1 is "off" and 10 is "AVX2". The
    // range test below must match the 14 entries; a code outside it, such as 0, is printed as a
    // bare number.
    static const char *const kBranch[] = {"off",        "auto",   "compatible",    "SSE2",     "SSE3",
                                          "SSSE3",      "SSE41",  "SSE42",         "AVX",      "AVX2",
                                          "AVX512_MIC", "AVX512", "AVX512_MIC_E1", "AVX512_E1"};
    if (c.mkl_branch >= 1 && c.mkl_branch <= 14)
        std::fprintf(f, "branch: %s (%d)\n", kBranch[c.mkl_branch - 1], c.mkl_branch);
    else
        std::fprintf(f, "branch: %d\n", c.mkl_branch);
    std::fprintf(f, "\n");
}

void printProfileCommonTimes(const VR_context *vc, std::FILE *f)
{
    // The solve is still running when the report is written: its time so far.
    const double d = vc->timers ? getElapsedTime(vc->timers, VRN_WT_SOLVE) : 0.0;
    // CPU slot 0 is the one the final statistics pair with VRN_WT_SOLVE. This figure stands beside
    // the real time only for comparison; the percentages below are shares of the real time d.
    const double cpu = vc->timers ? getElapsedTimeCPU(vc->timers, 0) : 0.0;
    std::fprintf(f, "Total solution time (real) ............ %12.5f  (CPU time = %8.3f)\n", d, cpu);
    // The evaluation total has a slot of its own and is not summed from the rows below it.
    const double ev = wallTime(vc, VRN_WT_EVAL_ALL);
    std::fprintf(f, "Total evaluation time ................. %12.5f           (%4.1f%% real time)\n", ev,
                 percent(ev, d));
    const double fc = wallTime(vc, VRN_WT_EVAL_FC), ga = wallTime(vc, VRN_WT_EVAL_GA);
    std::fprintf(f, "  Function/constraint eval time/count . %12.5f /%7d  (%4.1f%% )\n", fc, vc->num_fc_evals,
                 percent(fc, d));
    std::fprintf(f, "  Gradient/Jacobian eval time/count ... %12.5f / %6d  (%4.1f%% )\n", ga, vc->num_ga_evals,
                 percent(ga, d));
    // Both Hessian rows share one timer; a row without calls shows nothing.
    const double h = wallTime(vc, VRN_WT_EVAL_H);
    // When both kinds of call occurred, both rows show the same full time h, so their times and
    // percentages must not be added together. With 3 Hessian calls and no products, h appears in
    // the first row and 0 in the second.
    const double th = vc->num_h_evals > 0 ? h : 0.0, thv = vc->num_hv_evals > 0 ? h : 0.0;
    std::fprintf(f, "  Hessian evaluation time/count ....... %12.5f / %6d  (%4.1f%% )\n", th, vc->num_h_evals,
                 percent(th, d));
    std::fprintf(f, "  Hessian-vector eval time/count ...... %12.5f / %6d  (%4.1f%% )\n", thv, vc->num_hv_evals,
                 percent(thv, d));
    std::fprintf(f, "Internal evaluation time .............. %12.5f\n", wallTime(vc, VRN_WT_USER_CB));
    const double blas = wallTime(vc, VRN_WT_BLAS), lap = wallTime(vc, VRN_WT_DENSE_FACTOR);
    std::fprintf(f, "Total BLAS time ....................... %12.5f           (%4.1f%% )\n", blas, percent(blas, d));
    // The count is cast because the %7d conversion requires an int argument.
    std::fprintf(f, "Total LAPACK calls time/count . ....... %12.5f /%7d  (%4.1f%% )\n", lap,
                 static_cast<int>(vc->num_dense_factors), percent(lap, d));
    const double pre = wallTime(vc, VRN_WT_PRESOLVE);
    std::fprintf(f, "Presolve time ......................... %12.5f           (%4.1f%% )\n", pre, percent(pre, d));
    std::fprintf(f, "Load time ............................. %12.5f\n", wallTime(vc, kLoadSlot));
    std::fprintf(f, "Setup time ............................ %12.5f\n", wallTime(vc, VRN_WT_ALG_INIT));
    // Pushes the rows out of the stdio buffer now, so they can be read while the solve is still
    // running.
    std::fflush(f);
}

void printProfileBuildLine(std::FILE *f)
{
    // __DATE__ is the day this source file was compiled, so an incremental build that leaves it
    // alone keeps the earlier date.
    std::fprintf(f, "Built %s for Linux (x86 64-bit), gcc %d.%d\n", __DATE__, __GNUC__, __GNUC_MINOR__);
    std::fflush(f);
}

// Undoes the scaling first, then the sign change for maximisation. With a factor of 0.5, an obj of
// 10 becomes 20, and a maximisation shows -20.
double debugTableObjective(const VR_context *vc, double obj)
{
    if (vc->opt.scale != VR_SCALE_NEVER && vc->con_scale_factors != nullptr) {
        // The objective's factor sits just after those of the pre_num_cons constraints, so the
        // array needs pre_num_cons + 1 entries. A zero factor leaves obj undivided.
        const double s = vc->con_scale_factors[vc->pre_num_cons];
        if (s != 0.0) obj /= s;
    }
    return vc->obj_goal == VR_OBJGOAL_MAXIMIZE ? -obj : obj;
}
