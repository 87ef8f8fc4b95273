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
//   VRN_ACTIVE_INSTANCE_FIELDS: kept across solves.
//   VRN_ACTIVE_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
#pragma once

namespace vrnclp {
struct Clp_Simplex;
}

// clp_model, clp_model2: the LP models of the Clp back end (linalg/clp_layer.h),
// the step LP and the multiplier and projection LPs; made by the active-set
// set-up and deleted with the active-set work (active/active_work.h).
#define VRN_ACTIVE_INSTANCE_FIELDS   \
    vrnclp::Clp_Simplex *clp_model;  \
    vrnclp::Clp_Simplex *clp_model2; \
    int32_t print_i8;                \
    int32_t print_i9;                \
    int32_t print_i10;               \
    int32_t print_i11;               \
    int32_t act_i14;                 \
    int32_t api_i1;

// Shapes of one active-set solve, set by slqpSetShapes (active/active_work.h):
//   rows: act_i4 (solve/fields.h) one-sided rows, lp_num_ineq of them
//         inequalities; act_l4 row-Jacobian entries, act_jac_range_nnz of the
//         solver Jacobian's entries belong to range constraints (two rows),
//         act_jac_nnz the entries in use
//   LP:   lp_penalty_mode 0 (no elastic columns), 1 (all rows penalised) or 2
//         (nonlinear rows only); lp_num_eq_elastic, lp_num_ineq_elastic the
//         penalised rows; act_qp_penalised 0 only without any penalty;
//         act_i5 columns, act_i6 rows, lp_nnz matrix entries; act_i3 extra
//         LP blocks (none)
//   linear systems: act_linsolver the solver of the augmented and KKT
//         systems; act_aug_nnz_max, act_kkt_nnz_max their largest entry
//         counts, act_aug_dim_max their largest dimension, act_dual_dim the
//         multiplier vector; act_l7, act_d18 (augmented) and act_l9, act_l8
//         (KKT) factor workspace sizes; act_qr_rows, act_i18 the dense QR
//         sizes, act_i19 the rank of the last QR of the working set; act_hess_diag_missing variables without a diagonal Hessian
//         entry (counted only where the KKT system adds one)
//   act_i15: 1 in mixed-integer SQP mode
// The augmented system (active/as_augsys.h): act_ls_state its order;
// regularize_aug the regularisations counted so far, aug_reform set while a
// form must regularise, aug_regvalue the delta of the last form.
// The working set (active/as_workingset.h): act_ws_nnz entries of its
// matrix; act_viol_tol the violation threshold of the violated sets;
// and, among the instance words beside the LP models, print_i8 flags
// changed by the last rebuild, print_i9, print_i10, print_i11 degenerate
// equality rows, inequality rows and bounds left out, act_i14 their sum (the
// debug line's counters, next to the crossover's print_i3 and act_i10).
// api_i1 (kept across solves): an LP basis of an earlier solve is stored.
// Iteration state set at the start of every solve (active/as_initialize.h):
//   penalty: act_penalty_max its cap, act_pen_max_decreases the decreases
//         allowed, act_pen_increase, act_pen_decrease_count,
//         act_pen_num_decreases the changes counted
//   radii: act_delta the l2 radius of the normal and EQP steps, lp_radius
//         the infinity-norm radius of the LP step, act_lp_radius_ratio the
//         ratio of their reset, act_d7 the last radius factor, act_l6 the
//         integer radius of the mixed-integer mode
//   constants: act_cauchy_factor, lp_decrease_frac, act_add_threshold;
//         act_soc_mode second-order corrections allowed
//   flags: lp_reload the LP is loaded in full, lp_parametric parametric LP
//         radii, act_sqp_enabled the SQP step is tried, act_step_accepted,
//         act_skip_lp no LP in this pass, lp_infeasible_stationary
//   act_x_norm the norm of the start point, act_d2 the correction norm,
//         act_d16, act_d17 the step scale and the integer step length;
//         print_i13, misqp_reopt, act_i16, misqp_rescales, act_i17,
//         misqp_restarts the counters and flags of the mixed-integer mode
#define VRN_ACTIVE_SOLVE_FIELDS       \
    double act_penalty_max;           \
    int32_t act_pen_max_decreases;    \
    int32_t act_pen_increase;         \
    int32_t act_pen_decrease_count;   \
    int32_t act_pen_num_decreases;    \
    double act_delta;                 \
    double lp_radius;                 \
    double act_lp_radius_ratio;       \
    double act_d7;                    \
    int64_t act_l6;                   \
    double act_cauchy_factor;         \
    double lp_decrease_frac;          \
    double act_add_threshold;         \
    int32_t act_soc_mode;             \
    int32_t lp_reload;                \
    int32_t lp_parametric;            \
    int32_t act_sqp_enabled;          \
    int32_t act_step_accepted;        \
    int32_t act_skip_lp;              \
    int32_t lp_infeasible_stationary; \
    double act_x_norm;                \
    double act_d2;                    \
    double act_d16;                   \
    double act_d17;                   \
    int32_t print_i13;                \
    int32_t misqp_reopt;              \
    int32_t act_i16;                  \
    int32_t misqp_rescales;           \
    int32_t act_i17;                  \
    int32_t misqp_restarts;           \
    int64_t act_ws_nnz;               \
    double act_viol_tol;              \
    int32_t act_ls_state;             \
    int32_t regularize_aug;           \
    int32_t aug_reform;               \
    double aug_regvalue;              \
    int32_t lp_num_ineq;              \
    int64_t act_l4;                   \
    int64_t act_jac_range_nnz;        \
    int64_t act_jac_nnz;              \
    int32_t lp_penalty_mode;          \
    int32_t lp_num_eq_elastic;        \
    int32_t lp_num_ineq_elastic;      \
    int32_t act_qp_penalised;         \
    int32_t act_i5;                   \
    int32_t act_i6;                   \
    int64_t lp_nnz;                   \
    int32_t act_i3;                   \
    int32_t act_linsolver;            \
    int64_t act_aug_nnz_max;          \
    int64_t act_kkt_nnz_max;          \
    int32_t act_aug_dim_max;          \
    int32_t act_dual_dim;             \
    int64_t act_l7;                   \
    int64_t act_d18;                  \
    int64_t act_l9;                   \
    int64_t act_l8;                   \
    int32_t act_qr_rows;              \
    int64_t act_i18;                  \
    int32_t act_i19;                  \
    int32_t act_hess_diag_missing;    \
    int32_t act_i15;                  \
    VRN_ACTIVE_QPSUB_FIELDS

// QP subproblems in a child instance (active/as_qpsub.h) and the
// piecewise-linear model (active/as_pwl.h):
//   act_qp_hess_shift the diagonal shift of the QP Hessian, kept from one QP
//         to the next in a solve; act_qp_shift_raises the raises that followed
//         a lowering in the current QP, act_qp_shift_lowered the last change
//         lowered it; act_qp_hess_nnz the entries of the KKT Hessian block
//         (the further columns' entries come after them)
//   act_qp_status the child's return code of the last QP, act_qp_word its
//         status word (as the LP path's act_lp_status: 0 solved, 2 limit,
//         3 error, 4 infeasible, 5 unbounded)
//   lp_steer_phase 2 while the LP step solves its feasibility subproblem
//   act_i7 3 when the last EQP step stopped on negative curvature
//   pla_segments, pla_interval the segments and the interval width of the
//         piecewise-linear model
#define VRN_ACTIVE_QPSUB_FIELDS   \
    double act_qp_hess_shift;     \
    int32_t act_qp_shift_raises;  \
    int32_t act_qp_shift_lowered; \
    int64_t act_qp_hess_nnz;      \
    int32_t act_qp_status;        \
    int32_t act_qp_word;          \
    int32_t lp_steer_phase;       \
    int32_t act_i7;               \
    int32_t pla_segments;         \
    double pla_interval;
