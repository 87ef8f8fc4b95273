// LP subproblems of the active-set method written to files in fixed-format
// MPS (option act_lpdumpmps), just before the back end solves them, so that
// each can be solved again outside the system.
#pragma once

#include <cstdint>

struct VR_context;

// One LP as the LP arrays hold it: `cols` columns (the first `numStep` the
// step columns, the others elastic columns), `rows` rows of which the first
// `neq` are equalities and the others ">=" rows with the row lower bounds as
// right-hand sides; the matrix by columns with zero-based 64-bit starts.
struct LpDumpInput {
    int32_t cols = 0, rows = 0, neq = 0, numStep = 0;
    const double *cost = nullptr, *rowLo = nullptr, *colLo = nullptr, *colUp = nullptr;
    const int64_t *colStart = nullptr;
    const int32_t *rowIndex = nullptr;
    const double *values = nullptr;
};

// Writes `lp` to "LP_<iteration>_<lpNumber>_<radiusCount>.mps" in outdir
// (appended to when outappend is 1). A name this instance already wrote in
// the current solve gets "_<k>" before the extension (k = 2, 3, ...), so no
// dump replaces another. Numbers are written in the shortest form that
// reads back to the same double. When the file cannot be opened, "*** Could
// not open '%s' for output.\n" goes through vrn_printf and nothing is
// written. Unwinds with -503 when memory runs out.
void lpDumpMPSFile(VR_context *vc, const LpDumpInput &lp, int iteration, int lpNumber, int radiusCount);

// The LP the instance holds now (the LP arrays of the work record: shape.lpStepCols
// columns, shape.lpStepRows rows, the first pre_num_eq_cons rows equalities, the first
// pre_num_vars columns the step columns), named by the iteration counted
// from 1 (num_iters + 1), the LP of this pass counted from 1 (lp.passSolves + 1)
// and the radius-search count merit.lpRadiusSolves. Called before every LP
// solve when act_lpdumpmps is 1.
void dumpMPS(VR_context *vc);

// Forgets the names written (the next solve starts afresh). Never unwinds.
void lpDumpForgetNames(VR_context *vc);
