// Printing of the presolve's working state for its verbose traces: one
// constraint as the reductions see it (working bounds shifted by the
// constant and the fixed variables, terms of the variables still in the
// problem), and the names of the constraint bound kinds.
#pragma once

#include <cstdint>
#include <string>

struct VR_context;

// One line through vrn_printf; labels adds the constraint kind ("#lin", ...).
void printPresolvingConstraint(VR_context *vc, int32_t con, int32_t labels);
// The bound part of a variable line: "lo <=" (or a tab and four blanks),
// the name, " <= up" (or " free" and a tab when both bounds are infinite,
// else four blanks and a tab).
void appendVariableBounds(std::string &s, const std::string &name, double lo, double up, double range);
// Every constraint still in the problem, with labels.
void printPresolvingConstraints(VR_context *vc);
// Every constraint of the variable's column still in the problem, each
// followed by the bound lines of its variables not printed before.
void printPresolvingVariableConstraints(VR_context *vc, int32_t var);
// "free", "lower", "upper", "range", "equality", "socone", "conetoquad", or
// "unknown".
const char *getConTypeString(int32_t kind);
// The label of a constraint kind: "#general" (0), "#lin", "#quad", "#conic",
// "#constant" (-1); empty for any other.
const char *getConKindLabel(int32_t kind);
