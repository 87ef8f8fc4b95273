// The mixed-integer SQP mode of the active-set iteration (shape.misqp, set
// when a mixed-integer problem is solved with VR_ALG_ACT_SQP).
//
// Every trial point is rounded so that integer and binary variables take
// integer values, the integer part of the step has a trust region of its own
// (iter.misqpRadius), and the best integer-feasible point found so far is
// kept as the incumbent: the work record's misqpBestX / misqpBestC in the
// user's terms with iter.misqpBestObj, and the instance's have_incumbent,
// incumbent_obj and incumbent_x that the mixed-integer getters read. One
// line per accepted iteration is printed in the mixed-integer format, and
// the stop test jumps back to the incumbent, rescales the quasi-Newton
// matrix or restarts the radii a bounded number of times before the solve
// ends.
#pragma once

#include <cstdint>

struct VR_context;

// Moves x [n] into [lower, upper] and rounds the components of kind 1
// (integer) or 2 (binary) to an integer: the nearer of floor and ceiling
// that lies within the bounds, a tie going to the floor. With project 0 x is
// left as it is. Nonzero when some component had to change (or, with
// project 0, would have to). kinds may be null (no integer variables).
int misqpCheckVars(VR_context *vc, int project, int32_t n, const int32_t *kinds, const double *lower,
                   const double *upper, double *x);

// A point of the user's problem (x [num_vars], c [num_cons], objective f)
// as candidate: when it is feasible within the stop test's tolerance and
// integral, and strictly better than the best so far, it becomes the best
// point and goes to the best-point store. Whenever a best point exists the
// instance's incumbent fields are set from it.
void misqpCheckIncumbent(VR_context *vc, const double *xApp, const double *cApp, double fApp);

// One line of the mixed-integer log for the current iterate, when
// mip_outlevel is not none, the last step was accepted and the iteration is
// due (mip_outinterval), feasible or the last one.
void misqpPrintIter(VR_context *vc);

// max |d_j| over the integer and binary solver variables; 0 without any.
double misqpGetNormdI(const VR_context *vc, const double *d);

// Scales a dense quasi-Newton matrix B (BFGS or SR1, packed upper triangle
// of order n) down to the size of the gradient: with b = max |B_ij| and
// s = gnorm / n, when b > s > 1e-8 every entry is multiplied by s / b.
// 1 when B was scaled, else 0.
int misqpRescaleB(VR_context *vc, int32_t n, double *B, double gnorm);

// The radii afresh: delta = sqrt(n) * option delta, the integer radius its
// floor, the LP radius ratio * delta / sqrt(n).
void misqpRestart(VR_context *vc);

// The incumbent record at the start of a solve: no best point yet, the
// start point of the user's problem copied, then the start checked.
void misqpStartRecord(VR_context *vc);

// After a pass (and at the start): an accepted iterate in the user's terms
// is checked as incumbent and its line printed. true when the solve ends
// here because mip_terminate is feasible and an incumbent exists
// (return_code VR_RC_MIP_TERM_FEAS, eval_state done).
bool misqpAfterPass(VR_context *vc);

// The rules of the stop test in this mode, after all others: re-optimise
// from the incumbent, rescale, restart, or end on the incumbent (restoring
// it, with the codes of a feasible point). code and stop as the test left
// them; both may change.
void misqpStopRules(VR_context *vc, int *code, bool *stop);

// The jump to the incumbent that the stop test asked for: the quasi-Newton
// matrix rescaled, the incumbent mapped into the solver problem as trial
// point (pre_x), the step d from x_k to it with its norms, the radii
// afresh.
void misqpPrepareJump(VR_context *vc);

// The solve ends on the incumbent when one exists: the message when the
// current point is infeasible or clearly worse, the incumbent restored as
// x_k and the return code that of a feasible point. Nothing without an
// incumbent.
void misqpFinish(VR_context *vc);
