// Bound strengthening: the bounds that the activity of a linear row implies
// on each of its variables, recorded so that the postsolve can move the
// multiplier of a deduced bound back onto the row; and the coefficient
// strengthening of integer variables in one-sided rows.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "presolve/presolve_activity.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_storage.h"
#include "presolve/presolve_vectors.h"

namespace {

constexpr int32_t kLinearCon = 1;
constexpr int32_t kSideLower = 1;
constexpr int32_t kSideUpper = 2;
constexpr int32_t kHonourAlways = 1;
// Coefficients smaller than this yield no bound, because dividing by them would magnify errors in
// the activity.
constexpr double kTinyCoef = 1e-6;
// Slack for rounding a deduced bound of an integer variable, so that 2.9999999 counts as 3 and is
// not cut to 2.
constexpr double kIntegerRound = 1e-6;
constexpr double kZeroCoefTol = 2.220446049250313e-16;  // 2^-52

// One side of a row: the activity that bounds it (minimum for the upper
// bound, maximum for the lower), and the row bound.
struct RowSide {
    int32_t conSide;  // kSideUpper: a x <= cUp - minAct(rest)
    // The row's upper bound for kSideUpper, its lower bound for kSideLower.
    double rhs;
    // Activity of the whole row, computed once per side before its variables are visited.
    double act;
    // Set by the activity call. restActivity recomputes an infinite activity without h only when h
    // is this variable.
    int32_t infVar;
    // Points to the array that the activity call for this side was given; it is passed on when
    // bound statuses are updated or a bound is dropped.
    const int32_t *boundUsed;
};

// Settings and counter shared by the rows of one pass, so that strengthenSide needs only the row
// and its side.
struct StrengthenRun {
    VR_context *vc;
    Presolve *ps;
    bool drop, pre;
    double minChange, maxAbs, t6;
    // Cap on ps->nStrengthenVarBnd, which may already be above 0 when the pass starts.
    int32_t limit;
    // Counts the deductions accepted in this pass, separately from the entries recorded in ps.
    int32_t tightened = 0;
};

// H's part of the activity on this side (its tight bound times a).
double contribution(const VR_context *vc, const RowSide &s, int32_t h, double a)
{
    // The least activity takes the lower bound for a positive coefficient and the upper one for a
    // negative; the greatest does the reverse. On the upper side, a = -2 with x in [1,3]
    // contributes -2 * 3 = -6.
    const bool useLower = (a > 0.0) == (s.conSide == kSideUpper);
    return a * (useLower ? vc->app_xLoTight[h] : vc->app_xUpTight[h]);
}

// The activity of the row without h, or an infinite value when it has none.
double restActivity(StrengthenRun &r, int32_t con, const RowSide &s, int32_t h, double a)
{
    VR_context *vc = r.vc;
    const double range = vc->opt.bndrange;
    const bool finite = s.conSide == kSideUpper ? s.act > -range : s.act < range;
    // Takes the share of h out of the sum, which avoids walking the row again for each variable.
    if (finite) return s.act - contribution(vc, s, h, a);
    // The infinite part is not attributed to h, so the rest is treated as infinite and no bound
    // can follow.
    if (s.infVar != h) return s.conSide == kSideUpper ? -DBL_MAX : DBL_MAX;
    int32_t none = -1;
    // An infinite share cannot be subtracted, so the activity is computed anew with h left out.
    // The result may still be infinite; the caller checks it.
    return s.conSide == kSideUpper ? presolveComputeMinActivity(vc, con, h, vc->app_xLoTight, vc->app_xUpTight,
                                                                r.ps->rowJac, nullptr, &none)
                                   : presolveComputeMaxActivity(vc, con, h, vc->app_xLoTight, vc->app_xUpTight,
                                                                r.ps->rowJac, nullptr, &none);
}

// The deductions of one side of row con. 0 or -205.
int32_t strengthenSide(StrengthenRun &r, int32_t con, const RowSide &s)
{
    VR_context *vc = r.vc;
    Presolve *ps = r.ps;
    const SparseStorage *R = ps->rowJac;
    const double range = vc->opt.bndrange;
    // s.act stays usable while bounds tighten in this loop: a deduction moves the bound of h
    // opposite to the one this side's activity used. On the upper side with a > 0, for example,
    // the activity uses the lower bound and the deduction lowers the upper one.
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t h = R->indices[p];
        const double a = R->values[p];
        if (h < 0 || vc->var_removed[h] != 0 || equalFloats(a, 0.0, kZeroCoefTol)) continue;
        const double rest = restActivity(r, con, s, h, a);
        const bool restFinite = s.conSide == kSideUpper ? rest > -range : rest < range;
        // a x <= cUp - rest (upper side) or a x >= cLo - rest (lower side):
        // the bound is an upper one when the two signs agree.
        const bool upperBound = (a > 0.0) == (s.conSide == kSideUpper);
        const bool integer = presolveVarIsInteger(vc, h) != 0;
        bool accepted = false;
        if (restFinite && ps->nStrengthenVarBnd < r.limit && std::fabs(a) >= kTinyCoef) {
            // For 2x + 3y <= 12 with y >= 1, the rest for x is 3 and l = (12 - 3) / 2 = 4.5, an
            // upper bound; an integer x gets floor(4.500001) = 4.
            double l = (s.rhs - rest) / a;
            if (std::fabs(l) <= r.maxAbs) {
                if (integer) l = upperBound ? std::floor(l + kIntegerRound) : std::ceil(l - kIntegerRound);
                // The bound must improve by more than minChange, which keeps negligible steps from
                // filling the record.
                accepted = upperBound ? vc->app_xUpTight[h] > l + r.minChange : l > vc->app_xLoTight[h] + r.minChange;
                if (accepted) {
                    ++r.tightened;
                    const int32_t side = upperBound ? kSideUpper : kSideLower;
                    if (r.pre || integer || vc->sub_reuse_setup != 0)
                        presolveUpdatePreVarBndFromCon(vc, ps, side, h, con, s.conSide, l, a);
                    else
                        presolveUpdateTightVarBndFromCon(vc, ps, side, h, con, s.conSide, l, a);
                    updateBndStatus(vc, R, con, h, s.boundUsed);
                    // Read after updateBndStatus, so that the status takes this row into account.
                    // The lower bound's status is kept in presolve_arrays, the upper one's in
                    // var_upbnd_status.
                    const int32_t status = upperBound ? vc->var_upbnd_status[h] : vc->presolve_arrays[h];
                    const double own = upperBound ? vc->app_xUpPresolve[h] : vc->app_xLoPresolve[h];
                    const bool honoured = vc->var_honorbnds != nullptr && vc->var_honorbnds[h] == kHonourAlways;
                    // Dropping is considered only for a continuous variable with a finite bound of
                    // its own, status 0 and no demand to honour its bounds, and only when the
                    // caller asked for it.
                    if (r.drop && !honoured && !integer && status == 0 && vc->sub_reuse_setup == 0 && own < DBL_MAX &&
                        own > -DBL_MAX)
                        presolveDropRedundantVarBndFromCon(vc, ps, side, h, con, s.conSide, s.boundUsed);
                }
            }
        }
        double &lo = vc->app_xLoTight[h];
        double &up = vc->app_xUpTight[h];
        // Bounds that agree within the tolerance are made identical by moving the deduced one onto
        // the other, so that rounding leaves no tiny or inverted interval. Without a deduction
        // they stay as they are.
        if (equalFloats(lo, up, r.t6)) {
            if (accepted) (upperBound ? up : lo) = upperBound ? lo : up;
        } else if (lo > up) {
            // A crossing beyond presolve_tol ends the pass with the infeasibility code; a smaller
            // one is closed up like near-equal bounds. This test also runs for variables that got
            // no new bound here.
            if (lo - up > vc->opt.presolve_tol) return presolveReportInfeasibleVarBound(vc, ps, h, lo, up);
            if (accepted) (upperBound ? up : lo) = upperBound ? lo : up;
        }
    }
    return 0;
}

}  // namespace

// Returns the number of tightened bounds, or the nonzero code of strengthenSide at once. Each
// linear row that has not been removed is tried on its finite sides.
int32_t presolveStrengthenVarBound(VR_context *vc, Presolve *ps, int32_t drop, int32_t pre)
{
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "  ->Entering presolveStrengthenVarBound...\n");
    const int32_t n = vc->num_vars, m = vc->num_cons;
    if (m == 0) return 0;
    PsTimer timer(vc, PSV_TIMER_VAR_BND);
    PsScoped<int32_t> usedMin, usedMax;
    // One array per side, reused from row to row; strengthenSide is done with its contents before
    // the next row's activity call receives the same array.
    psFresh(vc, usedMin.p, n);
    psFresh(vc, usedMax.p, n);
    StrengthenRun r{vc,
                    ps,
                    drop != 0,
                    pre != 0,
                    vc->opt.presolveop_varbnd_rel_min_change * vc->opt.feastol,
                    vc->opt.presolveop_varbnd_abs_max_val,
                    presolveEqualityTol(vc),
                    2 * n};
    for (int32_t v = 0; v < m && ps->nStrengthenVarBnd < r.limit; ++v) {
        if (vc->con_types[v] != kLinearCon || vc->con_removed[v] != 0) continue;
        const double cUp = vc->con_implied_upbnds[v], cLo = vc->con_implied_bnds[v];
        if (cUp < DBL_MAX) {
            RowSide s{kSideUpper, cUp, 0.0, -1, usedMin.p};
            s.act = presolveComputeMinActivity(vc, v, -1, vc->app_xLoTight, vc->app_xUpTight, ps->rowJac, usedMin.p,
                                               &s.infVar);
            if (const int32_t rc = strengthenSide(r, v, s)) return rc;
        }
        if (cLo > -DBL_MAX) {
            RowSide s{kSideLower, cLo, 0.0, -1, usedMax.p};
            // Computed after the upper side is finished, so this activity already sees the bounds
            // tightened there.
            s.act = presolveComputeMaxActivity(vc, v, -1, vc->app_xLoTight, vc->app_xUpTight, ps->rowJac, usedMax.p,
                                               &s.infVar);
            if (const int32_t rc = strengthenSide(r, v, s)) return rc;
        }
    }
    if (ps->nStrengthenVarBnd > 0 && vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "    ->Vorano presolve strengthened %d (%d) variable bounds.\n", ps->nStrengthenVarBnd,
                   r.tightened);
    return r.tightened;
}

void PSVStrengthenVarBndResize(VR_context *vc, Presolve *ps)
{
    // Grows by half with a minimum of 2: 0 becomes 2, then 3, 4 and 6. The minimum is needed
    // because 1.5 times 0 or 1 truncates to no growth.
    const int32_t capacity = std::max(2, static_cast<int32_t>(1.5 * ps->strengthenVarBndCapacity));
    // The new array is built before the old one is released, so an unwind here leaves the existing
    // entries in place. Pointers into the old array are invalid once this function returns.
    PSVStrengthenVarBnd *grown = PSVStrengthenVarBndConstruct(vc, capacity);
    for (int32_t k = 0; k < ps->nStrengthenVarBnd; ++k) grown[k] = ps->strengthenVarBnd[k];
    PSVStrengthenVarBndDestruct(ps->strengthenVarBnd);
    ps->strengthenVarBnd = grown;
    ps->strengthenVarBndCapacity = capacity;
}

void applyStrengthenVarBound(VR_context *vc, Presolve *ps, int32_t x, int32_t row, int32_t side, double bound,
                             double coef)
{
    if (ps->strengthenVarBnd == nullptr || ps->nStrengthenVarBnd >= ps->strengthenVarBndCapacity)
        PSVStrengthenVarBndResize(vc, ps);
    // The reference may be taken only after the resize above, which can replace the array.
    PSVStrengthenVarBnd &e = ps->strengthenVarBnd[ps->nStrengthenVarBnd];
    e = PSVStrengthenVarBnd{x, side, row, coef, bound, -1};
    // Deductions from one row in a row share its stored copy. The stack
    // holds the entry by its index: the array may have moved since.
    const PSVStack *stack = ps->stack;
    const PSVOperation *top = stack->top >= 0 ? stack->items[stack->top] : nullptr;
    // Sharing requires the previous operation on the stack to be a strengthening from the same
    // row; after any other kind of operation a new copy is stored. Deductions for two variables in
    // succession from row 7 thus carry the same rowOp.
    if (ps->nStrengthenVarBnd > 0 && top != nullptr && top->type == PSV_STRENGTHEN_VAR_BND) {
        const PSVStrengthenVarBnd &prev = ps->strengthenVarBnd[top->type_index];
        if (prev.cIndex == row && prev.rowOp >= 0) e.rowOp = prev.rowOp;
    }
    if (e.rowOp < 0) {
        postSolveStoreLinearRow(vc, ps, row);
        e.rowOp = postSolveFinalizeOp(vc, ps->postsolveStorage);
    }
    // The count advances only when the push returns 0. Otherwise the entry stays outside the
    // counted range and the next deduction overwrites it.
    if (PSVStackAddOperation(ps->stack, PSV_STRENGTHEN_VAR_BND, ps->nStrengthenVarBnd, nullptr) == 0)
        ps->nStrengthenVarBnd += 1;
}

void postProcessStrengthenVarBnd(VR_context *vc, Presolve *ps, const PSVStrengthenVarBnd *e, double *, double *lambda)
{
    if (e == nullptr) return;
    // lambda holds the m row multipliers first and the variable multipliers behind them, so that
    // of x is at m + x.
    const int32_t m = vc->num_cons, x = e->xIndex;
    const double lb = lambda[m + x];
    const bool lower = e->bndSide == -1;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "  ->%s bound update: %s from %s: %g (a=%g x=%g l=%g)\n", lower ? "Lower" : "Upper",
                   psVarLabel(vc, x).text, psConLabel(vc, e->cIndex).text, e->bound, e->coef, vc->app_x[x], lb);
    const bool maximise = vc->obj_goal == VR_OBJGOAL_MAXIMIZE;
    // Keeps the part of the multiplier whose sign belongs to the deduced side: when minimising,
    // negative for a lower bound and positive for an upper one; when maximising, the reverse. A
    // multiplier of the other sign gives 0 and is left alone.
    const double part = lower != maximise ? std::min(0.0, lb) : std::max(0.0, lb);
    const double mu = part / e->coef;
    if (mu == 0.0) return;
    // Moves the multiplier onto the row without changing the stationarity sums. With row 2x + 4y
    // and multiplier -6 on x, mu = -3: the row gets -3, x drops to 0 and y receives +12.
    lambda[e->cIndex] += mu;
    lambda[m + x] = 0.0;
    const PostSolveStorage *st = ps->postsolveStorage;
    // The stored copy begins with the pair (row, k), so the k variable pairs start at at + 1. The
    // copy also holds x, which is skipped because its multiplier has just been settled.
    const int64_t at = st->opStart->items[e->rowOp];
    const int32_t k = static_cast<int32_t>(st->value->items[at]);
    for (int32_t t = 0; t < k; ++t) {
        const int32_t v = st->index->items[at + 1 + t];
        if (v == x) continue;
        lambda[m + v] -= mu * vvalueToDouble(st->value->items[at + 1 + t]);
    }
}

namespace {

// The row of one coefficient strengthening, in the orientation sum h x <= F
// (sign +1 the row's upper side, -1 its lower side negated), with the
// oriented greatest activity.
struct OrientedRow {
    int32_t con;
    // Multiplying by sign turns either side into a "<=" row: x - y >= 2 becomes -x + y <= -2.
    double sign;
    // Bound and activity are both taken without the row's constant, so that they can be compared
    // directly.
    double F;
    // For the negated lower side this is minus the least activity of the row.
    double maxAct;
};

// One integer variable's coefficient h at position pos of the oriented row:
// when the row stays valid at h's variable's bound b (or g) with a
// coefficient moved towards 0 by d, the move and the matching change of the
// row bound are recorded. 1 when recorded.
int32_t addCoeffImprovement(VR_context *vc, Presolve *ps, OrientedRow &row, int64_t pos, int32_t x, double a,
                            double *minAct, double *maxAct, double *lo, double *up)
{
    const double tol = vc->opt.presolve_tol, range = vc->opt.bndrange;
    // Both the bound and the greatest activity must be finite, as d is a difference of them.
    // Written as a negation so that a NaN is turned away too.
    if (!(std::fabs(row.F) < range) || !(std::fabs(row.maxAct) < range)) return 0;
    // The array is not enlarged here; once it is full, further improvements are left unrecorded.
    if (ps->nStrengthenVarCoeff >= ps->strengthenVarCoeffCapacity) return 0;
    const double h = row.sign * a, g = vc->app_xLoTight[x], b = vc->app_xUpTight[x];
    double d = 0.0, newF = row.F, newH = h;
    if (h > tol && b < range) {
        const double M = row.maxAct - h * b;
        // d is the slack left at x = b - 1 with the other variables at their greatest activity M.
        // For 5x + y <= 7 with x in [0,1] and y in [0,3], M = 3 and d = 4, giving x + y <= 3: x =
        // 1 still means y <= 2, and x = 0 means y <= 3.
        d = row.F - (b - 1.0) * h - M;
        newH = h - d;
        newF = row.F - b * d;
    } else if (h < -tol && g > -range) {
        const double M = row.maxAct - h * g;
        // The mirror case measures the slack at x = g + 1. For -5x + y <= 2 with the same ranges,
        // M = 3 and d = 2 + 5 - 3 = 4, so the row becomes -x + y <= 2 and its bound stays, because
        // g is 0.
        d = row.F - (1.0 + g) * h - M;
        newH = h + d;
        newF = row.F + g * d;
    }
    // d is still 0.0 when neither case applied, that is for a coefficient within tol or an
    // infinite bound. The negated test rejects a NaN as well.
    if (!(d >= tol)) return 0;
    // Back in the row's own orientation: the new coefficient is a - coefDelta
    // and the new bound of this side cUp - rhsUpDelta (cLo - rhsLoDelta).
    const double coefDelta = a - row.sign * newH, rhsDelta = row.sign * (row.F - newF);
    PSVstrengthenVarCoeff &e = ps->strengthenVarCoeff[ps->nStrengthenVarCoeff++];
    // Stores differences, with the position in rowJac, and leaves the matrix itself unchanged. The
    // bound change goes to the side being treated and the other side gets 0.0.
    e = PSVstrengthenVarCoeff{pos, coefDelta, row.sign > 0 ? rhsDelta : 0.0, row.sign > 0 ? 0.0 : rhsDelta, row.con, x};
    // The working copies follow for the next entries of the row.
    const double aNew = a - coefDelta;
    // Replaces the old share of x by the new one. When a goes from 5 to 1 with x in [0,1], the
    // greatest activity falls by 4, from 8 to 4 in a row with y in [0,3].
    minAct[row.con] += (aNew > 0 ? aNew * g : aNew * b) - (a > 0 ? a * g : a * b);
    maxAct[row.con] += (aNew > 0 ? aNew * b : aNew * g) - (a > 0 ? a * b : a * g);
    if (row.sign > 0)
        up[row.con] -= rhsDelta;
    else
        lo[row.con] -= rhsDelta;
    row.F = newF;
    row.maxAct = row.sign > 0 ? maxAct[row.con] : -minAct[row.con];
    return 1;
}

}  // namespace

int32_t presolveStrengthenVarCoeff(VR_context *vc, Presolve *ps)
{
    const int32_t m = vc->num_cons;
    // Without integer types or without a record array there is nothing to find or no place to note
    // it.
    if (m == 0 || vc->mip_var_types == nullptr || ps->strengthenVarCoeff == nullptr) return 0;
    PsTimer timer(vc, PSV_TIMER_VAR_COEFF);
    const double range = vc->opt.bndrange;
    const SparseStorage *R = ps->rowJac;
    // Rows skipped by the loop below keep infinite activities.
    std::vector<double> minAct(static_cast<size_t>(m), -DBL_MAX), maxAct(static_cast<size_t>(m), DBL_MAX);
    // Working copies: the improvements of a row build on each other here while the implied bounds
    // in vc stay unchanged.
    std::vector<double> lo(vc->con_implied_bnds, vc->con_implied_bnds + m),
        up(vc->con_implied_upbnds, vc->con_implied_upbnds + m);
    auto oneSided = [&](int32_t i) {
        const int32_t k = vc->con_struct_types[i];
        return vc->con_types[i] == kLinearCon && k != 3 && k != 4;
    };
    for (int32_t i = 0; i < m; ++i) {
        if (!oneSided(i)) continue;
        double mn = vc->con_constants != nullptr ? vc->con_constants[i] : 0.0, mx = mn;
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p) {
            const int32_t j = R->indices[p];
            const double a = R->values[p], l = vc->app_xLoTight[j], u = vc->app_xUpTight[j];
            const double forMin = a > 0 ? l : u, forMax = a > 0 ? u : l;
            // One infinite bound fixes the sum at -DBL_MAX for the rest of the row, and the test
            // on mn stops later terms from being added to it. The greatest activity follows the
            // same pattern with DBL_MAX.
            mn = std::fabs(forMin) < range && mn > -DBL_MAX ? mn + a * forMin : -DBL_MAX;
            mx = std::fabs(forMax) < range && mx < DBL_MAX ? mx + a * forMax : DBL_MAX;
        }
        minAct[i] = mn;
        maxAct[i] = mx;
    }
    int32_t added = 0;
    for (int32_t i = 0; i < m; ++i) {
        if (!oneSided(i) || vc->con_removed[i] != 0) continue;
        const double constant = vc->con_constants != nullptr ? vc->con_constants[i] : 0.0;
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p) {
            const int32_t x = R->indices[p];
            if (vc->var_removed[x] != 0 || presolveVarIsInteger(vc, x) == 0) continue;
            const double a = R->values[p];
            // Built anew for each entry from the arrays, so it includes what earlier entries of
            // the row changed. The constant is part of the activities and comes off both values.
            OrientedRow upper{i, 1.0, up[i] - constant, maxAct[i] - constant};
            added += addCoeffImprovement(vc, ps, upper, p, x, a, minAct.data(), maxAct.data(), lo.data(), up.data());
            // The lower side is tried with both values negated. A side without a finite bound is
            // turned away by the range test in addCoeffImprovement, so no separate check is needed
            // here.
            OrientedRow lower{i, -1.0, -(lo[i] - constant), -(minAct[i] - constant)};
            added += addCoeffImprovement(vc, ps, lower, p, x, a, minAct.data(), maxAct.data(), lo.data(), up.data());
        }
    }
    return added;
}
