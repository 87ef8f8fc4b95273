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
