// Trust radius of the composite step, the barrier function recomputed at
// the current point, and the watchdog snapshot of the line search.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// After an accepted step (ratio w->search.merit.ratio, scaled step norm
// w->stepNormScaled): a direct step sets the radius to twice the step;
// a composite step with ratio >= 0.9 may raise it to 7 times the step,
// with ratio >= 0.3 to twice the step; w->search.trust.radiusKept tells whether it
// stayed.
void barrierUpdateTRaccept(VR_context *vc, BarrierWork *w);

// After a rejected step: a composite step (w->stepKind 1 or 3) halves the
// smaller of the start radius w->search.trust.radiusAtStart and the step, and after more than
// six consecutive rejections (w->search.trust.rejectCount) shrinks it further;
// w->search.trust.radiusKept = 0 for every kind.
void barrierUpdateTRreject(VR_context *vc, BarrierWork *w);

// Barrier function (w->fval), its objective part (w->fobj) and gradient
// (w->grad) at w->z for the current w->mu from the stored solver objective
// and gradient (pre_obj_value, pre_objgrad); no evaluation.
void barrierUpdateFG(VR_context *vc, BarrierWork *w);

// Starts a watchdog phase when the step is a direct step on a model with
// nonlinear constraints, at least five accepted iterations passed since the
// last full direct step, fewer than ten phases ran and num_iters > 0: takes
// the snapshot and returns 1; else 0.
int barrierWatchdogCheck(VR_context *vc, BarrierWork *w);

// Copies the snapshot back; w->directOk = 1, w->search.stepLength = 1.
void barrierWatchdogRestore(VR_context *vc, BarrierWork *w);
