// The Clp back end of the active-set LP subproblem.
//
// The step LP lives in the instance's Clp model (clp_model) between solves;
// an update mode says how much of it changes (0 everything, 1 cost and
// column bounds, 2 cost, 3 cost, matrix and all bounds, see lp_solve.h), so
// that the simplex restarts from the last basis. Rows are the m AS rows: the
// first neq are equalities (rowLo = rowUp), the others ">=" rows.
//
// Results: status the LP status word (0 optimal, 1 unbounded, 2 iteration or
// time limit, 3 error, 4 infeasible), objective, x [cols] and colDuals
// [cols], rowDuals and the row basis for the first act_num_rows rows, basis codes
// (columns, then rows: 0 at lower, 1 at upper, 2 superbasic, 3 basic). In
// mode 0 basis (and x) also serve as warm start during crossover.
#pragma once

#include <cstdint>

struct VR_context;
namespace vrnclp {
struct Clp_Simplex;
}

// Costs, matrix values and bounds are cleaned in place (magnitudes below
// 5e-16 become 0, crossed bounds collapse onto the lower one). An exception
// inside Clp leaves a fresh empty model, iter.lpReload set and status 3; running
// out of memory unwinds with -503; values Clp cannot take (lpValuesRefused,
// or a start point that is not finite) leave a fresh model and unwind with
// -502.
void clpdriver(VR_context *vc, int32_t cols, int32_t rows, int32_t neq, int32_t *status, double *objective, double *x,
               double *rowDuals, double *colDuals, int mode, double *rowLo, double *cost, const int64_t *colStart,
               int32_t *rowIndex, double *values, double *colLo, double *colUp, double *rowUp, int64_t nnz,
               int32_t *basis, int32_t *iterations);

// Shared by the Clp LPs of the active set (the step LP here, the multiplier
// and projection LPs of lp_mult.h).
// Magnitudes below 5e-16 in costs, matrix values and bounds become 0, and
// crossed bounds collapse onto the lower one, in place.
void lpCleanForClp(int64_t cols, int64_t rows, int64_t nnz, double *cost, double *colLo, double *colUp, double *rowLo,
                   double *rowUp, double *values);
// What is left of the solve's time for one LP: the smaller time limit less
// the CPU seconds used so far (nothing used while the solve's clock has not
// started), at least 0.01 s.
double lpClpTimeLimit(const VR_context *vc);
// "Not enough memory (LP solver).\n" (outlev > 0) and the unwind with -503.
[[noreturn]] void lpOutOfMemory(VR_context *vc);
// Whether an LP holds a value no LP library takes (see Clp_valuesRefused):
// a cost or matrix entry that is not finite or of magnitude 1e25 or more, a
// NaN bound, a lower bound of +inf or an upper one of -inf.
bool lpValuesRefused(int64_t cols, int64_t rows, int64_t nnz, const double *cost, const double *colLo,
                     const double *colUp, const double *rowLo, const double *rowUp, const double *values);
// The result of a load or matrix change of the layer: values Clp cannot
// take end the solve as lpRefusedValues does, any other failure as
// lpOutOfMemory does.
void lpCheckLoad(VR_context *vc, int rc);
// Replaces a model Clp may have left unusable by a fresh one and sets
// iter.lpReload, so that the next solve loads it in full; running out of
// memory unwinds with -503.
void lpReplaceModel(VR_context *vc, vrnclp::Clp_Simplex *&model);
// "ERROR: The LP subproblem holds a value that is not finite or of magnitude
// 1e25 or more.\n" (outlev > 0).
void lpReportRefusedValues(VR_context *vc);
// Where the caller cannot return a failure, an LP of such values ends the
// solve: the message and the unwind with -502, the values having come from
// the problem's functions.
[[noreturn]] void lpRefusedValues(VR_context *vc);
