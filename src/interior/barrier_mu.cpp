// The barrier-parameter rules: limits, complementarity sum, initial value,
// update after an iteration, adaptive and Mehrotra-type proposals, and the
// restoration start.
#include "interior/barrier_mu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/util_work.h"
#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cone_multipliers.h"
#include "interior/cones.h"
#include "linalg/sparse_products.h"
#include "interior/restart.h"

namespace {

// Pairs the averages count: every slack and every cone.
int32_t numPairs(const BarrierWork *w) { return w->numS + w->numCones; }

// First entry of the inequality slacks and of the bound slacks in z, and of
// their multipliers.
int32_t ineqSlack0(const BarrierWork *w) { return w->numX; }
// z is laid out as the x block, the inequality slacks, the cone variables and then the bound
// slacks, so this offset must skip the cone block even though numS does not count it.
int32_t boundSlack0(const BarrierWork *w) { return w->numX + w->numSlacks + w->numConeVars; }
int32_t ineqRow0(const BarrierWork *w) { return w->numEq; }
int32_t boundRow0(const BarrierWork *w) { return w->numRows + w->numExtraRows; }

// Both enforceMinMu and updatemutol ask this, so the lower limit drops at the same moment the
// update proposes the floor value; with the ordinary limit that proposal could be lifted back to
// as much as 1e-8.
bool inEndGame(const BarrierWork *w) { return w->muRule.nearConverged != 0 && w->stop.objTinyChangeIters >= 3; }

// A scale of zero or less leaves the error absolute, which also avoids a division by zero.
double ratio(double e, double scale) { return scale > 0.0 ? e / scale : e; }

// The new value kept within reach of the previous one, p.
double safeguardPrevious(double value, double p)
{
    // The square takes over from 1e-8 p once p is below 1e-8, and the root from 1e8 p once p is
    // below 1e-16. For p = 0.1 the value stays within [1e-9, 1e7].
    value = std::max(value, std::max(std::min(1e-8 * p, p * p), kBarMuFloor));
    return std::min(value, std::min(std::max(std::sqrt(p), 1e8 * p), kBarMuCeil));
}

// The adaptive rule's value against the previous value p, limited.
double adaptiveValue(VR_context *vc, const BarrierWork *w, double p)
{
    double minGap = 0.0, avg = 0.0;
    getDualityGap(vc, w, w->z, w->lambda, 1, &minGap, nullptr, &avg);
    // xi is 1 when all pair products are equal and falls towards 0 as the smallest lags behind. A
    // well-centred point thus gets f = 0 and the lowest value the safeguard permits; xi = 0.1
    // gives f = 0.45 and about 0.009 avg; the cap f = 2 gives 0.8 avg.
    const double xi = std::fabs(avg) < 1e-15 ? 1.0 : minGap / avg;
    const double f = std::fabs(xi) < 1e-15 ? 2.0 : std::min(0.05 * (1.0 - xi) / xi, 2.0);
    return barrierClampMu(vc, w, safeguardPrevious(0.1 * f * f * f * avg, p));
}

// Both quantities are computed from w->mu, so this must follow the final clamp of mu.
void setDerived(VR_context *vc, BarrierWork *w)
{
    vc->bar_rho = std::pow(w->mu, 0.4);
    barrierUpdateRho(vc, w, w->mu);
}

// The first update: mu from the Lagrangian gradient at the start point when
// the initial point came from the convex strategy; mutol a tenth of mu.
void initptMuTol(VR_context *vc, BarrierWork *w)
{
    // The rule's affine-point array serves as work: nothing else is live.
    double *r = barrierScratch(vc, w->muRule.muAffZ, w->dim);
    multiplyATv(vc, 0, w->dim, w->numConsTotal, w->nnz, w->jacValues, w->jacRow, w->jacCol, w->lambda, r);
    // The objective gradient counts only in the x block; in the slack and cone entries the
    // residual is just the negated product with the multipliers.
    for (int32_t j = 0; j < w->dim; ++j) r[j] = (j < w->numX ? w->grad[j] : 0.0) - r[j];
    double d = 0.0;
    for (int32_t j = 0; j < w->numX; ++j) d = std::max(d, std::fabs(r[j]));
    double a = 0.0;
    // Two measures are formed: d is the largest x-block residual, a the average size of the slack
    // and cone residuals over the pairs. Without pairs a stays 0, and the division is skipped.
    if (numPairs(w) > 0) {
        for (int32_t i = 0; i < w->numSlacks; ++i) a += std::fabs(r[ineqSlack0(w) + i]);
        for (int32_t j = 0; j < w->numExtraVars; ++j) a += std::fabs(r[boundSlack0(w) + j]);
        if (w->numCones > 0 && w->cones != nullptr) {
            // Each cone: its block of the residual against its scaling point.
            const BarrierCones &c = *w->cones;
            // soc_starts counts from the start of the cone block, hence the shifted pointer.
            const double *rc = r + w->numX + w->numSlacks;
            for (int32_t i = 0; i < c.num_soc_cons; ++i) {
                double s = 0.0;
                for (int32_t k = c.soc_starts[i]; k < c.soc_starts[i + 1]; ++k) s += rc[k] * c.soc_w[k];
                a += std::fabs(s);
            }
        }
        a /= numPairs(w);
    }
    // Without the convex start, mu keeps the value from initmutol and is only clamped.
    if (vc->bar_initpt_used == VR_BAR_INITPT_CONVEX) w->mu = std::max({a, d, w->stop.barFeasError});
    w->mu = barrierClampMu(vc, w, w->mu);
    w->muRule.mutol = 0.1 * w->mu;
}

}  // namespace

double getDualityGap(VR_context *, const BarrierWork *w, const double *z, const double *lambda, int plain,
                     double *minOut, double *maxOut, double *avgOut)
{
    if (avgOut) *avgOut = 0.0;
    if (maxOut) *maxOut = 0.0;
    // Leaving early keeps the DBL_MAX start value of mn out of minOut.
    if (w->numS == 0 && w->numConeVars == 0) {
        if (minOut) *minOut = 0.0;
        return 0.0;
    }
    double sum = 0.0, mn = DBL_MAX, mx = 0.0;
    auto add = [&](double v) {
        mn = std::min(mn, v);
        mx = std::max(mx, v);
        sum += v;
    };
    // The capped form amounts to s min(lambda, 1): s = 0.1 with lambda = 5 gives 0.5 in the plain
    // form but 0.1 in the capped one, so a large multiplier cannot dominate the sum.
    auto pair = [&](double s, double l) {
        s = std::max(s, 0.0);
        double v = s * std::max(l, 0.0);
        if (!plain) v = std::min(v, s);
        add(v);
    };
    // Each cone is one pair: <t_i, lambda_i>.
    if (w->numCones > 0 && w->cones != nullptr)
        for (int32_t i = 0; i < w->cones->num_soc_cons; ++i)
            add(conePairValue(w->cones, i, z + w->numX + w->numSlacks, lambda + w->numEq + w->numSlacks, plain));
    // A slack and its multiplier share the same offset within their blocks; only the block starts
    // differ between z and lambda.
    for (int32_t i = 0; i < w->numSlacks; ++i) pair(z[ineqSlack0(w) + i], lambda[ineqRow0(w) + i]);
    for (int32_t j = 0; j < w->numExtraVars; ++j) pair(z[boundSlack0(w) + j], lambda[boundRow0(w) + j]);
    sum = std::max(sum, 0.0);
    if (minOut) *minOut = std::max(mn, 0.0);
    if (maxOut) *maxOut = std::max(mx, 0.0);
    if (avgOut && numPairs(w) > 0) *avgOut = sum / numPairs(w);
    return sum;
}

double enforceMinMu(VR_context *vc, const BarrierWork *w, double value)
{
    const int32_t hess = vc->hessopt_used;
    const bool quasiNewtonMpec = vc->is_mpec != 0 && (hess == 2 || hess == 3 || hess == 6);
    double limit = kBarMuFloor;
    if (!(vc->bar_murule_used == VR_BAR_MURULE_MONOTONE ||
          (w->stop.safeguard.globalPhase != 0 && vc->bar_relax_active == 0) || w->muRule.optimalCount >= 2 ||
          quasiNewtonMpec)) {
        const double e = std::max(w->stop.barOptError, w->stop.barFeasError);
        const double r = std::max(ratio(w->stop.barOptError, w->stop.optErrorScale),
                                  ratio(w->stop.barFeasError, vc->feas_error_scale));
        // With e = 1e-3, t is 1e-9 in normal running and 1e-13 in the end game. The relative error
        // r can only lower the limit further: r = 1e-8 brings 1e-9 down to 1e-10.
        double t;
        if (w->muRule.refineCount > 0 || inEndGame(w))
            t = std::min(1e-8, 1e-10 * e);
        else
            t = e > 0.01 ? 1e-8 : std::min(1e-8, 1e-6 * e);
        limit = std::max(kBarMuFloor, std::min(t, 0.01 * r));
    }
    return std::max(value, limit);
}

double enforceMaxMu(VR_context *vc, double value) { return std::min(value, vc->opt.bar_maxmu); }

double barrierClampMu(VR_context *vc, const BarrierWork *w, double value)
{
    return std::max(enforceMaxMu(vc, enforceMinMu(vc, w, value)), w->muRule.muMin);
}

double barrierUpdateRho(VR_context *, BarrierWork *w, double mu)
{
    // tau rises above 0.995 only when both mu and the KKT error are below 0.005: mu = 1e-4 with
    // error 1e-3 gives 0.999.
    w->tau = std::max(0.995, std::min(1.0 - mu, 1.0 - w->stop.kktError));
    return w->tau;
}

void adaptivemu(VR_context *vc, BarrierWork *w) { w->mu = adaptiveValue(vc, w, w->muRule.muPrev); }

double barrierTrialDualityGap(VR_context *vc, BarrierWork *w, const double *dz, const double *dlambda, double alphaP,
                              double alphaD, double *avgOut)
{
    double *zAff = barrierScratch(vc, w->muRule.muAffZ, w->dim);
    double *lamAff = barrierScratch(vc, w->muRule.muAffLambda, w->numConsTotal);
    const int32_t slack0 = ineqSlack0(w), slackEnd = slack0 + w->numSlacks, bound0 = boundSlack0(w);
    for (int32_t j = 0; j < w->dim; ++j) {
        // Cone variables are not slacks here: they move by absolute steps like x, because the cone
        // projection below deals with them as blocks.
        const bool slack = (j >= slack0 && j < slackEnd) || j >= bound0;
        zAff[j] = slack ? std::max(w->z[j] + alphaP * w->z[j] * dz[j], 0.0) : w->z[j] + alphaP * dz[j];
    }
    // Negative pair multipliers count as 0: getDualityGap clamps them;
    // cone blocks outside their cones are put on the boundary.
    for (int32_t r = 0; r < w->numConsTotal; ++r) lamAff[r] = w->lambda[r] + alphaD * dlambda[r];
    // Both projections need the complete trial blocks, so they come after the two loops and before
    // the sum is taken.
    if (w->numCones > 0 && w->cones != nullptr) {
        SOConeSetInfeasibleToZero(vc, *w->cones, zAff + w->numX + w->numSlacks);
        coneMultipliersToBoundary(vc, w->cones, lamAff + w->numEq + w->numSlacks);
    }
    return getDualityGap(vc, w, zAff, lamAff, 1, nullptr, nullptr, avgOut);
}

void computeDynamicMu(VR_context *vc, BarrierWork *w, double gap, const double *dz, const double *dlambda,
                      double alphaP, double alphaD)
{
    const double gapAff = barrierTrialDualityGap(vc, w, dz, dlambda, alphaP, alphaD, nullptr);
    const int32_t pairs = w->numS + w->numCones;
    double cand = 0.0;
    if (gap > 0.0 && pairs > 0) {
        const double q = gapAff / gap;
        // This is the current average times the cubed reduction ratio: gap 1, affine gap 0.1 and
        // 10 pairs give 1e-4. A predictor that makes little progress leaves the proposal near the
        // current average.
        cand = gap * q * q * q / pairs;
    }
    // A zero candidate, as from an empty sum, is still raised to the lowest value within reach of
    // muPrev.
    w->muRule.muDyn = barrierClampMu(vc, w, safeguardPrevious(cand, w->muRule.muPrev));
}

void updatemutol(VR_context *vc, BarrierWork *w)
{
    // The early return matters: the common tail would overwrite the smaller mutol with mu. It also
    // leaves bar_rho and tau as they were.
    if (w->firstUpdate) {
        initptMuTol(vc, w);
        w->firstUpdate = 0;
        w->muRule.muPrev = w->mu;
        return;
    }
    double cand;
    // The end-game test comes first and so overrides whichever rule is in force. muPrev is saved
    // before the clamp below replaces mu.
    if (w->muRule.optimalCount >= 2 || w->muRule.refineCount > 0 || inEndGame(w)) {
        w->muRule.muPrev = w->mu;
        cand = kBarMuFloor;
    } else if (vc->bar_murule_used == VR_BAR_MURULE_MONOTONE ||
               (w->stop.safeguard.globalPhase != 0 && w->stop.safeguard.globalUpdates > 1)) {
        w->muRule.muPrev = w->mu;
        // From mu = 0.1, three subproblem iterations lead to 0.02, while two or fewer, a sign of
        // an easy subproblem, lead to 0.001.
        cand = w->muRule.subproblemIters > 2 ? 0.2 * w->mu : 0.01 * w->mu;
    } else if (w->stop.safeguard.globalPhase != 0 && w->stop.safeguard.globalUpdates == 1) {
        double avg = 0.0;
        getDualityGap(vc, w, w->z, w->lambda, 1, nullptr, nullptr, &avg);
        cand = std::min(std::max(0.8 * std::min(avg, w->stop.complError), kBarMuFloor), kBarMuCeil);
    } else if (vc->bar_murule_used == VR_BAR_MURULE_ADAPTIVE) {
        w->muRule.muPrev = w->mu;
        cand = adaptiveValue(vc, w, w->mu);
    } else {
        // Even a kept mu can move in the clamp, since the lower limit follows the current errors.
        cand = w->mu;
    }
    w->mu = barrierClampMu(vc, w, cand);
    w->muRule.mutol = w->mu;
    setDerived(vc, w);
}

void initmutol(VR_context *vc, BarrierWork *w)
{
    // With no slack or cone there is nothing for a barrier to act on, so the tolerance comes from
    // the user's options instead of mu.
    if (numPairs(w) == 0) {
        w->mu = 0.0;
        w->muRule.mutol = std::min(vc->opt.feastol, vc->opt.opttol);
    } else {
        w->mu = vc->bar_initmu_used;
        // A restart that switches phase continues from a mu saved in the solver state; any other
        // start uses bar_initmu_used.
        if (vc->bar_restart_state == 1) {
            if (vc->bar_phase == BAR_PHASE_TO_MAIN)
                w->mu = vc->s.bar_switch_mu;
            else if (vc->bar_phase == BAR_PHASE_TO_RESTORATION && vc->s.switch_count_c > 0)
                w->mu = vc->s.bar_main_mu;
        }
        w->muRule.mutol = w->mu;
    }
    w->muRule.muPrev = w->mu;
    vc->bar_rho = std::pow(w->mu, 0.4);
}

void initRestorationMu(VR_context *vc, BarrierWork *w)
{
    double c = 0.0;
    for (int32_t r = 0; r < w->numConsTotal; ++r) c = std::max(c, std::fabs(w->consValues[r]));
    // The set-up calls this after initmutol and replaces its value. A largest row value of 5 with
    // bar_switch_mu 0.1 proposes 5, so a badly violated start gets a large mu.
    double mu = std::max(c, vc->s.bar_switch_mu);
    mu = enforceMaxMu(vc, enforceMinMu(vc, w, mu));
    w->mu = std::clamp(mu, kBarMuFloor, kBarMuCeil);
    w->muRule.mutol = w->muRule.muPrev = w->mu;
    vc->bar_rho = std::pow(w->mu, 0.4);
}
