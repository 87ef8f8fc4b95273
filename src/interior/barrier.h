// The interior-point routines on the barrier problem (layout and work in
// interior/barrier_work.h): set-up, initial point, barrier-form values,
// gradient and Jacobian, Hessian and Hessian-vector product.
#pragma once

#include <cstdint>

#include "vorano.h"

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

// hessopt_used holds the public VR_HESSOPT_* values, and one value of its
// own that the solve driver sets for least-squares models: the Gauss-Newton
// Hessian.
constexpr int32_t BAR_HESS_GAUSS_NEWTON = 7;

// What computeshift moves.
enum BarrierShiftParts : int32_t { BAR_SHIFT_POINT = 1, BAR_SHIFT_MULTIPLIERS = 2, BAR_SHIFT_BOTH = 3 };

// ---- set-up and initial point -----------------------------------------------
// Prepares one run on the solver problem whose point, values and first
// derivatives are in pre_x, pre_obj_value, pre_con_values, pre_objgrad and
// pre_jac_values: linear solvers and system forms, dimensions, storage,
// maps, slacks, values, gradient and Jacobian, the augmented system in
// vc->aug_system, feasible mode and the start measures. 0 success; -1
// failure with eval_state 5 and the code in return_code.
int barrierInitialize(VR_context *vc);
// The set-up's decisions, each from the options in force and the solver
// problem (dimensions must be known for the form): linear-solver codes of
// both systems, restoration-switch limits, the linear-system form and the
// low-memory storage flag.
void barrierLinearSolvers(VR_context *vc, BarrierWork *w);
void barrierSwitchLimits(VR_context *vc, BarrierWork *w);
int32_t barrierSystemForm(VR_context *vc, BarrierWork *w);
int32_t barrierLowMemory(VR_context *vc, const BarrierWork *w, int32_t form);
void barrierDimensions(VR_context *vc, BarrierWork *w);
void barrierAllocate(VR_context *vc, BarrierWork *w);
// Resets the scalars and control words of a run (trust radius, floors,
// merit penalty, feasible-mode wish, relaxation bounds, counters).
void initvals(VR_context *vc, BarrierWork *w);
// Bounds of the x block, row bounds, row maps, fixed and bound rows.
void barrierInitChar(VR_context *vc, BarrierWork *w);
// Slack and bound-slack blocks of z from the constraint values c and the x
// block already in z; no slack below floor.
void barrierInitSlacks(VR_context *vc, BarrierWork *w, const double *c, double floor, double *z);
// point += step: additive in the x and cone blocks, relative for slacks,
// slacks kept at or above the slack floor.
void barrierUpdateIterate(VR_context *vc, BarrierWork *w, const double *step, double *point);
// The convex start's shift of the first step; mode (BarrierShiftParts) says
// whether the point, the multipliers or both move. Slacks of trial = max(s (1 + d) + shift, s); pair
// multipliers of lambdaNew = max(lambda + dLambda + shift, lambda); the
// shift is min(2 * (most negative part) + 1, 1e12). The x block of trial
// is the current one; equality and fixed multipliers are lambda + dLambda.
void computeshift(VR_context *vc, BarrierWork *w, double *trial, const double *step, const double *dLambda,
                  double *lambdaNew, const double *z, int mode);
// Re-centres slacks and multipliers of the current run from its point.
void barResetInitPoint(VR_context *vc, BarrierWork *w);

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
// Strict bound test of the solver variables and penalty variables of z
// against lo/up with the margin; sets honoredBoundsOk.
void checkBounds(VR_context *vc, BarrierWork *w, const double *z, const double *lo, const double *up, double margin,
                 int32_t *ok1, int32_t *ok2);
// Bound test of the variables (unless feasible mode is in force) and of
// the constraint values c with the margins; sets honoredConsOk.
void checkFeasibility(VR_context *vc, BarrierWork *w, const double *z, const double *xLo, const double *xUp,
                      const double *c, const double *cLo, double xMargin, double cMargin, const double *cUp,
                      int32_t feasOn, int32_t *allOk, int32_t *varsOk);
// Feasible mode is wished for (bar_feasible_used); with honoured
// constraints (con_honorbnds_given) these are the two ways a run starts it.
bool feasibleModeWanted(const VR_context *vc);
bool feasibleModePossible(const VR_context *vc);
// Row r's solver constraint has honoured bounds. Reads rowCon, which only
// a run that can start feasible mode makes.
bool barrierRowHonoured(const VR_context *vc, const BarrierWork *w, int32_t r);
// Puts feasible mode in force (announced once per solve); under a wish to
// stay feasible every variable bound is honoured from then on.
void feasibleModeStart(VR_context *vc, BarrierWork *w);
// At an accepted trial point: starts feasible mode when the point is
// feasible by the bar_feasmodetol margin (or the honoured constraints
// hold), and then moves the trial slacks onto their rows.
void feasibleModeCheckAccepted(VR_context *vc, BarrierWork *w);
// Moves slacks of z onto their row values where that keeps the merit
// function from growing (always in feasible mode and for honoured bounds),
// keeping phi and c_b consistent. Reads boundDiff of the point, consSq and
// consSqnorm of its rows; trial 1 allows a reset against a larger current
// slack.
void resetSlacks(VR_context *vc, BarrierWork *w, double *z, double *phi, double *cb, int trial);

// ---- gradient and Jacobian ----------------------------------------------------
// Jacobian structure in its fixed block order, and column counts and starts.
void barrierJacInit(VR_context *vc, BarrierWork *w);
// Gradient and Jacobian values at z from the solver gradient g and Jacobian
// J; gradNorm = max |g|. 0, or VR_RC_EVAL_ERR for a value that is not finite.
int barrierFormGA(VR_context *vc, BarrierWork *w, const double *z, const double *g, const double *J, double mu,
                  double *gradOut, double *jacOut);
// Evaluates the gradients at z through the wrappers and the presolve maps
// and assembles gradOut (and, when jacOut is given, the Jacobian values and
// the squared row norms into rowNormOut). 0, or 1 when the evaluation
// failed or gave undefined values (return_code VR_RC_EVAL_ERR then).
int barrierComputeGA(VR_context *vc, BarrierWork *w, const double *z, double *gradOut, double *jacOut,
                     double *rowNormOut);
// The squared row norms of jacValues, formed here on the first read after
// jacValues changed.
const double *barrierRowNorms2(BarrierWork *w);
// Right-hand side of the Cauchy step: work = J^T v (ncols = dim entries),
// out = -(J work) with the rows kept out of the step (honoured or
// feasible-mode rows, penalty bound rows) set to 0.
void formCauchyRHS(VR_context *vc, BarrierWork *w, const double *v, double *out, double *work);

// ---- Hessian -------------------------------------------------------------------
// Brings the solver Hessian of the Lagrangian at (z, lambda) into
// pre_hess_values (exact or constant QP) and computes the slack weights. 0,
// or 1 when the Hessian routine failed.
int barrierComputeH(VR_context *vc, BarrierWork *w, int kind, const double *z, const double *lambda);
// out = H v for the whole barrier Hessian at (z, lambda). 0, or 1 when the
// evaluation behind it failed; an undefined value (user product or finite
// differences) also gives 1, with return_code VR_RC_EVAL_ERR and
// eval_state 5.
int barrierComputeHv(VR_context *vc, BarrierWork *w, const double *z, const double *lambda, const double *v,
                     double *out);
// Dense quasi-Newton Hessians get the full triangle in pre_hess_index_vars1/2.
// (Column counts of the barrier Hessian are not kept: nothing reads them.)
void barrierHessInit(VR_context *vc, BarrierWork *w);
