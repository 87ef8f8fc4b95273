// Complementarity pairs: bound checks before a solve, products and error
// measures, the multiplier estimate of the active-set method, the penalty
// update and the pair terms of the interior-point method, and the LP that
// recomputes multipliers.
//
// A pair (x_p, x_q) asks for x_p >= 0, x_q >= 0 and x_p * x_q = 0. The
// application pairs are num_compcons / ccon_index1 / ccon_index2, the solver
// pairs pre_num_compcons / pre_ccon_index1 / pre_ccon_index2.
#pragma once

#include <cstdint>

struct VR_context;

// Raises negative lower bounds of paired variables to 0 in `lo` (the
// application bounds). 1 accepted; 0 when both variables of a pair must be
// strictly positive (bounds raised for earlier pairs stay raised).
int mpecCheckBounds(VR_context *vc, double *lo);
// Sum over the solver pairs of x_p * x_q.
double mpecDotProduct(VR_context *vc, const double *x);
// max(0, max over the K pairs of min(x_p, x_q)).
double mpecFeasError(VR_context *vc, int32_t K, const int32_t *index1, const int32_t *index2, const double *x);
// max(0, max over the solver pairs of x_p * x_q).
double mpecFeasError2(VR_context *vc, const double *x);
// max(0, max over the solver pairs of min(|pi x_p x_q|, |x_p x_q|, |pi|)),
// pi the pair's multiplier among the last pre_num_compcons of the act_num_rows
// constraint multipliers of the active-set method.
double mpecCompError(VR_context *vc, const double *x, const double *lambda);
// Estimates the pair multipliers in `lambda` from the dual residual r
// (pre_num_vars), adds their terms to r and returns max |r[k]|.
double mpecDualFeas(VR_context *vc, const double *x, double *lambda, double *r);
// Penalty-parameter update of the interior-point method.
void mpecUpdatePi(VR_context *vc, const double *x);
// Hessian positions of the pair cross terms; returns 0.
int mpecFormHess(VR_context *vc);
// Adds the pair terms to the KKT values.
void mpecUpdateKKT(VR_context *vc);
// hv[p] += w v[q], hv[q] += w v[p] for every solver pair.
void mpecUpdateWv(VR_context *vc, const double *v, double *hv);
// The weight of the pair terms: bar_relax_pair_weight (at least 1) while the
// relaxation is active, else the penalty parameter.
double mpecPairWeight(const VR_context *vc);
// While the relaxation is active: the pair weight times 10 (at most the
// weight limit); false, with nothing changed, once it is at the limit.
bool mpecRaiseRelaxWeight(VR_context *vc);

// Recomputes the m + n multipliers at x by a linear program (least
// violation of the Lagrangian stationarity with complementary costs).
// 0 when the LP ended optimal and lambdaOut was written; a negative code
// otherwise, with lambdaOut unchanged. `goal` is not read.
int solveForMultipliers(VR_context *vc, const double *x, int32_t goal, int32_t n, int32_t m, int64_t jacNnz,
                        const double *jacValues, const int32_t *jacIndexVars, const int32_t *jacIndexCons,
                        const double *objGrad, const int32_t *conBndType, const double *cLo, const double *cUp,
                        const int32_t *varBndType, const double *xLo, const double *xUp, const double *c,
                        double *lambdaOut);

// Test seam: the iteration limit of the multiplier LP (default 300); a value
// below 0 restores the default.
void vrnTestMultiplierLpMaxIters(int32_t limit);
