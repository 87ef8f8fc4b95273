// One solve of the active-set LP subproblem and the contract its back ends
// share.
//
// The LP lives in the instance (active/lp_step.h); LPsolve decides how much
// of it the back end takes over again (the update mode), sets the cost of
// the steering phase, calls the back end of act_lpsolver, exchanges basis
// statuses with the warm-start arrays, counts, and retries with a larger
// radius when the LP without penalised linear rows is infeasible.
#pragma once

#include <cstdint>

struct VR_context;

// Update modes: how much of the LP the back end takes over.
enum VrnLpUpdateMode : int {
    VRN_LP_LOAD = 0,         // load everything and set the parameters
    VRN_LP_COST_BOUNDS = 1,  // cost and column bounds
    VRN_LP_COST = 2,         // cost only
    VRN_LP_COST_MATRIX = 3,  // cost, matrix values, row and column bounds
};

// The back-end contract, one argument list for every back end. The column
// counts, column indices, step-column count and slacks are read or written
// only by back ends that need them.
typedef void (*VrnLpDriver)(VR_context *vc, int32_t cols, int32_t rows, int32_t neq, int32_t *status, double *objective,
                            double *x, double *rowDuals, double *colDuals, int mode, double *rowLo, double *cost,
                            const int64_t *colStart, const int32_t *colCount, int32_t *rowIndex, double *values,
                            double *colLo, double *colUp, double *rowUp, int64_t nnz, int32_t *basis,
                            int32_t *iterations, const int32_t *colIndex, int32_t stepCols, double *slacks);

// One row per back end: its act_lpsolver value, keyword and driver (null
// while that back end is not available: a solve through it stops the solve
// with -501).
struct VrnLpBackEnd {
    int32_t lpsolver;
    const char *keyword;
    VrnLpDriver driver;
};

// The row of act_lpsolver value `lpsolver`, or null for a value no back end has.
const VrnLpBackEnd *lpBackEnd(int32_t lpsolver);

// The update mode of the next solve from the LP step state.
int lpUpdateMode(const VR_context *vc);

// Solves the LP, or in an SQP pass the QP subproblem (active/as_qpsub.h),
// falling back to the LP when the QP gives no step. 0, or 1 with
// return_code -502 when the LP holds a value no LP library takes
// (lpValuesRefused of lp_clp.h; its message printed); the results are in
// the instance (lp.status, lp.objval, the LP
// solution, duals and basis of the work record).
int LPsolve(VR_context *vc);
