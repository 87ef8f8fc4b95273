// Timer slots: CPU slot 0 the continuous solve, 1 the whole multistart, 2 the
// whole VR_solve call / mixed-integer solve, 3 the multi-algorithm run, 4 the
// tuner run. Wall slots: 0 the solve, 1 the multistart, 2-4 function,
// gradient and Hessian evaluations, 5 the sum of all evaluations (added to
// directly, never started), 8 dense kernels, 9 dense factorisations, 10
// algorithm initialisation, 23 the mixed-integer solve, 33 multi-algorithm,
// 34-36 sparse products, 37 tuner, 39 presolve analysis, 40-41 AᵀA, 46 user
// callbacks; the others belong to the algorithm phases that use them.
#include "core/timers.h"

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>

namespace {

VrnTimeStamp cpuStamp()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    VrnTimeStamp t{static_cast<int64_t>(ru.ru_utime.tv_sec) + ru.ru_stime.tv_sec,
                   static_cast<int32_t>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec)};
    if (t.usec > 1000000) {
        t.usec -= 1000000;
        t.sec += 1;
    }
    return t;
}

VrnTimeStamp wallStamp()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return VrnTimeStamp{static_cast<int64_t>(tv.tv_sec), static_cast<int32_t>(tv.tv_usec)};
}

float elapsed(const VrnTimeStamp &start, const VrnTimeStamp &now)
{
    int64_t sec = now.sec - start.sec;
    int64_t usec = static_cast<int64_t>(now.usec) - start.usec;
    if (usec < 0) {
        usec += 1000000;
        sec -= 1;
    }
    return static_cast<float>(static_cast<float>(sec) + static_cast<float>(usec) * 1e-6f);
}

}  // namespace

void startTimerCPU(TimerBlock *timers, int slot) { timers->cpu_start[slot] = cpuStamp(); }

float getElapsedTimeCPU(const TimerBlock *timers, int slot)
{
    return elapsed(timers->cpu_start[slot], cpuStamp());
}

float stopTimerCPU(TimerBlock *timers, int slot)
{
    timers->cpu_sum[slot] += getElapsedTimeCPU(timers, slot);
    return timers->cpu_sum[slot];
}

void startTimer(TimerBlock *timers, int slot) { timers->wall_start[slot] = wallStamp(); }

float getElapsedTime(const TimerBlock *timers, int slot)
{
    return elapsed(timers->wall_start[slot], wallStamp());
}

float stopTimer(TimerBlock *timers, int slot)
{
    timers->wall_sum[slot] += getElapsedTime(timers, slot);
    return timers->wall_sum[slot];
}

int64_t MemoryUsageGetPeakRSS()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<int64_t>(ru.ru_maxrss) * 1024;  // Linux reports KiB
}

int64_t MemoryUsageGetCurrentRSS()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    long pages_total = 0, pages_resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages_total, &pages_resident);
    std::fclose(f);
    if (got != 2) return 0;
    return static_cast<int64_t>(pages_resident) * sysconf(_SC_PAGESIZE);
}

uint64_t MemoryUsageGetPeakRSS_Mb() { return static_cast<uint64_t>(MemoryUsageGetPeakRSS()) / 1000000u; }

uint64_t MemoryUsageGetCurrentRSS_Mb()
{
    return static_cast<uint64_t>(MemoryUsageGetCurrentRSS()) / 1000000u;
}
