// The primal-dual Newton (direct) step of the interior-point method: the
// fraction-to-the-boundary step lengths, the right-hand side of the
// corrector solves, and the step itself (inertia correction of the KKT
// factorisation, predictor-corrector, acceptance, next barrier parameter).
//
// Steps follow the barrier layout (interior/barrier_work.h): a primal step
// holds ds/s in its slack entries, so a slack moves to s (1 + alpha d); a
// multiplier step has one entry per row; the cone block moves additively.
#pragma once

#include <cstdint>

#include "interior/barrier_mu.h"

struct VR_context;
struct BarrierWork;

// Fraction-to-the-boundary step lengths of the step (dx, dlambda) from
// (x, lambda): alphaP the largest primal length that keeps every slack
// above (1 - tau) of its value, alphaD the same for the multipliers of the
// inequality and bound rows, alpha = min(alphaP, alphaD); all at most 1.
// slackP / slackD (optional, [numS]) receive each slack's own length,
// min(1, ratio). The lengths that keep honoured variable bounds (and the
// bounds of penalty variables while the penalty scheme is active) are not
// part of the outputs: they lower w->direct.combinedStep and w->alphaP instead, whatever
// the outputs were.
void barrierStepLengths(VR_context *vc, BarrierWork *w, const double *x, const double *dx, const double *lambda,
                        const double *dlambda, double *alpha, double *alphaP, double *alphaD, double *slackP,
                        double *slackD, double tau);

// Right-hand side rhs[dim + numConsTotal] of a corrector solve on the KKT
// factor of the predictor. x, lambda: the iterate; dx, dlambda: the step
// accepted so far; rule: bar_murule_used (6 for pure centring); mu: the
// target; alphaP, alphaD: the lengths of the step so far.
//   k < 2 and !correctAtMu (first pass): the Mehrotra second-order term
//     ds dl combined with mu;
//   otherwise (corrector pass): the complementarity products at the damped
//     trial point pushed back into [0.1 mu, 10 mu];
//   rules 3, 6, 7: the target mu alone.
// *stop: 1 when nothing lies outside the box in a corrector pass (rules
// other than 3, 6, 7), so the corrector loop ends without a solve; else 0.
// The x block and the row block are zero, but for the curvature correction
// of quadratically constrained problems in a corrector pass once every
// product is inside its box (interior/corrector_curvature.h).
void rhs2ndsystem(VR_context *vc, BarrierWork *w, int k, int correctAtMu, const double *x, const double *lambda,
                  const double *dx, const double *dlambda, double *rhs, int rule, int *stop, double mu,
                  double alphaP, double alphaD);

// The direct step of one iteration. retry 0: a fresh step (KKT forming and
// factorisation with inertia correction, affine predictor under rules 3 to
// 7, correctors, step lengths); retry 1: a second solve on the factor in
// place, without predictor.
//
// Inertia correction: the Hessian block is shifted by regDelta = 0, then a
// first shift seeded from the last one (1e-4, or 0.4 of it, at most the KKT
// error after a good factorisation), then growing by 100 (from no former
// shift) or 8, at most 1e20, until the factorisation shows at most the
// expected number of negative eigenvalues, within the refactorisation
// budget (option bar_maxrefactor, or automatic). A factorisation that fails
// counts as an attempt of wrong inertia. Wrong inertia rejects the step
// ("REJ_INERT") unless tolerated (BFGS Hessian, LP, convex QP at the first
// iteration) with a usable factor.
//
// Outputs: vc->bar_vec_trial (dx, slack entries relative) and w->lambdaStep,
// cut to their step lengths when accepted; w->directOk; w->direct.combinedStep,
// w->alphaP, w->alphaD; under the predictor the next barrier parameter (mu,
// mutol, bar_rho, tau, and the barrier function at it). The trace goes to
// the direct-step debug file ("Result" column: "TRY_FULL ", "TRY_CUT_S",
// "TRY_CUT_L", "REJ_CUT_S", "REJ_CUT_L", "REJ_CUT", "REJ_INERT") and each
// factorisation attempt to the summary debug file.
void computeDirectStep(VR_context *vc, BarrierWork *w, int retry);
