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
struct cpxenv;
struct cpxlp;
struct xo_prob_struct;
struct LpDumpNames;
struct AsDebugFiles;

// clp_model, clp_model2: the LP models of the Clp back end (linalg/clp_layer.h),
// the step LP and the multiplier and projection LPs; made by the active-set
// set-up and deleted with the active-set work (active/active_work.h).
// outside LP libraries (active/lp_extlib.h): cplex_functions and
// xpress_functions the entry points bound at run time, in the slot order of
// active/lp_cplex.h and active/lp_xpress.h (all null until a binding
// completed); cplex_env and
// api_l1 the environment and problem of the step LP, cplex_env2 and
// cplex_prob2 those of the multiplier LP; xpress_prob and act_l13 the two
// Xpress problems, xpress_initialised set while the library is initialised
// by this instance; lp_ext_index [max(LP columns, LP rows)],
// lp_ext_rowsense [LP rows] and lp_ext_bndtype [n] the back ends' index and
// kind arrays, lp_ext_len their lengths; lp_ext_shape the columns and rows
// of the step problem as last loaded (0 0: none); lp_dump_names the LP dump files
// written in this solve (active/lp_dump.h). Released with the active-set
// work.
#define VRN_ACTIVE_OUTSIDE_LP_FIELDS \
    void *cplex_functions[19];       \
    void *xpress_functions[25];      \
    cpxenv *cplex_env;               \
    cpxlp *api_l1;                   \
    cpxenv *cplex_env2;              \
    cpxlp *cplex_prob2;              \
    xo_prob_struct *xpress_prob;     \
    xo_prob_struct *act_l13;         \
    int32_t xpress_initialised;      \
    int32_t *lp_ext_index;           \
    char *lp_ext_rowsense;           \
    char *lp_ext_bndtype;            \
    int64_t lp_ext_len[3];           \
    int32_t lp_ext_shape[2];         \
    LpDumpNames *lp_dump_names;

#define VRN_ACTIVE_INSTANCE_FIELDS   \
    vrnclp::Clp_Simplex *clp_model;  \
    vrnclp::Clp_Simplex *clp_model2; \
    int32_t print_i8;                \
    int32_t print_i9;                \
    int32_t print_i10;               \
    int32_t print_i11;               \
    int32_t act_i14;                 \
    int32_t api_i1;                  \
    VRN_ACTIVE_LP_HOOK_FIELDS        \
    VRN_ACTIVE_OUTSIDE_LP_FIELDS     \
    VRN_ACTIVE_DEBUG_INSTANCE_FIELDS

// LP solver hook (kept across solves): called once before every Clp solve of
// the step LP with (instance, null, null, lp_solver_hook_user_data); its
// result is ignored. The mixed-integer layer installs its event handler there.
#define VRN_ACTIVE_LP_HOOK_FIELDS                                \
    int (*lp_solver_hook)(VR_context *, void *, void *, void *); \
    void *lp_solver_hook_user_data;

// debug files: print_p1 the open active-set debug files (active/as_debug.h),
// null while none are open; opened by the set-up, closed at the exit.
#define VRN_ACTIVE_DEBUG_INSTANCE_FIELDS AsDebugFiles *print_p1;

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
// The KKT system (active/as_kkt.h): regularize_kkt the regularisations
// counted so far, kkt_state set while a form must regularise, act_kkt_negeig
// the negative eigenvalues of the last factorisation (its analyses and
// factorisations feed the profile counters num_kkt_* of factor/fields.h).
// The EQP step (active/as_eqp.h): act_sqp_try (set by the iteration) the
// pass solves the EQP directly, act_eqp_fail the direct solve found no shift
// with the right inertia, act_eqp_used an EQP step is part of the trial
// step; act_eqp_shift the shift of the current KKT attempt, act_eqp_shift_kept
// the last one that gave the right inertia (0 at the start, kept between
// iterations); num_eqp_solves the EQP solves made; print_i2 the conjugate-
// gradient iterations and act_i7 the conjugate-gradient status of the last one;
// aug_first_factor set when the conjugate gradient asked for a more accurate
// augmented factor (cleared by the iteration).
#define VRN_ACTIVE_SOLVE_FIELDS           \
    double act_penalty_max;               \
    int32_t act_pen_max_decreases;        \
    int32_t act_pen_increase;             \
    int32_t act_pen_decrease_count;       \
    int32_t act_pen_num_decreases;        \
    double act_delta;                     \
    double lp_radius;                     \
    double act_lp_radius_ratio;           \
    double act_d7;                        \
    int64_t act_l6;                       \
    double act_cauchy_factor;             \
    double lp_decrease_frac;              \
    double act_add_threshold;             \
    int32_t act_soc_mode;                 \
    int32_t lp_reload;                    \
    int32_t lp_parametric;                \
    int32_t act_sqp_enabled;              \
    int32_t act_step_accepted;            \
    int32_t act_skip_lp;                  \
    int32_t lp_infeasible_stationary;     \
    double act_x_norm;                    \
    double act_d2;                        \
    double act_d16;                       \
    double act_d17;                       \
    int32_t print_i13;                    \
    int32_t misqp_reopt;                  \
    int32_t act_i16;                      \
    int32_t misqp_rescales;               \
    int32_t act_i17;                      \
    int32_t misqp_restarts;               \
    int64_t act_ws_nnz;                   \
    double act_viol_tol;                  \
    int32_t act_ls_state;                 \
    int32_t regularize_aug;               \
    int32_t aug_reform;                   \
    double aug_regvalue;                  \
    int32_t lp_num_ineq;                  \
    int64_t act_l4;                       \
    int64_t act_jac_range_nnz;            \
    int64_t act_jac_nnz;                  \
    int32_t lp_penalty_mode;              \
    int32_t lp_num_eq_elastic;            \
    int32_t lp_num_ineq_elastic;          \
    int32_t act_qp_penalised;             \
    int32_t act_i5;                       \
    int32_t act_i6;                       \
    int64_t lp_nnz;                       \
    int32_t act_i3;                       \
    int32_t act_linsolver;                \
    int64_t act_aug_nnz_max;              \
    int64_t act_kkt_nnz_max;              \
    int32_t act_aug_dim_max;              \
    int32_t act_dual_dim;                 \
    int64_t act_l7;                       \
    int64_t act_d18;                      \
    int64_t act_l9;                       \
    int64_t act_l8;                       \
    int32_t act_qr_rows;                  \
    int64_t act_i18;                      \
    int32_t act_i19;                      \
    int32_t act_hess_diag_missing;        \
    int32_t act_i15;                      \
    /* the KKT system and the EQP step */ \
    int32_t regularize_kkt;               \
    int32_t kkt_state;                    \
    int32_t act_kkt_negeig;               \
    int32_t act_sqp_try;                  \
    int32_t act_eqp_fail;                 \
    int32_t act_eqp_used;                 \
    double act_eqp_shift;                 \
    double act_eqp_shift_kept;            \
    int32_t num_eqp_solves;               \
    int32_t print_i2;                     \
    int32_t act_i7;                       \
    int32_t aug_first_factor;             \
    VRN_ACTIVE_MERIT_FIELDS               \
    VRN_ACTIVE_LP_STEP_FIELDS             \
    VRN_ACTIVE_QPSUB_FIELDS               \
    VRN_ACTIVE_LOOP_FIELDS                \
    VRN_ACTIVE_DEBUG_FIELDS

// merit, penalty, steps and trust region, model line search
// (active/as_merit.h, as_steps.h, as_linesearch.h):
//   penalty: act_penalty_prev nu at the start of the pass, act_d3 the largest
//         multiplier magnitude of the last estimate
//   acceptance: act_state_b steps taken on a vanishing predicted and actual
//         reduction, ls_reject_count small-ratio acceptances made,
//         ls_step_count 1 when the last step was one of them;
//         act_lin_feasible the linearised rows hold at the step of the last
//         predicted reduction; act_ls_mode the mode handed to the merit line
//         search (2 after an SQP-try pass, else 1)
//   iterate: act_obj f(x_k), act_feas1 its l1 infeasibility, act_d9 and
//         act_feas1_trial the same at the trial point, pre_obj_value_b the published objective
//   pass: act_i12 kind of the trial step (1 full, 2 no EQP part, 3 with
//         correction, 4 partial, 5 QP step alone, 6 after a line search),
//         act_i1 the pass tries the SQP step (act_sqp_try: it is still on
//         trial, with the EQP step's words), act_trial_pending
//   norms: act_step_inf max |d_i|, act_d4 norm2(d_N), act_d5 and
//         act_lp_step_norm2 the infinity and l2 norms of the LP step, act_d6
//         the Cauchy length, act_cauchy_norm its infinity norm
//   models: lp_model_zero, lp_model_quad, lp_model_lin the l1 models at the
//         zero step, quadratic and linear at the Cauchy point (lin also at
//         the last trial of a search), act_linmodel_cauchy_b its copy,
//         lp_step_scale the first Cauchy trial length (set by the LP step),
//         lp_radius_solves the LP solves of this pass's radius search
//   EQP segment: act_eqp_fraction the first length of its search, print_d1
//         the fraction the bounds allow, act_eqp_model the model at the point
//         found, act_ls_first_lin the linear model at a search's first trial
#define VRN_ACTIVE_MERIT_FIELDS   \
    double act_penalty_prev;      \
    double act_d3;                \
    int32_t act_state_b;          \
    int32_t ls_reject_count;      \
    int32_t ls_step_count;        \
    int32_t act_lin_feasible;     \
    int32_t act_ls_mode;          \
    double act_obj;               \
    double act_feas1;             \
    double act_d9;                \
    double act_feas1_trial;       \
    double pre_obj_value_b;       \
    int32_t act_i12;              \
    int32_t act_i1;               \
    int32_t act_trial_pending;    \
    double act_step_inf;          \
    double act_d4;                \
    double act_d5;                \
    double act_lp_step_norm2;     \
    double act_d6;                \
    double act_cauchy_norm;       \
    double lp_model_zero;         \
    double lp_model_quad;         \
    double lp_model_lin;          \
    double act_linmodel_cauchy_b; \
    double lp_step_scale;         \
    int32_t lp_radius_solves;     \
    double act_eqp_fraction;      \
    double print_d1;              \
    double act_eqp_model;         \
    double act_ls_first_lin;

// QP subproblems in a child instance (active/as_qpsub.h) and the
// piecewise-linear model (active/as_pwl.h):
//   act_qp_hess_shift the diagonal shift of the QP Hessian, kept from one QP
//         to the next in a solve; act_qp_shift_raises the raises that followed
//         a lowering in the current QP, act_qp_shift_lowered the last change
//         lowered it; act_qp_hess_nnz the entries of the KKT Hessian block
//         (the further columns' entries come after them)
//   act_qp_word the status word of the last QP's code (act_qp_status,
//         among the LP step fields), as the LP path's act_lp_status: 0
//         solved, 2 limit, 3 error, 4 infeasible, 5 unbounded
//   pla_segments, pla_interval the segments and the interval width of the
//         piecewise-linear model
#define VRN_ACTIVE_QPSUB_FIELDS   \
    double act_qp_hess_shift;     \
    int32_t act_qp_shift_raises;  \
    int32_t act_qp_shift_lowered; \
    int64_t act_qp_hess_nnz;      \
    int32_t act_qp_word;          \
    int32_t pla_segments;         \
    double pla_interval;

// LP step and LP solve (active/lp_step.h, active/lp_solve.h):
//   (act_i1, act_feas1, the LP step norms, lp_step_scale, lp_radius_solves
//   and the l1 models are among the merit fields above)
//   act_sqp_fallback the QP fell back to the LP
//   results of the back end: act_lp_status (0 optimal, 1 unbounded or other
//         end, 2 limit, 3 error, 4 infeasible, 5 unbounded), lp_objval,
//         act_lp_unbounded (an LP problem stayed dual infeasible)
//   steering: lp_steer_count LP solves of the loop, lp_steer_phase 1
//         penalty LP / 2 feasibility LP, lp_steer_case the outcome,
//         lp_steer_again, lp_lin_feasible; theta values lp_lin_infeas (zero
//         step), lp_infeas (current), lp_infeas_first, lp_infeas_min,
//         lp_infeas_saved, lp_infeas_step_decrease, lp_infeas_decrease;
//         act_d12 theta reported for the pass, lp_model_decrease; act_feas1
//         the l1 infeasibility at the iterate (set by the iteration)
//   step: act_lp_step_norm2 and act_d5 its 2- and max-norm, lp_step_scale
//   radius search: lp_radius_solves, lp_radius_max_solves, lp_radius_search,
//         lp_radius_dir (+1 grow, -1 shrink), the bracket lp_radius_lo/mid/hi,
//         act_lp_radius_floor; l1 models lp_model_zero/lin/quad; the saved
//         candidate lp_model_prev, lp_radius_ratio_prev, lp_radius_prev and
//         the best one lp_model_best, lp_radius_ratio_best, lp_radius_best
//   re-solves: lp_multi_count, lp_multi_allowed
//   per pass: act_i8 LP iterations, act_i11 LP solves, act_i2 QP solves,
//         act_qp_status
//   statistics of the solve: num_lp_subproblems, num_lp_iters and the extra
//         solves and iterations of the penalty steering and the radius search
#define VRN_ACTIVE_LP_STEP_FIELDS       \
    int32_t act_sqp_fallback;           \
    int32_t act_lp_status;              \
    double lp_objval;                   \
    int32_t act_lp_unbounded;           \
    int32_t lp_steer_count;             \
    int32_t lp_steer_phase;             \
    int32_t lp_steer_case;              \
    int32_t lp_steer_again;             \
    int32_t lp_lin_feasible;            \
    double lp_lin_infeas;               \
    double lp_infeas;                   \
    double lp_infeas_first;             \
    double lp_infeas_min;               \
    double lp_infeas_saved;             \
    double lp_infeas_step_decrease;     \
    double lp_infeas_decrease;          \
    double act_d12;                     \
    double lp_model_decrease;           \
    int32_t lp_radius_max_solves;       \
    int32_t lp_radius_search;           \
    int32_t lp_radius_dir;              \
    double lp_radius_lo;                \
    double lp_radius_mid;               \
    double lp_radius_hi;                \
    double act_lp_radius_floor;         \
    double lp_model_prev;               \
    double lp_radius_ratio_prev;        \
    double lp_radius_prev;              \
    double lp_model_best;               \
    double lp_radius_ratio_best;        \
    double lp_radius_best;              \
    int32_t lp_multi_count;             \
    int32_t lp_multi_allowed;           \
    int32_t act_i8;                     \
    int32_t act_i11;                    \
    int32_t act_i2;                     \
    int32_t act_qp_status;              \
    int32_t num_lp_subproblems;         \
    int64_t num_lp_iters;               \
    int32_t num_extra_lp_penalty;       \
    int64_t num_extra_lp_iters_penalty; \
    int32_t num_extra_lp_cauchy;        \
    int64_t num_extra_lp_iters_cauchy;

// Active-set iteration and termination (active/as_main.h, as_terminate.h),
// beside the merit fields:
//   act_merit, act_merit_trial the merit at x_k and at the trial point;
//         act_grad_inf, act_grad_inf0 the largest gradient entry now and at
//         the start; act_eqp_radius the radius left for the EQP step;
//         print_i5, print_d3, print_d4 the new violations of the EQP point
//         (count, largest, step limit)
//   ratio: act_d8 pred, print_d2 ared, act_ratio rho
//   pass: act_soc_allowed, act_ls_trials; print_i1 passes in this iteration;
//         act_d10, act_d11, act_d13 the radii before the last update
//   counts: act_inner_iters, act_inner_iters_total, num_as_stat_a inner
//         iterations; crossover_iters, crossover_passes; act_state_a set
//         when the crossover gives up
//   stop test: stop_state, stop_state_b the small-step and small-change
//         counters; num_feas_iters feasible tests in a row; feas_state the
//         previous feasibility; act_i13 which multipliers were kept;
//         act_d14, act_d15 the parts of opt_error; act_obj_hist the last
//         100 objective values (act_obj_hist_count of them, the newest
//         first; best_value_a/b the newest two, best_value_c the largest
//         magnitude); act_final_grad_allowed, act_final_lp_allowed the
//         multiplier refinements left
#define VRN_ACTIVE_LOOP_FIELDS      \
    double act_merit;               \
    double act_merit_trial;         \
    double act_grad_inf;            \
    double act_grad_inf0;           \
    double act_eqp_radius;          \
    int32_t print_i5;               \
    double print_d3;                \
    double print_d4;                \
    double act_d8;                  \
    double print_d2;                \
    double act_ratio;               \
    int32_t act_soc_allowed;        \
    int32_t act_ls_trials;          \
    int32_t print_i1;               \
    double act_d10;                 \
    double act_d11;                 \
    double act_d13;                 \
    int32_t act_inner_iters;        \
    int64_t act_inner_iters_total;  \
    int32_t num_as_stat_a;          \
    int32_t crossover_iters;        \
    int32_t crossover_passes;       \
    int32_t act_state_a;            \
    int32_t stop_state;             \
    int32_t stop_state_b;           \
    int32_t num_feas_iters;         \
    int32_t feas_state;             \
    int32_t act_i13;                \
    double act_d14;                 \
    double act_d15;                 \
    double act_obj_hist[100];       \
    int32_t act_obj_hist_count;     \
    double best_value_a;            \
    double best_value_b;            \
    double best_value_c;            \
    int32_t act_final_grad_allowed; \
    int32_t act_final_lp_allowed;

// debug tables (active/as_debug_tables.h): what only the debug rows read.
//   act_l5 the l2 norm of the EQP step of the pass (a double despite its
//         name); act_eqp_tol the stop tolerance and act_eqp_status the
//         result of the last EQP solve (0 done, 1 stop, 2 no step)
//   working set (its equality rows are act_lp_stats[1]): print_i6 bounds
//         whose LP column is nonbasic but stay out of it, print_i7 changes
//         of that mark at the last rebuild
//   print_i4 (the step table's " F" mark) and print_i12 (bnd=TR) keep their
//         columns in the layout; no step sets them, so they read 0
//   statistics of the solve: num_lp_solves_b the QP subproblems solved,
//         num_iqp_iters their iterations
#define VRN_ACTIVE_DEBUG_FIELDS \
    double act_l5;              \
    double act_eqp_tol;         \
    int32_t act_eqp_status;     \
    int32_t print_i4;           \
    int32_t print_i6;           \
    int32_t print_i7;           \
    int32_t print_i12;          \
    int32_t num_lp_solves_b;    \
    int64_t num_iqp_iters;
