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
// A growth makes every array of the store (positions and kinds included)
// hold at least the requested count, keeping the existing entries and
// growing geometrically (one-term additions cost amortised constant time);
// arrays that were absent are created zero-filled. Counts are not changed:
// the caller advances them once all new entries are accepted.
//
// Sizes after a solve preparation (model/problem_load.h). The preparation
// keeps in the stores only what the stores' views need, but keeps the
// counts, so an array may hold fewer entries than its count says; a copy
// must use the sizes below, not the counts:
//  - Jacobian store: jac_entry_cons, jac_entry_vars and jac_entry_pos hold
//    lin_con_nnz + quad_jac_nnz + 1 entries (linear terms, then quadratic
//    entries; jac_entry_pos is absent while the store is shared with the
//    instance's Jacobian), jac_entry_coefs max(lin_con_nnz, 1), jac_entry_kinds is
//    absent (the first three are rearranged in place, so their blocks may
//    be larger); jac_entry_nnz still counts the callbacks' pattern entries too
//    (they are re-created from the records at the next preparation).
//    Terms added after the solve grow every array to jac_entry_nnz + new;
//    the slots between the kept entries and the new ones are then undefined
//    until the next preparation.
//  - Hessian store: every array holds max(quad_nnz, 1) entries (the
//    quadratic terms by owner), hess_entry_kinds is absent, and
//    hess_entry_pos too when each term is its own nonzero; hess_entry_nnz
//    is unchanged. Before the first preparation the store holds no
//    positions.
//  - Residual-Jacobian store: every array holds max(lin_rsd_nnz, 1)
//    entries (the linear residual terms), rsd_entry_kinds is absent;
//    rsd_entry_nnz is unchanged.
// A store whose kinds array is absent has been prepared.
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

// Resizes the Jacobian entry store (constraints, variables, coefficients,
// positions, kinds) to `count` entries. A store never prepared has no
// positions (jac_entry_pos null: the first preparation makes them), and
// growing it makes none. A store shared with the instance's Jacobian is
// unshared first.
void vrGrowJacEntryStore(VR_context *vc, VRMOD *model, int64_t count);

// Ends the sharing of the Jacobian entry store with the instance's Jacobian
// (VRMOD::jac_entry_shared): the instance keeps the shared blocks as its
// own jac_index_cons / jac_index_vars / jac_con_start, the store gets
// copies of its held entries and positions 0, 1, ... (the closing entry 0),
// the linear store a copy of its starts, and the views follow. Nothing changes when an allocation fails (it unwinds with -503);
// a store not shared is left alone.
void vrJacEntryStoreUnshare(VR_context *vc, VRMOD *model);
// Points the linear and quadratic stores' Jacobian views at the store as a
// preparation leaves it: the linear terms first, then the quadratic
// entries (no positions while the store is shared).
void vrJacEntryViewsFollow(VRMOD *model);
// Whether the store's block `p` is also the instance's (it is the
// instance's to free, not the model's).
bool vrJacEntryBlockLent(const VRMOD *model, const void *p);
// Resizes the residual-Jacobian entry store to `count` entries.
void vrGrowRsdEntryStore(VR_context *vc, VRMOD *model, int64_t count);
// Resizes the Hessian entry store (first and second indices, coefficients,
// positions, kinds, owners) to `count` entries. A store shared with the
// instance's Hessian is unshared first.
void vrGrowHessEntryStore(VR_context *vc, VRMOD *model, int64_t count);

// Ends the sharing of the Hessian entry store with the instance's Hessian
// (VRMOD::hess_entry_shared): the instance keeps the shared blocks as its
// own hess_index_vars1 / hess_index_vars2, the store gets copies and its
// views follow. Nothing changes when an allocation fails (it unwinds with
// -503); a store not shared is left alone.
void vrHessEntryStoreUnshare(VR_context *vc, VRMOD *model);
// Whether the Hessian store's block `p` is also the instance's.
bool vrHessEntryBlockLent(const VRMOD *model, const void *p);
// Hands every block the model lends its instance over to the instance (it
// frees them with its own arrays); the model then shares nothing. Used when
// the model goes before the instance's arrays.
void vrEntryStoresDetach(VRMOD *model);

// Makes a per-constraint array of the structure stores hold at least `count`
// entries, new ones set to `fill`; *capacity tracks the entries it holds.
void vrEnsureIntArray(VR_context *vc, int32_t **array, int64_t *capacity, int64_t count, int32_t fill);
