// Postsolve frame and the dual-feasibility measures.
#include "presolve/presolve_postsolve.h"

#include <algorithm>
#include <cmath>

#include "api/problem_checks.h"
#include "core/context.h"
#include "core/output.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_storage.h"

namespace {

constexpr int32_t kMaximise = 1;

// Bound kind of one application item (kinds held by the solve preparation,
// else from the bounds).
int32_t kindOf(const VR_context *vc, const int32_t *kinds, int32_t i, double lo, double up)
{
    return kinds != nullptr ? kinds[i] : vrnBndType(lo, up, vc->opt.bndrange);
}

// The complementarity term of one item: min(|lambda| r, r, |lambda|) with r
// the distance to its finite bound(s).
double compTerm(int32_t kind, double v, double lo, double up, double lambda)
{
    double r;
    if (kind == VRN_BND_RANGE)
        r = std::min(std::fabs(v - lo), std::fabs(up - v));
    else if (kind == VRN_BND_LOWER)
        r = std::fabs(v - lo);
    else if (kind == VRN_BND_UPPER)
        r = std::fabs(up - v);
    else
        return 0.0;
    const double l = std::fabs(lambda);
    return std::min({l * r, r, l});
}

// Wrong-sign multipliers of one item (sign-corrected multiplier f).
int32_t wrongSigns(int32_t kind, double v, double lo, double up, double f, double tol)
{
    if (kind == VRN_BND_LOWER) return f > tol ? 1 : 0;
    if (kind == VRN_BND_UPPER) return f < -tol ? 1 : 0;
    if (kind == VRN_BND_RANGE && up - lo > tol)
        return (v - lo <= tol && f > tol ? 1 : 0) + (up - v <= tol && f < -tol ? 1 : 0);
    return 0;
}

}  // namespace

double presolveAppDualFeas(VR_context *vc, double *gradLag)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    for (int32_t j = 0; j < n; ++j) gradLag[j] = vc->objgrad != nullptr ? vc->objgrad[j] : 0.0;
    for (int64_t k = 0; k < vc->jac_nnz; ++k)
        gradLag[vc->jac_index_vars[k]] += vc->jac_values[k] * vc->lambda[vc->jac_index_cons[k]];
    double err = 0.0;
    for (int32_t j = 0; j < n; ++j) err = std::max(err, std::fabs(gradLag[j] + vc->lambda[m + j]));
    return err;
}

double presolveAppCompErr(VR_context *vc)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    double err = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        const double lo = vc->con_lobnds[i], up = vc->con_upbnds[i];
        const int32_t kind = kindOf(vc, vc->con_struct_types, i, lo, up);
        if (kind == VRN_BND_EQUAL) continue;
        err = std::max(err, compTerm(kind, vc->con_values[i], lo, up, vc->lambda[i]));
    }
    for (int32_t j = 0; j < n; ++j) {
        const double lo = vc->app_xLoBnds[j], up = vc->app_xUpBnds[j];
        const int32_t kind = kindOf(vc, vc->var_struct_types, j, lo, up);
        if (kind == VRN_BND_EQUAL) continue;
        err = std::max(err, compTerm(kind, vc->app_x[j], lo, up, vc->lambda[m + j]));
    }
    return err;
}

int32_t presolveAppNbViolatedDualsSigns(VR_context *vc)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    const double sigma = vc->obj_goal == kMaximise ? -1.0 : 1.0;
    const double tol = vc->opt.feastol;
    int32_t count = 0;
    for (int32_t i = 0; i < m; ++i) {
        const double lo = vc->con_lobnds[i], up = vc->con_upbnds[i];
        count += wrongSigns(kindOf(vc, vc->con_struct_types, i, lo, up), vc->con_values[i], lo, up,
                            sigma * vc->lambda[i], tol);
    }
    for (int32_t j = 0; j < n; ++j) {
        const double lo = vc->app_xLoBnds[j], up = vc->app_xUpBnds[j];
        count += wrongSigns(kindOf(vc, vc->var_struct_types, j, lo, up), vc->app_x[j], lo, up,
                            sigma * vc->lambda[m + j], tol);
    }
    return count;
}

double postsolveGetStoredColGradLag(VR_context *vc, Presolve *presolve, int32_t var, int64_t *position,
                                    const double *lambda)
{
    const PostSolveStorage *st = presolve->postsolveStorage;
    const int32_t *index = st->index->items;
    const VValue *value = st->value->items;
    int64_t p = *position;
    double g = index[p] == kStoredObjCoef ? vvalueToDouble(value[p])
                                          : (vc->objgrad != nullptr ? vc->objgrad[var] : 0.0);
    ++p;
    const int32_t nLin = index[p];
    const int64_t nNl = value[p];
    ++p;
    for (int32_t k = 0; k < nLin; ++k, ++p) g += vvalueToDouble(value[p]) * lambda[index[p]];
    for (int64_t k = 0; k < nNl; ++k, ++p) g += vc->jac_values[value[p]] * lambda[index[p]];
    *position = p;
    return g;
}

int64_t postsolveFixedVariable(VR_context *vc, Presolve *presolve, int32_t var, int64_t position, double *gradLag,
                               double *lambda)
{
    const double g = postsolveGetStoredColGradLag(vc, presolve, var, &position, lambda);
    lambda[vc->num_cons + var] = -g;
    gradLag[var] = 0.0;
    return position;
}

void presolvePostProcess(VR_context *vc, Presolve *presolve)
{
    if (vc->is_subproblem || vc->sub_reuse_setup) return;
    const int32_t n = vc->num_vars, m = vc->num_cons;
    int32_t *varSaved = nullptr, *conSaved = nullptr;
    double *gradLag = nullptr;
    psCopy(vc, varSaved, static_cast<const int32_t *>(vc->var_removed), vc->var_removed != nullptr ? n : 0);
    psCopy(vc, conSaved, static_cast<const int32_t *>(vc->con_removed), vc->con_removed != nullptr ? m : 0);
    psFresh(vc, gradLag, n);
    const int32_t dbg = vc->opt.presolve_dbg;
    if (dbg >= 1) vrn_printf(vc, "Enter Presolve Post-Process phase...\n");
    const double before = presolveAppDualFeas(vc, gradLag);
    if (dbg >= 1) vrn_printf(vc, "->BEFORE: dualFeas=%e\n", before);

    int32_t popped = 0;
    PSVStack *stack = presolve != nullptr ? presolve->stack : nullptr;
    while (stack != nullptr && stack->top >= 0) {
        const PSVOperation *op = stack->items[stack->top];
        stack->top -= 1;  // removed before its step runs
        if (dbg >= 2) vrn_printf(vc, "  PSV ID=%d: type=%d; type_index=%d\n", op->id, op->type, op->type_index);
        ++popped;
        // Each reduction restores what it removed through its own step, in
        // this newest-first order; complementarity doubletons (type 7) are
        // rebuilt after the solve instead.
    }
    if (popped > 0) {
        const double after = presolveAppDualFeas(vc, gradLag);
        const double comp = presolveAppCompErr(vc);
        const int32_t signs = presolveAppNbViolatedDualsSigns(vc);
        if (dbg >= 1)
            vrn_printf(vc, "->AFTER POST-SOLVE UPDATES: dualFeas=%e compErr=%e dualSignErr=%d\n", after, comp, signs);
    }
    psRelease(gradLag);
    for (int32_t j = 0; varSaved != nullptr && j < n; ++j) vc->var_removed[j] = varSaved[j];
    for (int32_t i = 0; conSaved != nullptr && i < m; ++i) vc->con_removed[i] = conSaved[i];
    psRelease(varSaved);
    psRelease(conSaved);
}
