// Instance fields of this folder, spliced into VR_context (src/core/context.h).
// What may go here: plain instance words (integers, doubles, flags) and
// pointers to objects this folder owns, their types only forward-declared.
// The header compiles alone after <cstdint> and "vorano.h" and includes
// nothing but those and this folder's other *fields.h parts (a build check
// enforces both).
//   VRN_API_INSTANCE_FIELDS: kept across solves.
//   VRN_API_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
// The public frame keeps no words of its own: the problem it defines lives
// in the model's fields (model/fields.h).
#pragma once

#define VRN_API_INSTANCE_FIELDS
#define VRN_API_SOLVE_FIELDS
