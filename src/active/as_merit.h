// The l1 exact-penalty merit function of the active-set method,
//
//   phi(x) = f(x) + nu h(c(x)),  h(c) = sum |c_i| (equality rows)
//                                      + sum max(0, -c_i) (inequality rows),
//
// on the active-set rows (active/as_rows.h): its models along a step, the
// predicted and actual reductions, the ratio test with its small-ratio
// acceptance, the installation of an accepted step and the rule that raises
// or lowers the penalty nu.
#pragma once

#include <cstdint>

struct VR_context;

// What the models of a step d at x_k read: the gradient, the row values and
// the row Jacobian (one-based triplets, column order) at x_k, the Hessian of
// the Lagrangian for its products (zero-based triplets of one triangle, or
// compressed rows when hStart is set) at x with the multipliers lambda, and
// the penalty. Scratch: hv, wN [n]; r, wM1, wM2 [m].
struct AsModel {
    int32_t n = 0, m = 0, nE = 0, nI = 0;
    double nu = 0;
    const double *g = nullptr, *c = nullptr;
    int64_t nnzA = 0;
    const double *aValues = nullptr;
    const int32_t *aRows = nullptr, *aCols = nullptr;
    int64_t nnzH = 0;
    const double *hValues = nullptr;
    const int32_t *hIdx1 = nullptr, *hIdx2 = nullptr;
    const int64_t *hStart = nullptr;
    const double *x = nullptr, *lambda = nullptr;
    double *hv = nullptr, *r = nullptr, *wN = nullptr, *wM1 = nullptr, *wM2 = nullptr;
};

// The model at the current iterate: gradient, row values x_k, Jacobian and
// multipliers of the work record, the stored Hessian, nu = merit_penalty;
// scratch from the work record.
AsModel slqpModelAtIterate(VR_context *vc);

// h(c) over the act_num_rows rows (the first pre_num_eq_cons are equalities).
double slqpGetFeasErr1(VR_context *vc, const double *c);

// Largest violation among the rows of linear constraints (pair rows and rows
// of nonlinear constraints skipped); 0 when there is none.
double getLinearFeasErrInf(VR_context *vc, const double *c);

// h(c) - h(r), row by row.
double slqpMeritInfeasDrop(int32_t nE, int32_t nI, const double *c, const double *r);

// Predicted reduction of phi for the step d: with q = -(g.d) - 0.5 d.Hd and
// dh = h(c) - h(c + A d), pred = q + nu dh when no LP is solved in this pass
// (iter.skipLp), else max(2^-52, q + nu max(0, dh)). merit.linFeasible: 1
// when h(c + A d) <= 1e-6. 0, or 1 when the Hessian product failed.
int slqpMeritPred(VR_context *vc, const AsModel &mdl, const double *d, double *pred);

// The linear and quadratic l1 models of the step d, l = g.d + nu h(c + A d)
// and q = l + 0.5 d.Hd; linInfeas = h(c + A d) and penaltyTerm (may be null)
// nu times it. 0, or 1 when the Hessian product failed.
int quadl1(VR_context *vc, const AsModel &mdl, const double *d, double *linModel, double *quadModel, double *linInfeas,
           double *penaltyTerm);

// Actual reduction nu (h(c_old) - h(c_new)) + f_old - f_new; dh (may be null)
// receives the drop of infeasibility.
double slqpMeritAred(int32_t nE, int32_t nI, const double *cOld, const double *cNew, double nu, double fOld,
                     double fNew, double *dh);

// Directional derivative of phi at x_k along d; Ad [m] receives A d.
double meritDirectDeriv(VR_context *vc, const AsModel &mdl, const double *d, double *Ad);

// rho = ared / pred; a step on which both are below 2.22e-15 counts as rho
// 1 for the first five such steps of the solve (merit.zeroReductionSteps counts them);
// otherwise pred <= 0 gives rho = -1.
double slqpMeritRatio(VR_context *vc, double ared, double pred);

// Whether a step of ratio rho < 1e-8 is accepted all the same: near a
// stationary point (max(feas_error, opt_error) below 1e-4 or below
// (opt_error_scale + 1) 1e-6), with a step short against x_k (norm2(d) <
// (iter.xStartNorm + 1) 1e-4) that does not raise phi by more than 1e-8 |phi|,
// at most five times per solve (merit.smallRatioAccepts). merit.smallRatioLast says
// whether this step was one of them.
bool slqpSmallRatioAccept(VR_context *vc, double rho, double normD, double meritTrial, double merit);

// Installs the trial point of the work record as x_k with its row values,
// objective and infeasibility; keeps the penalty bookkeeping of the decrease
// rule; adds the correction to the step of a corrected trial (kind 3).
void slqpStepAccept(VR_context *vc);

// Raises nu tenfold when an increase was asked for, or lowers it to 1.2
// (1e-8 + merit.lambdaMax) after five accepted steps at which it seemed too large
// (at most iter.penaltyDecreasesAllowed times); capped at iter.penaltyMax. 1 when
// nu was recomputed, else 0.
int penaltyUpdate(VR_context *vc);
