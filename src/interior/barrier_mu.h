// The barrier parameter mu of the interior-point method: its initial value,
// its update after each iteration or solved subproblem, the adaptive and
// Mehrotra-type proposals of the direct step, the value at a restoration
// start, the lower and upper limits every rule applies, and the
// complementarity sum the rules rest on.
//
// State (interior/barrier_work.h): mu, muPrev, muDyn, mutol (subproblem
// tolerance), tau (fraction to the boundary), muMin; vc->bar_rho = mu^0.4.
// The rule in force is vc->bar_murule_used (a VR_BAR_MURULE_* value). Every rule but
// the restoration start leaves mu in [muMin, bar_maxmu] after its lower limit,
// with muMin prevailing when bar_maxmu lies below it.
//
// Pairs: the inequality slacks (z after the x block) with the multipliers
// after the equality rows, and the bound slacks (last block of z) with the
// multipliers of the bound rows, and each second-order cone (its block of
// the cone variables with its block of multipliers, <t_i, lambda_i>).
#pragma once

#include <cstdint>

#include "vorano.h"

struct VR_context;
struct BarrierWork;

// Smallest and largest values any rule may produce.
constexpr double kBarMuFloor = 3e-16;
constexpr double kBarMuCeil = 1e16;

// Sum over the pairs of max(s, 0) max(lambda, 0) (plain form, plain != 0) or
// of min(that, max(s, 0)) (capped form) at primal z [dim] and multipliers
// lambda [numConsTotal]. minOut, maxOut, avgOut (may be null): smallest and
// largest pair value and the average over the pairs; all clamped at 0.
// Without pairs the sum, minimum and average are 0.
double getDualityGap(VR_context *vc, const BarrierWork *w, const double *z, const double *lambda, int plain,
                     double *minOut, double *maxOut, double *avgOut);

// value raised to the lower limit of mu: 3e-16 under the monotone rule, in
// the global phase outside relaxation, after two optimal tests above muMin,
// or for complementarity problems under BFGS/SR1/L-BFGS; otherwise tied to
// the current absolute and relative errors (stop.barOptError, stop.barFeasError, their scales).
double enforceMinMu(VR_context *vc, const BarrierWork *w, double value);
// min(value, bar_maxmu).
double enforceMaxMu(VR_context *vc, double value);
// Lower limit, cap at bar_maxmu, then raise to muMin: what every rule but the
// restoration start applies last.
double barrierClampMu(VR_context *vc, const BarrierWork *w, double value);
// tau = max(0.995, min(1 - mu, 1 - kktError)); stored in w->tau and returned.
double barrierUpdateRho(VR_context *vc, BarrierWork *w, double mu);

// Adaptive rule from the complementarity spread at (z, lambda), safeguarded
// against muPrev; writes only w->mu (the caller sets mutol, bar_rho, tau).
// Called by the direct step when its predictor is rejected.
void adaptivemu(VR_context *vc, BarrierWork *w);

// Complementarity sum of the trial point z + alphaP dz (slacks moved
// relatively, s (1 + alphaP ds), and kept at 0 or above) with multipliers
// lambda + alphaD dlambda; *avgOut (may be null) its average over the pairs.
// The trial point lives in the rule's scratch (muAffZ, muAffLambda).
double barrierTrialDualityGap(VR_context *vc, BarrierWork *w, const double *dz, const double *dlambda, double alphaP,
                              double alphaD, double *avgOut);

// Mehrotra-type proposal after the affine-scaling predictor (dz [dim], its
// slack entries relative to the slack; dlambda [numConsTotal]) with gap the
// current complementarity sum. alphaP and alphaD are the predictor's primal
// and multiplier step lengths with fraction-to-the-boundary factor 1
// (barrierStepLengths); the caller computes them and keeps them to judge the
// proposal. Writes w->muRule.muDyn only; affine point and multipliers go to scratch.
void computeDynamicMu(VR_context *vc, BarrierWork *w, double gap, const double *dz, const double *dlambda,
                      double alphaP, double alphaD);

// Update after an iteration; the loop calls it when w->muRule.muUpdateDue is set.
// The first call (w->firstUpdate) only sets the initial-point mu and
// mutol = 0.1 mu and clears firstUpdate. Afterwards, by rule: end game
// (optimalCount >= 2, refinement, near convergence with 3 tiny changes) ->
// 3e-16; monotone (or global phase past its first update) -> 0.2 mu after
// more than 2 subproblem iterations, else 0.01 mu; the first global update ->
// 0.8 min(average gap, stop.complError); adaptive -> adaptive rule against the current
// mu; other rules keep mu. Then limits; mutol = mu; bar_rho; tau.
// Reads z, lambda, grad and jacValues of the current iterate.
void updatemutol(VR_context *vc, BarrierWork *w);

// Initial mu at set-up: 0 without pairs (mutol = min(feastol, opttol)),
// else bar_initmu_used (after a restoration-related restart the switch's
// value), mutol = mu; muPrev = mu; bar_rho.
void initmutol(VR_context *vc, BarrierWork *w);

// mu for a start in the restoration phase: max(|consValues|inf, bar_switch_mu),
// lower limit, cap at bar_maxmu, clamped to [3e-16, 1e16] (not to muMin);
// mutol = muPrev = mu; bar_rho. Needs consValues evaluated.
void initRestorationMu(VR_context *vc, BarrierWork *w);
