/*
 * Judges a trial step by the merit function, objective plus penalty times row norm, in stages that
 * pass their results through w->search.merit. compute_nu_pred must run first: it picks the penalty
 * and stores the predicted reduction that the later stages read. Once the trial is evaluated,
 * meritComputeAred measures the actual reduction and may raise the penalties to admit or refuse
 * the step, and meritComputeRatio then divides the two. Under the flexible rule a lower and an
 * upper penalty are carried as well, and meritFlexUpdate adjusts the lower one after acceptance.
 */
#include "linalg/barrier_vec.h"
#include "interior/merit.h"

#include <cmath>

#include "core/context.h"
#include "interior/barrier_work.h"
#include "eval/measures.h"
#include "interior/restart.h"

namespace {

// Reductions below this count as zero in the ratio.
constexpr double kRatioTiny = 2.220446049250313e-15;

bool flexRule(const VR_context *vc) { return vc->bar_penaltyrule_used == VR_BAR_PENRULE_FLEX; }

// The quality rules measure progress on the solver problem (objective and
// one-norm infeasibility) instead of the barrier merit, except in the
// global phase of the KKT globalisation.
bool qualityRule(const VR_context *vc, const BarrierWork *w)
{
    const int32_t r = vc->bar_murule_used;
    // Outcomes 1 and 2 switch the measure off under QUALITY but not under QUALITYFC. The global
    // phase overrides both, though only once globalUpdates has passed 1.
    const bool quality = r == VR_BAR_MURULE_QUALITYFC ||
                         (r == VR_BAR_MURULE_QUALITY && w->search.qualityOutcome != 1 && w->search.qualityOutcome != 2);
    return quality && !(w->stop.safeguard.globalPhase && w->stop.safeguard.globalUpdates > 1);
}

// Right after a return from the restoration phase.
bool backFromRestoration(const VR_context *vc, const BarrierWork *w)
{
    return vc->s.switch_count_c >= 1 && w->switching.mainPhaseIters == 0 && vc->bar_phase == BAR_PHASE_MAIN;
}

// A pred that is not positive gives 0, which is below kMeritEta and so refuses the step. The added
// kMeritTiny makes a zero ared over the least pred, kMeritTiny, come out as 1 instead of 0.
double ratioOf(double ared, double pred) { return pred > 0.0 ? (ared + kMeritTiny) / pred : 0.0; }

bool tinyPair(double ared, double pred) { return std::fabs(ared) < kRatioTiny && std::fabs(pred) < kRatioTiny; }

// Raises the penalties to n so that the trial becomes unacceptable (its
// reduction falls to about 1e-8 pred or below).
void raiseToReject(VR_context *vc, BarrierWork *w, double n, bool capByLower, double *ared)
{
    // Callers pass n = 1.1 (T - dobj) / d1, T being the acceptance threshold. With dobj = 1, d1 =
    // -2 and T near 0, n is 0.55 and the reduction becomes 1 - 1.1 = -0.1. An n at or below nuLow,
    // or NaN, changes nothing.
    if (!(n > w->search.merit.nuLow)) return;
    n = capByLower ? std::fmin(n, std::fmin(1e5 * w->search.merit.nuLow, 1e16)) : std::fmin(n, 1e16);
    w->search.merit.nuLow = n;
    vc->merit_penalty = std::fmax(vc->merit_penalty, n);
    w->search.merit.nuHigh = std::fmax(w->search.merit.penalty, n);
    w->search.merit.penalty = std::fmax(w->search.merit.penalty, vc->merit_penalty);
    // Both flexible reductions are recomputed, since the caller later takes the larger of ared and
    // aredLow and a stale aredLow could let the step through again.
    w->search.merit.aredLow = w->search.merit.dobj + w->search.merit.nuLow * w->search.merit.dcons;
    w->search.merit.aredHigh = w->search.merit.dobj + w->search.merit.nuHigh * w->search.merit.dcons;
    *ared = w->search.merit.dobj + w->search.merit.penalty * w->search.merit.dcons;
}

}  // namespace

void compute_nu_pred(VR_context *vc, BarrierWork *w, double frac)
{
    if (w->search.watchdog.state == 2) return;
    const double A = w->alphaP, nu = vc->merit_penalty;
    const double *d = vc->bar_vec_trial;
    const bool direct = w->directOk != 0;
    const bool quality = direct && qualityRule(vc, w);
    const bool flex = flexRule(vc);

    // A composite step must have predCons set before the call. For a direct step it is computed
    // here: the linear model shrinks the row norm in proportion to the step length.
    double v = w->search.merit.predCons;
    if (direct) {
        const int32_t r = vc->bar_murule_used;
        v = frac * A * w->consNorm;
        if ((r == VR_BAR_MURULE_QUALITY || r == VR_BAR_MURULE_QUALITYFC) && w->search.qualityOutcome == 3)
            v = frac * A * w->stepScale;
    }
    w->search.merit.predCons = v;

    const int32_t len = quality ? w->numX : w->dim;
    const double g = frac * barrierDot(w->grad, d, len);
    // d already contains alphaP, so g and q need only frac and its square, while v above
    // multiplies by A explicitly.
    const double q = frac * frac * barrierDot(d, w->hessStep, len);
    double p;
    // Negative curvature is ignored for direct steps rather than credited as gain, and positive
    // curvature is capped. In the last branch the cap keeps curvature from driving the penalty
    // target t past 1000 nu: with nu = 1, v = 0.003, g = -2 and q = 10, q/2 = 5 is cut to 4, p is
    // -2 and t is 1000.
    if (!direct)
        p = -g - q / 2.0;
    else if (q < 0.0)
        p = -g;
    else if (quality)
        p = -g - q / 2.0;
    else if (g >= kMeritTiny)
        p = -g - std::fmin(q / 2.0, 1000.0 * g);
    else
        p = -g - std::fmin(q / 2.0, std::fmax(0.0, 1000.0 * nu * v / 1.5 - g));
    w->search.merit.predObj = p;
    w->search.merit.dirDeriv = frac * A > 0.0 ? g / (frac * A) : 0.0;

    double pred;
    bool increase = false;
    if (w->numConsTotal == 0) {
        w->search.merit.penalty = 0.0;
        pred = p;
        // Keeps pred away from zero; an exact zero becomes negative, for which ratioOf returns 0.
        if (std::fabs(pred) < kMeritTiny) pred = pred > 0.0 ? kMeritTiny : -kMeritTiny;
    } else if (!(v > 0.0)) {
        // No gain in the rows is predicted, so a larger penalty cannot help. The carried one is
        // kept and the objective alone decides.
        w->search.merit.predCons = 0.0;
        w->search.merit.penalty = nu;
        pred = p;
        increase = pred < 0.0;
    } else {
        // The least penalty that leaves a third of nu v as predicted reduction. With p = -2 and v
        // = 0.5, t is 6 and pred is 6 * 0.5 - 2 = 1. A positive p makes t negative, so it demands
        // no increase.
        double t = -1.5 * p / v;
        if (direct && w->direct.numCorrectors > 0 && t >= std::fmax(nu, 1e10)) w->search.descentOk = 0;
        if (w->penActive && !w->switchEnabled) t = std::fmax(t, std::fmin(1000.0 * t, 0.01 * w->penParam));
        if (flex) w->search.merit.nuHigh = std::fmax(w->search.merit.nuLow, t);
        bool fromRef;
        if (direct)
            fromRef = w->muRule.subproblemIters == 0 && !quality;
        else
            fromRef = w->muRule.subproblemIters == 0 && w->search.normalNorm2 < 0.08 * w->search.trust.radius &&
                      1000.0 * w->muRule.mutol > w->stop.barFeasError && nu > w->search.merit.nuRef;
        // Starting from nuRef lets the penalty fall below the carried value at the start of a
        // subproblem; otherwise it cannot drop under nu. nuLow is then pulled down where needed so
        // that it does not exceed N.
        const double N = fromRef ? std::fmax(w->search.merit.nuRef, t) : std::fmax(nu, t);
        if (flex && fromRef) w->search.merit.nuLow = std::fmin(w->search.merit.nuLow, N);
        w->search.merit.penalty = N;
        pred = (flex ? w->search.merit.nuHigh : N) * v + p;
        increase = pred < 0.0;
        if (pred < kMeritTiny) pred = kMeritTiny;
    }
    w->search.merit.pred = pred;
    // Adds the slope of the penalty term, which falls at rate nu ||c|| per unit of the full step.
    // It has to follow the choice of penalty above.
    w->search.merit.dirDeriv -= w->search.merit.penalty * w->consNorm;
    // Without the flexible rule nuLow mirrors the penalty, because raiseToReject compares against
    // nuLow under either rule.
    if (!flex) w->search.merit.nuLow = w->search.merit.penalty;
    // The step would raise the merit function: the line search gives the
    // direct step up.
    if (increase) w->search.descentOk = 0;
}

void meritComputeAred(VR_context *vc, BarrierWork *w)
{
    const int32_t M = w->numConsTotal;
    const bool rows = M > 0, flex = flexRule(vc);
    w->search.merit.consNormTrial = barrierNorm2(w->consTrial, M);
    w->search.merit.feas1Trial =
        getFeaserr1(vc, vc->pre_num_vars, vc->pre_num_cons, vc->pre_x, vc->pre_var_lobnds, vc->pre_var_upbnds,
                    vc->pre_con_values, vc->pre_con_lobnds, vc->pre_con_upbnds, nullptr, nullptr);
    const double nu = w->search.merit.penalty;
    // A watchdog phase measures against the point where it started.
    const bool watch = w->search.watchdog.state != 0 && w->search.watchdog.x != nullptr;
    const double fRef = watch ? w->search.watchdog.fval : w->fval;
    const double cRef = watch ? w->search.watchdog.consNorm : w->consNorm;
    // Both merit values use the penalty found on entry; the raises further down change ared but
    // not these.
    w->search.merit.value = fRef + nu * cRef;
    w->search.merit.valueTrial = w->fvalTrial + nu * w->search.merit.consNormTrial;
    double dobj = fRef - w->fvalTrial, d1 = cRef - w->search.merit.consNormTrial;
    // The quality measures replace both differences, including those taken from a watchdog start.
    if (w->directOk && qualityRule(vc, w)) {
        dobj = w->preObjValueB - vc->pre_obj_value;
        d1 = w->stepScale - w->search.merit.feas1Trial;
    }
    w->search.merit.dobj = dobj;
    w->search.merit.dcons = d1;
    double ared = rows ? dobj + nu * d1 : dobj;
    if (flex) {
        w->search.merit.aredLow = rows ? dobj + w->search.merit.nuLow * d1 : dobj;
        w->search.merit.aredHigh = rows ? dobj + w->search.merit.nuHigh * d1 : dobj;
    } else if (ared < 0.0 && vc->merit_penalty > nu && dobj + vc->merit_penalty * d1 > 0.0) {
        // The step penalty can lie below the carried one when it was rebuilt from nuRef. With dobj
        // = -2, d1 = 1, nu = 1 and a carried penalty of 3, ared goes from -1 to 1.
        ared = dobj + vc->merit_penalty * d1;
        w->search.merit.penalty = vc->merit_penalty;
    }

    const double E = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
    const double feas = vc->feas_error;
    const double T = kMeritEta * w->search.merit.pred;
    // Under the flexible rule passing with either penalty is enough, so the larger reduction is
    // compared with T.
    const double M0 = flex ? std::fmax(ared, w->search.merit.aredLow) : ared;
    const bool noPenRows = w->numPenRows == 0;

    // Raise the penalty when the step is refused only because the penalty
    // undervalues a real gain in feasibility.
    if ((flex || vc->bar_relax_active) && noPenRows && rows && M0 < T && w->consNorm > kRatioTiny &&
        feas > kRatioTiny) {
        // Scales the required gains down as the errors shrink: with r = 0.01 and consNorm = 1, d1
        // needs to reach only 2e-7.
        const double r = std::fmin(1.0, std::fmax(feas / vc->feas_error_scale, vc->opt_error / vc->opt_error_scale));
        if (d1 >= 1e-5 * r * (w->consNorm + 1.0) && feas - E >= 1e-5 * r * (feas + 1.0)) {
            // Ten percent above the break-even penalty: dobj = -3, d1 = 0.5 and T near 0 give n =
            // 6.6 and ared = 0.3. An n beyond the limit is dropped, not clipped, and the step
            // stays refused.
            const double n = 1.1 * (T - dobj) / d1;
            if (n > w->search.merit.penalty && n <= std::fmin(1e5 * w->search.merit.penalty, 1e16)) {
                w->search.merit.penalty = n;
                ared = dobj + n * d1;
            }
        }
    }

    // Refuse a step that gives up much of the feasibility reached.
    const bool guard = rows && ((flex && noPenRows) || (!flex && (vc->bar_relax_active || backFromRestoration(vc, w))));
    // Only a step that would otherwise pass is examined, and d1 must be nonzero because it divides
    // below. After restoration, feas = 1e-5 makes an error of 0.01 count as lost.
    if (guard && M0 >= T && d1 != 0.0) {
        const bool back = backFromRestoration(vc, w) && E >= std::fmax(1000.0 * feas, 0.001);
        bool lost;
        if (!vc->bar_relax_active)
            lost = (w->feasErrorInit < 0.001 && E >= std::fmax(1e5 * w->feasErrorInit, 1.0)) ||
                   (feas < 0.001 && E >= std::fmax(1e5 * feas, 0.001)) || back;
        else
            lost = w->search.merit.consNormTrial >= std::fmax(10.0 * w->consNorm, 1e-4) || back;
        if (lost) raiseToReject(vc, w, 1.1 * (T - dobj) / d1, true, &ared);
    }

    // Stay feasible once feasible.
    if (vc->bar_feasible_used == BAR_FEASIBLE_STAY_INTERNAL && noPenRows && rows && M0 >= T && w->stop.feasibleSeen &&
        d1 != 0.0) {
        const int feasibleTrial =
            isFeasible(vc, vc->num_vars, vc->num_cons, vc->app_x, vc->app_xLoBnds, vc->app_xUpBnds, E,
                       vrnCommonFeasTol(vc), vc->con_values, vc->con_lobnds, vc->con_upbnds);
        if (!feasibleTrial) raiseToReject(vc, w, 1.1 * (T - dobj) / d1, false, &ared);
    }

    if (flex) {
        // Saved before the maximum is taken, so that the ratio stage can tell whether the step
        // penalty or only the lower one accepted the trial.
        w->search.merit.aredNu = ared;
        ared = std::fmax(ared, w->search.merit.aredLow);
    }
    w->search.merit.ared = ared;
}

void meritComputeRatio(VR_context *vc, BarrierWork *w)
{
    if (w->search.watchdog.restored && w->search.stepLength <= 0.0) {
        w->search.merit.ratio = 1.0;
        return;
    }
    const double pred = w->search.merit.pred;
    double ratio = ratioOf(w->search.merit.ared, pred);
    // Reductions this small are mostly rounding noise, so the step is let through. The count is
    // never reset here, and flexRatio reads it without advancing it.
    if (tinyPair(w->search.merit.ared, pred) && w->search.merit.tinyRatioCount <= 4) {
        ratio = 1.0;
        ++w->search.merit.tinyRatioCount;
    }
    if (!flexRule(vc)) {
        w->search.merit.ratio = ratio;
        return;
    }
    auto flexRatio = [&](double ared) {
        return tinyPair(ared, pred) && w->search.merit.tinyRatioCount <= 4 ? 1.0 : ratioOf(ared, pred);
    };
    const double rNu = flexRatio(w->search.merit.aredNu), rHigh = flexRatio(w->search.merit.aredHigh);
    double rLow = flexRatio(w->search.merit.aredLow);
    if (ratio >= kMeritEta || w->search.lastTrialTiny) {
        const double d1 = w->search.merit.dcons;
        if (rNu < kMeritEta && rLow >= kMeritEta && d1 < 0.0) {
            // Accepted only by the lower penalty while the rows grow.
            ++w->search.merit.flexStallCount;
            w->search.merit.flexStallSum += std::fabs(d1);
            if (w->search.merit.flexStallCount > 2 &&
                w->search.merit.flexStallSum > 1000.0 * std::fmax(w->consNorm, 1e-6) && vc->feas_error > 0.001) {
                // Raises nuLow towards break-even, at most to the step penalty: pred = 1, dobj = 2
                // and d1 = -4 give about 0.5. The current trial still passes, with ratio set
                // exactly to kMeritEta; later ones face the higher penalty.
                w->search.merit.nuLow =
                    std::fmin(w->search.merit.penalty,
                              std::fmax(w->search.merit.nuLow, (kMeritEta * pred - w->search.merit.dobj) / d1));
                ratio = kMeritEta;
                w->search.merit.aredLow = w->search.merit.dobj + w->search.merit.nuLow * d1;
                rLow = flexRatio(w->search.merit.aredLow);
                w->search.merit.ared = kMeritEta * pred;
                w->search.merit.flexStallCount = 0;
                w->search.merit.flexStallSum = 0.0;
            }
        } else {
            // Another kind of passing trial ends the streak, while a refused trial leaves both
            // counters alone.
            w->search.merit.flexStallCount = 0;
            w->search.merit.flexStallSum = 0.0;
        }
    }
    w->search.merit.ratioNu = rNu;
    w->search.merit.ratioHigh = rHigh;
    w->search.merit.ratioLow = rLow;
    w->search.merit.ratio = ratio;
}

void meritFlexUpdate(VR_context *, BarrierWork *w)
{
    const double pred = w->search.merit.pred;
    // The upper penalty may judge the accepted step poorly, so both values are floored at the
    // acceptance level.
    w->search.merit.ared = std::fmax(w->search.merit.aredHigh, kMeritEta * pred);
    w->search.merit.ratio = std::fmax(w->search.merit.ratioHigh, kMeritEta);
    if (w->search.merit.ratioNu >= kMeritEta && w->search.merit.ratioLow < kMeritEta) {
        double target = w->search.merit.penalty;
        if (w->search.merit.dcons != 0.0)
            target =
                std::fmin(w->search.merit.penalty, (kMeritEta * pred - w->search.merit.dobj) / w->search.merit.dcons);
        const double l = std::fmax(w->search.merit.nuLow, kMeritTiny);
        // One fifth of the way in logarithms; the base is the rounded
        // constant the rule was tuned with. A target at or below zero gives
        // no logarithm (NaN), and fmax then takes the least move.
        const double geo = std::pow(2.7182812, std::log(l) + 0.2 * std::log(target / l));
        // With l = 1 and target = 32, geo is 32^0.2 = 2. The move is at least 1e-4, but nuLow
        // never ends above the step penalty.
        w->search.merit.nuLow = std::fmin(w->search.merit.penalty, std::fmax(w->search.merit.nuLow + 1e-4, geo));
    }
}
