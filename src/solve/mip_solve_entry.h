// Entry of the mixed-integer solve.
#pragma once

#include "core/context.h"

// Solves the instance's prepared mixed-integer problem (called instead of
// VRN_solve when a variable is integer or binary), with the same arguments
// and results as VRN_solve: x[num_vars], lambda[num_cons + num_vars] and
// *obj receive the answer. Holds the instance mutex for the whole solve,
// the nested solves of its methods included, and lands its own deep
// failures: running out of memory ends with -503 and leaves the instance
// usable. Returns 0 or a return code; -516 for an invalid instance, -515
// when the instance holds a sticky error, has no problem or is not ready to
// solve.
int VRN_mip_solve(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
                  double *jac, double *hess, double *hessVector, void *userParams);

// The refusal, before any work, of a mixed-integer method that is not built
// (VR_RC_BAD_PARAMINPUT with its message), or 0. None when the
// integer-variable strategies rewrite the model: what the rewritten model
// still needs is checked by its own solve.
int vrnRefuseUnbuiltMipMethod(VR_context *vc);
