// Singleton variables. A linear variable in no live row is settled by its
// objective coefficient: fixed at the bound it is driven to, or the problem
// is unbounded. A linear variable in exactly one live row (a column
// singleton) whose bounds that row implies is free in effect; when the
// objective drives the row tight (or the row is an equality) the variable
// and its row leave the solver problem, the objective term moving onto the
// row's other variables. Its value is recomputed from the row after every
// evaluation and its row's multiplier set by the postsolve.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "model/problem_checks.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_elimination.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_print.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_storage.h"

namespace {

// These three values are compared with and written to pre_obj_type when an eliminated row is
// folded into the objective.
constexpr int32_t kObjLinear = 1;
constexpr int32_t kObjQuadratic = 2;
constexpr int32_t kObjGeneral = 0;
// Marks stored in bndStatus for the bound an entry used; 0 means that no bound was used.
constexpr int32_t kBoundLower = 1;
constexpr int32_t kBoundUpper = 2;
constexpr int32_t kHonourAlways = 1;

// A null array counts as no flag set, so callers need not test for it.
bool flagged(const int32_t *a, int32_t i) { return a != nullptr && a[i] != 0; }

// The bound of a linear row a·x + rest + K in [cLo, cUp] on x. The other
// entries are summed over their presolve bounds, each recording the bound it
// used in bndStatus; once the sum is infinite the rest are marked 0 and the
// result is infinite.
double impliedBound(VR_context *vc, Presolve *ps, int32_t x, int32_t row, int32_t *bndStatus, double a, bool lower)
{
    const SparseStorage *R = ps->rowJac;
    const double range = vc->opt.bndrange;
    const double K = vc->con_constants != nullptr ? vc->con_constants[row] : 0.0;
    // For a positive a the lower row side limits x from below; a negative a swaps the sides. With
    // 2x + 3y >= 4 and y in [0, 1], the lower bound of x is (4 - 3 * 1) / 2 = 0.5, and y is marked
    // as used at its upper bound.
    const bool fromLo = lower == (a > 0);  // which row bound gives it
    const double b = fromLo ? vc->con_implied_bnds[row] : vc->con_implied_upbnds[row];
    const double infinite = lower ? -range : range;
    bool finite = fromLo ? b > -range : b < range;
    double r = b - K;
    for (int64_t p = R->rowRange[row].start; p < R->rowRange[row].end; ++p) {
        const int32_t v = R->indices[p];
        const double c = R->values[p];
        // The mark is cleared before the skip test, so marks left by an earlier row or the
        // opposite side do not survive for this row's variables. This is also why the loop runs on
        // after the sum has become infinite.
        bndStatus[v] = 0;
        if (v == x || c == 0.0 || !finite) continue;
        // From the lower row bound the other entries take their greatest
        // value, from the upper one their least.
        const bool useUpper = fromLo == (c > 0);
        const double bound = useUpper ? vc->app_xUpPresolve[v] : vc->app_xLoPresolve[v];
        if (useUpper ? bound >= range : bound <= -range) {
            finite = false;
            continue;
        }
        r -= c * bound;
        bndStatus[v] = useUpper ? kBoundUpper : kBoundLower;
        // A remainder that grows past the infinity threshold is treated like an infinite bound, so
        // a huge but useless number is never returned as an implied bound.
        if (fromLo ? r <= -range : r >= range) finite = false;
    }
    if (!finite) return infinite;
    double t = r / a;
    // Integer bounds round inwards, with the tolerance absorbing rounding error in the division.
    if (presolveVarIsInteger(vc, x)) t = lower ? std::ceil(t - vc->opt.presolve_tol) : std::floor(t + vc->opt.presolve_tol);
    return t;
}

// Tells whether the objective pushes x until the row's only side holds with equality. Minimizing
// 3x under 2x + y >= 4 drives x down, which lowers the row activity onto its lower side, so the
// answer is true. A zero c, or a row kind other than one-sided, gives false.
bool objectiveTightensRow(int32_t goal, double c, double a, int32_t kind)
{
    const bool lowerRow = kind == VRN_BND_LOWER, upperRow = kind == VRN_BND_UPPER;
    if (goal == VR_OBJGOAL_MINIMIZE)
        return (c > 0 && a > 0 && lowerRow) || (c > 0 && a < 0 && upperRow) || (c < 0 && a < 0 && lowerRow) ||
               (c < 0 && a > 0 && upperRow);
    if (goal == VR_OBJGOAL_MAXIMIZE)
        return (c > 0 && a < 0 && lowerRow) || (c > 0 && a > 0 && upperRow) || (c < 0 && a > 0 && lowerRow) ||
               (c < 0 && a < 0 && upperRow);
    return false;
}

// A linear variable in no live row: fixed at the bound its objective
// coefficient drives it to (the pass's fixed-variable step removes it).
int32_t settleUnconstrained(VR_context *vc, Presolve *ps, int32_t x)
{
    // A missing objective gradient counts as zero, and a zero coefficient leaves x unfixed, since
    // no bound is then better than the other.
    const double g = ps->objGrad != nullptr ? ps->objGrad[x] : 0.0;
    const double lo = vc->app_xLoTight[x], up = vc->app_xUpTight[x], range = vc->opt.bndrange;
    bool atLower = false, atUpper = false;
    if (vc->obj_goal == VR_OBJGOAL_MINIMIZE) {
        // Nothing stops x in the improving direction. Feasibility of the remaining problem has not
        // been established, hence the combined return code.
        if ((g > 0 && lo <= -range) || (g < 0 && up >= range)) return presolveReportUnboundedVar(vc, ps, x, VR_RC_UNBOUNDED_OR_INFEAS);
        atLower = g > 0;
        atUpper = g < 0;
    } else if (vc->obj_goal == VR_OBJGOAL_MAXIMIZE) {
        if ((g > 0 && up >= range) || (g < 0 && lo <= -range)) return presolveReportUnboundedVar(vc, ps, x, VR_RC_UNBOUNDED_OR_INFEAS);
        atLower = g < 0;
        atUpper = g > 0;
    }
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    if (atLower) {
        // The opposite tight bound moves along with both presolve bounds, so the two sets of
        // bounds agree that x is fixed.
        vc->app_xLoPresolve[x] = vc->app_xUpPresolve[x] = vc->app_xUpTight[x] = lo;
        if (verbose)
            vrn_printf(vc, "    Fixing unconstrained linear variable at lower bound %s=%e\n", psVarLabel(vc, x).text, lo);
    } else if (atUpper) {
        vc->app_xLoPresolve[x] = vc->app_xUpPresolve[x] = vc->app_xLoTight[x] = up;
        if (verbose) vrn_printf(vc, "    Fixing unconstrained linear variable at upper bound x[%d]=%e\n", x, up);
    }
    return 0;
}

// The bounds of column singleton x that its row implies are dropped (unless
// they must stay); returns whether x is then free in effect.
bool impliedFree(VR_context *vc, Presolve *ps, int32_t x, int32_t row, double a, int32_t *bndStatus)
{
    const double range = vc->opt.bndrange;
    bool loFree = false, upFree = false;
    // Integer variables and variables whose bounds must always be honoured keep their stored
    // bounds, even when the row implies them.
    const bool keep = (vc->var_honorbnds != nullptr && vc->var_honorbnds[x] == kHonourAlways) ||
                      presolveVarIsInteger(vc, x) != 0;
    double impliedLo = -range, impliedUp = range;
    // Only a linear row can imply bounds here. For other rows x is free only if its presolve
    // bounds are already infinite.
    if (vc->con_types[row] == VR_CONTYPE_LINEAR) {
        if (vc->app_xLoPresolve[x] > -range) {
            double L = vc->app_xLoPresolve[x];
            singletonVarImpliedLoBnd(vc, ps, x, row, bndStatus, &impliedLo, a);
            if (impliedLo >= L && impliedLo > -range) {
                if (!keep && vc->presolve_arrays[x] == 0) L = vc->app_xLoPresolve[x] = -DBL_MAX;
                // A bound that was dropped is now -DBL_MAX and passes. A bound that was kept must
                // be beaten strictly: with a kept bound of 0, an implied 0 does not free x, but an
                // implied 0.5 does, because the stored bound can then never be active.
                if (impliedLo > L) {
                    loFree = true;
                    // The tight bounds keep the implied value, so that information survives when
                    // the presolve bound is dropped.
                    vc->app_xLoTight[x] = std::max(vc->app_xLoTight[x], impliedLo);
                    // This has to run before the upper side is examined, because that computation
                    // overwrites bndStatus for the same row.
                    updateBndStatus(vc, ps->rowJac, row, x, bndStatus);
                }
            }
        }
        if (vc->app_xUpPresolve[x] < range) {
            double U = vc->app_xUpPresolve[x];
            // Dropping the lower bound above cannot weaken this result, since the row sum leaves
            // out x itself.
            singletonVarImpliedUpBnd(vc, ps, x, row, bndStatus, &impliedUp, a);
            if (impliedUp <= U && impliedUp < range) {
                if (!keep && vc->var_upbnd_status[x] == 0) U = vc->app_xUpPresolve[x] = DBL_MAX;
                if (impliedUp < U) {
                    upFree = true;
                    vc->app_xUpTight[x] = std::min(vc->app_xUpTight[x], impliedUp);
                    updateBndStatus(vc, ps->rowJac, row, x, bndStatus);
                }
            }
        }
    }
    // Both sides must be open, either because no finite bound is left or because the row holds x
    // strictly inside the bound that is.
    const bool free = (vc->app_xLoPresolve[x] <= -range || loFree) && (vc->app_xUpPresolve[x] >= range || upFree);
    if (free && vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE &&
        (vc->app_xLoPresolve[x] > -range || vc->app_xUpPresolve[x] < range)) {
        vrn_printf(vc, "SINGLETON linear column %s: ", psVarLabel(vc, x).text);
        vrn_printf(vc, "implied free (dImpliedLo=%e, dImpliedUp=%e)\n", impliedLo, impliedUp);
        vrn_printf(vc, "             (xLoPresolve=%e,   xUpPresolve=%e)\n", vc->app_xLoPresolve[x],
                   vc->app_xUpPresolve[x]);
    }
    return free;
}

// Eliminates column singleton x with its row i.
void eliminateColumnSingleton(VR_context *vc, Presolve *ps, int32_t x, int32_t i, double a, double c)
{
    presolveRemoveVariable(vc, x, VAR_REMOVED_SINGLETON_COL);
    presolveRemoveConstraint(vc, i, CON_REMOVED_SINGLETON_COL);
    // The row's terms take over the objective term of x, so the objective becomes at least as
    // nonlinear as the row: a quadratic row turns a linear objective quadratic, and a general row
    // makes it general.
    if (vc->con_types[i] == VR_CONTYPE_QUADRATIC && vc->pre_obj_type == kObjLinear) vc->pre_obj_type = kObjQuadratic;
    if (vc->con_types[i] == VR_CONTYPE_GENERAL) vc->pre_obj_type = kObjGeneral;
    // This is the side the row is tight at. Equality rows take the lower value, like rows with
    // only a lower side.
    const double rhs =
        vc->con_struct_types[i] == VRN_BND_UPPER ? vc->con_implied_upbnds[i] : vc->con_implied_bnds[i];
    PSVSingVar *entry = &ps->singVar[ps->nSingVar];
    *entry = PSVSingVar{i, x, c, a, rhs, -1, 0, nullptr};
    const SparseStorage *R = ps->rowJac;
    // From the tight row, x = (rhs - rest) / a, so a coefficient r elsewhere in the row changes
    // that variable's objective coefficient by -r * c / a. With c = 3, a = 2 and r = 4 the change
    // is -6. A nonzero c also implies that objGrad exists, because the census reads zero without
    // it.
    if (c != 0.0)
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p)
            if (R->indices[p] != x) ps->objGrad[R->indices[p]] -= R->values[p] * (c / a);
    // The entry is kept only if the push returns 0; otherwise its slot is reused.
    if (PSVStackAddOperation(ps->stack, PSV_SINGLETON_VAR, ps->nSingVar, entry) == 0) ps->nSingVar += 1;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) {
        vrn_printf(vc, "    Substituting SINGLETON linear column %s ", psVarLabel(vc, x).text);
        vrn_printf(vc, "in constraint %s (type %s)\n", psConLabel(vc, i).text,
                   getConTypeString(vc->con_struct_types[i]));
    }
}

}  // namespace

// Counts the stored entries of live variables in live rows and keeps row, coefficient and
// objective coefficient only where the count is exactly one. Removed variables also end with a
// count of 0, and a stored zero still counts as an entry, so users of the census must test for
// both.
void presolveColumnCensus(VR_context *vc, Presolve *ps, PsColumnCensus census)
{
    const int32_t n = vc->num_vars;
    for (int32_t j = 0; j < n; ++j) {
        census.varCount[j] = 0;
        census.rowOf[j] = -1;
        census.coefOf[j] = 0.0;
        census.objOf[j] = 0.0;
    }
    const SparseStorage *R = ps->rowJac;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if (flagged(vc->con_removed, i)) continue;
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p) {
            const int32_t v = R->indices[p];
            if (flagged(vc->var_removed, v)) continue;
            // The first entry is noted at once, which saves a second search; the last loop
            // discards it if more entries turned up.
            if (++census.varCount[v] == 1) {
                census.rowOf[v] = i;
                census.coefOf[v] = R->values[p];
            }
        }
    }
    for (int32_t j = 0; j < n; ++j) {
        if (census.varCount[j] == 1) {
            census.objOf[j] = ps->objGrad != nullptr ? ps->objGrad[j] : 0.0;
        } else {
            census.rowOf[j] = -1;
            census.coefOf[j] = 0.0;
        }
    }
}

void singletonVarImpliedLoBnd(VR_context *vc, Presolve *ps, int32_t x, int32_t row, int32_t *bndStatus, double *out,
                              double a)
{
    *out = impliedBound(vc, ps, x, row, bndStatus, a, true);
}

void singletonVarImpliedUpBnd(VR_context *vc, Presolve *ps, int32_t x, int32_t row, int32_t *bndStatus, double *out,
                              double a)
{
    *out = impliedBound(vc, ps, x, row, bndStatus, a, false);
}

// Works from the Jacobian structure alone and ignores the removal flags. A variable without
// entries counts whether or not it is linear, one with a single entry only if it is linear, and
// mixed-integer problems report zero.
int32_t presolveCountSingletonVars(VR_context *vc)
{
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    if (verbose) vrn_printf(vc, "  ->Entering presolveCountSingletonVars...\n");
    if (vc->is_mip) return 0;
    PsScoped<int32_t> entries;
    psFresh(vc, entries.p, vc->num_vars);
    for (int64_t k = 0; k < vc->jac_nnz; ++k) ++entries.p[vc->jac_index_vars[k]];
    int32_t count = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (entries.p[j] == 0 || (entries.p[j] == 1 && presolveVarIsLinear(vc, j))) ++count;
    if (verbose && count > 0) vrn_printf(vc, "numSingletonVars=%d\n", count);
    return count;
}

// Runs the doubleton step on a new census, then visits the variables once: those in no live row
// are settled by their objective, and those in one row are eliminated with it where possible.
// varCount belongs to the caller and is refilled here.
int32_t presolveSingletonVars(VR_context *vc, Presolve *ps, int32_t pass1, const int32_t *coneVars,
                              int32_t *varCount)
{
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "  ->Entering presolveSingletonVars...\n");
    if (ps->singVar == nullptr) return 0;
    PsTimer timer(vc, PSV_TIMER_SING_VAR);
    if (!presolveAnyLinearVariable(vc)) return 0;
    const int32_t n = vc->num_vars;
    PsScoped<int32_t> rowOf, bndStatus;
    PsScoped<double> coefOf, objOf;
    psFresh(vc, rowOf.p, n);
    psFresh(vc, coefOf.p, n);
    psFresh(vc, objOf.p, n);
    psFresh(vc, bndStatus.p, n);
    const PsColumnCensus census{varCount, rowOf.p, coefOf.p, objOf.p};
    presolveColumnCensus(vc, ps, census);
    if (const int32_t rc = presolveDoubletonCons(vc, ps, pass1, coneVars, census); rc < 0) return rc;

    for (int32_t x = 0; x < n; ++x) {
        const bool cone = coneVars != nullptr && coneVars[x] != 0;
        if (varCount[x] == 0) {
            // A zero count is not proof that x is live, so the removal flag is tested as well.
            // Cone members and paired variables are tied to others outside the rows and cannot be
            // settled alone.
            if (flagged(vc->var_removed, x) || cone || !presolveVarIsLinear(vc, x) || presolveVarInPair(vc, x)) continue;
            if (const int32_t rc = settleUnconstrained(vc, ps, x)) return rc;
            continue;
        }
        if (varCount[x] != 1) continue;
        const int32_t i = rowOf.p[x];
        const double a = coefOf.p[x], c = objOf.p[x];
        // The census is not rebuilt during this loop. If two column singletons share a row,
        // eliminating the first removes the row, and the con_removed test then stops the second.
        // The test for a zero coefficient guards the later divisions by a.
        if (cone || (ps->conChanged != nullptr && ps->conChanged[i] != 0) || !presolveVarIsLinear(vc, x) ||
            presolveVarInPair(vc, x) || flagged(vc->var_removed, x) || flagged(vc->con_removed, i) || a == 0.0)
            continue;
        if (!impliedFree(vc, ps, x, i, a, bndStatus.p)) continue;
        const int32_t kind = vc->con_struct_types[i];
        // An equality is tight whatever the objective does; an inequality needs the objective to
        // push it tight. If x stays here, bounds dropped by impliedFree stay dropped, and the row
        // that implied them stays too.
        if (kind != VRN_BND_EQUAL && !objectiveTightensRow(vc->obj_goal, c, a, kind)) continue;
        // The solver problem keeps at least one variable.
        if (vc->pre_num_vars > 1) eliminateColumnSingleton(vc, ps, x, i, a, c);
    }
    return 0;
}

// Collects, for the variables eliminated by substitution, the positions of their entries in the
// user's Jacobian. A first pass counts the entries to size the lists and a second fills them.
int32_t presolveFinalizeSingletonVars(VR_context *vc, Presolve *ps)
{
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "Entering presolveFinalizeSingletonVars...\n");
    if (ps->nSingVar + ps->nSimpleSubst + ps->nSubst == 0 || ps->singVar == nullptr) return 0;
    const int32_t n = vc->num_vars;
    PsScoped<int32_t> count;
    psFresh(vc, count.p, n);
    for (int64_t k = 0; k < vc->jac_nnz; ++k) ++count.p[vc->jac_index_vars[k]];
    // The entry that eliminated each variable, by its list.
    PsScoped<int64_t *> listOf;
    // These point at the counters inside the entries themselves, so the entry arrays must not move
    // until the fill loop is done.
    PsScoped<int32_t *> fillOf;
    psFresh(vc, listOf.p, n);
    psFresh(vc, fillOf.p, n);
    // Releases the list from an earlier call before allocating, so a repeated call does not leak.
    // The counter restarts at zero because it doubles as the write position in the fill loop.
    auto give = [&](int32_t var, int64_t *&list, int32_t &fill) {
        vrn_free_nnzint(&list);
        fill = 0;
        if (count.p[var] > 0) vrn_malloc_nnzint(vc, &list, count.p[var]);
        listOf.p[var] = list;  // the newest entry of a variable wins
        fillOf.p[var] = &fill;
    };
    for (int32_t k = 0; k < ps->nSingVar; ++k) give(ps->singVar[k].xIndex, ps->singVar[k].jacPos, ps->singVar[k].nJacPos);
    for (int32_t k = 0; ps->simpleSubstitution != nullptr && k < ps->nSimpleSubst; ++k)
        give(ps->simpleSubstitution[k].var, ps->simpleSubstitution[k].jacPos, ps->simpleSubstitution[k].nJacPos);
    for (int32_t k = 0; ps->substitution != nullptr && k < ps->nSubst; ++k) {
        PSVSubstitution &e = ps->substitution[k];
        // This entry stores the whole row, and pos selects the eliminated variable within it.
        give(e.row.indices[e.pos], e.jacPos, e.nJacPos);
    }
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        const int32_t v = vc->jac_index_vars[k];
        // Positions are stored in ascending order. If the Jacobian's variables are 2, 0, 2 and
        // variable 2 was eliminated, its list becomes 0, 2 with a count of 2. Variables without a
        // list are passed over.
        if (listOf.p[v] != nullptr) listOf.p[v][(*fillOf.p[v])++] = k;
    }
    return 0;
}

// Recovers the multiplier of the row that left together with x, then undoes a doubleton linked to
// the same variable.
void postProcessSingVar(VR_context *vc, Presolve *ps, const PSVSingVar *e, double *gradLag, double *lambda)
{
    if (e == nullptr) return;
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    if (verbose)
        vrn_printf(vc, "  ->pSingVar: cIndex=%d, xIndex=%d xObjCoef=%e, xJacCoef=%e\n", e->cIndex, e->xIndex,
                   e->xObjCoef, e->xJacCoef);
    // Acts only while x is still marked as removed by this reduction, so an entry whose variable
    // has been restored or removed in another way changes nothing.
    if (vc->var_removed[e->xIndex] == 0 || vc->var_removed_how[e->xIndex] != VAR_REMOVED_SINGLETON_COL) return;
    // The column passed is empty because x had no live row other than the one it was eliminated
    // with.
    postProcessSubstitutedVar(vc, gradLag, lambda, e->cIndex, e->xIndex, SparseVector{0, nullptr, nullptr},
                              e->xObjCoef, e->xJacCoef);
    if (e->doubletonIndex < 0 || ps == nullptr || ps->doubleton == nullptr) return;
    const PSVDoubleton &d = ps->doubleton[e->doubletonIndex];
    if (verbose)
        vrn_printf(vc, "->pDoubleton: cIndex=%d, xIndexSing=%d xIndexOther=%d, bndInfo=%d\n", d.cIndex, d.xIndexSing,
                   d.xIndexOther, d.bndInfo);
    // This runs second, so it works on the gradient and multipliers that the substitution step has
    // just updated.
    postProcessDoubletonEquality(vc, gradLag, lambda, d.cIndex, d.xIndexOther, d.xIndexSing, d.lo, d.up, e->xJacCoef,
                                 d.coefOther, d.bndInfo);
}
