// The parts both continuous methods share in their debug files: the
// processor block and the common timing rows of the profile report, the
// build line that starts a profile file, and the objective as the iteration
// tables show it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/context.h"
#include "core/timers.h"
#include "vorano.h"

struct VrnCpuInfo;

// "CPU information" and the processor's vendor, model, flags and math
// library branch, then an empty line.
void printProfileCPUinfo(const VR_context *vc, const VrnCpuInfo *cpu, std::FILE *f);
// The rows of the solve's total, evaluation, BLAS, LAPACK, presolve, load
// and set-up times, with their counts and shares of the solve's real time;
// flushed.
void printProfileCommonTimes(const VR_context *vc, std::FILE *f);
// The first line of a freshly opened profile file: build date, platform and
// compiler version.
void printProfileBuildLine(std::FILE *f);
// The solver problem's objective value obj as the iteration tables print
// it: unscaled when scaling is on and negated for a maximisation.
double debugTableObjective(const VR_context *vc, double obj);

// Times one phase on its wall-clock slot while the option debug is 1 and,
// given a counter, counts it once.
class DebugProfileTimer {
public:
    DebugProfileTimer(VR_context *vc, int slot, int32_t *counter = nullptr)
        : vc_(vc->opt.debug == VR_DEBUG_PROBLEM && vc->timers != nullptr ? vc : nullptr), slot_(slot)
    {
        if (vc_ == nullptr) return;
        startTimer(vc_->timers, slot_);
        if (counter != nullptr) ++*counter;
    }
    ~DebugProfileTimer() { stop(); }
    // Ends the frame early (once).
    void stop()
    {
        if (vc_ != nullptr) stopTimer(vc_->timers, slot_);
        vc_ = nullptr;
    }
    DebugProfileTimer(const DebugProfileTimer &) = delete;
    DebugProfileTimer &operator=(const DebugProfileTimer &) = delete;

private:
    VR_context *vc_;
    int slot_;
};
