// Instance fields owned by this folder's code. They are spliced into
// VR_context (src/core/context.h) so that each subsystem can add its own
// state without editing the record's definition.
//   VRN_LINALG_INSTANCE_FIELDS: kept across solves (blocks 3 to 11).
//   VRN_LINALG_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
// Fields must be plain data (pointers, integers, doubles): the record is
// allocated zero-filled and cleared with memset.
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
