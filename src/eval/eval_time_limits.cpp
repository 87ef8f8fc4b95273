// Time limits: the solve's own, and those of the runs that solve one
// problem several times (tuner, multi-algorithm mode, multistart). The
// checks of the enclosing runs read the enclosing instance's timers without
// stopping them and take no lock: the only write is time_limit_hit, which
// goes from 0 to 1 once, so concurrent checks agree.
#include <atomic>

#include "core/time_limit.h"
#include "core/timers.h"
#include "core/tuner_table.h"
#include "eval/eval.h"

namespace {

struct RunLimits {
    int cpuSlot;
    int wallSlot;
    double cpuLimit;
    double wallLimit;
    bool feasibleFound;
};

int check(VR_context *vc, const RunLimits &r)
{
    const double cpu = static_cast<double>(getElapsedTimeCPU(vc->timers, r.cpuSlot));
    const bool hit = cpu >= r.cpuLimit || static_cast<double>(getElapsedTime(vc->timers, r.wallSlot)) >= r.wallLimit;
    if (!hit) return 0;
    std::atomic_ref<int32_t>(vc->time_limit_hit).store(1);
    return r.feasibleFound ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
}

// CPU timer slots of the modes (the wall slots are named in core/timers.h).
constexpr int kCpuMultistart = 1;
constexpr int kCpuMultialg = 3;
constexpr int kCpuTuner = 4;

}  // namespace

int solveTimeLimitCode(const VR_context *vc)
{
    return vc->s.obj_term_active != 0 ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
}

int checkSolveTimeLimit(const VR_context *vc) { return vrnSolveTimeUp(vc) ? solveTimeLimitCode(vc) : 0; }

int checkTimeLimitTuner(VR_context *vc)
{
    const bool feasible =
        vc->tuner_state != nullptr && std::atomic_ref<int32_t>(vc->tuner_state->tuner_feasible_found).load() != 0;
    return check(vc, {kCpuTuner, VRN_WT_TUNER, vc->opt.tuner_maxtime_cpu, vc->opt.tuner_maxtime_real, feasible});
}

int checkTimeLimitMA(VR_context *vc)
{
    return check(vc, {kCpuMultialg, VRN_WT_MULTIALG, vc->opt.ma_maxtime_cpu, vc->opt.ma_maxtime_real,
                      std::atomic_ref<int32_t>(vc->ma_feasible_found).load() != 0});
}

int checkTimeLimitMS(VR_context *vc)
{
    return check(vc, {kCpuMultistart, VRN_WT_MULTISTART, vc->opt.ms_maxtime_cpu, vc->opt.ms_maxtime_real,
                      std::atomic_ref<int32_t>(vc->ms_feasible_found).load() != 0});
}
