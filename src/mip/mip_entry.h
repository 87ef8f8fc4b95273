// Entry of the mixed-integer solve.
#pragma once

#include "core/context.h"

// Solves the instance's prepared mixed-integer problem (called instead of
// VRN_solve when a variable is integer or binary), with the same arguments
// and results as VRN_solve. Returns 0 or a return code; -516 for an invalid
// instance.
//
// The mixed-integer methods are not part of this build yet. The public solve
// refuses a method that is not built before it gets here (the capability
// list, solve/capabilities.h); a call that still arrives ends with the
// internal-error code -600 and its EXIT message, and leaves x, lambda and
// *obj as they were.
int VRN_mip_solve(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c,
                  double *objGrad, double *jac, double *hess, double *hessVector, void *userParams);
