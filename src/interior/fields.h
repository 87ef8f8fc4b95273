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
//   VRN_INTERIOR_INSTANCE_FIELDS: kept across solves.
//   VRN_INTERIOR_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
#pragma once

struct VrnAugSystem;

// aug_system: the augmented system of the barrier problem with its solver
// (interior/augsys.h); built at barrier set-up, released with the barrier
// work and, at the latest, with the instance (vrnReleaseAugSystem).
//
// What the solve loop reads of the interior-point method after a run:
//   bar_restart_state: nonzero when the method asks for a restart
//   bar_phase:         7 when that restart wants a new start point
//   bar_num_cons_total: constraints and bounds the method saw
//   bar_vec_trial [at least pre_num_vars]: the method's last step; an
//                      instance array released with the method's work
#define VRN_INTERIOR_INSTANCE_FIELDS \
    VrnAugSystem *aug_system;        \
    int32_t bar_restart_state;       \
    int32_t bar_phase;               \
    int32_t bar_num_cons_total;      \
    double *bar_vec_trial;

// Per-solve words of the stop test (interior/stoptest.h), kept over the
// restarts of one solve:
//   stop_counter_a:    stationary-infeasible detections; the second ends
//                      the solve with -200 however far apart they lie
//   num_global_phases: global phases entered by the globalization test
// and of the restoration switch, read by the next start's initial mu
// (interior/barrier_mu.h):
//   bar_switch_mu, bar_main_mu: mu when the run switched into, and out of,
//                      the restoration phase
//   switch_count_c:    switches back to the main phase
#define VRN_INTERIOR_SOLVE_FIELDS \
    int32_t stop_counter_a;       \
    int32_t num_global_phases;    \
    double bar_switch_mu;         \
    double bar_main_mu;           \
    int32_t switch_count_c;
