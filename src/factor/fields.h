// Instance fields of this folder, spliced into VR_context (src/core/context.h).
// What may go here: plain instance words (integers, doubles, flags) and
// pointers to objects this folder owns, their types only forward-declared.
// The header compiles alone after <cstdint> and "vorano.h" and includes
// nothing but those and this folder's other *fields.h parts (a build check
// enforces both). Anything larger (a record, the work of an algorithm, a
// factorisation) is a type in this folder with a construct/destroy pair,
// held here through one pointer and released by the folder's release, which
// api/lifecycle.cpp calls in order (kReleaseOrder).
// The record is zero-filled at creation and the per-solve block is cleared
// with memset, so every field must be valid when zero.
//   VRN_FACTOR_INSTANCE_FIELDS: kept across solves.
//   VRN_FACTOR_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
#pragma once

#include <cstdint>

// Set by the callers of the symmetric indefinite factorisation before every
// vrn_ma57bd_ call; the factorisation only reads them.
//   ma57_reuse_scaling: 0 computes the scale factors afresh; non-zero reuses
//                       those already held at the top of FACT.
//   ls_matrix_dim:      the largest number of negative eigenvalues the
//                       factorisation may find before it stops.
#define VRN_FACTOR_MA57_SOLVE_FIELDS \
    int32_t ma57_reuse_scaling;   \
    int32_t ls_matrix_dim;

// Workspace slots of the MA27-form factorisation, one per linear system that
// uses it: the integer array IW with its length LIW and the real array A with
// its length LA (lengths count elements). The factorisation grows them in
// place when a front does not fit (see factor/ma27.h); the systems that own a
// slot release it with vrnMa27ReleaseSlot; vrnReleaseFactorWork releases
// all four with the instance.
//   slot 1, interior-point augmented system: aug_p3 / aug_l1, aug_p4 / aug_l2
//   slot 2, interior-point full KKT system:  kkt_factor_int / kkt_l1,
//                                            kkt_factor_real / kkt_l2
//   slot 3, active-set augmented system:     act_ma27_work / act_d18, act_b12 / act_l7
//   slot 4, active-set KKT system:           act_ma27_work_b / act_l8, act_p7 / act_l9
#define VRN_FACTOR_MA27_INSTANCE_FIELDS \
    int64_t *aug_p3;                    \
    int64_t aug_l1;                     \
    double *aug_p4;                     \
    int64_t aug_l2;                     \
    int64_t *kkt_factor_int;            \
    int64_t kkt_l1;                     \
    double *kkt_factor_real;            \
    int64_t kkt_l2;                     \
    int64_t *act_ma27_work;             \
    int64_t act_d18;                    \
    double *act_b12;                    \
    int64_t act_l7;                     \
    int64_t *act_ma27_work_b;           \
    int64_t act_l8;                     \
    double *act_p7;                     \
    int64_t act_l9;

// ls_growth_div: a workspace that proves too small by a required length R is
// given R + R / ls_growth_div elements. The solve's initialisation sets it to
// 4; a value below 1 (a cleared record) is read as 4.
#define VRN_FACTOR_MA27_SOLVE_FIELDS int32_t ls_growth_div;

#define VRN_FACTOR_INSTANCE_FIELDS VRN_FACTOR_MA27_INSTANCE_FIELDS
#define VRN_FACTOR_SOLVE_FIELDS VRN_FACTOR_MA57_SOLVE_FIELDS VRN_FACTOR_MA27_SOLVE_FIELDS
