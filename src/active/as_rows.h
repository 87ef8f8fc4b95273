// The active-set rows of the solver problem and their Jacobian.
//
// Every solver constraint becomes one-sided rows: an equality c - cl = 0
// among the first nE rows, a lower-bounded c - cl >= 0, an upper-bounded
// cu - c >= 0, a range both (c - cl >= 0, then cu - c >= 0), in constraint
// order after the equalities; then one row -x_a x_b >= 0 per complementarity
// pair. The Jacobian of these rows is kept by column (variable) as one-based
// triplets: the entries of column j lie at the one-based positions
// colStart[j] .. colStart[j+1] - 1 (colStart[0] = 1), in the order of the
// solver Jacobian's entries, the pair entries after them.
#pragma once

#include <cstdint>

struct VR_context;

// conRow[k] (one-based) is the first row of solver constraint k; rowCon[r]
// the constraint of row r, -1 for pair rows (all m rows set).
void slqpPermuteC(VR_context *vc, int32_t mPre, int32_t nE, const int32_t *conType, int32_t *conRow, int32_t *rowCon);

// Row values cAS from the constraint values c (pair rows from x). Returns
// the index of the last constraint whose value is not finite, -1 if none.
int32_t slqpFormC(VR_context *vc, int32_t mPre, int32_t nE, const double *c, const double *cl, const double *cu,
                  const int32_t *conType, double *cAS, const double *x);

// Column counts and one-based column starts (n + 1) of the row Jacobian,
// and the entries per row (rowCount, m) from the solver Jacobian structure
// and the row map of slqpPermuteC.
void slqpGetAptrs(VR_context *vc, int32_t n, int64_t nnzJ, const int32_t *jacVar, const int32_t *jacCon,
                  const int32_t *conType, const int32_t *conRow, int64_t *colCount, int64_t *colStart,
                  int32_t *rowCount);

// Fills the row Jacobian (values, one-based rows and columns) from the
// solver Jacobian values and the pair terms at x, and copies the objective
// gradient into gOut with gnorm its largest magnitude. fill is a per-column
// counter [n]. 0, or -502 on the first value that is not finite (with
// outlev > 0 its message).
int slqpFormGA(VR_context *vc, int32_t n, int64_t nnzJ, const double *jacValues, const int32_t *jacVar,
               const int32_t *jacCon, double *aValues, int32_t *aRows, int32_t *aCols, double *gOut,
               const int32_t *conType, const int64_t *colStart, int64_t *fill, const int32_t *conRow, double *gnorm,
               int outlev, const double *gIn, const double *x);

// Gradient of the l1 penalty model: out = gradf + A^T w with w = nu * viol on
// the equality rows and -nu * viol on the inequality rows. work [m].
void slqpForml1G(VR_context *vc, int32_t n, int32_t m, int64_t nnzA, const double *aValues, double nu,
                 const int32_t *aRows, const int32_t *aCols, const double *gradf, double *out, const int32_t *violFlags,
                 int32_t nE, int32_t mI, double *work);
