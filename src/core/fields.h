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
//   VRN_CORE_INSTANCE_FIELDS: kept across solves.
//   VRN_CORE_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
#pragma once

#include <cstdint>

#include "vorano.h"

struct cJSON;
struct TunerState;

// Problem-summary counters (meanings in core/solve_header.h), rewritten by
// printHead from the user's problem at every solve; the reports write them.
#define VRN_CORE_SUMMARY_FIELDS \
    int32_t num_vars_lo_only;   \
    int32_t num_vars_up_only;   \
    int32_t num_vars_lo_up;     \
    int32_t num_vars_fixed;     \
    int32_t num_vars_free;      \
    int32_t num_lin_eq;         \
    int32_t num_var_kinds_a;    \
    int32_t num_quad_eq;        \
    int32_t num_quad_ineq;      \
    int32_t num_gen_eq;         \
    int32_t num_gen_ineq;       \
    int32_t num_nl_eq;          \
    int32_t num_nl_ineq;        \
    int32_t num_eq_cons;        \
    int32_t num_ranged_cons;    \
    int32_t num_nl_ranged_cons; \
    int32_t num_int_vars;       \
    int32_t num_bin_vars;

// Iteration and evaluation statistics of the last solve.
#define VRN_CORE_STATS_FIELDS \
    int32_t num_iters;        \
    int32_t num_cg_iters;     \
    int32_t num_fc_evals;     \
    int32_t num_ga_evals;     \
    int32_t num_h_evals;      \
    int32_t num_hv_evals;

// Solve reports (the open CSV file, csv_file, is in core/context.h).
// json_root: the JSON report tree from the start of VR_solve to vrWriteJSON;
// kept outside the per-solve block, which the internal solve clears while
// the tree is still being filled. final_feasible (per solve): 1 when the
// final point of the solve is feasible, else 0.
#define VRN_CORE_REPORT_FIELDS cJSON *json_root;
#define VRN_CORE_REPORT_SOLVE_FIELDS int32_t final_feasible;

// The user callbacks other than output: set by the public setters
// (api/user_callbacks.cpp), called through model/user_hooks.h. Each hook is
// a routine and its user pointer.
#define VRN_CORE_THREAD_CALLBACK_FIELDS             \
    VR_user_callback *newpt_callback;               \
    void *newpt_user_data;                          \
    VR_user_callback *mip_node_callback;            \
    void *mip_node_user_data;                       \
    VR_user_callback *mip_usercuts_callback;        \
    void *mip_usercuts_user_data;                   \
    VR_user_callback *mip_lazyconstraints_callback; \
    void *mip_lazyconstraints_user_data;            \
    VR_user_callback *ms_process_callback_user;     \
    void *ms_process_user_data_user;                \
    VR_ms_initpt_callback *ms_initpt_callback;      \
    void *ms_initpt_user_data;                      \
    VR_linsolver_callback *linsys_callback;         \
    void *linsys_user_data;

// Option functions
//   param_special_a:      internal integer setting outside the option table,
//                         set through the integer setter with identifier 999;
//                         read by the multistart completion test.
//   bar_penaltycons_used: bar_penaltycons in force for the current solve.
//   debug_options_json:   parse tree of the developer settings file named by
//                         debugoptionsname; lives for one solve call.
//   tuner_state:          the tuner option table (core/tuner_table.h).
#define VRN_CORE_INSTANCE_FIELDS     \
    VRN_CORE_THREAD_CALLBACK_FIELDS  \
    VRN_CORE_SUMMARY_FIELDS          \
    VRN_CORE_STATS_FIELDS            \
    VRN_CORE_REPORT_FIELDS           \
    int32_t param_special_a;         \
    int32_t bar_penaltycons_used;    \
    cJSON *debug_options_json;       \
    TunerState *tuner_state;  /* null until a tuner file is read */

#define VRN_CORE_SOLVE_FIELDS VRN_CORE_REPORT_SOLVE_FIELDS
