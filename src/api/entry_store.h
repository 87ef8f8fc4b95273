// Growth of the model's three entry stores (Jacobian, residual Jacobian,
// Hessian) for the structure code: linear and quadratic terms and the
// callbacks' sparsity patterns are appended to them.
//
// The linear and quadratic stores keep views into these arrays (pointers at
// the start of the arrays, or at a block behind the linear entries). Moving
// an array by a resize would leave such a view dangling, so every growth
// goes through the helpers below, which keep each view at the same offset in
// its (possibly moved) array, also when the growth fails half-way and
// unwinds.
//
// A growth resizes every array of the store (positions and kinds included)
// to the requested count, keeping the existing entries; arrays that were
// absent are created zero-filled. Counts are not changed: the caller
// advances them once all new entries are accepted.
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

// Resizes the Jacobian entry store (constraints, variables, coefficients,
// positions, kinds) to `count` entries.
void vrGrowJacEntryStore(VR_context *vc, VRMOD *model, int64_t count);
// Resizes the residual-Jacobian entry store to `count` entries.
void vrGrowRsdEntryStore(VR_context *vc, VRMOD *model, int64_t count);
// Resizes the Hessian entry store (first and second indices, coefficients,
// positions, kinds, owners) to `count` entries.
void vrGrowHessEntryStore(VR_context *vc, VRMOD *model, int64_t count);

// Makes a per-constraint array of the structure stores hold at least `count`
// entries, new ones set to `fill`; *capacity tracks the entries it holds.
void vrEnsureIntArray(VR_context *vc, int32_t **array, int64_t *capacity, int64_t count, int32_t fill);
