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
//   VRN_PRESOLVE_INSTANCE_FIELDS: kept across solves.
//   VRN_PRESOLVE_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
//
// The arrays here are the instance words of the presolved problem and of the
// maps between it and the user's problem; all are instance-owned blocks
// released by presolveReleaseInstance (presolve_instance.h). They are kept
// across solves: a warm start that keeps the presolve rebuilds the presolved
// problem from the removal arrays of the previous analysis.
#pragma once

struct Presolve;

// The record of the last analysis (presolve_record.h) and the flag that
// forces a new analysis after complementarity pairs were added.
#define VRN_PRESOLVE_RECORD_FIELDS \
    Presolve *presolver;           \
    int32_t compcons_added;

// Per application item: removal flags and kinds, presolved indices, prefix
// counts of removed items, split range constraints, linearity and the
// highest constraint kind of each variable.
#define VRN_PRESOLVE_APP_MAP_FIELDS \
    int32_t *var_removed;           \
    int32_t *var_removed_how;       \
    int32_t *con_removed;           \
    int32_t *con_removed_how;       \
    int32_t *ccon_removed;          \
    int32_t *var_pre_index;         \
    int32_t *con_pre_index;         \
    int64_t *jac_pre_index;         \
    int32_t *var_removed_before;    \
    int32_t *con_removed_before;    \
    int32_t *con_map;               \
    int32_t *var_is_linear;         \
    int32_t *var_con_kind;

// Working bounds of the analysis: the tightest variable bounds known, the
// bounds of the presolved problem per application variable, the constraint
// bounds as the reductions use them and the tightest activity bounds, and
// the status of each variable bound (0 untouched, -1 dropped, 1 needed).
#define VRN_PRESOLVE_BOUND_FIELDS \
    double *app_xLoTight;         \
    double *app_xUpTight;         \
    double *app_xLoPresolve;      \
    double *app_xUpPresolve;      \
    double *con_implied_bnds;     \
    double *con_implied_upbnds;   \
    double *con_lobnds_tight;     \
    double *con_upbnds_tight;     \
    int32_t *presolve_arrays;     \
    int32_t *var_upbnd_status;    \
    const double *presolve_jac_values;      \
    const int32_t *presolve_jac_index_vars; \
    const int64_t *presolve_jac_con_start;  \
    const int32_t *presolve_jac_order;

// The presolved problem: sizes, per-variable and per-row arrays, the
// multipliers (rows first, then variable bounds), the Jacobian with its maps
// to the application Jacobian, the Hessian grouped by its first index, the
// residual Jacobian in compressed rows, and the complementarity pairs.
// pre_hess_fill [pre_num_vars] is the fill cursor of each Hessian group,
// kept with pre_hess_start so that mapping the Hessian values in every
// iteration allocates nothing; both are null when the kept application
// nonzeros fill the slots in their own order (the values then map by a copy).
// pre_hv_vec (a 64-bit copy of the Hessian's second index) stays null with
// size 0: every Hessian-vector product here reads pre_hess_index_vars2.
// pre_index_loans: the index arrays (and bounds) that are the instance's own
// blocks rather than copies (presolve_loans.h): read only, never freed here.
#define VRN_PRESOLVE_PROBLEM_FIELDS \
    int32_t pre_num_vars;           \
    int32_t pre_num_cons;           \
    int32_t pre_num_map_entries;    \
    int32_t pre_num_compcons;       \
    int32_t rsd_num_lin;            \
    int32_t pre_obj_type;           \
    int32_t pre_obj_goal;           \
    double pre_obj_value;           \
    int64_t pre_jac_nnz;            \
    int64_t pre_value_a;            \
    int64_t pre_hess_nnz;           \
    int64_t pre_rsd_jac_nnz;        \
    double *pre_x;                  \
    double *pre_var_lobnds;         \
    double *pre_var_upbnds;         \
    double *pre_objgrad;            \
    int32_t *pre_var_work_b;        \
    int32_t *pre_var_honorbnds;     \
    int32_t *pre_var_work;          \
    double *pre_var_scale;          \
    double *pre_var_scale_b;        \
    int32_t *pre_var_bnd_type;      \
    int32_t *pre_con_work;          \
    double *pre_hess_vec_work;      \
    double *pre_con_values;         \
    double *pre_con_lobnds;         \
    double *pre_con_upbnds;         \
    int32_t *pre_con_types;         \
    int32_t *pre_con_honorbnds;     \
    int32_t *pre_con_app_index;     \
    double *pre_con_scale_centers;  \
    double *pre_ccon_scale_factors; \
    int32_t *pre_con_bnd_type;      \
    double *pre_lambda;             \
    double *pre_c_save;             \
    double *pre_lambda_save;        \
    double *con_scale_factors;      \
    double *pre_jac_values;         \
    int32_t *pre_jac_index_vars;    \
    int32_t *pre_jac_index_cons;    \
    int64_t *scaling_work;          \
    int64_t *pre_jac_range_map;     \
    int64_t *pre_hess_start;        \
    int64_t *pre_hess_fill;         \
    int32_t *pre_hess_index_vars1;  \
    int32_t *pre_hess_index_vars2;  \
    int64_t *pre_hv_vec;            \
    double *pre_hess_values;        \
    int64_t *rsd_lin_start;         \
    int64_t *rsd_jac_start;         \
    double *rsd_lin_work;           \
    int32_t *pre_ccon_index1;       \
    int32_t *pre_ccon_index2;       \
    int32_t pre_index_loans;

// Counts and class flags of the presolved problem.
#define VRN_PRESOLVE_INFO_FIELDS  \
    int32_t pre_num_fixed_vars;   \
    int32_t pre_num_var_bnds;     \
    int32_t pre_num_free_vars;    \
    int32_t pre_num_eq_cons;      \
    int32_t pre_num_ineq_cons;    \
    int32_t pre_num_range_cons;   \
    int32_t pre_num_lin_eq;       \
    int32_t pre_num_nonlin_eq;    \
    int32_t pre_num_lin_ineq;     \
    int32_t pre_num_nonlin_ineq;  \
    int32_t all_cons_linear;      \
    int64_t pre_jac_work;         \
    int64_t pre_value_c;          \
    int32_t pre_num_var_info_a;   \
    int32_t pre_num_var_info_b;   \
    int32_t pre_num_var_info_c;   \
    int32_t num_unbounded_vars;   \
    int32_t is_qp;                \
    int32_t is_qcqp;              \
    int32_t is_mpec;              \
    int32_t is_unconstrained;     \
    int32_t is_bound_constrained; \
    int32_t is_linear_lsq;        \
    int32_t many_fixed_vars;      \
    int32_t convexity;            \
    int32_t has_mpec_pairs;       \
    int32_t convexity_b;          \
    int32_t ggmi_state_b;         \
    int32_t pre_i1;

#define VRN_PRESOLVE_INSTANCE_FIELDS \
    VRN_PRESOLVE_RECORD_FIELDS       \
    VRN_PRESOLVE_APP_MAP_FIELDS      \
    VRN_PRESOLVE_BOUND_FIELDS        \
    VRN_PRESOLVE_PROBLEM_FIELDS      \
    VRN_PRESOLVE_INFO_FIELDS

// Bound tightening in force for the solve (set with the other working
// presolve options by initializeAutoPresolveOptions).
#define VRN_PRESOLVE_SOLVE_FIELDS \
    int32_t presolve_setting_b;
