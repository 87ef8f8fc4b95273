// The internal problem arrays of a solve, built from the model object's
// entry stores (model/model.h, model/entry_store.h): the objective gradient,
// the Jacobian, the Hessian of the Lagrangian and the residual Jacobian,
// each sorted by row with repeated positions merged, together with the
// position maps through which the linear and quadratic stores and the
// callback records add their values at evaluation time.
//
// Every step takes the instance and its model, runs under the instance
// mutex inside a public call, and returns 0 or a code; allocation failures
// unwind with -503 to that call. The steps run under the preparation's undo
// record (model/prepare_undo.h): the Hessian step and the objective-gradient
// step build their arrays beside the ones in place and put them there
// without freeing the old blocks (the Hessian entry store, objgrad,
// obj_dep_kinds), which the record frees once the preparation is complete.
#pragma once

#include "core/context.h"

struct VRMOD;

// Applies the constant changes recorded after a solve: a deleted objective
// constant becomes 0, deleted constraint constants become 0, then the
// pending additions are added. The pending changes are consumed (cleared),
// so that a later preparation cannot apply them twice.
int vrLoadConstants(VR_context *vc, VRMOD *model);

// First preparation of a top instance: builds hess_nnz, hess_index_vars1/2
// and hess_values from the Hessian entry store under hessopt_used (a stored
// structure for the exact Hessian only), re-points the callback records'
// hessPos to hess_values (freeing a map that is the identity), orders the
// quadratic terms by owner (objective, then constraint 0, 1, ...), merges
// repeated terms of one owner when the merge found repetitions, shrinks the
// store to the quadratic terms and points the quadratic store's views and
// quad_obj_range / quad_con_start at them.
int vrLoadHessian(VR_context *vc, VRMOD *model);

// Builds jac_nnz, jac_index_cons / jac_index_vars, jac_con_start,
// jac_order, jac_nz_kinds and jac_values from the Jacobian entry store.
// On a re-solve or in a subproblem the kinds and the callback entries are
// first rebuilt and the pending linear-term changes applied
// (VRLINprocessJac); on the first load of a top instance the quadratic
// Jacobian entries are appended (VRQUADprocessJac). The store is left with
// the linear terms first (sorted) and then the quadratic entries, and the
// stores' views point at them. remap 1 turns the callback records'
// jacEntryPos into jacValuePos, the new nonzeros (none kept when it is the
// identity). `unused` is not read.
int vrLoadJacobian(VR_context *vc, VRMOD *model, int unused, int remap);

// Least squares, first preparation of a top instance: builds rsd_jac_nnz,
// the 64-bit index arrays and rsd_jac_values (all 1.0) from the residual
// entry store, re-points the records' rsdJacPos, and leaves the store with
// the linear residual terms, which become the linear store's views. A
// store that was loaded before (its kinds are gone) is left as it is.
int vrLoadResJacobian(VR_context *vc, VRMOD *model);

// Builds the dense objective gradient objgrad [num_vars] from the linear
// objective terms (applying pending objective deletions to the terms of the
// last solve), the dependency kinds obj_dep_kinds [num_vars] and
// obj_dep_count; an objective declared linear that has no term left becomes
// constant (unless the instance is a QP subproblem).
int vrLoadObjGrad(VR_context *vc, VRMOD *model);

// A constraint to which no structure was added is constant: returns -204
// (return_code -204, eval_state 5) when its constant violates a bound by
// more than min(feastol, feastol_abs); otherwise it becomes linear and is
// counted in a warning. 0 otherwise.
int vrCheckConstantCons(VR_context *vc);

// Commits the preparation: the current linear-term counts become the loaded
// ones, pending deletions and constant changes are released.
int vrInitForResolve(VR_context *vc, VRMOD *model);

// Releases every array of the solve entry (model/solve_fields.h) and the JSON
// report tree; called by the release of the instance. A second call does
// nothing.
void vrFreeSolveArrays(VR_context *vc);

// Marks the instance as not solved: the next solve starts afresh (no
// resolve, presolve to be redone, no pending restart, evaluation idle).
void vrMarkNotSolved(VR_context *vc);
