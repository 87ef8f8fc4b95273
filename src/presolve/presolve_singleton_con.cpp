// Singleton constraints: a linear row left with one variable of nonzero
// coefficient is a bound on that variable. The row becomes the bound and
// leaves the problem; when the variable's bounds then meet, the variable
// leaves as a fixed variable. A linear row left with no variable is tested
// against its bounds and removed. The postsolve moves the variable's bound
// multiplier onto the row when the row's bound is the active one.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_print.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"

namespace {

bool removedVar(const VR_context *vc, int32_t j) { return vc->var_removed[j] != 0; }

// Whether fixing a variable of this row may move a start value the user
// gave.
bool rowMayShift(const VR_context *vc, const SparseStorage *R, int32_t con)
{
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p)
        if (!presolveStartMayShift(vc, R->indices[p])) return false;
    // An empty row passes too, because it holds no variable whose start value could move.
    return true;
}

// Removed variables and zero coefficients count as well, so one cone variable anywhere in the
// stored row keeps it out of the singleton step. A null coneVars means there are no cones.
bool holdsConeVar(const SparseStorage *R, int32_t con, const int32_t *coneVars)
{
    if (coneVars == nullptr) return false;
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p)
        if (coneVars[R->indices[p]] != 0) return true;
    return false;
}

// The bounds one row a·x + rest in [cLo, cUp] implies on x, where rest is
// the constant plus the row's other (removed or zero) entries.
struct Deduction {
    // A side the row leaves open keeps the variable's present bound here and a false flag below,
    // so applySingleton does not take it for a tightening.
    double newLo, newUp;
    bool loFromRow, upFromRow;
};

// Solves the row for x with the other entries at their extreme activities. For 2x + 3y in [4, 10]
// with y fixed at 1, newLo is (4 - 3) / 2 = 0.5 and newUp is (10 - 3) / 2 = 3.5. The entry at `at`
// must be nonzero, since it is the divisor.
Deduction deduceBounds(const VR_context *vc, const SparseStorage *R, int32_t con, int64_t at, double cLo, double cUp)
{
    const int32_t x = R->indices[at];
    const double a = R->values[at];
    const double range = vc->opt.bndrange;
    double k = vc->con_constants != nullptr ? vc->con_constants[con] : 0.0, minAct = 0.0, maxAct = 0.0;
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        if (p == at) continue;
        const int32_t v = R->indices[p];
        const double c = R->values[p];
        if (c > 0) {
            minAct += c * vc->app_xLoPresolve[v];
            maxAct += c * vc->app_xUpPresolve[v];
        } else if (c < 0) {
            // A negative coefficient is least at the variable's upper bound, so the two bounds
            // swap roles.
            minAct += c * vc->app_xUpPresolve[v];
            maxAct += c * vc->app_xLoPresolve[v];
        }
    }
    Deduction d{vc->app_xLoPresolve[x], vc->app_xUpPresolve[x], false, false};
    const bool hasLo = cLo > -range, hasUp = cUp < range;
    if (a > 0) {
        if (hasLo) d.newLo = (cLo - k - maxAct) / a, d.loFromRow = true;
        if (hasUp) d.newUp = (cUp - k - minAct) / a, d.upFromRow = true;
    } else {
        // Dividing by a negative a reverses the inequality, so the row's upper side now gives the
        // lower bound: -2x + 3y in [4, 10] with y = 1 gives x in [-3.5, -0.5].
        if (hasUp) d.newLo = (cUp - k - minAct) / a, d.loFromRow = true;
        if (hasLo) d.newUp = (cLo - k - maxAct) / a, d.upFromRow = true;
    }
    if (presolveVarIsInteger(vc, x)) {
        const double t = vc->opt.presolve_tol;
        // Rounding goes inwards. The tolerance keeps a value a rounding error above 2 at 2, where
        // a plain ceil would give 3 and cut off a feasible point.
        if (d.loFromRow) d.newLo = std::ceil(d.newLo - t);
        if (d.upFromRow) d.newUp = std::floor(d.newUp + t);
    }
    return d;
}

// Turns the singleton row into a bound of its variable (the entry at
// position `at`), records it, and fixes the variable when its bounds meet.
int32_t applySingleton(VR_context *vc, Presolve *ps, int32_t con, int64_t at, bool mayShift, double cLo, double cUp)
{
    const SparseStorage *R = ps->rowJac;
    const int32_t x = R->indices[at];
    const double a = R->values[at];
    const int32_t dbg = vc->opt.presolve_dbg;
    const double xLo = vc->app_xLoPresolve[x], xUp = vc->app_xUpPresolve[x];
    const Deduction d = deduceBounds(vc, R, con, at, cLo, cUp);
    // The strict comparison matters to the postsolve: a row that merely repeats the present bound
    // gets no flag, and so never receives the bound multiplier.
    const int32_t uselo = d.loFromRow && xLo < d.newLo ? 1 : 0;
    const int32_t useup = d.upFromRow && d.newUp < xUp ? 1 : 0;
    const double lower = std::max(xLo, d.newLo), upper = std::min(xUp, d.newUp);
    // This test comes before the row is recorded or removed, so an infeasible pair of bounds
    // leaves the problem as it was for the report.
    if (upper < lower - vc->opt.presolve_tol) return presolveReportInfeasibleVarBound(vc, ps, x, lower, upper);

    PSVSingCon *entry = &ps->singCon[ps->nSingCon];
    *entry = PSVSingCon{con, x, a, uselo, useup, d.newLo, d.newUp};
    presolveRemoveConstraint(vc, con, CON_REMOVED_SINGLETON);
    if (uselo) {
        if (dbg >= VR_PRESOLVEDBG_VERBOSE)
            vrn_printf(vc, "      Inf raised: %s: %e -> %e\n", psVarLabel(vc, x).text, xLo, d.newLo);
        vc->app_xLoPresolve[x] = d.newLo;
    }
    if (useup) {
        if (dbg >= VR_PRESOLVEDBG_VERBOSE)
            vrn_printf(vc, "      Sup lowered: %s: %e -> %e\n", psVarLabel(vc, x).text, xUp, d.newUp);
        vc->app_xUpPresolve[x] = d.newUp;
    }
    // Bounds crossed within the tolerance meet at the upper one, kept inside
    // the user's bounds.
    if (vc->app_xUpPresolve[x] < vc->app_xLoPresolve[x]) {
        const double v = std::min(vc->app_xUpBnds[x], std::max(vc->app_xLoBnds[x], vc->app_xUpPresolve[x]));
        vc->app_xLoPresolve[x] = vc->app_xUpPresolve[x] = v;
    }
    // The slot filled above is claimed only when the push returns 0; otherwise the next singleton
    // row overwrites it.
    if (PSVStackAddOperation(ps->stack, PSV_SINGLETON_CON, ps->nSingCon, entry) == 0) ps->nSingCon += 1;

    const double lo = vc->app_xLoPresolve[x], up = vc->app_xUpPresolve[x];
    if (equalFloatsLarge(lo, up, presolveEqualityTol(vc)) == 0) return 0;
    // When the start value may not shift, x is fixed only if the start already sits at the meeting
    // point. Without a start array x stays in the problem with equal bounds.
    if (!mayShift && (vc->app_x == nullptr || equalFloats(lo, vc->app_x[x], kPresolveEqualTol) == 0)) return 0;
    if (dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "      Removing fixed variable %s=%g\n", psVarLabel(vc, x).text, lo);
    PSVFixed fixed{x, lo, -1};
    const int32_t rc = presolveApplyFixedVars(vc, ps, &fixed);
    // Only negative codes are passed on, because the caller stops at a nonzero return.
    return rc < 0 ? rc : 0;
}

}  // namespace

// Sweeps the live linear rows once and returns how many it handled, or the code of a step that
// failed. Rows with two or more counted terms, nonlinear rows and rows touching a cone are left
// alone.
int32_t presolveSingletonCons(VR_context *vc, Presolve *ps, int32_t *conTerms, const int32_t *coneVars)
{
    const int32_t dbg = vc->opt.presolve_dbg;
    if (dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "  ->Entering presolveSingletonCons...\n");
    if (vc->num_cons == 0) return 0;
    PsTimer timer(vc, PSV_TIMER_SING_CON);
    // The counts are taken once, before the sweep. Fixing a variable for one row can therefore
    // leave a later row with a count of 1 and no live entry, which the search for `at` below
    // detects.
    presolveCountCTerms(vc, ps, conTerms);
    const SparseStorage *R = ps->rowJac;
    int32_t handled = 0;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if (vc->con_types[i] != VR_CONTYPE_LINEAR || vc->con_removed[i] != 0 || conTerms[i] >= 2) continue;
        if (holdsConeVar(R, i, coneVars)) continue;
        const bool mayShift = rowMayShift(vc, R, i);
        ++handled;
        const double cLo = vc->con_implied_bnds[i], cUp = vc->con_implied_upbnds[i];
        if (conTerms[i] == 0) {
            if (dbg >= VR_PRESOLVEDBG_VERBOSE)
                vrn_printf(vc, "    ->Constraint %s is empty: cLo=%e, cUp=%e\n", psConLabel(vc, i).text, cLo, cUp);
            double v = vc->con_constants != nullptr ? vc->con_constants[i] : 0.0;
            // With no live term left, the stored entries are summed at their variables' lower
            // presolve bounds. The result must lie in [cLo, cUp] within the tolerance, or the row
            // is reported infeasible.
            for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p)
                v += R->values[p] * vc->app_xLoPresolve[R->indices[p]];
            const double t = vc->opt.presolve_tol;
            if (v < cLo - t || v > cUp + t) return presolveReportInfeasibleRow(vc, ps, i, v, cLo, cUp, v < cLo - t);
        }
        // The caller's count is cleared because the row is dealt with here, whichever branch
        // follows.
        conTerms[i] = 0;
        int64_t at = -1;
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end && at < 0; ++p)
            if (!removedVar(vc, R->indices[p]) && R->values[p] != 0.0) at = p;  // NaN counts as nonzero
        if (at >= 0) {
            if (dbg >= VR_PRESOLVEDBG_VERBOSE) {
                vrn_printf(vc, "    ->Constraint is singleton: ");
                printPresolvingConstraint(vc, i, 0);
            }
            if (const int32_t rc = applySingleton(vc, ps, i, at, mayShift, cLo, cUp)) return rc;
            continue;
        }
        // Reached when no live nonzero entry was found although the row still stores entries, for
        // example after its last variable was fixed earlier in this sweep.
        if (getRowSize(R, i) > 0)
            if (const int32_t rc = presolveRemoveEmptyConstraint(vc, ps, i)) return rc;
    }
    if (dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "      numSingletonCons=%d\n", handled);
    return handled;
}

// Shares the multiplier of x between its bound and the removed row. lambda holds the row
// multipliers first, then the bound multipliers from index num_cons on, so lambda[m + x] belongs
// to x.
void postProcessSingCon(VR_context *vc, const PSVSingCon *e, double *gradLag, double *lambda)
{
    if (e == nullptr) return;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "  ->pSingCon: cIndex=%d, xIndex=%d, coef=%e, uselo=%d, useup=%d, lo=%e, up=%e\n", e->cIndex,
                   e->xIndex, e->coef, e->uselo, e->useup, e->lo, e->up);
    const int32_t m = vc->num_cons, x = e->xIndex;
    // A variable taken out by a doubleton is put back first: its remaining Lagrangian gradient
    // becomes its bound multiplier, which the split below then needs.
    if (vc->var_removed[x] == 1 && vc->var_removed_how[x] == VAR_REMOVED_DOUBLETON) {
        vc->var_removed[x] = 0;
        lambda[m + x] = -gradLag[x];
        gradLag[x] = 0.0;
    }
    const double range = vc->opt.bndrange, v = vc->app_x[x];
    bool atLower, atUpper, fixed = false;
    if (e->lo > -range && e->up < range) {
        // With two finite bounds the nearer one counts as active and a tie goes to the upper. For
        // bounds 0 and 4, a value of 1 is at the lower bound.
        atLower = v - e->lo < e->up - v;
        atUpper = !atLower;
        fixed = equalFloats(e->lo, e->up, kPresolveEqualTol) != 0;
    } else if (e->lo > -range) {
        atLower = true;
        atUpper = false;
    } else {
        atLower = false;
        atUpper = e->up < range;
    }
    if (((atLower || fixed) && e->uselo) || ((atUpper || fixed) && e->useup)) {
        // The row contributes coef times its multiplier to the gradient of x, so dividing by coef
        // keeps the sum unchanged: a bound multiplier of 6 with coefficient 2 becomes a row
        // multiplier of 3. The bound's own multiplier must then be zero, or the force would count
        // twice.
        lambda[e->cIndex] = lambda[m + x] / e->coef;
        lambda[m + x] = 0.0;
    } else {
        // The active bound was already there without the row, so the row carries no multiplier and
        // the bound keeps its own.
        lambda[e->cIndex] = 0.0;
    }
}
