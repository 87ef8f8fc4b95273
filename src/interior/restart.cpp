/*
 * Decides after a stop test whether the barrier run is abandoned and begun again, and moves the
 * slacks of a trial point before its actual reduction is measured. barrierRestartCheck goes
 * through its triggers in a fixed order and hands a hit to restartNow, which only sets state for
 * the caller to act on. The slack part tries one reset and may roll it back for another, so it
 * depends on row values the caller saved beforehand.
 */
#include "interior/restart.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/barrier_mu.h"
#include "interior/barrier_work.h"
#include "interior/cone_barrier.h"
#include "interior/merit.h"
#include "interior/stoptest.h"
#include "eval/space.h"
#include "vorano.h"

namespace {

constexpr double kStallTol = 1e-4;

bool isInfeasibleEnd(int32_t rc)
{
    return rc == VR_RC_INFEASIBLE || rc == VR_RC_INFEAS_XTOL || rc == VR_RC_INFEAS_NO_IMPROVE;
}

int32_t numNonlinearCons(const VR_context *vc) { return vc->num_nl_eq + vc->num_nl_ineq; }

// Fixes the smaller member of every complementarity pair at zero (the
// second one on a tie) for the rest of the solve.
void fixPairMembers(VR_context *vc, BarrierWork *w)
{
    for (int32_t k = 0; k < vc->pre_num_compcons; ++k) {
        const int32_t i = vc->pre_ccon_index1[k], j = vc->pre_ccon_index2[k];
        const int32_t f = vc->pre_x[i] < vc->pre_x[j] ? i : j;
        vc->pre_var_lobnds[f] = 0.0;
        vc->pre_var_upbnds[f] = 0.0;
        vc->pre_x[f] = 0.0;
        w->z[f] = 0.0;
        vc->pre_var_honorbnds[f] = 1;
    }
    vc->opt.strat_warm_start = VR_STRAT_WARM_START_YES;
    vrnSpaceBoundInfo(vc);
}

// The stall test of one accepted iteration: complementarity far from
// centred or the barrier error far below the row error, while the point
// is neither feasible nor optimal.
bool stalled(VR_context *vc, BarrierWork *w)
{
    // Without slacks or cone variables E stays 0, so the test on E below fails and the iteration
    // does not count as stalled.
    double c = 1.0, d = 1.0, E = 0.0;
    if (w->numS + w->numConeVars > 0) {
        E = std::fmax(w->stop.barFeasError, w->stop.barOptError);
        // A complementarity error of zero is replaced by mu, so d does not drop to 0 merely
        // because that error vanished.
        const double C = w->stop.barComplError > 0.0 ? w->stop.barComplError : w->mu;
        d = E > 0.0 ? C / E : 1.0;
        double mn = 0.0, avg = 0.0;
        getDualityGap(vc, w, w->z, w->lambda, 1, &mn, nullptr, &avg);
        c = avg > 0.0 ? mn / avg : 1.0;
    }
    // The fmax requires both ratios to be below 1e-4: C = 1e-7 with E = 1e-2 gives d = 1e-5, yet a
    // well-centred point with mn / avg = 0.5 still prevents a stall.
    return std::fmax(c, d) < kStallTol && E > kStallTol && std::fmax(vc->feas_error, vc->opt_error) > kStallTol;
}

int restartNow(VR_context *vc, BarrierWork *w, bool afterHeuristic)
{
    vc->s.return_code = 0;
    vc->bar_restart_state = 1;
    if (afterHeuristic)
        vc->bar_phase = BAR_PHASE_FRESH;
    else if (vc->num_restarts > 0 && w->feasible.started == 0)
        vc->bar_phase = BAR_PHASE_NEW_START;
    // Counted after the phase choice above: the first restart sees 0 and keeps bar_phase, the
    // second sees 1 and asks for a new start unless w->feasible.started is set.
    ++vc->num_restarts;
    vc->s.bar_restart_due = 1;
    // barrierRestartCheck compares this counter with restarts_maxit; left standing, it would
    // trigger another restart at the next check.
    vc->restart_state = 0;
    if (vc->opt.outlev > 1 && vc->opt.debug == VR_DEBUG_PROBLEM && !afterHeuristic)
        vrn_printf(vc, "Performing restart %d of %d...\n", vc->num_restarts, vc->restarts_work);
    return 1;
}

}  // namespace

bool barrierRestartsLeft(const VR_context *vc) { return vc->num_restarts < vc->restarts_work; }

int barrierRestartCheck(VR_context *vc, BarrierWork *w)
{
    if (!barrierRestartsLeft(vc)) return 0;
    // A limit, a user stop, unboundedness or an error is final: restarting
    // over it would hide it and run past the limit.
    if (vc->s.return_code <= VR_RC_UNBOUNDED) return 0;
    const bool nonlinear = numNonlinearCons(vc) > 0;
    bool restart = isInfeasibleEnd(vc->s.return_code) && vc->feas_error > kStallTol &&
                   (nonlinear || vc->num_compcons > 0) && vc->convexity != 1;
    if (vc->bar_relax_active == 1 && w->switching.restorationIters >= 100 && w->switching.restoreStall >= 5 &&
        vc->feas_error > kStallTol && nonlinear)
        restart = true;
    // Tested before the general restart, so it wins when both apply. Requiring num_restarts to be
    // 0 keeps it from following an earlier restart.
    if (vc->opt.bar_mpec_heuristic == VR_BAR_MPEC_HEURISTIC_YES && vc->num_iters > 10 && vc->num_restarts == 0 &&
        vc->feas_error < kStallTol && vc->pre_num_compcons > 0) {
        fixPairMembers(vc, w);
        return restartNow(vc, w, true);
    }
    if (restart) return restartNow(vc, w, false);
    if (vc->bar_restart_state == 0 && vc->opt.restarts > 0 && w->stepResult == BAR_STEP_ACCEPTED && vc->num_iters > 0) {
        if (stalled(vc, w)) {
            // Five stalled accepted iterations are needed with no unstalled accepted one between
            // them. A step that was not accepted skips this block and leaves the count as it is.
            if (++w->restartStallCount >= 5) return restartNow(vc, w, false);
        } else {
            w->restartStallCount = 0;
        }
    }
    if (vc->opt.restarts_maxit > 0 && vc->restart_state >= vc->opt.restarts_maxit) return restartNow(vc, w, false);
    return 0;
}

void trialStepSlackResetAndAred(VR_context *vc, BarrierWork *w)
{
    const int32_t M = w->numConsTotal;
    if (w->numS == 0) {
        meritComputeAred(vc, w);
        return;
    }
    w->consSqnorm = 0.0;
    // Without a direct step no slack blocked it: every slack may be reset.
    if (!w->directOk)
        for (int32_t k = 0; k < w->numS; ++k) w->slackSteps[k] = 1.0;
    const bool general = !vc->is_lp && !vc->is_qp;
    const int32_t nSlack = w->numS + w->numConeVars;
    double *slackCopy = nullptr, *diffCopy = nullptr;
    // One scratch block holds both copies: nSlack trial slacks first, then M bound differences.
    // Linear and quadratic problems make a single pass and need no copy.
    if (general) {
        slackCopy = barrierScratch(vc, w->search.slackResetWork, static_cast<int64_t>(nSlack) + M);
        diffCopy = slackCopy + nSlack;
        std::memcpy(slackCopy, w->zTrial + w->numX, sizeof(double) * static_cast<size_t>(nSlack));
        if (M > 0) std::memcpy(diffCopy, w->boundDiff, sizeof(double) * static_cast<size_t>(M));
    }
    const double nuHigh = w->search.merit.nuHigh, fvalTrial = w->fvalTrial, carried = vc->merit_penalty;
    const double stepPenalty = w->search.merit.penalty, lower = w->search.merit.nuLow;
    auto pass = [&](int trial) {
        // The squares are rebuilt from consTrial in each pass, so a second pass starts from the
        // restored rows rather than from sums left by the first.
        w->consSqnorm = 0.0;
        for (int32_t i = 0; i < M; ++i) {
            w->consSq[i] = w->consTrial[i] * w->consTrial[i];
            w->consSqnorm += w->consSq[i];
        }
        resetSlacks(vc, w, w->zTrial, &w->fvalTrial, w->consTrial, trial);
        meritComputeAred(vc, w);
    };
    pass(0);
    const double pred = w->search.merit.pred, ared = w->search.merit.ared;
    // Written as a negated conjunction so that a NaN in pred or ared also leads to the second
    // pass.
    if (general && !(pred > 0.0 && ared >= kMeritEta * pred)) {
        // Undo the first reset and redo it under the looser rule.
        w->fvalTrial = fvalTrial;
        std::memcpy(w->zTrial + w->numX, slackCopy, sizeof(double) * static_cast<size_t>(nSlack));
        if (M > 0) {
            std::memcpy(w->boundDiff, diffCopy, sizeof(double) * static_cast<size_t>(M));
            std::memcpy(w->consTrial, w->search.consTrialSaved, sizeof(double) * static_cast<size_t>(M));
        }
        // The penalty values return to their state before the first pass, so the second reset is
        // judged from the same starting point.
        w->search.merit.nuLow = lower;
        vc->merit_penalty = carried;
        w->search.merit.penalty = stepPenalty;
        w->search.merit.nuHigh = nuHigh;
        pass(1);
    }
}

// The slack region: inequality slacks, the cone block (only its heads
// count), bound slacks.
double getMinSlackVal(const VR_context *, const BarrierWork *w, const double *v)
{
    const int32_t n = w->numS + w->numConeVars;
    if (n == 0) return 0.0;
    double m = DBL_MAX;
    for (int32_t k = 0; k < w->numSlacks; ++k) m = std::fmin(m, v[k]);
    // Bound slacks begin behind the cone block: with 3 inequality slacks and 4 cone variables, b0
    // is 7.
    const int32_t b0 = w->numSlacks + w->numConeVars;
    for (int32_t k = 0; k < w->numS - w->numSlacks; ++k) m = std::fmin(m, v[b0 + k]);
    m = coneSmallestHead(w, v + w->numSlacks, m);
    return m == DBL_MAX ? 0.0 : m;
}

double getMaxSlackVal(const VR_context *, const BarrierWork *w, const double *v)
{
    double m = 0.0;
    // Unlike getMinSlackVal, this visits the cone block entry by entry, not just its heads.
    for (int32_t k = 0; k < w->numS + w->numConeVars; ++k) m = std::fmax(m, v[k]);
    return m;
}
