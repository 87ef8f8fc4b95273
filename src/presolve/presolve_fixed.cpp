// Fixed variables: every variable whose bounds coincide leaves the solver
// problem at that value; a variable fixed at a positive value takes its
// complementarity partner to 0 with it. The postsolve gives each removed
// variable the bound multiplier that zeroes its component of the gradient
// of the Lagrangian.
#include <algorithm>

#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_postsolve.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_storage.h"

namespace {

constexpr int32_t kPassBefore = -1;

// Whether removing j at its fixed value lo leaves the user's start point as
// it was, or the start-point setting allows shifting it.
bool startPointAllows(const VR_context *vc, int32_t j, double lo)
{
    if (presolveStartMayShift(vc, j)) return true;
    return vc->app_x != nullptr && equalFloats(lo, vc->app_x[j], kPresolveEqualTol) != 0;
}

// Fixes the entry's variable (or, with one solver variable left, only
// collapses its bounds) and records it.
int32_t fixAndRecord(VR_context *vc, Presolve *ps, PSVFixed *entry)
{
    const int32_t j = entry->var;
    const double v = entry->value;
    if (vc->pre_num_vars > 1) {
        if (const int32_t rc = presolveFixVariable(vc, ps, j, VAR_REMOVED_FIXED, v)) return rc;
        entry->storageOp = postSolveFinalizeOp(vc, ps->postsolveStorage);
        ps->fixed[ps->nFixed] = *entry;
        if (PSVStackAddOperation(ps->stack, PSV_FIXED_VAR, ps->nFixed, &ps->fixed[ps->nFixed]) == 0) ps->nFixed += 1;
        return 0;
    }
    // The solver problem keeps at least one variable.
    vc->app_xLoTight[j] = vc->app_xUpTight[j] = v;
    vc->app_xLoPresolve[j] = vc->app_xUpPresolve[j] = v;
    return 0;
}

// A variable at a positive value forces its complementarity partner to 0.
int32_t fixPartner(VR_context *vc, Presolve *ps, int32_t j)
{
    if (vc->num_compcons <= 0 || vc->ccon_partner == nullptr) return 0;
    const int32_t p = vc->ccon_partner[j];
    if (p < 0 || vc->var_removed[p] != 0) return 0;
    const double threshold = std::max(1e-6, std::min(vc->opt.feastol_abs, vc->feas_error_scale * vc->opt.feastol));
    if (vc->app_xLoPresolve[j] <= threshold) return 0;
    PSVFixed partner{p, 0.0, -1};
    return presolveApplyFixedVars(vc, ps, &partner);
}

}  // namespace

int32_t presolveApplyFixedVars(VR_context *vc, Presolve *ps, PSVFixed *entry)
{
    if (const int32_t rc = fixAndRecord(vc, ps, entry)) return rc;
    return fixPartner(vc, ps, entry->var);
}

int32_t presolveFixedVars(VR_context *vc, Presolve *ps, int32_t pass, const int32_t *coneVars)
{
    PsTimer timer(vc, PSV_TIMER_FIXED);
    const int32_t dbg = vc->opt.presolve_dbg;
    if (dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "  ->Entering presolveFixedVars...\n");
    const double tol = presolveEqualityTol(vc);
    const double range = vc->opt.bndrange;
    const bool reusesParent = vc->sub_reuse_setup != 0 && vc->sub_alg_forced == 0;
    for (int32_t i = 0; i < vc->num_vars; ++i) {
        const double lo = vc->app_xLoTight[i], up = vc->app_xUpTight[i];
        if (!(lo > -range && up < range) || vc->var_removed[i] != 0) continue;
        if (coneVars != nullptr && coneVars[i] != 0) continue;
        if (reusesParent && presolveVarIsInteger(vc, i)) continue;
        const bool equal = pass == kPassBefore ? equalFloats(lo, up, kPresolveEqualTol) != 0
                                               : equalFloatsLarge(lo, up, tol) != 0;
        if (!equal || !startPointAllows(vc, i, lo)) continue;
        if (dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "    Removing fixed variable %s=%g\n", psVarLabel(vc, i).text, lo);
        PSVFixed entry{i, lo, -1};
        if (const int32_t rc = presolveApplyFixedVars(vc, ps, &entry)) return rc;
    }
    for (int32_t k = 0; k < vc->num_compcons; ++k)
        if (vc->ccon_removed != nullptr && vc->ccon_removed[k] == 0 &&
            (vc->var_removed[vc->ccon_index1[k]] != 0 || vc->var_removed[vc->ccon_index2[k]] != 0))
            vc->ccon_removed[k] = 1;
    return 0;
}

void postProcessFixedVars(VR_context *vc, Presolve *ps, const PSVFixed *entry, double *gradLag, double *lambda)
{
    const int32_t j = entry->var;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "  ->pFixed: %s, val=%e, removed=%d\n", psVarLabel(vc, j).text, entry->value, vc->var_removed[j]);
    if (vc->var_removed[j] < 1) return;
    int64_t position = ps->postsolveStorage->opStart->items[entry->storageOp];
    const double g = postsolveGetStoredColGradLag(vc, ps, j, &position, lambda);
    lambda[vc->num_cons + j] = -g;
    gradLag[j] = 0.0;
    vc->var_removed[j] = 0;
}
