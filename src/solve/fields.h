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
struct VrnAlgorithmWork;
struct TunerRunRecord;
struct MultiAlgRecord;

// Flags of the last solve that the final report and the hints read:
//   fd_error_stop:     the solve stopped on the finite-difference gradient error
//   auto_setting_a:    ncvx_qcqp_init resolved for the solve (0 none)
//   ms_feasible_found: multistart found a feasible point
//   run_parent:        for a multistart, multi-algorithm or tuner run, the
//                      instance that started it (owner of the CSV report)
#define VRN_SOLVE_RUN_FIELDS      \
    int32_t fd_error_stop;        \
    int32_t auto_setting_a;       \
    int32_t ms_feasible_found;    \
    VR_context *run_parent;

// Enclosing runs (eval/eval_time_limits.cpp), in the instance that runs the
// mode: ma_feasible_found is set by the multi-algorithm mode once one of its
// runs ended feasible (the tuner keeps its flag in tuner_state, the
// multistart in ms_feasible_found); time_limit_hit stops every run of the
// mode and only goes from 0 to 1 while the mode runs. Both are read by
// every thread of the mode without a lock (through std::atomic_ref).
// tuner_arg_block and multialg_data hold the record of a running tuner or
// multi-algorithm solve (solve/tuner.h, solve/multialg.h), null otherwise.
// The tuner's mixed-integer set tunes mip_rootalg and mip_nodealg only
// where tuner_fixed_a / tuner_fixed_b (below) hold 0.
#define VRN_SOLVE_ENCLOSING_FIELDS   \
    int32_t ma_feasible_found;       \
    int32_t time_limit_hit;          \
    TunerRunRecord *tuner_arg_block; \
    MultiAlgRecord *multialg_data;

// Derivative checker (solve/derivcheck.h), kept between the calls of the
// reverse-communication check:
//   dc_state:  0 idle, 1 first point requested, 2 gradients or the second
//              point requested, 3 a perturbed point requested
//   dc_index:  variable being perturbed; dc_xsave its unperturbed value
//   dc_obj:    objective at the reference point
//   dc_step:   signed divisor of the current difference
//   dc_cons [num_cons or num_rsds], dc_objgrad [num_vars], dc_jac [jac_nnz]:
//              values and derivatives kept while a check runs
//   findiff_relsteps [num_vars]: relative steps stored by the older
//              interface (null: none)
#define VRN_SOLVE_DERIVCHECK_FIELDS \
    int32_t dc_state;               \
    int32_t dc_index;               \
    double dc_obj;                  \
    double dc_xsave;                \
    double dc_step;                 \
    double *dc_cons;                \
    double *dc_objgrad;             \
    double *dc_jac;                 \
    double *findiff_relsteps;

// Convexity of each solver constraint, as the convexity test leaves it
// (solve/convexity.h); the class flags and sizes of the solver problem are
// the presolve's.
#define VRN_SOLVE_CLASS_FIELDS \
    int32_t *con_convex_flags;

// The user's constraint factors for the solver constraints (eval/scaling.h);
// the other arrays the scaling transforms in place are the presolved
// problem's.
#define VRN_SOLVE_SCALED_FIELDS \
    double *pre_con_user_scale;

// Working option values resolved for the solve (solve/autoopt.h), beside
// those of the instance settings block. The *_work words are the working
// copies of options of the same name; the working ncvx_qcqp_init is
// auto_setting_a.
#define VRN_SOLVE_AUTO_FIELDS                \
    int32_t bar_penaltyrule_used;            \
    int32_t bar_switchrule_used;             \
    int32_t act_qpalg_used;                  \
    int32_t linesearch_used;                 \
    int32_t initpt_strategy_used;            \
    double bar_initmu_used;                  \
    double bar_init_shift;                   \
    int32_t bar_maxcorrectors_work;          \
    int32_t bar_directinterval_work;         \
    int32_t restarts_work;                   \
    int32_t bar_setting_a;                   \
    int32_t init_i17;                        \
    int32_t presolve_initpt_work;            \
    int32_t presolveop_substitution_work;

// Feasibility tolerance of the solve's feasibility tests (stop_d1), set by
// the solve's start and refreshed by the interior point's stop test.
#define VRN_SOLVE_FEASTOL_FIELDS \
    double stop_d1;

// Working set of the active-set method that the crossover start fills
// (active/as_crossover.h): rows of its constraint matrix (equalities, then one
// row per one-sided inequality, two per range constraint), the row slacks
// and 1-norms, the point, the per-row and per-variable working-set marks,
// the counters (total, equality rows, inequality rows, bounds) and the LP
// trust-region radius.
#define VRN_SOLVE_CROSSOVER_FIELDS \
    int32_t act_num_rows;          \
    double *act_b4;                \
    double *act_b6;                \
    double *act_state_vec;         \
    int32_t *act_row_ws;           \
    int32_t *act_var_ws;           \
    int32_t act_lp_stats[2];       \
    int32_t print_i3;              \
    int32_t act_i10;               \
    double solve_d1;

// The continuous solve road (solve/solve_entry.h, solve/solve_loop.h):
//   barrier_work, active_work: the per-algorithm work of the interior-point
//              and active-set methods (core/algorithm_work.h), destroyed by the
//              release of the solve's work
//   x_init_copy: the start point as the solve began; not made (nothing
//              reads it back), so it stays null
//   feas_scale_set: feas_error_scale is fixed (first solve of the instance)
//   x0_eval_rc, x0_obj_value, x0_feas_error: the first evaluation at the
//              start point, its objective and feasibility error
//   obj_target_reached: the objective target was met at a feasible point
//   num_restarts: restarts of the interior-point method in this solve
//   restart_state, eval_fail_state: reset by a restart and a crossover
//   crossover_rc: the interior-point code kept for the active-set method
//   gmi_cuts_wanted, liftproject_cuts_wanted and their *_status: cut
//              derivations an enclosing mixed-integer solve asks for
#define VRN_SOLVE_ROAD_FIELDS        \
    VrnAlgorithmWork *barrier_work;  \
    VrnAlgorithmWork *active_work;   \
    double *x_init_copy;             \
    int32_t feas_scale_set;          \
    int32_t x0_eval_rc;              \
    double x0_obj_value;             \
    double x0_feas_error;            \
    int32_t obj_target_reached;      \
    int32_t num_restarts;            \
    int32_t restart_state;           \
    int32_t eval_fail_state;         \
    int32_t crossover_rc;            \
    int32_t gmi_cuts_wanted;         \
    int32_t liftproject_cuts_wanted; \
    int32_t gmi_cuts_status;         \
    int32_t liftproject_cuts_status;

// Words of the mixed-integer solve (its run record and method records live
// in src/mip and are reached through minlp_run):
//   incumbent_tol_abs, incumbent_tol_rel: mip_opt_gap_abs and mip_opt_gap_rel as the
//              mixed-integer solve began; the incumbent test reads them
//   mip_max_cuts: the cut budget 5 x mip_cutfactor x num_cons
//   tuner_fixed_a, tuner_fixed_b: mip_rootalg and mip_nodealg in force in
//              the instance's last mixed-integer solve (0 before one)
//   mip_asked: the mixed-integer options as the user set them before the
//              automatic rules resolved them (mip/mip_options.h lists which),
//              put back when the solve ends
#define VRN_SOLVE_MIP_FIELDS  \
    double incumbent_tol_abs; \
    double incumbent_tol_rel; \
    int32_t mip_max_cuts;     \
    int32_t tuner_fixed_a;    \
    int32_t tuner_fixed_b;    \
    int32_t mip_asked[25];

#define VRN_SOLVE_INSTANCE_FIELDS \
    VRN_SOLVE_MIP_FIELDS          \
    VRN_SOLVE_ROAD_FIELDS         \
    VRN_SOLVE_RUN_FIELDS          \
    VRN_SOLVE_ENCLOSING_FIELDS    \
    VRN_SOLVE_DERIVCHECK_FIELDS   \
    VRN_SOLVE_CLASS_FIELDS        \
    VRN_SOLVE_SCALED_FIELDS       \
    VRN_SOLVE_AUTO_FIELDS         \
    VRN_SOLVE_FEASTOL_FIELDS      \
    VRN_SOLVE_CROSSOVER_FIELDS

// Per-solve words of the driver:
//   obj_term_active:    nonzero while the current iterate passes the
//                       feasibility test (chooses the feasible or infeasible
//                       code of the evaluation limit)
//   ms_maxsolves_used:  iteration of the last noise estimate
#define VRN_SOLVE_SOLVE_FIELDS  \
    int32_t obj_term_active;    \
    int32_t ms_maxsolves_used;
