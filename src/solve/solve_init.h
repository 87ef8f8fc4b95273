// The single continuous solve (no tuner, multi-algorithm mode or
// multistart): checks the caller's arrays, resets and resolves the working
// settings, makes sure the functions and first derivatives are defined at
// the start point, announces the algorithm and runs the solve loop. Also
// the variable predicates the presolve reads.
#pragma once

#include <cstdint>

struct VR_context;

// 0 when the solve ran or ended in an orderly way (outcome in return_code),
// -1 when it failed (null argument, an evaluation failure other than an
// undefined value, a failed solve loop). x[num_vars], lambda[num_cons +
// num_vars] and *obj receive the final point, multipliers and objective.
int vrnSolveInternals(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c,
                      double *objGrad, double *jac, double *hess, double *hessVector);
// Resets the per-solve status and copies and resolves the working options.
// Returns 0.
int vrnInitialize(VR_context *vc);

int appHasLinearVariables(const VR_context *vc);
int appIsLinearVariable(const VR_context *vc, int32_t i);
int appIsIntegerVariable(const VR_context *vc, int32_t i);
// Whether variable i must stay within its bounds (atStart: at the start
// point).
int variableMustHonorBnds(const VR_context *vc, int32_t i, int atStart);

// The line announcing the algorithm of `code` ("Interior-Point/Barrier
// Direct algorithm.\n", ...).
const char *vrnAlgorithmLine(int32_t code);
