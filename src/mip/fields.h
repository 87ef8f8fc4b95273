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
//   VRN_MIP_INSTANCE_FIELDS: kept across solves.
//   VRN_MIP_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
#pragma once

struct MinlpType;
struct ModelType;

// mip_method_internal: a mixed-integer method that no keyword of mip_method
// names (VRN_MIP_METHOD_SERIAL_BB) and that this instance's solves run
// whatever the option says, since the option check resets such a value; 0
// none (mip/bb.h MINLPuseSerialBranchAndBound).
#define VRN_MIP_INSTANCE_FIELDS int32_t mip_method_internal;
// The run record of one mixed-integer solve and the transformed-model record
// of the integer-variable strategies: each lives only inside one solve call.
#define VRN_MIP_SOLVE_FIELDS \
    MinlpType *minlp_run;    \
    ModelType *intvar_model;
