// The equality-constrained QP step of the active-set method: minimise the
// quadratic model of the l1 penalty function from the normal step in the
// null space of the working-set matrix A_W,
//
//   min  g_E^T d + 1/2 d^T H d   subject to  A_W d = 0 (or the residuals of
//                                             a working set taken as given),
//
// either by projected conjugate gradients inside the EQP radius
// (linalg/pcg.h, projections with the augmented system) or, when the pass
// tries the SQP step, by a direct solve of the KKT system with inertia
// control: the diagonal shift s grows until H + s I is positive definite on
// the null space of A_W. Then the truncation of a step segment at the
// variable bounds and the count of rows that a step newly violates.
//
// The step goes into the work record's dEqp (act_d_eqp), the multipliers
// into the record below: m entries for the AS rows, then n for the bounds.
#pragma once

#include <cstdint>

#include "linalg/pcg.h"

struct VR_context;

struct AsEqpWork {
    int64_t capN = 0, capM = 0;
    double *gEqp = nullptr;       // n: storage for the EQP gradient of the iteration
    double *rhs = nullptr;        // 2n: KKT right-hand side and solution, or augmented-system vectors
    double *rawMult = nullptr;    // n: the W multiplier entries of the solve, working-set order
    double *lambda = nullptr;     // m + n: EQP multipliers per AS row, then per variable bound
    int32_t *block = nullptr;     // n: 1 / -1 when the upper / lower bound stops the segment at once
    double *rowNorms2 = nullptr;  // n: squared norms of the working-set rows
    double *cgVec[7] = {};        // n each: the conjugate gradient's r, g, p, hp, x1, d, t
    double *cgRow[3] = {};        // n each: its ag, dv, zero
    double *hd = nullptr;         // n
    PcgOutcome cg;                // the last conjugate-gradient run
};

// The record sized for the solver problem in force (made on first use).
AsEqpWork *asEqpWork(VR_context *vc);
// Releases the record; accepts null and leaves *eqp null.
void asEqpWorkDestroy(VR_context *vc, AsEqpWork **eqp);

// out = g + H v, H v the Hessian-vector product at x_k (act_state_vec) with
// the AS multipliers cg_b1 (request VRN_STATE_EVAL_HV; hStart null for
// triplets). 1 when the product failed (out then holds nothing useful), else 0.
int slqpFormGeqp(VR_context *vc, int32_t n, int64_t nnzH, const double *hValues, const int32_t *hIdx1,
                 const int64_t *hStart, const int32_t *hIdx2, const double *v, const double *g, double *out);

// The EQP step from the EQP gradient gEqp [n] on the working set of the
// work record (flags, counts and matrix as built by active/as_workingset.h)
// at x_k, into the work record's dEqp, its two-norm into *stepNorm, and the
// EQP multipliers. With eqpStep.sqpTry the KKT system is solved directly
// (radius not used; eqpStep.fail set and no step when six shifts never gave
// the right inertia), otherwise by projected conjugate gradients within
// radius, projecting with the augmented system formed and factored by the
// caller. 0: done; 1: stop the solve (return_code set: the time limit, or a
// fatal factorisation failure), or a failed Hessian-vector product.
int EQPsolve(VR_context *vc, const double *gEqp, double radius, double *stepNorm);

// tau: the largest fraction in [0, 1] of seg such that x + dC + tau seg stays
// within the bounds lb/ub (up to ws.violTol) for every variable whose bound
// is not in the working set (varWs); sets the blocking flags of the record.
// With enabled 0, tau = 1 and nothing else is done.
void EQPtruncateStep(VR_context *vc, int32_t n, const double *dC, const double *seg, const double *x, const double *lb,
                     const double *ub, double *tau, const int32_t *varWs, int enabled);

// With w = d_N + d_EQP: linW = c + A w (c = act_b4) and aDseg = A dSeg; an AS
// row outside the working set and the violated set that w violates (an
// equality beyond ws.violTol in magnitude, an inequality below
// -ws.violTol) is flagged 1 in newFlags (others 0); *maxViol the largest
// such violation; a new inequality violation the segment drives down (A dSeg
// < 0) limits *stepLimit (from 1) to -linC / (A dSeg) when the Cauchy
// linearisation linC of the row is positive, else to 0. Returns the count.
int determineNewViolations(VR_context *vc, const double *dC, const double *dSeg, const double *w, const double *linC,
                           double *linW, double *aDseg, int32_t *newFlags, double *maxViol, double *stepLimit);
