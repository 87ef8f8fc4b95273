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

// Counts variable bounds as inequalities along with the inequality constraints, so a problem with
// bounds alone already qualifies. The sum is taken in 64 bits, so two large counts cannot wrap to
// a negative number.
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

// Each option has its own unset marker: an AUTO value for the choices, 0 for maxit and xtol_iters,
// a negative number for counts and intervals, and anything not positive for the barrier's starting
// parameters. One unset option is enough to make determineAutoOptions run its rules.
bool anyAutomatic(const VR_context *vc, const VrnAutoOptions &v)
{
    return v.algorithm == VR_ALG_AUTOMATIC || v.bar_murule == VR_BAR_MURULE_AUTOMATIC ||
           v.bar_initpt == VR_BAR_INITPT_AUTO || v.bar_penaltyrule == VR_BAR_PENRULE_AUTO || v.maxit == 0 ||
           v.linsolver == VR_LINSOLVER_AUTO || v.act_qpalg == VR_ACT_QPALG_AUTO || v.linesearch == VR_LINESEARCH_AUTO ||
           v.xtol_iters == 0 || v.bar_penaltycons == VR_BAR_PENCONS_AUTO ||
           v.bar_switchrule == VR_BAR_SWITCHRULE_AUTO || vc->opt.bar_linsys == VR_BAR_LINSYS_AUTO ||
           vc->blasoption_used == VR_BLASOPTION_AUTO || vc->initpt_strategy_used == VR_INITPT_STRATEGY_AUTO ||
           v.bar_maxcorrectors < 0 || v.bar_directinterval < 0 || vc->restarts_work < 0 || vc->auto_setting_a < 0 ||
           v.bar_initmu <= 0 || vc->opt.bar_slackboundpush <= 0;
}

// Iteration limit and switching rule by instance kind.
void resolveByKind(VR_context *vc, VrnAutoOptions &v)
{
    // A subproblem gets its algorithm here, ahead of the class rules, so Hessian-vector products
    // do not turn an automatic choice into conjugate gradients as they can for a top-level solve.
    if (vc->is_subproblem) {
        if (v.maxit == 0) v.maxit = 3000;
        if (v.algorithm == VR_ALG_AUTOMATIC) v.algorithm = VR_ALG_BAR_DIRECT;
        if (v.bar_switchrule == VR_BAR_SWITCHRULE_AUTO)
            v.bar_switchrule = vc->is_unconstrained || v.bar_penaltycons >= VR_BAR_PENCONS_ALL ? VR_BAR_SWITCHRULE_NEVER
                               : vc->sub_alg_forced ? VR_BAR_SWITCHRULE_MODERATE
                                                    : VR_BAR_SWITCHRULE_AGGRESSIVE;
        return;
    }
    if (v.maxit == 0) v.maxit = 10000;
    if (v.bar_switchrule == VR_BAR_SWITCHRULE_AUTO) {
        // The switching rule is settled while bar_penaltycons may still be automatic, so this test
        // anticipates that later choice. Many fixed variables or a get-feasible mode lead
        // determineAutoOptions to penalize all constraints, and switching is therefore ruled out
        // here for the same conditions.
        const bool never = vc->is_unconstrained || !hasInequalities(vc) || vc->is_bound_constrained ||
                           (vc->many_fixed_vars && v.bar_penaltycons == VR_BAR_PENCONS_AUTO) ||
                           isAny(vc->bar_feasible_used, {VR_BAR_FEASIBLE_GET, VR_BAR_FEASIBLE_GET_STAY}) ||
                           isAny(v.bar_penaltycons, {VR_BAR_PENCONS_ALL, VR_BAR_PENCONS_EQUALITIES});
        v.bar_switchrule = never ? VR_BAR_SWITCHRULE_NEVER : VR_BAR_SWITCHRULE_MODERATE;
    }
}

// The rules of the problem classes: convex, bound constrained, LP or QP,
// QCQP, MPEC, the first that applies.
void resolveByClass(VR_context *vc, VrnAutoOptions &v)
{
    const bool ineq = hasInequalities(vc);
    const bool lpqp = vc->is_lp || vc->is_qp;
    const int32_t hp = byHessianProducts(vc);
    // Without inequalities the count stays negative, which leaves it to the general corrector rule
    // in determineAutoOptions. The captures are references, so a call sees the values as they are
    // at that moment.
    auto correctorsIfIneq = [&] {
        if (v.bar_maxcorrectors < 0 && ineq) v.bar_maxcorrectors = 5;
    };
    // Convexity is tested first, so a convex LP or QP takes this branch and not the LP/QP one
    // further down.
    if (vc->convexity == VR_CONVEX_YES) {
        if (v.algorithm == VR_ALG_AUTOMATIC) {
            v.algorithm = hp;
            // Leaves the start and barrier rules unset on purpose: the general interior-point
            // rules in determineAutoOptions then give conjugate gradients the monotone rule and
            // the central start.
            if (hp == VR_ALG_BAR_CG) return;
        }
        if (v.algorithm == VR_ALG_BAR_DIRECT) {
            if (v.bar_initpt == VR_BAR_INITPT_AUTO)
                v.bar_initpt = lpqp && ineq ? VR_BAR_INITPT_CONVEX : VR_BAR_INITPT_CENTRAL;
            if (v.bar_murule == VR_BAR_MURULE_AUTOMATIC) v.bar_murule = VR_BAR_MURULE_DAMPMPC;
            // Has to be set before determineAutoOptions replaces a negative interval by 10; the 0
            // written here no longer counts as unset there.
            if (v.bar_directinterval < 0 && lpqp) v.bar_directinterval = 0;
            correctorsIfIneq();
            vc->init_i17 = 3;
        }
    } else if (vc->is_bound_constrained) {
        if (v.algorithm == VR_ALG_AUTOMATIC) v.algorithm = hp;
        if (v.algorithm == VR_ALG_BAR_DIRECT) correctorsIfIneq();
    } else if (lpqp) {
        if (v.algorithm == VR_ALG_AUTOMATIC) v.algorithm = hp;
        const bool direct = v.algorithm == VR_ALG_BAR_DIRECT;
        if (direct || v.algorithm == VR_ALG_BAR_CG) {
            if (v.bar_murule == VR_BAR_MURULE_AUTOMATIC)
                v.bar_murule = direct ? VR_BAR_MURULE_DAMPMPC : VR_BAR_MURULE_MONOTONE;
            if (v.bar_initpt == VR_BAR_INITPT_AUTO)
                v.bar_initpt =
                    direct && ineq && vc->convexity == VR_CONVEX_YES ? VR_BAR_INITPT_CONVEX : VR_BAR_INITPT_CENTRAL;
            // For a problem flagged sub_qp the count stays negative, so the general rule decides
            // it instead of the 5 used elsewhere.
            if (direct && !vc->sub_qp) correctorsIfIneq();
        }
    } else if (vc->is_qcqp) {
        if (v.algorithm == VR_ALG_AUTOMATIC) v.algorithm = hp;
        if (v.algorithm == VR_ALG_BAR_DIRECT) correctorsIfIneq();
    } else if (vc->is_mpec) {
        if (v.algorithm == VR_ALG_AUTOMATIC) v.algorithm = hp;
        if (isAny(v.algorithm, {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG})) {
            if (v.bar_murule == VR_BAR_MURULE_AUTOMATIC)
                v.bar_murule = v.algorithm == VR_ALG_BAR_DIRECT ? VR_BAR_MURULE_DAMPMPC : VR_BAR_MURULE_MONOTONE;
            if (v.bar_initpt == VR_BAR_INITPT_AUTO) v.bar_initpt = VR_BAR_INITPT_CENTRAL;
        }
    }
}

// The linear solver by algorithm and solver-problem size.
int32_t chooseLinsolver(const VR_context *vc, int32_t algorithm)
{
    // Size is variables plus constraints of the presolved problem. With the direct algorithm, 1200
    // variables and 700 constraints give 1900: MA27 in a subproblem, HYBRID otherwise. From 2000 a
    // subproblem follows the common rule, and from 5000 both get MA57.
    const int64_t size = static_cast<int64_t>(vc->pre_num_vars) + vc->pre_num_cons;
    if (algorithm == VR_ALG_BAR_DIRECT) {
        if (vc->is_subproblem && size < 2000) return VR_LINSOLVER_MA27;
        return size < 5000 ? VR_LINSOLVER_HYBRID : VR_LINSOLVER_MA57;
    }
    if (isAny(algorithm, {VR_ALG_BAR_CG, VR_ALG_ACT_CG, VR_ALG_ACT_SQP})) return VR_LINSOLVER_MA27;
    return VR_LINSOLVER_MA57;
}

}  // namespace

// Fills the unset entries of values in place and stores other results in the instance, from the
// most specific rule to the most general: instance kind, problem class, then defaults. Each step
// changes only what is still unset, with the corrector count as the exception, so reordering the
// steps changes results. vc->opt is left as it was, which printAutoOptions depends on. values must
// not be null.
void determineAutoOptions(VR_context *vc, VrnAutoOptions *values)
{
    VrnAutoOptions &v = *values;
    if (!anyAutomatic(vc, v)) return;

    if (vc->blasoption_used == VR_BLASOPTION_AUTO) vc->blasoption_used = VR_BLASOPTION_INTEL;
    // Must come before the class rules, which could otherwise choose conjugate gradients for a
    // conic model when the Hessian is given by products.
    if (vc->model != nullptr && vc->model->num_cones > 0 && v.algorithm == VR_ALG_AUTOMATIC)
        v.algorithm = VR_ALG_BAR_DIRECT;
    if (v.xtol_iters == 0) v.xtol_iters = vc->is_mip ? 1 : 3;
    resolveByKind(vc, v);
    resolveByClass(vc, v);

    if (v.bar_initmu <= 0) v.bar_initmu = 0.1;
    if (v.bar_slackboundpush <= 0) v.bar_slackboundpush = 0.1;
    if (v.bar_directinterval < 0) v.bar_directinterval = 10;
    if (vc->bar_setting_a == VR_BAR_LINSYS_AUTO) vc->bar_setting_a = VR_BAR_LINSYS_COMPACT1;
    // The condition groups as (subproblem and algorithm not forced) or convex: such solves get no
    // restarts, all others 3.
    if (vc->restarts_work < 0)
        vc->restarts_work = (vc->is_subproblem && !vc->sub_alg_forced) || vc->convexity == VR_CONVEX_YES ? 0 : 3;
    if (vc->auto_setting_a < 0) vc->auto_setting_a = 0;
    if (vc->initpt_strategy_used == VR_INITPT_STRATEGY_AUTO) {
        const bool cheap =
            vc->model == nullptr || vc->model->num_cb_records == 0 || vc->opt.eval_cost == VR_EVAL_COST_INEXPENSIVE;
        // Strategy 2 needs all three: auto_setting_a at 0, which is why a negative value is
        // cleared just above, no initial point given, and cheap evaluations. A model without
        // callback records counts as cheap whatever eval_cost says.
        vc->initpt_strategy_used = vc->auto_setting_a > 0 ? 1 : vc->no_init_x == 1 && cheap ? 2 : 1;
    }

    // With the algorithm given, the rules below only run when something
    // they resolve is still automatic.
    if (v.algorithm == VR_ALG_AUTOMATIC) {
        // Reached only when no class rule matched, since every class branch, the subproblem rule
        // and the cone rule set the algorithm.
        v.algorithm = byHessianProducts(vc);
    } else if (!(v.bar_initpt == VR_BAR_INITPT_AUTO || v.bar_murule == VR_BAR_MURULE_AUTOMATIC ||
                 v.bar_penaltyrule == VR_BAR_PENRULE_AUTO || v.bar_penaltycons == VR_BAR_PENCONS_AUTO ||
                 v.bar_switchrule == VR_BAR_SWITCHRULE_AUTO || v.act_qpalg == VR_ACT_QPALG_AUTO || v.maxit == 0 ||
                 v.linsolver == VR_LINSOLVER_AUTO || v.bar_initmu <= 0)) {
        return;
    }

    const bool interior = isAny(v.algorithm, {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG});
    if (interior) {
        const bool direct = v.algorithm == VR_ALG_BAR_DIRECT;
        if (v.bar_murule == VR_BAR_MURULE_AUTOMATIC)
            v.bar_murule = direct ? VR_BAR_MURULE_DAMPMPC : VR_BAR_MURULE_MONOTONE;
        if (v.bar_initpt == VR_BAR_INITPT_AUTO) v.bar_initpt = VR_BAR_INITPT_CENTRAL;
        if (v.bar_penaltyrule == VR_BAR_PENRULE_AUTO) v.bar_penaltyrule = VR_BAR_PENRULE_FLEX;
        if (v.bar_penaltycons == VR_BAR_PENCONS_AUTO) {
            const bool getFeasible = isAny(vc->bar_feasible_used, {VR_BAR_FEASIBLE_GET, VR_BAR_FEASIBLE_GET_STAY});
            v.bar_penaltycons = getFeasible || vc->many_fixed_vars ? VR_BAR_PENCONS_ALL : VR_BAR_PENCONS_NONE;
            // Takes precedence over the line above: with a moderate or aggressive switching rule
            // the automatic choice ends at no penalized constraints, even in a get-feasible mode
            // or with many fixed variables.
            if (isAny(v.bar_switchrule, {VR_BAR_SWITCHRULE_MODERATE, VR_BAR_SWITCHRULE_AGGRESSIVE}))
                v.bar_penaltycons = VR_BAR_PENCONS_NONE;
        }
    }
    // Tests the user's option and not the working value, because a class rule may already have put
    // 5 there. With correctors automatic, inequalities and a user-chosen adaptive rule, the 5
    // becomes 0; under the damped rule it stays 5, and a count still negative becomes 1.
    if (vc->opt.bar_maxcorrectors < 0 && isAny(v.bar_murule, {VR_BAR_MURULE_MONOTONE, VR_BAR_MURULE_ADAPTIVE,
                                                              VR_BAR_MURULE_QUALITY, VR_BAR_MURULE_QUALITYFC}))
        v.bar_maxcorrectors = 0;
    else if (v.bar_maxcorrectors < 0)
        v.bar_maxcorrectors = 1;
    if (vc->linsys_callback != nullptr && !interior) {
        vrn_printf(vc, "WARNING: linear solver callback option not yet available for this algorithm choice.\n");
        vrn_printf(vc, "         Using internal linear solver.\n");
    }
    // INTERNAL also asks for a choice to be made here. The choice depends on the algorithm, so it
    // must follow the steps that settle it.
    if (v.linsolver == VR_LINSOLVER_AUTO || v.linsolver == VR_LINSOLVER_INTERNAL)
        v.linsolver = chooseLinsolver(vc, v.algorithm);
    if (v.act_qpalg == VR_ACT_QPALG_AUTO) {
        // With L-BFGS, 1999 variables give ACT_CG and 2000 give BAR_CG. With BFGS the same sizes
        // give ACT_CG and BAR_DIRECT; other Hessian options give BAR_DIRECT at any size.
        const bool small = vc->pre_num_vars < 2000;
        if (vc->hessopt_used == VR_HESSOPT_LBFGS)
            v.act_qpalg = small ? VR_ACT_QPALG_ACT_CG : VR_ACT_QPALG_BAR_CG;
        else
            v.act_qpalg = vc->hessopt_used == VR_HESSOPT_BFGS && small ? VR_ACT_QPALG_ACT_CG : VR_ACT_QPALG_BAR_DIRECT;
    }
    if (v.linesearch == VR_LINESEARCH_AUTO)
        v.linesearch =
            vc->is_unconstrained || vc->is_bound_constrained ? VR_LINESEARCH_INTERPOLATE : VR_LINESEARCH_BACKTRACK;
}

// Call after determineAutoOptions: the user's options tell which values were automatic, and the
// working values tell what they became. An algorithm resolved to 1 prints "Vorano changing
// algorithm from AUTO to 1."
void printAutoOptions(VR_context *vc, const VrnAutoOptions &v)
{
    if (vc->is_resolve == 1 || vc->opt.outlev < VR_OUTLEV_ITER_VERBOSE) return;
    const VrnParams &o = vc->opt;
    auto line = [&](bool wasAuto, const char *name, int32_t value) {
        if (wasAuto) vrn_printf(vc, "Vorano changing %s from AUTO to %d.\n", name, value);
    };
    line(o.algorithm == VR_ALG_AUTOMATIC, "algorithm", v.algorithm);
    if (isAny(v.algorithm, {VR_ALG_ACT_CG, VR_ALG_ACT_SQP}))
        line(o.act_qpalg == VR_ACT_QPALG_AUTO, "act_qpalg", v.act_qpalg);
    line(o.blasoption == VR_BLASOPTION_AUTO, "blasoption", vc->blasoption_used);
    if (isAny(v.algorithm, {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG})) {
        line(o.bar_initpt == VR_BAR_INITPT_AUTO, "bar_initpt", v.bar_initpt);
        line(o.bar_murule == VR_BAR_MURULE_AUTOMATIC, "bar_murule", v.bar_murule);
        line(o.bar_penaltycons == VR_BAR_PENCONS_AUTO, "bar_penaltycons", v.bar_penaltycons);
        line(o.bar_penaltyrule == VR_BAR_PENRULE_AUTO, "bar_penaltyrule", v.bar_penaltyrule);
        line(o.bar_switchrule == VR_BAR_SWITCHRULE_AUTO, "bar_switchrule", v.bar_switchrule);
    }
    line(o.hessopt == VR_HESSOPT_AUTO, "hessopt", vc->hessopt_used);
    line(o.initpt_strategy == VR_INITPT_STRATEGY_AUTO, "initpt_strategy", vc->initpt_strategy_used);
    line(o.linesearch == VR_LINESEARCH_AUTO, "linesearch", v.linesearch);
    if (o.linsolver == VR_LINSOLVER_AUTO)
        vrn_printf(vc, "Vorano changing linsolver from AUTO to %d.\n", v.linsolver);
    else if (o.linsolver == VR_LINSOLVER_INTERNAL)
        vrn_printf(vc, "Vorano changing linsolver from INTERNAL to %d.\n", v.linsolver);
}

void initializeAutoPresolveOptions(VR_context *vc)
{
    const VrnParams &o = vc->opt;
    const bool on = o.presolve != VR_PRESOLVE_NO;
    // Reads the user's option, not a resolved one. An automatic algorithm counts as not active
    // set, which agrees with determineAutoOptions, since that picks only interior point codes.
    const bool activeSet = isAny(o.algorithm, {VR_ALG_ACT_CG, VR_ALG_ACT_SQP});
    // Must be set before the tightening choice below, which reads the resolved level.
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
        // Stops at the first constraint of another type. With no constraints the flag stays true
        // and substitution gets 2; constraints without a type array give 0.
        for (int32_t i = 0; i < vc->num_cons && structured; ++i)
            structured = vc->con_types != nullptr && isAny(vc->con_types[i], {VR_CONTYPE_LINEAR, VR_CONTYPE_QUADRATIC});
        vc->presolveop_substitution_work = structured ? 2 : 0;
    }
    // Overrides even a substitution value the user gave.
    if (activeSet) vc->presolveop_substitution_work = 0;
    // Comes last so that switching presolve off wins over an explicit level or tightening:
    // presolve off with level 2 still ends at 0. The substitution and initial point settings keep
    // their values.
    if (!on) vc->presolve_level_used = vc->s.presolve_setting_b = 0;
}
