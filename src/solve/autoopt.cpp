// Automatic option values of a continuous solve.
#include "solve/autoopt.h"

#include <initializer_list>

#include "model/model.h"
#include "core/context.h"
#include "core/output.h"

namespace {

// Hessian-vector products make the conjugate-gradient algorithm the choice.
int32_t byHessianProducts(const VR_context *vc)
{
    return vc->hessopt_used == 4 || vc->hessopt_used == 5 ? VRN_ALG_CG : VRN_ALG_DIRECT;
}

bool hasInequalities(const VR_context *vc)
{
    return static_cast<int64_t>(vc->pre_num_var_bnds) + vc->pre_num_ineq_cons > 0;
}

bool isAny(int32_t v, std::initializer_list<int32_t> values)
{
    for (int32_t x : values)
        if (v == x) return true;
    return false;
}

// The words all rules read, resolved in place.
struct Words {
    int32_t *algorithm, *murule, *initpt, *penaltyrule, *penaltycons, *maxit, *linsolver, *switchrule, *qpalg,
        *linesearch, *xtol, *maxcorr, *directinterval;
    double *initmu, *initShift;
};

bool anyAutomatic(const VR_context *vc, const Words &w)
{
    return *w.algorithm == 0 || *w.murule == 0 || *w.initpt == 0 || *w.penaltyrule == 0 || *w.maxit == 0 ||
           *w.linsolver == 0 || *w.qpalg == 0 || *w.linesearch == 0 || *w.xtol == 0 || *w.penaltycons == -1 ||
           *w.switchrule == -1 || vc->opt.bar_linsys == -1 || vc->blasoption_used == -1 ||
           vc->initpt_strategy_used == -1 || *w.maxcorr < 0 || *w.directinterval < 0 || vc->restarts_work < 0 ||
           vc->auto_setting_a < 0 || *w.initmu <= 0 || vc->opt.bar_slackboundpush <= 0;
}

// Iteration limit and switching rule by instance kind.
void resolveByKind(VR_context *vc, const Words &w)
{
    if (vc->is_subproblem) {
        if (*w.maxit == 0) *w.maxit = 3000;
        if (*w.algorithm == VRN_ALG_AUTO) *w.algorithm = VRN_ALG_DIRECT;
        if (*w.switchrule == -1)
            *w.switchrule = vc->is_unconstrained || *w.penaltycons > 1 ? 0 : vc->sub_alg_forced ? 2 : 3;
        return;
    }
    if (*w.maxit == 0) *w.maxit = 10000;
    if (*w.switchrule == -1) {
        const bool never = vc->is_unconstrained || !hasInequalities(vc) || vc->is_bound_constrained ||
                           (vc->many_fixed_vars && *w.penaltycons == -1) || isAny(vc->bar_feasible_used, {2, 3}) ||
                           isAny(*w.penaltycons, {2, 3});
        *w.switchrule = never ? 0 : 2;
    }
}

// The rules of the problem classes: convex, bound constrained, LP or QP,
// QCQP, MPEC, the first that applies.
void resolveByClass(VR_context *vc, const Words &w)
{
    const bool ineq = hasInequalities(vc);
    const bool lpqp = vc->is_lp || vc->is_qp;
    const int32_t hp = byHessianProducts(vc);
    auto correctorsIfIneq = [&] {
        if (*w.maxcorr < 0 && ineq) *w.maxcorr = 5;
    };
    if (vc->convexity == 1) {
        if (*w.algorithm == VRN_ALG_AUTO) {
            *w.algorithm = hp;
            if (hp == VRN_ALG_CG) return;
        }
        if (*w.algorithm == VRN_ALG_DIRECT) {
            if (*w.initpt == 0) *w.initpt = lpqp && ineq ? 1 : 3;
            if (*w.murule == 0) *w.murule = 4;
            if (*w.directinterval < 0 && lpqp) *w.directinterval = 0;
            correctorsIfIneq();
            vc->init_i17 = 3;
        }
    } else if (vc->is_bound_constrained) {
        if (*w.algorithm == VRN_ALG_AUTO) *w.algorithm = hp;
        if (*w.algorithm == VRN_ALG_DIRECT) correctorsIfIneq();
    } else if (lpqp) {
        if (*w.algorithm == VRN_ALG_AUTO) *w.algorithm = hp;
        const bool direct = *w.algorithm == VRN_ALG_DIRECT;
        if (direct || *w.algorithm == VRN_ALG_CG) {
            if (*w.murule == 0) *w.murule = direct ? 4 : 1;
            if (*w.initpt == 0) *w.initpt = direct && ineq && vc->convexity == 1 ? 1 : 3;
            if (direct && !vc->sub_qp) correctorsIfIneq();
        }
    } else if (vc->is_qcqp) {
        if (*w.algorithm == VRN_ALG_AUTO) *w.algorithm = hp;
        if (*w.algorithm == VRN_ALG_DIRECT) correctorsIfIneq();
    } else if (vc->is_mpec) {
        if (*w.algorithm == VRN_ALG_AUTO) *w.algorithm = hp;
        if (isAny(*w.algorithm, {VRN_ALG_DIRECT, VRN_ALG_CG})) {
            if (*w.murule == 0) *w.murule = *w.algorithm == VRN_ALG_DIRECT ? 4 : 1;
            if (*w.initpt == 0) *w.initpt = 3;
        }
    }
}

// The linear solver by algorithm and solver-problem size.
int32_t chooseLinsolver(const VR_context *vc, int32_t algorithm)
{
    const int64_t size = static_cast<int64_t>(vc->pre_num_vars) + vc->pre_num_cons;
    if (algorithm == VRN_ALG_DIRECT) {
        if (vc->is_subproblem && size < 2000) return VRN_LINSOLVER_MA27;
        return size < 5000 ? VRN_LINSOLVER_HYBRID : VRN_LINSOLVER_MA57;
    }
    if (isAny(algorithm, {VRN_ALG_CG, VRN_ALG_ACTIVE, VRN_ALG_SQP})) return VRN_LINSOLVER_MA27;
    return VRN_LINSOLVER_MA57;
}

}  // namespace

void determineAutoOptions(VR_context *vc, int32_t, int32_t *algorithm, int32_t *barMurule, int32_t *barInitpt,
                          int32_t *barPenaltyrule, int32_t *barPenaltycons, int32_t *maxit, int32_t *linsolver,
                          int32_t *barSwitchrule, int32_t *actQpalg, int32_t *linesearch, int32_t *xtolIters,
                          double *barInitmu, int32_t *barMaxcorrectors, int32_t *barDirectinterval,
                          double *barInitShift)
{
    const Words w{algorithm,     barMurule, barInitpt,  barPenaltyrule,   barPenaltycons, maxit,
                  linsolver,     barSwitchrule, actQpalg, linesearch, xtolIters, barMaxcorrectors,
                  barDirectinterval, barInitmu, barInitShift};
    if (!anyAutomatic(vc, w)) return;

    if (vc->blasoption_used == -1) vc->blasoption_used = 1;
    if (vc->model != nullptr && vc->model->num_cones > 0 && *algorithm == VRN_ALG_AUTO) *algorithm = VRN_ALG_DIRECT;
    if (*xtolIters == 0) *xtolIters = vc->is_mip ? 1 : 3;
    resolveByKind(vc, w);
    resolveByClass(vc, w);

    if (*barInitmu <= 0) *barInitmu = 0.1;
    if (*barInitShift <= 0) *barInitShift = 0.1;
    if (*barDirectinterval < 0) *barDirectinterval = 10;
    if (vc->bar_setting_a == -1) vc->bar_setting_a = 1;
    if (vc->restarts_work < 0)
        vc->restarts_work = (vc->is_subproblem && !vc->sub_alg_forced) || vc->convexity == 1 ? 0 : 3;
    if (vc->auto_setting_a < 0) vc->auto_setting_a = 0;
    if (vc->initpt_strategy_used == -1) {
        const bool cheap = vc->model == nullptr || vc->model->num_cb_records == 0 || vc->opt.eval_cost == 1;
        vc->initpt_strategy_used = vc->auto_setting_a > 0 ? 1 : vc->no_init_x == 1 && cheap ? 2 : 1;
    }

    // With the algorithm given, the rules below only run when something
    // they resolve is still automatic.
    if (*algorithm == VRN_ALG_AUTO) {
        *algorithm = byHessianProducts(vc);
    } else if (!(*barInitpt == 0 || *barMurule == 0 || *barPenaltyrule == 0 || *barPenaltycons == -1 ||
                 *barSwitchrule == -1 || *actQpalg == 0 || *maxit == 0 || *linsolver == 0 || *barInitmu <= 0)) {
        return;
    }

    const bool interior = isAny(*algorithm, {VRN_ALG_DIRECT, VRN_ALG_CG});
    if (interior) {
        const bool direct = *algorithm == VRN_ALG_DIRECT;
        if (*barMurule == 0) *barMurule = direct ? 4 : 1;
        if (*barInitpt == 0) *barInitpt = 3;
        if (*barPenaltyrule == 0) *barPenaltyrule = 2;
        if (*barPenaltycons == -1) {
            *barPenaltycons = isAny(vc->bar_feasible_used, {2, 3}) || vc->many_fixed_vars ? 2 : 0;
            if (isAny(*barSwitchrule, {2, 3})) *barPenaltycons = 0;
        }
    }
    if (vc->opt.bar_maxcorrectors < 0 && isAny(*barMurule, {1, 2, 6, 7}))
        *barMaxcorrectors = 0;
    else if (*barMaxcorrectors < 0)
        *barMaxcorrectors = 1;
    if (vc->linsys_callback != nullptr && !interior) {
        vrn_printf(vc, "WARNING: linear solver callback option not yet available for this algorithm choice.\n");
        vrn_printf(vc, "         Using internal linear solver.\n");
    }
    if (*linsolver == VRN_LINSOLVER_AUTO || *linsolver == VRN_LINSOLVER_INTERNAL)
        *linsolver = chooseLinsolver(vc, *algorithm);
    if (*actQpalg == 0) {
        const bool small = vc->pre_num_vars < 2000;
        if (vc->hessopt_used == 6)
            *actQpalg = small ? 3 : 2;
        else
            *actQpalg = vc->hessopt_used == 2 && small ? 3 : 1;
    }
    if (*linesearch == 0) *linesearch = vc->is_unconstrained || vc->is_bound_constrained ? 2 : 1;
}

void printAutoOptions(VR_context *vc, int32_t algorithm, int32_t barMurule, int32_t barInitpt,
                      int32_t barPenaltyrule, int32_t barPenaltycons, int32_t, int32_t linsolver,
                      int32_t barSwitchrule, int32_t actQpalg, int32_t linesearch, int32_t)
{
    if (vc->is_resolve == 1 || vc->opt.outlev < 4) return;
    const VrnParams &o = vc->opt;
    auto line = [&](bool wasAuto, const char *name, int32_t value) {
        if (wasAuto) vrn_printf(vc, "Vorano changing %s from AUTO to %d.\n", name, value);
    };
    line(o.algorithm == 0, "algorithm", algorithm);
    if (isAny(algorithm, {VRN_ALG_ACTIVE, VRN_ALG_SQP})) line(o.act_qpalg == 0, "act_qpalg", actQpalg);
    line(o.blasoption == -1, "blasoption", vc->blasoption_used);
    if (isAny(algorithm, {VRN_ALG_DIRECT, VRN_ALG_CG})) {
        line(o.bar_initpt == 0, "bar_initpt", barInitpt);
        line(o.bar_murule == 0, "bar_murule", barMurule);
        line(o.bar_penaltycons == -1, "bar_penaltycons", barPenaltycons);
        line(o.bar_penaltyrule == 0, "bar_penaltyrule", barPenaltyrule);
        line(o.bar_switchrule == -1, "bar_switchrule", barSwitchrule);
    }
    line(o.hessopt == 0, "hessopt", vc->hessopt_used);
    line(o.initpt_strategy == -1, "initpt_strategy", vc->initpt_strategy_used);
    line(o.linesearch == 0, "linesearch", linesearch);
    if (o.linsolver == VRN_LINSOLVER_AUTO)
        vrn_printf(vc, "Vorano changing linsolver from AUTO to %d.\n", linsolver);
    else if (o.linsolver == VRN_LINSOLVER_INTERNAL)
        vrn_printf(vc, "Vorano changing linsolver from INTERNAL to %d.\n", linsolver);
}

void initializeAutoPresolveOptions(VR_context *vc)
{
    const VrnParams &o = vc->opt;
    const bool on = o.presolve != 0;
    const bool activeSet = isAny(o.algorithm, {VRN_ALG_ACTIVE, VRN_ALG_SQP});
    vc->presolve_level_used = o.presolve_level != -1 ? o.presolve_level : on ? 2 : 0;
    vc->presolve_initpt_work = o.presolve_initpt != -1 ? o.presolve_initpt : 2;
    if (o.presolveop_tighten != -1) {
        vc->s.presolve_setting_b = o.presolveop_tighten;
    } else {
        const bool mipChild = vc->is_subproblem && vc->root_context != nullptr && vc->root_context->is_mip &&
                              o.mip_liftproject != 0;
        vc->s.presolve_setting_b = activeSet || !on || vc->presolve_level_used <= 1 || mipChild ? 0 : 1;
    }
    if (o.presolveop_substitution != -1) {
        vc->presolveop_substitution_work = o.presolveop_substitution;
    } else {
        bool structured = true;  // every constraint linear or quadratic (or none)
        for (int32_t i = 0; i < vc->num_cons && structured; ++i)
            structured = vc->con_types != nullptr && isAny(vc->con_types[i], {1, 2});
        vc->presolveop_substitution_work = structured ? 2 : 0;
    }
    if (activeSet) vc->presolveop_substitution_work = 0;
    if (!on) vc->presolve_level_used = vc->s.presolve_setting_b = 0;
}
