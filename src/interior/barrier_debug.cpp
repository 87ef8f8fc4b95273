// The interior-point debug files and their closing profile report.

#include "interior/barrier_debug.h"

#include <cstdarg>
#include <cstdio>

#include "core/context.h"
#include "core/debug_profile.h"
#include "core/output.h"
#include "core/timers.h"
#include "interior/barrier_work.h"
#include "interior/restoration_switch.h"
#include "vorano.h"

namespace {

// Slots run from 0 to 6. Six have a case of their own in debugFileName and the seventh, the
// direct-step file, is its default, so a new slot needs a case there as well as a larger count
// here.
constexpr int kNumDebugFiles = 7;
constexpr const char *kDashes = "---------------------------------------\n";

const char *debugFileName(int slot)
{
    switch (slot) {
    case BAR_DBG_SUMM: return "vdbg_summIP.log";
    case BAR_DBG_STEP: return "vdbg_stepIP.log";
    case BAR_DBG_BARRIER: return "vdbg_barrierIP.log";
    case BAR_DBG_NORMAL: return "vdbg_normalIP.log";
    case BAR_DBG_TANG: return "vdbg_tangIP.log";
    case BAR_DBG_PROFILE: return "vdbg_profileIP.log";
    default: return "vdbg_directIP.log";
    }
}

// Both options must hold. Opening, closing and summary lines test this on each call, so a change
// of the options in mid-run takes effect at once; barrierDebugFilesRelease skips the test so that
// open files still get closed.
bool tracing(const VR_context *vc) { return vc->opt.debug == VR_DEBUG_PROBLEM && vc->opt.outlev >= 1; }

bool anyOpen(const BarrierWork *w)
{
    for (std::FILE *f : w->log.debugFiles)
        if (f != nullptr) return true;
    return false;
}

// Without timers every time reads 0.0, so the report keeps its layout and its counters still
// print.
double wallTime(const VR_context *vc, int slot) { return vc->timers ? vc->timers->wall_sum[slot] : 0.0; }

// Formats the accumulated wall-clock sums and the counters into f and changes nothing in the
// instance. It needs an open file; barrierDebugFilesRelease checks that before the call.
void printProfile(const VR_context *vc, std::FILE *f)
{
    // Zero-filled, so that the buffer is a terminated string before the call that fills it.
    char release[128] = {0};
    VRN_get_release(static_cast<int>(sizeof release), release);
    std::fprintf(f, "%s (Barrier Algorithm)\n\n", release);
    printProfileCPUinfo(vc, &vc->cpu_info, f);
    std::fprintf(f, "Timing information\n%s", kDashes);
    printProfileCommonTimes(vc, f);
    std::fprintf(f, "Time solving Normal subproblem ........ %12.5f\n", wallTime(vc, BAR_PROF_NORMAL));
    std::fprintf(f, "Time solving Tangential subproblem .... %12.5f\n", wallTime(vc, BAR_PROF_TANGENTIAL));
    std::fprintf(f, "Time computing LS multipliers ......... %12.5f\n", wallTime(vc, BAR_PROF_LS_MULTIPLIERS));
    // The casts make the counters match %6d, whatever integer type they are stored in.
    std::fprintf(f, "Av Product time/count ................. %12.5f / %6d\n", wallTime(vc, VRN_WT_AV),
                 static_cast<int>(vc->num_av_products));
    std::fprintf(f, "ATv Product time/count ................ %12.5f / %6d\n", wallTime(vc, VRN_WT_ATV),
                 static_cast<int>(vc->num_atv_products));
    std::fprintf(f, "ATA Product time/count ................ %12.5f / %6d\n", wallTime(vc, VRN_WT_ATA),
                 static_cast<int>(vc->num_ata_products));
    std::fprintf(f, "Hv Product time/count ................. %12.5f / %6d\n", wallTime(vc, VRN_WT_HV),
                 static_cast<int>(vc->num_hv_products));
    const VrnSolveBlock &st = vc->s;
    // Each row ties a text to its timer slot and its counter. The formats reach fprintf through a
    // variable, where the compiler cannot check them against the arguments, so every text must
    // take exactly one double and then one int.
    const struct {
        const char *fmt;
        int slot;
        int32_t count;
    } kSystemRows[] = {
        {"AUG Form time/count ................... %12.5f / %6d\n", BAR_PROF_AUG_FORM, st.num_aug_forms},
        {"AUG Analyze time/count ................ %12.5f / %6d\n", BAR_PROF_AUG_ANALYSE, st.num_aug_factors},
        {"AUG Factorization time/count .......... %12.5f / %6d\n", BAR_PROF_AUG_FACTOR, st.num_aug_solves},
        {"AUG Backsolve time/count .............. %12.5f / %6d\n", BAR_PROF_AUG_SOLVE, st.num_aug_solves_b},
        {"KKT Form time/count ................... %12.5f / %6d\n", BAR_PROF_KKT_FORM, st.num_kkt_analyses},
        {"KKT Analyze time/count ................ %12.5f / %6d\n", BAR_PROF_KKT_ANALYSE, st.num_kkt_factors},
        {"KKT Factorization time/count .......... %12.5f / %6d\n", BAR_PROF_KKT_FACTOR, st.num_kkt_solves},
        {"KKT Backsolve time/count .............. %12.5f / %6d\n", BAR_PROF_KKT_SOLVE, st.num_kkt_solves_b},
    };
    for (const auto &row : kSystemRows) std::fprintf(f, row.fmt, wallTime(vc, row.slot), row.count);
    std::fprintf(f, "\nCounters\n%s", kDashes);
    const int iters = vc->num_iters;
    std::fprintf(f, "# Major Iterations (barrier) ..........%10d\n", iters);
    std::fprintf(f, "# Minor Iterations (barrier) ..........%10d\n", vc->num_bar_iters);
    std::fprintf(f, "# Global Phases (barrier) .............%10d\n", vc->s.num_global_phases);
    // The ratios print 0 rather than a division by zero when no iteration
    // ran.
    const float ratioBase = iters > 0 ? static_cast<float>(iters) : 1.0f;
    // The switch state may be absent; the report then shows 0 restoration iterations.
    const int restoration = vc->bar_switch_state != nullptr ? vc->bar_switch_state->restorationIters : 0;
    std::fprintf(f, "# Global Iterations (barrier) .........%10d\n", st.num_global_iters);
    std::fprintf(f, "%% Global Iterations (barrier) .........    %6.2f\n",
                 static_cast<float>(st.num_global_iters) / ratioBase);
    std::fprintf(f, "# Restoration Iterations (barrier) ....%10d\n", restoration);
    std::fprintf(f, "%% Restoration Iterations (barrier) ....    %6.2f\n", static_cast<float>(restoration) / ratioBase);
    std::fprintf(f, "# Hessian Perturbations (barrier) .....%10d\n", st.num_bar_perturbations);
    std::fprintf(f, "%s", kDashes);
}

}  // namespace

// Fills the empty slots of the work one by one and stops at the first file that cannot be opened.
// It reads the work without a null test, so the barrier work must exist before the call whenever
// the debug options are on.
int openBarrierDebugFiles(VR_context *vc, int append)
{
    if (!tracing(vc)) return 1;
    BarrierWork *w = barrierWork(vc);
    for (int slot = 0; slot < kNumDebugFiles; ++slot) {
        // A slot that is already open keeps its handle; opening it again would lose the first one.
        if (w->log.debugFiles[slot] != nullptr) continue;
        // The direct-step table exists only for the direct algorithm.
        if (slot == BAR_DBG_DIRECT && vc->algorithm_used != VR_ALG_BAR_DIRECT) continue;
        // A fresh run follows the outappend option; a restart always appends.
        w->log.debugFiles[slot] = openOutputFile(vc, debugFileName(slot), append ? 0 : 1, append);
        // The files opened before this one are not closed here; their slots stay set, so the
        // release path can still find and close them.
        if (w->log.debugFiles[slot] == nullptr) {
            vc->s.return_code = VR_RC_OPEN_FILE_ERR;
            return 0;
        }
    }
    // In append mode the build line is left out, because it belongs at the top of a fresh profile.
    if (append) return 1;
    // This handle cannot be null here: the loop returns on a failed open and passes over only the
    // direct-step slot.
    std::FILE *prof = w->log.debugFiles[BAR_DBG_PROFILE];
    printProfileBuildLine(prof);
    return 1;
}

// The report has to come before the closing loop, since it writes to one of the files that loop
// closes. A second call finds only null slots and does nothing.
void barrierDebugFilesRelease(VR_context *vc, BarrierWork *w)
{
    if (w->log.debugFiles[BAR_DBG_PROFILE] != nullptr && vc->bar_restart_state == 0) {
        printProfile(vc, w->log.debugFiles[BAR_DBG_PROFILE]);
        std::fflush(w->log.debugFiles[BAR_DBG_PROFILE]);
    }
    // Iterating by reference lets the loop clear the slot itself; with a copy the work would keep
    // pointers to closed files.
    for (std::FILE *&f : w->log.debugFiles) {
        if (f != nullptr) std::fclose(f);
        f = nullptr;
    }
}

void closeBarrierDebugFiles(VR_context *vc)
{
    // The null test guards the use of the work below, as a solve may end without barrier work.
    if (!tracing(vc) || vc->barrier_work == nullptr) return;
    BarrierWork *w = barrierWork(vc);
    if (anyOpen(w)) barrierDebugFilesRelease(vc, w);
}

// Formats straight into the file with the caller's arguments and does not flush; the line may stay
// in the stream's buffer until the tables flush or the file closes.
void barrierDebugSummary(VR_context *vc, const char *fmt, ...)
{
    if (!tracing(vc) || vc->barrier_work == nullptr) return;
    std::FILE *f = barrierWork(vc)->log.debugFiles[BAR_DBG_SUMM];
    if (f == nullptr) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
}
