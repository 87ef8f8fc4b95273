// Internal restarts of the interior-point method and the slack reset of a
// trial point.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// Values of bar_phase: which start the next set-up builds and which phase
// the method is in.
enum BarrierPhase : int32_t {
    BAR_PHASE_NONE = 0,            // between solves
    BAR_PHASE_FRESH = 1,           // start of a solve, or after the complementarity heuristic
    BAR_PHASE_MAIN = 2,            // main phase after a restart or a restoration
    BAR_PHASE_RESTORATION = 3,     // feasibility restoration
    BAR_PHASE_TO_RESTORATION = 4,  // switch into restoration requested
    BAR_PHASE_TO_MAIN = 5,         // switch back to the main phase requested
    BAR_PHASE_NEW_START = 7,       // restart from a new start point
};

// After a stop test that did not end with success: 1 when the run is to be
// abandoned and the method started again (return_code withdrawn to 0,
// bar_restart_state 1, bar_restart_due 1, num_restarts + 1, bar_phase 7 for a
// new start point from the second restart on); 0 otherwise. Never restarts
// over a code that reports a limit, a user stop, unboundedness or an error
// (return_code at or below VR_RC_UNBOUNDED).
int barrierRestartCheck(VR_context *vc, BarrierWork *w);
// Whether a restart may still follow an infeasible end of this run.
bool barrierRestartsLeft(const VR_context *vc);

// After the trial w->zTrial was evaluated, compute_nu_pred has run and the
// caller copied w->consTrial into w->search.consTrialSaved: moves the trial slacks
// onto their row values where that does not worsen the merit function and
// computes the actual reduction (w->search.merit.ared). For a general nonlinear problem a
// first reset whose reduction is not good enough is undone and redone under
// the looser rule.
void trialStepSlackResetAndAred(VR_context *vc, BarrierWork *w);

// Smallest and largest entry of the slack region v (a primal vector from
// entry numX on): inequality and bound slacks and the head of every cone.
// 0 when there are none; the largest is never below 0.
double getMinSlackVal(const VR_context *vc, const BarrierWork *w, const double *v);
double getMaxSlackVal(const VR_context *vc, const BarrierWork *w, const double *v);
