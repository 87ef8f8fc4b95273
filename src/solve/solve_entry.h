// Entry of the continuous solve.
#pragma once

#include "core/context.h"

// Solves the instance's prepared user problem with the continuous
// algorithms: x[num_vars] receives the final point, lambda[num_cons +
// num_vars] the multipliers (constraints first), *obj the objective. Takes
// the instance mutex for the whole solve and lands its own deep failures.
// Returns 0 or a return code; -516 for an invalid instance.
//
// The continuous algorithms are not part of this build yet: the entry runs
// the derivative check when the option derivcheck asks for it (which may end
// the solve with -523 or -524), then ends every solve with the
// internal-error code -600 and its EXIT message, and leaves x, lambda and
// *obj as they were.
int VRN_solve(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c,
              double *objGrad, double *jac, double *hess, double *hessVector, void *userParams);
