// Entry of the continuous solve and its small helpers.
#pragma once

#include "core/context.h"

// Solves the instance's prepared user problem with the continuous
// algorithms: x[num_vars] receives the final point, lambda[num_cons +
// num_vars] the multipliers (constraints first), *obj the objective (from
// the first evaluation on). Takes the instance mutex for the whole solve and
// lands its own deep failures. evalStatus, c, objGrad, jac, hess, hessVector
// and userParams are accepted and not used. Returns 0 or a return code;
// -516 for an invalid instance, -515 when the instance holds a sticky error,
// has no problem or is inside a solve.
int VRN_solve(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c,
              double *objGrad, double *jac, double *hess, double *hessVector, void *userParams);

// The same solve for a caller that holds the instance mutex already and
// runs a solve of its own around this one (the mixed-integer SQP method):
// it neither takes nor releases the mutex, and solve_called stays set
// afterwards, so that the setters keep refusing until the enclosing solve
// ends. -515 when the instance holds a sticky error, has no problem or its
// eval_state is not idle.
int vrnSolveHeld(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
                 double *jac, double *hess, double *hessVector, void *userParams);

// The per-solve set-up both entries share: honorbnds resolved, the
// finite-difference state reset, the tightened bounds made from the user's
// bounds, threads and the BLAS layer initialised.
void vrnStartSolveSetUp(VR_context *vc);

// 1 when the bounds are usable; 0 with return_code -514 (variables or
// complementarity pairs) or -513 (constraints) and the message printed.
int checkVarConBounds(VR_context *vc, double *xLo, const double *xUp, const double *cLo, const double *cUp);
// 1 when the solve must stop at once (objective target met at a feasible
// point, or the evaluation limit): return_code, eval_state and the EXIT
// lines set. `flag` is not read.
int checkObjFuncTermination(VR_context *vc, int flag);
// Whether the current point (feasible per obj_term_active) meets the
// objective target fstopval.
bool vrnObjectiveTargetMet(const VR_context *vc);
// The lines classifying the problem (nothing for a re-solve).
void printContinuousProbType(VR_context *vc);
// Checksum of the instance in -255..255, for the debug check that the
// application did not write into it.
int computeDebugCheckSum(const VR_context *vc);
