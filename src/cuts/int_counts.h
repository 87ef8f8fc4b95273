// Counts of the integer and binary variables of an instance, for the
// node-skipping rule of separation. The mixed-integer driver keeps its own
// counts once it exists; until then these read the instance's variable
// types (var_types: 1 integer, 2 binary) directly.
#pragma once

#include <cstdint>

struct VR_context;

// Integer and binary variables of vc.
int32_t cutsCountIntegerVars(const VR_context *vc);
// Those of them whose value in x lies farther than mip_integer_tol from
// every integer.
int32_t cutsCountFractionalVars(const VR_context *vc, const double *x);
