// Complementarity singletons: a linear column singleton x_s of a
// complementarity pair in a doubleton equality a_s x_s + x_o + k = b whose
// partner x_o's user bounds pin x_s to one value leaves the solver problem
// at that value in the first pass, while the row stays; a strictly
// positive value fixes its partner at 0. Its value is recomputed from the
// row at the start of every solve.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_transform.h"

namespace {

bool flagged(const int32_t *a, int32_t i) { return a != nullptr && a[i] != 0; }

int32_t reportPinnedOutside(VR_context *vc, Presolve *ps, int32_t xs, double lo, double v)
{
    presolvePrintInfeasibleVar(vc, xs);
    double violation;
    if (v < vc->app_xLoBnds[xs] - vc->opt.presolve_tol) {
        vrn_printf(vc, "       deduced upper bound = %24.14e is less than\n", v);
        vrn_printf(vc, "       lower bound = %24.14e\n", vc->app_xLoBnds[xs]);
        violation = vc->app_xLoBnds[xs] - v;
    } else {
        vrn_printf(vc, "       deduced lower bound = %24.14e is greater than\n", lo);
        vrn_printf(vc, "       upper bound = %24.14e\n", vc->app_xUpBnds[xs]);
        violation = lo - vc->app_xUpBnds[xs];
    }
    presolveSetError(ps, PSV_ERROR_VARIABLE, xs, VR_RC_INFEAS_VAR_BOUNDS, violation);
    return VR_RC_INFEAS_VAR_BOUNDS;
}

}  // namespace

int32_t presolveMpecSingleton(VR_context *vc, Presolve *ps, int32_t i, int32_t xs, int32_t xo, double as, double ao,
                              const PsColumnCensus &census)
{
    if (ao != 1.0 || vc->var_removed_how[xo] != 0) return 0;
    const double cLo = vc->con_implied_bnds[i];
    const double k = vc->con_constants != nullptr ? vc->con_constants[i] : 0.0;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) {
        vrn_printf(vc, "      Found a singleton comp variable %s in doubleton equality %s: ", psVarLabel(vc, xs).text,
                   psConLabel(vc, i).text);
        vrn_printf(vc, "%g*%s + %g*%s + %g = %g\n", as, psVarLabel(vc, xs).text, ao, psVarLabel(vc, xo).text, k, cLo);
        vrn_printf(vc, "        (%s in [%g, %g], objcoeff=%g) \t (%s in [%g, %g])\n", psVarLabel(vc, xs).text,
                   vc->app_xLoBnds[xs], vc->app_xUpBnds[xs], census.objOf[xs], psVarLabel(vc, xo).text,
                   vc->app_xLoBnds[xo], vc->app_xUpBnds[xo]);
    }
    // Only the largest double counts as infinite here.
    double lo = vc->app_xLoBnds[xs], up = vc->app_xUpBnds[xs];
    const double r = cLo - k, Lo = vc->app_xLoBnds[xo], Uo = vc->app_xUpBnds[xo];
    if (ao / as < 0) {
        if (Lo != -DBL_MAX) lo = std::max(lo, (r - ao * Lo) / as);
        if (Uo != DBL_MAX) up = std::min(up, (r - ao * Uo) / as);
    } else {
        if (Uo != DBL_MAX) lo = std::max(lo, (r - ao * Uo) / as);
        if (Lo != -DBL_MAX) up = std::min(up, (r - ao * Lo) / as);
    }
    if (presolveVarIsInteger(vc, xs)) {
        up = std::floor(up + vc->opt.presolve_tol);
        lo = std::ceil(lo - vc->opt.presolve_tol);
    }
    if (equalFloats(lo, up, presolveEqualityTol(vc)) == 0) return 0;
    const double v = std::max(lo, up), t = vc->opt.presolve_tol;
    if (v < vc->app_xLoBnds[xs] - t || lo > vc->app_xUpBnds[xs] + t) return reportPinnedOutside(vc, ps, xs, lo, v);
    presolveRemoveVariable(vc, xs, VAR_REMOVED_DOUBLETON);
    vc->app_xLoPresolve[xs] = lo;
    vc->app_xUpPresolve[xs] = v;
    const double compTol = std::max(1e-6, std::min(vc->opt.feastol * vc->feas_error_scale, vc->opt.feastol_abs));
    const int32_t partner = vc->ccon_partner[xs];
    if (lo > compTol && partner >= 0) vc->app_xLoPresolve[partner] = vc->app_xUpPresolve[partner] = 0.0;
    vc->var_removed_how[xs] = VAR_REMOVED_MPEC_DOUBLETON;
    vc->con_removed_how[i] = CON_REMOVED_MPEC_DOUBLETON;  // the row stays
    PSVSingVar *entry = &ps->singVar[ps->nSingVar];
    *entry = PSVSingVar{i, xs, ps->objGrad[xs], as, cLo, -1, 0, nullptr};
    if (PSVStackAddOperation(ps->stack, PSV_MPEC_DOUBLETON, ps->nSingVar, entry) == 0) ps->nSingVar += 1;
    return 0;
}

int32_t detectMpecSingletonVars(VR_context *vc, Presolve *ps, int32_t pass1, const int32_t *coneVars,
                                int32_t *varCount)
{
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "Entering detectMpecSingletonVars...\n");
    if (ps == nullptr || ps->singVar == nullptr) return 0;
    const int32_t n = vc->num_vars;
    PsScoped<int32_t> rowOf;
    PsScoped<double> coefOf, objOf;
    psFresh(vc, rowOf.p, n);
    psFresh(vc, coefOf.p, n);
    psFresh(vc, objOf.p, n);
    const PsColumnCensus census{varCount, rowOf.p, coefOf.p, objOf.p};
    presolveColumnCensus(vc, ps, census);
    return presolveDoubletonCons(vc, ps, pass1, coneVars, census);
}

int32_t presolveResetMPECSingletonVar(VR_context *vc, Presolve *ps, double margin)
{
    const bool runs = vc->opt.presolve != VR_PRESOLVE_NO || (vc->num_compcons > 0 && vc->pre_num_stat_a > 0);
    if (!runs || ps == nullptr || ps->singVar == nullptr || vc->app_x == nullptr) return 0;
    int32_t count = 0;
    for (int32_t k = ps->nSingVar - 1; k >= 0; --k) {
        const PSVSingVar &e = ps->singVar[k];
        const int32_t x = e.xIndex;
        if (vc->var_removed_how[x] != VAR_REMOVED_MPEC_DOUBLETON || flagged(vc->var_removed, x)) continue;
        if (vc->mpec_slack_vars == nullptr || vc->mpec_slack_vars[x] != 1) continue;
        // The row's other variables each count with coefficient 1.
        double s = vc->con_lobnds[e.cIndex] - (vc->con_constants != nullptr ? vc->con_constants[e.cIndex] : 0.0);
        for (int64_t p = vc->jac_con_start[e.cIndex]; p < vc->jac_con_start[e.cIndex + 1]; ++p)
            if (vc->jac_index_vars[p] != x) s -= vc->app_x[vc->jac_index_vars[p]];
        double value = s / e.xJacCoef;
        if (value == vc->app_x[x]) continue;  // NaN counts as different
        ++count;
        const double lo = vc->app_xLoBnds[x], up = vc->app_xUpBnds[x], range = vc->opt.bndrange;
        if (lo > -range && up < range && margin >= up - lo)
            value = (lo + up) / 2;
        else
            value = std::min(std::max(value, lo + margin), up - margin);
        vc->app_x[x] = value;
    }
    return count;
}
