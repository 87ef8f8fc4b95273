// Instance fields of the programming interface and problem model, spliced
// into VR_context (src/core/context.h). Fields must be plain data.
#pragma once

#include "api/problem_fields.h"
#include "api/structure_fields.h"
#include "api/solve_fields.h"

#define VRN_API_INSTANCE_FIELDS VRN_API_PROBLEM_FIELDS VRN_API_STRUCTURE_FIELDS VRN_API_SOLVE_ENTRY_FIELDS
#define VRN_API_SOLVE_FIELDS VRN_API_PROBLEM_SOLVE_FIELDS VRN_API_STRUCTURE_SOLVE_FIELDS
