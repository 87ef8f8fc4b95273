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
//   VRN_INTERIOR_INSTANCE_FIELDS: kept across solves.
//   VRN_INTERIOR_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
#pragma once

struct VrnAugSystem;

// aug_system: the augmented system of the barrier problem with its solver
// (interior/augsys.h); built at barrier set-up, released with the barrier
// work and, at the latest, with the instance (vrnReleaseAugSystem).
#define VRN_INTERIOR_INSTANCE_FIELDS VrnAugSystem *aug_system;
#define VRN_INTERIOR_SOLVE_FIELDS
