// What the stop test's files share: the best-point store of the current
// point and its restore into the iterate.
#pragma once

struct VR_context;
struct BarrierWork;

// Stores the application point, multipliers, values and derivatives with
// feas_error, opt_error and obj_value as the best point.
void barrierStoreBest(VR_context *vc);
// Puts the best point back into the application arrays, maps it into the
// solver problem (pre_x, pre_con_values, pre_lambda and their saved copies,
// preObjValueB) and into the x block of z; stepXNorm = 0. The loop evaluates
// the barrier values at z again before it goes on.
void barrierRestoreBestIntoIterate(VR_context *vc, BarrierWork *w);
