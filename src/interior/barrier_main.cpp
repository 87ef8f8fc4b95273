// The interior-point iteration as a stage machine: every task writes the
// stage that comes next (interior/barrier_main.h names them). The tasks
// themselves (factorisations, steps, searches, tests, parameter rules) live
// in their own files; this file fixes their order and the conditions
// between them, keeps the counters and the step norms, prints the
// iteration lines and leaves the final state in the instance.
#include "interior/barrier_main.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/newpoint.h"
#include "core/output.h"
#include "core/solve_header.h"
#include "core/time_limit.h"
#include "core/util_compare.h"
#include "interior/barrier.h"
#include "interior/barrier_debug.h"
#include "interior/barrier_debug_tables.h"
#include "interior/barrier_mu.h"
#include "linalg/barrier_vec.h"
#include "interior/barrier_work.h"
#include "interior/dense_qr_route.h"
#include "interior/composite.h"
#include "interior/cone_multipliers.h"
#include "interior/cones.h"
#include "interior/direct_step.h"
#include "interior/kkt.h"
#include "interior/linesearch.h"
#include "interior/multipliers.h"
#include "interior/penalty_barrier.h"
#include "interior/restart.h"
#include "interior/restoration_prox.h"
#include "interior/restoration_switch.h"
#include "interior/stoptest.h"
#include "eval/compl.h"
#include "interior/trust.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "eval/space.h"

namespace {

constexpr double kHugeMultiplier = 1e16;
constexpr double kLargeMultiplierFactor = 1e8;
constexpr double kRefineKktLow = 1e-14, kRefineKktHigh = 1e-4;
constexpr double kShortStep = 0.01;
constexpr int32_t kRegularizeForced = 3;
constexpr int32_t kNewpointSaveOne = 1, kNewpointSaveAll = 2, kNewpointCallback = 3;

// Zeroes the entries of v that are not finite; returns how many there were.
int32_t zeroNonFinite(double *v, int64_t n)
{
    int32_t count = 0;
    for (int64_t i = 0; v != nullptr && i < n; ++i)
        if (!std::isfinite(v[i])) {
            v[i] = 0.0;
            ++count;
        }
    return count;
}

// dst = src for n entries; nothing for an empty block (whose arrays may be
// null).
void copyVec(double *dst, const double *src, int64_t n)
{
    if (n > 0) std::memcpy(dst, src, sizeof(double) * static_cast<size_t>(n));
}

bool shiftPending(const VR_context *vc, const BarrierWork *w)
{
    return w->firstUpdate && vc->bar_initpt_used == VR_BAR_INITPT_CONVEX;
}

// The iteration line of the stop-test stage, at outlev 2 every tenth
// accepted iteration and from outlev 3 on every iteration.
void printIterationLine(VR_context *vc, BarrierWork *w)
{
    const int32_t lev = vc->opt.outlev;
    const bool tenth = equalFloats(std::fmod(static_cast<double>(vc->num_iters), 10.0), 0.0, 1e-15) != 0;
    const bool due = lev >= 3 || (lev == 2 && tenth);
    if (!due || vc->num_bar_iters <= 0 || !w->log.printDue) return;
    const uint32_t counts[2] = {static_cast<uint32_t>(vc->num_iters), static_cast<uint32_t>(vc->num_fc_evals)};
    printIter(vc, lev, counts, static_cast<uint32_t>(w->log.iterCgIters), w->stepResult, vc->pre_obj_value,
              vc->feas_error, vc->opt_error, w->stepXNorm);
    w->log.printDue = 0;
    w->log.prevNumCorrectors = 0;
}

// The closing line at outlev 2 when the last accepted iteration was not
// printed already.
void printClosingLine(VR_context *vc, BarrierWork *w)
{
    if (vc->opt.outlev != 2 || vc->num_iters <= 0 || vc->num_iters % 10 == 0 || vc->opt.bar_maxcrossit >= 1 ||
        vc->s.bar_restart_due || w->mainModeDue)
        return;
    const uint32_t counts[2] = {static_cast<uint32_t>(vc->num_iters), static_cast<uint32_t>(vc->num_fc_evals)};
    printIter(vc, 2, counts, static_cast<uint32_t>(w->log.savedCgIters), BAR_STEP_ACCEPTED, vc->pre_obj_value,
              vc->feas_error, vc->opt_error, w->log.savedStepNorm);
}

// What the augmented system's regularisation reads of the iterate.
VrnAugIterate augIterate(const VR_context *vc, const BarrierWork *w)
{
    VrnAugIterate it;
    it.feasError = vc->feas_error;
    it.optError = vc->opt_error;
    it.mu = w->mu;
    it.numBarIters = vc->num_bar_iters;
    it.equalityRowsOnly = w->feasible.started != 0 && (w->feasible.wanted != 0 || vc->con_honorbnds_given != 0);
    it.projInaccurate = w->projInaccurate != 0;
    return it;
}

// ---- stages -----------------------------------------------------------------------

void stageFactor(VR_context *vc, BarrierWork *w)
{
    // A factorisation of a large system takes long: past the time limit the
    // stop test ends the run instead (nothing is solved with the old factor).
    if (vrnSolveTimeUp(vc)) {
        w->stage = BAR_STAGE_STOP_TEST;
        w->stepResult = BAR_STEP_ERROR;
        return;
    }
    // The dense QR route factored the Jacobian with its values.
    const int rc =
        vc->linsolver_used == VR_LINSOLVER_DENSEQR
            ? (barrierRowSolveReady(vc, w) ? static_cast<int>(VRN_AUG_OK) : static_cast<int>(VRN_AUG_NOT_FACTORED))
        : w->lowMem ? barrierLowMemAugFactor(vc, w)
        : vc->aug_system != nullptr
            ? vrnAugFormAndFactor(vc, vc->aug_system, barrierAugLayout(vc, w), augIterate(vc, w))
            : static_cast<int>(VRN_AUG_NOT_FACTORED);
    // A system that stays unfactored takes the error path: nothing is ever
    // solved with a missing or stale factor.
    if (rc < 0) vc->s.return_code = rc;
    if (rc != VRN_AUG_OK) {
        w->stage = BAR_STAGE_STOP_TEST;
        w->stepResult = BAR_STEP_ERROR;
        return;
    }
    w->factored = 1;
    w->stage = BAR_STAGE_MULTIPLIERS;
}

void stageMultipliers(VR_context *vc, BarrierWork *w)
{
    const int64_t M = w->numConsTotal;
    if (M > 0) {
        int rc = 0;
        {
            const BarrierProfileTimer timer(vc, BAR_PROF_LS_MULTIPLIERS);
            rc = computeLambdaBar(vc, w);
        }
        if (rc != 0) {
            // No usable factor or a fatal failure: the multipliers stay.
            w->stepResult = BAR_STEP_ERROR;
            w->stage = BAR_STAGE_STOP_TEST;
            return;
        }
        copyVec(w->lambda, w->lambdaWork, M);
        coneMultipliersFromIterate(vc, w);
    }
    const bool unregularised = w->kkt.regPrimal <= 0.0 && w->kkt.regularizeAug < kRegularizeForced;
    if (unregularised || vc->num_iters == 0) {
        const double L = barrierNorm2(w->lambda, M);
        const bool tooLarge = L >= kHugeMultiplier || (vc->algorithm_used == VR_ALG_BAR_DIRECT &&
                                                       L >= std::max(1.0, w->gradNorm) * kLargeMultiplierFactor);
        if (tooLarge) {
            if (unregularised) {
                // Factor again, now regularised.
                w->kkt.regularizeAug = kRegularizeForced;
                w->kkt.regularize = std::max(kRegularizeForced, w->kkt.regularize);
                w->stage = BAR_STAGE_FACTOR;
                return;
            }
            if (vc->num_iters == 0) std::fill_n(w->lambda, M, 1.0);
            w->kkt.regularizeAug = std::max(kRegularizeForced, w->kkt.regularizeAug);
            w->kkt.regularize = std::max(kRegularizeForced, w->kkt.regularize);
        }
    }
    if (vc->s.return_code < 0) w->stepResult = BAR_STEP_ERROR;
    w->stage = BAR_STAGE_STOP_TEST;
}

// Stage 3. Returns true when the run ends (wrap-up done).
bool stageStopTest(VR_context *vc, BarrierWork *w)
{
    barrierStopTest(vc, w);
    if (vc->num_iters == 0 && vc->obj_target_reached && !vc->is_lp) {
        vrn_printf(vc, "\nWARNING: The initial point is a stationary point and only the first order\n");
        vrn_printf(vc, "         optimality conditions have been verified.\n");
    }
    if (vc->obj_target_reached) {
        // Refinement: a success reached by a direct step with a KKT error
        // that can still shrink goes on under the monotone rule; the next
        // failed step ends it.
        const bool hasSlacks = w->numS + w->numConeVars > 0;
        if (w->muRule.refineCount == 0 && hasSlacks && w->stop.kktError > kRefineKktLow &&
            w->stop.kktError < kRefineKktHigh && w->lastStepKind == BAR_STEPKIND_DIRECT &&
            vc->opt.bar_refinement == VR_BAR_REFINEMENT_YES) {
            storeBestSolution(vc, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values, vc->feas_error,
                              vc->opt_error, vc->obj_value);
            w->muRule.refineCount += 1;
            vc->obj_target_reached = 0;
            w->muRule.muUpdateDue = 1;
            vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
        }
    }
    if (!vc->obj_target_reached && vc->s.return_code >= 0 && w->search.watchdog.state == 0 &&
        (w->stepResult == BAR_STEP_ACCEPTED || w->stepResult == BAR_STEP_MU_LOWERED || w->stop.penaltyUpdateDue ||
         w->pairs.weightRaised)) {
        w->pairs.weightRaised = 0;
        // A new weight of the pair terms reaches phi and its gradient
        // through the update of both below.
        if (w->pairs.grad != nullptr && vc->bar_relax_active == 0) mpecUpdatePi(vc, w->z);
        if (w->penActive && w->stepResult != BAR_STEP_MU_LOWERED) penaltyBarUpdatePi(vc, w, w->z);
        barrierUpdateFG(vc, w);
        if (w->switchEnabled && vc->bar_relax_active == 1 && w->stepResult == BAR_STEP_ACCEPTED) {
            if (switchToMainModeCheck(vc, w)) w->mainModeDue = 1;
            switchComputeCbarOrig(vc, w);
        }
    }
    printIterationLine(vc, w);
    if (w->log.debugRowDue && vc->opt.debug == VR_DEBUG_PROBLEM) printDebugIterBar(vc, w);
    w->log.debugRowDue = 0;
    w->stage = BAR_STAGE_AFTER_TEST;
    const bool newpointWanted = vc->opt.newpoint != VR_NEWPOINT_NONE || vc->newpt_callback != nullptr;
    if (newpointWanted && vc->num_iters > 0 && !w->newptDone &&
        (w->prevStepResult == BAR_STEP_ACCEPTED || w->prevStepResult == BAR_STEP_MU_LOWERED)) {
        w->newptDone = 1;
        vc->s.eval_state = VRN_STATE_NEWPOINT;
        if (barrierNewpoint(vc, w) != 0) {
            barrierFinished(vc, w);
            return true;
        }
    }
    if (vc->ms_process_callback_user != nullptr)
        (void)vc->ms_process_callback_user(vc, vc->app_x, vc->lambda, vc->ms_process_user_data_user);
    return false;
}

void finishRun(VR_context *vc, BarrierWork *w)
{
    vc->s.eval_state = VRN_STATE_DONE;
    printClosingLine(vc, w);
    barrierFinished(vc, w);
}

// Step 8: a new iteration that starts with a barrier-parameter update.
// Returns true when the run ends.
bool newIterationWithMuUpdate(VR_context *vc, BarrierWork *w)
{
    if (vc->s.eval_state == VRN_STATE_DONE) {
        finishRun(vc, w);
        return true;
    }
    updatemutol(vc, w);
    proximalityWeightUpdate(vc, w);
    barrierUpdateFG(vc, w);
    barrierInitializeSub(vc, w);
    if (w->muRule.refineCount > 0 && vc->opt.outlev > 1)
        vrn_printf(vc, "Attempting refinement of barrier solution...\n");
    if (vc->bar_murule_used == VR_BAR_MURULE_MONOTONE && w->stepResult != BAR_STEP_MU_LOWERED &&
        w->muRule.refineCount == 0) {
        // The stop test runs again at the same point with the new mu.
        w->stage = BAR_STAGE_STOP_TEST;
        return false;
    }
    w->stage = 0;  // step 9 follows
    return false;
}

// Step 9. Returns true when the run ends.
bool newIteration(VR_context *vc, BarrierWork *w)
{
    w->log.iterCgIters = 0;
    w->log.iterFcEvals = 0;
    vc->s.bar_restart_due = 0;
    w->search.merit.dirDeriv = 0.0;
    w->kktTangential = 0;
    w->kktTangentialUsed = 0;
    w->normalReused = 0;
    if (vc->algorithm_used != VR_ALG_BAR_DIRECT) {
        w->stage = BAR_STAGE_NORMAL;
        return false;
    }
    if (w->prevStepResult == BAR_STEP_ACCEPTED) {
        const int kind = vc->bar_relax_active && vc->opt.hessian_no_f ? EVALH_NO_F : EVALH;
        vc->s.eval_state = kind;
        if (barrierComputeH(vc, w, kind, w->z, w->lambda) != 0) {
            finishRun(vc, w);
            return true;
        }
    }
    w->stage = BAR_STAGE_DIRECT;
    return false;
}

// Stage 11.
void stageDirect(VR_context *vc, BarrierWork *w)
{
    computeDirectStep(vc, w, w->direct.retry);
    // A stop request met by an evaluation inside the step (the corrector's
    // trial point) ends the run with it.
    if (vc->s.return_code == VR_RC_USER_TERMINATION) {
        w->stage = BAR_STAGE_AFTER_TEST;
        return;
    }
    if (!w->directOk && w->direct.numCorrectors > 0) {
        // Same factorisation, without predictor and correctors.
        w->direct.retry = 1;
        computeDirectStep(vc, w, 1);
    }
    if (w->directOk || shiftPending(vc, w)) {
        const int32_t badPrimal = zeroNonFinite(vc->bar_vec_trial, w->dim);
        if (badPrimal > 0) {
            w->directOk = 0;
            if (w->firstUpdate) vc->bar_initpt_used = VR_BAR_INITPT_NEARBND;
        }
        const int32_t badDual = zeroNonFinite(w->lambdaStep, w->numConsTotal);
        if (vc->opt.debug == VR_DEBUG_PROBLEM) {
            if (badPrimal > 0) vrn_printf(vc, "WARNING: primal step undefined (%d components)\n", badPrimal);
            if (badDual > 0) vrn_printf(vc, "WARNING: dual step undefined (%d components)\n", badDual);
        }
    }
    if (shiftPending(vc, w)) {
        w->stage = BAR_STAGE_SHIFT;
        return;
    }
    if (w->directOk) {
        w->stage = BAR_STAGE_PREPARE;
        return;
    }
    if (w->search.watchdog.state == 2) {
        barrierWatchdogRestore(vc, w);
        w->directOk = 1;
        w->search.watchdog.state = 0;
        w->search.watchdog.restored = 1;
        w->stage = BAR_STAGE_SEARCH;
        return;
    }
    // Composite step, or with cones the cone fallback (stage 4 decides).
    w->stage = BAR_STAGE_NORMAL;
}

// Factors the augmented system at the current point when the iteration has
// no factor yet (a direct step that was given up); a failure shows in the
// composite step's solves, which then answer zero steps.
void ensureFactored(VR_context *vc, BarrierWork *w)
{
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) w->factored = barrierRowSolveReady(vc, w) ? 1 : 0;
    if (w->factored) return;
    if (w->lowMem) {
        // A failure shows in the solves, as below.
        barrierLowMemAugFactor(vc, w);
        w->factored = 1;
        return;
    }
    if (vc->aug_system == nullptr) return;
    const int rc = vrnAugFormAndFactor(vc, vc->aug_system, barrierAugLayout(vc, w), augIterate(vc, w));
    if (rc < 0) vrn_unwind(vc, rc);
    w->factored = 1;
}

// Composite steps cannot handle the conic barrier: a model not known to be
// convex restarts with its cones solved as quadratic constraints (the next
// set-up skips the identification); a convex one ends, as feasible or
// infeasible without further progress.
bool coneFallback(VR_context *vc, BarrierWork *w)
{
    if (vc->convexity_b == 0) {
        vrn_printf(vc, "WARNING: CG invoked when conic_enable=yes.\n"
                       "         Restarting (without cone identification).\n");
        vc->s.return_code = 0;
        vc->s.bar_restart_due = 1;
        vc->bar_restart_state = 1;
    } else {
        vc->s.return_code = vc->s.obj_term_active ? VR_RC_FEAS_NO_IMPROVE : VR_RC_INFEAS_NO_IMPROVE;
    }
    finishRun(vc, w);
    return true;
}

// Stage 4: the normal step of a composite step. Returns true when the run
// ends. Cones kept as cones have no composite step.
bool stageNormal(VR_context *vc, BarrierWork *w)
{
    if (w->numCones > 0) return coneFallback(vc, w);
    ensureFactored(vc, w);
    if (!w->compositeReady) {
        barrierCgMake(vc, w);
        w->compositeReady = 1;
    }
    BarrierCg *cg = w->cg;
    w->normalReused = 0;
    const double r = 0.8 * w->search.trust.radius;
    BarrierProfileTimer normalTimer(vc, BAR_PROF_NORMAL);
    if (w->numConsTotal == 0) {
        std::fill_n(cg->normal, w->dim, 0.0);
        w->search.normalNorm2 = 0.0;
        w->search.merit.predCons = 0.0;
    } else if (w->freeNormal) {
        normalStepFree(vc, w);
    } else if (w->stepKind == BAR_STEPKIND_COMPOSITE && w->stepRejected && w->search.trust.rejectCount > 0 &&
               w->search.normalNorm2 <= r * r) {
        w->normalReused = 1;
    } else {
        normalStepRestricted(vc, w);
    }
    // The switch into restoration weighs the pairs through a normal step of
    // their own.
    if (w->numConsTotal > 0 && !w->normalReused && vc->is_mpec && w->switchEnabled && vc->bar_relax_active == 0)
        normalStepRestrictedPairs(vc, w);
    normalTimer.stop();
    w->stage = w->normalReused ? BAR_STAGE_TANGENTIAL : BAR_STAGE_HESS_NORMAL;
    if (vc->algorithm_used != VR_ALG_BAR_DIRECT && w->prevStepResult == BAR_STEP_ACCEPTED) {
        const int kind = vc->bar_relax_active && vc->opt.hessian_no_f ? EVALH_NO_F : EVALH;
        vc->s.eval_state = kind;
        if (barrierComputeH(vc, w, kind, w->z, w->lambda) != 0) {
            finishRun(vc, w);
            return true;
        }
    }
    return false;
}

// Stage 5: the gradient of the quadratic model at the normal step.
bool stageHessNormal(VR_context *vc, BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    if (barrierComputeHv(vc, w, w->z, w->lambda, cg->normal, w->vecResid) != 0) {
        finishRun(vc, w);
        return true;
    }
    const bool shift = shiftPending(vc, w);
    for (int32_t j = 0; j < w->dim; ++j)
        cg->modelGrad[j] = shift && j >= w->numX ? w->vecResid[j] : w->grad[j] + w->vecResid[j];
    w->stage = BAR_STAGE_TANGENTIAL;
    return false;
}

// Stage 6.
bool stageTangential(VR_context *vc, BarrierWork *w)
{
    int rc = 0;
    {
        const BarrierProfileTimer timer(vc, BAR_PROF_TANGENTIAL);
        rc = tangentialStep(vc, w);
    }
    if (rc != 0) {
        finishRun(vc, w);
        return true;
    }
    w->stage = BAR_STAGE_COMPOSE;
    return false;
}

// Stage 7: the step v + t.
void stageCompose(VR_context *vc, BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    double *d = vc->bar_vec_trial;
    for (int32_t j = 0; j < w->dim; ++j) d[j] = cg->normal[j] + cg->tangential[j];
    const int32_t bad = zeroNonFinite(d, w->dim);
    if (bad > 0 && vc->opt.debug == 1) vrn_printf(vc, "WARNING: Composite primal step undefined (%d components).\n", bad);
    if (vc->pre_var_honorbnds != nullptr)
        for (int32_t f = 0; f < w->numExtraRows; ++f)
            if (vc->pre_var_honorbnds[w->fixedVar[f]] == 1) d[w->fixedVar[f]] = 0.0;
    w->directOk = 0;
    w->alphaP = 1.0;
    if (shiftPending(vc, w)) {
        w->search.trust.radius = w->search.trust.radiusAtStart;
        w->stage = BAR_STAGE_SHIFT;
        return;
    }
    if (w->freeNormal) normalStepFreeTruncate(vc, w, d);
    w->stage = BAR_STAGE_PREPARE;
}

// Stage 17.
bool stagePrepare(VR_context *vc, BarrierWork *w)
{
    w->search.stepLength = 1.0;
    w->search.backtracks = 0;
    w->search.descentOk = 1;
    w->search.soc.tried = 0;
    w->search.soc.taken = 0;
    w->stepNorm = barrierNorm2(vc->bar_vec_trial, w->dim);
    if (barrierComputeHv(vc, w, w->z, w->lambda, vc->bar_vec_trial, w->hessStep) != 0) {
        finishRun(vc, w);
        return true;
    }
    w->stage = BAR_STAGE_SEARCH;
    return false;
}

// Stage 9.
bool stageSearch(VR_context *vc, BarrierWork *w)
{
    if (barrierLineSearch(vc, w) < 0) {
        finishRun(vc, w);
        return true;
    }
    if (w->stage == BAR_STAGE_RESULT && w->stepResult == BAR_STEP_ACCEPTED) return false;
    // A corrected step that the search refused is tried once more without
    // correctors; on cones kept as cones also when it was a descent step.
    const bool conesKept =
        vc->summary.num_soc_cons_found > 0 && vc->bar_conic_enable_used == VR_BAR_CONIC_ENABLE_SOC;
    if (w->directOk && w->direct.numCorrectors > 0 && (!w->search.descentOk || conesKept)) {
        w->direct.retry = 1;
        w->stage = BAR_STAGE_DIRECT;
        return false;
    }
    if (w->search.watchdog.state != 0) {
        barrierWatchdogRestore(vc, w);
        w->search.watchdog.state = 0;
        w->search.watchdog.restored = 1;
        w->stage = BAR_STAGE_SEARCH;
        return false;
    }
    w->stage = BAR_STAGE_RESULT;
    w->stepResult = w->search.watchdog.restored ? BAR_STEP_ACCEPTED : BAR_STEP_FAILED;
    return false;
}

// Stage 12.
bool stageResult(VR_context *vc, BarrierWork *w)
{
    w->prevStepResult = w->stepResult;
    const bool direct = w->directOk != 0;
    w->stepKind = direct ? BAR_STEPKIND_DIRECT : w->freeNormal ? BAR_STEPKIND_COMPOSITE_FREE : BAR_STEPKIND_COMPOSITE;
    const int32_t cg = direct ? 0 : w->tangentialCgIters;
    w->log.iterCgIters += cg;
    vc->num_cg_iters += cg;
    if (w->search.watchdog.restored && w->search.stepLength <= 0.0) {
        w->search.stepLength = 1.0;
        for (int32_t j = 0; j < w->dim; ++j) vc->bar_vec_trial[j] = -vc->bar_vec_trial[j];
        for (int32_t i = 0; i < w->numConsTotal; ++i) w->lambdaStep[i] = -w->lambdaStep[i];
    }
    w->stepNorm = barrierNorm2(vc->bar_vec_trial, w->dim);
    w->stepNormScaled = w->search.stepLength * w->stepNorm;
    w->stepXNorm = w->search.stepLength * barrierNorm2(vc->bar_vec_trial, w->numX);
    w->lambdaStepRatio = 0.0;
    if (w->switchEnabled && w->search.watchdog.state == 0 && !w->search.watchdog.restored &&
        switchToRestorationCheck(vc, w)) {
        w->newptDone = 1;
        switchRestorationInit(vc, w);
        barrierFinished(vc, w);
        return true;
    }
    if (w->stepResult == BAR_STEP_ACCEPTED) {
        vc->num_iters += 1;
        vc->restart_state += 1;
        w->acceptedIters += 1;
        if (vc->bar_phase == BAR_PHASE_RESTORATION) {
            w->switching.restorationIters += 1;
            switchState(vc)->restorationIters += 1;
        }
        if (vc->bar_phase == BAR_PHASE_MAIN) w->switching.mainPhaseIters += 1;
    }
    w->search.trust.radiusPrev = w->search.trust.radiusAtStart = w->search.trust.radius;
    vc->num_bar_iters += 1;
    w->muRule.subproblemIters += 1;
    w->log.printDue = 1;
    w->log.debugRowDue = 1;
    w->newptDone = 0;
    w->direct.retry = 0;
    w->direct.pcActive = 0;
    w->log.prevNumCorrectors = w->direct.numCorrectors;
    w->direct.numCorrectors = 0;
    w->stage = w->stepResult == BAR_STEP_ACCEPTED ? BAR_STAGE_ACCEPTED
               : w->stepResult == BAR_STEP_FAILED ? BAR_STAGE_FAILED
                                                  : BAR_STAGE_STOP_TEST;
    return false;
}

// Stage 15. Returns true when the run ends.
bool stageFailed(VR_context *vc, BarrierWork *w)
{
    if (w->muRule.refineCount > 0) {
        // A failed step while refining: the point stored when refinement
        // began stands as the solution.
        vc->obj_target_reached = 1;
        vc->s.return_code = 0;
        barrierFinished(vc, w);
        return true;
    }
    w->stepRejected = 1;
    if (w->stepKind != BAR_STEPKIND_DIRECT) w->search.trust.rejectCount += 1;
    if (w->search.trust.rejectCount >= 3) w->freeNormal = 0;
    w->directOk = 0;
    barrierUpdateTRreject(vc, w);
    w->stage = BAR_STAGE_STOP_TEST;
    return false;
}

// Stage 16. Returns true when the run ends.
bool stageAccepted(VR_context *vc, BarrierWork *w)
{
    const bool direct = w->stepKind == BAR_STEPKIND_DIRECT;
    const int64_t D = w->dim, M = w->numConsTotal;
    feasibleModeCheckAccepted(vc, w);
    // The unrelaxed rows along the step, before it is taken.
    if (w->switchEnabled && vc->bar_relax_active == 1) switchComputeLinCbarOrig(vc, w, vc->bar_vec_trial);
    // Take the point.
    copyVec(w->z, w->zTrial, D);
    barrierCgPrecondStale(w);
    copyVec(vc->pre_x, w->z, w->n);
    copyVec(w->consValues, w->consTrial, M);
    // The solver constraint values of the point, which the stop test reads.
    if (vc->pre_c_save != nullptr && vc->pre_c_save != vc->pre_con_values)
        copyVec(vc->pre_c_save, vc->pre_con_values, vc->pre_num_cons);
    w->fval = w->fvalTrial;
    w->fobj = w->fobjTrial;
    w->preObjValueB = vc->pre_obj_value;
    // Multipliers.
    if (direct || w->kktTangential) {
        copyVec(w->lambda, w->lambdaWork, M);
        coneScalingPointUpdate(vc, w);
        const double L = barrierNorm2(w->lambdaStep, M);
        if (w->kkt.regDual <= 0.0 && w->kkt.regularize < kRegularizeForced &&
            (L >= kHugeMultiplier || L >= std::max(1.0, w->gradNorm) * kLargeMultiplierFactor))
            w->kkt.regularize = std::max(kRegularizeForced, w->kkt.regularize);
    }
    safeguardMultipliers(vc, w, w->z, w->lambda);
    w->muRule.muPrev = w->mu;
    w->xNorm = barrierNorm2(w->z, w->numX);
    w->consNormPrev = w->consNorm;
    w->consNorm = barrierNorm2(w->consValues, M);
    w->stepScale =
        getFeaserr1(vc, vc->pre_num_vars, vc->pre_num_cons, vc->pre_x, vc->pre_var_lobnds, vc->pre_var_upbnds,
                    vc->pre_con_values, vc->pre_con_lobnds, vc->pre_con_upbnds, nullptr, nullptr);
    w->log.savedStepNorm = w->stepXNorm;
    w->log.savedCgIters = w->log.iterCgIters;
    w->stepRejected = 0;
    w->search.trust.rejectCount = 0;
    if (direct) {
        w->lastStepKind = BAR_STEPKIND_DIRECT;
        w->cgInRow = 0;
        w->lambdaStepRatio = M == 0            ? 0.0
                             : w->alphaD > 0.0 ? barrierNorm2(w->lambdaStep, M) / w->alphaD
                                               : barrierNorm2(w->lambdaStep, M);
        w->search.watchdog.iterCount = w->search.backtracks == 0 ? 0 : w->search.watchdog.iterCount + 1;
    } else {
        w->lastStepKind = BAR_STEPKIND_COMPOSITE;
        w->cgInRow += 1;
        w->search.watchdog.iterCount += 1;
    }
    w->search.watchdog.restored = 0;
    w->direct.shortSteps = w->direct.combinedStep >= kShortStep ? 0 : w->direct.shortSteps + 1;
    for (int k = 9; k > 0; --k) w->direct.alphaHist[k] = w->direct.alphaHist[k - 1];
    w->direct.alphaHist[0] = w->direct.combinedStep;
    // Composite steps go on with the unrestricted normal step unless bounds
    // must be kept.
    if (vc->algorithm_used != VR_ALG_BAR_DIRECT && !(w->feasible.trialFeasible && w->feasible.wanted) &&
        vc->honorbnds_used != 1 && !w->penActive && vc->pre_num_compcons == 0)
        w->freeNormal = 1;
    w->search.watchdog.state = w->search.watchdog.state == 1 ? 2 : 0;
    if (!shiftPending(vc, w)) {
        vc->merit_penalty = w->search.merit.penalty;
        barrierUpdateTRaccept(vc, w);
    }
    vc->s.eval_state = VRN_STATE_EVAL_GA /* a step was accepted */;
    w->factored = 0;
    // The conjugate gradients found the augmented factor unreliable: the
    // next factorisation is regularised.
    if (!direct && w->cg != nullptr && w->cg->needRefactor && w->numConsTotal > 0) {
        w->kkt.regularizeAug += 1;
        w->cg->needRefactor = 0;
    }
    w->stage = direct || w->kktTangential ? BAR_STAGE_STOP_TEST : BAR_STAGE_FACTOR;
    if (barrierComputeGA(vc, w, w->z, w->grad, w->jacValues, nullptr) != 0) {
        finishRun(vc, w);
        return true;
    }
    if (direct && !vc->is_lp && !vc->is_qp && w->numConeVars == 0) resetBndMultipliers(vc, w, w->lambda);
    return false;
}

// Stage 10: the first step only shifts the initial point.
bool stageShift(VR_context *vc, BarrierWork *w)
{
    computeshift(vc, w, w->zTrial, vc->bar_vec_trial, w->lambdaStep, w->lambdaWork, w->z, BAR_SHIFT_BOTH);
    barrierDebugSummary(vc, "Vorano barrier algorithm shifted slacks.\n");
    vc->s.eval_state = VRN_STATE_EVAL_FC;
    w->stage = BAR_STAGE_RESULT;
    w->stepResult = BAR_STEP_ACCEPTED;
    if (barrierComputeFC(vc, w, w->zTrial, &w->fvalTrial, w->consTrial) != 0) {
        finishRun(vc, w);
        return true;
    }
    return false;
}

// Stage 18. Returns true when the run ends.
bool stageAfterTest(VR_context *vc, BarrierWork *w)
{
    vc->s.bar_restart_due = 0;
    if (vc->obj_target_reached) {
        finishRun(vc, w);
        return true;
    }
    const int restart = barrierRestartCheck(vc, w);
    if (vc->obj_target_reached || vc->s.return_code < 0 || restart != 0) {
        vc->s.bar_restart_due = restart;
        finishRun(vc, w);
        return true;
    }
    if (w->mainModeDue) {
        switchMainModeInit(vc, w);
        vc->s.eval_state = VRN_STATE_DONE;
        barrierFinished(vc, w);
        return true;
    }
    if (w->stop.bestRestored) {
        w->stage = BAR_STAGE_FACTOR;
        return false;
    }
    if (w->stepResult == BAR_STEP_FAILED) {
        w->stage = BAR_STAGE_NORMAL;
        return false;
    }
    if (w->muRule.muUpdateDue) return newIterationWithMuUpdate(vc, w) || (w->stage == 0 && newIteration(vc, w));
    return newIteration(vc, w);
}

// The stage machine; returns when the run has ended (wrap-up done).
void runStages(VR_context *vc, BarrierWork *w)
{
    for (;;) {
        bool ended = false;
        switch (w->stage) {
        case BAR_STAGE_FACTOR: stageFactor(vc, w); break;
        case BAR_STAGE_MULTIPLIERS: stageMultipliers(vc, w); break;
        case BAR_STAGE_STOP_TEST: ended = stageStopTest(vc, w); break;
        case BAR_STAGE_AFTER_TEST: ended = stageAfterTest(vc, w); break;
        case BAR_STAGE_DIRECT: stageDirect(vc, w); break;
        case BAR_STAGE_NORMAL: ended = stageNormal(vc, w); break;
        case BAR_STAGE_HESS_NORMAL: ended = stageHessNormal(vc, w); break;
        case BAR_STAGE_TANGENTIAL: ended = stageTangential(vc, w); break;
        case BAR_STAGE_COMPOSE: stageCompose(vc, w); break;
        case BAR_STAGE_PREPARE: ended = stagePrepare(vc, w); break;
        case BAR_STAGE_SEARCH: ended = stageSearch(vc, w); break;
        case BAR_STAGE_RESULT: ended = stageResult(vc, w); break;
        case BAR_STAGE_FAILED: ended = stageFailed(vc, w); break;
        case BAR_STAGE_ACCEPTED: ended = stageAccepted(vc, w); break;
        case BAR_STAGE_SHIFT: ended = stageShift(vc, w); break;
        default:
            // A stage no task writes: an internal fault, not a user error.
            vc->s.return_code = VR_RC_INTERNAL_ERROR;
            finishRun(vc, w);
            return;
        }
        if (ended) return;
    }
}

}  // namespace

void barrierInitializeSub(VR_context *vc, BarrierWork *w)
{
    w->muRule.subproblemIters = 0;
    w->acceptedIters = 0;
    w->stepKind = vc->algorithm_used == VR_ALG_BAR_DIRECT ? BAR_STEPKIND_DIRECT : BAR_STEPKIND_COMPOSITE;
    w->search.merit.nuRef = 100.0 * barrierNorm2(w->consValues, w->numConsTotal);
    if (vc->bar_murule_used == VR_BAR_MURULE_MONOTONE && 5.0 * w->search.trust.radius < DBL_MAX)
        w->search.trust.radius = std::max(1.0, 5.0 * w->search.trust.radius);
    w->search.trust.radiusKept = 0;
}

int barrierNewpoint(VR_context *vc, BarrierWork *w)
{
    if (vc->num_iters > 0) {
        barrierLambdaTransformToPre(vc, w, w->lambda, vc->pre_lambda);
        // Under the penalty scheme the multipliers belong to the weighted
        // objective w f: the user's are theirs divided by w.
        if (w->penActive && !vc->bar_relax_active && w->objWeight != 0.0)
            for (int32_t i = 0; i < vc->pre_num_vars + vc->pre_num_cons; ++i) vc->pre_lambda[i] /= w->objWeight;
        coneUserMultipliers(vc, w, vc->pre_lambda);
    }
    vrnSpaceToUser(vc);
    int r = 0;
    if (vc->opt.newpoint == kNewpointCallback || vc->newpt_callback != nullptr) {
        if (callbackForNewPoint(vc, vc, vc->app_x, vc->lambda) != 1 && vc->opt.newpoint >= kNewpointCallback) r = 1;
        // A stop request of the callback reaches the loop through return_code.
        if (vc->s.return_code == VR_RC_USER_TERMINATION || vc->s.return_code == VR_RC_CALLBACK_ERR) r = 1;
    }
    if (vc->opt.newpoint == kNewpointSaveOne || vc->opt.newpoint == kNewpointSaveAll) writeNewPoint(vc, 0, 0);
    vrnSpaceToSolver(vc);
    vc->s.eval_state = VRN_STATE_NEWPOINT;
    return r;
}

int barrierFinished(VR_context *vc, BarrierWork *w)
{
    restoreBestSolution(vc, &vc->feas_error, &vc->opt_error, &vc->obj_value, vc->app_x, vc->lambda, vc->con_values,
                        vc->objgrad, vc->jac_values);
    vrnSpaceToSolver(vc);
    // The multipliers the stop test judged the point with.
    if (vc->pre_lambda_save != nullptr && vc->pre_lambda != nullptr)
        copyVec(vc->pre_lambda, vc->pre_lambda_save, static_cast<int64_t>(vc->pre_num_vars) + vc->pre_num_cons);
    // The user reads the cone rows' multipliers of the final iterate.
    if (w->z != nullptr && w->lambda != nullptr) coneUserMultipliers(vc, w, vc->pre_lambda);
    if (w->z != nullptr) copyVec(vc->pre_x, w->z, w->n);
    // A restart goes on writing into the same files.
    if (vc->bar_restart_state == 0) closeBarrierDebugFiles(vc);
    vc->s.eval_state = VRN_STATE_DONE;
    return 0;
}

void barrierMain(VR_context *vc)
{
    // The cone state belongs to one run: the solver problem gets back the
    // constraint kinds and bounds its set-up changed when the run ends, on
    // every path out (an unwinding error included).
    struct ConesOfRun {
        VR_context *vc;
        ~ConesOfRun()
        {
            if (vc->barrier_work != nullptr) barrierConesDestroy(vc, &barrierWork(vc)->cones);
        }
    } cones{vc};
    if (barrierInitialize(vc) < 0) return;
    BarrierWork *w = barrierWork(vc);
    w->stage = BAR_STAGE_FACTOR;
    runStages(vc, w);
}
