// Multiplier and projection LPs of the active-set method (see lp_mult.h).
#include "active/lp_mult.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "active/active_work.h"
#include "active/as_debug.h"
#include "active/lp_clp.h"
#include "active/lp_cplex.h"
#include "active/lp_xpress.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "linalg/clp_layer.h"

namespace {

using namespace vrnclp;

constexpr double kInf = DBL_MAX;  // Clp's infinite bound as the LPs write it
constexpr int32_t kBndFixed = 4;

void setClpParameters(VR_context *vc, Clp_Simplex *h, int rows, int cols, double tolerance)
{
    Clp_setLogLevel(h, -1);
    const int32_t maxit = vc->opt.simplex_maxit;
    // Without a user limit the cap is twice the larger dimension but at least 100: 10 rows and 30
    // columns give 100, while 400 columns give 800.
    Clp_setMaximumIterations(h, maxit > 0 ? maxit : std::max(100, 2 * std::max(rows, cols)));
    Clp_setPrimalTolerance(h, tolerance);
    Clp_setDualTolerance(h, tolerance);
    Clp_setMaximumSeconds(h, lpClpTimeLimit(vc));
}

// Any algorithm option other than primal runs the dual simplex. The returned code reports refused
// values, exceptions and lack of memory; whether the LP ended optimal is read separately from
// Clp_status.
int initialSolve(VR_context *vc, Clp_Simplex *h)
{
    return vc->opt.act_lpalg == VR_ACT_LPALG_PRIMAL ? Clp_initialPrimalSolve(h) : Clp_initialDualSolve(h);
}

// The bound of variable i that the multiplier LP prices: its side code for
// act_var_ws and the distance of x to it (at least 0).
int32_t chosenBound(const VR_context *vc, int32_t i, double x, double *dist)
{
    const double lo = vc->pre_var_lobnds[i], up = vc->pre_var_upbnds[i], range = vc->opt.bndrange;
    // A bound at or beyond bndrange counts as absent.
    const bool hasLo = lo > -range, hasUp = up < range;
    *dist = 0.0;
    if (hasLo && hasUp) {
        // A fixed variable leaves with distance 0, so its multiplier costs nothing and may take
        // either sign.
        if (vc->pre_var_bnd_type[i] == kBndFixed) return -2;
        // With bounds 0 and 10, x = 3 gives side -1 and distance 3. An x of -1 lies outside the
        // lower bound, and its negative distance becomes 0, which keeps the cost from turning
        // negative.
        const double dLo = x - lo, dUp = up - x;
        *dist = std::max(0.0, dLo <= dUp ? dLo : dUp);
        return dLo <= dUp ? -1 : 1;
    }
    if (hasLo) *dist = std::max(0.0, x - lo);
    if (hasUp) *dist = std::max(0.0, up - x);
    return hasLo ? -1 : hasUp ? 1 : 0;
}

// The multiplier LP of lp_mult.h in the work record's LP arrays.
void buildMultiplierLp(VR_context *vc, ActiveWork *w)
{
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows, nEq = vc->pre_num_eq_cons;
    const int64_t s = asWork(vc).shape.jacEntriesUsed;
    double *cost = w->lpCost, *lo = w->lpColLo, *up = w->lpColUp;
    int64_t *start = w->lpColStart;
    // Columns of the row multipliers: the Jacobian by AS row (it is kept by
    // variable), counted into the starts, then placed with a fill count.
    std::fill(start, start + m + 1, 0);
    // Row numbers count from 1, so each count lands one slot beyond its row and the running sum
    // turns it into starts. Rows with 2, 0 and 3 entries give 0, 2, 0, 3 and then 0, 2, 2, 5.
    for (int64_t k = 0; k < s; ++k) ++start[w->aRows[k]];
    for (int32_t j = 0; j < m; ++j) start[j + 1] += start[j];
    int32_t *fill = w->lpColFill;
    std::fill(fill, fill + m, 0);
    for (int64_t k = 0; k < s; ++k) {
        const int32_t row = w->aRows[k] - 1;
        const int64_t at = start[row] + fill[row]++;
        // The variable becomes the LP row here, which transposes the Jacobian.
        w->lpRowIndex[at] = w->aCols[k] - 1;
        w->lpValues[at] = w->aValues[k];
    }
    for (int32_t j = 0; j < m; ++j) {
        const bool eq = j < nEq;
        // A satisfied inequality row with c = 0.5 charges 0.5 per unit of multiplier, while a
        // violated one with c = -2 charges nothing.
        cost[j] = eq ? 0.0 : std::max(0.0, vc->act_b4[j]);
        lo[j] = eq ? -kInf : 0.0;
        up[j] = kInf;
    }
    // One column per variable for its chosen bound, then the two residuals.
    int64_t at = s;
    for (int32_t i = 0; i < n; ++i) {
        double dist = 0.0;
        const int32_t side = chosenBound(vc, i, vc->act_state_vec[i], &dist);
        // The side is stored now because LPsolveForMultipliers2 needs it again to tell which bound
        // multipliers may be negative.
        vc->act_var_ws[i] = side;
        const int32_t col = m + i;
        cost[col] = dist;
        lo[col] = side == -2 ? -kInf : 0.0;
        // A variable without bounds keeps its column, held at 0, so that column m + i belongs to
        // variable i throughout.
        up[col] = side == 0 ? 0.0 : kInf;
        start[col] = at;
        w->lpRowIndex[at] = i;
        w->lpValues[at++] = side == -2 || side == -1 ? 1.0 : -1.0;
    }
    for (int32_t i = 0; i < 2 * n; ++i) {
        const int32_t col = m + n + i;
        cost[col] = 1.0;
        lo[col] = 0.0;
        up[col] = kInf;
        start[col] = at;
        // The first n residual columns are e+ and the next n are e-. With n = 3, i = 4 gives -1 in
        // row 1. Since every row has both, the LP has a feasible point for any gradient.
        w->lpRowIndex[at] = i % n;
        w->lpValues[at++] = i < n ? 1.0 : -1.0;
    }
    // The closing start is the entry total, s + 3n. The back ends need it to find the length of
    // the last column.
    start[m + 3 * static_cast<int64_t>(n)] = at;
    for (int32_t i = 0; i < n; ++i) w->lpRowLo[i] = w->lpRowUp[i] = vc->pre_objgrad[i];
    lpCleanForClp(m + 3 * static_cast<int64_t>(n), n, at, cost, lo, up, w->lpRowLo, w->lpRowUp, w->lpValues);
}

// Solves the multiplier LP on clp_model2 and leaves its solution in lpCost.
// False after a Clp exception other than allocation (the model was
// replaced, the solution zeroed).
bool solveMultiplierLpClp(VR_context *vc, ActiveWork *w)
{
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows;
    const int32_t cols = m + 3 * n;
    // The second model is created on first use and kept for later calls; each call loads a whole
    // new problem into it.
    if (!vc->clp_model2 && !(vc->clp_model2 = Clp_newModel())) lpOutOfMemory(vc);
    Clp_Simplex *h = vc->clp_model2;
    setClpParameters(vc, h, n, cols, 1e-10);
    lpCheckLoad(vc, Clp_loadProblem(h, cols, n, w->lpColStart, w->lpRowIndex, w->lpValues, w->lpColLo, w->lpColUp,
                                    w->lpCost, w->lpRowLo, w->lpRowUp));
    const int rc = initialSolve(vc, h);
    if (rc == kOutOfMemory) lpOutOfMemory(vc);
    if (rc == kRefusedValue) {
        lpReplaceModel(vc, vc->clp_model2);
        lpRefusedValues(vc);
    }
    if (rc == kException) {
        lpReplaceModel(vc, vc->clp_model2);
        // The caller returns without reading lpCost after this, and the zeros keep the LP's costs
        // from being taken for a solution.
        std::fill(w->lpCost, w->lpCost + cols, 0.0);
        slqpDebugPrintf(vc, "ERROR: Exception in LP2 solve.\n");
        return false;
    }
    if (Clp_status(h) != 0) slqpDebugPrintf(vc, "Error in LP2 solve: status=%d\n", Clp_status(h));
    // A solve that did not end optimal still gives the best multipliers at
    // hand; the stop test judges them.
    const double *x = Clp_primalColumnSolution(h);
    // The solution overwrites the costs, which is possible only because the model was loaded
    // before.
    std::copy(x, x + cols, w->lpCost);
    return true;
}

// The multiplier LP on the second problem of the outside library; its
// solution in lpCost.
void solveMultiplierLpOutside(VR_context *vc, ActiveWork *w)
{
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows;
    const int32_t cols = m + 3 * n;
    int32_t *count = w->lpColFill;  // free again once the LP is built
    // The outside libraries are given column lengths beside the starts: starts 0, 2, 2, 5 give
    // lengths 2, 0 and 3.
    for (int32_t j = 0; j < cols; ++j) count[j] = static_cast<int32_t>(w->lpColStart[j + 1] - w->lpColStart[j]);
    if (lpValuesRefused(cols, n, w->lpColStart[cols], w->lpCost, w->lpColLo, w->lpColUp, w->lpRowLo, w->lpRowUp,
                        w->lpValues))
        lpRefusedValues(vc);
    // The caller sends only CPLEX and Xpress here, so anything that is not CPLEX is Xpress.
    auto solve = vc->opt.act_lpsolver == VR_ACT_LPSOLVER_CPLEX ? &cplexSolveLp2 : &xpressSolveLp2;
    // lpCost is both the cost input and the solution output, so the costs are gone afterwards.
    // Every row is an equality, and lpRowLo alone serves as the right-hand side.
    const int status = solve(vc, cols, n, w->lpCost, w->lpRowLo, w->lpColStart, count, w->lpRowIndex, w->lpValues,
                             w->lpColLo, w->lpColUp, w->lpCost);
    // Both libraries report an optimal LP as 1.
    if (status != 1) slqpDebugPrintf(vc, "Error in LP2 solve: status=%d\n", status);
}

}  // namespace

void LPsolveForMultipliers2(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows, nEq = vc->pre_num_eq_cons;
    buildMultiplierLp(vc, w);
    switch (vc->opt.act_lpsolver) {
    case VR_ACT_LPSOLVER_CPLEX:
    case VR_ACT_LPSOLVER_XPRESS: solveMultiplierLpOutside(vc, w); break;
    default:
        // By this early return act_var_ws already holds the newly chosen sides, although the
        // multipliers in cgB1 are still the earlier ones.
        if (!solveMultiplierLpClp(vc, w)) return;
    }
    const double *sol = w->lpCost, tol = vc->opt.opttol;
    const bool debug = vc->opt.debug == 1;
    double *lambda = w->cgB1;
    for (int32_t j = 0; j < m; ++j) {
        lambda[j] = sol[j];
        // Only values below -tol are reset. With a tolerance of 1e-6, -1e-3 becomes 0 but -1e-8
        // stays, so a caller can still meet slightly negative multipliers. Equality rows keep
        // either sign.
        if (j >= nEq && lambda[j] < -tol) {
            if (debug) vrn_printf(vc, "Negative lambda constraint!, lambdaCon[%d]=%e\n", j, lambda[j]);
            lambda[j] = 0.0;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        double &mu = lambda[m + i];
        // The variable's bound type decides here, not the side the LP priced: type 0 gives 0
        // whatever the solution holds.
        mu = vc->pre_var_bnd_type[i] != 0 ? sol[m + i] : 0.0;
        if (mu < -tol && vc->act_var_ws[i] != -2) {
            if (debug) vrn_printf(vc, "Negative lambda bound!, lambdaBound[%d]=%e\n", i, mu);
            mu = 0.0;
        }
    }
}

// Works in vectors of its own, leaving the step LP's arrays untouched. The columns are y, e+ and
// e-, n of each; the rows are the m linearised rows followed by n rows y + e+ - e- = target.
int LPsolveProjection(VR_context *vc, const double *point, const double *residual, const double *target, double *step)
{
    const ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows, nEq = vc->pre_num_eq_cons;
    auto &aw = asWork(vc);
    const int64_t s = aw.shape.jacEntriesUsed;
    const int32_t cols = 3 * n, rows = m + n;
    const double range = vc->opt.bndrange;
    std::vector<int> start, index;
    std::vector<double> value, cost, colLo, colUp, rowLo, rowUp;
    try {
        start.assign(static_cast<size_t>(cols) + 1, 0);
        index.resize(static_cast<size_t>(s + 3 * static_cast<int64_t>(n)));
        value.resize(index.size());
        cost.assign(static_cast<size_t>(cols), 1.0);
        colLo.assign(static_cast<size_t>(cols), 0.0);
        colUp.assign(static_cast<size_t>(cols), kInf);
        rowLo.resize(static_cast<size_t>(rows));
        rowUp.resize(static_cast<size_t>(rows));
    } catch (const std::bad_alloc &) {
        lpOutOfMemory(vc);
    }
    // Clp's starts and indices are plain ints, so the entry total must fit in one before the
    // starts are summed.
    if (s + 3 * static_cast<int64_t>(n) > INT32_MAX) lpOutOfMemory(vc);
    // Column y_i: the Jacobian entries of variable i and +1 in its target
    // row; then e+_i (+1) and e-_i (-1) in the same row.
    for (int64_t k = 0; k < s; ++k) ++start[w->aCols[k]];
    // The extra 1 reserves the slot for the target row. Columns with 2 and 1 Jacobian entries
    // start at 0 and 3, and the next column at 5.
    for (int32_t i = 0; i < n; ++i) start[i + 1] += start[i] + 1;
    std::vector<int> fill(start.begin(), start.begin() + n);
    for (int64_t k = 0; k < s; ++k) {
        const int at = fill[w->aCols[k] - 1]++;
        index[at] = w->aRows[k] - 1;
        value[at] = w->aValues[k];
    }
    for (int32_t i = 0; i < n; ++i) {
        // The Jacobian entries have moved fill[i] on to the one slot left in column i.
        index[fill[i]] = m + i;
        value[fill[i]] = 1.0;
    }
    for (int32_t i = 0; i < 2 * n; ++i) {
        const int at = start[n + i];
        start[n + i + 1] = at + 1;
        index[at] = m + i % n;
        value[at] = i < n ? 1.0 : -1.0;
    }
    for (int32_t i = 0; i < n; ++i) {
        const double lo = vc->pre_var_lobnds[i], up = vc->pre_var_upbnds[i], v = point[i];
        const int32_t ws = vc->act_var_ws[i];
        // Only the residual columns keep cost 1, so the objective is the l1 distance to the
        // target.
        cost[i] = 0.0;
        if (ws == -1 || ws == 1) {
            // A bound in the working set fixes the step so that it lands on the bound: from a
            // point at 2 with lower bound 0 the step is -2. Code -2 takes the other branch and its
            // range from both bounds.
            colLo[i] = colUp[i] = (ws == -1 ? lo : up) - v;
        } else {
            colLo[i] = lo > -range ? lo - v : -kInf;
            colUp[i] = up < range ? up - v : kInf;
        }
        rowLo[m + i] = rowUp[m + i] = target[i];
    }
    for (int32_t j = 0; j < m; ++j) {
        const double r = residual[j];
        // For an equality row, r + a y stays within |r| of zero: r = 2 gives the range -4 to 0.
        // For an inequality row, r = 3 allows a drop of 3, while r = -2 allows none.
        rowLo[j] = j < nEq ? -r - std::fabs(r) : std::min(r, 0.0) - r;
        rowUp[j] = j < nEq ? std::fabs(r) - r : kInf;
    }

    Clp_Simplex *h = Clp_newModel();
    if (!h) lpOutOfMemory(vc);
    setClpParameters(vc, h, rows, cols, 1e-8);
    const int load = Clp_loadProblem(h, cols, rows, start.data(), index.data(), value.data(), colLo.data(),
                                     colUp.data(), cost.data(), rowLo.data(), rowUp.data());
    // A failed load skips the solve and passes its code on, so the tests below cover both steps.
    const int rc = load != 0 ? load : initialSolve(vc, h);
    if (rc == kRefusedValue) {
        Clp_deleteModel(h);
        lpRefusedValues(vc);
    }
    if (load != 0 || rc == kOutOfMemory) {
        // The model is a raw handle that nothing else frees, so it is deleted before the call that
        // unwinds.
        Clp_deleteModel(h);
        lpOutOfMemory(vc);
    }
    int result = -1;
    if (rc == kException) {
        aw.iter.lpReload = 1;
        slqpDebugPrintf(vc, "ERROR: Exception in LP projection solve.\n");
    } else if (Clp_status(h) == 0) {
        const double *y = Clp_primalColumnSolution(h);
        // The solution belongs to the model and has to be copied before the deletion below. Only y
        // is taken; the residual columns are dropped.
        std::copy(y, y + n, step);
        result = 0;
    } else {
        slqpDebugPrintf(vc, "Error in LP projection solve: status=%d\n", Clp_status(h));
    }
    Clp_deleteModel(h);
    if (result != 0) std::fill(step, step + n, 0.0);
    return result;
}
