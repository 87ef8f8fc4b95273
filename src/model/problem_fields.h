// The user's ("application") problem: counts, objective words and the
// per-variable, per-constraint, per-pair and per-residual arrays.
//
// Every array is an instance-owned block made with the typed allocators
// (core/alloc.h) and released by vrFreeProblemArrays (model/problem_arrays.h).
// Arrays sized by a count hold exactly that many entries; an array may be
// longer than its count after a failed growth, never shorter.
#pragma once

#include <cstdint>

#include "vorano.h"

struct VRMOD;

// Older interface: the user routines it records (never called; the
// derivative check asks only whether a function/derivative pair is complete)
// and the flag of the variable scalings (VRN_set_var_scalings).
#define VRN_OLDER_INTERFACE_FIELDS                                              \
    VRN_user_routine *old_func_cb1, *old_func_cb2;                              \
    VRN_user_routine *old_grad_cb1, *old_grad_cb2;                              \
    VRN_user_routine *old_hess_cb1, *old_hess_cb2;                              \
    VRN_user_routine *old_newpoint_cb, *old_newpt_cb1, *old_newpt_cb2;          \
    VRN_user_routine *old_mip_node_cb1, *old_mip_node_cb2;                      \
    VRN_user_routine *old_ms_process_cb1, *old_ms_process_cb2;                  \
    VRN_user_routine *old_ms_initpt_cb;                                         \
    VRN_user_routine *old_lsq_res_nvec_cb, *old_lsq_jac_nvec_cb;                \
    VRN_user_routine *old_lsq_res_cb1, *old_lsq_jac_cb1;                        \
    VRN_user_routine *old_lsq_res_cb2, *old_lsq_jac_cb2;                        \
    int32_t var_scalings_given;

// Warm-copy hook (kept across solves): the method that holds LP state for
// this instance (the active set's step LP) sets it when it makes that state;
// a warm problem copy (model/problem_copy.h) calls it, when set, with the
// source and the target (in that order), to give the target its own copy of the state. It
// may unwind. Null: the instance holds no such state.
#define VRN_MODEL_COPY_HOOK_FIELDS void (*warm_copy_lp_state)(VR_context *, VR_context *);

#define VRN_MODEL_PROBLEM_FIELDS                                                              \
    VRMOD *model;                                                                           \
    int32_t num_vars;                                                                       \
    int32_t num_cons;                                                                       \
    int32_t num_rsds;                                                                       \
    int32_t num_compcons;                                                                   \
    int32_t num_branch_priorities;                                                          \
    int32_t num_intvar_relax;  /* strategies 1 stored */                                    \
    int32_t num_intvar_mpec;   /* strategies 2 stored */                                    \
    double obj_value;                                                                       \
    int32_t obj_goal;     /* 0 minimise, 1 maximise */                                      \
    int32_t obj_type;     /* -1 no structure yet, 0 general, 1 linear, 2 quadratic */       \
    int32_t obj_property; /* 0 none, 1 convex, -1 concave */                                \
    double obj_scale_factor;                                                                \
    int32_t obj_scaling_given;                                                              \
    char *obj_name;                                                                         \
    /* flags raised by the setters of per-item settings */                                  \
    int32_t feastols_given;      /* variables, constraints, pairs */                        \
    int32_t linear_vars_given;   /* variable properties */                                  \
    int32_t names_given;         /* any name setter */                                      \
    int32_t var_honorbnds_given;                                                            \
    int32_t con_honorbnds_given;                                                            \
    int32_t con_scalings_given;  /* constraints and pairs */                                \
    /* per variable (num_vars; lambda num_cons + num_vars) */                               \
    double *app_x;                                                                          \
    int32_t *var_types;        /* 0 continuous, 1 integer, 2 binary */                      \
    int32_t *x_init_given;                                                                  \
    double *app_xLoBnds;                                                                    \
    double *app_xUpBnds;                                                                    \
    double *objgrad;                                                                        \
    double *hess_vector;                                                                    \
    double *lambda;            /* constraints, then variables (model/problem_arrays.h) */     \
    double *lambda_init;                                                                    \
    int32_t *mip_var_types;                                                                 \
    double *findiff_lobnds;                                                                 \
    double *findiff_upbnds;                                                                 \
    int32_t *var_extra_flags;  /* 1: the variable occurs only linearly */                   \
    double *mip_init_x;                                                                     \
    double *mip_guide_x;      /* a dive's stored start point (num_vars), or null */         \
    int32_t mip_dive_submip;  /* 1: the sub-MIP of a diving task */                         \
    int32_t *branch_priorities;                                                             \
    int32_t *intvar_strategies; /* -1 not set */                                            \
    double *var_feastols;                                                                   \
    double *var_scale_factors;                                                              \
    double *var_scale_centers;                                                              \
    char **var_names;                                                                       \
    int32_t *var_honorbnds;    /* -1 auto, 0 no, 1 always, 2 initial point */              \
    int32_t *mpec_slack_vars;                                                               \
    /* per constraint (num_cons) */                                                         \
    double *con_lobnds;                                                                     \
    double *con_upbnds;                                                                     \
    int32_t *con_types;        /* -1 none yet, 0 general, 1 linear, 2 quadratic, 3 conic */ \
    int32_t *con_properties;   /* 0 none, 1 convex, -1 concave */                           \
    double *con_constants;                                                                  \
    double *con_values;                                                                     \
    int32_t *con_is_range;                                                                  \
    double *con_feastols;                                                                   \
    double *con_user_scale_factors;                                                         \
    char **con_names;                                                                       \
    int32_t *con_honorbnds;                                                                 \
    /* complementarity pairs (num_compcons; ccon_partner num_vars) */                       \
    int32_t *ccon_index1;                                                                   \
    int32_t *ccon_index2;                                                                   \
    int32_t *ccon_partner;     /* the paired variable, or -1 */                             \
    double *ccon_feastols;                                                                  \
    double *ccon_scale_factors;                                                             \
    char **compcon_names;                                                                   \
    int32_t presolve_redo;                                                                  \
    /* per residual (num_rsds) */                                                           \
    double *rsd_values;                                                                     \
    double *rsd_constants;                                                                  \
    int32_t *rsd_types;        /* -1 none yet, 0 general, 1 linear */                       \
    VRN_OLDER_INTERFACE_FIELDS

#define VRN_MODEL_PROBLEM_SOLVE_FIELDS
