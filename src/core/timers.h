// Per-instance CPU and wall-clock timers addressed by slot number.
#pragma once

#include <cstdint>

constexpr int VRN_NUM_CPU_TIMERS = 6;
constexpr int VRN_NUM_WALL_TIMERS = 61;

struct VrnTimeStamp {
    int64_t sec;
    int32_t usec;
};

struct TimerBlock {
    VrnTimeStamp cpu_start[VRN_NUM_CPU_TIMERS];
    VrnTimeStamp wall_start[VRN_NUM_WALL_TIMERS];
    float cpu_sum[VRN_NUM_CPU_TIMERS];
    float wall_sum[VRN_NUM_WALL_TIMERS];
};

// Well-known slots (see the slot table in timers.cpp).
enum VrnWallSlot : int {
    VRN_WT_SOLVE = 0,
    VRN_WT_MULTISTART = 1,
    VRN_WT_EVAL_FC = 2,
    VRN_WT_EVAL_GA = 3,
    VRN_WT_EVAL_H = 4,
    VRN_WT_EVAL_ALL = 5,
    VRN_WT_BLAS = 8,
    VRN_WT_DENSE_FACTOR = 9,
    VRN_WT_ALG_INIT = 10,
    VRN_WT_MIP = 23,
    VRN_WT_MULTIALG = 33,
    VRN_WT_AV = 34,
    VRN_WT_ATV = 35,
    VRN_WT_HV = 36,
    VRN_WT_TUNER = 37,
    VRN_WT_PRESOLVE = 39,
    VRN_WT_ATA = 40,
    VRN_WT_ATA_NNZ = 41,
    VRN_WT_USER_CB = 46,
};

void startTimerCPU(TimerBlock *timers, int slot);
float getElapsedTimeCPU(const TimerBlock *timers, int slot);
float stopTimerCPU(TimerBlock *timers, int slot);
void startTimer(TimerBlock *timers, int slot);
float getElapsedTime(const TimerBlock *timers, int slot);
float stopTimer(TimerBlock *timers, int slot);

// Diagnostics: process memory in bytes (peak from the resource usage record,
// current from the task information; 0 when it cannot be read).
int64_t MemoryUsageGetPeakRSS();
int64_t MemoryUsageGetCurrentRSS();
uint64_t MemoryUsageGetPeakRSS_Mb();
uint64_t MemoryUsageGetCurrentRSS_Mb();
