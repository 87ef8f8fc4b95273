// The quality-function search over the centring weight of the direct step.
//
// Under the barrier rules "quality" and "qualityfc" the direct step does
// not fix the barrier parameter before the step. It solves twice on one
// factor: the affine predictor d_aff (target 0, in w->direct.predStep and
// predLambdaStep) and the centring corrector d_cen (target mu_avg, the
// average complementarity, in w->direct.corrStep and corrLambdaStep). The
// system is linear in its right-hand side, so d(sigma) = d_aff + sigma d_cen
// is the Newton step towards sigma mu_avg. The search picks sigma by golden
// sections on a quality of d(sigma) after its fraction-to-the-boundary cut.
//
// Qualities, by w->search.qualityOutcome (1: "quality", 3: "qualityfc"):
//   1: (pr / feas_error_scale)^2 + (dr / opt_error_scale)^2 +
//      (c / opt_error_scale)^2 with the predicted primal and dual
//      infeasibilities pr = feas_error (1 - alphaP), dr = (1 - alphaD) times
//      the stationarity error, and c the average complementarity of the
//      trial point;
//   3: the merit model: -m - merit_penalty stepScale alphaP, m the
//      predicted objective decrease of the step (first order, plus the
//      curvature term where it is positive; none for an LP);
//   fallback (the corrector loop's redo): 1 - min(alphaP, alphaD).
#pragma once

struct VR_context;
struct BarrierWork;

// The search. fallback: 0 under the quality rules, 1 from the corrector
// loop's redo, which also keeps sigma below min(1, muHi / muAvg). *muLo: in,
// a lower barrier parameter; out, the lowest one the search allowed
// (muAvg times the least sigma).
//
// Leaves the chosen step in vc->bar_vec_trial and w->lambdaStep (honoured
// fixed variables do not move), its lengths in w->alphaP, w->alphaD,
// w->direct.combinedStep and w->slackSteps, the proposal mu_dyn = sigma
// muAvg in w->muRule.muDyn and the fraction to the boundary for it in
// w->tau; under kind 3 also the model's w->search.merit.predCons and
// predObj. Returns the chosen sigma.
double qualityFunctionSigmaSearch(VR_context *vc, BarrierWork *w, int fallback, double *muLo, double muHi,
                                  double muAvg);
