#include "interior/linesearch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "interior/barrier.h"
#include "linalg/barrier_vec.h"
#include "interior/barrier_work.h"
#include "interior/cones.h"
#include "interior/composite.h"
#include "interior/merit.h"
#include "interior/restart.h"
#include "interior/stoptest.h"
#include "interior/trust.h"

namespace {

void copy(double *to, const double *from, int64_t n)
{
    if (n > 0) std::memcpy(to, from, sizeof(double) * static_cast<size_t>(n));
}

bool limitReached(const VR_context *vc)
{
    const int32_t rc = vc->s.return_code;
    if (rc == VR_RC_FEVAL_LIMIT_FEAS || rc == VR_RC_FEVAL_LIMIT_INFEAS) return true;
    return vc->opt.maxfevals > 0 && vc->num_fc_evals >= vc->opt.maxfevals;
}

// What became of the evaluation of one trial.
struct Trial {
    bool inBounds = true;  // no bound that must be honoured is violated
    bool defined = false;  // evaluated, with finite values
};

// trial = z + frac d (the full step with a corrector), through the
// iterate update that keeps slacks positive; the trial multipliers of a
// direct step (or of a composite step that takes them from the KKT solve).
void formTrial(VR_context *vc, BarrierWork *w, double frac, bool corrector, bool multipliers)
{
    const int32_t D = w->dim, M = w->numConsTotal;
    const double *d = vc->bar_vec_trial;
    if (corrector)
        copy(w->search.step, w->search.watchdog.step, D);
    else
        for (int32_t j = 0; j < D; ++j) w->search.step[j] = frac * d[j];
    copy(w->zTrial, w->z, D);
    barrierUpdateIterate(vc, w, w->search.step, w->zTrial);
    if (multipliers && (w->directOk || w->kktTangential)) {
        const double *dl = corrector ? w->search.watchdog.lambdaStep : w->lambdaStep;
        const double f = corrector ? 1.0 : frac;
        for (int32_t i = 0; i < M; ++i) w->lambdaWork[i] = w->lambda[i] + f * dl[i];
    }
    double s = 0.0;
    for (int32_t j = 0; j < w->numX; ++j) s += d[j] * d[j];
    w->stepXNorm = frac * std::sqrt(s);
    w->search.stepLength = frac;
}

// Bounds test and evaluation of the trial. -1 when the evaluation failed
// with an error (code in return_code).
int evaluateTrial(VR_context *vc, BarrierWork *w, Trial *t)
{
    *t = Trial{};
    const bool honour = vc->honorbnds_used == VR_HONORBNDS_ALWAYS || (w->feasible.wanted && w->feasible.started) ||
                        w->penActive || vc->pre_num_compcons > 0;
    if (honour) {
        int32_t ok1 = 1, ok2 = 1;
        checkBounds(vc, w, w->zTrial, w->varLo, w->varUp, 0.0, &ok1, &ok2);
        t->inBounds = w->feasible.honoredBoundsOk != 0;
    }
    if (!t->inBounds) return 0;
    vc->s.eval_state = VRN_STATE_EVAL_FC;
    if (barrierComputeFC(vc, w, w->zTrial, &w->fvalTrial, w->consTrial) != 0) return -1;
    bool finite = std::isfinite(w->fvalTrial);
    for (int32_t i = 0; finite && i < w->numConsTotal; ++i) finite = std::isfinite(w->consTrial[i]) != 0;
    t->defined = vc->s.eval_error == 1 && finite;
    return 0;
}

// The trial is usable at all: evaluated with defined values inside the
// bounds it must honour, strictly feasible in feasible mode, of sane size.
bool usable(const VR_context *vc, const BarrierWork *w, const Trial &t)
{
    if (!t.inBounds || !t.defined) return false;
    if (w->feasible.started && !w->feasible.trialFeasible) return false;
    if (vc->con_honorbnds_given && !w->feasible.honoredConsOk) return false;
    return w->stepXNorm < std::fmax(1e20, vc->opt.bndrange);
}

bool meritNotWorse(const BarrierWork *w)
{
    return w->search.merit.valueTrial < w->search.merit.value + 1e-4 * std::fabs(w->search.merit.value);
}

// Judges an evaluated trial: ratio (or -1 for an unusable one), tiny steps
// near a solution and the watchdog entry. True when it is accepted.
bool judge(VR_context *vc, BarrierWork *w, const Trial &t, bool mayWatch)
{
    const bool ok = usable(vc, w, t);
    w->search.trialEvaluated = ok ? 1 : 0;
    if (!ok) {
        w->search.merit.ared = -1.0;
        w->search.merit.ratio = -1.0;
    } else {
        if (w->numS + w->numConeVars > 0) copy(w->search.consTrialSaved, w->consTrial, w->numConsTotal);
        trialStepSlackResetAndAred(vc, w);
        meritComputeRatio(vc, w);
    }
    const double ratio = w->search.merit.ratio;
    // The rules below accept without a sufficient ratio; they never take a
    // trial that is not usable.
    const bool nearSolution = w->stop.kktError < 1e-4 || w->stop.kktError < 1e-6 * (vc->opt_error_scale + 1.0);
    if (ok && ratio < kMeritEta && nearSolution && meritNotWorse(w) && w->stepXNorm < 1e-4 * (w->xNorm + 1.0) &&
        w->search.tinyStepCount < 5) {
        w->search.lastTrialTiny = 1;
        ++w->search.tinyStepCount;
    } else {
        w->search.lastTrialTiny = 0;
    }
    if (mayWatch && ok && ratio < kMeritEta && vc->opt.bar_watchdog != VR_BAR_WATCHDOG_NO &&
        w->search.watchdog.state == 0 && !w->search.lastTrialTiny)
        w->search.watchdog.state = barrierWatchdogCheck(vc, w);
    if (!ok) return false;
    // A cone model whose cone line-search flag is off accepts at once.
    const bool coneFlagOff = w->numCones > 0 && w->cones != nullptr && w->cones->soc_i1 == 0;
    return coneFlagOff || ratio >= kMeritEta || w->search.lastTrialTiny || w->search.watchdog.state == 1 ||
           (w->search.watchdog.state == 2 && meritNotWorse(w));
}

void accept(VR_context *vc, BarrierWork *w, bool corrector)
{
    if (vc->bar_penaltyrule_used == VR_BAR_PENRULE_FLEX && w->search.merit.ratio >= kMeritEta) meritFlexUpdate(vc, w);
    if (corrector) {
        // The full step taken: the corrector's, or a second-order correction's.
        if (vc->opt.debug == VR_DEBUG_PROBLEM && !w->search.soc.taken) vrn_printf(vc, "Taking CORRECTOR...\n");
        copy(vc->bar_vec_trial, w->search.watchdog.step, w->dim);
    }
    w->stage = BAR_STAGE_RESULT;
    w->stepResult = BAR_STEP_ACCEPTED;
}

// Backtracks allowed to a direct step.
int32_t directBudget(const VR_context *vc, const BarrierWork *w)
{
    int32_t b = vc->opt.linesearch_maxtrials;
    if (b < 0) return b;
    if (vc->bar_directinterval_work >= 0 && vc->bar_directinterval_work <= w->cgInRow) b = std::max(b, 10);
    if (vc->all_cons_linear || vc->convexity == VR_CONVEX_YES) b = std::max(b, 6);
    if (w->numConeVars > 0 || w->muRule.refineCount > 0) b = std::max(b, 10);
    if (w->direct.numCorrectors > 0) b = std::max(b, 3);
    if (w->search.watchdog.restored) ++b;
    return b;
}

// The current and the trial x lie within their bounds (interpolation is
// only trusted there).
bool xWithinBounds(const VR_context *vc, const BarrierWork *w)
{
    if (vc->is_unconstrained) return true;
    if (!vc->is_bound_constrained) return false;
    for (int32_t j = 0; j < w->numX; ++j) {
        if (w->z[j] < w->varLo[j] || w->z[j] > w->varUp[j]) return false;
        if (w->zTrial[j] < w->varLo[j] || w->zTrial[j] > w->varUp[j]) return false;
    }
    return true;
}

// The weak Wolfe search keeps the last accepted trial: point, values,
// multipliers, and the solver and user values of its evaluation.
struct Keep {
    int64_t n;
    double *buf;
};

struct KeptPart {
    double *live;
    int64_t len;
};
constexpr int kKeptParts = 8, kKeptScalars = 8;

// The arrays a kept trial copies, in their order in search.wolfeKeep.
void keptParts(VR_context *vc, BarrierWork *w, KeptPart (&parts)[kKeptParts])
{
    const int64_t D = w->dim, M = w->numConsTotal, m = vc->pre_num_cons, n = vc->pre_num_vars;
    const bool lsq = vc->is_lsq && vc->num_rsds > 0;
    const int64_t an = vc->num_vars, am = lsq ? vc->num_rsds : vc->num_cons;
    double *appC = lsq ? vc->rsd_values : vc->con_values;
    const KeptPart all[kKeptParts] = {{w->zTrial, D}, {w->consTrial, M},       {w->boundDiff, M}, {w->lambdaWork, M},
                                      {vc->pre_x, n}, {vc->pre_con_values, m}, {vc->app_x, an},   {appC, am}};
    std::copy(all, all + kKeptParts, parts);
}

int64_t keptLength(VR_context *vc, BarrierWork *w)
{
    KeptPart parts[kKeptParts];
    keptParts(vc, w, parts);
    int64_t total = kKeptScalars;
    for (const KeptPart &p : parts) total += p.len;
    return total;
}

void keepTrial(VR_context *vc, BarrierWork *w, bool save)
{
    KeptPart parts[kKeptParts];
    keptParts(vc, w, parts);
    // Made at set-up; a search that was not expected to keep trials makes it here.
    if (save && w->search.wolfeKeep == nullptr) vrn_malloc_double(vc, &w->search.wolfeKeep, keptLength(vc, w));
    double *k = w->search.wolfeKeep;
    for (const KeptPart &p : parts) {
        if (p.live != nullptr) {
            if (save)
                copy(k, p.live, p.len);
            else
                copy(p.live, k, p.len);
        }
        k += p.len;
    }
    double *scalars[] = {&w->fvalTrial,         &w->fobjTrial,         &vc->pre_obj_value,     &vc->obj_value,
                         &w->search.merit.pred, &w->search.merit.ared, &w->search.merit.ratio, &w->search.stepLength};
    for (double *s : scalars) {
        if (save)
            *k++ = *s;
        else
            *s = *k++;
    }
}

}  // namespace

int64_t barrierKeptTrialLength(VR_context *vc, BarrierWork *w) { return keptLength(vc, w); }

int barrierLineSearch(VR_context *vc, BarrierWork *w)
{
    return vc->linesearch_used == VR_LINESEARCH_WEAKWOLFE ? weakWolfeLineSearch(vc, w) : backtrackingLineSearch(vc, w);
}

int backtrackingLineSearch(VR_context *vc, BarrierWork *w)
{
    const bool direct = w->directOk != 0;
    const int32_t budget = direct ? directBudget(vc, w) : 0;
    if (budget < 0) return 0;
    double frac = 1.0;
    double slope0 = 0.0;
    // Merit and step length of the last and the previous evaluated trial,
    // for the interpolation; NaN when the trial had no defined value.
    double phiLast = NAN, phiPrev = NAN, aLast = 0.0, aPrev = 0.0;
    bool first = true;
    for (;;) {
        compute_nu_pred(vc, w, frac);
        if (!w->search.descentOk) return 0;
        if (first) slope0 = w->search.merit.dirDeriv;
        first = false;
        bool corrector = direct && w->direct.useCorrector;
        formTrial(vc, w, frac, corrector, true);
        Trial t;
        if (evaluateTrial(vc, w, &t) < 0) return -1;
        for (;;) {
            if (judge(vc, w, t, direct)) {
                accept(vc, w, corrector);
                return 0;
            }
            if (limitReached(vc)) return 0;
            if (!corrector) break;
            // The corrector made things worse: the predictor alone at the
            // full step, without spending a backtrack.
            if (vc->opt.debug == VR_DEBUG_PROBLEM) vrn_printf(vc, "Reject CORRECTOR: poor merit reduction...\n");
            w->direct.useCorrector = 0;
            corrector = false;
            formTrial(vc, w, 1.0, false, true);
            if (evaluateTrial(vc, w, &t) < 0) return -1;
        }
        phiPrev = phiLast;
        aPrev = aLast;
        phiLast = w->search.trialEvaluated ? w->search.merit.valueTrial : NAN;
        aLast = frac;
        // Second-order correction, once per search: the corrected trial is
        // judged like any other; the interpolation keeps the uncorrected one.
        if (vc->opt.soc != VR_SOC_NO && vc->s.bar_soc_off == 0 && !w->search.soc.tried &&
            w->search.watchdog.state == 0 && w->numConeVars == 0) {
            w->search.soc.tried = 1;
            barrierTestForSOC(vc, w);
            if (w->search.soc.taken) {
                if (w->numS + w->numConeVars > 0) copy(w->consTrial, w->search.consTrialSaved, w->numConsTotal);
                if (barrierComputeSOC(vc, w)) {
                    w->stepXNorm = barrierNorm2(w->search.watchdog.step, w->numX);
                    if (evaluateTrial(vc, w, &t) < 0) return -1;
                    if (judge(vc, w, t, direct)) {
                        accept(vc, w, true);
                        return 0;
                    }
                    if (limitReached(vc)) return 0;
                }
            }
        }
        if (!direct || w->search.watchdog.state != 0) return 0;
        if (!w->search.descentOk || w->search.backtracks >= budget) return 0;
        ++w->search.backtracks;
        if (w->search.watchdog.restored && w->search.backtracks == budget) {
            // The extra trial after a watchdog restore: a zero step, which
            // the ratio test takes.
            frac = 0.0;
            continue;
        }
        BarrierLSalphaState st{};
        st.kind = vc->linesearch_used;
        st.inBounds = xWithinBounds(vc, w) ? 1 : 0;
        st.prevStepKind = w->stepKind;
        st.phi0 = w->search.merit.value;
        st.phi1 = phiLast;
        st.phi2 = phiPrev;
        st.alpha1 = aLast;
        st.alpha2 = aPrev;
        st.slope = slope0;
        st.alphaP = w->alphaP;
        st.trustRadius = w->search.trust.radius;
        st.stepNorm = w->stepNorm;
        st.backtracks = w->search.backtracks - 1;
        st.frac = frac;
        barrierLSalpha(&st);
        frac = st.frac;
    }
}

int weakWolfeLineSearch(VR_context *vc, BarrierWork *w)
{
    const int32_t maxTrials = vc->opt.linesearch_maxtrials;
    if (maxTrials < 0) return 0;
    const double *d = vc->bar_vec_trial;
    double slope = 0.0;
    for (int32_t j = 0; j < w->dim; ++j) slope += w->grad[j] * d[j];
    BarrierLSalphaState st{};
    st.kind = VR_LINESEARCH_WEAKWOLFE;
    st.slope = slope;
    st.lower = 0.0;
    st.upper = DBL_MAX;
    st.frac = 1.0;
    bool kept = false;
    for (;;) {
        compute_nu_pred(vc, w, st.frac);
        formTrial(vc, w, st.frac, false, false);
        Trial t;
        if (evaluateTrial(vc, w, &t) < 0) return -1;
        const bool accepted = judge(vc, w, t, false);
        if (accepted) {
            w->stage = BAR_STAGE_RESULT;
            w->stepResult = BAR_STEP_ACCEPTED;
            keepTrial(vc, w, true);
            kept = true;
        }
        bool done = limitReached(vc) || w->search.backtracks >= maxTrials;
        if (!done) {
            ++w->search.backtracks;
            const double a = st.frac;
            st.wolfeArmijo =
                w->search.trialEvaluated && w->search.merit.valueTrial - w->search.merit.value < 1e-4 * slope * a ? 1
                                                                                                                  : 0;
            if (st.wolfeArmijo) {
                // Curvature: the slope at the trial must have risen to half
                // the slope at the start.
                if (barrierComputeGA(vc, w, w->zTrial, w->search.step, nullptr, nullptr) != 0) {
                    if (vc->s.return_code != VR_RC_EVAL_ERR) return -1;
                    st.wolfeArmijo = 0;
                } else {
                    double gd = 0.0;
                    for (int32_t j = 0; j < w->dim; ++j) gd += w->search.step[j] * d[j];
                    if (gd > 0.5 * slope) done = true;
                }
            }
            if (!done) barrierLSalpha(&st);
        }
        if (done) {
            // End on the last accepted trial, not on a later rejected one.
            if (kept && !accepted) {
                keepTrial(vc, w, false);
                w->stage = BAR_STAGE_RESULT;
                w->stepResult = BAR_STEP_ACCEPTED;
            }
            return 0;
        }
    }
}

void barrierLSalpha(BarrierLSalphaState *st)
{
    if (st->kind == VR_LINESEARCH_WEAKWOLFE) {
        if (st->wolfeArmijo)
            st->lower = st->frac;
        else
            st->upper = st->frac;
        st->frac = st->upper == DBL_MAX ? 2.0 * st->lower : 0.5 * (st->lower + st->upper);
        return;
    }
    if (st->backtracks == 0) {
        double a = 0.5;
        const bool composite =
            st->prevStepKind == BAR_STEPKIND_COMPOSITE || st->prevStepKind == BAR_STEPKIND_COMPOSITE_FREE;
        if (st->stepNorm > 0.0 && composite) a = std::fmin(0.5, st->trustRadius / st->stepNorm);
        st->frac = a;
        return;
    }
    double a = 0.5 * st->frac;
    // Interpolation needs defined merit values at both trials.
    if (st->kind == VR_LINESEARCH_INTERPOLATE && st->inBounds && std::isfinite(st->phi1) && std::isfinite(st->phi2) &&
        st->alphaP > 0.0) {
        const double A = st->alphaP;
        a = cubicInterpAlpha(st->slope, st->phi0, st->phi1, st->alpha1 * A, st->phi2, st->alpha2 * A) / A;
    }
    st->frac = a;
}
