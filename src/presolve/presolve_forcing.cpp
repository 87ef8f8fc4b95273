// Forcing and implied free constraints. The activity bounds of a linear row
// over the current variable bounds prove it infeasible, or show that it can
// reach one of its bounds only with every variable at a bound (a forcing
// row: the variables are fixed there and the row leaves), or that a row
// bound can never be violated (the bound is dropped; a row left without
// finite bounds leaves as implied free). The postsolve rebuilds the
// multiplier of a forcing row and the bound multipliers of the variables it
// fixed.
#include <algorithm>
#include <cfloat>

#include "core/context.h"
#include "core/output.h"
#include "model/problem_checks.h"
#include "core/util_compare.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_postsolve.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_storage.h"

namespace {

struct Activity {
    double lo, up;
    bool allowed;  // no variable with a complementarity partner or in a cone
};

Activity rowActivity(const VR_context *vc, const SparseStorage *R, int32_t con, const int32_t *coneVars)
{
    const double range = vc->opt.bndrange;
    const double constant = vc->con_constants != nullptr ? vc->con_constants[con] : 0.0;
    Activity a{constant, constant, true};
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t j = R->indices[p];
        const double c = R->values[p];
        if ((vc->num_compcons > 0 && vc->ccon_partner != nullptr && vc->ccon_partner[j] >= 0) ||
            (coneVars != nullptr && coneVars[j] != 0))
            a.allowed = false;
        if (c == 0.0) continue;
        const double lo = vc->app_xLoPresolve[j], up = vc->app_xUpPresolve[j];
        const double forLo = c > 0 ? lo : up, forUp = c > 0 ? up : lo;
        // A bound counts only when finite on both sides: an infinite upper
        // bound taken by a negative coefficient must not overflow the least
        // activity (and the other way round).
        if (forLo > -range && forLo < range && a.lo > -range)
            a.lo += c * forLo;
        else
            a.lo = -DBL_MAX;
        if (forUp < range && forUp > -range && a.up < range)
            a.up += c * forUp;
        else
            a.up = DBL_MAX;
    }
    return a;
}

int32_t reportInfeasible(VR_context *vc, Presolve *ps, int32_t con, double violation)
{
    if (vc->con_names != nullptr && vc->con_names[con] != nullptr)
        vrn_printf(vc, "Vorano presolver has deduced that constraint %s cannot be satisfied.\n", vc->con_names[con]);
    else
        vrn_printf(vc, "Vorano presolver has deduced that constraint c[%d] cannot be satisfied.\n", con);
    presolveSetError(ps, PSV_ERROR_CONSTRAINT, con, VR_RC_INFEAS_CON_BOUNDS, violation);
    return VR_RC_INFEAS_CON_BOUNDS;
}

// Linear rows that the fixing left without variables are tested and removed.
int32_t removeEmptiedRows(VR_context *vc, Presolve *ps, int32_t *conTerms, int32_t *removed)
{
    presolveCountCTerms(vc, ps, conTerms);
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if (conTerms[i] != 0 || vc->con_removed[i] != 0) continue;
        if (vc->con_types[i] > VR_CONTYPE_LINEAR) {
            if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
                vrn_printf(vc, "TBD: FOUND EMPTY NONLINEAR CONSTRAINT - CHECK FEASIBILTY!\n");
            continue;
        }
        if (vc->con_types[i] != VR_CONTYPE_LINEAR) continue;
        if (const int32_t rc = presolveRemoveEmptyConstraint(vc, ps, i)) return rc;
        *removed += 1;
    }
    return 0;
}

}  // namespace

int32_t presolveApplyForcingCons(VR_context *vc, Presolve *ps, PSVForcing *entry)
{
    const int32_t con = entry->con, kind = entry->kind;
    const bool forcing = kind == CON_REMOVED_FORCING_LO || kind == CON_REMOVED_FORCING_UP;
    PSVForcing *stored = &ps->forcing[ps->nForcing];
    *stored = *entry;
    stored->storageOp = -1;
    if (PSVStackAddOperation(ps->stack, PSV_FORCING_CON, ps->nForcing, stored) == 0) ps->nForcing += 1;
    if (forcing) postSolveStoreLinearRow(vc, ps, con);
    presolveRemoveConstraint(vc, con, kind);
    if (!forcing) return 0;
    const SparseStorage *R = ps->rowJac;
    const int32_t dbg = vc->opt.presolve_dbg;
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t j = R->indices[p];
        const double a = R->values[p];
        if (vc->var_removed[j] != 0 || a == 0.0) continue;
        // Forcing at the lower bound takes every variable to the bound that
        // maximises the activity; at the upper bound, to the one that
        // minimises it.
        const bool toUpper = (kind == CON_REMOVED_FORCING_LO) == (a > 0);
        const double b = toUpper ? vc->app_xUpPresolve[j] : vc->app_xLoPresolve[j];
        if (vc->pre_num_vars >= 2) {
            if (dbg >= VR_PRESOLVEDBG_VERBOSE)
                vrn_printf(vc, toUpper ? "      Forcing variable %s at up=%g\n" : "      Forcing variable %s at lo=%g\n",
                           psVarLabel(vc, j).text, b);
            if (const int32_t rc = presolveFixVariable(vc, ps, j, VAR_REMOVED_FORCING, b)) return rc;
        } else {
            postSolveStoreCol(vc, ps, j);
        }
        vc->app_xLoPresolve[j] = vc->app_xUpPresolve[j] = b;
    }
    stored->storageOp = postSolveFinalizeOp(vc, ps->postsolveStorage);
    entry->storageOp = stored->storageOp;
    return 0;
}

int32_t presolveForcingCons(VR_context *vc, Presolve *ps, const int32_t *coneVars, int32_t *conTerms,
                            double *conLoForcing, double *conUpForcing)
{
    const int32_t dbg = vc->opt.presolve_dbg;
    if (dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "  ->Entering presolveForcingCons...\n");
    if (vc->num_cons == 0 || ps == nullptr) return 0;
    PsTimer timer(vc, PSV_TIMER_FORCING);
    const double range = vc->opt.bndrange, t = vc->opt.presolve_tol, ftol = presolveEqualityTol(vc);
    const SparseStorage *R = ps->rowJac;
    int32_t forcingRows = 0, freeRows = 0, emptied = 0;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        double &actLo = conLoForcing[i], &actUp = conUpForcing[i];
        if (vc->con_types[i] != VR_CONTYPE_LINEAR || vc->con_removed[i] != 0) {
            actLo = -DBL_MAX;
            actUp = DBL_MAX;
            continue;
        }
        const Activity act = rowActivity(vc, R, i, coneVars);
        actLo = act.lo;
        actUp = act.up;
        const double L = vc->con_implied_bnds[i], U = vc->con_implied_upbnds[i];
        if (actUp < L - t) return reportInfeasible(vc, ps, i, L - actUp);
        if (actLo > U + t) return reportInfeasible(vc, ps, i, actLo - U);
        // A row bound that the activity reaches only at its extreme forces
        // every variable of the row.
        const bool atLower = L > -range && actUp < range && equalFloats(actUp, L, ftol) != 0 && act.allowed;
        const bool atUpper =
            !atLower && U < range && actLo > -range && equalFloats(actLo, U, ftol) != 0 && act.allowed;
        if (atLower || atUpper) {
            if (dbg >= VR_PRESOLVEDBG_VERBOSE) {
                vrn_printf(vc, "Presolve detected forcing constraint %s at %s bound...\n", psConLabel(vc, i).text,
                           atLower ? "lower" : "upper");
                vrn_printf(vc, atLower ? "   daCLoBnd[%d]=%e, daCUpBnd[%d]=%e, cUpImplied[%d]=%e\n"
                                       : "   daCLoBnd[%d]=%e, daCUpBnd[%d]=%e, cLoImplied[%d]=%e\n",
                           i, L, i, U, i, atLower ? actUp : actLo);
            }
            PSVForcing entry{i, atLower ? CON_REMOVED_FORCING_LO : CON_REMOVED_FORCING_UP, -1};
            if (const int32_t rc = presolveApplyForcingCons(vc, ps, &entry)) return rc;
            if (atLower)
                vc->con_implied_upbnds[i] = L;
            else
                vc->con_implied_bnds[i] = U;
            ++forcingRows;
            continue;
        }
        // Row bounds the activity can never violate are dropped.
        if (actUp <= U) vc->con_implied_upbnds[i] = DBL_MAX;
        if (actLo >= L) vc->con_implied_bnds[i] = -DBL_MAX;
        if (vc->con_implied_bnds[i] <= -range && vc->con_implied_upbnds[i] >= range && vc->con_removed[i] == 0) {
            if (dbg >= VR_PRESOLVEDBG_VERBOSE)
                vrn_printf(vc, "    Removing implied free constraint %s\n", psConLabel(vc, i).text);
            PSVForcing entry{i, CON_REMOVED_FORCING_FREE, -1};
            if (const int32_t rc = presolveApplyForcingCons(vc, ps, &entry)) return rc;
            ++freeRows;
        }
    }
    if (forcingRows > 0)
        if (const int32_t rc = removeEmptiedRows(vc, ps, conTerms, &emptied)) return rc;
    return forcingRows + freeRows + emptied;
}

void postProcessForcing(VR_context *vc, const PSVForcing *e, double *gradLag, double *lambda)
{
    const int32_t con = e->con, m = vc->num_cons;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "  ->Forcing: cIndex=%d, bndType=%d\n", con, e->kind);
    if (vc->con_removed[con] != 1) {
        lambda[con] = 0.0;
        return;
    }
    if (e->kind == CON_REMOVED_FORCING_FREE || e->storageOp < 0) {
        lambda[con] = 0.0;
        vc->con_removed[con] = 0;
        return;
    }
    Presolve *ps = vc->presolver;
    const PostSolveStorage *st = ps->postsolveStorage;
    int64_t position = st->opStart->items[e->storageOp];
    const int32_t k = static_cast<int32_t>(st->value->items[position]);
    ++position;
    const int64_t rowAt = position;
    position += k;
    // The multiplier that makes every forced variable's bound multiplier
    // take the sign of the bound it sits at: for a minimised objective, at
    // most every ratio -g/a for a row at its lower bound and at least every
    // ratio for one at its upper bound (the other way round when
    // maximising); an inequality row also keeps the sign of its active side.
    const double s = vc->obj_goal == VR_OBJGOAL_MINIMIZE ? 1.0 : -1.0;
    const bool takeMin = (e->kind == CON_REMOVED_FORCING_LO) == (vc->obj_goal == VR_OBJGOAL_MINIMIZE);
    const bool equality = vc->con_struct_types != nullptr && vc->con_struct_types[con] == VRN_BND_EQUAL;
    double mu = 0.0;
    if (equality) mu = e->kind == CON_REMOVED_FORCING_LO ? s * DBL_MAX : -s * DBL_MAX;
    if (k > 0) lambda[con] = 0.0;
    PsScoped<double> g;
    psFresh(vc, g.p, k);
    // Entries of coefficient 0 forced nothing and have no column record.
    int32_t ratios = 0;
    for (int32_t t = 0; t < k; ++t) {
        const int32_t v = st->index->items[rowAt + t];
        const double a = vvalueToDouble(st->value->items[rowAt + t]);
        if (a == 0.0) continue;
        lambda[m + v] = 0.0;
        g.p[t] = postsolveGetStoredColGradLag(vc, ps, v, &position, lambda);
        gradLag[v] = g.p[t];
        const double r = -g.p[t] / a;
        mu = takeMin ? std::min(mu, r) : std::max(mu, r);
        ++ratios;
    }
    // An equality row without a ratio to bound it keeps 0, not the
    // infinite start.
    if (ratios == 0) mu = 0.0;
    lambda[con] = mu;
    // Every forced variable, also one kept in the solver problem because it
    // was the last one, gets the bound multiplier of the split.
    for (int32_t t = 0; t < k; ++t) {
        const int32_t v = st->index->items[rowAt + t];
        const double a = vvalueToDouble(st->value->items[rowAt + t]);
        if (a == 0.0) continue;
        vc->var_removed[v] = 0;
        lambda[m + v] = -g.p[t] - mu * a;
        gradLag[v] = 0.0;
    }
    vc->con_removed[con] = 0;
}
