#include "core/time_limit.h"

#include "core/context.h"
#include "core/timers.h"

namespace {

constexpr int kSolveSlot = 0;

bool reached(double elapsed, double limit) { return limit >= 0.0 && elapsed >= limit; }

// The public solve starts the slot; a solve part run on its own (a record
// set up by hand, a routine called directly) has no clock running and is
// not limited.
bool started(const VrnTimeStamp &t) { return t.sec != 0 || t.usec != 0; }

}  // namespace

bool vrnSolveTimeUp(const VR_context *vc)
{
    if (vc == nullptr || vc->timers == nullptr) return false;
    const TimerBlock *t = vc->timers;
    // Both slots start together; the wall stamp (never 0 once taken) tells.
    if (!started(t->wall_start[kSolveSlot])) return false;
    // The wall clock is read first: it costs no system call, and it is the
    // limit most often set.
    if (reached(static_cast<double>(getElapsedTime(t, kSolveSlot)), vc->opt.maxtime_real)) return true;
    return reached(static_cast<double>(getElapsedTimeCPU(t, kSolveSlot)), vc->opt.maxtime_cpu);
}
