// The interior-point iteration: the single entry of the method, the
// hand-over of each accepted iterate to the user's new-point routine, and
// the wrap-up that leaves the final state in the instance.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// One run of the method on the solver problem: set-up, iterations, wrap-up.
// On return eval_state is 5 and return_code holds the outcome; pre_x holds
// the final iterate, pre_lambda its multipliers, the best point is in the
// application arrays. bar_restart_state asks the solve loop for another run.
// The run of the interior-point codes' entries in the driver's table.
void barrierMain(VR_context *vc);

// Hands the accepted iterate to the new-point routine (file and callback).
// 1 when the run must end at once (the callback asked to stop or failed).
int barrierNewpoint(VR_context *vc, BarrierWork *w);

// Leaves the final state in the instance; always 0.
int barrierFinished(VR_context *vc, BarrierWork *w);

// Per-subproblem reset after a barrier-parameter update.
void barrierInitializeSub(VR_context *vc, BarrierWork *w);
