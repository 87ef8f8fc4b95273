// The solve loop: runs the working algorithm on the presolved problem and
// decides what follows (another run when the algorithm's entry asks for a
// restart, a crossover to the active-set method, the cut derivations of an
// enclosing mixed-integer solve, the postsolve); and the older interface's
// preparation of a new solve from a new start point.
#pragma once

#include <cstdint>

struct VR_context;

// 1 when the loop ended normally (outcome in return_code), 0 when the
// algorithm stopped with -503 or -505 and nothing after it ran. An
// algorithm that is not part of the build ends the solve with the
// internal-error code.
int vrnSolveProblem(VR_context *vc);
// Prepares the next solve from x (null: the solve chooses one) and lambda
// (null: zero). 0, -515 or -516.
int VRN_restart(VR_context *vc, const double *x, const double *lambda);
