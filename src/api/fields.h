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
//   VRN_API_INSTANCE_FIELDS: kept across solves.
//   VRN_API_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
// The interface and problem model keep their fields in three parts:
// problem_fields.h, structure_fields.h and solve_fields.h.
#pragma once

#include "api/problem_fields.h"
#include "api/structure_fields.h"
#include "api/solve_fields.h"

#define VRN_API_INSTANCE_FIELDS VRN_API_PROBLEM_FIELDS VRN_API_STRUCTURE_FIELDS VRN_API_SOLVE_ENTRY_FIELDS
#define VRN_API_SOLVE_FIELDS VRN_API_PROBLEM_SOLVE_FIELDS VRN_API_STRUCTURE_SOLVE_FIELDS
