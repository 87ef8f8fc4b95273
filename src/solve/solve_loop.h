// The solve loop: runs the working algorithm on the presolved problem and
// decides what follows (a restart of the interior point from a new point, a
// crossover to the active-set method, the cut derivations of an enclosing
// mixed-integer solve, the postsolve); the point of a restart; and the
// older interface's preparation of a new solve from a new start point.
#pragma once

#include <cstdint>

struct VR_context;

// 1 when the loop ended normally (outcome in return_code), 0 when the
// algorithm stopped with -503 or -505 and nothing after it ran. An
// algorithm that is not part of the build ends the solve with the
// internal-error code.
int vrnSolveProblem(VR_context *vc);
// A new start point from `base` (num_vars): with `sample`, a random point
// around it (radius growing with num_restarts), then the consensus method
// and the projection into `out`. 0 success, else the consensus result.
int restartNewStartPoint(VR_context *vc, int sample, int mode, double *base, double *out);
// Prepares the next solve from x (null: the solve chooses one) and lambda
// (null: zero). 0, -515 or -516.
int VRN_restart(VR_context *vc, const double *x, const double *lambda);
