// The solve's own time limits, maxtime_cpu and maxtime_real, read against
// the solve timers (CPU and wall slot 0, started by the public solve; a
// slot never started limits nothing).
//
// The iteration's stop test is not the only place that must look: the
// preparation, the presolve, the set-up of the algorithm and its first
// factorisation grow with the problem and can take many seconds on their
// own, so each stage asks before it starts and the long loops inside them
// ask every so often (VrnTimePoll). What the solve then ends with (-401 or
// -411, by the feasibility of the current point) is decided by the caller.
#pragma once

#include <cstdint>

struct VR_context;

// True once either limit has been reached. A negative limit is an illegal
// value that the option repair resets before the algorithm starts; until
// then it limits nothing.
bool vrnSolveTimeUp(const VR_context *vc);

// A clock reading every `every` calls of due() from a loop whose single
// pass is cheap: the loop stays as fast as without the check, and a limit is
// still noticed within a few milliseconds. The first call reads the clock.
class VrnTimePoll {
public:
    VrnTimePoll(const VR_context *vc, int64_t every) : vc_(vc), every_(every > 0 ? every : 1) {}
    // True when the limit has been reached (read at this call).
    bool due()
    {
        if (--left_ > 0) return false;
        left_ = every_;
        return vrnSolveTimeUp(vc_);
    }

private:
    const VR_context *vc_;
    int64_t every_;
    int64_t left_ = 1;
};
