// Internal restarts of the interior-point method and the slack reset of a
// trial point.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// After a stop test that did not end with success: 1 when the run is to be
// abandoned and the method started again (return_code withdrawn to 0,
// bar_restart_state 1, w->restartDue 1, num_restarts + 1, bar_phase 7 for a
// new start point from the second restart on); 0 otherwise. Never restarts
// over a code that reports a limit, a user stop, unboundedness or an error
// (return_code at or below VR_RC_UNBOUNDED).
int barrierRestartCheck(VR_context *vc, BarrierWork *w);

// After the trial w->zTrial was evaluated, compute_nu_pred has run and the
// caller copied w->consTrial into w->search.consTrialSaved: moves the trial slacks
// onto their row values where that does not worsen the merit function and
// computes the actual reduction (w->search.ared). For a general nonlinear problem a
// first reset whose reduction is not good enough is undone and redone under
// the looser rule.
void trialStepSlackResetAndAred(VR_context *vc, BarrierWork *w);

// Smallest and largest entry of the slack region v (a primal vector from
// entry numX on): inequality and bound slacks and the head of every cone.
// 0 when there are none; the largest is never below 0.
double getMinSlackVal(const VR_context *vc, const BarrierWork *w, const double *v);
double getMaxSlackVal(const VR_context *vc, const BarrierWork *w, const double *v);
