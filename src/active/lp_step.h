// The LP step of the active-set method: an l1-penalty LP over the linearised
// AS rows inside an infinity-norm box of radius iter.lpRadius around x_k.
//
// Columns: the step d [n] (for an LP problem the variables themselves), then
// the elastic columns of the penalised rows (shape.lpPenaltyMode 0 none, 1 every
// row, 2 the rows of nonlinear constraints and the pair rows): a first
// column (-1) of every penalised equality row, a second (+1) of the same
// rows, one (+1) per penalised inequality row, each costing merit_penalty in
// [0, INF]. Row i: a_i d - p_i + n_i = -c_i, or a_i d + t_i >= -c_i.
// The arrays live in the work record (active/active_work.h): cost lpCost,
// bounds lpColLo/lpColUp and lpRowLo/lpRowUp, the column-compressed matrix
// lpColStart/lpColCount/lpRowIndex/lpRowIndex2 (column indices)/lpValues,
// the solution lpSolution (first n: d_LP), duals and basis lpBasis.
//
// The step module steers the penalty (a penalised LP, a feasibility LP and
// raises of merit_penalty, outcome in lp.steerCase) and, when parametric
// radii are on, searches the radius (at most lp.radiusMaxSolves solves,
// never below lp.radiusFloor nor above iter.delta).
#pragma once

#include <cstdint>

struct VR_context;

// Steering outcomes (lp.steerCase).
enum VrnLpSteerCase : int32_t {
    VRN_STEER_NONE = 0,
    VRN_STEER_FEASIBLE = 1,            // the first penalised LP was linearly feasible
    VRN_STEER_FEAS_LP_FEASIBLE = 2,    // after the feasibility LP, whose step was feasible; nu raised
    VRN_STEER_FIRST_KEPT = 3,          // the feasibility LP did no better: the first LP is kept
    VRN_STEER_FEAS_LP_INFEASIBLE = 4,  // after the feasibility LP, whose step was not feasible; nu raised
    VRN_STEER_STOPPED = 5,             // nu at its cap or the LP ended with a nonzero status
};

// Sets the LP up for penalty mode 0, 1 or 2: layout, steering state, and
// (unless the pass skips its LP) bounds, cost and matrix.
void LPinitialize(VR_context *vc, int mode);

// Leaves the linear rows unpenalised (mode 2) for the rest of the solve; the
// back end's model is made afresh. 0, or -1 with return_code -501 and
// eval_state 5 when no model could be made.
int LPnoLinPenaltyInit(VR_context *vc);

// The LP step of a pass: the steering loop, or (in a radius-search pass,
// merit.lpRadiusSolves > 1) the radius search. 0, or 1 when a time limit or a
// failed model evaluation ends the solve (return_code set).
int LPstepModule(VR_context *vc);

// After a step that asks for another radius: whether the search goes on,
// the next radius and its column bounds.
void LPparametricInit(VR_context *vc);

// A re-solve with the model gradient at the Cauchy step: the step columns
// cost H d_C + g. 0, or 1 when the Hessian product fails.
int LPmultipleSolveInit(VR_context *vc);

// End of a pass: keeps x_k as the previous iterate and decides whether the
// next pass skips its LP (crossover with at most one crossover iteration).
void LPskipCheck(VR_context *vc);

// Clears basis [cols + m] and the first m + 1 row multipliers, and sets the
// radius-search limits (5 solves, floor 1e-6, shrinking first).
void LPparms(VR_context *vc, int32_t m, int32_t cols, int32_t *basis, double *solution, double *rowDuals);

// Column bounds of the step columns around x for `radius` (bounds xlo/xup
// of the variables), the elastic columns [0, INF]. lpsolver picks the
// infinity (the largest double for Clp, else 1e20, Clp's finite bounds
// clamped to 9.99e14); mode is the penalty mode, sqp an SQP pass.
void LPsetColBounds(VR_context *vc, int32_t n, const double *x, double radius, const double *xlo, const double *xup,
                    double *colLo, double *colUp, int32_t lpsolver, int mode, int sqp);

// Row bounds of the AS rows at the row values c: -c (for an LP problem
// -c + A x_k), equal bounds on the equality rows, INF above the others.
void LPsetRowBounds(VR_context *vc, const double *c, double *rowLo, double *rowUp);

// Matrix structure: the row Jacobian's entries (one-based rows jacRows and
// columns jacCols, jacColCount entries per variable) and the elastic
// entries of penalty mode `mode`, column-compressed (colStart [cols + 1],
// colCount [cols]) with zero-based rowIndex and colIndex of every entry;
// colFill [cols] counts the entries placed.
void LPsetJacStructure(VR_context *vc, int64_t jacNnz, const int32_t *jacRows, const int32_t *jacCols,
                       const int64_t *jacColCount, int mode, int64_t *colFill, int32_t *rowIndex, int32_t *colIndex,
                       int32_t *colCount, int64_t *colStart);

// Matrix values in the places of LPsetJacStructure (elastic entries -1 / +1).
void LPsetJacVals(VR_context *vc, int64_t jacNnz, const double *jacValues, const int32_t *jacCols, int mode,
                  const int64_t *colStart, int64_t *colFill, double *values);
