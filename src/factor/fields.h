// Instance fields of this folder, spliced into VR_context (src/core/context.h).
// What may go here: plain instance words (integers, doubles, flags) and
// pointers to objects this folder owns, their types only forward-declared.
// The header compiles alone after <cstdint> and "vorano.h" and includes
// nothing but those and this folder's other *fields.h parts (a build check
// enforces both). Anything larger (a record, the work of an algorithm, a
// factorisation) is a type in this folder with a construct/destroy pair,
// held here through one pointer and released by the folder's release, which
// api/lifecycle.cpp calls in order (kReleaseOrder); today the folder holds
// no such object.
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

// ls_growth_div: a workspace that proves too small by a required length R is
// given R + R / ls_growth_div elements. The solve's initialisation sets it to
// 4; a value below 1 (a cleared record) is read as 4.
#define VRN_FACTOR_MA27_SOLVE_FIELDS int32_t ls_growth_div;

// The linear systems keep their factor storage in their back ends' own
// state (factor/linsys.h), so the instance holds nothing of this folder
// across solves.
// Profile counters of the systems whose settings ask for them (the barrier
// systems), as a user linear-solver routine sees their phase calls; they
// move only while the option debug is 1. The names are those of the
// profile report:
//   num_aug_factors, num_aug_solves, num_aug_solves_b: analyses,
//       factorisations and back-solves of the augmented system (linsysID 0)
//   num_kkt_factors, num_kkt_solves, num_kkt_solves_b: the same of the
//       full KKT system (linsysID 1)
#define VRN_FACTOR_PROFILE_SOLVE_FIELDS \
    int32_t num_aug_factors;            \
    int32_t num_aug_solves;             \
    int32_t num_aug_solves_b;           \
    int32_t num_kkt_factors;            \
    int32_t num_kkt_solves;             \
    int32_t num_kkt_solves_b;

#define VRN_FACTOR_INSTANCE_FIELDS
#define VRN_FACTOR_SOLVE_FIELDS \
    VRN_FACTOR_MA57_SOLVE_FIELDS VRN_FACTOR_MA27_SOLVE_FIELDS VRN_FACTOR_PROFILE_SOLVE_FIELDS
