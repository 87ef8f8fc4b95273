// The pieces of the trial step of an active-set pass and the two trust
// regions: the normal step onto the working set, the Cauchy step along the
// LP step, the second-order correction after a rejection, the total step
// that joins the Cauchy step to the EQP segment, and the update of the l2
// radius Delta (normal and EQP steps) and the infinity-norm radius Delta_LP
// (LP step) after every pass.
#pragma once

#include <cstdint>

struct VR_context;

// Minimum-norm step d_N [n] onto the linearised working set at x (row values
// c; flags conWs/varWs as act_row_ws/act_var_ws; the augmented system or the
// dense QR of the working set factored), cut to ratio * Delta and, when no LP
// is solved (skipLp), into the variable bounds; *norm (and merit.normalNorm2) its l2
// norm. rhs: n + W entries. 0, or the code of a failed solve.
int slqpNormalStep(VR_context *vc, int32_t n, int32_t W, int32_t m, double ratio, double Delta, const double *c,
                   double *dN, const int32_t *conWs, const int32_t *varWs, const double *lower, const double *upper,
                   const double *x, double *norm, int skipLp, double *rhs);

// Cauchy step d_C = alpha d_LP (act_d_cauchy), its length merit.cauchyLen, its
// infinity norm merit.cauchyInf and the l1 models at zero and at d_C
// (merit.modelZero, merit.modelQuad, merit.modelLin, merit.modelLinCauchy). 0, or
// 1 when a Hessian product failed.
int slqpCauchyStep(VR_context *vc);

// Second-order correction s [n] (act_d_soc) at the rejected trial point
// xTrial with row values cTrial: the minimum-norm step back onto the working
// set, cut so that xTrial + s stays within the bounds. rhs: n + W entries. 0,
// or nonzero when a solve failed.
int slqpSOCstep(VR_context *vc, int32_t n, int32_t m, int32_t W, const double *xTrial, const double *cTrial,
                const double *lower, const double *upper, double *rhs, double *s);

// Total step d: alpha (d_EQP + d_N) when no LP is solved; else d_C plus
// alpha seg, each component cut so that the segment does not carry x
// beyond a variable bound.
void slqpTotalStep(VR_context *vc, int32_t n, const double *x, const double *dEqp, double *d, const double *dN,
                   double alpha, const double *dC, const double *seg, int skipLp, const double *lower,
                   const double *upper);

// Radius update after a pass: Delta shrinks to half the step after a
// rejection and grows with rho after an acceptance (to twice the step after
// an SQP-try pass); Delta_LP follows the step's infinity norm within a
// factor 0.1 .. 7 of its value. In the mixed-integer mode the step is
// measured in the infinity norm and the integer radius Delta_I follows the
// integer part normDI of the step, staying integral.
void updatedelta(VR_context *vc, int32_t n, bool accepted, int skipLp, double rho, double norm2D, double normInfD,
                 double normDC, double alphaC, double normDI, double *DeltaLP, double *Delta, double *DeltaI);
