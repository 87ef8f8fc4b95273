// Instance fields of this folder, spliced into VR_context (src/core/context.h).
// What may go here: plain instance words (integers, doubles, flags) and
// pointers to objects this folder owns, their types only forward-declared.
// The header compiles alone after <cstdint> and "vorano.h" and includes
// nothing but those and this folder's other *fields.h parts (a build check
// enforces both).
// The record is zero-filled at creation and the per-solve block is cleared
// with memset, so every field must be valid when zero.
//   VRN_EVAL_INSTANCE_FIELDS: kept across solves.
//   VRN_EVAL_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
#pragma once

#include <cstdint>

struct VrnSpaceMap;
struct VrnFinDiffWork;

// Evaluation layer (eval/eval.h):
//   num_fc_calls:       second count of function evaluations, reset by the
//                       algorithms on their own schedule
//   num_lsq_h_evals:    Gauss-Newton Hessians formed
//   fd_thread_msg_done: the finite-difference thread line was printed
//   fd_x [num_vars], fd_lambda [num_cons]: point and constraint multipliers
//                       of the last gradient evaluation while fd_state is on
//   fd_lagr_values [records x (num_vars + 1)], fd_steps [records x num_vars]:
//                       per record, its Lagrangian value at each forward
//                       finite-difference point (last entry: at the point
//                       itself) and the step taken
//   rsd_jac_csr_*:      the residual Jacobian in compressed rows (row
//                       starts [num_rsds + 1]; columns, 64-bit columns,
//                       source position in rsd_jac_values and values
//                       [rsd_jac_nnz]), built by LSQinitialize
//   eval_h_work [eval_h_work_len]: work array of the Hessian evaluation,
//                       kept between its calls
//   fd_work:            work arrays of the finite-difference gradient
//                       (eval/findiff_grad.cpp), kept between its calls
// The arrays are instance-owned blocks released by vrnEvalRelease.
#define VRN_EVAL_EVAL_FIELDS     \
    int32_t num_fc_calls;        \
    int32_t num_lsq_h_evals;     \
    int32_t fd_thread_msg_done;  \
    double *fd_x;                \
    double *fd_lambda;           \
    double *fd_lagr_values;      \
    double *fd_steps;            \
    int64_t *rsd_jac_csr_rowptr; \
    int32_t *rsd_jac_csr_cols;   \
    int64_t *rsd_jac_csr_cols64; \
    int64_t *rsd_jac_csr_perm;   \
    double *rsd_jac_csr_values;  \
    double *eval_h_work;         \
    int64_t eval_h_work_len;     \
    VrnFinDiffWork *fd_work;

// Finite-difference error control (eval/fdnoise.h):
//   fd_err_bounds [num_vars]: error bound of the differenced Lagrangian
//              gradient per variable (made by the solve initialisation)
// The variable bounds as tightened for the solve are the presolve's
// app_xLoTight and app_xUpTight (null: the user's bounds are read).
#define VRN_EVAL_FDERROR_FIELDS \
    double *fd_err_bounds;


// The best point of the solve (eval/measures.h): x [num_vars], multipliers
// [num_cons + num_vars], constraint values [num_cons], objective gradient
// [num_vars] and Jacobian values [jac_nnz], with its objective and errors.
// The arrays are allocated by the solve entry and released with its work.
#define VRN_EVAL_BEST_FIELDS \
    double *best_x;           \
    double *best_lambda;      \
    double *best_c;           \
    double *best_objgrad;     \
    double *best_jac;         \
    double best_obj;          \
    double best_feas_error;   \
    double best_opt_error;


// Complementarity pairs (eval/compl.h): the penalty parameter of the pair
// terms and its update state.
#define VRN_EVAL_COMPL_FIELDS \
    double mpec_pi;            \
    double mpec_work[2];


// The maps between the solver and the user's problem (eval/space.h):
//   space_map: the table row the solve driver installs before it runs an
//              algorithm. It points at a constant row that the presolve
//              defines for the life of the process, so nothing releases it.
#define VRN_EVAL_SPACE_FIELDS const VrnSpaceMap *space_map;

// The interior point's operations for the cut derivations after its solve
// (eval/gmi_cuts.h): a constant table row installed by the solve driver,
// never released.
struct VrnBarrierCutAccess;
#define VRN_EVAL_BARRIERCUT_FIELDS const VrnBarrierCutAccess *barrier_cut_access;

// The stored cuts of the last relaxation solve (eval/gmi_cuts.h): per kind
// (Gomory mixed-integer, lift-and-project) the number stored, the rows
// [capacity x cut_store_width] over the user's variables with a.x <= rhs,
// and the room reserved; cut_store_width is num_vars when the rows were
// made. Instance-owned blocks released by vrnEvalRelease.
#define VRN_EVAL_CUTSTORE_FIELDS      \
    int32_t num_gmi_cuts;             \
    int32_t num_liftproject_cuts;     \
    int32_t gmi_cut_capacity;         \
    int32_t liftproject_cut_capacity; \
    int32_t cut_store_width;          \
    double *gmi_cut_rhs;              \
    double *gmi_cut_rows;             \
    double *liftproject_cut_rhs;      \
    double *liftproject_cut_rows;

#define VRN_EVAL_INSTANCE_FIELDS \
    VRN_EVAL_COMPL_FIELDS        \
    VRN_EVAL_EVAL_FIELDS         \
    VRN_EVAL_FDERROR_FIELDS      \
    VRN_EVAL_BEST_FIELDS         \
    VRN_EVAL_SPACE_FIELDS        \
    VRN_EVAL_BARRIERCUT_FIELDS   \
    VRN_EVAL_CUTSTORE_FIELDS

// Finite differences and their noise estimate within one solve:
//   fd_state:           nonzero while finite-difference error control runs
//   fd_noise_level, fd_noise_curvature: noise estimate and curvature of the
//                       finite-difference step rule (0 reads as machine
//                       epsilon and 1)
//   fd_check_state:     1 once the error bounds of the current stall exist
//   fd_error_state, fd_state_b: stall counters of the algorithms' stop tests
#define VRN_EVAL_SOLVE_FIELDS      \
    int32_t fd_state;              \
    double fd_noise_level;         \
    double fd_noise_curvature;     \
    int32_t fd_check_state;        \
    int32_t fd_error_state;        \
    int32_t fd_state_b;
