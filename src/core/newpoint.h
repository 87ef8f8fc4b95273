// The new-point file (option newpoint): the current iterate, or the best
// integer-feasible point of a mixed-integer search, written after every
// iteration for watching or restarting a long solve. With newpoint saveone
// (1) the file holds the latest point only; with saveall (2) every point is
// appended, after a release line written at the first point of a solve.
// The file belongs to one instance and is written by the thread that runs
// its solve.
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;

// One point as the file writes it.
struct VrnNewPoint {
    int32_t iter;             // iteration count shown on the "Iter=" line
    double obj;               // objective value
    int32_t numVars;          // n
    int32_t numCons;          // m
    const double *x;          // n values; null writes no variable lines
    char *const *names;       // n variable names, or null for "X[i]" lines
    const double *lambda;     // m + n multipliers, constraints first; null writes none
    int32_t releaseLine;      // 1: start with "<release>, n=%d, m=%d"
};

// Writes the lines of one point to f: the release line when asked, then
// "Iter=%d, obj=%19.11e", one line per variable ("%15s=%19.11e" with its name
// when it has one, else "X[%d]=%19.11e") and one "L[%d]=%19.11e" line per
// multiplier. Returns 0, or -1 when the stream reported a write error.
int writeNewPointTo(FILE *f, const VrnNewPoint &pt);

// Writes the new-point file outdir + "vorano_newpoint.log" when the option
// newpoint is saveone or saveall (anything else: nothing, result 0).
// incumbent 0 writes the current iterate (obj_value, app_x and the num_cons +
// num_vars multipliers of lambda); 1 writes the mixed-integer incumbent
// (incumbent_obj, incumbent_x) without multipliers. `kind` is kept for the
// callers' argument order. A file that cannot be opened is reported ("Error
// opening %s." on standard error and, while no iteration has been counted,
// "WARNING: Could not open '%s' for writing" through vrn_printf) and gives 1;
// otherwise the result is 0.
int writeNewPoint(VR_context *vc, int kind, int incumbent) noexcept;
