// The model object of an instance: the linear, quadratic, cone and callback
// stores, the "added" flags of the call-order check, pending constants and
// the entry stores from which a solve builds the Jacobian, residual Jacobian
// and Hessian structure. Entry kinds: 1 linear, 2 quadratic, 3 a callback's
// sparsity pattern.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/options_checks.h"

struct VRLIN;
struct VRQUAD;
struct VRCONIC;
struct VRCB;

enum VrnEntryKind : int32_t {
    VRN_ENTRY_LINEAR = 1,
    VRN_ENTRY_QUADRATIC = 2,
    VRN_ENTRY_CALLBACK = 3,
};

struct VRMOD {
    VR_context *owner;
    VRCB **cb_records;
    VRCONIC **cone_list;
    VRLIN *lin;
    VRQUAD *quad;
    int32_t vars_added;
    int32_t cons_added;
    int32_t obj_added;  // never set: no family asks for the objective
    int32_t rsds_added;
    int32_t model_num_vars;
    int32_t model_num_cons;
    int32_t model_word3;  // set to 1 at creation and carried by copies
    int32_t model_num_rsds;
    int32_t num_cones;
    int32_t num_cb_records;
    int32_t fd_grad_needed;      // 1 forward, 2 central, 3 both (set by the solve)
    int32_t exact_grad_records;  // set by the solve
    int32_t quad_obj_added;
    // Constraints whose multipliers lead vc->lambda: the variable block
    // starts here. Adding constraints leaves the variable block where it is
    // (moving it for every added constraint makes one-at-a-time building
    // quadratic); vrLambdaSync moves it up to num_cons before anything reads
    // the array as a whole. Entries between the two blocks are 0.
    int64_t lambda_con_slots;
    double *obj_constant;          // single-value cells
    double *obj_constant_delta;
    int32_t *obj_constant_replace;
    int64_t obj_dep_count;
    char *obj_dep_kinds;  // per variable: 0 none, 1 linear, 2 quadratic, 3 callback
    double *con_constant_deltas;
    int32_t *con_constant_replace;
    // Jacobian entry store
    int64_t jac_entry_nnz;
    int64_t jac_entry_nnz_loaded;
    int32_t *jac_entry_cons;
    int32_t *jac_entry_vars;
    double *jac_entry_coefs;
    int64_t *jac_entry_pos;
    int8_t *jac_entry_kinds;  // one byte an entry: the store holds millions
    // 1 while the store is shared with the instance's Jacobian: the last
    // preparation found the terms in their final order (linear terms only,
    // (constraint, variable) pairs strictly increasing), so each entry is
    // its own nonzero. Then jac_entry_pos is absent (entry k is nonzero k)
    // and vc->jac_index_cons / jac_index_vars / jac_con_start are the blocks
    // of jac_entry_cons / jac_entry_vars / lin->lin_con_start, owned by the
    // model. Whatever is about to change either side ends the sharing first
    // (vrJacEntryStoreUnshare).
    int32_t jac_entry_shared;
    // residual-Jacobian entry store
    int64_t rsd_entry_nnz;
    int64_t rsd_entry_nnz_loaded;
    int32_t *rsd_entry_rsds;
    int32_t *rsd_entry_vars;
    double *rsd_entry_coefs;
    int64_t *rsd_entry_pos;
    int32_t *rsd_entry_kinds;
    // Hessian entry store
    int64_t hess_entry_nnz;
    int32_t *hess_entry_vars1;
    int32_t *hess_entry_vars2;
    double *hess_entry_coefs;
    int64_t *hess_entry_pos;
    int32_t *hess_entry_kinds;
    int32_t *hess_entry_cons;  // -1 for the objective
    // 1 while vc->hess_index_vars1 / hess_index_vars2 are the blocks of
    // hess_entry_vars1 / hess_entry_vars2 (a store prepared in its final
    // order: each term its own nonzero), owned by the model. Whatever is
    // about to change either side ends the sharing first
    // (vrHessEntryStoreUnshare).
    int32_t hess_entry_shared;
    // Work of the evaluation of the cones' rows and of the quadratic
    // gradients and Hessian products, kept between calls (every iteration
    // evaluates them).
    double *part_work;
    int64_t part_work_len;
};

// Creates the model object and stores it in vc->model at once (so that a
// half-built object is still released). Null when out of memory, with the
// message sent to outputRoutine or standard output.
VRMOD *VRMODconstruct(VR_context *vc, VrnPutsFn outputRoutine, void *userPointer);
void VRMODdestruct(VRMOD *model);
// Copies source into a just-constructed target; allocations go through vc
// and unwind on failure. Returns 1 when a cone or callback record could not
// be created, else 0.
int VRMODcopy(VR_context *vc, const VRMOD *source, VRMOD *target);

// What the option checks read of a model (an absent model has no cones, no
// finite-difference flags and exact gradients).
VrnModelTraits vrModelTraits(const VRMOD *model);
// The option-combination checks of core/options_checks.h on the instance's model.
void vrCheckOptionDependencies(VR_context *vc);

// The small sparse-matrix record. Storage types: 0 coordinate, 1 compressed
// by columns, 2 compressed by rows, 3 nothing, 4 coordinate and by columns,
// 5 coordinate and by rows.
struct MAT {
    VR_context *owner;
    int32_t type;
    int32_t second;
    int32_t rows;
    int32_t cols;
    int64_t nnz;
    double *values;
    int64_t *starts;
    int32_t *counts;
    int32_t *rowIndex;
    int32_t *colIndex;
};

MAT *MATconstruct(VR_context *owner, int32_t type, int32_t second);
void MATdestruct(MAT *mat);
void MATallocate(MAT *mat, int32_t rows, int32_t columns, int64_t nnz);
