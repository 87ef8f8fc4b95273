// Doubleton equalities: a linear equality a_s x_s + a_o x_o + k = b with
// two live variables, x_s a linear column singleton with a finite bound.
// The bounds of x_s move to x_o through the row (x_o leaves as fixed when
// they meet), x_s becomes free and is eliminated with the row as a free
// column singleton. The postsolve of the singleton column moves the
// multiplier of a bound of x_o that the transfer tightened back onto the row
// and onto x_s.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "model/problem_checks.h"
#include "core/util_compare.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_storage.h"

namespace {

bool flagged(const int32_t *a, int32_t i) { return a != nullptr && a[i] != 0; }

struct Doubleton {
    int32_t row;
    int32_t xs, xo;
    double as, ao;
};

// The bounds of x_s carried over to x_o, x_s eliminated. 0 or -205.
int32_t eliminate(VR_context *vc, Presolve *ps, const Doubleton &d, const PsColumnCensus &census)
{
    const SparseStorage *R = ps->rowJac;
    const double range = vc->opt.bndrange, tol = vc->opt.presolve_tol;
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    const int32_t i = d.row, xs = d.xs, xo = d.xo;
    if (verbose)
        vrn_printf(vc, "  Constraint %s (%d) is doubleton equality row containing singleton var %s (%d)\n",
                   psConLabel(vc, i).text, i, psVarLabel(vc, xs).text, xs);
    const double cLo = vc->con_implied_bnds[i];
    double r = cLo - (vc->con_constants != nullptr ? vc->con_constants[i] : 0.0);
    for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p)
        if (R->indices[p] != xs && R->indices[p] != xo) r -= R->values[p] * vc->app_xLoPresolve[R->indices[p]];
    const bool same = d.as * d.ao > 0;
    const double Ls = vc->app_xLoPresolve[xs], Us = vc->app_xUpPresolve[xs];
    const double tL = Ls > -range ? (r - d.as * Ls) / d.ao : (same ? DBL_MAX : -DBL_MAX);
    const double tU = Us < range ? (r - d.as * Us) / d.ao : (same ? -DBL_MAX : DBL_MAX);
    double newLo = same ? tU : tL, newUp = same ? tL : tU;
    if (presolveVarIsInteger(vc, xo)) {
        if (std::fabs(newLo) < DBL_MAX) newLo = std::ceil(newLo - tol);
        if (std::fabs(newUp) < DBL_MAX) newUp = std::floor(newUp + tol);
    }
    if (verbose)
        vrn_printf(vc, "    OLD bounds on %s: Lo=%e Up=%e\n", psVarLabel(vc, xo).text, vc->app_xLoPresolve[xo],
                   vc->app_xUpPresolve[xo]);
    int32_t bndInfo = 0;
    if (newLo > vc->app_xLoPresolve[xo]) {
        vc->app_xLoPresolve[xo] = newLo;
        bndInfo = 1;
    }
    if (newUp < vc->app_xUpPresolve[xo]) {
        vc->app_xUpPresolve[xo] = newUp;
        bndInfo += 2;
    }
    double &lo = vc->app_xLoPresolve[xo], &up = vc->app_xUpPresolve[xo];
    if (verbose) vrn_printf(vc, "    NEW bounds on %s: Lo=%e Up=%e (bndInfo=%d)\n", psVarLabel(vc, xo).text, lo, up, bndInfo);
    if (up < lo - tol) return presolveReportInfeasibleVarBound(vc, ps, xo, lo, up);
    if (up < lo) lo = up = std::min(vc->app_xUpBnds[xo], std::max(vc->app_xLoBnds[xo], up));
    // x_s leaves below; x_o may go too only while a third variable stays.
    if (equalFloats(lo, up, presolveEqualityTol(vc)) != 0 && vc->pre_num_vars > 2) {
        if (verbose) vrn_printf(vc, "Non-singleton variable in doubleton equality fixed!\n");
        presolveRemoveVariable(vc, xo, VAR_REMOVED_DOUBLETON);
    }
    vc->app_xLoPresolve[xs] = -DBL_MAX;
    vc->app_xUpPresolve[xs] = DBL_MAX;
    ps->doubleton[ps->nDoubleton] = PSVDoubleton{i, xs, xo, bndInfo, lo, up, d.ao};
    presolveRemoveVariable(vc, xs, VAR_REMOVED_SINGLETON_COL);
    presolveRemoveConstraint(vc, i, CON_REMOVED_SINGLETON_COL);
    const double c = census.objOf[xs], a = census.coefOf[xs];
    PSVSingVar *entry = &ps->singVar[ps->nSingVar];
    *entry = PSVSingVar{i, xs, c, a, cLo, ps->nDoubleton, 0, nullptr};
    if (c != 0.0)
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p)
            if (R->indices[p] != xs) ps->objGrad[R->indices[p]] -= R->values[p] * c / a;
    if (PSVStackAddOperation(ps->stack, PSV_SINGLETON_VAR, ps->nSingVar, entry) == 0) {
        ps->nSingVar += 1;
        ps->nDoubleton += 1;
    }
    return 0;
}

}  // namespace

int32_t presolveDoubletonCons(VR_context *vc, Presolve *ps, int32_t pass1, const int32_t *coneVars,
                              const PsColumnCensus &census)
{
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    if (verbose) vrn_printf(vc, "    ->Entering presolveDoubletonCons...\n");
    if (ps->doubleton == nullptr || ps->singVar == nullptr || vc->pre_num_stat_a <= 0) return 0;
    const SparseStorage *R = ps->rowJac;
    const double range = vc->opt.bndrange;
    const int32_t before = ps->nDoubleton;
    int32_t candidates = 0;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if ((ps->conChanged != nullptr && ps->conChanged[i] != 0) || vc->con_types[i] != VR_CONTYPE_LINEAR ||
            vc->con_struct_types[i] != VRN_BND_EQUAL || flagged(vc->con_removed, i) ||
            equalFloats(vc->con_implied_bnds[i], vc->con_implied_upbnds[i], kPresolveEqualTol) == 0)
            continue;
        ++candidates;
        int32_t nnz = 0, xs = -1;
        bool cone = false;
        int64_t at[3] = {-1, -1, -1};
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p) {
            const int32_t v = R->indices[p];
            if (flagged(vc->var_removed, v) || R->values[p] == 0.0) continue;  // NaN counts as nonzero
            if (nnz < 3) at[nnz] = p;
            ++nnz;
            if (coneVars != nullptr && coneVars[v] != 0) cone = true;
            if (xs < 0 && presolveVarIsLinear(vc, v) && census.rowOf[v] >= 0) xs = v;
        }
        if (nnz < 2) {
            if (verbose)
                vrn_printf(vc, "TBD: CONSTRAINT %s IS SINGLETON OR EMPTY EQUALITY ROW!\n", psConLabel(vc, i).text);
            continue;
        }
        if (nnz > 2 || xs < 0 || cone) continue;
        const bool firstIsS = R->indices[at[0]] == xs;
        const Doubleton d{i, xs, R->indices[at[firstIsS ? 1 : 0]], R->values[at[firstIsS ? 0 : 1]],
                          R->values[at[firstIsS ? 1 : 0]]};
        // A complementarity singleton is never eliminated through its row;
        // in the first pass its row may pin it.
        if (presolveVarInPair(vc, xs)) {
            if (pass1 <= 1)
                if (const int32_t rc = presolveMpecSingleton(vc, ps, i, d.xs, d.xo, d.as, d.ao, census); rc < 0)
                    return rc;
            continue;
        }
        if (vc->opt.presolve == VR_PRESOLVE_NO) continue;
        if (!(vc->app_xLoPresolve[xs] > -range || vc->app_xUpPresolve[xs] < range)) continue;
        // The solver problem keeps at least one variable.
        if (vc->pre_num_vars <= 1) continue;
        if (const int32_t rc = eliminate(vc, ps, d, census)) return rc;
    }
    if (verbose && candidates > 0 && ps->nDoubleton > before)
        vrn_printf(vc, "      Found %d doubleton rows with bounded singleton vars.\n", ps->nDoubleton - before);
    for (int32_t k = 0; k < vc->num_compcons; ++k)
        if (vc->ccon_removed != nullptr && vc->ccon_removed[k] == 0 &&
            (flagged(vc->var_removed, vc->ccon_index1[k]) || flagged(vc->var_removed, vc->ccon_index2[k])))
            vc->ccon_removed[k] = 1;
    return 0;
}
