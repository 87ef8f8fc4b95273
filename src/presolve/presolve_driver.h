// The single entry of the presolve, run once per solve before any
// algorithm: builds the presolved problem, runs the reductions in passes
// when the presolve is on, prints the presolve log and leaves the record and
// the maps for the evaluation transforms and the postsolve.
#pragma once

#include <cstdint>

struct VR_context;
struct Presolve;

// Wall timer slots of the reductions, reported by the statistics.
enum PresolveTimerSlot : int32_t {
    PSV_TIMER_FIXED = 50,
    PSV_TIMER_SING_CON = 51,
    PSV_TIMER_FORCING = 52,
    PSV_TIMER_SING_VAR = 53,
    PSV_TIMER_VAR_BND = 54,
    PSV_TIMER_VAR_COEFF = 55,
    PSV_TIMER_IMPLIED_COMP = 56,
    PSV_TIMER_SIMPLE_SUBST = 57,
    PSV_TIMER_SUBST = 58,
    PSV_TIMER_DUPLICATES = 59,
    PSV_TIMER_IMPLIED_EQ = 60,
};

// 1 to go on, or the negative return code with which the solve ends.
int32_t presolveAnalyze(VR_context *vc);

// The statistics table (presolve_dbg >= 1); with onlyNonZero, only the lines
// whose first counter is positive.
void printPresolveStats(VR_context *vc, int32_t onlyNonZero);
// Without constraints: a linear objective variable unbounded in its
// improving direction gives -300 (-301 with complementarity pairs).
int32_t checkUnbounded(VR_context *vc, Presolve *presolve);
// Terms of each constraint over kept variables (exact zeros of linear rows
// not counted).
void presolveCountCTerms(VR_context *vc, Presolve *presolve, int32_t *conTerms);
void setMissingColBuffer(VR_context *vc, Presolve *presolve, int32_t col, int32_t extra);
void setMissingRowBuffer(VR_context *vc, Presolve *presolve, int32_t row, int32_t extra);
void setMissingColRowBuffer(VR_context *vc, int32_t index, int32_t extra, int32_t **buffer, int32_t size);
// 1 when no buffer had to grow, else 0 after regrowing the copies.
int32_t checkMissingBuffers(VR_context *vc, Presolve *presolve);
void presolveAnalyzeClean(Presolve *presolve);
int64_t countNbJacobianNNZ(VR_context *vc, const struct SparseStorage *storage);
void resetPresolvePassStats(Presolve *presolve);
