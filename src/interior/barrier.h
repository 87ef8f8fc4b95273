// The interior-point routines on the barrier problem (layout and work in
// interior/barrier_work.h): set-up, initial point, barrier-form values,
// gradient and Jacobian, Hessian and Hessian-vector product.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// Bound kinds of solver constraints and variables as the barrier reads them.
enum BarrierBoundKind : int32_t {
    BAR_KIND_FREE = 0,
    BAR_KIND_LOWER = 1,
    BAR_KIND_UPPER = 2,
    BAR_KIND_RANGE = 3,
    BAR_KIND_EQUAL = 4,
    BAR_KIND_CONE = 5,        // second-order cone of the conic barrier
    BAR_KIND_CONIC_QUAD = 6,  // L2-norm constraint handled as quadratic
};

// Values of hessopt_used.
enum BarrierHessOpt : int32_t {
    BAR_HESS_EXACT = 1,
    BAR_HESS_BFGS = 2,
    BAR_HESS_SR1 = 3,
    BAR_HESS_PRODUCT_FINDIFF = 4,
    BAR_HESS_PRODUCT = 5,
    BAR_HESS_LBFGS = 6,
    BAR_HESS_GAUSS_NEWTON = 7,
};

// ---- set-up and initial point -----------------------------------------------
// Prepares one run on the solver problem whose point, values and first
// derivatives are in pre_x, pre_obj_value, pre_con_values, pre_objgrad and
// pre_jac_values: dimensions, storage, maps, slacks, values, gradient and
// Jacobian. 0 success; -1 failure with eval_state 5 and the code in
// return_code.
int barrierInitialize(VR_context *vc);
void barrierDimensions(VR_context *vc, BarrierWork *w);
void barrierAllocate(VR_context *vc, BarrierWork *w);
// Bounds of the x block, row bounds, row maps, fixed and bound rows.
void barrierInitChar(VR_context *vc, BarrierWork *w);
// Slack and bound-slack blocks of z from the constraint values c and the x
// block already in z; no slack below floor.
void barrierInitSlacks(VR_context *vc, BarrierWork *w, const double *c, double floor, double *z);
// point += step: additive in the x and cone blocks, relative for slacks,
// slacks kept at or above the slack floor.
void barrierUpdateIterate(VR_context *vc, BarrierWork *w, const double *step, double *point);

// ---- values -------------------------------------------------------------------
// phi, its objective part and c_b at z from the solver values c and f;
// fills boundDiff and numAtBound.
void barrierFormFC(VR_context *vc, BarrierWork *w, const double *z, const double *c, double f, double mu,
                   double *fobjOut, double *phiOut, double *cbOut);
// Evaluates the model at z through the wrappers and the presolve maps, then
// assembles phi and c_b (objective part into fobjTrial). 0, or 1 when the
// evaluation failed (status in return_code). eval_error 0 after a 0 result:
// undefined values.
int barrierComputeFC(VR_context *vc, BarrierWork *w, const double *z, double *phiOut, double *cbOut);

// ---- gradient and Jacobian ----------------------------------------------------
// Jacobian structure in its fixed block order, and column counts and starts.
void barrierJacInit(VR_context *vc, BarrierWork *w);
// Gradient and Jacobian values at z from the solver gradient g and Jacobian
// J; gradNorm = max |g|. 0, or VR_RC_EVAL_ERR for a value that is not finite.
int barrierFormGA(VR_context *vc, BarrierWork *w, const double *z, const double *g, const double *J, double mu,
                  double *gradOut, double *jacOut);

// ---- Hessian -------------------------------------------------------------------
// Brings the solver Hessian of the Lagrangian at (z, lambda) into
// pre_hess_values (exact or constant QP) and computes the slack weights. 0,
// or 1 when the Hessian routine failed.
int barrierComputeH(VR_context *vc, BarrierWork *w, int kind, const double *z, const double *lambda);
// out = H v for the whole barrier Hessian at (z, lambda). 0, or 1 when the
// evaluation behind it failed; the finite-difference product reports an
// undefined value by return_code VR_RC_EVAL_ERR with result 0.
int barrierComputeHv(VR_context *vc, BarrierWork *w, const double *z, const double *lambda, const double *v,
                     double *out);
