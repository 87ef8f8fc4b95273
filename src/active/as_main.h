// The active-set method: a trust-region sequential linear-quadratic
// iteration with an l1 exact-penalty merit function on the solver problem.
//
// Each pass solves an LP subproblem in an infinity-norm trust region (radius
// iter.lpRadius), takes the working set from its solution, and combines a Cauchy
// step along the LP step with a normal step and an equality-constrained QP
// step on the working set within an l2 trust region (iter.delta). The trial
// point is accepted or rejected by the ratio of actual to predicted merit
// reduction; the stop test (active/as_terminate.h) ends the solve. The same
// loop finishes interior-point solves in the crossover (eval_fail_state set),
// taking the working set of the interior-point solution.
//
// Everything lives in the instance: the outcome is return_code, eval_state
// (VRN_STATE_DONE on return), pre_x, pre_lambda, pre_con_values and
// pre_obj_value, and the best-point store.
#pragma once

#include <cstdint>

struct VR_context;
struct VrnAlgorithmEntry;

// The iteration; see above. Requires the solver problem of the presolve
// transform and algorithm_used VR_ALG_ACT_CG or VR_ALG_ACT_SQP.
void slqpMain(VR_context *vc);

// The new-point services at an accepted iterate: the user's new-point
// callback, the saved points of the newpoint option and the multistart
// process callback, on the iterate mapped into the user's terms. 1 when the
// callback asks to stop or fails (return_code says which), else 0.
int slqpNewpoint(VR_context *vc);

// The single exit of the iteration: in the mixed-integer SQP mode the best
// incumbent is restored and the return code mapped to its feasible form;
// then eval_state becomes VRN_STATE_DONE.
void slqpFinished(VR_context *vc);

// A restart from x_k: the radii, the penalty (initpenalty) and the restart
// and penalty counters start afresh.
void restartInitialize(VR_context *vc);

// The best stored point as the current iterate: restored in the user's
// terms, mapped into the solver problem, x_k = pre_x.
void slqpRestoreBestPoint(VR_context *vc);

// The user's objective and constraint values of the last evaluation as
// those of x_k (after an evaluation at x_k), and their return at the end of
// the solve when a later evaluation was elsewhere.
void slqpKeepUserValues(VR_context *vc);
void slqpRestoreUserValues(VR_context *vc);

// The entry of the algorithm table for VR_ALG_ACT_CG.
extern const VrnAlgorithmEntry kActiveSetEntry;
// The entry for VR_ALG_ACT_SQP: the same loop, trying the step of a QP
// subproblem after every accepted step.
extern const VrnAlgorithmEntry kSqpEntry;
