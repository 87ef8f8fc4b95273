// Evaluations of the active-set method on the solver problem: objective and
// row values, gradient and row Jacobian, Hessian of the Lagrangian and its
// products with a vector for every Hessian option. Each maps the iterate
// into the user's terms, runs the evaluation wrapper and maps the results
// back (eval/space.h). The Lagrangian is f - lambda^T c over the one-sided
// rows (active/as_rows.h).
#pragma once

#include <cstdint>

struct VR_context;

// f and the row values cAS [act_num_rows] at x. 0: evaluated (eval_error 0 when a
// value is not finite; an undefined value -502 or an evaluation limit stays
// in return_code for the caller); 1: the evaluation failed, stop.
int slqpComputeFC(VR_context *vc, const double *x, double *f, double *cAS);

// Gradient g [n] and row Jacobian values aValues (the work record's layout)
// at x; gnorm the largest |g_j|. The row structure (row map, column starts)
// must be in the work record. 0, or 1 with the reason in return_code.
int slqpComputeGA(VR_context *vc, const double *x, double *g, double *gnorm, double *aValues);

// Hessian of the Lagrangian at x into pre_hess_values. mode 0 after a new
// multiplier estimate lambdaAS [m + n] (mapped into pre_lambda), 1
// otherwise; request VRN_STATE_EVAL_H or VRN_STATE_EVAL_H_NO_F. 0 (also when
// nothing had to be done), 1 failure.
int slqpComputeH(VR_context *vc, int mode, int request, const double *x, const double *lambdaAS);

// out = H v at x for the Hessian option in force: the stored Hessian (one
// triangle, zero-based triplets hIdx1/hIdx2, or compressed rows hStart/hIdx2
// when hStart is not null) for the exact, BFGS, SR1 and Gauss-Newton
// options; differenced gradients against the work record's gradient and row
// Jacobian at x; the user's products (multipliers of the last slqpComputeH
// in mode 0); the limited-memory matrix of the work record's pairs. v, out
// [n]. 0, or 1 on failure.
int slqpComputeHv(VR_context *vc, int request, int32_t n, int64_t nnzH, const double *hValues, const int32_t *hIdx1,
                  const int64_t *hStart, const int32_t *hIdx2, const double *x, const double *lambdaAS, const double *v,
                  double *out);

// Quasi-Newton Hessians (hessopt BFGS, SR1, L-BFGS): the old half of the
// next correction pair, the point x with the objective gradient and
// Jacobian of the solver problem there (before a trial step).
void slqpSaveQNPoint(VR_context *vc, const double *x);
// The update with the pair from the saved point to x (after an accepted
// step, qnPairReady): s = x - x_old, y the change of g + J^T lambda with the
// current pre_lambda. The first call of a solve starts from the identity.
// At most one update per accepted step.
void slqpFormQN(VR_context *vc, const double *x);
