// Sub-instances: the separate solver instances in which every internal
// sub-solve runs (node relaxations and heuristics, multistart and
// multi-algorithm runs, tuner runs, QP subproblems, model subproblems,
// convex relaxations, multiplier estimates), and the copy of a problem from
// a parent instance into such a child.
//
// A child shares nothing with its parent but root_context (read only) and
// the pointers of the copied callbacks; every array is its own copy. Copies
// may be made on worker threads: the source is only read (without its lock,
// so it must not change meanwhile) and every allocation goes through the
// target, so a failure lands in the copy call on the copying thread.
#pragma once

#include <cstdint>

#include "core/context.h"

// Creates a sub-instance of `kind` (VrnSubproblemKind) for the VR_ interface:
// its root_context is the parent's, its creation user pointer userParams and,
// when outputRoutine is given, its output goes to outputRoutine with
// outputUser. Options are at the defaults of its kind. Null when the parent
// is not a valid instance or when out of memory (the message goes to
// outputRoutine with userParams, or to standard output); nothing is left
// allocated then.
VR_context *vr_new_puts_subproblem(VR_context *parent, VrnPutsFn outputRoutine, void *outputUser, void *userParams,
                                   int32_t kind);

// Fills `target`, a fresh instance without variables, constraints or
// residuals (as vr_new_puts_subproblem leaves it), from `source`: options
// (reset, then the source's non-default ones and its Hessian and gradient
// choices), the problem arrays (vr_init_copy) and the model object.
//   copyTypes 1 keeps the variable types and the mixed-integer state; 0 makes
//   every variable continuous and clears that state.
//   warmCopy 1 also marks the target as solved with the source's structure
//   (structure-building calls are then refused, change calls accepted) and
//   carries the LP state of the active-set method.
// Constants and linear-term deletions pending in the source are carried so
// that the target's next preparation builds what the source's would.
// Returns 0; -516 for an invalid instance; -515 when the target already
// holds a problem; -503 when memory ran out, with the target half-filled
// (the caller releases it) and the source untouched.
int vr_copy_problem(VR_context *source, VR_context *target, int32_t copyTypes, int32_t warmCopy);

// The array copy step of vr_copy_problem. Allocates through target and
// unwinds (-503) to the caller's trap on failure; call inside one.
void vr_init_copy(VR_context *source, VR_context *target, int32_t copyTypes, int32_t warmCopy);

// LP state of the active-set method carried by a warm copy (the procedural
// Clp model, an Xpress problem with its controls). The active-set method
// supplies the real routine; the stand-in here reports that an instance
// holds no LP state, so nothing is copied.
void vrWarmCopyLpState(VR_context *source, VR_context *target);

// Binds the Xpress library into vc's function table. The active-set method
// supplies the real binding; the stand-in here reports that the library is
// not available and unwinds with -501 (call inside a trap).
void xpress_bind_check(VR_context *vc);
