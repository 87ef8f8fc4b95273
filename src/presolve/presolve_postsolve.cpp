// Postsolve frame and the dual-feasibility measures.
#include "presolve/presolve_postsolve.h"

#include <algorithm>

#include "model/problem_checks.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_storage.h"
#include "eval/measures.h"

namespace {

// Bound kinds of the application's items: the solve preparation's arrays,
// else kinds worked out from the bounds (kept in `own`, which the caller
// holds in a PsScoped).
const int32_t *appKinds(VR_context *vc, const int32_t *kinds, int32_t k, const double *lo, const double *up,
                        int32_t *&own)
{
    if (kinds != nullptr || k == 0) return kinds;
    psFresh(vc, own, k);
    for (int32_t i = 0; i < k; ++i) own[i] = vrnBndType(lo[i], up[i], vc->opt.bndrange);
    return own;
}

// Where the postsolve keeps the gradient of the Lagrangian [n], cleared.
// The run has ended and left its multipliers in pre_lambda; their saved
// copy pre_lambda_save is read again only after the set-up of the next run
// has written it (each algorithm writes it before it reads it), so its
// block serves where it is long enough, and the postsolve adds no block to
// the solve's peak.
double *postsolveGradientSpace(VR_context *vc, PsScoped<double> &own, int32_t n)
{
    double *lent = vc->pre_lambda_save;
    if (lent != nullptr && vrnBlockBytes(lent) >= static_cast<size_t>(n) * sizeof(double)) {
        std::fill(lent, lent + n, 0.0);
        return lent;
    }
    psFresh(vc, own.p, n);
    return own.p;
}

}  // namespace

double presolveAppDualFeas(VR_context *vc, double *gradLag)
{
    return getDualFeas(vc, vc->num_vars, vc->num_cons, vc->jac_nnz, vc->jac_index_cons, vc->jac_index_vars,
                       vc->jac_values, vc->objgrad, vc->lambda, nullptr, gradLag);
}

double presolveAppCompErr(VR_context *vc)
{
    PsScoped<int32_t> conOwn, varOwn;
    const int32_t *conKind =
        appKinds(vc, vc->con_struct_types, vc->num_cons, vc->con_lobnds, vc->con_upbnds, conOwn.p);
    const int32_t *varKind =
        appKinds(vc, vc->var_struct_types, vc->num_vars, vc->app_xLoBnds, vc->app_xUpBnds, varOwn.p);
    const double err = getCompError(vc, 0, vc->num_vars, vc->num_cons, vc->lambda, conKind, vc->con_lobnds,
                                    vc->con_upbnds, varKind, vc->app_xLoBnds, vc->app_xUpBnds, vc->app_x,
                                    vc->con_values);
    return err;
}

int32_t presolveAppNbViolatedDualsSigns(VR_context *vc)
{
    PsScoped<int32_t> conOwn, varOwn;
    const int32_t *conKind =
        appKinds(vc, vc->con_struct_types, vc->num_cons, vc->con_lobnds, vc->con_upbnds, conOwn.p);
    const int32_t *varKind =
        appKinds(vc, vc->var_struct_types, vc->num_vars, vc->app_xLoBnds, vc->app_xUpBnds, varOwn.p);
    const int32_t count = getNbViolatedDualsSigns(vc, vc->obj_goal, vc->num_vars, vc->num_cons, vc->lambda, conKind,
                                                  vc->con_lobnds, vc->con_upbnds, varKind, vc->app_xLoBnds,
                                                  vc->app_xUpBnds, vc->app_x, vc->con_values);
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
    PSVStack *stack = presolve != nullptr ? presolve->stack : nullptr;
    const int32_t dbg = vc->opt.presolve_dbg;
    // With no reduction on the stack the user's values stand as the solve
    // left them: the work below would only serve the log's first measure.
    if ((stack == nullptr || stack->top < 0) && dbg < VR_PRESOLVEDBG_BASIC) return;
    const int32_t n = vc->num_vars, m = vc->num_cons;
    // Held in scope: a later allocation that unwinds releases them.
    PsScoped<int32_t> varSaved, conSaved;
    PsScoped<double> gradOwn;
    psCopy(vc, varSaved.p, static_cast<const int32_t *>(vc->var_removed), vc->var_removed != nullptr ? n : 0);
    psCopy(vc, conSaved.p, static_cast<const int32_t *>(vc->con_removed), vc->con_removed != nullptr ? m : 0);
    double *gradLag = postsolveGradientSpace(vc, gradOwn, n);
    if (dbg >= 1) vrn_printf(vc, "Enter Presolve Post-Process phase...\n");
    const double before = presolveAppDualFeas(vc, gradLag);
    if (dbg >= 1) vrn_printf(vc, "->BEFORE: dualFeas=%e\n", before);
    // The steps keep gradLag as the whole gradient of the Lagrangian, bound
    // multipliers included: a step that changes a multiplier moves its
    // terms in or out, and a settled variable's entry is 0.
    for (int32_t j = 0; j < n && vc->lambda != nullptr; ++j) gradLag[j] += vc->lambda[m + j];

    int32_t popped = 0;
    while (stack != nullptr && stack->top >= 0) {
        const PSVOperation *op = stack->items[stack->top];
        stack->top -= 1;  // removed before its step runs
        if (dbg >= 2) vrn_printf(vc, "  PSV ID=%d: type=%d; type_index=%d\n", op->id, op->type, op->type_index);
        ++popped;
        // Each reduction restores what it removed through its own step, in
        // this newest-first order.
        if (const PresolvePostsolveStep step = presolvePostsolveStep(op->type))
            step(vc, presolve, presolveOperationEntry(presolve, op), gradLag, vc->lambda);
    }
    if (popped > 0) {
        const double after = presolveAppDualFeas(vc, gradLag);
        const double comp = presolveAppCompErr(vc);
        const int32_t signs = presolveAppNbViolatedDualsSigns(vc);
        if (dbg >= 1)
            vrn_printf(vc, "->AFTER POST-SOLVE UPDATES: dualFeas=%e compErr=%e dualSignErr=%d\n", after, comp, signs);
    }
    for (int32_t j = 0; varSaved.p != nullptr && j < n; ++j) vc->var_removed[j] = varSaved.p[j];
    for (int32_t i = 0; conSaved.p != nullptr && i < m; ++i) vc->con_removed[i] = conSaved.p[i];
}
