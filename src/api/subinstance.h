// Sub-instances: the separate solver instances in which every internal
// sub-solve runs (node relaxations and heuristics, multistart and
// multi-algorithm runs, tuner runs, QP subproblems, model subproblems,
// convex relaxations, multiplier estimates). The interface layer installs
// vr_new_puts_subproblem as the maker of core's vrnNewSubproblem, so that
// the folders below it make children too; the copy of a problem into a child
// is model/problem_copy.h.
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
