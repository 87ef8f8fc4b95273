// The quadratic store: quadratic terms of the objective and constraints,
// kept in Hessian form.
//
// A caller's coefficient a for (i, j), i != j, adds a*x_i*x_j (gradient a*x_j
// and a*x_i, Hessian a at (min, max)); for (i, i) it adds a*x_i^2 (gradient
// 2a*x_i, Hessian 2a). The store keeps a for off-diagonal and 2a for
// diagonal terms, so values carry a factor 0.5 on diagonal terms only.
//
// The terms live in the model's Hessian entry store (first index <= second,
// owner = constraint or -1 for the objective), beside the callbacks'
// Hessian patterns. Before the first solve preparation they stand in call
// order. The preparation orders them by owner (objective first, then
// constraint 0, 1, ...) and within an owner by first then second index, and
// then the store holds:
//  - quad_obj_range = {0, quad_obj_nnz}: the objective's terms;
//  - quad_con_start[j] .. quad_con_start[j+1]-1: constraint j's terms, as
//    positions in the term views (so quad_con_start[0] = quad_obj_nnz);
//  - quad_hess_pos[k]: the Hessian nonzero of term k (exact Hessian; null
//    when term k is nonzero k);
//  - in the Jacobian entry store, behind the linear terms, quad_jac_nnz
//    entries, one per distinct variable of each constraint's terms, each
//    constraint's together; quad_jac_con_start[j] .. [j+1]-1 index them
//    in the quad_jac views and quad_jac_pos gives their Jacobian positions.
// Quadratic structure can only be added before the first solve.
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

struct VRQUAD {
    VR_context *vc;
    VRMOD *model;
    int64_t quad_nnz;               // quad_obj_nnz + quad_con_nnz
    int64_t quad_obj_nnz;
    int64_t quad_con_nnz;
    double *quad_coefs;             // view of hess_entry_coefs
    int32_t *quad_index_cons;       // view of hess_entry_cons
    int32_t *quad_index_vars1;      // view of hess_entry_vars1
    int32_t *quad_index_vars2;      // view of hess_entry_vars2
    int64_t *quad_hess_pos;         // view of hess_entry_pos; null: term k is nonzero k
    int64_t *quad_obj_range;        // two elements (owned)
    int64_t *quad_con_start;        // [num_cons+1] (owned)
    int64_t quad_jac_nnz;
    int64_t *quad_jac_con_start;    // [num_cons+1] (owned; absent without constraint terms)
    int32_t *quad_jac_index_cons;   // view into jac_entry_cons
    int32_t *quad_jac_index_vars;   // view into jac_entry_vars
    int64_t *quad_jac_pos;          // view into jac_entry_pos
    int32_t *quad_obj_has_terms;    // one element (owned)
    int32_t *quad_con_has_terms;    // [num_cons] (owned)
    // entries held by quad_con_has_terms (quad_con_start holds one more),
    // and by quad_jac_con_start (constraints may be added after a solve)
    int64_t con_capacity;
    int64_t jac_con_start_size;
};

// Creates the store and stores it in model->quad: counts 0, views absent,
// quad_obj_range {0, 0}, quad_con_start {0}, quad_obj_has_terms {0}. Null for
// a null model or when out of memory (nothing unwinds).
VRQUAD *VRQUADconstruct(VR_context *vc, VRMOD *model);
// Frees every owned array and the record; null does nothing.
void VRQUADdestruct(VRQUAD *store, int ignored);
// Copies src into dst, the store of a just-copied model whose linear store
// was copied first; vc is the parent instance (its num_cons applies). A
// null src does nothing.
void VRQUADcopy(VR_context *vc, VRMOD *dstModel, const VRQUAD *src, VRQUAD *dst);
// Before num_cons grows by count (>= 1): grows quad_con_has_terms by count
// zero entries and quad_con_start by count entries repeating its last value.
void VRQUADupdate(VRQUAD *store, int unused1, int count, int unused2, int unused3);
// Removes entry index of quad_con_has_terms; nothing when index is outside
// 0 .. num_cons-2.
void VRQUADupdateRem(VRQUAD *store, int index);
// Grows quad_con_has_terms and quad_con_start to cover num_cons constraints
// (new ones without terms); the additions run it before writing them.
void vrQuadEnsureConArrays(VRQUAD *store);
// First preparation only, after the terms were ordered by owner and
// quad_con_start built: appends one Jacobian entry (constraint, variable,
// coefficient 0, kind 2) per distinct variable of each constraint's terms,
// in constraint order and order of first occurrence.
void VRQUADprocessJac(VRQUAD *store);
// Builds quad_jac_con_start[num_cons+1] over the first quad_jac_nnz entries
// (none while the store has no constraint terms and no such array yet).
void VRQUADinitJacRowPtrs(VR_context *vc, VRQUAD *store);

// Evaluation; each adds to its output arrays. Allocation of the work vector
// unwinds to the caller's frame.
// obj += 1/2 x^T Q0 x; c[j] += 1/2 x^T Qj x.
void VRQUADevalFC(const VRQUAD *store, const double *x, double *obj, double *c);
// objGrad += Q0 x; jac[quad_jac_pos[k]] += (Qj x)_v.
void VRQUADevalGA(const VRQUAD *store, const double *x, double *objGrad, double *jac);
// type 3 / 8: hess[pos] += (objective coefficient, unscaled, type 3 only) +
// lambda[j]*coefficient; type 7 / 9: hv += (Q0 v, type 7 only) +
// sum_j lambda[j] Qj v. x and sigma are not read.
void VRQUADevalH(const VRQUAD *store, int type, const double *x, const double *lambda,
                 const double *sigma, const double *v, double *hess, double *hv);

// Internal additions shared by the public functions (and the whole-problem
// loaders): run under the caller's lock and frame, check every element and
// refuse under `name`; terms with a negative second index go to the linear
// store. They return 0 or the code of the refusal (or of the linear
// addition, when that fails).
int vrQuadAddConTerms(VR_context *vc, int64_t nnz, const int32_t *cons, const int32_t *vars1,
                      const int32_t *vars2, const double *coefs, const char *name);
int vrQuadAddObjTerms(VR_context *vc, int64_t nnz, const int32_t *vars1, const int32_t *vars2,
                      const double *coefs, const char *name);
