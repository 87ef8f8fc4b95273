// The composite (trust-region) step of the interior point: a normal step v
// that reduces the linearised row violation ||c_b + A v|| inside 0.8 of the
// trust radius, and a tangential step t that improves the quadratic model
// of the barrier problem in the null space of A (projected conjugate
// gradients, interior/pcg.h) inside the radius left. The step is v + t;
// its slack entries stay at or above -tau (a slack moves to s (1 + d)).
//
// A is the barrier Jacobian (w->jacValues in the barrier layout), c_b the
// rows w->consValues; minimum-norm solutions and projections use the
// factored augmented system (vc->aug_system).
//
// It serves the conjugate-gradient algorithm (every step) and the direct
// algorithm (the fallback when its step is not usable). Its state is the
// work's BarrierCg part, made at set-up (barrierCgMake) so the iterations
// allocate nothing.
#pragma once

#include <cstdint>

#include "linalg/pcg.h"

struct VR_context;
struct BarrierWork;
struct CgPrecond;

// Outcomes of the normal step (cg->normalStatus).
enum BarrierNormalStatus : int32_t {
    BAR_NORMAL_NONE = 0,
    BAR_NORMAL_NO_DIRECTION = 1,     // steepest-descent direction vanishes: v = 0
    BAR_NORMAL_NO_DECREASE = 2,      // no step reduces the residual: v = 0
    BAR_NORMAL_CAUCHY = 3,           // Cauchy step, not cut
    BAR_NORMAL_CAUCHY_CUT = 4,       // Cauchy step cut by the slack restriction
    BAR_NORMAL_CAUCHY_FALLBACK = 5,  // the chosen step gave no decrease: cut Cauchy step
    BAR_NORMAL_DOGLEG = 6,           // dogleg point, not cut
    BAR_NORMAL_DOGLEG_CUT = 7,       // dogleg point cut by the slack restriction
    BAR_NORMAL_NEWTON = 8,           // full minimum-norm step
    BAR_NORMAL_NEWTON_SCALED = 10,   // minimum-norm step scaled by radius and slack restriction
};

struct BarrierCg {
    // Normal step.
    double *normal;      // [dim] v (bar_step_normal)
    double *normalMn;    // [dim] minimum-norm step A v = -c, kept for reuse
    double normalResid;  // ||c + A v|| (bar_normal_step)
    double normalAngle;  // largest angle in degrees between Cauchy and minimum-norm step
    int32_t normalStatus;
    // The normal step with the complementarity pairs as one more row (their
    // sum of products, gradient the partner values), for the switch into
    // restoration; only with pairs.
    double *pairNormal;       // [dim] its step
    double *pairNormalMn;     // [dim] its minimum-norm step, kept for reuse
    double *pairPartner;      // [dim] the row's gradient m
    double *pairProj;         // [dim] m projected onto the null space of A
    double normalResidPairs;  // sqrt(||c + A v||^2 + (v.m + sum)^2) (bar_normal_resid_mpec)
    double consNormPairs;     // sqrt(||c||^2 + sum^2) (bar_cons_norm_mpec)
    // Tangential step.
    double *tangential;    // [dim] t (bar_step_tangential)
    double *modelGrad;     // [dim] gradient of the model at v: grad + H v (bar_vectors)
    double *cgFirst;       // [dim] first CG iterate (bar_cg_first)
    double *projMult;      // [numConsTotal] projection multipliers of the last CG run
    double *tanSaved;      // [dim] the KKT route's step, kept for a reused normal step
    double tanRadius2;     // radius left for t, squared
    int32_t cutStatus;     // 0 no slack cut, 1 cut to w, 2 cut t kept, 3 the bent step u
    PcgOutcome pcg;        // the last CG run
    int32_t needRefactor;  // the CG asked for a more accurate augmented factor (sys.augFirstFactor of the active set)
    // Work.
    double *a, *vc, *u, *hv, *dimWork;  // [dim]
    double *rowWork, *rowWork2;         // [numConsTotal]
    PcgWork pcgWork;
    double *arrays;  // one block behind every vector above and pcgWork's
    // Preconditioner of the CG (option cg_precond), made at the first
    // composite step of a start.
    CgPrecond *precond;
    int32_t precondState;  // 0 not made yet, 1 made, -1 the layout has none
};

// Makes the part for the sizes of the work (null accepted by the release).
void barrierCgMake(VR_context *vc, BarrierWork *w);
void barrierCgRelease(BarrierWork *w);

// A v = y and A^T y = v with the barrier Jacobian.
void barrierMulA(VR_context *vc, const BarrierWork *w, const double *x, double *y);
void barrierMulAT(VR_context *vc, const BarrierWork *w, const double *y, double *x);
// The minimum-norm solution d of A d = rhs (length numConsTotal) through the
// augmented system. false when there is no usable factor (d = 0).
bool barrierMinNormSolve(VR_context *vc, BarrierWork *w, const double *rhs, double *d);

// The preconditioner of the CG at the current iterate: made at first use,
// formed once per iterate. true when the CG of this iterate runs with it
// (option cg_precond "chol", an interior-point algorithm, no relaxation
// active, no conic barrier block, and a factor that could be made here).
bool barrierCgPrecondReady(VR_context *vc, BarrierWork *w);
// The CG preconditioned by it: g and v for the residual r.
void barrierCgPrecondApply(VR_context *vc, BarrierWork *w, const double *r, double *g, double *v);
// The iterate moved (a step was accepted): the next use forms again.
void barrierCgPrecondStale(BarrierWork *w);

// The normal steps. Outputs: cg->normal, w->search.normalNorm2 (||v||^2),
// w->search.merit.predCons (predicted reduction ||c|| - ||c + A v||, 0 without
// decrease), cg->normalResid, cg->normalAngle, cg->normalStatus,
// cg->normalMn.
// Dogleg with the slack restriction (slack entries of v at or above -tau/2).
void normalStepRestricted(VR_context *vc, BarrierWork *w);
// The same dogleg with the complementarity pairs bordered onto A (minimum-
// norm solves through the null-space part of the pair gradient) into
// cg->pairNormal / cg->pairNormalMn, leaving the first step untouched; its
// measures in cg->normalResidPairs and cg->consNormPairs. Nothing without
// pairs.
void normalStepRestrictedPairs(VR_context *vc, BarrierWork *w);
// Dogleg without the slack restriction.
void normalStepFree(VR_context *vc, BarrierWork *w);
// After a free normal step: shrinks d = v + t (and v, t) so that no slack
// entry falls below -tau and recomputes the normal-step measures. Returns
// the factor.
double normalStepFreeTruncate(VR_context *vc, BarrierWork *w, double *d);

// The tangential step into cg->tangential from cg->modelGrad. 0 ready; 1
// stop (a Hessian product failed or a limit was reached; return_code set).
// When the direct step of the iteration left a usable KKT factor
// (w->kktTangential) the step and a multiplier step (w->lambdaStep) come
// from one solve with it, kept inside the radius by a dogleg from the first
// CG iterate; the route falls back to plain CG when the sum v + t would
// raise the linearised row norm.
int tangentialStep(VR_context *vc, BarrierWork *w);

// Second-order correction of a trial the line search rejected (the merit
// function rose through the row violation). barrierTestForSOC decides
// whether to try it (w->search.soc.taken); barrierComputeSOC adds to the
// step d a correction that brings the trial rows back towards zero (the
// minimum-norm correction for a composite step, a solve with the KKT factor
// for a direct step), cuts the sum to the fraction-to-the-boundary rule and
// builds the corrected trial point in w->zTrial (the step in
// w->search.watchdog.step, for a direct step also the multiplier step in
// w->search.watchdog.lambdaStep and the trial multipliers in w->lambdaWork). false
// when the correction cannot be used: longer than twice d, no factor, or it
// leaves a bound that must be kept.
void barrierTestForSOC(VR_context *vc, BarrierWork *w);
bool barrierComputeSOC(VR_context *vc, BarrierWork *w);
