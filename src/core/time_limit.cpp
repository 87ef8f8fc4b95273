#include "core/time_limit.h"

#include "core/context.h"
#include "core/timers.h"

namespace {

constexpr int kSolveSlot = 0;

bool reached(double elapsed, double limit) { return limit >= 0.0 && elapsed >= limit; }

}  // namespace

bool vrnSolveTimeUp(const VR_context *vc)
{
    if (vc == nullptr || vc->timers == nullptr) return false;
    // The wall clock is read first: it costs no system call, and it is the
    // limit most often set.
    if (reached(static_cast<double>(getElapsedTime(vc->timers, kSolveSlot)), vc->opt.maxtime_real)) return true;
    return reached(static_cast<double>(getElapsedTimeCPU(vc->timers, kSolveSlot)), vc->opt.maxtime_cpu);
}
