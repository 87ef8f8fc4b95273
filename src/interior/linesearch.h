// Line searches of the interior-point method along the step of the
// iteration (vc->bar_vec_trial, multipliers w->lambdaStep; with a corrector
// the full step in w->search.watchdog.step and w->search.watchdog.lambdaStep).
//
// Before a search the loop sets w->search.stepLength = 1, w->search.backtracks = 0,
// w->search.soc.tried = 0, w->search.descentOk = 1, w->stepNorm, and w->hessStep (the
// Hessian times the step). A search ends with the trial point in w->zTrial,
// its values in w->fvalTrial, w->fobjTrial and w->consTrial, and its
// multipliers in w->lambdaWork (direct steps). Acceptance shows as
// w->stage BAR_STAGE_RESULT with w->stepResult BAR_STEP_ACCEPTED; otherwise
// both are left as they were and the loop treats the step as rejected.
//
// A trial at which the model is undefined, that leaves a bound that must be
// honoured, or that is not strictly feasible in feasible mode is never
// accepted; the step is shortened instead.
#pragma once

#include <cstdint>

#include "vorano.h"

struct VR_context;
struct BarrierWork;

// The search in force: weakWolfeLineSearch under linesearch_used 3, else
// backtrackingLineSearch. 0 when the search ended (accepted or not), -1
// when an evaluation at a trial failed with an error (code in return_code).
int barrierLineSearch(VR_context *vc, BarrierWork *w);

// Backtracking on the merit ratio (direct steps) or the single trial of a
// composite step, with the corrector fallback, tiny steps near a solution
// and the watchdog entry. Result as barrierLineSearch.
int backtrackingLineSearch(VR_context *vc, BarrierWork *w);

// Weak Wolfe search (unconstrained models, direct algorithm): sufficient
// decrease 1e-4 and curvature 0.5 of the slope along the step, bracketing
// by doubling and bisection. Keeps the last trial that passed the
// acceptance rules and restores it when the budget runs out. Result as
// barrierLineSearch.
int weakWolfeLineSearch(VR_context *vc, BarrierWork *w);
// Entries of the weak Wolfe search's copy of its last accepted trial
// (search.wolfeKeep): point, row values, multipliers, solver and user values, scalars.
int64_t barrierKeptTrialLength(VR_context *vc, BarrierWork *w);

// The state of a step-length update: what barrierLSalpha reads and writes.
struct BarrierLSalphaState {
    int32_t kind;             // linesearch_used
    int32_t inBounds;         // the current and the trial x lie within their bounds
    int32_t prevStepKind;     // w->stepKind of the previous accepted step
    double phi0, phi1, phi2;  // merit now, at the last and at the previous trial
    double alpha1, alpha2;    // last and previous step lengths
    double slope;             // merit slope at 0 per unit of the full step
    double alphaP;            // step length to the boundary
    double trustRadius, stepNorm;
    int32_t backtracks;  // backtracks made so far (before this one)
    double frac;         // step fraction, updated
    // Weak Wolfe bracket.
    double lower, upper;
    int32_t wolfeArmijo;  // the last trial met the sufficient-decrease test
};

// The step-length update of the searches in one routine: the first
// backtrack halves the fraction (or scales it by the trust-radius ratio
// after a composite step), later ones halve it or, under interpolation,
// take the cubic minimiser; under weak Wolfe the bracket is moved and the
// fraction doubled or bisected.
void barrierLSalpha(BarrierLSalphaState *st);
