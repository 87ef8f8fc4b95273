// Evaluation transform and untransform.
#include "presolve/presolve_transform.h"

#include <algorithm>

#include "core/context.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_elimination.h"
#include "presolve/presolve_loans.h"
#include "presolve/presolve_maps.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "eval/scaling.h"
#include "eval/space.h"

namespace {

bool removed(const int32_t *a, int32_t i) { return a != nullptr && a[i] != 0; }
bool gradientState(const VR_context *vc)
{
    return vc->s.eval_state == VRN_STATE_EVAL_GA || vc->s.eval_state == VRN_STATE_SOLVING ||
           vc->opt.eval_fcga != VR_EVAL_FCGA_NO;
}
bool hessianState(const VR_context *vc)
{
    return vc->s.eval_state == VRN_STATE_EVAL_H || vc->s.eval_state == VRN_STATE_EVAL_H_NO_F;
}
bool hessVectorState(const VR_context *vc)
{
    return vc->hessopt_used == VR_HESSOPT_PRODUCT &&
           (vc->s.eval_state == VRN_STATE_EVAL_HV || vc->s.eval_state == VRN_STATE_EVAL_HV_NO_F);
}
bool scaling(const VR_context *vc) { return vc->opt.scale != VR_SCALE_NEVER && vc->con_scale_factors != nullptr; }
bool reductionsRun(const VR_context *vc)
{
    return vc->opt.presolve != VR_PRESOLVE_NO || (vc->num_compcons > 0 && vc->pre_num_stat_a > 0);
}

// The sign change of a maximisation, for the results of an evaluation.
void maximizeToMinimize(VR_context *vc)
{
    const int32_t m = vc->pre_num_cons, n = vc->pre_num_vars;
    vc->pre_obj_value = -vc->pre_obj_value;
    if (gradientState(vc))
        for (int32_t i = 0; i < n; ++i) vc->pre_objgrad[i] = -vc->pre_objgrad[i];
    if ((vc->hessopt_used == VR_HESSOPT_EXACT || vc->hessopt_used == VRN_HESSOPT_GAUSS_NEWTON) && hessianState(vc) &&
        vc->pre_hess_values != nullptr)
        for (int64_t k = 0; k < vc->pre_hess_nnz; ++k) vc->pre_hess_values[k] = -vc->pre_hess_values[k];
    if (hessVectorState(vc))
        for (int32_t i = 0; i < n; ++i) vc->pre_hess_vec_work[i] = -vc->pre_hess_vec_work[i];
    for (int32_t k = 0; k < m + n; ++k) vc->pre_lambda[k] = -vc->pre_lambda[k];
}

// Application Jacobian values into the presolved Jacobian, duplicates of the
// split rows included. Entries whose coefficient a reduction changed have no
// application source and keep their value.
void copyJacobian(VR_context *vc)
{
    if (vc->jac_values == nullptr || vc->pre_jac_values == nullptr) return;
    if (vc->jac_pre_index == nullptr) {
        // The identity map: every nonzero at its own position.
        if (vc->pre_jac_nnz == vc->jac_nnz) std::copy(vc->jac_values, vc->jac_values + vc->jac_nnz, vc->pre_jac_values);
        return;
    }
    int64_t next = vc->pre_value_a;
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        const int32_t con = vc->jac_index_cons[k], var = vc->jac_index_vars[k];
        if (removed(vc->var_removed, var) || removed(vc->con_removed, con)) continue;
        const int64_t p = vc->jac_pre_index[k];
        if (p < 0) continue;
        vc->pre_jac_values[p] = vc->jac_values[k];
        if (vc->con_map == nullptr || vc->con_map[con] != 1) continue;
        const int64_t d = vc->pre_jac_range_map != nullptr ? vc->pre_jac_range_map[p] : next++;
        if (d >= 0) vc->pre_jac_values[d] = vc->jac_values[k];
    }
}

// The presolved value of application variable v (its presolve value when
// removed).
double preValueOf(const VR_context *vc, int32_t v)
{
    if (removed(vc->var_removed, v)) return vc->app_xLoPresolve[v];
    return vc->pre_x[v - (vc->var_removed_before != nullptr ? vc->var_removed_before[v] : 0)];
}

bool eliminates(const Presolve *ps) { return ps->nSingVar > 0 || ps->nSimpleSubst > 0 || ps->nSubst > 0; }

// Work copies of the objective gradient (folded in gradient states) and of
// the constraint values (shifted by the substitutions); returns the
// gradient to use.
const double *foldEliminations(VR_context *vc, Presolve *ps, bool grad)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    if (ps->gradWork == nullptr) psFresh(vc, ps->gradWork, n);
    if (ps->conWork == nullptr) psFresh(vc, ps->conWork, m);
    for (int32_t j = 0; j < n; ++j) ps->gradWork[j] = vc->objgrad[j];
    for (int32_t i = 0; i < m && vc->con_values != nullptr; ++i) ps->conWork[i] = vc->con_values[i];
    double *g = grad ? ps->gradWork : nullptr;
    for (int32_t k = 0; ps->singVar != nullptr && k < ps->nSingVar; ++k) {
        const PSVSingVar &e = ps->singVar[k];
        if (vc->var_removed_how[e.xIndex] == VAR_REMOVED_SINGLETON_COL)
            presolveSingVarUpdatePreObjGrad(vc, ps, e.xIndex, e.cIndex, g, e.xObjCoef, e.xJacCoef);
    }
    // Without a gradient the value shifts still apply.
    double *gs = g != nullptr ? g : ps->gradWork;
    for (int32_t k = 0; ps->simpleSubstitution != nullptr && k < ps->nSimpleSubst; ++k)
        presolveSimpleSubstitutionUpdatePre(vc, &ps->simpleSubstitution[k], gs, ps->conWork);
    for (int32_t k = 0; ps->substitution != nullptr && k < ps->nSubst; ++k)
        presolveSubstitutionUpdatePre(vc, &ps->substitution[k], gs, ps->conWork);
    return ps->gradWork;
}

}  // namespace

void presolveUntransform(VR_context *vc, Presolve *presolve)
{
    const int32_t m = vc->num_cons, pm = vc->pre_num_cons;
    const bool hv = hessVectorState(vc);
    // 1. Out of the scaled space.
    if (scaling(vc))
        unscaleAll(vc, vc->con_scale_factors, pm, vc->pre_num_vars, &vc->pre_obj_value, vc->pre_x,
                   vc->pre_con_values, vc->pre_con_lobnds, vc->pre_con_upbnds, vc->pre_jac_nnz, vc->pre_jac_values,
                   vc->pre_jac_index_cons, vc->pre_hess_nnz, vc->pre_hess_values, vc->pre_lambda,
                   vc->pre_hess_vec_work, vc->hessopt_used, vc->pre_objgrad);
    // 2. Multipliers in the user's sense of the objective.
    if (vc->obj_goal == VR_OBJGOAL_MAXIMIZE)
        for (int32_t k = 0; k < pm + vc->pre_num_vars; ++k) vc->pre_lambda[k] = -vc->pre_lambda[k];
    // 3. Multipliers of the rows that eliminated variables.
    presolveSingVarGetLambda(vc, presolve, vc->s.eval_state, vc->lambda);
    // 4. Hessian-vector products: eliminated singleton columns take no part.
    if (hv && presolve != nullptr && presolve->singVar != nullptr)
        for (int32_t e = presolve->nSingVar - 1; e >= 0; --e) {
            const int32_t j = presolve->singVar[e].xIndex;
            if (vc->var_removed_how[j] == VAR_REMOVED_SINGLETON_COL) vc->hess_vector[j] = 0.0;
        }
    // 5. Variables.
    int32_t i = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (!removed(vc->var_removed, j)) {
            vc->app_x[j] = vc->pre_x[i];
            vc->lambda[m + j] = vc->pre_lambda[pm + i];
            if (hv) vc->hess_vector[j] = vc->pre_hess_vec_work[i];
            ++i;
            continue;
        }
        const int32_t how = vc->var_removed_how[j];
        if (how == VAR_REMOVED_SINGLETON_COL || how == VAR_REMOVED_SIMPLE_SUBST || how == VAR_REMOVED_SUBST) continue;
        vc->app_x[j] = vc->app_xLoPresolve != nullptr ? vc->app_xLoPresolve[j] : vc->app_x[j];
        vc->lambda[m + j] = 0.0;
        if (hv) vc->hess_vector[j] = 0.0;
    }
    // 6. Substituted variables from the kept ones, the newest elimination
    // first, so that each is recomputed after the variables it depends on.
    if (presolve != nullptr && presolve->stack != nullptr)
        for (int32_t k = presolve->stack->top; k >= 0; --k) {
            const PSVOperation *op = presolve->stack->items[k];
            if (op->type == PSV_SIMPLE_SUBSTITUTION)
                presolveSimpleSubstitutionUpdateApp(vc, static_cast<const PSVSimpleSubstitution *>(op->data), 0);
            else if (op->type == PSV_SUBSTITUTION)
                presolveSubstitutionUpdateApp(vc, static_cast<const PSVSubstitution *>(op->data), 0);
        }
    // 7. Constraints: a split range constraint's multiplier is the sum of
    // its two rows'.
    int32_t r = 0, s = vc->pre_num_map_entries;
    for (int32_t c = 0; c < m; ++c) {
        if (!removed(vc->con_removed, c)) {
            vc->lambda[c] = vc->pre_lambda[r++];
            if (vc->con_map != nullptr && vc->con_map[c] == 1) vc->lambda[c] += vc->pre_lambda[s++];
            continue;
        }
        const int32_t how = vc->con_removed_how[c];
        if (how == CON_REMOVED_SINGLETON_COL || how == CON_REMOVED_SIMPLE_SUBST || how == CON_REMOVED_SUBST) continue;
        vc->lambda[c] = 0.0;
    }
}

void presolveTransform(VR_context *vc, Presolve *presolve)
{
    const int32_t m = vc->num_cons, pm = vc->pre_num_cons;
    const bool grad = gradientState(vc);
    const bool hv = hessVectorState(vc);
    // 2. Jacobian.
    if (grad) copyJacobian(vc);
    // 3. Variables eliminated through rows are made to satisfy their rows at
    // the evaluated point, the objective and constraint values following.
    if (reductionsRun(vc) && presolve != nullptr && vc->s.eval_error != 0) presolveRepairAppXC(vc, presolve);
    // 1. Objective: the application objective at the repaired full point
    // (taken before the repair it would still hold the eliminated
    // variables' stale terms).
    vc->pre_obj_value = vc->obj_value;
    // 4. The objective gradient and the values of the rows that
    // substitutions changed, in the presolved problem's terms.
    const double *gradient = vc->objgrad, *values = vc->con_values;
    if (presolve != nullptr && vc->objgrad != nullptr && eliminates(presolve)) {
        gradient = foldEliminations(vc, presolve, grad);
        if (presolve->nSimpleSubst > 0 || presolve->nSubst > 0) values = presolve->conWork;
    }
    // 5. Variables.
    int32_t i = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (removed(vc->var_removed, j)) continue;
        vc->pre_x[i] = vc->app_x[j];
        if (grad && gradient != nullptr) vc->pre_objgrad[i] = gradient[j];
        if (hv) vc->pre_hess_vec_work[i] = vc->hess_vector[j];
        vc->pre_lambda[pm + i] = vc->lambda[m + j];
        ++i;
    }
    // 6. Constraints: a split range constraint's value goes to both rows;
    // the second row's multiplier starts again from 0.
    int32_t r = 0, s = vc->pre_num_map_entries;
    for (int32_t c = 0; c < m; ++c) {
        if (removed(vc->con_removed, c)) continue;
        const double value = values != nullptr ? values[c] : 0.0;
        vc->pre_con_values[r] = value;
        if (vc->con_map != nullptr && vc->con_map[c] == 1) {
            vc->pre_con_values[s] = value;
            vc->pre_lambda[s] = 0.0;
            ++s;
        }
        vc->pre_lambda[r] = vc->lambda[c];
        ++r;
    }
    // 7. Coefficients changed by the big-M reduction: the evaluation used the
    // original coefficient, the presolved Jacobian holds the changed one.
    if (presolve != nullptr && vc->opt.presolveop_bigm == VR_PRESOLVEOP_BIGM_ON &&
        presolve->strengthenVarCoeff != nullptr)
        for (int32_t e = 0; e < presolve->nStrengthenVarCoeff; ++e) {
            const PSVstrengthenVarCoeff &d = presolve->strengthenVarCoeff[e];
            if (removed(vc->con_removed, d.cIndex)) continue;
            const int32_t row = d.cIndex - (vc->con_removed_before != nullptr ? vc->con_removed_before[d.cIndex] : 0);
            vc->pre_con_values[row] -= d.coefDelta * preValueOf(vc, d.xIndex);
        }
    // 8. Hessian.
    if ((vc->hessopt_used == VR_HESSOPT_EXACT || vc->hessopt_used == VRN_HESSOPT_GAUSS_NEWTON) && hessianState(vc))
        presolveHessAppToPre(vc);
    // 9. Residual Jacobian of a Gauss-Newton least-squares problem.
    if (vc->is_lsq && vc->hessopt_used == VRN_HESSOPT_GAUSS_NEWTON && grad && vc->rsd_jac_values != nullptr &&
        vc->rsd_lin_start != nullptr) {
        int64_t *next = nullptr;
        psCopy(vc, next, static_cast<const int64_t *>(vc->rsd_lin_start), vc->num_rsds);
        for (int64_t k = 0; k < vc->rsd_jac_nnz; ++k) {
            if (removed(vc->var_removed, static_cast<int32_t>(vc->rsd_jac_index_vars[k]))) continue;
            vc->rsd_lin_work[next[vc->rsd_jac_index_rsds[k]]++] = vc->rsd_jac_values[k];
        }
        psRelease(next);
    }
    // 10. The presolved problem minimises.
    if (vc->obj_goal == VR_OBJGOAL_MAXIMIZE) maximizeToMinimize(vc);
    // 11. Into the scaled space. The rows' bounds are scaled once in a solve
    // (the first call); nothing writes them after it.
    if (scaling(vc)) {
        const bool boundsScaled = vc->restart_flag_d == 0;
        scaleAll(vc, vc->con_scale_factors, vc->pre_num_cons, vc->pre_num_vars, &vc->pre_obj_value, vc->pre_x,
                 vc->pre_con_values, vc->pre_con_lobnds, vc->pre_con_upbnds, vc->pre_jac_nnz, vc->pre_jac_values,
                 vc->pre_jac_index_cons, vc->pre_hess_nnz, vc->pre_hess_values, vc->pre_lambda,
                 vc->pre_hess_vec_work, vc->hessopt_used, vc->pre_objgrad);
        if (boundsScaled && vc->restart_flag_d != 0) presolveBorrowConBounds(vc);
    }
}

int32_t presolveRepairAppXC(VR_context *vc, Presolve *presolve)
{
    if (!reductionsRun(vc) || presolve == nullptr || vc->s.eval_error == 0 || presolve->stack == nullptr) return 0;
    if (vc->app_x == nullptr || vc->con_values == nullptr) return 0;
    const PSVStack *stack = presolve->stack;
    // Take every eliminated variable's terms out, oldest first ...
    for (int32_t k = 0; k <= stack->top; ++k) {
        const PSVOperation *op = stack->items[k];
        if (op->type == PSV_SINGLETON_VAR)
            presolveSingletonVarResetConObjValues(vc, static_cast<const PSVSingVar *>(op->data), 1);
        else if (op->type == PSV_SIMPLE_SUBSTITUTION)
            presolveSimpleSubstitutionResetConObjValues(vc, static_cast<const PSVSimpleSubstitution *>(op->data), 1);
        else if (op->type == PSV_SUBSTITUTION)
            presolveSubstitutionResetConObjValues(vc, static_cast<const PSVSubstitution *>(op->data), 1);
    }
    // ... then recompute each from its row and put its terms back, newest
    // first.
    int32_t changed = 0;
    for (int32_t k = stack->top; k >= 0; --k) {
        const PSVOperation *op = stack->items[k];
        if (op->type == PSV_SINGLETON_VAR)
            changed += presolveSingVarUpdateApp(vc, presolve, static_cast<const PSVSingVar *>(op->data));
        else if (op->type == PSV_SIMPLE_SUBSTITUTION)
            changed += presolveSimpleSubstitutionUpdateApp(vc, static_cast<const PSVSimpleSubstitution *>(op->data), 1);
        else if (op->type == PSV_SUBSTITUTION)
            changed += presolveSubstitutionUpdateApp(vc, static_cast<const PSVSubstitution *>(op->data), 1);
    }
    return changed;
}

namespace {

void spaceToUser(VR_context *vc) { presolveUntransform(vc, vc->presolver); }
void spaceToSolver(VR_context *vc) { presolveTransform(vc, vc->presolver); }
bool eliminatesThroughRows(const VR_context *vc)
{
    const Presolve *ps = vc->presolver;
    return ps != nullptr && (ps->nSingVar > 0 || ps->nSimpleSubst > 0 || ps->nSubst > 0);
}

}  // namespace

const VrnSpaceMap kPresolveSpaceMap = {spaceToUser,          spaceToSolver,      presolveObjPreToApp,
                                       presolveHessAppToPre, presolveSetBndInfo, eliminatesThroughRows};
