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
//   VRN_LINALG_INSTANCE_FIELDS: kept across solves.
//   VRN_LINALG_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
#pragma once

#include <cstdint>

struct DynBlasFnPtrs;

// dense kernels
//   blas_loaded: 1 once initBlasLapack has bound the layer for this instance
//               ; the option setters of blasoptionlib clear it so
//                that the next solve binds again.
//   blas_lib:    record of the library loaded for blasoption 2, owned by the
//                instance, released by endBlasLapack.
//   num_blas_calls, num_dense_factors: profiling counters; they move only
//                while the option debug is 1 (kernel calls of the BLAS layer;
//                dense factorisations and solves).
#define VRN_LINALG_DENSE_INSTANCE_FIELDS \
    int32_t blas_loaded;                 \
    DynBlasFnPtrs *blas_lib;             \
    int64_t num_blas_calls;              \
    int64_t num_dense_factors;

// sparse kernels
// Profiling counters of the sparse products and of the A^T A passes; they
// move only while the option debug is 1 (problem profiling).
#define VRN_LINALG_SPARSE_INSTANCE_FIELDS \
    int64_t num_av_products;              \
    int64_t num_atv_products;             \
    int64_t num_hv_products;              \
    int64_t num_ata_products;             \
    int64_t num_ata_nnz_counts;

#define VRN_LINALG_INSTANCE_FIELDS VRN_LINALG_DENSE_INSTANCE_FIELDS VRN_LINALG_SPARSE_INSTANCE_FIELDS
#define VRN_LINALG_SOLVE_FIELDS
