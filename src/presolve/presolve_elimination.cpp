// Values and multipliers of variables eliminated through rows.
#include "presolve/presolve_elimination.h"

#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"

namespace {

// A null var_removed means that no variable counts as removed.
bool removedVar(const VR_context *vc, int32_t j) { return vc->var_removed != nullptr && vc->var_removed[j] != 0; }

// The changed test of the recomputations: NaN counts as different.
bool differs(double a, double b) { return !(a == b); }

// Application Jacobian nonzeros of row con: [begin, end).
void rowRange(const VR_context *vc, int32_t con, int64_t *begin, int64_t *end)
{
    *begin = vc->jac_con_start != nullptr ? vc->jac_con_start[con] : 0;
    *end = vc->jac_con_start != nullptr ? vc->jac_con_start[con + 1] : 0;
}

// Adds lambda[con] * (row con) to gradLag with the given sign.
void addRowTerm(VR_context *vc, double *gradLag, const double *lambda, int32_t con, double sign)
{
    // Callers use this in pairs, sign -1 with the old multiplier and +1 with the new one, so that
    // gradLag keeps matching lambda. Without jac_con_start the range is empty and gradLag stays as
    // it is.
    int64_t b, e;
    rowRange(vc, con, &b, &e);
    for (int64_t p = b; p < e; ++p) gradLag[vc->jac_index_vars[p]] += sign * lambda[con] * vc->jac_values[p];
}

// The general entry's row as the shared routines see it.
struct RowView {
    // The pointers refer to the entry's own storage, so a view must not outlive the entry. w is
    // also among the count entries, with pivot as its coefficient.
    int32_t w, count;
    const int32_t *vars;
    const double *coefs;
    double pivot;
};
RowView viewOf(const PSVSubstitution *e)
{
    return RowView{e->row.indices[e->pos], e->row.n, e->row.indices, e->row.values, e->row.values[e->pos]};
}

}  // namespace

// Solves the row for w; the app_x values of the other variables must be current. For 2w + 3y = 12
// and y = 2 this gives (12 - 6) / 2 = 3.
int32_t presolveLinSubstiUpdateApp(VR_context *vc, int32_t w, int32_t count, const int32_t *vars, const double *coefs,
                                   double pivot, double rhs)
{
    double s = rhs;
    for (int32_t k = 0; k < count; ++k)
        if (vars[k] != w) s -= coefs[k] * vc->app_x[vars[k]];
    const double value = s / pivot;
    const bool changed = differs(value, vc->app_x[w]);
    vc->app_x[w] = value;
    return changed ? 1 : 0;
}

// Adds the terms of w to the objective and constraint values, or takes them off when remove is
// nonzero. app_x[w] must already be set when adding, and must still hold the same value when
// removing, or the two calls do not cancel.
void presolveResetLinSubstiConObjValues(VR_context *vc, int32_t w, int32_t nJacPos, const int64_t *jacPos,
                                        int32_t count, const int32_t *vars, double pivot, const double *coefs,
                                        SparseVector col, int32_t remove)
{
    const double sigma = remove != 0 ? -1.0 : 1.0;
    const double xw = vc->app_x[w];
    if (vc->objgrad != nullptr) vc->obj_value += sigma * vc->objgrad[w] * xw;
    for (int32_t k = 0; k < nJacPos; ++k)
        vc->con_values[vc->jac_index_cons[jacPos[k]]] += sigma * xw * vc->jac_values[jacPos[k]];
    for (int32_t k = 0; k < count; ++k) {
        const int32_t v = vars[k];
        if (v == w || removedVar(vc, v)) continue;
        // Replacing w by (rhs - sum) / pivot leaves a term -r * col in each row of col; adding
        // cancels it. With 2w + 3y = 12, y = 2 and w's coefficient 5 in a row, that term is -7.5 *
        // 2 = -15. This loop adds 2 * 1.5 * 5 = 15, and the loop above has added 5 * 3 = 15 for w
        // itself.
        const double r = coefs[k] / pivot;
        for (int32_t q = 0; q < col.n; ++q) vc->con_values[col.indices[q]] += sigma * vc->app_x[v] * r * col.values[q];
    }
}

// Carries the substitution into the gradient and constraint values of the presolved problem.
// Without a gradient it returns 0 and leaves cvals untouched as well.
int32_t presolveLinSubstiUpdatePre(VR_context *, int32_t w, int32_t count, const int32_t *vars, const double *coefs,
                                   SparseVector col, double pivot, double objCoef, double rhs, double *grad,
                                   double *cvals)
{
    if (grad == nullptr) return 0;
    // The objective term objCoef * w spreads over the other variables: with objCoef 4, pivot 2 and
    // coefficient 3, the gradient entry drops by 6.
    for (int32_t k = 0; k < count; ++k)
        if (vars[k] != w) grad[vars[k]] -= (objCoef / pivot) * coefs[k];
    // Takes off the constant part of the substituted w. In the example 2w + 3y = 12 with
    // coefficient 5, a value of 15 from w = 3 becomes 15 - 30 = -15, which is -7.5 * y at y = 2.
    for (int32_t q = 0; q < col.n; ++q) cvals[col.indices[q]] -= (rhs / pivot) * col.values[q];
    return 1;
}

int32_t presolveSimpleSubstitutionUpdateApp(VR_context *vc, const PSVSimpleSubstitution *e, int32_t flag)
{
    const int32_t changed = presolveLinSubstiUpdateApp(vc, e->var, 1, &e->stayVar, &e->stayCoef, e->pivot, e->rhs);
    // Has to follow the update, because the reset reads the new app_x of the variable.
    if (flag != 0) presolveSimpleSubstitutionResetConObjValues(vc, e, 0);
    return changed;
}

void presolveSimpleSubstitutionResetConObjValues(VR_context *vc, const PSVSimpleSubstitution *e, int32_t remove)
{
    presolveResetLinSubstiConObjValues(vc, e->var, e->nJacPos, e->jacPos, 1, &e->stayVar, e->pivot, &e->stayCoef,
                                       e->col, remove);
}

int32_t presolveSimpleSubstitutionUpdatePre(VR_context *vc, const PSVSimpleSubstitution *e, double *grad,
                                            double *cvals)
{
    return presolveLinSubstiUpdatePre(vc, e->var, 1, &e->stayVar, &e->stayCoef, e->col, e->pivot, e->objCoef, e->rhs,
                                      grad, cvals);
}

int32_t presolveSubstitutionUpdateApp(VR_context *vc, const PSVSubstitution *e, int32_t flag)
{
    const RowView r = viewOf(e);
    const int32_t changed = presolveLinSubstiUpdateApp(vc, r.w, r.count, r.vars, r.coefs, r.pivot, e->rhs);
    if (flag != 0) presolveSubstitutionResetConObjValues(vc, e, 0);
    return changed;
}

void presolveSubstitutionResetConObjValues(VR_context *vc, const PSVSubstitution *e, int32_t remove)
{
    const RowView r = viewOf(e);
    presolveResetLinSubstiConObjValues(vc, r.w, e->nJacPos, e->jacPos, r.count, r.vars, r.pivot, r.coefs, e->col,
                                       remove);
}

int32_t presolveSubstitutionUpdatePre(VR_context *vc, const PSVSubstitution *e, double *grad, double *cvals)
{
    const RowView r = viewOf(e);
    return presolveLinSubstiUpdatePre(vc, r.w, r.count, r.vars, r.coefs, e->col, r.pivot, e->objCoef, e->rhs, grad,
                                      cvals);
}

// Sets the multipliers of rows whose variable was eliminated, from the condition that the
// variable's gradient vanishes with a zero bound multiplier: xObjCoef 3 and xJacCoef 2 give -1.5.
// lambda holds the constraints first, then the variable bounds from m on.
void presolveSingVarGetLambda(VR_context *vc, Presolve *ps, int32_t state, double *lambda)
{
    if (ps == nullptr) return;
    const int32_t m = vc->num_cons;
    const int32_t h = vc->hessopt_used;
    // When the Hessian is asked for without the objective, these multipliers must be zero, since
    // they stem from objective coefficients alone.
    const bool noObjective =
        ((h == VR_HESSOPT_EXACT || h == VRN_HESSOPT_GAUSS_NEWTON) && state == VRN_STATE_EVAL_H_NO_F) ||
        (h == VR_HESSOPT_PRODUCT && state == VRN_STATE_EVAL_HV_NO_F);
    for (int32_t k = ps->nSingVar - 1; ps->singVar != nullptr && k >= 0; --k) {
        const PSVSingVar &e = ps->singVar[k];
        if (vc->var_removed_how[e.xIndex] != VAR_REMOVED_SINGLETON_COL) continue;
        lambda[m + e.xIndex] = 0.0;
        lambda[e.cIndex] = noObjective ? 0.0 : -e.xObjCoef / e.xJacCoef;
    }
    for (int32_t k = ps->nSimpleSubst - 1; ps->simpleSubstitution != nullptr && k >= 0; --k) {
        const PSVSimpleSubstitution &e = ps->simpleSubstitution[k];
        if (vc->var_removed_how[e.var] != VAR_REMOVED_SIMPLE_SUBST) continue;
        lambda[m + e.var] = 0.0;
        lambda[e.con] = noObjective ? 0.0 : -e.objCoef / e.pivot;
    }
}

void presolveSingletonVarResetConObjValues(VR_context *vc, const PSVSingVar *e, int32_t remove)
{
    const double sigma = remove != 0 ? -1.0 : 1.0;
    const double x = vc->app_x[e->xIndex];
    if (vc->objgrad != nullptr) vc->obj_value += sigma * x * vc->objgrad[e->xIndex];
    for (int32_t k = 0; k < e->nJacPos; ++k)
        vc->con_values[vc->jac_index_cons[e->jacPos[k]]] += sigma * x * vc->jac_values[e->jacPos[k]];
}

// The row value must not yet contain the term of this variable. With rhs 10, a row value of 4 and
// coefficient 2, x becomes 3; the reset afterwards adds its terms. Before a second call those
// terms have to be taken off with remove nonzero, or they would distort the result.
int32_t presolveSingVarUpdateApp(VR_context *vc, Presolve *, const PSVSingVar *e)
{
    const double x = (e->rhs - vc->con_values[e->cIndex]) / e->xJacCoef;
    const bool changed = differs(x, vc->app_x[e->xIndex]);
    vc->app_x[e->xIndex] = x;
    presolveSingletonVarResetConObjValues(vc, e, 0);
    return changed ? 1 : 0;
}

// Moves the variable's objective term onto the other variables of the row, using the current
// Jacobian values, which therefore have to be evaluated first.
void presolveSingVarUpdatePreObjGrad(VR_context *vc, Presolve *, int32_t x, int32_t row, double *grad,
                                     double xObjCoef, double xJacCoef)
{
    if (grad == nullptr || vc->jac_values == nullptr) return;
    int64_t b, e;
    rowRange(vc, row, &b, &e);
    const double ratio = xObjCoef / xJacCoef;
    for (int64_t p = b; p < e; ++p)
        if (vc->jac_index_vars[p] != x) grad[vc->jac_index_vars[p]] -= ratio * vc->jac_values[p];
}

// Recovers the multiplier of the row that eliminated w, so that w's gradient vanishes without a
// bound multiplier. The multipliers of the rows in col must be final by then. With objCoef 4,
// pivot 2 and one col entry 5 whose row has multiplier 1, it is (-4 - 5) / 2 = -4.5.
void postProcessSubstitutedVar(VR_context *vc, double *gradLag, double *lambda, int32_t con, int32_t w,
                               SparseVector col, double objCoef, double pivot)
{
    const int32_t m = vc->num_cons;
    gradLag[w] -= lambda[m + w];
    lambda[m + w] = 0.0;
    double t = -objCoef;
    for (int32_t q = 0; q < col.n; ++q) t -= col.values[q] * lambda[col.indices[q]];
    t /= pivot;
    // The old row term has to leave gradLag before lambda[con] is overwritten, as it is computed
    // from that multiplier.
    addRowTerm(vc, gradLag, lambda, con, -1.0);
    lambda[con] = t;
    addRowTerm(vc, gradLag, lambda, con, 1.0);
    vc->var_removed[w] = 0;
}

// Shifts the multiplier of a bound on stayVar that was derived from elimVar onto the row and
// elimVar's own bound. bndInfo is 1 for a derived lower bound, 2 for an upper one and 3 for both;
// with neither side in play, nothing changes.
void postProcessDoubletonEquality(VR_context *vc, double *gradLag, double *lambda, int32_t con, int32_t stayVar,
                                  int32_t elimVar, double lo, double up, double elimCoef, double stayCoef,
                                  int32_t bndInfo)
{
    const int32_t m = vc->num_cons;
    const double range = vc->opt.bndrange;
    const bool loFinite = std::fabs(lo) < range, upFinite = std::fabs(up) < range;
    bool atLower = false, atUpper = false, fixed = false;
    if (loFinite && upFinite) {
        fixed = equalFloats(lo, up, kPresolveEqualTol) != 0;
        const double x = vc->app_x[stayVar];
        // The nearer bound counts as active, and a tie goes to the upper one: with bounds 0 and
        // 10, x = 2 is at the lower. A lone finite bound counts as active without a look at the
        // distance.
        atLower = x - lo < up - x;
        atUpper = !atLower;
    } else if (loFinite) {
        atLower = true;
    } else if (upFinite) {
        atUpper = true;
    }
    // Brings the multiplier to the sign of a minimization, where a negative one points to the
    // lower bound. If stayVar has no own bound on that side, the multiplier can only belong to the
    // derived one.
    const double sigma = vc->obj_goal == VR_OBJGOAL_MAXIMIZE ? -1.0 : 1.0;
    const double mu = sigma * lambda[m + stayVar];
    const bool ownLoInf = vc->app_xLoBnds[stayVar] <= -range, ownUpInf = vc->app_xUpBnds[stayVar] >= range;
    const bool lowerSide = (bndInfo == 1 || bndInfo == 3) && (atLower || fixed || (mu < 0 && ownLoInf));
    const bool upperSide = (bndInfo == 2 || bndInfo == 3) && (atUpper || fixed || (mu > 0 && ownUpInf));
    if (!lowerSide && !upperSide) return;
    addRowTerm(vc, gradLag, lambda, con, -1.0);
    gradLag[stayVar] -= lambda[m + stayVar];
    gradLag[elimVar] -= lambda[m + elimVar];
    lambda[m + stayVar] = 0.0;
    // By now gradLag is free of the row and of both bound multipliers. With gradLag 6 for stayVar
    // and stayCoef 3, lambda[con] is -2; with gradLag 1 for elimVar and elimCoef 2, its bound
    // multiplier is -1 + 4 = 3, and 1 - 4 + 3 = 0 as needed.
    lambda[con] = -gradLag[stayVar] / stayCoef;
    lambda[m + elimVar] = -gradLag[elimVar] - lambda[con] * elimCoef;
    addRowTerm(vc, gradLag, lambda, con, 1.0);
    gradLag[stayVar] += lambda[m + stayVar];
    gradLag[elimVar] += lambda[m + elimVar];
}

void postProcessSimpleSubstitution(VR_context *vc, const PSVSimpleSubstitution *e, double *gradLag, double *lambda)
{
    if (e == nullptr) return;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "  ->PostProcess SimpleSubstitution: %s, substi=%s stay=%s\n", psConLabel(vc, e->con).text,
                   psVarLabel(vc, e->var).text, psVarLabel(vc, e->stayVar).text);
    // Runs first, because the bound step below starts from the row multiplier and the gradLag left
    // here.
    postProcessSubstitutedVar(vc, gradLag, lambda, e->con, e->var, e->col, e->objCoef, e->pivot);
    // A bound of stayVar that came from var's bounds: when it is active its
    // multiplier belongs to the row and to var.
    if (e->stayBndInfo != 0)
        postProcessDoubletonEquality(vc, gradLag, lambda, e->con, e->stayVar, e->var, e->stayLo, e->stayUp, e->pivot,
                                     e->stayCoef, e->stayBndInfo);
}

void postProcessSubstitution(VR_context *vc, const PSVSubstitution *e, double *gradLag, double *lambda)
{
    if (e == nullptr) return;
    const RowView r = viewOf(e);
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "  ->PostProcess Substitution: %s, substi=%s\n", psConLabel(vc, e->con).text,
                   psVarLabel(vc, r.w).text);
    // Here no bound step follows, so the row multiplier computed from the pivot stands.
    postProcessSubstitutedVar(vc, gradLag, lambda, e->con, r.w, e->col, e->objCoef, r.pivot);
}
