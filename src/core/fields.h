// Instance fields owned by this folder's code. They are spliced into
// VR_context (src/core/context.h) so that each subsystem can add its own
// state without editing the record's definition.
//   VRN_CORE_INSTANCE_FIELDS: kept across solves (blocks 3 to 11).
//   VRN_CORE_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
// Fields must be plain data (pointers, integers, doubles): the record is
// allocated zero-filled and cleared with memset.
#pragma once

#include <cstdint>

#include "vorano.h"
#include "core/cpu_info.h"
#include <cstdio>

struct cJSON;

// The tuner option table: which options the tuner varies and over which
// values. Filled by the tuner file reader or by the tuner's built-in sets.
constexpr int VRN_TUNER_MAX_OPTIONS = 150;
constexpr int VRN_TUNER_MAX_VALUES = 100;
constexpr int VRN_TUNER_NAME_LEN = 50;

// One value of a tuned option and the statistics the tuner gathers for it.
// The reader writes only `value`.
struct TunerValueStats {
    double value;
    double time_sum;
    double eval_sum;
    double iter_sum;
    double optimal_runs;
    double feasible_runs;
    double gap_sum;
    int32_t runs;
    int32_t node_sum;
};

struct TunerState {
    int32_t num_options;           // entries in use
    int32_t param_i1;              // largest value count of an entry added line by line
    int32_t param_i2;              // 1 when the last entry is the appended `algorithm`
    int32_t tuner_feasible_found;  // set by the tuner while it runs
    // Number of option combinations: the product of all value counts.
    // A value of 0 or below means the product does not fit in 64 bits; the
    // table must then not be run.
    int64_t param_l1;
    int64_t value_counts[VRN_TUNER_MAX_OPTIONS];
    // Entry k's value index in combination c is (c / strides[k]) % value_counts[k].
    int64_t strides[VRN_TUNER_MAX_OPTIONS];
    int64_t kinds[VRN_TUNER_MAX_OPTIONS];  // 1 integer or enum option, 2 float option
    char names[VRN_TUNER_MAX_OPTIONS][VRN_TUNER_NAME_LEN];
    TunerValueStats stats[VRN_TUNER_MAX_OPTIONS][VRN_TUNER_MAX_VALUES];
};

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

// Solve reports. csv_file: the open CSV report (at most one per instance).
// json_root: the JSON report tree from the start of VR_solve to vrWriteJSON;
// kept outside the per-solve block, which the internal solve clears while
// the tree is still being filled. final_feasible (per solve): 1 when the
// final point of the solve is feasible, else 0.
#define VRN_CORE_REPORT_FIELDS \
    FILE *csv_file;            \
    cJSON *json_root;
#define VRN_CORE_REPORT_SOLVE_FIELDS int32_t final_feasible;

// Thread set-up and the other user callbacks (core/threads.h,
// api/user_callbacks.h). cpu_info: the processor record, filled once
// (cpu_info_filled 1). Each hook is a routine and its user pointer.
#define VRN_CORE_THREAD_CALLBACK_FIELDS                \
    VrnCpuInfo cpu_info;                               \
    int32_t cpu_info_filled;                           \
    VR_user_callback *newpt_callback;                  \
    void *newpt_user_data;                             \
    VR_user_callback *mip_node_callback;               \
    void *mip_node_user_data;                          \
    VR_user_callback *mip_usercuts_callback;           \
    void *mip_usercuts_user_data;                      \
    VR_user_callback *mip_lazyconstraints_callback;    \
    void *mip_lazyconstraints_user_data;               \
    VR_user_callback *ms_process_callback_user;        \
    void *ms_process_user_data_user;                   \
    VR_ms_initpt_callback *ms_initpt_callback;         \
    void *ms_initpt_user_data;                         \
    VR_linsolver_callback *linsys_callback;            \
    void *linsys_user_data;

// Option functions
//   param_special_a:      internal integer setting outside the option table,
//                         set through the integer setter with identifier 999;
//                         read by the multistart completion test.
//   bar_penaltycons_used: bar_penaltycons in force for the current solve.
//   debug_options_json:   parse tree of the developer settings file named by
//                         debugoptionsname; lives for one solve call.
//   tuner_state:          the tuner option table.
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
