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
