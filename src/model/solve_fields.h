// Instance fields of the solve entry: the application-problem arrays built
// from the model object by the solve preparation (or written directly by
// the older interface's initialisation), the bound kinds, the work arrays
// and bookkeeping of the preparation, and the results of the last solve
// that the getters read. All are kept across solves; every array is an
// instance-owned block released by vrFreeSolveArrays (model/problem_load.h).
#pragma once

#include <cstdint>

// Application arrays (coordinate form, sorted by row, repeated positions
// merged):
//   Jacobian [jac_nnz]: constraint and variable of each nonzero, its value,
//     the entry kind of each nonzero (the largest kind merged into it: 1
//     linear, 2 quadratic, 3 callback); jac_con_start [num_cons+1] the start
//     of each constraint's nonzeros, jac_order [num_cons] their counts.
//   Hessian of the Lagrangian, upper triangle [hess_nnz]: first index never
//     above the second. Only the exact Hessian has a stored structure.
//   Residual Jacobian [rsd_jac_nnz], 64-bit indices.
//   rsd_num_vars: variables of a least-squares problem.
#define VRN_MODEL_APP_ARRAY_FIELDS    \
    int64_t jac_nnz;                \
    int32_t *jac_index_cons;        \
    int32_t *jac_index_vars;        \
    double *jac_values;             \
    int64_t *jac_con_start;         \
    int32_t *jac_order;             \
    char *jac_nz_kinds;             \
    int64_t hess_nnz;               \
    int32_t *hess_index_vars1;      \
    int32_t *hess_index_vars2;      \
    double *hess_values;            \
    int64_t rsd_jac_nnz;            \
    int64_t *rsd_jac_index_rsds;    \
    int64_t *rsd_jac_index_vars;    \
    double *rsd_jac_values;         \
    int32_t rsd_num_vars;

// Bound kinds (VrnBndType, model/problem_checks.h) of every constraint and
// variable, the number of range constraints, the Jacobian nonzeros of range
// constraints, and the number of linear constraints.
#define VRN_MODEL_BOUND_KIND_FIELDS \
    int32_t *con_struct_types;    \
    int32_t *var_struct_types;    \
    int32_t num_added_cons;       \
    int64_t added_jac_nnz;        \
    int32_t pre_num_stat_a;

// Work arrays prepared for the solve: finite differences [num_cons] (or
// [num_rsds] for least squares), the gradient and Jacobian of the combined
// function-and-gradient evaluation (option eval_fcga) [num_vars] and
// [jac_nnz], and the warm-start status of constraints and variables.
#define VRN_MODEL_SOLVE_WORK_FIELDS \
    double *fd_grad_work;         \
    int32_t *fd_grad_index;       \
    double *fd_rsd_work;          \
    int32_t *fd_rsd_index;        \
    double *grad_work_b;          \
    double *jac_work_b;           \
    int32_t *con_status;          \
    int32_t *var_status;

// Bookkeeping of the preparation: the sizes at the last solve, the
// update-only flag of VR_update, and the restart flags cleared at the start
// of every solve.
#define VRN_MODEL_LOAD_FIELDS      \
    int32_t loaded_num_vars;     \
    int32_t presolve_count_b;    \
    int64_t loaded_jac_nnz;      \
    int32_t update_only;         \
    int32_t restart_flag_c;      \
    int32_t restart_flag_d;

// Results of the last solve, written by the solver and read by the getters:
// optimality and feasibility errors with their scales, the interior-point
// (minor) iterations, and whether the Gauss-Newton Hessian of a
// least-squares problem was replaced during the solve (then no Hessian can
// be reported).
#define VRN_MODEL_RESULT_FIELDS    \
    double opt_error;            \
    double opt_error_scale;      \
    double feas_error;           \
    double feas_error_scale;     \
    int32_t num_bar_iters;       \
    int32_t lsq_hess_state;

// Mixed-integer results: the incumbent ([num_vars], its objective and
// whether there is one), the final gaps, the relaxation bound, the objective
// of the last node, the node and subproblem counts, and the real seconds
// the serial methods spent building node subproblems (every node builder;
// the benchmarks set it beside the solve's time).
#define VRN_MODEL_MIP_RESULT_FIELDS \
    int32_t have_incumbent;       \
    double *incumbent_x;          \
    double incumbent_obj;         \
    double mip_abs_gap;           \
    double mip_rel_gap;           \
    double mip_relaxation_bnd;    \
    double mip_lastnode_obj;      \
    int32_t mip_num_nodes;        \
    int32_t mip_num_solves;       \
    double mip_build_seconds;

#define VRN_MODEL_SOLVE_ENTRY_FIELDS \
    VRN_MODEL_APP_ARRAY_FIELDS       \
    VRN_MODEL_BOUND_KIND_FIELDS      \
    VRN_MODEL_SOLVE_WORK_FIELDS      \
    VRN_MODEL_LOAD_FIELDS            \
    VRN_MODEL_RESULT_FIELDS          \
    VRN_MODEL_MIP_RESULT_FIELDS
