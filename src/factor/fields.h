// Instance fields owned by this folder's code. They are spliced into
// VR_context (src/core/context.h) so that each subsystem can add its own
// state without editing the record's definition.
//   VRN_FACTOR_INSTANCE_FIELDS: kept across solves (blocks 3 to 11).
//   VRN_FACTOR_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
// Fields must be plain data (pointers, integers, doubles): the record is
// allocated zero-filled and cleared with memset.
#pragma once

#include <cstdint>

#define VRN_FACTOR_INSTANCE_FIELDS

// Set by the callers of the symmetric indefinite factorisation before every
// vrn_ma57bd_ call; the factorisation only reads them.
//   ma57_reuse_scaling: 0 computes the scale factors afresh; non-zero reuses
//                       those already held at the top of FACT.
//   ls_matrix_dim:      the largest number of negative eigenvalues the
//                       factorisation may find before it stops.
#define VRN_FACTOR_SOLVE_FIELDS \
    int32_t ma57_reuse_scaling; \
    int32_t ls_matrix_dim;
