// Integer-variable strategies: "relax" makes an integer or binary variable
// continuous, "mpec" turns a binary variable x into a continuous one with a
// new variable y in [0, 1], the row x + y = 1 and the complementarity pair
// (x, y). The rewritten problem is solved in a child instance (sub-instance
// kind 6) whose answer is copied back in the parent's layout.
#pragma once

#include "core/context.h"

struct ModelType;

// 1 when the instance's strategies ask for the rewrite (per-variable
// strategies or mip_intvar_strategy relax/mpec); a least-squares model with
// the mpec strategy warns, resets the option and answers 0.
int modelIsModified(VR_context *vc);
// A zero-filled record with the parent set; null for want of memory.
ModelType *MODELconstruct(VR_context *vc);
// Builds the child; 0, or VR_RC_INTERNAL_ERROR when a step of the rewrite
// fails (VR_RC_OUT_OF_MEMORY where an allocation did).
int MODELinit(VR_context *vc, ModelType *model);
// Solves the child and fills the parent and the caller's arrays; returns the
// child's result.
int MODELsolve(ModelType *model, double *x, double *lambda, double *obj, void *userParams);
// Frees the child and the work arrays; the record stays.
void MODELfree(ModelType *model);
// Frees the record itself; null is allowed.
void MODELdestruct(ModelType *model);
