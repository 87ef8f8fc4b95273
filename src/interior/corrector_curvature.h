// The curvature correction of the corrector right-hand side for problems
// with quadratic constraints: the x block and the row block take the
// Lagrangian gradient and the row values at the damped trial point, so
// that the corrector also follows the curvature of the rows.
#pragma once

struct VR_context;
struct BarrierWork;

// Writes rhs[0..numX) = -(grad + H (wp dx) - A^T lt) and
// rhs[dim..dim+numConsTotal) = -c_b(xt) at the trial point xt of the
// corrector pass (damping wp, wd), and clears *stop. When the evaluation
// at xt fails (an error, undefined values, a stop request) the right-hand
// side and the evaluated arrays are left as they were at the accepted
// point; a stop request stays in return_code (so the run ends with it) and
// sets *stop, which ends the corrector loop.
void curvatureCorrection(VR_context *vc, BarrierWork *w, const double *x, const double *lambda, const double *dx,
                         const double *dlambda, double *rhs, double wp, double wd, int *stop);

// Test seams. Mode 0: as above; 1: the correction is skipped; a negative
// code: the evaluation at the trial point runs and is then reported as
// failed with that code (VR_RC_EVAL_ERR undefined values, VR_RC_CALLBACK_ERR,
// VR_RC_USER_TERMINATION), as the evaluation wrappers report it.
void vrnTestCurvatureMode(int mode);
// Corrections computed (or dropped) since the last call; resets the count.
long vrnTestCurvatureCount();
// Called on entry (phase 0) and on return (phase 1) of every correction;
// null: none.
void vrnTestCurvatureObserver(void (*observer)(VR_context *vc, int phase));
