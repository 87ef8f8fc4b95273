// The copy of a problem from a parent instance into a child (a sub-instance
// made by vrnNewSubproblem, core/instance.h), for the internal sub-solves:
// node relaxations and heuristics, multistart and multi-algorithm runs,
// tuner runs, QP subproblems.
//
// A child shares nothing with its parent but root_context (read only) and
// the pointers of the copied callbacks; every array is its own copy. Copies
// may be made on worker threads: the source is only read (without its lock,
// so it must not change meanwhile) and every allocation goes through the
// target, so a failure lands in the copy call on the copying thread.
#pragma once

#include <cstdint>

#include "core/context.h"

// Fills `target`, a fresh instance without variables, constraints or
// residuals (as a new sub-instance is), from `source`: options (reset, then
// the source's non-default ones and its Hessian and gradient choices), the
// problem arrays (vr_init_copy) and the model object.
//   copyTypes 1 keeps the variable types and the mixed-integer state; 0 makes
//   every variable continuous and clears that state.
//   warmCopy 1 also marks the target as solved with the source's structure
//   (structure-building calls are then refused, change calls accepted) and
//   carries the LP state of the method that holds one (the source's
//   warm_copy_lp_state hook, model/problem_fields.h).
// Constants and linear-term deletions pending in the source are carried so
// that the target's next preparation builds what the source's would.
// Returns 0; -516 for an invalid instance; -515 when the target already
// holds a problem; -503 when memory ran out, with the target half-filled
// (the caller releases it) and the source untouched.
int vr_copy_problem(VR_context *source, VR_context *target, int32_t copyTypes, int32_t warmCopy);

// The array copy step of vr_copy_problem. Allocates through target and
// unwinds (-503) to the caller's trap on failure; call inside one.
void vr_init_copy(VR_context *source, VR_context *target, int32_t copyTypes, int32_t warmCopy);
