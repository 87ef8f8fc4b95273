// The start of one active-set solve: the iteration state every solve begins
// with.
#pragma once

struct VR_context;

// Penalty limits, warm-start decision, counters, flags and the trust
// radii: Delta = 1e100 for an LP, else sqrt(n) * delta, and the LP radius
// 0.8 Delta / sqrt(n) when the problem has constraints or finite bounds.
// Outside crossover the step norm and the errors start afresh (in crossover
// they keep the interior-point values). Needs the shapes (slqpSetShapes).
void slqpInitialValues(VR_context *vc);

// Prepares one solve of the active-set method on the solver problem: the
// shapes, the LP models, the work arrays, the initial values, the start
// point's rows, gradient and Jacobian, its feasibility, and either the stop
// test at the start point or, in crossover, the working set of the
// interior-point solution. 1 to go on (the solve may still have ended:
// eval_state VRN_STATE_DONE), 0 on failure (return_code set, eval_state
// VRN_STATE_DONE).
int slqpInitialize(VR_context *vc);
