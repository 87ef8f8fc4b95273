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
struct BarrierSwitchState;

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
// bar_switch_state: what the restoration switches keep from one run to the
// next (interior/restoration_switch.h); made at the first switch of a
// solve, released when the solve ends (switchStateDestroy).
#define VRN_INTERIOR_RUN_FIELDS             \
    VrnAugSystem *aug_system;               \
    int32_t bar_restart_state;              \
    int32_t bar_phase;                      \
    int32_t bar_num_cons_total;             \
    double *bar_vec_trial;                  \
    BarrierSwitchState *bar_switch_state;

// The barrier problem as the complementarity pair routines (eval/compl.h)
// read and write it: the objective weight, whether relaxation is active,
// the pair measures of the last test (init_d4, conv_d3, ga_d1, ga_d2,
// bar_conv_flag) and bar_rho, and the positions of the pair terms in the
// barrier Hessian and the KKT matrix (kkt_p2: 1-based start of each KKT
// row in bar_kkt_values). bar_hess_start and init_p1 are made by the
// barrier set-up and released with the barrier work; bar_var_flags,
// bar_kkt_values and kkt_p2 point into that work.
#define VRN_INTERIOR_PAIR_FIELDS \
    double bar_obj_weight;       \
    int32_t bar_relax_active;    \
    double bar_rho;              \
    double conv_d3;              \
    int32_t bar_conv_flag;       \
    double init_d4;              \
    double ga_d1;                \
    double ga_d2;                \
    int32_t *init_p1;            \
    int64_t *bar_hess_start;     \
    int64_t bar_kkt_shift;       \
    int32_t bar_hess_extra_base; \
    double *bar_kkt_values;      \
    int64_t *kkt_p2;             \
    int32_t bar_kkt_dim;         \
    int32_t bar_num_x;           \
    int32_t *bar_var_flags;

#define VRN_INTERIOR_INSTANCE_FIELDS \
    VRN_INTERIOR_RUN_FIELDS          \
    VRN_INTERIOR_PAIR_FIELDS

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
// Kept across the runs (restarts) of the interior-point method:
//   bar_restart_due:    the last run ended asking for a restart
//   bar_feas_announced: "Starting feasible mode" was printed in this solve
//   bar_saved_aug_form, bar_saved_kkt_form: linear-system forms kept while
//                       a feasibility restoration runs
// Profile counters of the method (debug 1 only), named as in the profile
// report:
//   num_aug_forms:     assemblies of the augmented matrix
//   num_kkt_analyses:  assemblies of the KKT matrix
//   num_bar_perturbations: Hessian shifts tried by the inertia correction
//   num_global_iters:  stop tests made in the global phase
// bar_relax_pair_weight: the weight of the pair terms while the relaxation
// is active (read as at least 1; 1 at the start of each restoration phase,
// raised by the stop test when the relaxed rows are met with pairs apart).
// bar_soc_off: 1 once the cone set-up has turned the "maybe" second-order
// corrections off for the rest of the solve (option soc itself is the
// user's and stays as set).
#define VRN_INTERIOR_SOLVE_FIELDS  \
    int32_t stop_counter_a;        \
    int32_t num_global_phases;     \
    double bar_switch_mu;          \
    double bar_main_mu;            \
    int32_t switch_count_c;        \
    int32_t bar_restart_due;       \
    int32_t bar_feas_announced;    \
    int32_t bar_saved_aug_form;    \
    int32_t bar_saved_kkt_form;    \
    int32_t num_aug_forms;         \
    int32_t num_kkt_analyses;      \
    int32_t num_bar_perturbations; \
    int32_t num_global_iters;      \
    int32_t bar_soc_off;           \
    double bar_relax_pair_weight;  \
    VRN_INTERIOR_QP_CHILD_FIELDS

// QP subproblems (active/as_qpsub.h): bar_reg_delta, the Hessian shift the
// last direct step's inertia correction settled on, which the parent's
// new-point hook of a QP child reads as the sign of non-convexity.
#define VRN_INTERIOR_QP_CHILD_FIELDS double bar_reg_delta;
