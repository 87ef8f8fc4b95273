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
//   VRN_MODEL_INSTANCE_FIELDS: kept across solves.
//   VRN_MODEL_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
// The problem model keeps its fields in three parts: problem_fields.h (the
// user's problem), structure_fields.h (the stores' words) and solve_fields.h
// (the arrays the solve preparation builds and the results of the last solve).
#pragma once

#include "model/problem_fields.h"
#include "model/structure_fields.h"
#include "model/solve_fields.h"

struct MinlpGubType;

// The GUB sets of the problem (model/gub_table.h), built by a mixed-integer
// run of the serial methods and released with it or with the instance.
#define VRN_MODEL_GUB_FIELDS MinlpGubType *gub_table;

#define VRN_MODEL_INSTANCE_FIELDS                                                                               \
    VRN_MODEL_PROBLEM_FIELDS VRN_MODEL_COPY_HOOK_FIELDS VRN_MODEL_STRUCTURE_FIELDS VRN_MODEL_SOLVE_ENTRY_FIELDS \
        VRN_MODEL_GUB_FIELDS
#define VRN_MODEL_SOLVE_FIELDS VRN_MODEL_PROBLEM_SOLVE_FIELDS VRN_MODEL_STRUCTURE_SOLVE_FIELDS
