// The integer-variable strategies: the rewrite of the problem into a child
// instance (sub-instance kind 6), its solve and the copy of its answer back
// into the parent's layout. The child is built and solved through the
// public interface; its evaluations reach the parent's callback records
// through the link record (eval/eval.h, ModelWrapperType).
#include "mip/intvar_model.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/guard.h"
#include "core/instance.h"
#include "core/options_copy.h"
#include "core/output.h"
#include "core/return_codes.h"
#include "eval/eval.h"
#include "model/problem_arrays.h"
#include "model/problem_copy.h"
#include "vorano.h"

namespace {

enum VarStrategy : int32_t { kUnchanged = 0, kRelaxed = 1, kMpec = 2 };

bool isLeastSquares(const VR_context *vc) { return vc->is_lsq != 0 || vc->num_rsds > 0; }

// The strategy in force for variable j: its own when set, else the option.
int32_t strategyOf(const VR_context *vc, int32_t j)
{
    if (vc->intvar_strategies != nullptr && vc->intvar_strategies[j] != -1) return vc->intvar_strategies[j];
    return vc->opt.mip_intvar_strategy;
}

bool anyVariableStrategy(const VR_context *vc)
{
    if (vc->intvar_strategies == nullptr) return false;
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (vc->intvar_strategies[j] == VR_MIP_INTVAR_STRATEGY_RELAX ||
            vc->intvar_strategies[j] == VR_MIP_INTVAR_STRATEGY_MPEC)
            return true;
    return false;
}

// What the rewrite does to each variable: relax integers and binaries under
// strategy 1, turn binaries under strategy 2 into pairs; general integers
// are left alone under 2.
void chooseStrategies(const VR_context *vc, int32_t *out, int32_t *relaxed, int32_t *mpec)
{
    *relaxed = 0;
    *mpec = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        const int32_t type = vc->var_types[j];
        const int32_t s = strategyOf(vc, j);
        out[j] = kUnchanged;
        if ((type == 1 || type == 2) && s == VR_MIP_INTVAR_STRATEGY_RELAX) {
            out[j] = kRelaxed;
            ++*relaxed;
        } else if (type == 2 && s == VR_MIP_INTVAR_STRATEGY_MPEC) {
            out[j] = kMpec;
            ++*mpec;
        }
    }
}

void announce(VR_context *vc, int32_t relaxed, int32_t mpec)
{
    if (relaxed + mpec == 0) return;
    vrn_printf(vc, "\nModel with integer variables has been modified.\n");
    if (vc->opt.mip_intvar_strategy == VR_MIP_INTVAR_STRATEGY_RELAX)
        vrn_printf(vc, "Option 'mip_intvar_strategy' is set to 'relax'.\n");
    else if (vc->opt.mip_intvar_strategy == VR_MIP_INTVAR_STRATEGY_MPEC)
        vrn_printf(vc, "Option 'mip_intvar_strategy' is set to 'mpec'.\n");
    if (relaxed == 1)
        vrn_printf(vc, "Relaxing %d integer variable.\n", relaxed);
    else if (relaxed > 1)
        vrn_printf(vc, "Relaxing %d integer variables.\n", relaxed);
    if (mpec == 1)
        vrn_printf(vc, "Transforming %d binary variable to a complementarity constraint.\n", mpec);
    else if (mpec > 1)
        vrn_printf(vc, "Transforming %d binary variables to complementarity constraints.\n", mpec);
}

// A refused public call on the child ends the rewrite: memory exhaustion
// keeps its code, anything else is an internal failure of the rewrite.
int rewriteCode(int rc) { return rc == VR_RC_OUT_OF_MEMORY ? rc : VR_RC_INTERNAL_ERROR; }

// The steps of the rewrite on the child, in order; each answers 0 or the
// public call's code.
class Rewrite {
public:
    Rewrite(ModelType *model, int32_t mpec) : m_(model), p_(model->parent), c_(model->child), k_(mpec) {}

    int run()
    {
        const int32_t n = p_->num_vars;
        for (int32_t j = 0; j < n; ++j)
            if (m_->var_strategy[j] == kMpec) mpecVars_.push_back(j);
        if (const int rc = options()) return rc;
        if (const int rc = variables()) return rc;
        if (const int rc = startPoint()) return rc;
        if (const int rc = rows()) return rc;
        return markers();
    }

private:
    // The child solves its copy as it is: no strategies of its own, no data
    // check, and within the mixed-integer time limits.
    int options()
    {
        if (const int rc = copyNondefaultParallelOptions(p_, c_)) return rc;
        const VrnParams &o = p_->opt;
        if (const int rc = VR_set_int_param(c_, VR_PARAM_MIP_INTVAR_STRATEGY, VR_MIP_INTVAR_STRATEGY_NONE)) return rc;
        if (const int rc = VR_set_int_param(c_, VR_PARAM_DATACHECK, VR_DATACHECK_NO)) return rc;
        if (const int rc = VR_set_double_param(c_, VR_PARAM_MAXTIMECPU, std::min(o.maxtime_cpu, o.mip_maxtime_cpu)))
            return rc;
        if (const int rc = VR_set_double_param(c_, VR_PARAM_MAXTIMEREAL, std::min(o.maxtime_real, o.mip_maxtime_real)))
            return rc;
        if (const int rc =
                VR_set_double_param(c_, VR_PARAM_MSMAXTIMECPU, std::min(o.ms_maxtime_cpu, o.mip_maxtime_cpu)))
            return rc;
        if (const int rc =
                VR_set_double_param(c_, VR_PARAM_MSMAXTIMEREAL, std::min(o.ms_maxtime_real, o.mip_maxtime_real)))
            return rc;
        // The copied per-variable strategies stay with the parent: the
        // child's own mixed-integer solve must not rewrite again.
        vrn_free_int(&c_->intvar_strategies);
        c_->num_intvar_relax = 0;
        c_->num_intvar_mpec = 0;
        return 0;
    }

    // Relaxed and rewritten variables become continuous; one new variable
    // in [0, 1] per rewritten binary.
    int variables()
    {
        std::vector<int> changed;
        for (int32_t j = 0; j < p_->num_vars; ++j)
            if (m_->var_strategy[j] != kUnchanged) changed.push_back(j);
        if (!changed.empty()) {
            const std::vector<int> continuous(changed.size(), 0);
            if (const int rc =
                    VR_set_var_types(c_, static_cast<int>(changed.size()), changed.data(), continuous.data()))
                return rc;
        }
        if (k_ == 0) return 0;
        newVars_.assign(static_cast<size_t>(k_), 0);
        if (const int rc = VR_add_vars(c_, k_, newVars_.data())) return rc;
        const std::vector<double> zeros(static_cast<size_t>(k_), 0.0), ones(static_cast<size_t>(k_), 1.0);
        if (const int rc = VR_set_var_lobnds(c_, k_, newVars_.data(), zeros.data())) return rc;
        return VR_set_var_upbnds(c_, k_, newVars_.data(), ones.data());
    }

    // The new variable of x starts at 1 - x when the parent's x has a start
    // value; the new rows' and variables' multipliers start at 0 as added.
    int startPoint()
    {
        if (p_->no_init_x != 0 || k_ == 0) return 0;
        std::vector<int> idx;
        std::vector<double> values;
        for (int32_t i = 0; i < k_; ++i) {
            const int32_t j = mpecVars_[static_cast<size_t>(i)];
            if (p_->x_init_given != nullptr && p_->x_init_given[j] == 0) continue;
            idx.push_back(newVars_[static_cast<size_t>(i)]);
            values.push_back(1.0 - p_->app_x[j]);
        }
        if (idx.empty()) return 0;
        return VR_set_var_primal_init_values(c_, static_cast<int>(idx.size()), idx.data(), values.data());
    }

    // Row x + y = 1 per rewritten binary, then the pairs (x, y) after the
    // parent's own pairs (which the copy carried).
    int rows()
    {
        if (k_ == 0) return 0;
        std::vector<int> newCons(static_cast<size_t>(k_), 0);
        if (const int rc = VR_add_cons(c_, k_, newCons.data())) return rc;
        const std::vector<double> ones(static_cast<size_t>(k_), 1.0);
        if (const int rc = VR_set_con_lobnds(c_, k_, newCons.data(), ones.data())) return rc;
        if (const int rc = VR_set_con_upbnds(c_, k_, newCons.data(), ones.data())) return rc;
        std::vector<int> cons, vars;
        for (int32_t i = 0; i < k_; ++i) {
            cons.insert(cons.end(), 2, newCons[static_cast<size_t>(i)]);
            vars.push_back(mpecVars_[static_cast<size_t>(i)]);
            vars.push_back(newVars_[static_cast<size_t>(i)]);
        }
        const std::vector<double> coefs(cons.size(), 1.0);
        if (const int rc =
                VR_add_con_linear_struct(c_, static_cast<int64_t>(cons.size()), cons.data(), vars.data(), coefs.data()))
            return rc;
        return VRN_addcompcons(c_, k_, mpecVars_.data(), newVars_.data());
    }

    // Linear-variable markers carry over, with the new variables linear;
    // the new variables are complementarity slacks.
    int markers()
    {
        if (p_->linear_vars_given != 0 && p_->var_extra_flags != nullptr) {
            std::vector<int> linear(p_->var_extra_flags, p_->var_extra_flags + p_->num_vars);
            linear.insert(linear.end(), static_cast<size_t>(k_), 1);
            if (const int rc = VRN_set_linearvars(c_, linear.data())) return rc;
        }
        for (const int y : newVars_) VRN_set_mpecslackvar(c_, y, 1);
        return 0;
    }

    ModelType *m_;
    VR_context *p_;
    VR_context *c_;
    int32_t k_;
    std::vector<int> mpecVars_;
    std::vector<int> newVars_;
};

// The work arrays of the record at the sizes of both problems.
void allocateWork(VR_context *vc, ModelType *model, int32_t k)
{
    const int64_t n = vc->num_vars, m = vc->num_cons;
    vrn_malloc_double(vc, &model->x, n + k);
    vrn_malloc_double(vc, &model->lambda, m + n + 2 * static_cast<int64_t>(k));
    vrn_malloc_double(vc, &model->c, m + k);
    vrn_malloc_double(vc, &model->objgrad, n + k);
    vrn_malloc_double(vc, &model->jac, vc->jac_nnz + 2 * static_cast<int64_t>(k));
    vrn_malloc_double(vc, &model->hess, vc->hess_nnz);
    vrn_malloc_double(vc, &model->hess_vector, n + k);
    vrn_malloc_double(vc, &model->parent_x, n);
    vrn_malloc_double(vc, &model->parent_lambda, m + n);
}

void fillLink(ModelType *model, int32_t k)
{
    VR_context *p = model->parent;
    ModelWrapperType *w = model->link;
    w->num_vars = p->num_vars;
    w->num_cons = p->num_cons;
    w->jac_nnz = p->jac_nnz;
    w->hess_nnz = p->hess_nnz;
    w->child_vc = model->child;
    w->child_num_vars = p->num_vars + k;
    w->child_num_cons = p->num_cons + k;
    w->child_jac_nnz = p->jac_nnz + 2 * static_cast<int64_t>(k);
    w->child_hess_nnz = p->hess_nnz;
    w->parent_vc = p;
    w->parent_x = model->parent_x;
    w->parent_lambda = model->parent_lambda;
    w->var_strategy = model->var_strategy;
}

// The child's answer in the parent's layout: x, the constraint multipliers
// (first m) and the bound multipliers (after the child's m' constraint
// multipliers), the constraint values, the counters and the mixed-integer
// results.
void copyBack(ModelType *model, int rc)
{
    VR_context *p = model->parent;
    VR_context *c = model->child;
    const int32_t n = p->num_vars, m = p->num_cons;
    p->obj_value = c->obj_value;
    p->s.return_code = rc;
    if (c->app_x != nullptr) std::memcpy(model->parent_x, c->app_x, static_cast<size_t>(n) * sizeof(double));
    if (c->lambda != nullptr) {
        for (int32_t i = 0; i < m; ++i) model->parent_lambda[i] = vrLambdaCon(c, i);
        for (int32_t j = 0; j < n; ++j) model->parent_lambda[m + j] = vrLambdaVar(c, j);
    }
    if (p->app_x != nullptr) std::memcpy(p->app_x, model->parent_x, static_cast<size_t>(n) * sizeof(double));
    if (p->lambda != nullptr && c->lambda != nullptr) {
        vrLambdaSync(p);
        std::memcpy(p->lambda, model->parent_lambda, static_cast<size_t>(m + n) * sizeof(double));
        vrLambdaRewritten(p);
    }
    if (p->con_values != nullptr && c->con_values != nullptr)
        std::memcpy(p->con_values, c->con_values, static_cast<size_t>(m) * sizeof(double));

    p->num_fc_evals = c->num_fc_evals;
    p->num_ga_evals = c->num_ga_evals;
    p->num_h_evals = c->num_h_evals;
    p->num_hv_evals = c->num_hv_evals;
    p->mip_num_nodes = c->mip_num_nodes;
    p->mip_num_solves = c->mip_num_solves;
    p->mip_abs_gap = c->mip_abs_gap;
    p->mip_rel_gap = c->mip_rel_gap;
    p->incumbent_obj = c->incumbent_obj;
    p->mip_relaxation_bnd = c->mip_relaxation_bnd;
    p->have_incumbent = c->have_incumbent != 0 && c->incumbent_x != nullptr ? 1 : 0;
    if (p->have_incumbent) {
        vrn_malloc_double(p, &p->incumbent_x, n);
        std::memcpy(p->incumbent_x, c->incumbent_x, static_cast<size_t>(n) * sizeof(double));
    }
    p->num_iters = c->num_iters;
    p->num_cg_iters = c->num_cg_iters;
    p->num_bar_iters = c->num_bar_iters;
    p->feas_error = c->feas_error;
    p->opt_error = c->opt_error;
    p->opt_error_scale = c->opt_error_scale;
    if (p->feas_scale_set == 0) p->feas_error_scale = c->feas_error_scale;
}

}  // namespace

int modelIsModified(VR_context *vc)
{
    const int32_t option = vc->opt.mip_intvar_strategy;
    const bool optionAsks = option == VR_MIP_INTVAR_STRATEGY_RELAX || option == VR_MIP_INTVAR_STRATEGY_MPEC;
    if (!optionAsks && !anyVariableStrategy(vc)) return 0;
    if (isLeastSquares(vc) && option == VR_MIP_INTVAR_STRATEGY_MPEC) {
        vrn_printf(vc, "WARNING: Option mip_intvar_strategy=%d is not valid when solving a least-squares model.\n",
                   option);
        vrn_printf(vc, "         This option setting will be ignored.\n");
        vc->opt.mip_intvar_strategy = VR_MIP_INTVAR_STRATEGY_NONE;
        return 0;
    }
    return 1;
}

ModelType *MODELconstruct(VR_context *vc)
{
    auto *model = static_cast<ModelType *>(vrnCalloc(1, sizeof(ModelType)));
    if (model != nullptr) model->parent = vc;
    return model;
}

int MODELinit(VR_context *vc, ModelType *model)
{
    if (model == nullptr || model->parent != vc || model->child != nullptr) return VR_RC_INTERNAL_ERROR;
    int32_t relaxed = 0, mpec = 0;
    int rc = vrnRunTrapped(vc, [&] {
        vrn_malloc_int(vc, &model->var_strategy, vc->num_vars);
        chooseStrategies(vc, model->var_strategy, &relaxed, &mpec);
        allocateWork(vc, model, mpec);
        return 0;
    });
    if (rc != 0) return rewriteCode(rc);
    announce(vc, relaxed, mpec);

    model->link = static_cast<ModelWrapperType *>(vrnCalloc(1, sizeof(ModelWrapperType)));
    if (model->link == nullptr) return VR_RC_OUT_OF_MEMORY;
    // The child prints from its creation on.
    model->link->parent_vc = vc;
    model->child = vrnNewSubproblem(vc, modelPuts, model->link, model->link, VRN_SUB_MODEL);
    if (model->child == nullptr) return VR_RC_INTERNAL_ERROR;
    if ((rc = vr_copy_problem(vc, model->child, 1, 0)) != 0) return rewriteCode(rc);
    try {
        rc = Rewrite(model, mpec).run();
    } catch (...) {
        rc = VR_RC_OUT_OF_MEMORY;
    }
    if (rc != 0) return rewriteCode(rc);
    fillLink(model, mpec);
    return 0;
}

int MODELsolve(ModelType *model, double *x, double *lambda, double *obj, void *userParams)
{
    if (model == nullptr || model->child == nullptr || model->link == nullptr) return VR_RC_INTERNAL_ERROR;
    VR_context *p = model->parent;
    model->link->user_params = userParams;
    model->child->user_params = model->link;
    const int rc = VR_solve(model->child);
    const int copied = vrnRunTrapped(p, [&] {
        copyBack(model, rc);
        return 0;
    });
    if (copied != 0) return copied;

    int status = 0;
    double value = 0.0;
    VRN_get_solution(p, &status, &value, model->parent_x, model->parent_lambda);
    const size_t n = static_cast<size_t>(p->num_vars), mn = static_cast<size_t>(p->num_cons) + n;
    if (obj != nullptr) *obj = value;
    if (x != nullptr) std::memmove(x, model->parent_x, n * sizeof(double));
    if (lambda != nullptr) std::memmove(lambda, model->parent_lambda, mn * sizeof(double));
    return rc;
}

void MODELfree(ModelType *model)
{
    if (model == nullptr) return;
    if (model->child != nullptr) VR_free(&model->child);
    vrnRelease(model->link);
    model->link = nullptr;
    vrn_free_double(&model->x);
    vrn_free_double(&model->lambda);
    vrn_free_double(&model->c);
    vrn_free_double(&model->objgrad);
    vrn_free_double(&model->jac);
    vrn_free_double(&model->hess);
    vrn_free_double(&model->hess_vector);
    vrn_free_double(&model->parent_x);
    vrn_free_double(&model->parent_lambda);
    vrn_free_int(&model->var_strategy);
}

void MODELdestruct(ModelType *model)
{
    if (model == nullptr) return;
    MODELfree(model);
    vrnRelease(model);
}

int modelPuts(const char *text, void *link)
{
    const auto *w = static_cast<const ModelWrapperType *>(link);
    if (w == nullptr || w->parent_vc == nullptr || text == nullptr) return 0;
    vrn_printf(w->parent_vc, "%s", text);
    return 0;
}
