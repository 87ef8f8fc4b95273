// The working set and the violated sets (see as_workingset.h).
#include "active/as_workingset.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "core/context.h"
#include "core/sort.h"
#include "eval/measures.h"

namespace {

// These codes are compared with pre_con_bnd_type and pre_var_bnd_type.
enum : int32_t { kFree = 0, kLower = 1, kUpper = 2, kRange = 3, kEqual = 4 };
// A column or row is nonbasic exactly when its code differs from kBasic; basisFromFlags counts on
// that.
constexpr int32_t kAtLower = 0, kAtUpper = 1, kBasic = 3;

// Empties the working set. The four counters go with the flags: act_lp_stats[0] is the total, and
// it stays the sum of act_lp_stats[1] (equality rows), print_i3 (other rows) and act_i10 (bounds).
void clearFlags(VR_context *vc)
{
    for (int32_t r = 0; r < vc->act_num_rows; ++r) vc->act_row_ws[r] = 0;
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) vc->act_var_ws[j] = 0;
    vc->act_lp_stats[0] = vc->act_lp_stats[1] = vc->print_i3 = vc->act_i10 = 0;
}

// Puts row r (an equality row when eq) into the working set.
void enterRow(VR_context *vc, int32_t r, bool eq)
{
    if (eq)
        ++vc->act_lp_stats[1];
    else
        ++vc->print_i3;
    // The flag is the row's 1-based position in the working-set matrix, and 0 means outside.
    // Callers enter equality rows first, so with two of them in, the first inequality row gets
    // position 3. Bounds do not count here, as updateAwork places them after the rows.
    vc->act_row_ws[r] = vc->act_lp_stats[1] + vc->print_i3;
    ++vc->act_lp_stats[0];
}

// The sign of flag gives the side, negative for lower and positive for upper. No position is
// stored; the caller must make sure that W < n and that j is not already in.
void enterBound(VR_context *vc, int32_t j, int32_t flag)
{
    vc->act_var_ws[j] = flag;
    ++vc->act_i10;
    ++vc->act_lp_stats[0];
}

void buildMatrix(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    updateAwork(vc, w->shape.jacEntriesUsed, w->aValues, w->aRows, w->aCols, w->wsRows, w->wsCols, w->wsValues,
                &w->ws.entries);
}

// LP basis codes for the flags in force: bounds in the working set at their
// side, other columns basic, elastic columns at 0, equality rows and
// working-set rows at 0, other rows basic. Returns the nonbasic count.
int basisFromFlags(VR_context *vc, int32_t lpCols, int32_t *basis)
{
    const int32_t n = vc->pre_num_vars, nE = vc->pre_num_eq_cons, m = vc->act_num_rows;
    int nonbasic = 0;
    // basis holds lpCols + m codes: the n variables, the elastic columns, then the rows. Every
    // write goes through this lambda so that the count cannot drift from the codes.
    auto code = [&](int32_t i, int32_t v) {
        basis[i] = v;
        nonbasic += v != kBasic;
    };
    for (int32_t j = 0; j < n; ++j)
        code(j, vc->act_var_ws[j] < 0 ? kAtLower : vc->act_var_ws[j] > 0 ? kAtUpper : kBasic);
    for (int32_t j = n; j < lpCols; ++j) code(j, kAtLower);
    for (int32_t r = 0; r < m; ++r) code(lpCols + r, r < nE || vc->act_row_ws[r] != 0 ? kAtLower : kBasic);
    return nonbasic;
}

}  // namespace

// Writes the working-set matrix as 1-based triplets: the Jacobian entries of flagged rows,
// renumbered to their positions, then one unit row per flagged bound. The output arrays need room
// for up to nnzA + n entries.
void updateAwork(VR_context *vc, int64_t nnzA, const double *aValues, const int32_t *aRows, const int32_t *aCols,
                 int32_t *wsRows, int32_t *wsCols, double *wsValues, int64_t *nnz)
{
    int64_t k = 0;
    for (int64_t p = 0; p < nnzA; ++p) {
        const int32_t pos = vc->act_row_ws[aRows[p] - 1];
        if (pos == 0) continue;
        wsRows[k] = pos;
        wsCols[k] = aCols[p];
        wsValues[k++] = aValues[p];
    }
    // Bound rows follow the constraint rows in order of variable index. With three rows in the
    // set, the first flagged bound becomes row 4.
    int32_t row = vc->act_lp_stats[1] + vc->print_i3;
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) {
        if (vc->act_var_ws[j] == 0) continue;
        wsRows[k] = ++row;
        wsCols[k] = j + 1;
        // The signs are the gradients of x - lo and up - x, so a bound row reads "at least zero"
        // inside the bound, like an inequality row.
        wsValues[k++] = vc->act_var_ws[j] < 0 ? 1.0 : -1.0;
    }
    *nnz = k;
}

// The mark depends on the row type: an equality row gets the sign of its residual, an inequality
// row gets 1 when its value falls below -tol. Working-set rows are marked 0 whatever their value.
void violatedSetCompute(int32_t nE, int32_t nI, const int32_t *conWs, int32_t *viol, const double *lin, double tol)
{
    for (int32_t r = 0; r < nE + nI; ++r) {
        if (conWs[r] != 0)
            viol[r] = 0;
        else if (r < nE)
            viol[r] = std::fabs(lin[r]) > tol ? (lin[r] > 0 ? 1 : -1) : 0;
        else
            viol[r] = lin[r] < -tol ? 1 : 0;
    }
}

// Counts the rows outside the working set whose mark in viol no longer fits lin. An equality row
// that jumps from one side to the other counts once. viol is left unchanged.
int violatedSetDiff(VR_context *vc, const int32_t *viol, const double *lin)
{
    const int32_t nE = vc->pre_num_eq_cons, m = vc->act_num_rows;
    const double tol = asWork(vc).ws.violTol;
    int count = 0;
    for (int32_t r = 0; r < m; ++r) {
        if (vc->act_row_ws[r] != 0) continue;
        const double v = lin[r];
        if (r < nE)
            count += (viol[r] == 0 && std::fabs(v) > tol) || (viol[r] == -1 && v >= -tol) || (viol[r] == 1 && v <= tol);
        else
            count += (viol[r] == 0 && v < -tol) || (viol[r] == 1 && v >= -tol);
    }
    return count;
}

// Guesses a working set from closeness to the constraints at x, without an LP solution, and turns
// it into a starting basis. Rows take precedence over bounds, and W, a reference to the running
// total, stops the entries at n.
int warmStartLP(VR_context *vc, const double *c, const double *x, const double *lo, const double *up, int32_t lpCols,
                int32_t *basis)
{
    const int32_t n = vc->pre_num_vars, nE = vc->pre_num_eq_cons;
    clearFlags(vc);
    int32_t &W = vc->act_lp_stats[0];
    for (int32_t r = 0; r < nE && W < n; ++r) enterRow(vc, r, true);
    int32_t row = nE;
    for (int32_t k = 0; k < vc->pre_num_cons; ++k) {
        const int32_t kind = vc->pre_con_bnd_type[k];
        // Equality constraints have been entered above and free ones own no row, so neither may
        // advance row.
        if (kind == kEqual || kind == kFree) continue;
        if (kind == kRange) {
            // A range owns two consecutive rows, and only the one with the smaller value may
            // enter. Values 3 and 0 pick the second; a tie picks the first. A violated row has a
            // negative value and passes the test too.
            const int32_t r = c[row + 1] >= c[row] ? row : row + 1;
            if (W < n && c[r] <= 1e-4) enterRow(vc, r, false);
            row += 2;
        } else {
            if (W < n && c[row] <= 1e-4) enterRow(vc, row, false);
            ++row;
        }
    }
    for (int32_t j = 0; j < n && W < n; ++j) {
        switch (vc->pre_var_bnd_type[j]) {
        case kLower:
            if (x[j] - lo[j] <= 1e-4) enterBound(vc, j, -1);
            break;
        case kUpper:
            if (up[j] - x[j] <= 1e-4) enterBound(vc, j, 1);
            break;
        case kRange:
            // The nearer side wins and a tie goes to the lower bound, so at most one side of a
            // variable is in the set.
            if (std::min(x[j] - lo[j], up[j] - x[j]) <= 1e-4) enterBound(vc, j, up[j] - x[j] >= x[j] - lo[j] ? -1 : 1);
            break;
        case kEqual: enterBound(vc, j, -1); break;
        default: break;
        }
    }
    return basisFromFlags(vc, lpCols, basis);
}

void lpElasticColumns(VR_context *vc, int32_t *first)
{
    const int32_t n = vc->pre_num_vars, nE = vc->pre_num_eq_cons, m = vc->act_num_rows;
    auto &aw = asWork(vc);
    const int32_t mode = aw.shape.lpPenaltyMode, q = aw.shape.lpEqElastic;
    const int32_t *rowCon = activeWork(vc)->rowCon;
    // Equality rows have two elastic columns, q apart, and first holds the earlier one. With n =
    // 10 and q = 2 they start at 10 and 11, their partners are 12 and 13, and inequality columns
    // begin at 14.
    int32_t eqNext = n, ineqNext = n + 2 * q;
    for (int32_t r = 0; r < m; ++r) {
        // Without a penalty on the linear rows, only the rows of nonlinear
        // constraints and the pair rows get columns, numbered in row order.
        const bool penalised =
            mode == 1 || (mode == 2 && (rowCon[r] < 0 || vc->pre_con_types[rowCon[r]] != VR_CONTYPE_LINEAR));
        first[r] = !penalised ? -1 : r < nE ? eqNext++ : ineqNext++;
    }
}

// Rebuilds the working set after a step d. In an SQP try, closeness to the linearised constraints
// decides; otherwise the LP basis does, with closeness helping to tell real bounds from the trust
// region.
void workingset(VR_context *vc, int32_t lpCols, const int32_t *basis, const int32_t *elastic, const double *d,
                double deltaLP, const double *x, const double *lo, const double *up, const double *c, const double *lin,
                bool sqpTry, int32_t *changes)
{
    const int32_t n = vc->pre_num_vars, nE = vc->pre_num_eq_cons, m = vc->act_num_rows;
    const double t = sqpTry ? 1e-4 : 1e-6;
    int32_t *pos = activeWork(vc)->wsPos;
    // Only row flags are cleared here. The old bound flags must survive until the variable loop
    // has compared them with the new ones.
    for (int32_t r = 0; r < m; ++r) {
        pos[r] = 0;
        vc->act_row_ws[r] = 0;
    }
    vc->act_lp_stats[0] = vc->act_lp_stats[1] = vc->print_i3 = vc->act_i10 = 0;
    auto &aw = asWork(vc);
    aw.rebuild.degenEqLeft = aw.rebuild.degenIneqLeft = aw.rebuild.degenBoundsLeft = 0;
    int32_t &W = vc->act_lp_stats[0];
    for (int32_t r = 0; r < m; ++r) {
        const bool eq = r < nE;
        bool enters;
        if (sqpTry) {
            enters = std::fabs(lin[r]) < t * std::max(1.0, std::fabs(c[r]));
        } else {
            const int32_t e = elastic[r];
            // A row whose elastic column is basic may be violated at the LP solution, so it stays
            // out. An equality row needs both of its columns at zero.
            const bool elasticAtZero =
                e < 0 || (basis[e] == kAtLower && (!eq || basis[e + aw.shape.lpEqElastic] == kAtLower));
            enters = elasticAtZero && (eq ? basis[lpCols + r] != kBasic : basis[lpCols + r] == kAtLower);
        }
        if (enters && W < n) {
            enterRow(vc, r, eq);
            pos[r] = -1;
        } else if (std::fabs(lin[r]) <= 1e-6) {
            ++(eq ? aw.rebuild.degenEqLeft : aw.rebuild.degenIneqLeft);
        }
    }
    int32_t changed = 0;
    int32_t *trMark = activeWork(vc)->trMark;
    aw.dbg.trMarked = aw.dbg.trMarkChanges = 0;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t kind = vc->pre_var_bnd_type[j], old = vc->act_var_ws[j];
        int32_t flag = 0;
        if (kind != kFree && W < n) {
            const double gl = std::fabs(lo[j] - x[j] - d[j]) / std::max(1.0, std::fabs(lo[j]));
            const double gu = std::fabs(up[j] - x[j] - d[j]) / std::max(1.0, std::fabs(up[j]));
            const int32_t s = basis[j];
            const bool fixed = kind == kEqual;
            // The second alternative takes a nonbasic column with a visible gap, provided the
            // bound lies within the LP radius. With deltaLP = 1, lo = 0 and x = 0.5 the bound
            // enters; with x = 3 the column can only have stopped at the trust region.
            if ((gl < t && (sqpTry || s == kAtLower)) ||
                (gl >= t && !sqpTry && s == kAtLower && lo[j] - x[j] >= -deltaLP))
                flag = fixed ? -2 : -1;
            else if ((gu < t && (sqpTry || s == kAtUpper)) ||
                     (gu >= t && !sqpTry && s == kAtUpper && up[j] - x[j] <= deltaLP))
                flag = fixed ? 2 : 1;
            else if (std::fabs(lo[j] - x[j] - d[j]) < 1e-6 || std::fabs(up[j] - x[j] - d[j]) < 1e-6)
                ++aw.rebuild.degenBoundsLeft;
        }
        vc->act_var_ws[j] = 0;
        if (flag != 0) enterBound(vc, j, flag);
        changed += flag != old;
        // A bound whose column the LP left nonbasic outside the working set
        // sat on the trust region, not on the bound itself.
        const int32_t tr = kind != kFree && flag == 0 && (basis[j] == kAtLower || basis[j] == kAtUpper);
        aw.dbg.trMarked += tr;
        aw.dbg.trMarkChanges += tr != trMark[j];
        trMark[j] = tr;
    }
    aw.rebuild.degenLeft = aw.rebuild.degenEqLeft + aw.rebuild.degenIneqLeft + aw.rebuild.degenBoundsLeft;
    aw.rebuild.flagsChanged = changed;
    *changes = changed;
    // This must come last, since the matrix is numbered from the final flags and counters.
    buildMatrix(vc);
}

// Turns the current flags into a basis and, when it has too few nonbasic entries, adds free
// variables likely to end on the trust region.
void warmStartBasisCrossover(VR_context *vc, const double *x, const double *lpColLo, const double *lpColUp,
                             double deltaLP, int32_t lpCols, int32_t *basis)
{
    const int32_t n = vc->pre_num_vars;
    int nonbasic = basisFromFlags(vc, lpCols, basis);
    // With m rows and lpCols + m entries, a full basis leaves exactly lpCols nonbasic.
    if (nonbasic >= lpCols || vc->is_lp || n == 0) return;
    ActiveWork *w = activeWork(vc);
    // The scratch vectors hessVec, scaledStep and varOrder are overwritten here.
    double *r = w->hessVec, *ratio = w->scaledStep;
    int32_t *order = w->varOrder;
    getDualFeas(vc, n, vc->pre_num_cons, vc->pre_jac_nnz, vc->pre_jac_index_cons, vc->pre_jac_index_vars,
                vc->pre_jac_values, vc->pre_objgrad, vc->pre_lambda, nullptr, r);
    for (int32_t j = 0; j < n; ++j) {
        order[j] = j;
        ratio[j] = DBL_MAX;
        if (vc->act_var_ws[j] != 0) continue;
        // The ratio is the room for the step divided by the size of the gradient entry: r = -2
        // with upper limit 1 gives 0.5, r = 0.5 with lower limit -1 gives 2. Flagged variables and
        // zero entries keep DBL_MAX and sort last.
        if (r[j] < 0.0)
            ratio[j] = -lpColUp[j] / r[j];
        else if (r[j] > 0.0)
            ratio[j] = -lpColLo[j] / r[j];
    }
    quicksort(ratio, order, 0, n - 1);
    const double *lo = vc->pre_var_lobnds, *up = vc->pre_var_upbnds;
    for (int32_t k = 0; k < n && nonbasic < lpCols; ++k) {
        const int32_t j = order[k];
        if (vc->act_var_ws[j] != 0) continue;
        // A column is placed on the side its gradient pushes towards, and only if the variable
        // bound is no nearer than the trust radius, within 1e-8. A nearer bound would put an
        // unflagged variable on its own bound.
        if (r[j] < 0.0 && up[j] - x[j] + 1e-8 > deltaLP) {
            basis[j] = kAtUpper;
            ++nonbasic;
        } else if (r[j] > 0.0 && lo[j] - x[j] + 1e-8 < -deltaLP) {
            basis[j] = kAtLower;
            ++nonbasic;
        }
    }
}
