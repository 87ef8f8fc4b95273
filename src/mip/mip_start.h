// The start point of a mixed-integer solve and the warnings about the
// problem's convexity printed before the search.
#pragma once

#include "core/context.h"

// Moves x[j] onto a finite bound it violates (upper first, then lower) and
// reports the count: "MINLP solver shifted start point to satisfy bounds
// (%d variable[s])."
void makeInitialXHonorBnds(VR_context *vc, double *x);
// The same moves ("MISQP solver shifted ..."), then each integer or binary
// variable rounded to its nearer integer (a tie to the floor), kept inside
// its bounds where the other neighbour allows it.
void misqpInitialX(VR_context *vc, double *x);
// The warnings that the problem is, or may be, non-convex (the user's
// declaration, the convexity checker, nonlinear equalities or
// complementarity constraints of the presolved problem), closed by a note
// that the solver is then only a heuristic.
void printNonConvexWarning(VR_context *vc);
