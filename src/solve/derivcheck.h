// The derivative checker: compares the first derivatives (objective
// gradient, Jacobian) and the second derivatives (Hessian of the
// Lagrangian, or its products with a vector) that the user's routines give
// with finite differences of the function values, and reports each element
// that disagrees and each nonzero derivative the declared pattern lacks.
//
// Every evaluation goes through the wrappers of eval/eval.h. A disagreement
// is not an error of the checker: it is printed and counted in the result;
// the caller decides what to do with it.
//
// How the continuous solve entry reaches the checker (after the start point
// is chosen, before the first evaluation), holding the instance mutex:
//
//     if (vc->opt.derivcheck != VR_DERIVCHECK_NONE) {
//         const int rc = vrnSolveDerivCheck(vc);
//         if (rc != 0) {            // -523 or -524: EXIT line printed,
//             vc->solve_called = 0; // return_code set, eval_state 5
//             return rc;            // (after unlocking)
//         }
//     }
//
// The mixed-integer entry does the same.
#pragma once

#include <cstdint>

#include "core/context.h"

// Absolute tolerance the solve entry hands to the check.
inline constexpr double kVrnDerivCheckAbsTol = 1e-6;

// The check of the solve entry: decides from the registered routines
// whether the check can run (printing why not otherwise), runs
// checkDerivsByCallback at app_x (a random point when no_init_x is set)
// with the multipliers in lambda, and turns its result into the solve's
// outcome. Returns 0 when the solve goes on; VR_RC_DERIV_CHECK_FAILED after
// "EXIT: Derivative check failed." for any nonzero result of the check;
// VR_RC_DERIV_CHECK_TERMINATE after "EXIT: Derivative check finished." when
// derivcheck_terminate is 2 and the check passed or was skipped. On a
// nonzero result return_code holds it and eval_state is 5.
int vrnSolveDerivCheck(VR_context *vc);

// Runs the checks that derivcheck asks for at x0 (null: a reproducible
// random point inside the bounds) with the multipliers lambda0 (num_cons +
// num_vars; random when no_init_lambda is set). type 1 forward, 2 central
// differences. Returns 0 all agree or nothing to compare, 1 first
// derivatives disagree, 2 second derivatives disagree, 3 both, or a
// negative failure code when an evaluation stopped a check. Sets
// return_code to -523 on disagreement.
int checkDerivsByCallback(VR_context *vc, const double *x0, const double *lambda0, int type, void *userParams,
                          double absTol, double relTol);

// First derivatives at x (not changed): 0 agreement, 1 disagreement, or a
// negative failure code. report nonzero also reports elements beyond only
// the absolute tolerance. maxRelGrad / maxRelJac receive the largest
// relative differences. Uses the instance's dc_cons work array.
int checkDer1ByCallback(VR_context *vc, const double *x, int type, int report, double *maxRelGrad,
                        double *maxRelJac, double absTol, double relTol, void *userParams);

// Compares column j of the analytic derivatives (objGrad, jac) with
// (fB - fA) / delta and (cB - cA) / delta and prints each disagreement and
// each pattern miss of that column. Keeps the running maxima. 0 or 1.
int computeAndCompareDer1(VR_context *vc, int j, int report, const double *objGrad, const double *cA, const double *cB,
                          double absTol, double relTol, double delta, double fA, double fB, const double *jac,
                          double *maxRelGrad, double *maxRelJac);

// Second derivatives at x (not changed) with the multipliers lambda:
// Hessian (hessopt_used 1) or Hessian-vector product (5). 0 agreement, 1
// disagreement, negative failure code.
int checkDer2ByCallback(VR_context *vc, const double *x, const double *lambda, int type, double *maxRelHess,
                        void *userParams, double relTol);

// kind 3: column j of the Hessian H against (gB - gA) / delta; kind 7: the
// product H (a vector of num_vars) against the same. 0 or 1.
int computeAndCompareDer2(VR_context *vc, int j, int kind, const double *gA, const double *gB, const double *H,
                          double relTol, double delta, double *maxRelHess);

// Releases the work arrays of a running check (dc_cons, dc_objgrad, dc_jac).
void vrnDerivCheckArraysFree(VR_context *vc);
// Releases everything of the checker and of the error control that the
// instance holds (stored relative steps included) and ends a
// reverse-communication check. Called by the release of the instance.
void vrnDerivCheckRelease(VR_context *vc);
