// The passes of the active-set iteration (see as_main.h).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_debug.h"
#include "active/as_debug_tables.h"
#include "active/as_eqp.h"
#include "active/as_eval.h"
#include "active/as_initialize.h"
#include "active/as_kkt.h"
#include "active/as_linesearch.h"
#include "active/as_main.h"
#include "active/as_merit.h"
#include "active/as_multipliers.h"
#include "active/as_rows.h"
#include "active/as_steps.h"
#include "active/as_terminate.h"
#include "active/as_workingset.h"
#include "active/lp_step.h"
#include "core/algorithm_work.h"
#include "core/context.h"
#include "core/debug_profile.h"
#include "core/output.h"
#include "core/solve_header.h"
#include "core/util_compare.h"
#include "eval/measures.h"
#include "linalg/sparse_layout.h"

namespace {

constexpr double kTiny = 4.440892098500626e-16;  // 2^-51

double norm2(const double *v, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += v[i] * v[i];
    return std::sqrt(s);
}

double normInf(const double *v, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s = std::max(s, std::fabs(v[i]));
    return s;
}

void zeroNonFinite(double *v, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) v[i] = 0.0;
}

// out = c + A d over the AS rows (A by column, one-based).
void linearise(const VR_context *vc, const ActiveWork *w, const double *d, double *out)
{
    for (int32_t r = 0; r < vc->act_i4; ++r) out[r] = vc->act_b4[r];
    for (int64_t k = 0; k < asWork(vc).shape.jacEntriesUsed; ++k)
        out[w->aRows[k] - 1] += w->aValues[k] * d[w->aCols[k] - 1];
}

// Cuts d so that x + d stays within the variable bounds.
void cutIntoBounds(const VR_context *vc, const double *x, double *d)
{
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) {
        const double t = x[j] + d[j];
        const double c = std::min(std::max(t, vc->pre_var_lobnds[j]), vc->pre_var_upbnds[j]);
        d[j] = c - x[j];
    }
}

bool crossover(const VR_context *vc) { return vc->eval_fail_state != 0; }

// The user's problem has linear or quadratic constraints.
bool hasLinearOrQuadraticRows(const VR_context *vc)
{
    if (vc->con_types == nullptr) return vc->pre_num_lin_eq + vc->pre_num_lin_ineq > 0;
    for (int32_t i = 0; i < vc->num_cons; ++i)
        if (vc->con_types[i] == VR_CONTYPE_LINEAR || vc->con_types[i] == VR_CONTYPE_QUADRATIC) return true;
    return false;
}

// How a pass ends.
enum class PassEnd { Next, Stop };

// How a trial ends: accepted, rejected, rejected after a failed SQP try (the
// pass starts again), or the solve ends.
enum class TrialEnd { Accepted, Rejected, RetryPass, Stop };

class Iteration {
public:
    explicit Iteration(VR_context *vc) : vc_(vc), s_(vc->s), w_(activeWork(vc)) {}

    // One pass; Stop when the loop ends.
    PassEnd pass();

private:
    void stepMode();
    bool sqpPrepare();
    bool lpAndWorkingSet(bool *lpTrial);
    bool normalStepAndMultipliers();
    bool cauchyAndEqp();
    bool assembleStep();
    void dropEqpPart(bool segment);
    TrialEnd evaluateTrial(bool needPred);
    void qpLineSearchStep(bool valid);
    void lpTrialStep();
    bool afterPass(bool accepted);
    bool restarts(bool accepted);
    void printLine(bool accepted);

    int32_t n() const { return vc_->pre_num_vars; }
    int32_t m() const { return vc_->act_i4; }
    int32_t W() const { return vc_->act_lp_stats[0]; }
    bool unconstrained() const { return vc_->is_unconstrained && !asWork(vc_).eqpStep.sqpTry; }

    VR_context *vc_;
    VrnSolveBlock &s_;
    ActiveWork *w_;
    double alpha_ = 0.0;
    // The previous pass tried the SQP step.
    bool triedSqp_ = false;
    // The merit line search on the QP step: merit and its slope along d_LP at
    // x_k, the latest lengths and merit values of the search.
    double phi0_ = 0.0, dphi0_ = 0.0, phiPrev_ = 0.0, alphaOld_ = 1.0, alphaPrev_ = 1.0, lsRatio_ = 0.5;
    double lsAlpha_ = 1.0;
};

// Whether this pass tries the SQP step: after an accepted step (or in the
// mixed-integer mode); after a failed try the LP-EQP step replaces it.
void Iteration::stepMode()
{
    if (vc_->algorithm_used == VR_ALG_ACT_SQP && asWork(vc_).iter.sqpEnabled) {
        if (asWork(vc_).iter.stepAccepted || asWork(vc_).shape.misqp) {
            asWork(vc_).merit.sqpPass = asWork(vc_).eqpStep.sqpTry = 1;
            asWork(vc_).lp.sqpFallback = 0;
        } else {
            asWork(vc_).lp.sqpFallback = triedSqp_ ? 1 : 0;
            if (triedSqp_ && (vc_->is_lp || !asWork(vc_).shape.qpPenalised))
                asWork(vc_).shape.lpPenaltyMode = VR_ACT_LPPENALTY_ALL;
            asWork(vc_).merit.sqpPass = asWork(vc_).eqpStep.sqpTry = 0;
        }
    } else {
        asWork(vc_).merit.sqpPass = asWork(vc_).eqpStep.sqpTry = 0;
    }
    triedSqp_ = asWork(vc_).merit.sqpPass != 0;
}

// The Hessian of a new iterate and the QP's Hessian block (H + 1e-8 I) for
// the SQP step. false when the solve ends.
bool Iteration::sqpPrepare()
{
    if (!asWork(vc_).iter.sqpEnabled || !asWork(vc_).merit.sqpPass || !asWork(vc_).iter.stepAccepted) return true;
    if (vc_->num_iters == 0) slqpLambdaTransformFromPre(vc_, vc_->pre_lambda, w_->cgB1);
    if (slqpComputeH(vc_, 1, VRN_STATE_EVAL_H, vc_->act_state_vec, w_->cgB1) != 0) return false;
    asWork(vc_).qp.hessShift = 1e-8;
    slqpKKTform(vc_, 1, 1, 1e-8);
    asWork(vc_).qp.hessShift = 0.0;
    const AsKktSystem *kkt = slqpKKTsystem(vc_);
    asWork(vc_).qp.hessEntries = kkt != nullptr ? kkt->hessNnz : 0;
    if (vc_->is_lp || !asWork(vc_).shape.qpPenalised) asWork(vc_).shape.lpPenaltyMode = 0;  // no penalised rows
    return true;
}

// Steps 3 to 6: the LP step and the working set. *lpTrial: the problem is
// an LP whose LP step is the trial step.
bool Iteration::lpAndWorkingSet(bool *lpTrial)
{
    const int32_t n = this->n(), m = this->m();
    *lpTrial = false;
    double *dLP = w_->lpSolution;
    if (unconstrained()) {
        vc_->act_lp_stats[0] = vc_->act_lp_stats[1] = vc_->print_i3 = vc_->act_i10 = 0;
        asWork(vc_).ws.entries = 0;
        std::fill_n(dLP, asWork(vc_).shape.lpStepCols + m + 1, 0.0);
        std::fill_n(vc_->act_var_ws, n, 0);
        asWork(vc_).merit.lpStepNorm2 = asWork(vc_).merit.lpStepInf = 0.0;
        return true;
    }
    // Linear rows leave the penalty once they hold at x_k.
    if (vc_->opt.act_lppenalty == VR_ACT_LPPENALTY_DYNAMIC && asWork(vc_).shape.lpPenaltyMode == 1 && !crossover(vc_) &&
        vc_->pre_num_lin_eq + vc_->pre_num_lin_ineq > 0 &&
        getLinearFeasErrInf(vc_, vc_->act_b4) < vc_->opt.act_lpfeastol && LPnoLinPenaltyInit(vc_) != 0)
        return false;
    if (!sqpPrepare()) return false;
    LPinitialize(vc_, asWork(vc_).shape.lpPenaltyMode);
    for (;;) {
        if (asWork(vc_).iter.skipLp) {
            std::fill_n(dLP, asWork(vc_).shape.lpStepCols + m + 1, 0.0);
            asWork(vc_).merit.lpStepNorm2 = asWork(vc_).merit.lpStepInf = 0.0;
        } else if (LPstepModule(vc_) != 0) {
            return false;
        }
        linearise(vc_, w_, dLP, w_->linLp);
        if (asWork(vc_).iter.skipLp) {
            // The crossover's working set is taken as it stands.
            updateAwork(vc_, asWork(vc_).shape.jacEntriesUsed, w_->aValues, w_->aRows, w_->aCols, w_->wsRows,
                        w_->wsCols, w_->wsValues, &asWork(vc_).ws.entries);
        } else {
            int32_t changes = 0;
            workingset(vc_, asWork(vc_).shape.lpStepCols, w_->lpBasis, w_->lpElastic, dLP, asWork(vc_).iter.lpRadius,
                       vc_->act_state_vec, vc_->pre_var_lobnds, vc_->pre_var_upbnds, vc_->act_b4, w_->linLp,
                       asWork(vc_).eqpStep.sqpTry != 0, &changes);
        }
        if (vc_->is_lp && !asWork(vc_).iter.skipLp) {
            *lpTrial = true;
            return true;
        }
        if (W() >= 1)
            computeMatrixRowNorms2(vc_, 1, 0, W(), asWork(vc_).ws.entries, w_->wsValues, w_->wsRows, w_->wsCols,
                                   w_->wsRowNorms);
        // Steps 7 to 9; a radius search that goes on solves the LP again.
        if (!normalStepAndMultipliers()) return false;
        if (slqpCauchyStep(vc_) != 0) return false;
        if (asWork(vc_).iter.lpParametric && asWork(vc_).merit.lpRadiusSolves == 1 && asWork(vc_).lp.radiusSearch) {
            LPparametricInit(vc_);
            if (asWork(vc_).lp.radiusSearch) continue;
        }
        return true;
    }
}

// Steps 7 and 8: the augmented system, the normal step, the violated set and
// the multiplier estimate with the Hessian at it.
bool Iteration::normalStepAndMultipliers()
{
    const int32_t n = this->n(), m = this->m();
    asWork(vc_).sys.augOrder = n + W();
    slqpAUGform(vc_, n, W(), asWork(vc_).ws.entries, w_->wsValues, w_->wsRows, w_->wsCols);
    if (slqpAUGfactor(vc_) != 0) return false;
    double *dN = w_->dNormal;
    if (asWork(vc_).eqpStep.sqpTry) {
        // The QP step stands in for the normal step.
        std::copy_n(w_->lpSolution, n, dN);
        asWork(vc_).merit.normalNorm2 = norm2(dN, n);
    } else if (unconstrained()) {
        std::fill_n(dN, n, 0.0);
        asWork(vc_).merit.normalNorm2 = 0.0;
    } else if (slqpNormalStep(vc_, n, W(), m, asWork(vc_).iter.lpRadiusRatio, asWork(vc_).iter.delta, vc_->act_b4, dN,
                              vc_->act_row_ws, vc_->act_var_ws, vc_->pre_var_lobnds, vc_->pre_var_upbnds,
                              vc_->act_state_vec, &asWork(vc_).merit.normalNorm2, asWork(vc_).iter.skipLp,
                              w_->modelRhs) != 0) {
        return false;
    }
    linearise(vc_, w_, dN, w_->cLin);
    violatedSetCompute(vc_->pre_num_eq_cons, asWork(vc_).shape.ineqRows, vc_->act_row_ws, w_->violSet, w_->cLin,
                       asWork(vc_).ws.violTol);
    slqpForml1G(vc_, n, m, asWork(vc_).shape.jacEntriesUsed, w_->aValues, vc_->merit_penalty, w_->aRows, w_->aCols,
                w_->grad, w_->l1Grad, w_->violSet, vc_->pre_num_eq_cons, asWork(vc_).shape.ineqRows, w_->dScrM[0]);
    DebugProfileTimer lsTimer(vc_, AS_PROF_LS_MULTIPLIERS);
    if (computeLambdaAS(vc_, n, asWork(vc_).sys.augOrder, m, vc_->pre_num_eq_cons, vc_->opt.opttol,
                        asWork(vc_).shape.ineqRows, w_->dScrDual, w_->cgB1, w_->l1Grad, vc_->act_row_ws,
                        vc_->act_var_ws, &asWork(vc_).merit.lambdaMax) < 0)
        return false;
    lsTimer.stop();
    return slqpComputeH(vc_, 0, VRN_STATE_EVAL_H, vc_->act_state_vec, w_->cgB1) == 0;
}

// Steps 10 to 12: the linearisation at the Cauchy point, the EQP gradient,
// radius and step.
bool Iteration::cauchyAndEqp()
{
    const int32_t n = this->n(), m = this->m();
    const double *dN = w_->dNormal;
    if (unconstrained() || m == 0)
        std::copy_n(vc_->act_b4, m, w_->linCauchy);
    else if (asWork(vc_).merit.cauchyLen < 1.0)
        linearise(vc_, w_, w_->dCauchy, w_->linCauchy);
    else
        std::copy_n(w_->linLp, m, w_->linCauchy);
    if (unconstrained())
        std::copy_n(w_->grad, n, w_->l1Grad);
    else
        slqpForml1G(vc_, n, m, asWork(vc_).shape.jacEntriesUsed, w_->aValues, vc_->merit_penalty, w_->aRows, w_->aCols,
                    w_->grad, w_->l1Grad, w_->violSet, vc_->pre_num_eq_cons, asWork(vc_).shape.ineqRows, w_->dScrM[0]);
    std::copy_n(dN, n, w_->dWork);
    AsEqpWork *eqp = asEqpWork(vc_);
    if (slqpFormGeqp(vc_, n, vc_->pre_hess_nnz, vc_->pre_hess_values, vc_->pre_hess_index_vars1, nullptr,
                     vc_->pre_hess_index_vars2, dN, w_->l1Grad, eqp->gEqp) != 0)
        return false;
    // The EQP step gets what is left of the radius after the normal step.
    const double dd = asWork(vc_).merit.normalNorm2 * asWork(vc_).merit.normalNorm2,
                 DD = asWork(vc_).iter.delta * asWork(vc_).iter.delta;
    if (!asWork(vc_).eqpStep.sqpTry && DD >= dd) asWork(vc_).loop.eqpRadius = std::sqrt(DD - dd);
    asWork(vc_).loop.passes += 1;
    asWork(vc_).sys.augFirstFactor = 0;
    const bool sqp = asWork(vc_).eqpStep.sqpTry != 0;
    // The QP step gets an EQP part only when its Hessian had to be shifted,
    // and never on a degenerate working set.
    if (sqp && (asWork(vc_).qp.hessShift <= 0.0 || asWork(vc_).rebuild.degenLeft > 0)) {
        dropEqpPart(false);
        return true;
    }
    asWork(vc_).eqpStep.used = 1;
    double norm = 0.0;
    DebugProfileTimer eqpTimer(vc_, AS_PROF_EQP);
    if (EQPsolve(vc_, eqp->gEqp, asWork(vc_).loop.eqpRadius, &norm) != 0) return false;
    eqpTimer.stop();
    asWork(vc_).dbg.eqpStepNorm2 = norm;
    zeroNonFinite(w_->dEqp, n);
    if (sqp) {
        if (asWork(vc_).eqpStep.fail || norm < 1e-6) dropEqpPart(false);
        return true;
    }
    // An augmented factor the conjugate gradient found unreliable asks for
    // a regularised one next time.
    asWork(vc_).sys.augRegularizations = asWork(vc_).sys.augFirstFactor ? asWork(vc_).sys.augRegularizations + 1 : 0;
    if (asWork(vc_).sys.augFirstFactor) slqpDebugIllConditioned(vc_);
    if (asWork(vc_).eqpStep.cgStatus != 7) {
        asWork(vc_).loop.innerItersPass += asWork(vc_).eqpStep.cgIters;
        asWork(vc_).loop.innerIters += asWork(vc_).eqpStep.cgIters;
        asWork(vc_).loop.innerItersTotal += asWork(vc_).eqpStep.cgIters;
    }
    return true;
}

// The step goes on without its EQP part (and segment).
void Iteration::dropEqpPart(bool segment)
{
    asWork(vc_).eqpStep.used = 0;
    asWork(vc_).dbg.eqpStepNorm2 = 0.0;
    std::fill_n(w_->dEqp, n(), 0.0);
    if (segment) std::fill_n(w_->dSeg, n(), 0.0);
}

// Step 13: the trial step from the Cauchy, normal and EQP steps.
bool Iteration::assembleStep()
{
    const int32_t n = this->n(), m = this->m();
    double *dC = w_->dCauchy, *dN = w_->dNormal, *dE = w_->dEqp, *seg = w_->dSeg, *d = w_->dTotal;
    const double *x = vc_->act_state_vec;
    const bool sqp = asWork(vc_).eqpStep.sqpTry != 0;
    if (asWork(vc_).iter.skipLp) {
        std::copy_n(dN, n, dC);
        std::copy_n(dE, n, seg);
    } else if (asWork(vc_).eqpStep.used && sqp) {
        std::copy_n(dE, n, seg);
    } else if (asWork(vc_).eqpStep.used) {
        for (int32_t j = 0; j < n; ++j) seg[j] = dN[j] - dC[j] + dE[j];
    } else {
        std::fill_n(seg, n, 0.0);
    }
    double tau = 1.0;
    EQPtruncateStep(vc_, n, dC, seg, x, vc_->pre_var_lobnds, vc_->pre_var_upbnds, &tau, vc_->act_var_ws,
                    asWork(vc_).eqpStep.used);
    asWork(vc_).merit.eqpBoundFraction = tau;
    asWork(vc_).loop.eqpNewViol = 0;
    if (sqp && asWork(vc_).eqpStep.used && tau <= 0.0) {
        dropEqpPart(true);
    } else if (asWork(vc_).eqpStep.used && m > 0) {
        double *full = w_->dScrN[0];
        for (int32_t j = 0; j < n; ++j) full[j] = dN[j] + dE[j];
        asWork(vc_).loop.eqpNewViol =
            determineNewViolations(vc_, dC, seg, full, w_->linCauchy, w_->dScrM[1], w_->dScrM[2], w_->newViol,
                                   &asWork(vc_).loop.eqpNewViolMax, &asWork(vc_).loop.eqpViolStepLimit);
        // The QP step keeps an EQP part only when it violates no new row.
        if (sqp && asWork(vc_).loop.eqpNewViol > 0) dropEqpPart(true);
    }
    asWork(vc_).merit.eqpFraction = tau;
    if (asWork(vc_).iter.skipLp) {
        for (int32_t j = 0; j < n; ++j) dE[j] *= tau;
        asWork(vc_).merit.eqpFraction = 1.0;
    }
    double alpha = tau;
    if (!sqp && EQPlineSearch(vc_, &alpha) != 0) return false;
    alpha_ = alpha;
    asWork(vc_).iter.radiusFactor = alpha;
    slqpTotalStep(vc_, n, x, dE, d, dN, alpha, dC, seg, asWork(vc_).iter.skipLp, vc_->pre_var_lobnds,
                  vc_->pre_var_upbnds);
    zeroNonFinite(d, n);
    if (vc_->honorbnds_used == 1) cutIntoBounds(vc_, x, d);
    vc_->solve_d1 = norm2(d, n);
    asWork(vc_).merit.stepInf = normInf(d, n);
    asWork(vc_).merit.trialPending = 1;
    asWork(vc_).loop.searchTrials = 0;
    asWork(vc_).iter.correctionNorm = 0.0;
    asWork(vc_).loop.socAllowed = asWork(vc_).iter.socMode && m > 0 && !vc_->all_cons_linear;
    asWork(vc_).merit.trialKind = std::fabs(alpha - 1.0) <= 1e-15 ? 1 : std::fabs(alpha) <= 1e-15 ? 2 : 4;
    if (asWork(vc_).iter.stepAccepted) slqpSaveQNPoint(vc_, x);
    return true;
}

// Step 6 for an LP: the LP step is the trial step.
void Iteration::lpTrialStep()
{
    const int32_t n = this->n();
    std::copy_n(w_->lpSolution, n, w_->dTotal);
    slqpLambdaTransformToPre(vc_, vc_->act_state_vec, n, m(), vc_->pre_num_cons, vc_->merit_penalty, w_->lambdaPre[0],
                             w_->conRow, vc_->pre_con_bnd_type, w_->violSet, vc_->act_var_ws, w_->cgB1,
                             w_->lambdaPre[1], w_->lambdaPre[2], w_->lpRowDuals, w_->lpColDuals);
    vc_->solve_d1 = asWork(vc_).merit.lpStepNorm2;
    asWork(vc_).merit.stepInf = asWork(vc_).merit.lpStepInf;
    asWork(vc_).merit.cauchyLen = 1.0;
    asWork(vc_).merit.trialKind = 2;
    asWork(vc_).loop.pred = 1.0;
    asWork(vc_).loop.socAllowed = 0;
    asWork(vc_).merit.trialPending = 1;
    asWork(vc_).eqpStep.used = 0;
    alpha_ = 0.0;
}

// Steps 14 to 16: evaluation of the trial point, acceptance, the QP step
// alone, the second-order correction and the line search on the QP step.
TrialEnd Iteration::evaluateTrial(bool needPred)
{
    const int32_t n = this->n(), m = this->m();
    const double *x = vc_->act_state_vec, *dLP = w_->lpSolution;
    double *d = w_->dTotal, *xt = w_->xTrial;
    bool setPoint = true;
    for (;;) {
        const bool sqp = asWork(vc_).eqpStep.sqpTry != 0;
        if (needPred) {
            // The QP step's reduction is predicted from the QP step itself
            // until the line search shortens it.
            const AsModel mdl = slqpModelAtIterate(vc_);
            double pred = 0.0;
            if (slqpMeritPred(vc_, mdl, sqp && asWork(vc_).loop.searchTrials == 0 ? dLP : d, &pred) != 0)
                return TrialEnd::Stop;
            asWork(vc_).loop.pred = pred;
            needPred = false;
        }
        if (setPoint) {
            for (int32_t j = 0; j < n; ++j) xt[j] = x[j] + d[j];
            if (vc_->honorbnds_used == 1 || vc_->is_lp)
                for (int32_t j = 0; j < n; ++j)
                    xt[j] = std::min(std::max(xt[j], vc_->pre_var_lobnds[j]), vc_->pre_var_upbnds[j]);
            setPoint = false;
        }
        w_->evalAtIterate = 0;
        if (slqpComputeFC(vc_, xt, &asWork(vc_).merit.objTrial, w_->cTrial) != 0) return TrialEnd::Stop;
        bool valid = s_.eval_error != 0;
        double ared = -1.0, rho = -1.0;
        bool small = false;
        const double nu = vc_->merit_penalty;
        if (valid) {
            asWork(vc_).merit.feas1Trial = slqpGetFeasErr1(vc_, w_->cTrial);
            asWork(vc_).loop.merit = asWork(vc_).merit.obj + nu * asWork(vc_).merit.feas1;
            asWork(vc_).loop.meritTrial = asWork(vc_).merit.objTrial + nu * asWork(vc_).merit.feas1Trial;
            if (sqp && asWork(vc_).loop.searchTrials == 0 && asWork(vc_).merit.trialKind != 3) {
                phi0_ = asWork(vc_).loop.merit;
                dphi0_ = meritDirectDeriv(vc_, slqpModelAtIterate(vc_), dLP, w_->dScrM[1]);
            }
            ared = slqpMeritAred(vc_->pre_num_eq_cons, asWork(vc_).shape.ineqRows, vc_->act_b4, w_->cTrial, nu,
                                 asWork(vc_).merit.obj, asWork(vc_).merit.objTrial, nullptr);
            rho = slqpMeritRatio(vc_, ared, asWork(vc_).loop.pred);
            small = rho < 1e-8 &&
                    slqpSmallRatioAccept(vc_, rho, vc_->solve_d1, asWork(vc_).loop.meritTrial, asWork(vc_).loop.merit);
        }
        bool accept = valid && (rho >= 1e-8 || small);
        if (!accept && valid &&
            (vc_->solve_d1 < kTiny || (vc_->is_lp && !asWork(vc_).iter.skipLp) ||
             (crossover(vc_) && vc_->opt.bar_maxcrossit < 2))) {
            accept = true;
            rho = kTiny;
        }
        if (accept) {
            s_.return_code = 0;
            s_.fd_check_state = 0;
            double gnorm = 0.0;
            if (slqpComputeGA(vc_, xt, w_->gradTrial, &gnorm, w_->aTrial) != 0 && s_.return_code >= 0)
                return TrialEnd::Stop;
            if (s_.return_code < 0) {
                accept = valid = false;
                ared = rho = -1.0;
                s_.eval_error = 0;
                if (crossover(vc_)) asWork(vc_).loop.crossoverGaveUp = 1;
            } else {
                std::copy_n(w_->gradTrial, n, w_->grad);
                std::copy_n(w_->aTrial, asWork(vc_).shape.jacEntriesUsed, w_->aValues);
                asWork(vc_).loop.gradInf = gnorm;
            }
        }
        asWork(vc_).loop.ared = ared;
        asWork(vc_).loop.ratio = rho;
        if (accept) {
            slqpStepAccept(vc_);
            slqpKeepUserValues(vc_);
            w_->qnPairReady = 1;
            return TrialEnd::Accepted;
        }
        // a. The evaluation limit ends the solve at x_k.
        if (vc_->opt.maxfevals > 0 && vc_->num_fc_evals >= vc_->opt.maxfevals) {
            s_.return_code = s_.obj_term_active ? VR_RC_FEVAL_LIMIT_FEAS : VR_RC_FEVAL_LIMIT_INFEAS;
            vc_->pre_obj_value = asWork(vc_).merit.objPublished;
            std::copy_n(vc_->pre_c_save, vc_->pre_num_cons, vc_->pre_con_values);
            std::copy_n(vc_->pre_lambda_save, n + vc_->pre_num_cons, vc_->pre_lambda);
            std::copy_n(x, n, vc_->pre_x);
            s_.eval_state = VRN_STATE_DONE;
            return TrialEnd::Stop;
        }
        // b. The QP step without its EQP part (pred is already the QP step's).
        if (sqp && asWork(vc_).eqpStep.used && norm2(dLP, n) > 1e-16) {
            alpha_ = asWork(vc_).iter.radiusFactor = 0.0;
            dropEqpPart(true);
            std::copy_n(dLP, n, d);
            vc_->solve_d1 = norm2(d, n);
            asWork(vc_).merit.stepInf = normInf(d, n);
            asWork(vc_).merit.trialKind = 5;
            setPoint = true;
            continue;
        }
        // c. A second-order correction.
        if (asWork(vc_).loop.socAllowed && valid && ared < 0.0 && asWork(vc_).merit.obj >= asWork(vc_).merit.objTrial) {
            asWork(vc_).loop.socAllowed = 0;
            if (slqpSOCstep(vc_, n, m, W(), xt, w_->cTrial, vc_->pre_var_lobnds, vc_->pre_var_upbnds, w_->modelRhs,
                            w_->dSoc) == 0) {
                if (vc_->honorbnds_used == 1) cutIntoBounds(vc_, xt, w_->dSoc);
                asWork(vc_).iter.correctionNorm = norm2(w_->dSoc, n);
                for (int32_t j = 0; j < n; ++j) xt[j] += w_->dSoc[j];
                asWork(vc_).merit.trialKind = 3;
                continue;
            }
        }
        asWork(vc_).loop.socAllowed = 0;
        // d. A shorter QP step.
        if (vc_->algorithm_used == VR_ALG_ACT_SQP && sqp && !asWork(vc_).shape.misqp &&
            asWork(vc_).loop.searchTrials < vc_->opt.linesearch_maxtrials) {
            qpLineSearchStep(valid);
            needPred = setPoint = true;
            continue;
        }
        // e. Rejected; a failed SQP try gives the pass to the LP-EQP step.
        vc_->merit_penalty = asWork(vc_).merit.penaltyPrev;
        asWork(vc_).iter.stepAccepted = 0;
        asWork(vc_).merit.trialPending = 0;
        if (sqp && !asWork(vc_).shape.misqp) return TrialEnd::RetryPass;
        asWork(vc_).eqpStep.sqpTry = 0;
        return TrialEnd::Rejected;
    }
}

// Step 16d: the next length of the merit line search along the QP step
// (the last trial's merit, +inf when its evaluation failed).
void Iteration::qpLineSearchStep(bool valid)
{
    const int32_t n = this->n();
    if (asWork(vc_).loop.searchTrials == 0) lsAlpha_ = alphaOld_ = alphaPrev_ = 1.0;
    const double phi = valid ? asWork(vc_).loop.meritTrial : HUGE_VAL;
    int count = asWork(vc_).loop.searchTrials;
    slqpLSalpha(vc_, vc_->linesearch_used, asWork(vc_).merit.searchMode, &phiPrev_, &alphaOld_, &alphaPrev_,
                asWork(vc_).iter.delta, vc_->solve_d1, dphi0_, phi0_, phi, &count, &lsRatio_, &lsAlpha_);
    asWork(vc_).loop.searchTrials = count;
    const double *dLP = w_->lpSolution;
    double *d = w_->dTotal;
    for (int32_t j = 0; j < n; ++j) d[j] = lsAlpha_ * dLP[j];
    asWork(vc_).merit.cauchyLen = lsAlpha_;
    vc_->solve_d1 = norm2(d, n);
    asWork(vc_).merit.stepInf = normInf(d, n);
    asWork(vc_).merit.trialKind = 6;
}

void Iteration::printLine(bool accepted)
{
    const int32_t lev = vc_->opt.outlev;
    const bool tenth = equalFloats(std::fmod(static_cast<double>(vc_->num_iters), 10.0), 0.0, 1e-15) != 0;
    if (!(lev >= 3 || (lev == 2 && tenth && accepted))) return;
    const uint32_t counts[2] = {static_cast<uint32_t>(vc_->num_iters), static_cast<uint32_t>(vc_->num_fc_evals)};
    printIter(vc_, lev, counts, static_cast<uint32_t>(asWork(vc_).loop.innerIters), accepted ? 1 : 0,
              asWork(vc_).merit.objPublished, vc_->feas_error, vc_->opt_error, vc_->solve_d1);
}

// Steps 17 to 20: radius update, counters, stop test, output, new point.
// false when the solve ends here.
bool Iteration::afterPass(bool accepted)
{
    const int32_t n = this->n();
    asWork(vc_).loop.lpRadiusBefore = asWork(vc_).iter.lpRadius;
    asWork(vc_).loop.eqpRadiusBefore = asWork(vc_).loop.eqpRadius;
    asWork(vc_).loop.deltaBefore = asWork(vc_).iter.delta;
    double deltaI = static_cast<double>(asWork(vc_).iter.misqpRadius);
    updatedelta(vc_, n, accepted, asWork(vc_).iter.skipLp, asWork(vc_).loop.ratio, vc_->solve_d1,
                asWork(vc_).merit.stepInf, asWork(vc_).merit.cauchyInf, asWork(vc_).merit.cauchyLen,
                asWork(vc_).iter.misqpStepLen, &asWork(vc_).iter.lpRadius, &asWork(vc_).iter.delta, &deltaI);
    asWork(vc_).iter.misqpRadius = static_cast<int64_t>(std::fmin(deltaI, 9.2e18));
    if (accepted) {
        vc_->num_iters += 1;
        vc_->restart_state += 1;
        if (crossover(vc_)) asWork(vc_).loop.crossoverIters += 1;
        asWork(vc_).iter.misqpRelaxMark = 0;
    }
    vc_->num_bar_iters += 1;
    if (crossover(vc_)) asWork(vc_).loop.crossoverPasses += 1;
    // The multipliers of the last estimate in the solver problem's terms.
    if (!vc_->is_lp || asWork(vc_).iter.skipLp)
        slqpLambdaTransformToPre(vc_, vc_->act_state_vec, n, m(), vc_->pre_num_cons, vc_->merit_penalty,
                                 w_->lambdaPre[0], w_->conRow, vc_->pre_con_bnd_type, w_->violSet, vc_->act_var_ws,
                                 w_->cgB1, vc_->pre_lambda, w_->lambdaPre[2], w_->lpRowDuals, w_->lpColDuals);
    else
        std::copy_n(w_->lambdaPre[2], n + vc_->pre_num_cons, vc_->pre_lambda);
    slqpCheckTerminate(vc_);
    printLine(asWork(vc_).iter.stepAccepted != 0);
    if (vc_->opt.debug == VR_DEBUG_PROBLEM) printDebugIterAS(vc_, vc_->print_p1);
    asWork(vc_).loop.innerItersPass = 0;
    if (asWork(vc_).iter.stepAccepted) {
        asWork(vc_).loop.innerIters = 0;
        vc_->num_fc_calls = 0;
        if (!crossover(vc_))
            storeBestSolution(vc_, vc_->app_x, vc_->lambda, vc_->con_values, vc_->objgrad, vc_->jac_values,
                              vc_->feas_error, vc_->opt_error, vc_->obj_value);
    }
    const bool newpoint = vc_->opt.newpoint != VR_NEWPOINT_NONE || vc_->newpt_callback != nullptr;
    if (newpoint && asWork(vc_).iter.stepAccepted && s_.eval_state != VRN_STATE_DONE) {
        const int32_t state = s_.eval_state;
        s_.eval_state = VRN_STATE_NEWPOINT;
        std::copy_n(vc_->act_state_vec, n, vc_->pre_x);
        if (slqpNewpoint(vc_) != 0) {
            s_.eval_state = VRN_STATE_DONE;
            return false;
        }
        if (vc_->sub_qp) {
            asWork(vc_).merit.obj = vc_->pre_obj_value;
            std::copy_n(vc_->pre_objgrad, n, w_->grad);
            asWork(vc_).loop.gradInf = normInf(w_->grad, n);
        }
        s_.eval_state = state;
    }
    if (vc_->ms_process_callback_user != nullptr)
        (void)vc_->ms_process_callback_user(vc_, vc_->app_x, vc_->lambda, vc_->ms_process_user_data_user);
    return true;
}

// Steps 22 to 24: a restart after an infeasible stop, the penalty update and
// the restart heuristic. false when the loop ends.
bool Iteration::restarts(bool accepted)
{
    const bool allowed = !asWork(vc_).shape.misqp && !crossover(vc_) && vc_->num_restarts < vc_->restarts_work;
    if (allowed) {
        asWork(vc_).iter.misqpRestartMark = 0;
        const int32_t rc = s_.return_code;
        if (s_.eval_state == VRN_STATE_DONE && rc <= VR_RC_INFEASIBLE && rc >= VR_RC_INFEAS_NO_IMPROVE &&
            vc_->feas_error > 1e-4 && hasLinearOrQuadraticRows(vc_) && vc_->convexity != 1) {
            s_.return_code = 0;
            vc_->obj_target_reached = 0;
            s_.eval_state = VRN_STATE_EVAL_FC;
            restartInitialize(vc_);
            return true;
        }
    }
    if (s_.eval_state == VRN_STATE_DONE) return false;
    if (penaltyUpdate(vc_) != 0) {
        asWork(vc_).iter.delta = 1.0;
        asWork(vc_).iter.lpRadius = asWork(vc_).iter.lpRadiusRatio / std::sqrt(static_cast<double>(std::max(1, n())));
        asWork(vc_).iter.penaltyIncrease = 0;
    }
    if (allowed && accepted) {
        if (!s_.obj_term_active && !asWork(vc_).lp.linFeasible && vc_->feas_error > 0.1 &&
            hasLinearOrQuadraticRows(vc_)) {
            if (asWork(vc_).lp.infeasDecrease < (asWork(vc_).lp.linInfeas + 1.0) * 1e-5 ||
                asWork(vc_).iter.lpRadius < 1e-5)
                restartInitialize(vc_);
        } else if (vc_->opt.restarts_maxit > 0 && vc_->restart_state >= vc_->opt.restarts_maxit) {
            restartInitialize(vc_);
        }
    }
    if (!vc_->is_unconstrained) LPskipCheck(vc_);
    return true;
}

PassEnd Iteration::pass()
{
    TrialEnd end = TrialEnd::RetryPass;
    bool lpTrial = false;
    while (end == TrialEnd::RetryPass) {
        // 1, 2. Pass start and step mode.
        asWork(vc_).merit.penaltyPrev = vc_->merit_penalty;
        asWork(vc_).loop.passes = 0;
        asWork(vc_).loop.finalLpAllowed = 1;
        stepMode();
        if (!lpAndWorkingSet(&lpTrial)) return PassEnd::Stop;
        if (lpTrial) {
            lpTrialStep();
        } else {
            if (unconstrained() && !normalStepAndMultipliers()) return PassEnd::Stop;
            if (unconstrained() && slqpCauchyStep(vc_) != 0) return PassEnd::Stop;
            if (!cauchyAndEqp() || !assembleStep()) return PassEnd::Stop;
        }
        end = evaluateTrial(!lpTrial);
        if (end == TrialEnd::Stop) return PassEnd::Stop;
    }
    const bool accepted = end == TrialEnd::Accepted;
    if (!afterPass(accepted)) return PassEnd::Stop;
    return restarts(accepted) ? PassEnd::Next : PassEnd::Stop;
}

// The end of the loop: the last line, the final point, the crossover's
// messages.
void endOfLoop(VR_context *vc)
{
    if (!asWork(vc).shape.misqp && vc->num_iters > 0) {
        if (vc->opt.outlev == 2 && vc->num_iters % 10 != 0) {
            const uint32_t counts[2] = {static_cast<uint32_t>(vc->num_iters), static_cast<uint32_t>(vc->num_fc_evals)};
            printIter(vc, 2, counts, static_cast<uint32_t>(asWork(vc).loop.innerIters), 1,
                      asWork(vc).merit.objPublished, vc->feas_error, vc->opt_error, vc->solve_d1);
        }
    }
    if (!asWork(vc).loop.crossoverGaveUp) {
        const int32_t n = vc->pre_num_vars;
        slqpRestoreUserValues(vc);
        vc->pre_obj_value = asWork(vc).merit.objPublished;
        std::copy_n(vc->pre_c_save, vc->pre_num_cons, vc->pre_con_values);
        std::copy_n(vc->pre_lambda_save, n + vc->pre_num_cons, vc->pre_lambda);
        std::copy_n(vc->act_state_vec, n, vc->pre_x);
    } else if (vc->opt.outlev > 1) {
        const int32_t limit = vc->opt.bar_maxcrossit;
        if (asWork(vc).loop.crossoverIters < limit)
            vrn_printf(vc, "Crossover mode unable to improve solution.\n");
        else
            vrn_printf(vc, "Crossover mode unable to improve solution within %d iteration%s", limit,
                       limit < 2 ? ".\n" : "s.\n");
    }
}

void runActiveSet(VR_context *vc) { slqpMain(vc); }

}  // namespace

void slqpMain(VR_context *vc)
{
    auto &s = vc->s;
    if (slqpInitialize(vc) == 0) {
        slqpFinished(vc);
        return;
    }
    if (s.eval_state == VRN_STATE_DONE) {
        // Ended at the start: a crossover that gives up keeps the
        // interior-point result.
        if (asWork(vc).loop.crossoverGaveUp) {
            slqpRestoreBestPoint(vc);
            s.return_code = vc->crossover_rc;
        }
        slqpFinished(vc);
        return;
    }
    Iteration it(vc);
    while (it.pass() == PassEnd::Next) {
    }
    endOfLoop(vc);
    slqpFinished(vc);
}

const VrnAlgorithmEntry kActiveSetEntry = {"active/slqp", runActiveSet};
const VrnAlgorithmEntry kSqpEntry = {"active/sqp", runActiveSet};
