// Shared tests and extracts of the substitutions.
#include "presolve/presolve_subst_common.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "model/problem_checks.h"
#include "presolve/presolve_activity.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_storage.h"

namespace {

// Caps the size of single coefficients and also of rowMax * colMax / pivot, which bounds the
// change a substitution makes to a coefficient in another row.
constexpr double kStabilityLimit = 1e8;

// A null array means that nothing is flagged, so callers need not test whether the removal marks
// exist.
bool flagged(const int32_t *a, int32_t i) { return a != nullptr && a[i] != 0; }

// How many live entries of `other` (other than skip) the sorted row `row` of
// S lacks; a merge of two ascending lists.
int32_t lacking(const VR_context *vc, const SparseStorage *S, int32_t row, const int32_t *other, int32_t count,
                int32_t skip, const int32_t *liveFlags)
{
    // p only moves forward, so both lists must be ascending or entries would be counted as lacking
    // by mistake. Example: the row holds 1, 4, 7 and other is 2, 4, 9 with skip 9. Then 2 is
    // missing, 4 is found and 9 is passed over, so the result is 1.
    int32_t need = 0;
    int64_t p = S->rowRange[row].start;
    const int64_t e = S->rowRange[row].end;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t v = other[k];
        // A nonzero entry of liveFlags means leave this variable out; the fill-in check passes
        // var_removed here.
        if (v == skip || flagged(liveFlags, v)) continue;
        while (p < e && S->indices[p] < v) ++p;
        if (p < e && S->indices[p] == v) continue;
        ++need;
    }
    (void)vc;
    return need;
}

// Serves both Jacobian copies. The flags must belong to the kind of index stored in the row:
// variables for rowJac, constraints for colJac. The caller owns the vector and releases it with
// destructSparseVector or hands it on.
SparseVector extract(VR_context *vc, const SparseStorage *S, int32_t r, int32_t exclude, const int32_t *removedFlags)
{
    // The vector is sized before it is filled, so this count must apply the same two filters,
    // removedFlags and exclude, that are passed to the fill.
    int32_t n = 0;
    for (int64_t p = S->rowRange[r].start; p < S->rowRange[r].end; ++p)
        if (!flagged(removedFlags, S->indices[p]) && S->indices[p] != exclude) ++n;
    SparseVector v = constructSparseVector(vc, n);
    SparseStorageFillRow(vc, S, r, v, removedFlags, exclude);
    return v;
}

bool isContinuous(const VR_context *vc, int32_t v) { return presolveVarIsInteger(vc, v) == 0; }

}  // namespace

// The result goes stale as soon as another row is eliminated, because that removes variables and
// adds fill-in. The general substitution therefore calls this once to sort the rows and again
// right before it uses each one.
int32_t presolveSubstitutionRowLength(VR_context *vc, Presolve *ps, int32_t con)
{
    if (flagged(vc->con_removed, con) || vc->con_struct_types[con] != VRN_BND_EQUAL ||
        vc->con_types[con] != VR_CONTYPE_LINEAR)
        return -1;
    const SparseStorage *R = ps->rowJac;
    int32_t live = 0;
    bool allGiven = true;
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t v = R->indices[p];
        if (flagged(vc->var_removed, v)) continue;
        // One live variable that is nonlinear or in a pair rejects the whole row, even if another
        // variable would be the one eliminated.
        if (!presolveVarIsLinear(vc, v) || presolveVarInPair(vc, v)) return -1;
        if (vc->x_init_given == nullptr || vc->x_init_given[v] == 0) allGiven = false;
        ++live;
    }
    if (live == 0) return -1;
    // The start point is tested only if the user gave a value for each live variable of the row.
    // With one value missing the row stays a candidate.
    if (vc->no_init_x == 0 && vc->presolve_initpt_work == VR_PRESOLVE_INITPT_NOSHIFT && allGiven &&
        std::fabs(evalAppLinearConstraint(vc, ps, con) - vc->con_implied_bnds[con]) > getConFeasTol(vc, con))
        return -1;
    return live;
}

double presolveSubstitutionRhs(const VR_context *vc, const Presolve *ps, int32_t con)
{
    const SparseStorage *R = ps->rowJac;
    // For an equality, the lower bound stands for both sides. Example: 2x + 3y + 1 = 7 with y
    // removed as fixed at 2 gives 7 - 1 - 3 * 2 = 0, which leaves 2x = 0.
    double rhs = vc->con_implied_bnds[con] - (vc->con_constants != nullptr ? vc->con_constants[con] : 0.0);
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t v = R->indices[p];
        // The lower presolve bound holds the value of a fixed variable. Variables removed in
        // another way have no such value and contribute nothing.
        if (flagged(vc->var_removed, v) && presolveVarFixedKind(vc->var_removed_how[v]))
            rhs -= R->values[p] * vc->app_xLoPresolve[v];
    }
    return rhs;
}

double evalAppLinearConstraint(VR_context *vc, Presolve *ps, int32_t con)
{
    const SparseStorage *R = ps->rowJac;
    // Constant and fixed variables are treated as in presolveSubstitutionRhs, but here they are
    // added, so the result compares directly with the row's bound.
    double f = vc->con_constants != nullptr ? vc->con_constants[con] : 0.0;
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t v = R->indices[p];
        if (!flagged(vc->var_removed, v))
            f += R->values[p] * vc->app_x[v];
        else if (presolveVarFixedKind(vc->var_removed_how[v]))
            f += R->values[p] * vc->app_xLoPresolve[v];
    }
    return f;
}

SparseVector presolveGetRow(VR_context *vc, Presolve *ps, int32_t con, int32_t exclude)
{
    // An exclude of -1 drops nothing, since it matches no index. Whether con itself is still live
    // is not tested.
    return extract(vc, ps->rowJac, con, exclude, vc->var_removed);
}

SparseVector presolveGetCol(VR_context *vc, Presolve *ps, int32_t var, int32_t exclude)
{
    // The elimination takes this extract before it marks var and its row as removed, and passes
    // that row as exclude, so the result lists just the other rows to update.
    return extract(vc, ps->colJac, var, exclude, vc->con_removed);
}

int32_t getVarNbConstraints(VR_context *vc, const SparseStorage *C, int32_t var, int32_t exclude)
{
    int32_t n = 0;
    for (int64_t q = C->rowRange[var].start; q < C->rowRange[var].end; ++q)
        if (!flagged(vc->con_removed, C->indices[q]) && C->indices[q] != exclude) ++n;
    return n;
}

int32_t checkNumericalStabilityCondition(VR_context *vc, Presolve *ps, int32_t con, int32_t count,
                                         const int32_t *vars, const double *coefs, int32_t var, double pivot)
{
    double rowMax = 0.0, colMax = 0.0;
    // The pivot is left out of the maximum, otherwise it would be compared with itself.
    for (int32_t k = 0; k < count; ++k)
        if (vars[k] != var) rowMax = std::max(rowMax, std::fabs(coefs[k]));
    const SparseStorage *C = ps->colJac;
    for (int64_t q = C->rowRange[var].start; q < C->rowRange[var].end; ++q)
        if (C->indices[q] != con && !flagged(vc->con_removed, C->indices[q]))
            colMax = std::max(colMax, std::fabs(C->values[q]));
    const double p = std::fabs(pivot);
    // A zero pivot (a stored zero coefficient) defines nothing: with an
    // empty column the ratio tests alone would let it through.
    if (!(p > 0.0)) return 0;
    // The product catches growth that the single sizes hide. With rowMax = colMax = 1e3 and pivot
    // 1e-3, each number is harmless, but an updated coefficient could reach 1e9, so the pivot is
    // refused.
    if (p > kStabilityLimit || rowMax > kStabilityLimit || colMax > kStabilityLimit ||
        std::fabs(rowMax * colMax / pivot) > kStabilityLimit)
        return 0;
    const double tol = vc->opt.presolveop_substitution_tol;
    // Passing one of the two ratio tests is enough. With tol 0.1, pivot 1, rowMax 100 and colMax
    // 5, the row test fails (1 < 10) but the column test holds (1 >= 0.5). If var has no other
    // live constraint, colMax is 0 and the second test holds for any pivot that got this far.
    return p >= rowMax * tol || p >= colMax * tol ? 1 : 0;
}

int32_t checkCWBufferConditions(VR_context *vc, Presolve *ps, int32_t con, int32_t target, int32_t var,
                                int32_t request)
{
    const SparseStorage *C = ps->colJac;
    // var's live constraints other than con, as an ascending list.
    int32_t need = 0;
    // The same forward merge as in lacking, over two columns that must be ascending. Example: var
    // is in constraints 1, 3, 5, con is 1 and target is in 1, 3. Then 3 is found and 5 is not, so
    // one free place is needed.
    int64_t p = C->rowRange[target].start;
    const int64_t e = C->rowRange[target].end;
    for (int64_t q = C->rowRange[var].start; q < C->rowRange[var].end; ++q) {
        const int32_t k = C->indices[q];
        if (k == con || flagged(vc->con_removed, k)) continue;
        while (p < e && C->indices[p] < k) ++p;
        if (p < e && C->indices[p] == k) continue;
        ++need;
    }
    if (getBufferSize(C, target) >= need) return 1;
    // The request names the full number of places needed, not the shortfall. The caller must skip
    // the row for now and try again after checkMissingBuffers has run.
    if (request) setMissingColBuffer(vc, ps, target, need);
    return 0;
}

int32_t checkRWBufferFillInConditions(VR_context *vc, Presolve *ps, int32_t con, int32_t var, int32_t count,
                                      const int32_t *vars, int32_t request)
{
    const SparseStorage *C = ps->colJac, *R = ps->rowJac;
    const int32_t limit = vc->opt.presolveop_substitution_fillin;
    int32_t sum = 0;
    bool ok = true;
    for (int64_t q = C->rowRange[var].start; q < C->rowRange[var].end; ++q) {
        const int32_t k = C->indices[q];
        if (k == con || flagged(vc->con_removed, k)) continue;
        const int32_t need = lacking(vc, R, k, vars, count, var, vc->var_removed);
        // Without request the buffers are not looked at, and the answer depends on the fill-in
        // limit alone. chooseSubstitutedVar uses it that way, so a row short of room can still be
        // chosen and have its room requested afterwards.
        if (request && getBufferSize(R, k) < need) {
            setMissingRowBuffer(vc, ps, k, need);
            ok = false;
        }
        sum += need;
        // The limit applies to the sum over the rows, not to each one: two rows lacking 2 and 3
        // entries pass with a limit of 5 and fail with 4.
        if (sum > limit) return 0;
    }
    return ok ? 1 : 0;
}

void getLinVarImpliedBounds(VR_context *vc, Presolve *ps, int32_t var, double *impliedLo, double *impliedUp,
                            int32_t *loCon, int32_t *loSide, int32_t *upCon, int32_t *upSide)
{
    const double range = vc->opt.bndrange;
    // The search starts from the infinite range, so a side that no row tightens stays at -range or
    // range with row -1 and side 0.
    double lo = -range, up = range;
    int32_t lc = -1, ls = 0, uc = -1, us = 0;
    const SparseStorage *C = ps->colJac;
    for (int64_t q = C->rowRange[var].start; q < C->rowRange[var].end; ++q) {
        const int32_t k = C->indices[q];
        const double a = C->values[q];
        // A stored zero coefficient implies nothing and would be a division by zero below.
        if (flagged(vc->con_removed, k) || vc->con_types[k] != VR_CONTYPE_LINEAR || a == 0.0) continue;
        const RowActivity &act = ps->rowActivity[k];
        // From the row's upper bound: the least activity of the others.
        if (vc->con_implied_upbnds[k] < range) {
            // Keeps this value when some other variable makes the least activity infinite; the row
            // then implies nothing from this side.
            double rest = -DBL_MAX;
            if (act.minAct > -range) {
                // The cached activity includes var's own term at its tight bound, so taking that
                // term out leaves the others without a pass over the row. This holds only while
                // rowActivity matches the tight bounds and coefficients, which is why an
                // elimination recomputes each row it changes.
                rest = act.minAct - (a > 0 ? a * vc->app_xLoTight[var] : a * vc->app_xUpTight[var]);
            } else if (act.minInfVar == var) {
                // Here var itself is the recorded source of the infinite activity. Subtracting its
                // term would be meaningless, so the activity is summed again without it.
                int32_t unused = -1;
                rest = presolveComputeMinActivity(vc, k, var, vc->app_xLoTight, vc->app_xUpTight, ps->rowJac, nullptr,
                                                  &unused);
            }
            if (rest > -range) {
                // Example: x + 2y <= 10 with x >= 0 and y >= 1 has least activity 2, and 2 without
                // x, so x <= (10 - 2) / 1 = 8. A negative coefficient turns the inequality round:
                // -x + y <= 3 with y >= 1 gives x >= (3 - 1) / -1 = -2.
                const double t = (vc->con_implied_upbnds[k] - rest) / a;
                // The strict comparison keeps the first row found when several imply the same
                // bound.
                if (a > 0 && t < up) up = t, uc = k, us = -1;
                if (a < 0 && t > lo) lo = t, lc = k, ls = -1;
            }
        }
        // From the row's lower bound: the greatest activity of the others.
        if (vc->con_implied_bnds[k] > -range) {
            double rest = DBL_MAX;
            if (act.maxAct < range) {
                rest = act.maxAct - (a > 0 ? a * vc->app_xUpTight[var] : a * vc->app_xLoTight[var]);
            } else if (act.maxInfVar == var) {
                int32_t unused = -1;
                rest = presolveComputeMaxActivity(vc, k, var, vc->app_xLoTight, vc->app_xUpTight, ps->rowJac, nullptr,
                                                  &unused);
            }
            if (rest < range) {
                const double t = (vc->con_implied_bnds[k] - rest) / a;
                if (a > 0 && t > lo) lo = t, lc = k, ls = 1;
                if (a < 0 && t < up) up = t, uc = k, us = 1;
            }
        }
    }
    *impliedLo = lo;
    *impliedUp = up;
    // The row and side pointers go together: a caller that passes loCon must pass loSide too, and
    // likewise for the upper pair.
    if (loCon != nullptr) *loCon = lc, *loSide = ls;
    if (upCon != nullptr) *upCon = uc, *upSide = us;
}

int32_t isLinVarImpliedFree(VR_context *vc, Presolve *ps, int32_t var)
{
    const double range = vc->opt.bndrange;
    const double L = vc->app_xLoPresolve[var], U = vc->app_xUpPresolve[var];
    if (L <= -range && U >= range) return 1;
    double lo = -range, up = range;
    getLinVarImpliedBounds(vc, ps, var, &lo, &up, nullptr, nullptr, nullptr, nullptr);
    // There is no tolerance: the implied bound must reach the presolve bound. With L = 0, an
    // implied lower bound of 0 passes and one of -1e-9 does not.
    if (L > -range && L > lo) return 0;
    if (U < range && U < up) return 0;
    return 1;
}

void forceImpactingTightBoundOneRow(VR_context *vc, Presolve *ps, int32_t var, int32_t con, int32_t side)
{
    const SparseStorage *R = ps->rowJac;
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t v = R->indices[p];
        const double a = R->values[p];
        if (v == var || flagged(vc->var_removed, v)) continue;
        // Only the bounds that entered the activity are taken over. Side -1 used the least
        // activity, which takes lower bounds where a > 0 and upper bounds where a < 0; side 1 is
        // the reverse. If x <= 8 came from x + 2y <= 10 with a tight y >= 1 but a presolve bound y
        // >= 0, then y must become >= 1, or y = 0 would let x reach 10 once its own bound is gone.
        if (((a > 0 && side == -1) || (a < 0 && side == 1)) && vc->app_xLoTight[v] > vc->app_xLoPresolve[v]) {
            if (verbose)
                vrn_printf(vc, "      Inf raised: %s: %g -> %g (from previous deduction)\n", psVarLabel(vc, v).text,
                           vc->app_xLoPresolve[v], vc->app_xLoTight[v]);
            vc->app_xLoPresolve[v] = vc->app_xLoTight[v];
        }
        if (((a > 0 && side == 1) || (a < 0 && side == -1)) && vc->app_xUpTight[v] < vc->app_xUpPresolve[v]) {
            if (verbose)
                vrn_printf(vc, "      Sup lowered: %s: %g -> %g (from previous deduction)\n", psVarLabel(vc, v).text,
                           vc->app_xUpPresolve[v], vc->app_xUpTight[v]);
            vc->app_xUpPresolve[v] = vc->app_xUpTight[v];
        }
    }
}

int32_t chooseSubstitutedVar(VR_context *vc, Presolve *ps, int32_t con, int32_t count, const int32_t *vars,
                             const double *coefs, int32_t checkImpliedFree, int32_t checkFillIn, int32_t *notFree)
{
    if (count <= 0) {
        ps->nNoImpliedFree += 1;
        return -1;
    }
    bool someFree = false;
    auto fillInOk = [&](int32_t k) {
        return !checkFillIn || checkRWBufferFillInConditions(vc, ps, con, vars[k], count, vars, 0) != 0;
    };
    int32_t best = -1;
    for (int32_t k = 0; k < count && best < 0; ++k) {
        if (checkImpliedFree) {
            // A variable that failed once is not tested again as long as the caller keeps the same
            // array. presolveSubstitution sets it up once, ahead of its sweeps.
            if (notFree != nullptr && notFree[vars[k]] != 0) continue;
            if (!isLinVarImpliedFree(vc, ps, vars[k])) {
                if (notFree != nullptr) notFree[vars[k]] = 1;
                continue;
            }
            // Separates the two reasons for failure counted below: with an implied-free candidate
            // present, only the fill-in can have stopped the choice.
            someFree = true;
        }
        if (fillInOk(k)) best = k;
    }
    if (best < 0) {
        if (someFree)
            ps->nTooLargeFillin += 1;
        else
            ps->nNoImpliedFree += 1;
        return -1;
    }
    const SparseStorage *C = ps->colJac;
    // Stability only ranks continuous candidates here. The position returned may still fail the
    // test, so the caller has to repeat it before eliminating.
    auto stable = [&](int32_t k) {
        return checkNumericalStabilityCondition(vc, ps, con, count, vars, coefs, vars[k], coefs[k]) != 0;
    };
    for (int32_t d = best + 1; d < count; ++d) {
        if (checkImpliedFree && !isLinVarImpliedFree(vc, ps, vars[d])) continue;
        if (!fillInOk(d)) continue;
        const int32_t b = best;
        const bool bInt = !isContinuous(vc, vars[b]), dInt = !isContinuous(vc, vars[d]);
        // A continuous variable beats an integer one regardless of coefficients and counts.
        if (bInt != dInt) {
            if (bInt) best = d;
            continue;
        }
        if (bInt) {
            // Between two integer variables the smaller absolute coefficient wins, and only equal
            // ones go on to the tie-breaks.
            const double cb = std::fabs(coefs[b]), cd = std::fabs(coefs[d]);
            if (cd < cb) best = d;
            if (cd != cb) continue;
        } else {
            const bool sb = stable(b), sd = stable(d);
            if (sd && !sb) best = d;
            if (sd != sb) continue;
        }
        // Fewer live constraints wins; then a zero objective coefficient.
        const int32_t nb = getVarNbConstraints(vc, C, vars[b], -1), nd = getVarNbConstraints(vc, C, vars[d], -1);
        if (nd < nb)
            best = d;
        else if (nd == nb && ps->objGrad[vars[b]] != 0.0 && ps->objGrad[vars[d]] == 0.0)
            best = d;
    }
    return best;
}

void presolveShiftRowBounds(VR_context *vc, int32_t k, double shift, bool exponent)
{
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    const int32_t kind = vc->con_struct_types[k];
    // An equality is shifted here and again below, so its two sides stay equal. Example: 3x + y <=
    // 12 with x := (6 - ...) / 2 gets shift 3 * (6 / 2) = 9, and the upper bound becomes 3.
    if (kind == VRN_BND_LOWER || kind == VRN_BND_RANGE || kind == VRN_BND_EQUAL) {
        if (verbose)
            vrn_printf(vc, exponent ? "      LHS update: %s: %e -> %e\n" : "      LHS update: %s: %g -> %g\n",
                       psConLabel(vc, k).text, vc->con_implied_bnds[k], vc->con_implied_bnds[k] - shift);
        vc->con_implied_bnds[k] -= shift;
    }
    if (kind == VRN_BND_UPPER || kind == VRN_BND_RANGE || kind == VRN_BND_EQUAL) {
        if (verbose)
            vrn_printf(vc, exponent ? "      RHS update: %s: %e -> %e\n" : "      RHS update: %s: %g -> %g\n",
                       psConLabel(vc, k).text, vc->con_implied_upbnds[k], vc->con_implied_upbnds[k] - shift);
        vc->con_implied_upbnds[k] -= shift;
    }
}

void presolveMoveObjective(VR_context *vc, Presolve *ps, int32_t v, double amount)
{
    const double old = ps->objGrad[v];
    // Example: x costs 4 and x := (rhs - 3v) / 2, so amount is (3 / 2) * 4 = 6 and a cost of 5 on
    // v becomes -1. The constant part 4 * rhs / 2 is not added here; the substitution entry keeps
    // objCoef and rhs.
    ps->objGrad[v] -= amount;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE && ps->objGrad[v] != old)
        vrn_printf(vc, "      Objective update: %s: %g -> %g\n", psVarLabel(vc, v).text, old, ps->objGrad[v]);
}
