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
    return vc->hessopt_used == VR_HESSOPT_PRODUCT_FINDIFF || vc->hessopt_used == VR_HESSOPT_PRODUCT ? VR_ALG_BAR_CG
                                                                                                    : VR_ALG_BAR_DIRECT;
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
    return *w.algorithm == VR_ALG_AUTOMATIC || *w.murule == VR_BAR_MURULE_AUTOMATIC ||
           *w.initpt == VR_BAR_INITPT_AUTO || *w.penaltyrule == VR_BAR_PENRULE_AUTO || *w.maxit == 0 ||
           *w.linsolver == VR_LINSOLVER_AUTO || *w.qpalg == VR_ACT_QPALG_AUTO || *w.linesearch == VR_LINESEARCH_AUTO ||
           *w.xtol == 0 || *w.penaltycons == VR_BAR_PENCONS_AUTO || *w.switchrule == VR_BAR_SWITCHRULE_AUTO ||
           vc->opt.bar_linsys == VR_BAR_LINSYS_AUTO || vc->blasoption_used == VR_BLASOPTION_AUTO ||
           vc->initpt_strategy_used == VR_INITPT_STRATEGY_AUTO || *w.maxcorr < 0 || *w.directinterval < 0 ||
           vc->restarts_work < 0 || vc->auto_setting_a < 0 || *w.initmu <= 0 || vc->opt.bar_slackboundpush <= 0;
}

// Iteration limit and switching rule by instance kind.
void resolveByKind(VR_context *vc, const Words &w)
{
    if (vc->is_subproblem) {
        if (*w.maxit == 0) *w.maxit = 3000;
        if (*w.algorithm == VR_ALG_AUTOMATIC) *w.algorithm = VR_ALG_BAR_DIRECT;
        if (*w.switchrule == VR_BAR_SWITCHRULE_AUTO)
            *w.switchrule = vc->is_unconstrained || *w.penaltycons >= VR_BAR_PENCONS_ALL ? VR_BAR_SWITCHRULE_NEVER
                            : vc->sub_alg_forced                                         ? VR_BAR_SWITCHRULE_MODERATE
                                                                                         : VR_BAR_SWITCHRULE_AGGRESSIVE;
        return;
    }
    if (*w.maxit == 0) *w.maxit = 10000;
    if (*w.switchrule == VR_BAR_SWITCHRULE_AUTO) {
        const bool never = vc->is_unconstrained || !hasInequalities(vc) || vc->is_bound_constrained ||
                           (vc->many_fixed_vars && *w.penaltycons == VR_BAR_PENCONS_AUTO) ||
                           isAny(vc->bar_feasible_used, {VR_BAR_FEASIBLE_GET, VR_BAR_FEASIBLE_GET_STAY}) ||
                           isAny(*w.penaltycons, {VR_BAR_PENCONS_ALL, VR_BAR_PENCONS_EQUALITIES});
        *w.switchrule = never ? VR_BAR_SWITCHRULE_NEVER : VR_BAR_SWITCHRULE_MODERATE;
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
    if (vc->convexity == VR_CONVEX_YES) {
        if (*w.algorithm == VR_ALG_AUTOMATIC) {
            *w.algorithm = hp;
            if (hp == VR_ALG_BAR_CG) return;
        }
        if (*w.algorithm == VR_ALG_BAR_DIRECT) {
            if (*w.initpt == VR_BAR_INITPT_AUTO)
                *w.initpt = lpqp && ineq ? VR_BAR_INITPT_CONVEX : VR_BAR_INITPT_CENTRAL;
            if (*w.murule == VR_BAR_MURULE_AUTOMATIC) *w.murule = VR_BAR_MURULE_DAMPMPC;
            if (*w.directinterval < 0 && lpqp) *w.directinterval = 0;
            correctorsIfIneq();
            vc->init_i17 = 3;
        }
    } else if (vc->is_bound_constrained) {
        if (*w.algorithm == VR_ALG_AUTOMATIC) *w.algorithm = hp;
        if (*w.algorithm == VR_ALG_BAR_DIRECT) correctorsIfIneq();
    } else if (lpqp) {
        if (*w.algorithm == VR_ALG_AUTOMATIC) *w.algorithm = hp;
        const bool direct = *w.algorithm == VR_ALG_BAR_DIRECT;
        if (direct || *w.algorithm == VR_ALG_BAR_CG) {
            if (*w.murule == VR_BAR_MURULE_AUTOMATIC)
                *w.murule = direct ? VR_BAR_MURULE_DAMPMPC : VR_BAR_MURULE_MONOTONE;
            if (*w.initpt == VR_BAR_INITPT_AUTO)
                *w.initpt =
                    direct && ineq && vc->convexity == VR_CONVEX_YES ? VR_BAR_INITPT_CONVEX : VR_BAR_INITPT_CENTRAL;
            if (direct && !vc->sub_qp) correctorsIfIneq();
        }
    } else if (vc->is_qcqp) {
        if (*w.algorithm == VR_ALG_AUTOMATIC) *w.algorithm = hp;
        if (*w.algorithm == VR_ALG_BAR_DIRECT) correctorsIfIneq();
    } else if (vc->is_mpec) {
        if (*w.algorithm == VR_ALG_AUTOMATIC) *w.algorithm = hp;
        if (isAny(*w.algorithm, {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG})) {
            if (*w.murule == VR_BAR_MURULE_AUTOMATIC)
                *w.murule = *w.algorithm == VR_ALG_BAR_DIRECT ? VR_BAR_MURULE_DAMPMPC : VR_BAR_MURULE_MONOTONE;
            if (*w.initpt == VR_BAR_INITPT_AUTO) *w.initpt = VR_BAR_INITPT_CENTRAL;
        }
    }
}

// The linear solver by algorithm and solver-problem size.
int32_t chooseLinsolver(const VR_context *vc, int32_t algorithm)
{
    const int64_t size = static_cast<int64_t>(vc->pre_num_vars) + vc->pre_num_cons;
    if (algorithm == VR_ALG_BAR_DIRECT) {
        if (vc->is_subproblem && size < 2000) return VR_LINSOLVER_MA27;
        return size < 5000 ? VR_LINSOLVER_HYBRID : VR_LINSOLVER_MA57;
    }
    if (isAny(algorithm, {VR_ALG_BAR_CG, VR_ALG_ACT_CG, VR_ALG_ACT_SQP})) return VR_LINSOLVER_MA27;
    return VR_LINSOLVER_MA57;
}

}  // namespace

void determineAutoOptions(VR_context *vc, int32_t, int32_t *algorithm, int32_t *barMurule, int32_t *barInitpt,
                          int32_t *barPenaltyrule, int32_t *barPenaltycons, int32_t *maxit, int32_t *linsolver,
                          int32_t *barSwitchrule, int32_t *actQpalg, int32_t *linesearch, int32_t *xtolIters,
                          double *barInitmu, int32_t *barMaxcorrectors, int32_t *barDirectinterval,
                          double *barInitShift)
{
    const Words w{algorithm, barMurule,        barInitpt,         barPenaltyrule, barPenaltycons,
                  maxit,     linsolver,        barSwitchrule,     actQpalg,       linesearch,
                  xtolIters, barMaxcorrectors, barDirectinterval, barInitmu,      barInitShift};
    if (!anyAutomatic(vc, w)) return;

    if (vc->blasoption_used == VR_BLASOPTION_AUTO) vc->blasoption_used = VR_BLASOPTION_INTEL;
    if (vc->model != nullptr && vc->model->num_cones > 0 && *algorithm == VR_ALG_AUTOMATIC)
        *algorithm = VR_ALG_BAR_DIRECT;
    if (*xtolIters == 0) *xtolIters = vc->is_mip ? 1 : 3;
    resolveByKind(vc, w);
    resolveByClass(vc, w);

    if (*barInitmu <= 0) *barInitmu = 0.1;
    if (*barInitShift <= 0) *barInitShift = 0.1;
    if (*barDirectinterval < 0) *barDirectinterval = 10;
    if (vc->bar_setting_a == VR_BAR_LINSYS_AUTO) vc->bar_setting_a = VR_BAR_LINSYS_COMPACT1;
    if (vc->restarts_work < 0)
        vc->restarts_work = (vc->is_subproblem && !vc->sub_alg_forced) || vc->convexity == VR_CONVEX_YES ? 0 : 3;
    if (vc->auto_setting_a < 0) vc->auto_setting_a = 0;
    if (vc->initpt_strategy_used == VR_INITPT_STRATEGY_AUTO) {
        const bool cheap =
            vc->model == nullptr || vc->model->num_cb_records == 0 || vc->opt.eval_cost == VR_EVAL_COST_INEXPENSIVE;
        vc->initpt_strategy_used = vc->auto_setting_a > 0 ? 1 : vc->no_init_x == 1 && cheap ? 2 : 1;
    }

    // With the algorithm given, the rules below only run when something
    // they resolve is still automatic.
    if (*algorithm == VR_ALG_AUTOMATIC) {
        *algorithm = byHessianProducts(vc);
    } else if (!(*barInitpt == VR_BAR_INITPT_AUTO || *barMurule == VR_BAR_MURULE_AUTOMATIC ||
                 *barPenaltyrule == VR_BAR_PENRULE_AUTO || *barPenaltycons == VR_BAR_PENCONS_AUTO ||
                 *barSwitchrule == VR_BAR_SWITCHRULE_AUTO || *actQpalg == VR_ACT_QPALG_AUTO || *maxit == 0 ||
                 *linsolver == VR_LINSOLVER_AUTO || *barInitmu <= 0)) {
        return;
    }

    const bool interior = isAny(*algorithm, {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG});
    if (interior) {
        const bool direct = *algorithm == VR_ALG_BAR_DIRECT;
        if (*barMurule == VR_BAR_MURULE_AUTOMATIC) *barMurule = direct ? VR_BAR_MURULE_DAMPMPC : VR_BAR_MURULE_MONOTONE;
        if (*barInitpt == VR_BAR_INITPT_AUTO) *barInitpt = VR_BAR_INITPT_CENTRAL;
        if (*barPenaltyrule == VR_BAR_PENRULE_AUTO) *barPenaltyrule = VR_BAR_PENRULE_FLEX;
        if (*barPenaltycons == VR_BAR_PENCONS_AUTO) {
            const bool getFeasible = isAny(vc->bar_feasible_used, {VR_BAR_FEASIBLE_GET, VR_BAR_FEASIBLE_GET_STAY});
            *barPenaltycons = getFeasible || vc->many_fixed_vars ? VR_BAR_PENCONS_ALL : VR_BAR_PENCONS_NONE;
            if (isAny(*barSwitchrule, {VR_BAR_SWITCHRULE_MODERATE, VR_BAR_SWITCHRULE_AGGRESSIVE}))
                *barPenaltycons = VR_BAR_PENCONS_NONE;
        }
    }
    if (vc->opt.bar_maxcorrectors < 0 && isAny(*barMurule, {VR_BAR_MURULE_MONOTONE, VR_BAR_MURULE_ADAPTIVE,
                                                            VR_BAR_MURULE_QUALITY, VR_BAR_MURULE_QUALITYFC}))
        *barMaxcorrectors = 0;
    else if (*barMaxcorrectors < 0)
        *barMaxcorrectors = 1;
    if (vc->linsys_callback != nullptr && !interior) {
        vrn_printf(vc, "WARNING: linear solver callback option not yet available for this algorithm choice.\n");
        vrn_printf(vc, "         Using internal linear solver.\n");
    }
    if (*linsolver == VR_LINSOLVER_AUTO || *linsolver == VR_LINSOLVER_INTERNAL)
        *linsolver = chooseLinsolver(vc, *algorithm);
    if (*actQpalg == VR_ACT_QPALG_AUTO) {
        const bool small = vc->pre_num_vars < 2000;
        if (vc->hessopt_used == VR_HESSOPT_LBFGS)
            *actQpalg = small ? VR_ACT_QPALG_ACT_CG : VR_ACT_QPALG_BAR_CG;
        else
            *actQpalg = vc->hessopt_used == VR_HESSOPT_BFGS && small ? VR_ACT_QPALG_ACT_CG : VR_ACT_QPALG_BAR_DIRECT;
    }
    if (*linesearch == VR_LINESEARCH_AUTO)
        *linesearch =
            vc->is_unconstrained || vc->is_bound_constrained ? VR_LINESEARCH_INTERPOLATE : VR_LINESEARCH_BACKTRACK;
}

void printAutoOptions(VR_context *vc, int32_t algorithm, int32_t barMurule, int32_t barInitpt, int32_t barPenaltyrule,
                      int32_t barPenaltycons, int32_t, int32_t linsolver, int32_t barSwitchrule, int32_t actQpalg,
                      int32_t linesearch, int32_t)
{
    if (vc->is_resolve == 1 || vc->opt.outlev < VR_OUTLEV_ITER_VERBOSE) return;
    const VrnParams &o = vc->opt;
    auto line = [&](bool wasAuto, const char *name, int32_t value) {
        if (wasAuto) vrn_printf(vc, "Vorano changing %s from AUTO to %d.\n", name, value);
    };
    line(o.algorithm == VR_ALG_AUTOMATIC, "algorithm", algorithm);
    if (isAny(algorithm, {VR_ALG_ACT_CG, VR_ALG_ACT_SQP}))
        line(o.act_qpalg == VR_ACT_QPALG_AUTO, "act_qpalg", actQpalg);
    line(o.blasoption == VR_BLASOPTION_AUTO, "blasoption", vc->blasoption_used);
    if (isAny(algorithm, {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG})) {
        line(o.bar_initpt == VR_BAR_INITPT_AUTO, "bar_initpt", barInitpt);
        line(o.bar_murule == VR_BAR_MURULE_AUTOMATIC, "bar_murule", barMurule);
        line(o.bar_penaltycons == VR_BAR_PENCONS_AUTO, "bar_penaltycons", barPenaltycons);
        line(o.bar_penaltyrule == VR_BAR_PENRULE_AUTO, "bar_penaltyrule", barPenaltyrule);
        line(o.bar_switchrule == VR_BAR_SWITCHRULE_AUTO, "bar_switchrule", barSwitchrule);
    }
    line(o.hessopt == VR_HESSOPT_AUTO, "hessopt", vc->hessopt_used);
    line(o.initpt_strategy == VR_INITPT_STRATEGY_AUTO, "initpt_strategy", vc->initpt_strategy_used);
    line(o.linesearch == VR_LINESEARCH_AUTO, "linesearch", linesearch);
    if (o.linsolver == VR_LINSOLVER_AUTO)
        vrn_printf(vc, "Vorano changing linsolver from AUTO to %d.\n", linsolver);
    else if (o.linsolver == VR_LINSOLVER_INTERNAL)
        vrn_printf(vc, "Vorano changing linsolver from INTERNAL to %d.\n", linsolver);
}

void initializeAutoPresolveOptions(VR_context *vc)
{
    const VrnParams &o = vc->opt;
    const bool on = o.presolve != VR_PRESOLVE_NO;
    const bool activeSet = isAny(o.algorithm, {VR_ALG_ACT_CG, VR_ALG_ACT_SQP});
    vc->presolve_level_used = o.presolve_level != VR_PRESOLVE_LEVEL_AUTO ? o.presolve_level : on ? 2 : 0;
    vc->presolve_initpt_work = o.presolve_initpt != VR_PRESOLVE_INITPT_AUTO ? o.presolve_initpt : 2;
    if (o.presolveop_tighten != VR_PRESOLVEOP_TIGHTEN_AUTO) {
        vc->s.presolve_setting_b = o.presolveop_tighten;
    } else {
        const bool mipChild = vc->is_subproblem && vc->root_context != nullptr && vc->root_context->is_mip &&
                              o.mip_liftproject != VR_MIP_LIFTPROJECT_NONE;
        vc->s.presolve_setting_b =
            activeSet || !on || vc->presolve_level_used <= VR_PRESOLVE_LEVEL_1 || mipChild ? 0 : 1;
    }
    if (o.presolveop_substitution != VR_PRESOLVEOP_SUBSTITUTION_AUTO) {
        vc->presolveop_substitution_work = o.presolveop_substitution;
    } else {
        bool structured = true;  // every constraint linear or quadratic (or none)
        for (int32_t i = 0; i < vc->num_cons && structured; ++i)
            structured = vc->con_types != nullptr && isAny(vc->con_types[i], {VR_CONTYPE_LINEAR, VR_CONTYPE_QUADRATIC});
        vc->presolveop_substitution_work = structured ? 2 : 0;
    }
    if (activeSet) vc->presolveop_substitution_work = 0;
    if (!on) vc->presolve_level_used = vc->s.presolve_setting_b = 0;
}
