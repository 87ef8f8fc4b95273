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
//   VRN_ACTIVE_SOLVE_FIELDS:    none; the words of a solve live in the
//                               work record (active/active_words.h).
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
// set-up and deleted with the active-set work's arrays (active/active_work.h).
// outside LP libraries (active/lp_extlib.h): cplex_functions and
// xpress_functions the entry points bound at run time, in the slot order of
// active/lp_cplex.h and active/lp_xpress.h (all null until a binding
// completed); cplex_env and cplex_prob the environment and problem of the
// step LP, cplex_env2 and cplex_prob2 those of the multiplier LP;
// xpress_prob and xpress_prob2 the two Xpress problems, xpress_initialised set while the library is initialised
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
    cpxlp *cplex_prob;               \
    cpxenv *cplex_env2;              \
    cpxlp *cplex_prob2;              \
    xo_prob_struct *xpress_prob;     \
    xo_prob_struct *xpress_prob2;    \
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
    int32_t clp_model_solved;        \
    int32_t lp_basis_stored;         \
    VRN_ACTIVE_LP_HOOK_FIELDS        \
    VRN_ACTIVE_OUTSIDE_LP_FIELDS     \
    VRN_ACTIVE_DEBUG_INSTANCE_FIELDS

// clp_model_solved (kept across solves): clp_model holds the LP with which
// the Clp simplex of this instance's current or last active-set solve
// returned (active/lp_clp_model.h); cleared when an active-set set-up
// starts, when the model is replaced and in the target of a warm copy.
//
// lp_basis_stored (kept across solves): the LP model holds the basis of an
// earlier solve, which a warm start of the internal LP back end reuses.
//
// LP solver hook (kept across solves): called once before every Clp solve of
// the step LP with (instance, null, null, lp_solver_hook_user_data); its
// result is ignored. The mixed-integer layer installs its event handler there.
#define VRN_ACTIVE_LP_HOOK_FIELDS                                \
    int (*lp_solver_hook)(VR_context *, void *, void *, void *); \
    void *lp_solver_hook_user_data;

// as_debug_files: the open active-set debug files (active/as_debug.h),
// null while none are open; opened by the set-up, closed at the exit.
#define VRN_ACTIVE_DEBUG_INSTANCE_FIELDS AsDebugFiles *as_debug_files;

#define VRN_ACTIVE_SOLVE_FIELDS
