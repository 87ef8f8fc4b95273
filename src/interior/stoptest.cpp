// The stop test of the interior-point method: effective tolerances, the
// convergence test, then the stall, infeasibility, unboundedness, limit and
// time rules that choose the return code.
#include "interior/stoptest.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/time_limit.h"
#include "interior/barrier_mu.h"
#include "interior/barrier_pairs.h"
#include "interior/restart.h"
#include "interior/barrier_work.h"
#include "interior/stoptest_internal.h"
#include "linalg/sparse_products.h"
#include "eval/compl.h"
#include "eval/fdnoise.h"
#include "eval/measures.h"
#include "eval/space.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;

struct Tolerances {
    double f = 0.0, o = 0.0;
};

Tolerances effectiveTolerances(VR_context *vc, BarrierWork *w)
{
    if (!vc->feas_scale_set) {
        vc->feas_error_scale = std::max(1.0, w->feasErrorInit);
        vc->feas_scale_set = 1;
    }
    if (w->numConsTotal == 0)
        vc->opt_error_scale = std::max(1.0, std::min(std::fabs(w->preObjValueB), w->gradNorm0));
    else
        vc->opt_error_scale = std::max(1.0, w->gradNorm);
    Tolerances t;
    t.f = std::min(vc->opt.feastol_abs, vc->feas_error_scale * vc->opt.feastol);
    t.o = std::min(vc->opt.opttol_abs, vc->opt_error_scale * vc->opt.opttol);
    vc->stop_d1 = t.f;
    return t;
}

bool feasibleNow(const VR_context *vc) { return vc->s.obj_term_active != 0; }

int limitCode(const VR_context *vc, int feasibleCode, int infeasibleCode)
{
    return feasibleNow(vc) ? feasibleCode : infeasibleCode;
}

// Every |step_j| < (|x_j| + 1) tol over the x block.
bool stepBelow(const BarrierWork *w, const double *step, double tol)
{
    for (int32_t j = 0; j < w->numX; ++j)
        if (!(std::fabs(step[j]) < (std::fabs(w->z[j]) + 1.0) * tol)) return false;
    return true;
}

bool finiteDifferences(const VR_context *vc) { return vc->opt.gradopt != VR_GRADOPT_EXACT && vc->s.fd_state != 0; }

// Infeasibility stationarity and stalled feasibility (rule 1).
void infeasibilityMeasures(VR_context *vc, BarrierWork *w)
{
    multiplyATv(vc, 0, w->dim, w->numConsTotal, w->nnz, w->jacValues, w->jacRow, w->jacCol, w->consValues, w->vecResid);
    double s2 = 0.0;
    for (int32_t j = 0; j < w->dim; ++j) s2 += w->vecResid[j] * w->vecResid[j];
    w->stop.infeasGradNorm = std::sqrt(s2);
    double scale = 0.0;
    for (int32_t r = 0; r < w->numConsTotal; ++r) {
        const double weight = w->stop.rowWeights != nullptr ? w->stop.rowWeights[r] : 0.0;
        scale = std::max(scale, (weight + 1.0) * std::fabs(w->consValues[r]));
    }
    w->stop.infeasScale = scale;
    const bool stalled = std::fabs(vc->feas_error - w->stop.prevFeasError) <= vc->feas_error * vc->opt.infeastol;
    if (stalled && !feasibleNow(vc) && !w->stop.feasState)
        ++w->stop.infeasStallCount;
    else
        w->stop.infeasStallCount = 0;
}

// Small-step and small-change counters after an accepted step (rule 3).
void progressCounters(VR_context *vc, BarrierWork *w, const double *step, double objApp)
{
    const bool fd = finiteDifferences(vc);
    w->stop.smallStepCount = stepBelow(w, step, vc->opt.xtol) ? w->stop.smallStepCount + 1 : 0;
    vc->s.fd_error_state = fd && stepBelow(w, step, std::max(1e-10, vc->opt.xtol)) ? vc->s.fd_error_state + 1 : 0;
    const double d = std::fabs(objApp - vrnSpaceObjToUser(vc, w->stop.objHist[1]));
    const double s = std::fabs(objApp) + 1.0;
    const bool both = feasibleNow(vc) && w->stop.feasState;
    w->stop.smallObjChangeCount = both && d < vc->opt.ftol * s ? w->stop.smallObjChangeCount + 1 : 0;
    w->stop.objTinyChangeIters = both && d < 1e-15 * s ? w->stop.objTinyChangeIters + 1 : 0;
    vc->s.fd_state_b = both && fd && d < std::max(1e-10, vc->opt.ftol) * s ? vc->s.fd_state_b + 1 : 0;
}

// Rule 9: a step too small to change the point. 0 with no code (go on), or
// the code that ends the run.
int smallStepRule(VR_context *vc, BarrierWork *w, double P, double tolO)
{
    if (w->penActive && feasibleNow(vc) && !vc->bar_relax_active && !(P <= w->penParam && w->objWeight <= kEps)) {
        w->stop.penaltyUpdateDue = 1;
        return 0;
    }
    if ((w->numS > 0 || w->numConeVars > 0) && w->mu > w->muRule.muMin) {
        // Not converged for the barrier: lower mu before any stall code.
        ++w->muRule.optimalCount;
        vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
        w->mu = std::max(kBarMuFloor, std::min({w->mu, 1e-8, 0.1 * w->muRule.muPrev}));
        w->muRule.muPrev = w->mu;
        int code = 0;
        if (w->stepResult != BAR_STEP_ACCEPTED) {
            ++vc->num_iters;
            if (vc->num_iters >= vc->maxit_used) code = limitCode(vc, VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_INFEAS);
        }
        w->stepResult = w->prevStepResult = BAR_STEP_MU_LOWERED;
        w->stepXNorm = 0.0;
        w->muRule.muUpdateDue = w->stop.subproblemSolved = 1;
        return code;
    }
    if (w->lastStepKind == BAR_STEPKIND_DIRECT) {
        // Test the best point once more before any stall code.
        w->lastStepKind = BAR_STEPKIND_RESTORED;
        w->stepResult = BAR_STEP_RESTORED;
        w->stop.bestRestored = 1;
        barrierRestoreBestIntoIterate(vc, w);
        return 0;
    }
    // The run ends on the best point; its own feasibility decides the code.
    double feasErr = 0.0, optErr = 0.0, obj = 0.0;
    restoreBestSolution(vc, &feasErr, &optErr, &obj, vc->app_x, vc->lambda, vc->con_values, vc->objgrad,
                        vc->jac_values);
    vc->obj_value = obj;
    vc->feas_error = feasErr;
    vc->opt_error = optErr;
    vc->s.obj_term_active = isFeasible(vc, vc->num_vars, vc->num_cons, vc->app_x, vc->app_xLoBnds, vc->app_xUpBnds,
                                       feasErr, vc->stop_d1, vc->con_values, vc->con_lobnds, vc->con_upbnds);
    const bool few = w->stop.smallStepCount < vc->opt.xtol_iters;
    if (!feasibleNow(vc)) return few ? VR_RC_INFEAS_NO_IMPROVE : VR_RC_INFEAS_XTOL;
    if (vc->opt_error > 100.0 * tolO) return few ? VR_RC_FEAS_NO_IMPROVE : VR_RC_FEAS_XTOL;
    return VR_RC_NEAR_OPT;
}

// Rules 6 to 10 in their order; 0 when none ends the run.
int stopRules(VR_context *vc, BarrierWork *w, bool smallStep, double P, double tolO, double objApp)
{
    const bool accepted = w->stepResult == BAR_STEP_ACCEPTED;
    // 6. Infeasible point. A restoration that met its relaxed rows with the
    // pairs still apart has weighed the pairs too little against the row
    // penalties: its point need not be stationary for the violation. While a
    // restart may follow, the code only starts it; the last run raises the
    // pair weight instead and claims infeasibility once it is at its limit.
    if (vc->feas_error > 1e-4 && vc->bar_relax_active && vc->opt.infeastol > w->stop.relaxOptError &&
        vc->opt.infeastol > w->stop.relaxFeasError) {
        const bool pairsApart = barrierHasPairs(w) && vc->mpec_work[0] > 1e-4;
        if (!pairsApart || barrierRestartsLeft(vc) || !mpecRaiseRelaxWeight(vc)) return VR_RC_INFEASIBLE;
        w->pairs.weightRaised = 1;  // go on under the new weight
    } else if (w->stop.infeasGradNorm < 1e-6 * w->stop.infeasScale && w->consNorm > 1e-6 &&
               w->stepXNorm < 1e-6 * (1.0 + w->xNorm)) {
        if (++vc->s.stop_counter_a >= 2) return VR_RC_INFEASIBLE;
    } else if (w->stop.infeasStallCount >= vc->opt.infeastol_iters) {
        return VR_RC_INFEAS_NO_IMPROVE;
    }
    // 7. Unbounded.
    if (accepted && feasibleNow(vc) && (vc->obj_goal == 1 ? objApp > vc->opt.objrange : objApp < -vc->opt.objrange))
        return VR_RC_UNBOUNDED;
    // 8. Iteration and evaluation limits.
    if (vc->num_iters >= vc->maxit_used) return limitCode(vc, VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_INFEAS);
    if (vc->opt.maxfevals >= 1 && vc->num_fc_evals >= vc->opt.maxfevals)
        return limitCode(vc, VR_RC_FEVAL_LIMIT_FEAS, VR_RC_FEVAL_LIMIT_INFEAS);
    // 9. Small step.
    if (smallStep || w->stepNorm < kEps) return smallStepRule(vc, w, P, tolO);
    // 10. Stalled progress.
    if (accepted && vc->num_iters > 0) {
        if (w->stop.smallStepCount >= vc->opt.xtol_iters) return limitCode(vc, VR_RC_FEAS_XTOL, VR_RC_INFEAS_XTOL);
        if (w->stop.smallObjChangeCount >= vc->opt.ftol_iters) return VR_RC_FEAS_FTOL;
    }
    if (vc->is_subproblem && w->stop.numFeasIters >= 100 && w->preObjValueB > 0.9999 * w->stop.objHistMax)
        return VR_RC_FEAS_NO_IMPROVE;
    return 0;
}

// 11. The time limits override any other code.
void timeCheck(VR_context *vc)
{
    if (vrnSolveTimeUp(vc)) vc->s.return_code = limitCode(vc, VR_RC_TIME_LIMIT_FEAS, VR_RC_TIME_LIMIT_INFEAS);
}

}  // namespace

void barrierStopTest(VR_context *vc, BarrierWork *w)
{
    const double objApp = vrnSpaceObjToUser(vc, w->preObjValueB);
    const double P = vc->is_subproblem ? std::min(1e20, std::max(w->penMaxSub, 1e10 * w->mu)) : w->penMax;
    const Tolerances tol = effectiveTolerances(vc, w);
    if (w->stepResult == BAR_STEP_FAILED && vc->num_bar_iters >= 1 && !w->stop.bestRestored) {
        w->muRule.muUpdateDue = w->stop.subproblemSolved = 0;
    } else {
        testconvergenceBar(vc, w, tol.f, tol.o);
    }
    w->stop.bestRestored = 0;
    if (vc->obj_target_reached) return;
    if (w->stepResult != BAR_STEP_ERROR && vc->num_bar_iters >= 1) {
        const double *step = vc->bar_vec_trial;
        if (w->stepResult == BAR_STEP_ACCEPTED || vc->num_bar_iters == 1) infeasibilityMeasures(vc, w);
        const bool smallStep = stepBelow(w, step, 1e-15);
        if (vc->num_iters > 0 && w->stepResult == BAR_STEP_ACCEPTED) progressCounters(vc, w, step, objApp);
        if (w->stepResult == BAR_STEP_FAILED && vc->num_iters >= vc->s.ms_maxsolves_used + 10 &&
            vc->opt.findiff_estnoise != VR_FINDIFF_ESTNOISE_NO &&
            (vc->s.fd_noise_level > kEps || vc->opt.findiff_estnoise == VR_FINDIFF_ESTNOISE_WITHCURV)) {
            int32_t used = 0;
            estimateNoiseLevel(vc, vc->app_x, &used);
        }
        if (vc->opt.findiff_terminate == VR_FINDIFF_TERMINATE_ERREST && finiteDifferences(vc) && feasibleNow(vc) &&
            !vc->bar_relax_active) {
            vc->fd_error_stop = terminateOnFDError(vc, tol.o, w->stop.complError);
            if (vc->fd_error_stop != 0) {
                vc->s.return_code = 0;
                vc->obj_target_reached = 1;
                return;
            }
        }
        vc->s.return_code = stopRules(vc, w, smallStep, P, tol.o, objApp);
    }
    timeCheck(vc);
}
