// Simple substitution: a linear equality a_s x_s + a_w x_w = rhs with two
// live linear variables. x_w = (rhs - a_s x_s) / a_w is replaced in the
// objective and in its other rows, its bounds become bounds of x_s, and the
// row and x_w leave the solver problem. The row never grows (x_w's entries
// merge into x_s's), so no fill-in limit applies; x_s's column may need
// room, which a rebuild between sweeps provides.
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "model/problem_checks.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_storage.h"
#include "presolve/presolve_subst_common.h"

namespace {

constexpr int32_t kSideLower = 1;
constexpr int32_t kSideUpper = 2;

bool flagged(const int32_t *a, int32_t i) { return a != nullptr && a[i] != 0; }

// The bounds x_w's bounds imply on x_s through the row; returns the bound
// information (1 lower raised, + 2 upper lowered).
int32_t transferBounds(VR_context *vc, Presolve *ps, int32_t con, int32_t s, int32_t w, double as, double aw,
                       double rhs)
{
    const double range = vc->opt.bndrange, tol = vc->opt.presolve_tol;
    const double k = as * aw;
    const bool integer = presolveVarIsInteger(vc, s) != 0;
    const double lw = vc->app_xLoPresolve[w], uw = vc->app_xUpPresolve[w];
    double L = k > 0 ? DBL_MAX : -DBL_MAX, U = k > 0 ? -DBL_MAX : DBL_MAX;
    if (lw > -range) {
        L = (lw * aw - rhs) / (-as);
        if (integer) L = std::ceil(L - tol);
    }
    if (uw < range) {
        U = (uw * aw - rhs) / (-as);
        if (integer) U = std::floor(U + tol);
    }
    const double newLo = k > 0 ? U : L, newUp = k > 0 ? L : U;
    int32_t info = 0;
    if (newLo > vc->app_xLoPresolve[s] &&
        presolveUpdatePreVarBndFromCon(vc, ps, kSideLower, s, con, as > 0 ? kSideLower : kSideUpper, newLo, as))
        info |= 1;
    if (newUp < vc->app_xUpPresolve[s] &&
        presolveUpdatePreVarBndFromCon(vc, ps, kSideUpper, s, con, as > 0 ? kSideUpper : kSideLower, newUp, as))
        info |= 2;
    return info;
}

// Replaces w by s through row i. Returns 1 when applied, 0 when the row has
// to wait (room) or is skipped (stability).
int32_t substitute(VR_context *vc, Presolve *ps, int32_t i, bool *missing)
{
    SparseStorage *R = ps->rowJac, *C = ps->colJac;
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    int32_t vars[2] = {-1, -1};
    double coefs[2] = {0.0, 0.0};
    int32_t n = 0;
    for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end && n < 2; ++p)
        if (!flagged(vc->var_removed, R->indices[p])) vars[n] = R->indices[p], coefs[n] = R->values[p], ++n;
    const double rhs = presolveSubstitutionRhs(vc, ps, i);
    // The list (g, f): on a full tie the second variable is eliminated.
    const int32_t list[2] = {vars[1], vars[0]};
    const double listCoefs[2] = {coefs[1], coefs[0]};
    const int32_t pos = chooseSubstitutedVar(vc, ps, i, 2, list, listCoefs, 0, 0, nullptr);
    if (pos < 0) return 0;
    const int32_t w = list[pos], s = list[1 - pos];
    const double aw = listCoefs[pos], as = listCoefs[1 - pos];
    if (!checkCWBufferConditions(vc, ps, i, s, w, 1)) {
        if (verbose)
            vrn_printf(vc, "    -> Impossible to apply simple substitution from %s: %s := (%g - %g * %s) / %g\n",
                       psConLabel(vc, i).text, psVarLabel(vc, w).text, rhs, as, psVarLabel(vc, s).text, aw);
        *missing = true;
        return 0;
    }
    const int32_t pair[2] = {s, w};
    const double pairCoefs[2] = {as, aw};
    if (!checkNumericalStabilityCondition(vc, ps, i, 2, pair, pairCoefs, w, aw)) {
        if (verbose)
            vrn_printf(vc, "    -> Skipped simple substitution (numerical stability): %s: %s := (%g - %g * %s) / %g\n",
                       psConLabel(vc, i).text, psVarLabel(vc, w).text, rhs, as, psVarLabel(vc, s).text, aw);
        return 0;
    }
    if (verbose)
        vrn_printf(vc, "    ->Substitution from %s: %s := (%g - %g * %s) / %g\n", psConLabel(vc, i).text,
                   psVarLabel(vc, w).text, rhs, as, psVarLabel(vc, s).text, aw);
    const int32_t info = transferBounds(vc, ps, i, s, w, as, aw, rhs);

    PSVSimpleSubstitution *e = &ps->simpleSubstitution[ps->nSimpleSubst];
    *e = PSVSimpleSubstitution{};
    e->con = i;
    e->var = w;
    e->stayVar = s;
    e->stayLo = vc->app_xLoPresolve[s];
    e->stayUp = vc->app_xUpPresolve[s];
    e->pivot = aw;
    e->objCoef = ps->objGrad[w];
    e->stayCoef = as;
    e->rhs = rhs;
    e->col = presolveGetCol(vc, ps, w, i);
    e->stayBndInfo = info;
    presolveRemoveVariable(vc, w, VAR_REMOVED_SIMPLE_SUBST);
    presolveRemoveConstraint(vc, i, CON_REMOVED_SIMPLE_SUBST);

    presolveMoveObjective(vc, ps, s, ps->objGrad[w] * (as / aw));
    const double zeroTol = vc->opt.presolveop_substitution_zero_tol;
    for (int32_t q = 0; q < e->col.n; ++q) {
        const int32_t k = e->col.indices[q];
        const double ak = e->col.values[q];
        const double delta = -(as / aw) * ak;
        if (verbose)
            vrn_printf(vc, "      Coefficient increment: %s: %s -> %g\n", psConLabel(vc, k).text, psVarLabel(vc, s).text,
                       delta);
        replace2ColsInRow(vc, R, k, w, s, delta, zeroTol);
        updateCoeffInRow(vc, C, s, k, delta, zeroTol);
        if (rhs != 0.0) presolveShiftRowBounds(vc, k, ak * (rhs / aw), false);
        ps->conChanged[k] = 1;
    }
    removeRow(C, w);
    removeRow(R, i);
    if (PSVStackAddOperation(ps->stack, PSV_SIMPLE_SUBSTITUTION, ps->nSimpleSubst, e) == 0) ps->nSimpleSubst += 1;
    return 1;
}

}  // namespace

int32_t presolveSimpleSubstitution(VR_context *vc, Presolve *ps)
{
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "  ->Entering presolveSimpleSubstitution...\n");
    if (!presolveAnyLinearVariable(vc) || ps->simpleSubstitution == nullptr) return 0;
    PsTimer timer(vc, PSV_TIMER_SIMPLE_SUBST);
    for (;;) {
        checkMissingBuffers(vc, ps);
        if (ps->rowJac->nRows == 0) return 0;
        bool missing = false;
        for (int32_t i = 0; i < vc->num_cons; ++i) {
            if (presolveSubstitutionRowLength(vc, ps, i) != 2) continue;
            // The solver problem keeps at least one variable.
            if (vc->pre_num_vars <= 1) break;
            substitute(vc, ps, i, &missing);
        }
        if (!missing) return 0;
    }
}
