// Searches on the quadratic model of the l1 penalty function,
//
//   q(s) = g.s + 0.5 s.Hs + nu h(c + A s),
//
// along the LP step (the Cauchy point) and along the segment from the
// Cauchy point to the EQP point; and the step length of the merit line
// search on the QP step.
#pragma once

#include <cstdint>

struct VR_context;
struct AsModel;

// Wall-clock slot of the model searches, timed at debug level 1.
constexpr int kTimerModelSearch = 22;

// Backtracking along p from the base step u (null: from the zero step):
// alpha = alpha0, alpha0 / 2, ... until q(u + alpha p) <= q0 - sigma max(0,
// -g.s); a length below 2e-16 is returned as 0 with q = q0. merit.modelLin
// receives the linear model of the last trial (and merit.searchFirstLin that of
// the first trial from a base step). 0, or 1 when a Hessian product failed.
int slqpLSmodelBacktrack(VR_context *vc, const AsModel &mdl, double q0, double sigma, double alpha0, const double *p,
                         const double *u, double *alpha, double *q);

// Projected search along p from u: every trial step is cut so that x + s
// lies within [lo, up]. It halves alpha from alpha0 until the model is
// low enough; when the first trial already is and the bounds cut the
// segment (merit.eqpBoundFraction < 1), it doubles alpha instead while the model keeps
// falling without raising the violation, returning the best trial. 0, or 1
// when the model could not be evaluated.
int slqpLSmodelProjected(VR_context *vc, const AsModel &mdl, double q0, double sigma, double alpha0, const double *p,
                         const double *u, const double *x, const double *lo, const double *up, double *alpha,
                         double *q);

// The search on the EQP segment act_d_seg from the Cauchy step, from the
// length merit.eqpFraction and the Cauchy model value merit.modelQuad, with no
// sufficient-decrease term: projected when the bounds cut the segment
// (merit.eqpBoundFraction < 1), else backtracking. The model value found goes to
// merit.eqpModel. The search's result.
int EQPlineSearch(VR_context *vc, double *alpha);

// Next length of the merit line search on the QP step. The first call
// scales alpha by ratio = min(0.5, Delta / normD) (mode 1 and normD > 0)
// or 0.5; later calls halve it, or with the interpolating line search take
// the minimiser of the cubic through the two latest merit values.
void slqpLSalpha(VR_context *vc, int lineSearch, int mode, double *phiPrev, double *alphaOld, double *alphaPrev,
                 double Delta, double normD, double dphi0, double phi0, double phiAlpha, int *count, double *ratio,
                 double *alpha);
