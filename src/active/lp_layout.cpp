// Layout and set-up of the active-set LP subproblem (see lp_step.h).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "active/as_workingset.h"
#include "active/lp_extlib.h"
#include "active/lp_step.h"
#include "active/as_debug.h"
#include "core/context.h"
#include "linalg/clp_layer.h"

namespace {

// LPsetColBounds clamps finite bounds to this magnitude for the internal solver; infinite ones
// stay at DBL_MAX. LPsetRowBounds uses it only to raise very low row lower bounds.
constexpr double kClpBound = 9.99e14;
enum : int32_t { kBndLower = 1, kBndUpper = 2, kBndRange = 3, kBndFixed = 4 };

// The same value must serve for writing an infinite bound and for testing it, since LPsetColBounds
// recognises infinity by exact comparison.
double lpInfinity(int32_t lpsolver) { return lpsolver == VR_ACT_LPSOLVER_INTERNAL ? DBL_MAX : 1e20; }

// Penalised equality and inequality rows of a penalty mode.
void elasticCounts(const VR_context *vc, int mode, int32_t *q, int32_t *r)
{
    // Range and complementarity rows count as inequality rows in modes 1 and 2. In mode 1 with 2
    // equality rows, 3 inequality rows and a tail of 1, q is 2 and r is 4, which makes 2q + r = 8
    // elastic columns; mode 0 has none.
    const int32_t tail = vc->pre_num_range_cons + vc->pre_num_compcons;
    *q = mode == 1 ? vc->pre_num_eq_cons : mode == 2 ? vc->pre_num_nonlin_eq : 0;
    *r = mode == 1 ? vc->pre_num_ineq_cons + tail : mode == 2 ? vc->pre_num_nonlin_ineq + tail : 0;
}

}  // namespace

// Bounds the step columns by the first case that applies: a pure LP takes the variable's own
// bounds, since its columns are the variables; the other cases shift the bounds by x, because
// their columns are steps. The elastic columns follow from index n.
void LPsetColBounds(VR_context *vc, int32_t n, const double *x, double radius, const double *xlo, const double *xup,
                    double *colLo, double *colUp, int32_t lpsolver, int mode, int sqp)
{
    const double inf = lpInfinity(lpsolver);
    const bool clp = lpsolver == VR_ACT_LPSOLVER_INTERNAL;
    auto &aw = asWork(vc);
    const bool misqp = sqp && aw.shape.misqp;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t kind = vc->pre_var_bnd_type[j];
        const bool hasLo = kind == kBndLower || kind == kBndRange || kind == kBndFixed;
        const bool hasUp = kind == kBndUpper || kind == kBndRange || kind == kBndFixed;
        double lo, up;
        bool clamp = clp;
        if (vc->is_lp) {
            lo = hasLo ? xlo[j] : -inf;
            up = hasUp ? xup[j] : inf;
            clamp = false;
        } else if (misqp) {
            // Variables with code 1 or 2 get misqpRadius and the others delta; without the array
            // each variable counts as code 0.
            const int32_t t = vc->pre_var_work_b ? vc->pre_var_work_b[j] : 0;
            const double R = t == 1 || t == 2 ? static_cast<double>(aw.iter.misqpRadius) : aw.iter.delta;
            lo = std::max(xlo[j] - x[j], -R);
            up = std::min(R, xup[j] - x[j]);
            clamp = false;
        } else if (sqp) {
            // No trust region on the QP step.
            lo = hasLo ? xlo[j] - x[j] : -inf;
            up = hasUp ? xup[j] - x[j] : inf;
        } else {
            // The box is the trust region cut by the shifted bounds, with no test of the bound
            // type. With x = 2, bounds 0 and 10 and radius 3 the step may run from -2 to 3.
            lo = std::max(-radius, xlo[j] - x[j]);
            up = std::min(radius, xup[j] - x[j]);
        }
        if (clamp) {
            // Infinite sides are skipped so that they stay infinite; a finite -1e16 becomes
            // -9.99e14.
            if (lo != -inf) lo = std::min(kClpBound, std::max(-kClpBound, lo));
            if (up != inf) up = std::min(kClpBound, std::max(-kClpBound, up));
        }
        colLo[j] = lo;
        // The lower bound wins when the two cross, so the column never has an empty range. With x
        // = 5, bounds 0 and 1 and radius 2, lo is -2 and up is -4, and the step is held at -2.
        colUp[j] = std::max(lo, up);
    }
    int32_t q, r;
    elasticCounts(vc, mode, &q, &r);
    // Elastic columns measure violation, so they are non-negative and have no upper limit.
    for (int32_t j = n; j < n + 2 * q + r; ++j) {
        colLo[j] = 0.0;
        colUp[j] = inf;
    }
}

void LPsetRowBounds(VR_context *vc, const double *c, double *rowLo, double *rowUp)
{
    const int32_t m = vc->act_num_rows, nE = vc->pre_num_eq_cons;
    const double inf = lpInfinity(vc->opt.act_lpsolver);
    for (int32_t i = 0; i < m; ++i) rowLo[i] = -c[i];
    if (vc->is_lp) {
        // The columns are the variables: the rows read a_i x >= a_i x_k - c_i.
        const ActiveWork *w = activeWork(vc);
        // Rows and columns in the entry list count from 1. With c = 3 and a_i x_k = 5 the bound
        // goes from -3 to 2. The sum must be complete before the clamp and before rowUp is copied
        // from it.
        for (int64_t k = 0; k < asWork(vc).shape.jacEntries; ++k)
            rowLo[w->aRows[k] - 1] += w->aValues[k] * vc->act_state_vec[w->aCols[k] - 1];
    }
    if (vc->opt.act_lpsolver == VR_ACT_LPSOLVER_INTERNAL)
        for (int32_t i = 0; i < m; ++i) rowLo[i] = std::max(rowLo[i], -kClpBound);
    // Equality rows come first. They copy the finished lower bound, clamp included, so both sides
    // stay identical.
    for (int32_t i = 0; i < m; ++i) rowUp[i] = i < nE ? rowLo[i] : inf;
}

// Builds the column-wise pattern in three passes: count the entries per column, sum the counts
// into starts, then place the entries. It also refreshes lpElastic, which LPsetJacVals reads
// afterwards.
void LPsetJacStructure(VR_context *vc, int64_t jacNnz, const int32_t *jacRows, const int32_t *jacCols,
                       const int64_t *jacColCount, int mode, int64_t *colFill, int32_t *rowIndex, int32_t *colIndex,
                       int32_t *colCount, int64_t *colStart)
{
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows, nE = vc->pre_num_eq_cons;
    int32_t q, r;
    elasticCounts(vc, mode, &q, &r);
    const int32_t cols = n + 2 * q + r;
    int32_t *first = activeWork(vc)->lpElastic;
    lpElasticColumns(vc, first);
    for (int32_t j = 0; j < n; ++j) colCount[j] = static_cast<int32_t>(jacColCount[j]);
    // An elastic column counts only the entry it gets: in mode 2 the columns
    // counted for linear range rows stay empty.
    for (int32_t j = n; j < cols; ++j) colCount[j] = 0;
    // A negative entry in first marks a row without elastic columns. An equality row has a second
    // column q places after its first: with n = 3 and q = 2, row 0 owns columns 3 and 5.
    for (int32_t i = 0; i < m && mode != 0; ++i) {
        if (first[i] < 0) continue;
        colCount[first[i]] = 1;
        if (i < nE) colCount[first[i] + q] = 1;
    }
    colStart[0] = 0;
    for (int32_t j = 0; j < cols; ++j) {
        colStart[j + 1] = colStart[j] + colCount[j];
        colFill[j] = 0;
    }
    for (int64_t k = 0; k < jacNnz; ++k) {
        const int32_t j = jacCols[k] - 1;
        // colFill counts what a column already holds, so a column starting at 4 with one entry
        // placed puts the next at 5. Within a column the order of the entry list is kept.
        const int64_t p = colStart[j] + colFill[j]++;
        rowIndex[p] = jacRows[k] - 1;
        colIndex[p] = j;
    }
    for (int32_t i = 0; i < m && mode != 0; ++i) {
        if (first[i] < 0) continue;
        for (int32_t e : {first[i], i < nE ? first[i] + q : -1}) {
            if (e < 0) continue;
            const int64_t p = colStart[e] + colFill[e]++;
            rowIndex[p] = i;
            colIndex[p] = e;
        }
    }
    // The true total replaces the callers' estimate of jacEntries + 2q + r, which is too high when
    // some counted elastic columns stay empty.
    asWork(vc).shape.lpEntries = colStart[cols];
}

// Needs the starts and lpElastic from LPsetJacStructure, and must walk the same entry list in the
// same order, because only the position ties a value to its row index.
void LPsetJacVals(VR_context *vc, int64_t jacNnz, const double *jacValues, const int32_t *jacCols, int mode,
                  const int64_t *colStart, int64_t *colFill, double *values)
{
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows, nE = vc->pre_num_eq_cons;
    int32_t q, r;
    elasticCounts(vc, mode, &q, &r);
    const int32_t *first = activeWork(vc)->lpElastic;
    for (int32_t j = 0; j < n; ++j) colFill[j] = 0;
    for (int64_t k = 0; k < jacNnz; ++k) {
        const int32_t j = jacCols[k] - 1;
        values[colStart[j] + colFill[j]++] = jacValues[k];
    }
    for (int32_t i = 0; i < m && mode != 0; ++i) {
        if (first[i] < 0) continue;
        if (i < nE) {
            // An equality row reads a d - e1 + e2 = -c, so e1 takes up an excess and e2 a
            // shortfall. An inequality row needs only the shortfall column. Each elastic column
            // has a single entry, found at its start.
            values[colStart[first[i]]] = -1.0;
            values[colStart[first[i] + q]] = 1.0;
        } else {
            values[colStart[first[i]]] = 1.0;
        }
    }
}

void LPinitialize(VR_context *vc, int mode)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    w->shape.lpPenaltyMode = mode;
    int32_t q, r;
    elasticCounts(vc, mode, &q, &r);
    w->shape.lpEqElastic = q;
    w->shape.lpIneqElastic = r;
    w->shape.lpStepCols = n + 2 * q + r;
    w->shape.lpEntries = w->shape.jacEntries + 2 * q + r;

    w->lp.linInfeas = w->merit.feas1;
    w->lp.steerCount = w->lp.passIters = w->lp.passSolves = w->lp.passQpSolves = 0;
    w->merit.lpRadiusSolves = 1;
    w->iter.stepScale = 1.0;
    w->lp.infeasDecrease = 1e20;
    w->lp.steerCase = VRN_STEER_NONE;
    w->lp.steerPhase = 1;
    w->iter.infeasibleStationary = 0;
    w->lp.multiAllowed = w->lp.multiCount = 1;
    w->lp.qpStatus = 0;
    // Past this point only the LP arrays are filled. A skipped LP still gets fresh counters and
    // dimensions, but its bounds, costs and matrix keep their earlier contents.
    if (w->iter.skipLp) return;

    LPsetColBounds(vc, n, vc->act_state_vec, w->iter.lpRadius, vc->pre_var_lobnds, vc->pre_var_upbnds, w->lpColLo,
                   w->lpColUp, vc->opt.act_lpsolver, mode, w->merit.sqpPass);
    LPsetRowBounds(vc, vc->act_b4, w->lpRowLo, w->lpRowUp);
    std::copy(w->grad, w->grad + n, w->lpCost);
    // Each unit of row violation costs the merit penalty, which weighs feasibility against the
    // linear objective.
    std::fill(w->lpCost + n, w->lpCost + w->shape.lpStepCols, vc->merit_penalty);
    std::fill(w->jacColCount, w->jacColCount + n, 0);
    for (int64_t k = 0; k < w->shape.jacEntries; ++k) ++w->jacColCount[w->aCols[k] - 1];
    LPsetJacStructure(vc, w->shape.jacEntries, w->aRows, w->aCols, w->jacColCount, mode, w->lpFill, w->lpRowIndex,
                      w->lpRowIndex2, w->lpColCount, w->lpColStart);
    LPsetJacVals(vc, w->shape.jacEntries, w->aValues, w->aCols, mode, w->lpColStart, w->lpFill, w->lpValues);
    if (vc->eval_fail_state && w->stats.lpSolves == 0)
        warmStartBasisCrossover(vc, vc->act_state_vec, w->lpColLo, w->lpColUp, w->iter.lpRadius, w->shape.lpStepCols,
                                w->lpBasis);
    w->lp.radiusSearch = w->iter.lpParametric ? 1 : 0;
}

// Rebuilds the pattern for mode 2 and brings the solver's model into line. Bounds, costs and
// values are not rewritten here. Returns 0, or nonzero when the model could not be adapted.
int LPnoLinPenaltyInit(VR_context *vc)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    w->shape.lpPenaltyMode = 2;
    slqpDebugPrintf(vc, "Switch to no longer penalize linear constraints!\n");
    int32_t q, r;
    elasticCounts(vc, 2, &q, &r);
    w->shape.lpEqElastic = q;
    w->shape.lpIneqElastic = r;
    w->shape.lpStepCols = vc->pre_num_vars + 2 * q + r;
    w->shape.lpEntries = w->shape.jacEntries + 2 * q + r;
    std::fill(w->jacColCount, w->jacColCount + vc->pre_num_vars, 0);
    for (int64_t k = 0; k < w->shape.jacEntries; ++k) ++w->jacColCount[w->aCols[k] - 1];
    LPsetJacStructure(vc, w->shape.jacEntries, w->aRows, w->aCols, w->jacColCount, 2, w->lpFill, w->lpRowIndex,
                      w->lpRowIndex2, w->lpColCount, w->lpColStart);
    if (w->iter.lpReload) return 0;
    // The deletion compares the old layout with the new lpElastic, so it has to come after
    // LPsetJacStructure.
    if (vc->opt.act_lpsolver != VR_ACT_LPSOLVER_INTERNAL) return lpOutsideDeleteLinearElastic(vc);
    // The Clp model has the columns of the old layout: make a new one.
    w->iter.lpReload = 1;
    // The solved flag is cleared together with the model, as the new one holds no solution. If
    // none can be created, clp_model stays null and the solver error is set.
    vrnclp::Clp_deleteModel(vc->clp_model);
    vc->clp_model = vrnclp::Clp_newModel();
    vc->clp_model_solved = 0;
    if (vc->clp_model) return 0;
    slqpDebugPrintf(vc, "\nCould not create CLP model.\n");
    s.return_code = VR_RC_LP_SOLVER_ERR;
    s.eval_state = VRN_STATE_DONE;
    return -1;
}

// Saves the iterate in xPrev whether or not the LP is skipped, and writes the flag both ways, so
// an old skip does not carry over. LPinitialize reads it.
void LPskipCheck(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    std::copy(vc->act_state_vec, vc->act_state_vec + vc->pre_num_vars, w->xPrev);
    asWork(vc).iter.skipLp = vc->eval_fail_state && vc->opt.bar_maxcrossit <= 1 ? 1 : 0;
}

void LPparms(VR_context *vc, int32_t m, int32_t cols, int32_t *basis, double *solution, double *rowDuals)
{
    (void)solution;  // written by every solve before it is read
    std::fill(basis, basis + cols + m, 0);
    // One entry more than there are rows is cleared, so the caller's array must hold m + 1.
    std::fill(rowDuals, rowDuals + m + 1, 0.0);
    auto &aw = asWork(vc);
    aw.lp.radiusMaxSolves = 5;
    aw.lp.radiusFloor = 1e-6;
    aw.lp.radiusDir = -1;
}
