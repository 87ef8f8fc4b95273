// Instance fields owned by this folder's code. They are spliced into
// VR_context (src/core/context.h) so that each subsystem can add its own
// state without editing the record's definition.
//   VRN_PRESOLVE_INSTANCE_FIELDS: kept across solves (blocks 3 to 11).
//   VRN_PRESOLVE_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
// Fields must be plain data (pointers, integers, doubles): the record is
// allocated zero-filled and cleared with memset.
#pragma once

#define VRN_PRESOLVE_INSTANCE_FIELDS
#define VRN_PRESOLVE_SOLVE_FIELDS
