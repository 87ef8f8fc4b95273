// Instance fields owned by this folder's code. They are spliced into
// VR_context (src/core/context.h) so that each subsystem can add its own
// state without editing the record's definition.
//   VRN_SOLVE_INSTANCE_FIELDS: kept across solves (blocks 3 to 11).
//   VRN_SOLVE_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
// Fields must be plain data (pointers, integers, doubles): the record is
// allocated zero-filled and cleared with memset.
#pragma once

#include <cstdint>

struct VR_context;

// Flags of the last solve that the final report and the hints read:
//   fd_error_stop:     the solve stopped on the finite-difference gradient error
//   auto_setting_a:    ncvx_qcqp_init resolved for the solve (0 none)
//   ms_feasible_found: multistart found a feasible point
//   run_parent:        for a multistart, multi-algorithm or tuner run, the
//                      instance that started it (owner of the CSV report)
#define VRN_SOLVE_INSTANCE_FIELDS \
    int32_t fd_error_stop;        \
    int32_t auto_setting_a;       \
    int32_t ms_feasible_found;    \
    VR_context *run_parent;
#define VRN_SOLVE_SOLVE_FIELDS
