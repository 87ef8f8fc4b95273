// Instance fields owned by this folder's code. They are spliced into
// VR_context (src/core/context.h) so that each subsystem can add its own
// state without editing the record's definition.
//   VRN_LINALG_INSTANCE_FIELDS: kept across solves (blocks 3 to 11).
//   VRN_LINALG_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
// Fields must be plain data (pointers, integers, doubles): the record is
// allocated zero-filled and cleared with memset.
#pragma once

#include <cstdint>

// sparse kernels
// Profiling counters of the sparse products and of the A^T A passes; they
// move only while the option debug is 1 (problem profiling).
#define VRN_LINALG_SPARSE_INSTANCE_FIELDS \
    int64_t num_av_products;              \
    int64_t num_atv_products;             \
    int64_t num_hv_products;              \
    int64_t num_ata_products;             \
    int64_t num_ata_nnz_counts;

#define VRN_LINALG_INSTANCE_FIELDS VRN_LINALG_SPARSE_INSTANCE_FIELDS
#define VRN_LINALG_SOLVE_FIELDS
