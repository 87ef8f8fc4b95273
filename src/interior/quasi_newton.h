// The quasi-Newton part of the barrier work: the state that approximates the
// Hessian of the Lagrangian from correction pairs (s, y) when no Hessian is
// evaluated (hessopt_used VR_HESSOPT_BFGS, VR_HESSOPT_SR1 or
// VR_HESSOPT_LBFGS). s is the last step in the solver variables, y the
// change of the Lagrangian gradient over it.
//
// The part is made at set-up for the sizes of the run (barrierQuasiNewtonMake)
// and released with the work, so the updates allocate nothing. Under any
// other Hessian option it is not made and the work's pointer stays null.
// The dense kinds keep B in the solver Hessian values (pre_hess_values,
// whose structure the preparation makes the whole upper triangle, row by
// row), so the KKT system and the Hessian products read it as they read an
// evaluated Hessian; linalg/quasi_newton_dense.h updates it. The
// limited-memory kind keeps its pairs here (linalg/quasi_newton_lbfgs.h)
// and, under the direct algorithm, the correction of the KKT solves
// (interior/quasi_newton_kkt.h).
#pragma once

#include <cstdint>

#include "interior/quasi_newton_kkt.h"
#include "linalg/quasi_newton_lbfgs.h"

struct VR_context;
struct BarrierWork;

struct BarrierQuasiNewton {
    int32_t kind;      // hessopt_used of the run
    int32_t n;         // length of a pair: solver variables (pre_num_vars)
    int64_t jacNnz;    // entries of the kept Jacobian (pre_jac_nnz)
    int32_t updates;   // updates made since the last initialisation
    double *gradNew;   // [n] Lagrangian gradient at the new point  // qn_work_e
    double *gradOld;   // [n] the same with the previous point's derivatives  // qn_work_f
    double *objGradPrev;  // [n] objective gradient of the previous point  // qn_work_d
    double *jacPrev;      // [jacNnz] Jacobian values of the previous point  // qn_work_c
    double *y;            // [n] gradient change of the pair
    double *bs;           // [n] B s
    double *r;            // [n] SR1 residual y - B s
    double *xPrev;        // [n] the point of objGradPrev and jacPrev
    double *step;         // [n] s: the move from xPrev to the current point  // bar_qn_step
    int32_t formCalls;    // formQN calls since the part was made (one per accepted iterate)
    QnLbfgs lbfgs;        // limited-memory pairs (made under VR_HESSOPT_LBFGS only)
    QnKktCorrection kkt;  // their KKT correction (direct algorithm only)
};

// Whether hessopt_used asks for quasi-Newton storage.
bool barrierQuasiNewtonKind(int32_t hessoptUsed);

// Makes the part for the sizes of the work and the instance's Hessian
// option (nothing under other options; an existing part is kept). Unwinds
// when out of memory.
void barrierQuasiNewtonMake(VR_context *vc, BarrierWork *w);
// Releases the part; accepts a work whose part was never made.
void barrierQuasiNewtonRelease(BarrierWork *w);

// Keeps the current point (pre_x) and its solver objective gradient and
// Jacobian values (pre_objgrad, pre_jac_values) as the old half of the next
// correction pair. Nothing without the part.
void barrierQuasiNewtonSave(VR_context *vc, BarrierWork *w);

// One quasi-Newton update at an accepted iterate: pre_x is the new point,
// pre_objgrad and pre_jac_values its derivatives, pre_lambda the solver
// multipliers of the Hessian to approximate. The pair is s = pre_x - xPrev
// and y the change of the Lagrangian gradient over s, both gradients taken
// with the same multipliers. At the first iteration of a solve or of a
// barrier phase the matrix is initialised instead (dense kinds: B = I in
// pre_hess_values). Afterwards the current point is saved for the next
// pair. Nothing without the part.
void formQN(VR_context *vc, BarrierWork *w);
