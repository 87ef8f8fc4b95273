// Scaling of the solver problem. Every constraint and the objective carry a
// positive factor (con_scale_factors, the objective's last); variables may be
// mapped by x' = (x - c) / s with factors s (pre_var_scale) and centres c
// (pre_var_scale_b), either of which may be null. The factors are computed
// once per solve (restart_flag_d) and after bound changes; the forward
// transform runs after every evaluation, the inverse before the next one.
// All routines work in place; a bound is finite when its magnitude is below
// bndrange, and only finite bounds are mapped.
#pragma once

#include <cstdint>

struct VR_context;

// Option values of `scale`.
enum VrnScaleMode : int32_t {
    VRN_SCALE_NONE = 0,
    VRN_SCALE_USER_INTERNAL = 1,
    VRN_SCALE_USER_NONE = 2,
    VRN_SCALE_INTERNAL = 3,
};

// x[i] = (x[i] - centres[i]) / factors[i]; a null array skips its step.
void scaleX(VR_context *vc, int32_t n, const double *factors, const double *centres, double *x);
// x[i] = x[i] * factors[i] + centres[i]; the same null rules.
void unscaleX(VR_context *vc, int32_t n, const double *factors, const double *centres, double *x);
// The mapping of scaleX on every finite entry of lo and up.
void scaleVariableBounds(VR_context *vc, int32_t n, const double *factors, const double *centres, double *lo,
                         double *up);
// Hessian values times the two variable factors of their entry, then times
// the objective factor conScale[m] when it is not 1.
void scaleH(VR_context *vc, const double *varScale, int32_t m, const double *conScale, int64_t nnz, double *values,
            const int32_t *rows, const int32_t *cols);
// Fills conScale (m + 1 entries) and, under scale_vars, the variable factors.
void computeScalingMatrix(VR_context *vc, double *conScale, int32_t m, int64_t jacNnz, const double *jacValues,
                          const int32_t *jacIndexCons, double objScaleUser, int32_t n, const double *objGrad,
                          const double *userConScale);
// Forward transform of the solver arrays after an evaluation.
void scaleAll(VR_context *vc, double *conScale, int32_t m, int32_t n, double *objValue, double *x, double *c,
              double *cLo, double *cUp, int64_t jacNnz, double *jacValues, const int32_t *jacIndexCons,
              int64_t hessNnz, double *hessValues, double *lambda, double *hessVec, int32_t hessopt,
              double *objGrad);
// Inverse transform of the point and the multipliers before an evaluation.
void unscaleAll(VR_context *vc, double *conScale, int32_t m, int32_t n, double *objValue, double *x, double *c,
                double *cLo, double *cUp, int64_t jacNnz, double *jacValues, const int32_t *jacIndexCons,
                int64_t hessNnz, double *hessValues, double *lambda, double *hessVec, int32_t hessopt,
                double *objGrad);
