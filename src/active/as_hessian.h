// Hessian-vector products of the active-set method.
#pragma once

#include <cstdint>

struct VR_context;

// out = H v for the stored Hessian of the Lagrangian (one triangle, zero-
// based triplets hIdx1/hIdx2, nnzH entries) whatever the Hessian option,
// plus, for the exact and Gauss-Newton options on a problem with
// complementarity pairs, the curvature of the pair rows -x_a x_b >= 0 with
// their multipliers lambdaAS (rows m - p ..). v, out [n].
void slqpGetHv(VR_context *vc, int32_t n, int64_t nnzH, const double *hValues, const int32_t *hIdx1,
               const int32_t *hIdx2, const double *lambdaAS, const double *v, double *out);

// out += the curvature of the pair rows (-x_a x_b >= 0, multipliers
// lambdaAS from row m - p) for the exact and Gauss-Newton options on a
// problem with complementarity pairs; nothing otherwise.
void slqpAddPairCurvature(VR_context *vc, const double *lambdaAS, const double *v, double *out);
