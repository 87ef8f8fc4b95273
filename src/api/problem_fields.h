// The user's ("application") problem: counts, objective words and the
// per-variable, per-constraint and per-residual arrays.
#pragma once

#include <cstdint>

// Supplies the data members of the user's problem as macros, which a struct takes in by naming
// them in its body; nothing here defines a type or storage by itself. The second macro is empty
// and adds no members where it is expanded. The model is held only through a pointer, so a forward
// declaration is enough.
struct VRMOD;

// Notes inside the list must stay in block form: continued lines are joined before comments are
// removed, so a double-slash note would swallow every field after it. Field order here becomes
// member order, so moving one changes the enclosing struct's layout.
#define VRN_API_PROBLEM_FIELDS                                                              \
    VRMOD *model;                                                                           \
    int32_t num_vars;                                                                       \
    int32_t num_cons;                                                                       \
    int32_t num_rsds;                                                                       \
    int32_t num_compcons;                                                                   \
    int32_t num_branch_priorities;                                                          \
    double obj_value;                                                                       \
    int32_t obj_goal;     /* 0 minimise, 1 maximise */                                      \
    int32_t obj_type;     /* -1 no structure yet, 0 general, 1 linear, 2 quadratic */       \
    int32_t obj_property;                                                                   \
    double obj_scale_factor;                                                                \
    int32_t obj_scaling_given;                                                              \
    char *obj_name;                                                                         \
    /* complementarity pairs */                                                             \
    int32_t *ccon_index1;                                                                   \
    int32_t *ccon_index2;                                                                   \
    int32_t *ccon_partner;                                                                  \
    int32_t presolve_redo;

#define VRN_API_PROBLEM_SOLVE_FIELDS
