// The active-set debug files and their closing profile report.

#include "active/as_debug.h"

#include <cstdarg>
#include <cstdint>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/debug_profile.h"
#include "core/output.h"
#include "core/timers.h"
#include "factor/linsys.h"
#include "vorano.h"

namespace {

// Opens the active-set debug files, routes trace lines to them and writes closing statistics
// before they are closed. The files live in one record on the context, made by openSlqpDebugFiles
// and freed by slqpDebugFilesRelease; writers look them up through slqpDebugFile, which returns
// null when there is none. Opening, tracing and the closing report need the problem debug level
// and an outlev of at least 1. The solver status callbacks share one formatter, and
// AsProfileSwitch moves the wall clock from one profile slot to another.
constexpr const char *kDashes = "---------------------------------------\n";
constexpr const char *kLpRule = "-----------------------------------------------------\n";

constexpr const char *kFileNames[AS_DBG_NUM_FILES] = {
    "vdbg_summAS.log", "vdbg_stepAS.log", "vdbg_lpAS.log", "vdbg_eqpAS.log", "vdbg_actsetAS.log", "vdbg_profileAS.log",
};

bool tracing(const VR_context *vc) { return vc->opt.debug == VR_DEBUG_PROBLEM && vc->opt.outlev >= 1; }

double wallTime(const VR_context *vc, int slot) { return vc->timers ? vc->timers->wall_sum[slot] : 0.0; }

double percent(double t, double total) { return total > 0.0 ? 100.0 * t / total : 0.0; }

// Extra LP iterations as a fraction of all LP iterations, 0 without any.
double share(int64_t part, int64_t total) { return total > 0 ? static_cast<double>(part) / total : 0.0; }

void printProfile(const VR_context *vc, std::FILE *f)
{
    char release[128] = {0};
    VRN_get_release(14, release);
    std::fprintf(f, "%s (Active-Set Algorithm)\n\n", release);
    printProfileCPUinfo(vc, &vc->cpu_info, f);
    std::fprintf(f, "Timing information\n%s", kDashes);
    printProfileCommonTimes(vc, f);
    const auto &s = vc->s;
    const double d = vc->timers ? getElapsedTime(vc->timers, VRN_WT_SOLVE) : 0.0;
    auto &aw = asWork(vc);
    // Each format takes a double, an int and a double in that order, so a new row must keep that
    // pattern; the count is cast to int below to match %6d.
    const struct {
        const char *fmt;
        int slot;
        int64_t count;
    } kSolveRows[] = {
        {"LP solve time/count ................... %12.5f / %6d  (%4.1f%% )\n", AS_PROF_LP, aw.stats.lpSolves},
        {"EQP solve time/count .................. %12.5f / %6d  (%4.1f%% )\n", AS_PROF_EQP, aw.stats.eqpSolves},
        {"IQP solve time/count .................. %12.5f / %6d  (%4.1f%% )\n", AS_PROF_QP, aw.stats.qpSolves},
    };
    for (const auto &row : kSolveRows) {
        const double t = wallTime(vc, row.slot);
        std::fprintf(f, row.fmt, t, static_cast<int>(row.count), percent(t, d));
    }
    // slqpAUGfactor passes these two slots to slqpLinsysFactor. Its dense QR branch returns before
    // that, so it adds no time here.
    std::fprintf(f, "Analyze time/count (MA27AD) ........... %12.5f / %6d\n", wallTime(vc, AS_PROF_AUG_ANALYSE),
                 static_cast<int>(s.num_aug_factors));
    std::fprintf(f, "Factorization time/count (MA27BD) ..... %12.5f / %6d\n", wallTime(vc, AS_PROF_AUG_FACTOR),
                 static_cast<int>(s.num_aug_solves));
    std::fprintf(f, "Time computing LS multipliers ......... %12.5f\n", wallTime(vc, AS_PROF_LS_MULTIPLIERS));
    std::fprintf(f, "Line search time ...................... %12.5f\n", wallTime(vc, AS_PROF_LINE_SEARCH));
    std::fprintf(f, "%s", kDashes);
}

void printLpTotals(const VR_context *vc, std::FILE *f)
{
    std::fprintf(f, "\n%s", kLpRule);
    auto &aw = asWork(vc);
    std::fprintf(f, "Total IQP subproblems               %8d\n", aw.stats.qpSolves);
    std::fprintf(f, "Total IQP iterations                %8d\n", static_cast<int>(aw.stats.qpIters));
    std::fprintf(f, "Total LP subproblems                %8d\n", aw.stats.lpSolves);
    std::fprintf(f, "Total LP iterations                 %8d\n", static_cast<int>(aw.stats.lpIters));
    std::fprintf(f, "Extra LP solves (penalty)           %8d\n", aw.stats.extraLpPenalty);
    std::fprintf(f, "Extra LP iters  (penalty) / percent %8d / %6.2f\n", static_cast<int>(aw.stats.extraLpItersPenalty),
                 share(aw.stats.extraLpItersPenalty, aw.stats.lpIters));
    std::fprintf(f, "Extra LP solves (cauchy)            %8d\n", aw.stats.extraLpCauchy);
    std::fprintf(f, "Extra LP iters  (cauchy)  / percent %8d / %6.2f\n", static_cast<int>(aw.stats.extraLpItersCauchy),
                 share(aw.stats.extraLpItersCauchy, aw.stats.lpIters));
    std::fprintf(f, "%s", kLpRule);
}

}  // namespace

// Returns 1 also when tracing is off, since nothing had to be opened. On a failure it returns 0
// with return_code set, and the files opened before it stay in the record until that is released.
int openSlqpDebugFiles(VR_context *vc)
{
    if (!tracing(vc)) return 1;
    if (vc->as_debug_files == nullptr) {
        // A failed allocation unwinds with -503.
        void *raw = nullptr;
        vrn_malloc(vc, &raw, sizeof(AsDebugFiles));
        vc->as_debug_files = static_cast<AsDebugFiles *>(raw);
    }
    std::FILE **files = vc->as_debug_files->files;
    for (int slot = 0; slot < AS_DBG_NUM_FILES; ++slot) {
        // A repeated call opens only the slots that are still empty, but writes the build line
        // once more.
        if (files[slot] != nullptr) continue;
        files[slot] = openOutputFile(vc, kFileNames[slot], 1, 0);
        if (files[slot] == nullptr) {
            vc->s.return_code = VR_RC_OPEN_FILE_ERR;
            return 0;
        }
    }
    printProfileBuildLine(files[AS_DBG_PROFILE]);
    return 1;
}

// Closes without writing any report. Slots may be null after a failed open, hence the test before
// fclose.
void slqpDebugFilesRelease(VR_context *vc)
{
    if (vc->as_debug_files == nullptr) return;
    for (std::FILE *&f : vc->as_debug_files->files) {
        if (f != nullptr) std::fclose(f);
        f = nullptr;
    }
    void *raw = vc->as_debug_files;
    vrn_free(&raw);
    vc->as_debug_files = nullptr;
}

// The reports read counters from the work record, so this must run while that still exists. Each
// file is tested by itself because the opening may have stopped halfway.
void closeSlqpDebugFiles(VR_context *vc)
{
    if (!tracing(vc) || vc->as_debug_files == nullptr) return;
    std::FILE **files = vc->as_debug_files->files;
    if (files[AS_DBG_PROFILE] != nullptr) {
        printProfile(vc, files[AS_DBG_PROFILE]);
        std::fflush(files[AS_DBG_PROFILE]);
    }
    if (files[AS_DBG_LP] != nullptr) {
        printLpTotals(vc, files[AS_DBG_LP]);
        std::fflush(files[AS_DBG_LP]);
    }
    slqpDebugFilesRelease(vc);
}

std::FILE *slqpDebugFile(const VR_context *vc, int slot)
{
    if (vc->as_debug_files == nullptr || slot < 0 || slot >= AS_DBG_NUM_FILES) return nullptr;
    return vc->as_debug_files->files[slot];
}

// A message is dropped silently when tracing is off or the summary file is not open, so callers
// need no test of their own.
void slqpDebugPrintf(VR_context *vc, const char *fmt, ...)
{
    if (!tracing(vc)) return;
    std::FILE *f = slqpDebugFile(vc, AS_DBG_SUMM);
    if (f == nullptr) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
}

namespace {

void rawCode(VR_context *vc, const char *system, int32_t phase, int64_t code)
{
    // PARDISO codes go through vrn_printf and need only the debug level; the codes of other
    // solvers go to the summary file, which also needs an outlev of at least 1.
    if (asWork(vc).shape.linsolver == VR_LINSOLVER_MKLPARDISO) {
        if (vc->opt.debug != VR_DEBUG_PROBLEM) return;
        const char *what = phase == VRN_LS_PHASE_ANALYSE  ? "ordering"
                           : phase == VRN_LS_PHASE_FACTOR ? "factorization"
                                                          : "backsolve";
        vrn_printf(vc, "Error detected during PARDISO %s: %d\n", what, static_cast<int>(code));
        return;
    }
    const char *routine = phase == VRN_LS_PHASE_ANALYSE  ? "MA57AD"
                          : phase == VRN_LS_PHASE_FACTOR ? "MA57BD"
                                                         : "MA57CDa";
    slqpDebugPrintf(vc, "%s: %s INFO[0]=%lld\n", routine, system, static_cast<long long>(code));
}

}  // namespace

// The untyped first argument is the context that slqpLinsysEnsure stores in rawCodes.data.
void slqpAugRawCode(void *vc, int32_t phase, int64_t code)
{
    rawCode(static_cast<VR_context *>(vc), "AUG", phase, code);
}
void slqpKktRawCode(void *vc, int32_t phase, int64_t code)
{
    rawCode(static_cast<VR_context *>(vc), "KKT", phase, code);
}

void slqpDebugIllConditioned(VR_context *vc)
{
    const ActiveWork *w = activeWork(vc);
    const AsAugSystem *a = w != nullptr ? w->aug : nullptr;
    // 0 is printed when no sparse solver has been made, as when only dense QR has run.
    const double pivot = a != nullptr && a->solver != nullptr ? vrnLinsysPivotThreshold(a->solver) : 0.0;
    slqpDebugPrintf(vc, "*** Ill-conditioned: pivot = %e, regularize_aug = %d\n", pivot,
                    asWork(vc).sys.augRegularizations);
}

// The from slot must be running on entry. Whether to time is decided once and kept in vc_, so the
// destructor undoes exactly what was done here even if the debug option changes in between.
AsProfileSwitch::AsProfileSwitch(VR_context *vc, int from, int to)
    : vc_(vc->opt.debug == VR_DEBUG_PROBLEM && vc->timers != nullptr ? vc : nullptr), from_(from), to_(to)
{
    if (vc_ == nullptr) return;
    // Stopped before the other slot starts, so the interval is not counted in both.
    stopTimer(vc_->timers, from_);
    startTimer(vc_->timers, to_);
}

// Hands the clock back at the end of the scope, so a nested switch must name the outer to slot as
// its from slot.
AsProfileSwitch::~AsProfileSwitch()
{
    if (vc_ == nullptr) return;
    stopTimer(vc_->timers, to_);
    startTimer(vc_->timers, from_);
}
