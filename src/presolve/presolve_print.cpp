// The working-state constraint line of the presolve traces.
#include "presolve/presolve_print.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "model/problem_checks.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_sparse.h"

namespace {

// Builds the text of the verbose presolve traces in strings and sends each finished line through
// vrn_printf. A constraint line is made from the row copy and the working bounds, with the
// constant and the fixed variables moved to the bound side. The printer for one variable walks
// that variable's column, prints each row still present, and follows it with the bounds of
// variables not yet shown. Nothing in the presolve state is changed.
void appendf(std::string &s, const char *format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    s += buffer;
}

// A whole user name, or the prefix and the index.
void appendName(std::string &s, const char *const *names, int32_t i, char prefix)
{
    if (names != nullptr && names[i] != nullptr) {
        s += names[i];
        return;
    }
    // Large enough for the prefix, the longest 32-bit integer of 11 characters and the terminating
    // zero.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%c%d", prefix, i);
    s += buffer;
}

}  // namespace

const char *getConKindLabel(int32_t kind)
{
    switch (kind) {
    case 0: return "#general";
    case 1: return "#lin";
    case 2: return "#quad";
    case 3: return "#conic";
    case -1: return "#constant";
    // An unknown kind adds nothing to the line, so the name is followed directly by the colon.
    default: return "";
    }
}

const char *getConTypeString(int32_t kind)
{
    switch (kind) {
    case 0: return "free";
    case 1: return "lower";
    case 2: return "upper";
    case 3: return "range";
    case 4: return "equality";
    case 5: return "socone";
    case 6: return "conetoquad";
    default: return "unknown";
    }
}

void printPresolvingConstraint(VR_context *vc, int32_t con, int32_t labels)
{
    const Presolve *ps = vc->presolver;
    if (ps == nullptr || ps->rowJac == nullptr) return;
    const SparseStorage *R = ps->rowJac;
    const double range = vc->opt.bndrange;
    // Without type arrays the row is treated as linear, and its shape is taken from whichever
    // bounds are finite.
    const int32_t type = vc->con_types != nullptr ? vc->con_types[con] : 1;
    const int32_t bndKind = vc->con_struct_types != nullptr ? vc->con_struct_types[con] : VRN_BND_RANGE;
    std::string line;
    appendName(line, vc->con_names, con, 'c');
    if (labels) line += getConKindLabel(type);
    line += ":";
    // Bounds shifted by the constant and the variables a bound fixes.
    double shift = vc->con_constants != nullptr ? vc->con_constants[con] : 0.0;
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t v = R->indices[p];
        if (vc->var_removed[v] != 0 && presolveVarFixedKind(vc->var_removed_how[v]))
            shift += R->values[p] * vc->app_xLoPresolve[v];
    }
    double lo = vc->con_implied_bnds[con], up = vc->con_implied_upbnds[con];
    // Infinite bounds are left unshifted. For 2 x0 + 3 x1 + 1 <= 10 with x1 fixed at 2 the shift
    // is 7, and the line shows + 2 x0 <= 3.
    const bool hasLo = lo > -range, hasUp = up < range;
    if (hasLo) lo -= shift;
    if (hasUp) up -= shift;
    enum { kNone, kLowerOnly, kUpperOnly, kRange, kEquality } shape = kNone;
    // A row whose two finite bounds meet prints as an equality even if it was not declared as one.
    // Both were shifted by the same amount.
    if (bndKind == VRN_BND_EQUAL || (hasLo && hasUp && lo == up)) {
        shape = kEquality;
    } else if ((bndKind == VRN_BND_UPPER && hasLo) || (bndKind == VRN_BND_LOWER && hasUp) ||
               bndKind == VRN_BND_RANGE) {
        shape = hasLo && hasUp ? kRange : hasLo ? kLowerOnly : hasUp ? kUpperOnly : kNone;
    } else {
        shape = hasLo ? kLowerOnly : hasUp ? kUpperOnly : kNone;
    }
    if (shape == kRange) appendf(line, " %g <=", lo);
    // Linear rows show their coefficients; rows of another kind list just the names of their
    // remaining variables.
    if (type == 1) {
        for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
            const int32_t v = R->indices[p];
            if (vc->var_removed[v] != 0) continue;
            const double a = R->values[p];
            // The sign goes into the separator, so the magnitude is printed after it and a
            // magnitude of 1 is left out: -2.5 gives " - 2.5 x3" and -1 gives " - x3".
            line += a >= 0 ? " + " : " - ";
            if (std::fabs(a) != 1.0) appendf(line, "%g ", std::fabs(a));
            appendName(line, vc->var_names, v, 'x');
        }
    } else {
        line += " c(";
        bool first = true;
        for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
            if (vc->var_removed[R->indices[p]] != 0) continue;
            if (!first) line += ", ";
            appendName(line, vc->var_names, R->indices[p], 'x');
            first = false;
        }
        line += ")";
    }
    if (shape == kRange || shape == kUpperOnly) appendf(line, " <= %g", up);
    if (shape == kLowerOnly) appendf(line, " >= %g", lo);
    // An equality normally has both sides; the lower one is used when the upper bound is infinite.
    if (shape == kEquality) appendf(line, " = %g", hasUp ? up : lo);
    line += "\n";
    // The line passes as an argument rather than as the format, because a user name may contain a
    // percent sign.
    vrn_printf(vc, "%s", line.c_str());
}

void appendVariableBounds(std::string &s, const std::string &name, double lo, double up, double range)
{
    if (lo > -range)
        appendf(s, "%g <=", lo);
    else
        s += "\t    ";
    s += " ";
    s += name;
    if (up < range)
        appendf(s, " <= %g", up);
    else
        s += lo > -range ? "    \t" : " free\t";
}

void printPresolvingConstraints(VR_context *vc)
{
    for (int32_t i = 0; i < vc->num_cons; ++i)
        if (vc->con_removed == nullptr || vc->con_removed[i] == 0) printPresolvingConstraint(vc, i, 1);
}

void printPresolvingVariableConstraints(VR_context *vc, int32_t var)
{
    const Presolve *ps = vc->presolver;
    if (ps == nullptr || ps->rowJac == nullptr || ps->colJac == nullptr || var < 0 || var >= vc->num_vars) return;
    const SparseStorage *R = ps->rowJac, *C = ps->colJac;
    const double range = vc->opt.bndrange;
    // Remembers the variables already shown across all rows of the column. A variable found in c1
    // and c2 gets its bound line after c1 only.
    std::vector<char> printed(static_cast<size_t>(vc->num_vars), 0);
    for (int64_t q = C->rowRange[var].start; q < C->rowRange[var].end; ++q) {
        const int32_t con = C->indices[q];
        if (vc->con_removed != nullptr && vc->con_removed[con] != 0) continue;
        printPresolvingConstraint(vc, con, 1);
        for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
            const int32_t v = R->indices[p];
            if (printed[v] || vc->var_removed[v] != 0) continue;
            printed[v] = 1;
            std::string name, line;
            appendName(name, vc->var_names, v, 'x');
            appendVariableBounds(line, name, vc->app_xLoPresolve[v], vc->app_xUpPresolve[v], range);
            line += "\n";
            vrn_printf(vc, "%s", line.c_str());
        }
    }
}
