// The working set of the active-set method and its violated sets.
//
// Flags: act_row_ws [m] holds 0 for an AS row outside the working set, else
// its one-based position (equality rows first in row order, then inequality
// rows); act_var_ws [n] holds 0, -1 / 1 for an active lower / upper bound, -2
// / 2 for the same on a fixed variable. Counts: act_lp_stats[0] = W (never
// above n), act_lp_stats[1] = E, print_i3 = I, act_i10 = B. The working-set
// matrix (one-based coordinates): the entries of A whose row is in the set as
// (position, column, value), then one entry per active bound (E + I + k, j,
// +1 lower / -1 upper), k counting active bounds in variable order.
#pragma once

#include <cstdint>

struct VR_context;

// The working-set matrix from the flags and counts; *nnz its entries. A is
// the row Jacobian (one-based triplets, nnzA entries).
void updateAwork(VR_context *vc, int64_t nnzA, const double *aValues, const int32_t *aRows, const int32_t *aCols,
                 int32_t *wsRows, int32_t *wsCols, double *wsValues, int64_t *nnz);

// viol [m] for the rows outside the working set at the linearised values
// lin: an equality row the sign of lin beyond tol, an inequality row 1 below
// -tol; 0 otherwise.
void violatedSetCompute(int32_t nE, int32_t nI, const int32_t *conWs, int32_t *viol, const double *lin, double tol);

// Rows outside the working set whose violated status at lin differs from
// viol (tolerance ws.violTol).
int violatedSetDiff(VR_context *vc, const int32_t *viol, const double *lin);

// Working set from the current point: every equality row, the inequality
// rows with value at most 1e-4 (of a range only the nearer side), the bounds
// within 1e-4, while W < n; then the matching LP basis codes (columns, then
// rows at lpCols + r: 0 at lower, 1 at upper, 3 basic). c are the AS row
// values, x the point, lo/up the variable bounds. Returns the number of
// nonbasic codes.
int warmStartLP(VR_context *vc, const double *c, const double *x, const double *lo, const double *up, int32_t lpCols,
                int32_t *basis);

// First elastic column of every AS row in the LP layout of shape.lpPenaltyMode
// (-1 for a row without elastic columns); an equality row's second column
// lies shape.lpEqElastic further on. With linear rows unpenalised (mode 2)
// the penalised rows' columns are numbered consecutively in row order (the
// row map of the work record tells the constraint of a row).
void lpElasticColumns(VR_context *vc, int32_t *first);

// Working set from the LP solution: basis codes (columns, then rows at
// lpCols + r), LP step d, LP radius deltaLP, point x, bounds lo/up, AS row
// values c and linearised values lin = c + A d; sqpTry selects the tolerance
// test of an SQP-try pass. Rebuilds flags, counts and matrix; *changes
// counts the bound flags that changed.
void workingset(VR_context *vc, int32_t lpCols, const int32_t *basis, const int32_t *elastic, const double *d,
                double deltaLP, const double *x, const double *lo, const double *up, const double *c, const double *lin,
                bool sqpTry, int32_t *changes);

// LP basis codes from the crossover's working set: the codes of warmStartLP
// for the flags in force; then, with too few nonbasic codes for the lpCols
// columns on a problem that is not an LP, variables outside the working set
// taken by ascending ratio -ub/r (r < 0) or -lb/r (r > 0) of their LP column
// bounds lpColLo/lpColUp to the reduced costs r = g + J^T lambda of the
// solver problem are made nonbasic at the LP bound beyond which their true
// bound lies outside the radius deltaLP (r < 0: upper, r > 0: lower), one
// slot each. x is the point.
void warmStartBasisCrossover(VR_context *vc, const double *x, const double *lpColLo, const double *lpColUp,
                             double deltaLP, int32_t lpCols, int32_t *basis);
