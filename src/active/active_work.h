// Shapes and work storage of one active-set solve on the solver problem.
//
// The method works on one-sided rows (equalities first, then one row per
// one-sided inequality, two per range constraint, one per complementarity
// pair) and on an LP subproblem with elastic columns for the penalised rows.
// The set-up fixes those shapes in the record's words (active/active_words.h),
// makes the LP models and allocates every work array; the arrays live in one
// object reached through vc->active_work and grow on later solves.
//
// The record itself outlives its arrays: the release between two solves
// frees the arrays, the models and the systems but keeps the words, which
// go on as the instance's per-solve block does (cleared only by a solve that
// is not a warm start); the record goes with the instance.
#pragma once

#include <cstdint>

#include "active/active_words.h"
#include "core/algorithm_work.h"
#include "core/context.h"
#include "linalg/quasi_newton_lbfgs.h"

struct VR_context;
namespace vrnclp {
struct Clp_Simplex;
}
struct AsAugSystem;
struct AsKktSystem;
struct AsEqpWork;

struct ActiveWork : VrnAlgorithmWork, ActiveRunWords {
    // Set while the arrays and models of a set-up are held: a sub-instance
    // that reuses its parent's set-up needs them.
    int32_t held = 0;
    AsRebuildCounts rebuild;
    // Lengths the arrays were made for (they only grow).
    int64_t n = 0, m = 0, nc = 0, nnzA = 0;
    int64_t lpCols = 0;  // room for LP columns: step LP and multiplier LP
    int64_t lpRows = 0;

    // Length n.
    int32_t *varOrder = nullptr;  // the variables in the order of a ranking
    double *xTrial = nullptr, *grad = nullptr, *l1Grad = nullptr, *dTotal = nullptr, *dCauchy = nullptr,
           *dNormal = nullptr, *dEqp = nullptr, *dSeg = nullptr, *dSoc = nullptr, *dWork = nullptr,
           *wsRowNorms = nullptr;
    // A Hessian-vector product of the LP step's model (also the dual
    // residual of a ranking and the whole normal-plus-EQP step), and the
    // LP step cut back to the radius (also the ratios of a ranking).
    double *hessVec = nullptr, *scaledStep = nullptr;
    int64_t *colStartA = nullptr;  // n + 1: one-based column starts of the row Jacobian
    int64_t *aFill = nullptr;      // n: entries placed per column while it is filled
    // Length m.
    // The working-set flags of the rows are the instance's act_row_ws [m].
    int32_t *rowCon = nullptr, *violSet = nullptr, *newViol = nullptr, *wsPos = nullptr;
    int32_t *rowCount = nullptr;  // row-Jacobian entries per row
    double *cTrial = nullptr, *linLp = nullptr, *linCauchy = nullptr;
    // Work of the l1 gradient; the rows times a step and times the EQP
    // segment.
    double *l1Work = nullptr, *rowStep = nullptr, *rowSegment = nullptr;
    int32_t *conRow = nullptr;  // nc
    // Length max(n, m).
    double *lpRowLo = nullptr, *lpRowUp = nullptr, *cLin = nullptr;
    // Length m + n.
    int32_t *stepIdx = nullptr;
    double *stepLens = nullptr, *cgB1 = nullptr;
    double *optWork = nullptr;  // work of the optimality error
    // n + nc: multipliers in solver-problem form: from the working set's
    // estimate with the penalty's, the estimate alone, from the LP duals,
    // and a candidate under test.
    double *lambdaPre = nullptr, *lambdaPlain = nullptr, *lambdaLp = nullptr, *lambdaTrial = nullptr;
    // Row Jacobian in column order, one-based triplets: length s = shape.jacEntries.
    int32_t *aRows = nullptr, *aCols = nullptr;
    double *aValues = nullptr;
    // Working-set matrix: s + n.
    int32_t *wsRows = nullptr, *wsCols = nullptr;
    double *wsValues = nullptr;
    // LP subproblem.
    int32_t *lpBasis = nullptr;                                        // lpCols + LP rows
    double *lpCost = nullptr, *lpColLo = nullptr, *lpColUp = nullptr;  // lpCols
    double *lpSolution = nullptr;                                      // lpCols + m + 1
    double *lpColDuals = nullptr;                                      // lpCols + LP rows + 1
    double *lpRowDuals = nullptr;                                      // LP rows + 1
    int32_t *lpRowIndex = nullptr, *lpRowIndex2 = nullptr;             // max(f, 3n + s)
    double *lpValues = nullptr;                                        // max(f, 3n + s)
    int64_t *lpColStart = nullptr;                                     // max(lpCols + 1, m + 3n + 4)
    int64_t *lpColStart2 = nullptr;                                    // lpCols
    int32_t *lpColFill = nullptr;                                      // max(lpCols, m + 3n + 3)
    double *lambdaRhs = nullptr;  // 2n + m: the multiplier system's right-hand side
    // Quasi-Newton storage: gradient [n] and Jacobian values [pre_jac_nnz].
    double *qnGrad = nullptr, *qnJac = nullptr;
    // The limited-memory pairs of hessopt 6 (empty until the first update).
    QnLbfgs lbfgs;
    // Linear systems: matrix values of the augmented [V] and KKT [K] systems,
    // triplet indices for the internal factorisations.
    double *augValues = nullptr, *kktValues = nullptr;
    int32_t *augRows = nullptr, *augCols = nullptr, *kktRows = nullptr, *kktCols = nullptr;
    // The augmented system of the working set (active/as_augsys.h).
    AsAugSystem *aug = nullptr;
    // Mixed-integer SQP best point in the user's terms.
    double *misqpBestX = nullptr, *misqpBestC = nullptr;
    // the KKT system and the EQP step (active/as_kkt.h, active/as_eqp.h)
    AsKktSystem *kkt = nullptr;
    AsEqpWork *eqp = nullptr;
    // Scratch of the merit models, the step routines and the model line
    // searches (active/as_merit.h): the Hessian-vector product and a work
    // vector [n], the linearised rows and two work vectors [m], and a
    // right-hand side of the working-set systems (2n + m).
    double *modelHv = nullptr, *modelWorkN = nullptr;
    double *modelRows = nullptr, *modelWorkM1 = nullptr, *modelWorkM2 = nullptr;
    double *modelRhs = nullptr;
    // LP step: entries per Jacobian column [n], entries per LP column and
    // their fill counters [lpCols], the saved and best LP solutions
    // [lpCols + m + 1] and bases [lpCols + LP rows], the previous iterate [n].
    int64_t *jacColCount = nullptr, *lpFill = nullptr;
    int32_t *lpColCount = nullptr;
    double *lpXSave = nullptr, *lpXBest = nullptr;
    int32_t *lpBasisSave = nullptr, *lpBasisBest = nullptr;
    double *xPrev = nullptr;
    int32_t *lpElastic = nullptr;  // m: first elastic column of every row
    // Active-set iteration: the point of the saved quasi-Newton gradient and
    // Jacobian (qnGrad, qnJac), the pair's work vectors (step, gradient
    // change, two more) [n each], and whether the saved half waits for its
    // new half (1 after an accepted step) or the matrix was started.
    double *qnX = nullptr;
    double *qnStep = nullptr, *qnGradChange = nullptr, *qnGradNew = nullptr, *qnGradOld = nullptr;
    int32_t qnPairReady = 0, qnStarted = 0;
    // The gradient [n] and row Jacobian values [shape.jacEntries] at an accepted trial
    // point, installed once both are known to be defined.
    double *gradTrial = nullptr, *aTrial = nullptr;
    // The user's objective and constraint values [num_cons] at x_k, and
    // whether the last evaluation was at x_k (else they are put back when
    // the solve ends).
    double userObj = 0.0;
    double *userCons = nullptr;
    int32_t evalAtIterate = 1;
    // debug tables: 1 for a bound whose LP column was nonbasic but stayed
    // out of the working set at the last rebuild [n].
    int32_t *trMark = nullptr;
};

// Shapes of the rows, the LP subproblem and the linear systems (the
// record's shape words) from the solver problem and the options.
void slqpSetShapes(VR_context *vc);

// Allocates (or grows) every work array for the shapes in force; creates the
// work record on first use. Unwinds with -503 when memory runs out; the
// record stays consistent and is released with the solve's work.
void vrnMallocForActive(VR_context *vc, int32_t n, int32_t nc);

// LP models of the Clp back end: the first kept when the instance reuses
// its models and one exists, the second always made afresh. 0, or -1 with
// return_code -501 and eval_state 5 when Clp could not make one.
// With act_lpsolver 2 or 3 the outside library's problems instead
// (active/lp_cplex.h, active/lp_xpress.h; a binding failure unwinds with
// -501). Sets the instance's warm-copy hook (model/problem_fields.h) to
// vrWarmCopyLpState, so that a warm problem copy carries these models.
int slqpCreateLpModels(VR_context *vc);

// The work record of the instance, or null.
ActiveWork *activeWork(VR_context *vc);

// The record made, without arrays, when the instance has none.
ActiveWork &activeWorkMake(VR_context *vc);

// The words of the instance's active-set solves: its record, made on first
// use.
inline ActiveWork &asWork(VR_context *vc)
{
    return vc->active_work ? *static_cast<ActiveWork *>(vc->active_work) : activeWorkMake(vc);
}
inline const ActiveWork &asWork(const VR_context *vc) { return asWork(const_cast<VR_context *>(vc)); }

// Clears the per-solve words (ActiveRunWords) with the instance's per-solve
// block; nothing when the instance has no record.
void activeWorkClearRun(VR_context *vc);

// Frees the arrays, models and systems of the record and keeps its words
// (the release between two solves); nothing without a record. Work of
// another kind in the slot is destroyed.
void activeWorkReleaseStorage(VR_context *vc);
