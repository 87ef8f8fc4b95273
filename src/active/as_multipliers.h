// Multipliers of the active-set rows and of the solver problem.
//
// The active-set form has one multiplier per row (free on equality rows,
// non-negative on inequality rows, with L = f - lambda^T c_AS) followed by
// one per variable bound of the working set; the solver problem has one
// signed multiplier per constraint and per variable (negative at an active
// lower bound, positive at an active upper bound).
#pragma once

#include <cstdint>

struct VR_context;

// Active-set multipliers lambdaAS [m + n] to the solver problem: lambdaPre
// for the Hessian (the full penalty nu on rows the linearised step violates,
// viol as act_viol_set), plainOut the plain conversion and lpDualsOut the
// conversion of the last LP's row and column duals; each [m_pre + n]. conRow
// is one-based (slqpPermuteC), varWs as act_var_ws.
void slqpLambdaTransformToPre(VR_context *vc, const double *x, int32_t n, int32_t m, int32_t mPre, double nu,
                              double *lambdaPre, const int32_t *conRow, const int32_t *conType, const int32_t *viol,
                              const int32_t *varWs, const double *lambdaAS, double *plainOut, double *lpDualsOut,
                              const double *lpRowDuals, const double *lpColDuals);

// Solver-problem constraint multipliers to the active-set rows (pair rows
// and bound multipliers are left alone): a range's multiplier is split in
// halves over its two rows.
void slqpLambdaTransformFromPre(VR_context *vc, const double *lambdaPre, double *lambdaAS);

// Least-squares multipliers of the working set for the gradient g [n]: the
// augmented system (formed and factored for the working set, order N) is
// solved for [g; 0] with up to five refinement steps, y = (A_W A_W^T +
// delta I)^-1 A_W g. The entries of y go to the rows in the working set
// (rowWs nonzero, in row order) and then to the bounds (varWs nonzero, at m +
// j); inequality-row and bound multipliers below -tol become 0 (a fixed
// variable's, |varWs| = 2, keeps its sign). rhs is work of N entries. Returns
// the index of the entry of largest magnitude among the m + n (the first on
// ties), with that magnitude in *maxAbs; -1 when the solve failed
// (return_code says why).
int32_t computeLambdaAS(VR_context *vc, int32_t n, int32_t N, int32_t m, int32_t nE, double tol, int32_t mI,
                        double *rhs, double *lambdaAS, const double *g, const int32_t *rowWs, const int32_t *varWs,
                        double *maxAbs);
