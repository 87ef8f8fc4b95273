// Switching between the main phase of the interior-point method and its
// feasibility-restoration phase. A switch is a restart: the run ends with
// bar_restart_state set, the solve driver runs the method again and the
// set-up builds the start that bar_phase asks for.
//
// In the restoration phase every general constraint carries penalty
// variables (interior/penalty_barrier.h), the objective is switched off
// (bar_relax_active) and replaced by a proximal term around the point where
// the switch happened (interior/restoration_prox.h). When the unrelaxed rows
// have become consistent the method switches back and starts the main
// phase from the restoration end point. At most kMaxRestorations
// restoration phases run in one solve.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

constexpr int32_t kMaxRestorations = 10;

// Where the blocks of a primal vector lie (a run's layout, kept with a
// saved point so that the next run, whose layout differs, can read it).
struct BarrierSwitchLayout {
    int32_t dim = 0;
    int32_t numX = 0;        // x block
    int32_t numSlacks = 0;   // inequality slacks after it
    int32_t numConeVars = 0;
    int32_t ownBounds = 0;   // bound slacks of the solver variables' bounds
    int32_t numPenRows = 0;  // then the penalty variables' bound slacks
    int32_t numRelax = 0;    // then two per relaxation variable
};

// What the switches keep from one run to the next: the driver frees the
// run's work in between. Owned by the instance (vc->bar_switch_state),
// made at the first switch of a solve, destroyed when the solve ends.
struct BarrierSwitchState {
    int64_t capacity = 0;
    double *proxCenter = nullptr;   // [capacity] primal iterate at the switch into restoration
    double *restoreEndX = nullptr;  // [capacity] primal iterate at the end of the last restoration
    BarrierSwitchLayout centre, end;
    double *proxDiag = nullptr;  // [n] diagonal weights of the proximal term
    double *proxDiff = nullptr;  // [n] x - centre
    double proxWeight = 0.0, proxScale = 1.0;
    // The main phase's settings, put back when restoration ends.
    double savedPenalty = 0.0, savedPenaltyLow = 0.0;
    int32_t savedFeasible = 0, savedPenaltycons = 0, savedMurule = 0, savedRelaxcons = 0;
    int32_t inRestoration = 0;   // the settings above are out (bar_relaxcons changed)
    int32_t mainItersAtSwitch = 0;  // main-phase iterations before the last switch in
    double switchFeasError = 0.0;   // feas_error at the switch in
    int32_t switchStreak = 0;       // consecutive iterations that met the switch conditions
    int32_t restorationIters = 0;   // accepted iterations of all restoration phases of the solve
    // Measures of the unrelaxed rows (those without the penalty terms).
    double *origCons = nullptr;  // [origLen]
    int64_t origLen = 0;
    double origInfeas = 0.0, origInfeasPrev = 0.0, origInfeasLin = 0.0;
    // With complementarity pairs: the sum of their products at the point and
    // its linearisation along the last accepted step.
    double origCompl = 0.0, origComplLin = 0.0;
    // Row-long work of the switch tests (the predicted and linearised row
    // values, the penalty terms), sized by each run's set-up.
    double *rowWork = nullptr;
    int64_t rowWorkLen = 0;
};

// The state of vc, made empty when absent; its release at the end of a
// solve puts back the option value a restoration changed.
BarrierSwitchState *switchState(VR_context *vc);
void switchStateDestroy(VR_context *vc);

// Start bookkeeping, at the end of every set-up: the pending restart or
// switch has been built, so bar_restart_state and the main-mode request are
// cleared; a requested switch into restoration becomes the restoration
// phase (one more switch counted), a fresh start or a return from
// restoration becomes the main phase with no streak; the phase counters and
// the stall count start again. A new start point (phase 7) keeps its phase.
void switchInitialize(VR_context *vc, BarrierWork *w);

// After a step (vc->bar_vec_trial at length w->search.stepLength): 1 when
// the main phase stops making progress on feasibility and restoration is to
// begin. Counts the streak of qualifying iterations.
int switchToRestorationCheck(VR_context *vc, BarrierWork *w);

// In the restoration phase after an accepted step: 1 when the unrelaxed
// rows are consistent enough to go back to the main phase. Forces a
// barrier-parameter decrease when the restoration stalls.
int switchToMainModeCheck(VR_context *vc, BarrierWork *w);

// The unrelaxed rows at the current point (w->consValues, w->z) into the
// state, and their norm after the linearised step d (before it is taken).
void switchComputeCbarOrig(VR_context *vc, BarrierWork *w);
void switchComputeLinCbarOrig(VR_context *vc, BarrierWork *w, const double *d);

// Record a switch into, or out of, the restoration phase and ask for the
// restart that builds it.
void switchRestorationInit(VR_context *vc, BarrierWork *w);
void switchMainModeInit(VR_context *vc, BarrierWork *w);

// Start points of such a restart: the blocks of w->z beyond the solver
// variables (already set from pre_x), from the saved points; the
// constraint values are vc->pre_con_values.
void switchRestorationXbarInit(VR_context *vc, BarrierWork *w);
void switchMainModeXbarInit(VR_context *vc, BarrierWork *w);
