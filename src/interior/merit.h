// The merit function of the interior-point method,
//   phi(z; nu) = f_b(z) + nu ||c_b(z)||,
// with f_b the barrier function (w->fval) and c_b the barrier rows
// (w->consValues): the predicted reduction of a step and the penalty nu
// that keeps it positive, the actual reduction at an evaluated trial, their
// ratio, and the flexible penalty rule (a lower and an upper penalty).
//
// The step is vc->bar_vec_trial (already scaled by w->alphaP), the Hessian
// times the step w->hessStep, the gradient w->grad; the carried penalty is
// vc->merit_penalty, the step's penalty w->search.merit.penalty.
#pragma once

#include <cstdint>

#include "vorano.h"

struct VR_context;
struct BarrierWork;

// Reductions of this size or less count as nothing.
constexpr double kMeritTiny = 2.220446049250313e-16;
// The least acceptable ratio of actual to predicted reduction.
constexpr double kMeritEta = 1e-8;

// Predicted reduction for the step fraction `frac` (trial z + frac d):
// w->search.merit.predObj, w->search.merit.predCons, w->search.merit.pred (pred), w->search.merit.dirDeriv, the step
// penalty w->search.merit.penalty and the flexible penalties. Clears w->search.descentOk
// when a direct step cannot give a positive reduction. Does nothing during
// a watchdog comparison step (w->search.watchdog.state 2).
void compute_nu_pred(VR_context *vc, BarrierWork *w, double frac);

// Actual reduction at the evaluated trial (w->fvalTrial, w->consTrial;
// the solver and user arrays hold the trial evaluation): w->search.merit.ared (ared),
// w->search.merit.value, w->search.merit.valueTrial, w->search.merit.dobj, w->search.merit.dcons; may raise
// the penalties against stalling or a loss of feasibility.
void meritComputeAred(VR_context *vc, BarrierWork *w);

// w->search.merit.ratio = ared / pred (1 for a zero step after a watchdog restore,
// and for the first five steps whose reductions are both tiny); under the
// flexible rule also the ratios of the three penalties and the stall rule.
void meritComputeRatio(VR_context *vc, BarrierWork *w);

// After an accepted step under the flexible rule: ared and ratio from the
// upper penalty, and the lower penalty moved geometrically towards the one
// that would have accepted the step.
void meritFlexUpdate(VR_context *vc, BarrierWork *w);

// The fraction to the boundary, barrierUpdateRho, is kept with the
// barrier-parameter rules (interior/barrier_mu.h).
