// The solver instance record. One zero-filled heap block per instance; every
// array the instance owns is a separate block whose pointer lives here.
//
// Who owns what:
//  - The record itself, the option block, the core's words below and the
//    by-value core records (options, timers pointer, processor record, the
//    solve summary of core/solve_summary.h) belong to core, which creates
//    them (core/instance.cpp) and releases them last (vrnDestroyRecord).
//  - Each folder splices its own words through its fields.h: plain instance
//    words, and pointers to objects that folder owns, forward-declared. A
//    fields.h compiles alone after <cstdint> and "vorano.h" (build check).
//  - What a folder owns beyond plain words (the model, the presolve record,
//    per-algorithm work, factorisation records) is a type with a
//    construct/destroy pair in that folder, held through one pointer. The
//    instance release in api/lifecycle.cpp calls each folder's release in
//    order (kReleaseOrder) before core's own; add yours there.
//  - Values that the solve hands to the header, the reports and the getters
//    go into `summary` (core/solve_summary.h), never read from another
//    folder's fields.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "vorano.h"
#include "core/cpu_info.h"
#include "core/params_block.h"
#include "core/solve_summary.h"
#include "core/timers.h"

#include "core/fields.h"
#include "api/fields.h"
#include "model/fields.h"
#include "eval/fields.h"
#include "linalg/fields.h"
#include "solve/fields.h"
#include "interior/fields.h"
#include "factor/fields.h"
#include "presolve/fields.h"
#include "active/fields.h"
#include "mip/fields.h"
#include "tasks/fields.h"
#include "bnb/fields.h"
#include "cuts/fields.h"
#include "heuristics/fields.h"

constexpr int32_t VRN_MAGIC = 0x4aec329a;

// Instance state codes held in eval_state.
enum VrnEvalState : int32_t {
    VRN_STATE_IDLE = 0,
    VRN_STATE_EVAL_FC = 1,
    VRN_STATE_EVAL_GA = 2,
    VRN_STATE_EVAL_H = 3,
    VRN_STATE_SOLVING = 4,
    VRN_STATE_DONE = 5,
    VRN_STATE_NEWPOINT = 6,
    VRN_STATE_EVAL_HV = 7,
    VRN_STATE_EVAL_H_NO_F = 8,
    VRN_STATE_EVAL_HV_NO_F = 9,
};

// Sub-instance kinds (subproblem_type).
enum VrnSubproblemKind : int32_t {
    VRN_SUB_MS_TRAINING = -1,
    VRN_SUB_NODE = 1,
    VRN_SUB_MS_MIP = 2,
    VRN_SUB_MULTIALG = 3,
    VRN_SUB_TUNER = 4,
    VRN_SUB_QP = 5,
    VRN_SUB_MODEL = 6,
    VRN_SUB_CVX_RELAX = 7,
    VRN_SUB_FEASPUMP = 8,
    VRN_SUB_FIXED_INT = 9,
    VRN_SUB_MULT_EST = 10,
    VRN_SUB_MULTISTART = 11,
};

// The value of hessopt_used that no option names: the Gauss-Newton Hessian
// of a least-squares problem, chosen by the solve entry.
inline constexpr int32_t VRN_HESSOPT_GAUSS_NEWTON = 7;

typedef int (*VrnPutsFn)(const char *text, void *user_data);

// Per-solve state: everything from solve_stage to the end of the record.
// Cleared in one step by vrn_zero_all_but_params at the start of every solve.
struct VrnSolveBlock {
    int32_t solve_stage;
    int32_t return_code;  // current status: 0 or a negative return code
    int32_t eval_state;   // VrnEvalState
    int32_t eval_error;
    VRN_CORE_SOLVE_FIELDS
    VRN_API_SOLVE_FIELDS
    VRN_MODEL_SOLVE_FIELDS
    VRN_EVAL_SOLVE_FIELDS
    VRN_LINALG_SOLVE_FIELDS
    VRN_SOLVE_SOLVE_FIELDS
    VRN_INTERIOR_SOLVE_FIELDS
    VRN_FACTOR_SOLVE_FIELDS
    VRN_PRESOLVE_SOLVE_FIELDS
    VRN_ACTIVE_SOLVE_FIELDS
    VRN_MIP_SOLVE_FIELDS
    VRN_TASKS_SOLVE_FIELDS
    VRN_BNB_SOLVE_FIELDS
    VRN_CUTS_SOLVE_FIELDS
    VRN_HEURISTICS_SOLVE_FIELDS
    int32_t debug_checksum;  // stored at the end of a solve at debug level 2
};

struct VR_context {
    // 1. Header
    int32_t magic;
    int32_t word4;

    // 2. Option block: one slot per option, laid out by the option table.
    VrnParams opt;

    // 3. Instance settings
    VR_context *root_context;
    int32_t free_mkl_buffers;
    int32_t is_mip;
    int32_t sub_reuse_setup;
    int32_t is_subproblem;
    int32_t sub_model;
    int32_t sub_alg_forced;
    int32_t sub_multistart;
    int32_t sub_ms_mip;
    int32_t sub_multialg;
    int32_t sub_tuner;
    int32_t sub_qp;
    int32_t sub_cvx_relax;
    int32_t subproblem_type;
    int32_t problem_inited;
    int32_t is_lsq;
    int32_t no_init_x;
    int32_t no_init_lambda;
    int32_t solve_called;
    int32_t presolve_done;
    int32_t api_error;
    int32_t is_resolve;
    int32_t x0_evaluated;
    int32_t warm_start_mode;
    int32_t mip_inited;
    int32_t tuner_file_loaded;
    int32_t satisfactory_exit;
    int32_t problem_loaded;
    int32_t ms_stopped_early;
    // options resolved for the current solve, in the options' values (VR_*
    // names of vorano.h); hessopt_used may also be VRN_HESSOPT_GAUSS_NEWTON
    int32_t algorithm_used;
    int32_t hessopt_used;
    int32_t honorbnds_used;
    int32_t maxit_used;
    int32_t bar_murule_used;
    int32_t bar_initpt_used;
    int32_t bar_feasible_used;
    int32_t linsolver_used;
    int32_t presolve_level_used;
    int32_t blasoption_used;
    int32_t bar_linsys_storage_used;
    int32_t bar_conic_enable_used;
    int32_t is_lp;  // the problem is a linear program (set by the solve)
    double merit_penalty;

    // 4. Instance mutex (plain, non-recursive)
    pthread_mutex_t mutex;

    // 5. Callbacks and user pointers
    VrnPutsFn puts_callback;
    void *puts_user_data;
    void *user_params;

    // 6. The landing of the running public call. Unwinding is an internal
    // exception caught by the public call frame; this counts the frames that
    // are armed on this instance so that deep code can tell whether one is.
    int32_t error_trap_depth;

    // 7. Miscellaneous instance words
    uint32_t rng_state;
    FILE *log_file;
    // Where the messages meant for standard output go instead while a
    // problem is written to a file (null: standard output).
    FILE *screen_file;
    FILE *csv_file;  // the open CSV report (at most one per instance)
    int32_t created_by_vr_new;

    // 11. Statistics and services
    TimerBlock *timers;
    int32_t num_threads;
    int32_t threads_initialised;
    // The processor record (core/cpu_info.h), filled once by the thread
    // set-up (cpu_info_filled 1).
    VrnCpuInfo cpu_info;
    int32_t cpu_info_filled;
    // What the last (or running) solve knows beyond the user's problem
    // (core/solve_summary.h); kept after the solve for the getters.
    VrnSolveSummary summary;

    VRN_CORE_INSTANCE_FIELDS
    VRN_API_INSTANCE_FIELDS
    VRN_MODEL_INSTANCE_FIELDS
    VRN_EVAL_INSTANCE_FIELDS
    VRN_LINALG_INSTANCE_FIELDS
    VRN_SOLVE_INSTANCE_FIELDS
    VRN_INTERIOR_INSTANCE_FIELDS
    VRN_FACTOR_INSTANCE_FIELDS
    VRN_PRESOLVE_INSTANCE_FIELDS
    VRN_ACTIVE_INSTANCE_FIELDS
    VRN_MIP_INSTANCE_FIELDS
    VRN_TASKS_INSTANCE_FIELDS
    VRN_BNB_INSTANCE_FIELDS
    VRN_CUTS_INSTANCE_FIELDS
    VRN_HEURISTICS_INSTANCE_FIELDS

    // 12. Per-solve block
    VrnSolveBlock s;
};

static_assert(std::is_trivially_copyable_v<VR_context>,
              "VR_context is allocated zero-filled and cleared with memset");
