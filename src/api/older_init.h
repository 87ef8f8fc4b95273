// Problem initialisation of the older interface: the whole problem in one
// call, written straight into the application arrays of the instance (the
// same arrays the solve preparation builds from the model object).
#pragma once

#include <cstdint>

#include "core/context.h"

// Initialises the problem of `vc` once. isMip 0: the continuous form
// (objFnType, xType and cFnType are not read); 1: the mixed-integer form,
// whose messages name VRN_mip_init_problem.
//   n variables with types xType [n] (0 continuous, 1 integer, 2 binary) and
//   bounds xLoBnds, xUpBnds [n] (absent: -1e20 / 1e20);
//   objGoal 0 minimise, 1 maximise; objType -1 constant, 0 general,
//   1 linear, 2 quadratic; objFnType 0, 1 or 2;
//   m constraints with types cType [m] (0 general, 1 linear, 2 quadratic),
//   function types cFnType [m] and bounds cLoBnds, cUpBnds [m];
//   nnzJ Jacobian nonzeros (jacIndexVars, jacIndexCons), negative for the
//   dense n x m pattern unless gradopt asks for exact gradients;
//   nnzH upper-triangle Hessian nonzeros (hessIndexRows <= hessIndexCols),
//   read only with the exact Hessian;
//   xInitial [n] and lambdaInitial [m + n] optional.
// Returns 0, or a negative return code: -515 on a second call (sticky, not
// in return_code); input errors -506, -507, -508, -509, -511, -512, -513,
// -514, -527 and infeasible bounds -204, -205 (all sticky, with return_code
// and eval_state 5); -503 when memory runs out. Never throws. The caller
// holds the instance mutex.
int vrn_init_problem(VR_context *vc, int isMip, int32_t n, int32_t objGoal, int32_t objType, int32_t objFnType,
                     const int32_t *xType, const double *xLoBnds, const double *xUpBnds, int32_t m,
                     const int32_t *cType, const int32_t *cFnType, const double *cLoBnds, const double *cUpBnds,
                     int64_t nnzJ, const int32_t *jacIndexVars, const int32_t *jacIndexCons, int64_t nnzH,
                     const int32_t *hessIndexRows, const int32_t *hessIndexCols, const double *xInitial,
                     const double *lambdaInitial);

// Initialises a least-squares problem of r residuals over n variables
// (no constraints, Gauss-Newton Hessian unless hessopt asks otherwise).
// jacIndexCons holds the residual of each residual-Jacobian nonzero; nnzJ 0
// or an absent list gives the dense n x r pattern, residual by residual.
// `reserved` is not read; lambdaInitial has n entries. Returns 0 or the
// codes of vrn_init_problem, and -508, -511, -531 for the residual data.
// The caller holds the instance mutex.
int vrn_lsq_init_problem(VR_context *vc, int32_t n, const double *xLoBnds, const double *xUpBnds, int32_t r,
                         const int32_t *reserved, int64_t nnzJ, const int32_t *jacIndexVars,
                         const int32_t *jacIndexCons, const double *xInitial, const double *lambdaInitial);
