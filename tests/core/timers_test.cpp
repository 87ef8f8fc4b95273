/*
 * Times short sleeps and busy loops to check that start and stop pairs add up per slot, for wall
 * and for CPU time, and checks the memory figures for plausibility. Lower bounds sit below the
 * requested times to allow for clock granularity.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <ctime>

#include "core/timers.h"

namespace {

void busyWall(double seconds)
{
    // The seconds field is fixed at 0, so the argument must stay below 1; 0.02 becomes 20000000
    // ns.
    timespec ts{0, static_cast<long>(seconds * 1e9)};
    nanosleep(&ts, nullptr);
}

void busyCpu(double seconds)
{
    const clock_t end = clock() + static_cast<clock_t>(seconds * CLOCKS_PER_SEC);
    // volatile keeps the loop from being optimised away. It must burn cycles, as clock() does not
    // advance during sleep.
    volatile double x = 0;
    while (clock() < end) x = x + 1.0;
}

}  // namespace

TEST(Timers, StopAccumulatesIntervals)
{
    TimerBlock t{};
    startTimer(&t, 3);
    busyWall(0.02);
    const float first = stopTimer(&t, 3);
    EXPECT_GE(first, 0.015f);
    startTimer(&t, 3);
    busyWall(0.02);
    const float total = stopTimer(&t, 3);
    EXPECT_GE(total, first + 0.015f);
    EXPECT_EQ(t.wall_sum[3], total);
    EXPECT_EQ(t.wall_sum[4], 0.0f);  // slots are independent
}

TEST(Timers, CpuTimerMeasuresProcessTime)
{
    TimerBlock t{};
    startTimerCPU(&t, 0);
    busyCpu(0.05);
    const float running = getElapsedTimeCPU(&t, 0);
    EXPECT_GE(running, 0.03f);
    EXPECT_EQ(t.cpu_sum[0], 0.0f);  // reading does not accumulate
    EXPECT_GE(stopTimerCPU(&t, 0), running);
}

TEST(Timers, UnnormalisedStartStampStillGivesCorrectElapsedTime)
{
    // A start stamp whose microseconds reached exactly one second is kept
    // as it is; the difference must borrow correctly.
    TimerBlock t{};
    timeval now{};
    gettimeofday(&now, nullptr);
    t.wall_start[7].sec = now.tv_sec - 2;
    t.wall_start[7].usec = 1000000;  // stands for now.tv_sec - 1 exactly
    // With now at 250000 microseconds the difference is 2 s - 0.75 s = 1.25 s.
    const float e = getElapsedTime(&t, 7);
    const double expected = 1.0 + static_cast<double>(now.tv_usec) * 1e-6;
    EXPECT_NEAR(e, expected, 0.05);
}

TEST(Timers, MemoryUsageIsPlausible)
{
    EXPECT_GT(MemoryUsageGetPeakRSS(), 1 << 20);
    EXPECT_GT(MemoryUsageGetCurrentRSS(), 0);
    EXPECT_EQ(MemoryUsageGetPeakRSS_Mb(), static_cast<uint64_t>(MemoryUsageGetPeakRSS()) / 1000000u);
}
