// Printing of the presolve's working state for its verbose traces: one
// constraint as the reductions see it (working bounds shifted by the
// constant and the fixed variables, terms of the variables still in the
// problem), and the names of the constraint bound kinds.
#pragma once

#include <cstdint>

struct VR_context;

// One line through vrn_printf; labels adds the constraint kind ("#lin", ...).
void printPresolvingConstraint(VR_context *vc, int32_t con, int32_t labels);
// "free", "lower", "upper", "range", "equality", "socone", "conetoquad", or
// "unknown".
const char *getConTypeString(int32_t kind);
// The label of a constraint kind: "#general" (0), "#lin", "#quad", "#conic",
// "#constant" (-1); empty for any other.
const char *getConKindLabel(int32_t kind);
