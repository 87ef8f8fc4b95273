// Integer-variable strategies: "relax" makes an integer or binary variable
// continuous, "mpec" turns a binary variable x into a continuous one with a
// new variable y in [0, 1], the row x + y = 1 and the complementarity pair
// (x, y). The rewritten problem is solved in a child instance (sub-instance
// kind 6) whose answer is copied back in the parent's layout.
#pragma once

#include <cstdint>

#include "core/context.h"

struct ModelWrapperType;

// The transformed-model record of one mixed-integer solve call (the
// instance's intvar_model). The child's sizes are n' = n + k variables and
// m' = m + k constraints, k the binaries rewritten as complementarity pairs.
struct ModelType {
    VR_context *parent;
    ModelWrapperType *link;  // the child's user_params
    VR_context *child;
    // Work arrays of the child's sizes.
    double *x;            // [n']
    double *lambda;       // [m' + n']
    double *c;            // [m']
    double *objgrad;      // [n']
    double *jac;          // [parent jac_nnz + 2k]
    double *hess;         // [parent hess_nnz]
    double *hess_vector;  // [n']
    // Work arrays of the parent's sizes.
    double *parent_x;       // [n]
    double *parent_lambda;  // [m + n]
    int32_t *var_strategy;  // [n] 0 unchanged, 1 relaxed, 2 mpec
};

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
// The child's output routine: the text goes to the parent's output (link is
// the child's ModelWrapperType; nothing without one). Returns 0.
int modelPuts(const char *text, void *link);
