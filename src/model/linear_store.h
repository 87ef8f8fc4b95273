// The linear store: linear terms of the objective, constraints and residuals.
//
// Objective terms live in the store's own arrays. Constraint terms live in
// the model's Jacobian entry store and residual terms in its residual-Jacobian
// entry store (model/model.h), beside the quadratic Jacobian entries and the
// callbacks' patterns; the store keeps counts and views into them.
//
// Layout of the Jacobian entry store:
//  - before the first solve preparation: linear terms (kind 1) in call order,
//    interleaved with callback pattern entries (kind 3);
//  - after every preparation: the linear terms first, sorted by constraint
//    then variable (lin_con_start holds their per-constraint starts), then
//    the quadratic Jacobian entries; the constraint views point at the
//    first lin_con_nnz entries and jac_entry_pos gives each entry's position
//    in the application Jacobian;
//  - terms added after a solve are appended at jac_entry_nnz and merged into
//    the sorted layout by the next preparation (VRLINprocessJac).
// Duplicates stay separate terms: their coefficients add up in the values
// and in the one Jacobian position they share. A constraint term with
// coefficient 0 is never stored; objective and residual terms always are.
//
// Pending deletions act at the next preparation, and only on terms present
// at the last solve.
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

struct VRLIN {
    VR_context *vc;
    VRMOD *model;
    // objective terms (owned)
    int64_t lin_obj_nnz;
    double *lin_obj_coefs;
    int32_t *lin_obj_index_rows;  // always 0
    int32_t *lin_obj_index_vars;
    int32_t *lin_obj_has_terms;   // one element: 1 when terms remained at the last preparation
    int64_t lin_obj_del_nnz;      // pending objective deletions
    int64_t lin_obj_nnz_loaded;   // lin_obj_nnz at the end of the last solve
    int32_t *lin_obj_del_rows;    // always 0
    int32_t *lin_obj_del_vars;
    // constraint terms
    int64_t lin_con_nnz;
    int64_t lin_con_nnz_loaded;   // lin_con_nnz at the end of the last solve
    double *lin_con_coefs;        // view of jac_entry_coefs
    int32_t *lin_con_index_cons;  // view of jac_entry_cons
    // [num_cons+1] starts in the sorted block (owned); null until a
    // preparation finds constraint terms
    int64_t *lin_con_start;
    int32_t *lin_con_index_vars;  // view of jac_entry_vars
    int64_t *lin_con_jac_pos;     // view of jac_entry_pos; null: term k is nonzero k
    int32_t *lin_con_has_terms;   // [num_cons] (owned)
    int64_t lin_con_del_nnz;      // pending constraint deletions (owned lists)
    int32_t *lin_con_del_cons;
    int32_t *lin_con_del_vars;
    // residual terms
    int64_t lin_rsd_nnz;
    double *lin_rsd_coefs;        // view of rsd_entry_coefs
    int32_t *lin_rsd_index_rsds;  // view of rsd_entry_rsds
    int32_t *lin_rsd_index_vars;  // view of rsd_entry_vars
    int64_t *lin_rsd_jac_pos;     // view of rsd_entry_pos
    // entries held by lin_con_has_terms and lin_con_start (constraints may
    // be added after the arrays were sized)
    int64_t con_capacity;
    int64_t con_start_size;
};

// Creates the store and stores it in model->lin: counts 0, arrays absent,
// lin_obj_has_terms one element holding 0. Null for a null model or when
// out of memory (nothing unwinds: the model's constructor reports).
VRLIN *VRLINconstruct(VR_context *vc, VRMOD *model);
// Frees every owned array and the record; null does nothing.
void VRLINdestruct(VRLIN *store, int ignored);
// Copies src into dst, the store of a just-copied model; vc is the parent
// instance (its num_cons and is_lsq apply; allocations unwind to it). The
// views point into dstModel's entry stores; pending deletions are not
// copied. A null src does nothing.
void VRLINcopy(VR_context *vc, VRMOD *dstModel, const VRLIN *src, VRLIN *dst);
// Before num_cons grows by count: grows lin_con_has_terms by count zero
// entries. The other arguments are not used (callers pass 0).
void VRLINupdate(VRLIN *store, int unused1, int count, int unused2, int unused3);
// Removes entry index of lin_con_has_terms (the later ones move down);
// nothing when index is outside 0 .. num_cons-2.
void VRLINupdateRem(VRLIN *store, int index);
// Re-solve step of the Jacobian preparation, run after the preparation has
// rebuilt jac_entry_kinds (first lin_con_nnz_loaded entries kind 1, then the
// quadratic block kind 2, then the callback patterns kind 3 in record order,
// then the terms added since): applies the pending constraint deletions to
// the terms present at the last solve, closes up the store (moving the
// quadratic, callback and new entries and re-pointing the records'
// jacEntryPos), marks the new terms kind 1, recomputes lin_con_has_terms and
// turns linear constraints left without terms back to type -1.
void VRLINprocessJac(VRLIN *store);
// Builds lin_con_start[num_cons+1] over the first lin_con_nnz (sorted) terms;
// none while no preparation has found a constraint term.
void VRLINinitJacRowPtrs(VR_context *vc, VRLIN *store);

// Evaluation: each adds to what the output arrays hold, through the views and
// positions of the last preparation.
// obj += c^T x; c[i] += (A x)_i.
void VRLINevalFC(const VRLIN *store, const double *x, double *obj, double *c);
// objGrad[j] += c_j; jac[pos] += a_ij.
void VRLINevalGA(const VRLIN *store, const double *x, double *objGrad, double *jac);
// rsd[r] += (R x)_r.
void VRLINevalR(const VRLIN *store, const double *x, double *rsd);
// rsdJac[pos] += r_ij.
void VRLINevalRJ(const VRLIN *store, const double *x, double *rsdJac);

// Internal additions shared by the public linear and quadratic functions.
// They run under the caller's lock and frame, check their entries and
// refuse under `name`. They return 0 or the refusal's code.
int vrLinAddConTerms(VR_context *vc, int64_t nnz, const int32_t *cons, const int32_t *vars,
                     const double *coefs, const char *name);
// Hands `nnz` constraint terms in three arrays of the C heap to the Jacobian
// entry store. A store that never held a term keeps the arrays as its own
// (no copy; zero coefficients are closed up in place); otherwise the terms
// are added as by vrLinAddConTerms. The terms are checked and refused as
// VR_add_con_linear_struct checks them, and a refused call leaves no term
// behind. The arrays are taken in every case (freed unless kept). A
// definition call of its own (frame and lock); returns 0 or the refusal's
// code.
int vrLinAdoptConTerms(VR_context *vc, int64_t nnz, int32_t *cons, int32_t *vars, double *coefs);
int vrLinAddObjTerms(VR_context *vc, int64_t nnz, const int32_t *vars, const double *coefs,
                     const char *name);
