// Bound strengthening: the bounds that the activity of a linear row implies
// on each of its variables, recorded so that the postsolve can move the
// multiplier of a deduced bound back onto the row; and the coefficient
// strengthening of integer variables in one-sided rows.
#include <algorithm>
#include <cfloat>
#include <cmath>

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
constexpr int32_t kMaximise = 1;
constexpr double kTinyCoef = 1e-6;
constexpr double kIntegerRound = 1e-6;
constexpr double kZeroCoefTol = 2.220446049250313e-16;  // 2^-52

// One side of a row: the activity that bounds it (minimum for the upper
// bound, maximum for the lower), and the row bound.
struct RowSide {
    int32_t conSide;  // kSideUpper: a x <= cUp - minAct(rest)
    double rhs;
    double act;
    int32_t infVar;
    const int32_t *boundUsed;
};

struct StrengthenRun {
    VR_context *vc;
    Presolve *ps;
    bool drop, pre;
    double minChange, maxAbs, t6;
    int32_t limit;
    int32_t tightened = 0;
};

// H's part of the activity on this side (its tight bound times a).
double contribution(const VR_context *vc, const RowSide &s, int32_t h, double a)
{
    const bool useLower = (a > 0.0) == (s.conSide == kSideUpper);
    return a * (useLower ? vc->app_xLoTight[h] : vc->app_xUpTight[h]);
}

// The activity of the row without h, or an infinite value when it has none.
double restActivity(StrengthenRun &r, int32_t con, const RowSide &s, int32_t h, double a)
{
    VR_context *vc = r.vc;
    const double range = vc->opt.bndrange;
    const bool finite = s.conSide == kSideUpper ? s.act > -range : s.act < range;
    if (finite) return s.act - contribution(vc, s, h, a);
    if (s.infVar != h) return s.conSide == kSideUpper ? -DBL_MAX : DBL_MAX;
    int32_t none = -1;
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
            double l = (s.rhs - rest) / a;
            if (std::fabs(l) <= r.maxAbs) {
                if (integer) l = upperBound ? std::floor(l + kIntegerRound) : std::ceil(l - kIntegerRound);
                accepted = upperBound ? vc->app_xUpTight[h] > l + r.minChange : l > vc->app_xLoTight[h] + r.minChange;
                if (accepted) {
                    ++r.tightened;
                    const int32_t side = upperBound ? kSideUpper : kSideLower;
                    if (r.pre || integer || vc->sub_reuse_setup != 0)
                        presolveUpdatePreVarBndFromCon(vc, ps, side, h, con, s.conSide, l, a);
                    else
                        presolveUpdateTightVarBndFromCon(vc, ps, side, h, con, s.conSide, l, a);
                    updateBndStatus(vc, R, con, h, s.boundUsed);
                    const int32_t status = upperBound ? vc->var_upbnd_status[h] : vc->presolve_arrays[h];
                    const double own = upperBound ? vc->app_xUpPresolve[h] : vc->app_xLoPresolve[h];
                    const bool honoured = vc->var_honorbnds != nullptr && vc->var_honorbnds[h] == kHonourAlways;
                    if (r.drop && !honoured && !integer && status == 0 && vc->sub_reuse_setup == 0 && own < DBL_MAX &&
                        own > -DBL_MAX)
                        presolveDropRedundantVarBndFromCon(vc, ps, side, h, con, s.conSide, s.boundUsed);
                }
            }
        }
        double &lo = vc->app_xLoTight[h];
        double &up = vc->app_xUpTight[h];
        if (equalFloats(lo, up, r.t6)) {
            if (accepted) (upperBound ? up : lo) = upperBound ? lo : up;
        } else if (lo > up) {
            if (lo - up > vc->opt.presolve_tol) return presolveReportInfeasibleVarBound(vc, ps, h, lo, up);
            if (accepted) (upperBound ? up : lo) = upperBound ? lo : up;
        }
    }
    return 0;
}

}  // namespace

int32_t presolveStrengthenVarBound(VR_context *vc, Presolve *ps, int32_t drop, int32_t pre)
{
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "  ->Entering presolveStrengthenVarBound...\n");
    const int32_t n = vc->num_vars, m = vc->num_cons;
    if (m == 0) return 0;
    PsTimer timer(vc, PSV_TIMER_VAR_BND);
    PsScoped<int32_t> usedMin, usedMax;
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
    const int32_t capacity = std::max(2, static_cast<int32_t>(1.5 * ps->strengthenVarBndCapacity));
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
    PSVStrengthenVarBnd &e = ps->strengthenVarBnd[ps->nStrengthenVarBnd];
    e = PSVStrengthenVarBnd{x, side, row, coef, bound, -1};
    // Deductions from one row in a row share its stored copy. The stack
    // holds the entry by its index: the array may have moved since.
    const PSVStack *stack = ps->stack;
    const PSVOperation *top = stack->top >= 0 ? stack->items[stack->top] : nullptr;
    if (ps->nStrengthenVarBnd > 0 && top != nullptr && top->type == PSV_STRENGTHEN_VAR_BND) {
        const PSVStrengthenVarBnd &prev = ps->strengthenVarBnd[top->type_index];
        if (prev.cIndex == row && prev.rowOp >= 0) e.rowOp = prev.rowOp;
    }
    if (e.rowOp < 0) {
        postSolveStoreLinearRow(vc, ps, row);
        e.rowOp = postSolveFinalizeOp(vc, ps->postsolveStorage);
    }
    if (PSVStackAddOperation(ps->stack, PSV_STRENGTHEN_VAR_BND, ps->nStrengthenVarBnd, nullptr) == 0)
        ps->nStrengthenVarBnd += 1;
}

void postProcessStrengthenVarBnd(VR_context *vc, Presolve *ps, const PSVStrengthenVarBnd *e, double *, double *lambda)
{
    if (e == nullptr) return;
    const int32_t m = vc->num_cons, x = e->xIndex;
    const double lb = lambda[m + x];
    const bool lower = e->bndSide == -1;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "  ->%s bound update: %s from %s: %g (a=%g x=%g l=%g)\n", lower ? "Lower" : "Upper",
                   psVarLabel(vc, x).text, psConLabel(vc, e->cIndex).text, e->bound, e->coef, vc->app_x[x], lb);
    const bool maximise = vc->obj_goal == kMaximise;
    const double part = lower != maximise ? std::min(0.0, lb) : std::max(0.0, lb);
    const double mu = part / e->coef;
    if (mu == 0.0) return;
    lambda[e->cIndex] += mu;
    lambda[m + x] = 0.0;
    const PostSolveStorage *st = ps->postsolveStorage;
    const int64_t at = st->opStart->items[e->rowOp];
    const int32_t k = static_cast<int32_t>(st->value->items[at]);
    for (int32_t t = 0; t < k; ++t) {
        const int32_t v = st->index->items[at + 1 + t];
        if (v == x) continue;
        lambda[m + v] -= mu * vvalueToDouble(st->value->items[at + 1 + t]);
    }
}
