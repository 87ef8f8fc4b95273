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
#pragma once

#include <cstdint>

struct Presolve;

// The presolve record of the last analysis (presolve_record.h), released by
// presolveReleaseInstance. Per application variable and constraint: the
// removal flags, and the tightest variable bounds known to the analysis.
#define VRN_PRESOLVE_INSTANCE_FIELDS \
    Presolve *presolver;             \
    int32_t *var_removed;            \
    int32_t *con_removed;            \
    double *app_xLoTight;            \
    double *app_xUpTight;

// Presolve settings in force for the solve: the tightening setting, the
// substitution setting and the start-point setting.
#define VRN_PRESOLVE_SOLVE_FIELDS         \
    int32_t presolve_setting_b;           \
    int32_t presolve_subst_used;          \
    int32_t presolveop_substitution_used;
