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
//   VRN_SOLVE_INSTANCE_FIELDS: kept across solves.
//   VRN_SOLVE_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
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
