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
#include "active/as_misqp.h"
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
    for (int32_t r = 0; r < vc->act_num_rows; ++r) out[r] = vc->act_b4[r];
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
    int32_t m() const { return vc_->act_num_rows; }
    int32_t W() const { return vc_->act_lp_stats[0]; }
    bool unconstrained() const { return vc_->is_unconstrained && !w_->eqpStep.sqpTry; }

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
    if (vc_->algorithm_used == VR_ALG_ACT_SQP && w_->iter.sqpEnabled) {
        if (w_->iter.stepAccepted || w_->shape.misqp) {
            w_->merit.sqpPass = w_->eqpStep.sqpTry = 1;
            w_->lp.sqpFallback = 0;
        } else {
            w_->lp.sqpFallback = triedSqp_ ? 1 : 0;
            if (triedSqp_ && (vc_->is_lp || !w_->shape.qpPenalised)) w_->shape.lpPenaltyMode = VR_ACT_LPPENALTY_ALL;
            w_->merit.sqpPass = w_->eqpStep.sqpTry = 0;
        }
    } else {
        w_->merit.sqpPass = w_->eqpStep.sqpTry = 0;
    }
    triedSqp_ = w_->merit.sqpPass != 0;
}

// The Hessian of a new iterate and the QP's Hessian block (H + 1e-8 I) for
// the SQP step. false when the solve ends.
bool Iteration::sqpPrepare()
{
    if (!w_->iter.sqpEnabled || !w_->merit.sqpPass || !w_->iter.stepAccepted) return true;
    if (vc_->num_iters == 0) slqpLambdaTransformFromPre(vc_, vc_->pre_lambda, w_->cgB1);
    if (slqpComputeH(vc_, 1, VRN_STATE_EVAL_H, vc_->act_state_vec, w_->cgB1) != 0) return false;
    w_->qp.hessShift = 1e-8;
    slqpKKTform(vc_, 1, 1, 1e-8);
    w_->qp.hessShift = 0.0;
    const AsKktSystem *kkt = slqpKKTsystem(vc_);
    w_->qp.hessEntries = kkt != nullptr ? kkt->hessNnz : 0;
    if (vc_->is_lp || !w_->shape.qpPenalised) w_->shape.lpPenaltyMode = 0;  // no penalised rows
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
        w_->ws.entries = 0;
        std::fill_n(dLP, w_->shape.lpStepCols + m + 1, 0.0);
        std::fill_n(vc_->act_var_ws, n, 0);
        w_->merit.lpStepNorm2 = w_->merit.lpStepInf = 0.0;
        return true;
    }
    // Linear rows leave the penalty once they hold at x_k.
    if (vc_->opt.act_lppenalty == VR_ACT_LPPENALTY_DYNAMIC && w_->shape.lpPenaltyMode == 1 && !crossover(vc_) &&
        vc_->pre_num_lin_eq + vc_->pre_num_lin_ineq > 0 &&
        getLinearFeasErrInf(vc_, vc_->act_b4) < vc_->opt.act_lpfeastol && LPnoLinPenaltyInit(vc_) != 0)
        return false;
    if (!sqpPrepare()) return false;
    LPinitialize(vc_, w_->shape.lpPenaltyMode);
    for (;;) {
        if (w_->iter.skipLp) {
            std::fill_n(dLP, w_->shape.lpStepCols + m + 1, 0.0);
            w_->merit.lpStepNorm2 = w_->merit.lpStepInf = 0.0;
        } else if (LPstepModule(vc_) != 0) {
            return false;
        }
        linearise(vc_, w_, dLP, w_->linLp);
        if (w_->iter.skipLp) {
            // The crossover's working set is taken as it stands.
            updateAwork(vc_, w_->shape.jacEntriesUsed, w_->aValues, w_->aRows, w_->aCols, w_->wsRows, w_->wsCols,
                        w_->wsValues, &w_->ws.entries);
        } else {
            int32_t changes = 0;
            workingset(vc_, w_->shape.lpStepCols, w_->lpBasis, w_->lpElastic, dLP, w_->iter.lpRadius,
                       vc_->act_state_vec, vc_->pre_var_lobnds, vc_->pre_var_upbnds, vc_->act_b4, w_->linLp,
                       w_->eqpStep.sqpTry != 0, &changes);
        }
        if (vc_->is_lp && !w_->iter.skipLp) {
            *lpTrial = true;
            return true;
        }
        if (W() >= 1)
            computeMatrixRowNorms2(vc_, 1, 0, W(), w_->ws.entries, w_->wsValues, w_->wsRows, w_->wsCols,
                                   w_->wsRowNorms);
        // Steps 7 to 9; a radius search that goes on solves the LP again.
        if (!normalStepAndMultipliers()) return false;
        if (slqpCauchyStep(vc_) != 0) return false;
        if (w_->iter.lpParametric && w_->merit.lpRadiusSolves == 1 && w_->lp.radiusSearch) {
            LPparametricInit(vc_);
            if (w_->lp.radiusSearch) continue;
        }
        return true;
    }
}

// Steps 7 and 8: the augmented system, the normal step, the violated set and
// the multiplier estimate with the Hessian at it.
bool Iteration::normalStepAndMultipliers()
{
    const int32_t n = this->n(), m = this->m();
    w_->sys.augOrder = n + W();
    slqpAUGform(vc_, n, W(), w_->ws.entries, w_->wsValues, w_->wsRows, w_->wsCols);
    if (slqpAUGfactor(vc_) != 0) return false;
    double *dN = w_->dNormal;
    if (w_->eqpStep.sqpTry) {
        // The QP step stands in for the normal step.
        std::copy_n(w_->lpSolution, n, dN);
        w_->merit.normalNorm2 = norm2(dN, n);
    } else if (unconstrained()) {
        std::fill_n(dN, n, 0.0);
        w_->merit.normalNorm2 = 0.0;
    } else if (slqpNormalStep(vc_, n, W(), m, w_->iter.lpRadiusRatio, w_->iter.delta, vc_->act_b4, dN, vc_->act_row_ws,
                              vc_->act_var_ws, vc_->pre_var_lobnds, vc_->pre_var_upbnds, vc_->act_state_vec,
                              &w_->merit.normalNorm2, w_->iter.skipLp, w_->modelRhs) != 0) {
        return false;
    }
    linearise(vc_, w_, dN, w_->cLin);
    violatedSetCompute(vc_->pre_num_eq_cons, w_->shape.ineqRows, vc_->act_row_ws, w_->violSet, w_->cLin,
                       w_->ws.violTol);
    slqpForml1G(vc_, n, m, w_->shape.jacEntriesUsed, w_->aValues, vc_->merit_penalty, w_->aRows, w_->aCols, w_->grad,
                w_->l1Grad, w_->violSet, vc_->pre_num_eq_cons, w_->shape.ineqRows, w_->l1Work);
    DebugProfileTimer lsTimer(vc_, AS_PROF_LS_MULTIPLIERS);
    if (computeLambdaAS(vc_, n, w_->sys.augOrder, m, vc_->pre_num_eq_cons, vc_->opt.opttol, w_->shape.ineqRows,
                        w_->lambdaRhs, w_->cgB1, w_->l1Grad, vc_->act_row_ws, vc_->act_var_ws,
                        &w_->merit.lambdaMax) < 0)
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
    else if (w_->merit.cauchyLen < 1.0)
        linearise(vc_, w_, w_->dCauchy, w_->linCauchy);
    else
        std::copy_n(w_->linLp, m, w_->linCauchy);
    if (unconstrained())
        std::copy_n(w_->grad, n, w_->l1Grad);
    else
        slqpForml1G(vc_, n, m, w_->shape.jacEntriesUsed, w_->aValues, vc_->merit_penalty, w_->aRows, w_->aCols,
                    w_->grad, w_->l1Grad, w_->violSet, vc_->pre_num_eq_cons, w_->shape.ineqRows, w_->l1Work);
    std::copy_n(dN, n, w_->dWork);
    AsEqpWork *eqp = asEqpWork(vc_);
    if (slqpFormGeqp(vc_, n, vc_->pre_hess_nnz, vc_->pre_hess_values, vc_->pre_hess_index_vars1, nullptr,
                     vc_->pre_hess_index_vars2, dN, w_->l1Grad, eqp->gEqp) != 0)
        return false;
    // The EQP step gets what is left of the radius after the normal step.
    const double dd = w_->merit.normalNorm2 * w_->merit.normalNorm2, DD = w_->iter.delta * w_->iter.delta;
    if (!w_->eqpStep.sqpTry && DD >= dd) w_->loop.eqpRadius = std::sqrt(DD - dd);
    w_->loop.passes += 1;
    w_->sys.augFirstFactor = 0;
    const bool sqp = w_->eqpStep.sqpTry != 0;
    // The QP step gets an EQP part only when its Hessian had to be shifted,
    // and never on a degenerate working set.
    if (sqp && (w_->qp.hessShift <= 0.0 || w_->rebuild.degenLeft > 0)) {
        dropEqpPart(false);
        return true;
    }
    w_->eqpStep.used = 1;
    double norm = 0.0;
    DebugProfileTimer eqpTimer(vc_, AS_PROF_EQP);
    if (EQPsolve(vc_, eqp->gEqp, w_->loop.eqpRadius, &norm) != 0) return false;
    eqpTimer.stop();
    w_->dbg.eqpStepNorm2 = norm;
    zeroNonFinite(w_->dEqp, n);
    if (sqp) {
        if (w_->eqpStep.fail || norm < 1e-6) dropEqpPart(false);
        return true;
    }
    // An augmented factor the conjugate gradient found unreliable asks for
    // a regularised one next time.
    w_->sys.augRegularizations = w_->sys.augFirstFactor ? w_->sys.augRegularizations + 1 : 0;
    if (w_->sys.augFirstFactor) slqpDebugIllConditioned(vc_);
    if (w_->eqpStep.cgStatus != 7) {
        w_->loop.innerItersPass += w_->eqpStep.cgIters;
        w_->loop.innerIters += w_->eqpStep.cgIters;
        w_->loop.innerItersTotal += w_->eqpStep.cgIters;
    }
    return true;
}

// The step goes on without its EQP part (and segment).
void Iteration::dropEqpPart(bool segment)
{
    w_->eqpStep.used = 0;
    w_->dbg.eqpStepNorm2 = 0.0;
    std::fill_n(w_->dEqp, n(), 0.0);
    if (segment) std::fill_n(w_->dSeg, n(), 0.0);
}

// Step 13: the trial step from the Cauchy, normal and EQP steps.
bool Iteration::assembleStep()
{
    const int32_t n = this->n(), m = this->m();
    double *dC = w_->dCauchy, *dN = w_->dNormal, *dE = w_->dEqp, *seg = w_->dSeg, *d = w_->dTotal;
    const double *x = vc_->act_state_vec;
    const bool sqp = w_->eqpStep.sqpTry != 0;
    if (w_->iter.skipLp) {
        std::copy_n(dN, n, dC);
        std::copy_n(dE, n, seg);
    } else if (w_->eqpStep.used && sqp) {
        std::copy_n(dE, n, seg);
    } else if (w_->eqpStep.used) {
        for (int32_t j = 0; j < n; ++j) seg[j] = dN[j] - dC[j] + dE[j];
    } else {
        std::fill_n(seg, n, 0.0);
    }
    double tau = 1.0;
    EQPtruncateStep(vc_, n, dC, seg, x, vc_->pre_var_lobnds, vc_->pre_var_upbnds, &tau, vc_->act_var_ws,
                    w_->eqpStep.used);
    w_->merit.eqpBoundFraction = tau;
    w_->loop.eqpNewViol = 0;
    if (sqp && w_->eqpStep.used && tau <= 0.0) {
        dropEqpPart(true);
    } else if (w_->eqpStep.used && m > 0) {
        double *full = w_->hessVec;
        for (int32_t j = 0; j < n; ++j) full[j] = dN[j] + dE[j];
        w_->loop.eqpNewViol = determineNewViolations(vc_, dC, seg, full, w_->linCauchy, w_->rowStep, w_->rowSegment,
                                                     w_->newViol, &w_->loop.eqpNewViolMax, &w_->loop.eqpViolStepLimit);
        // The QP step keeps an EQP part only when it violates no new row.
        if (sqp && w_->loop.eqpNewViol > 0) dropEqpPart(true);
    }
    w_->merit.eqpFraction = tau;
    if (w_->iter.skipLp) {
        for (int32_t j = 0; j < n; ++j) dE[j] *= tau;
        w_->merit.eqpFraction = 1.0;
    }
    double alpha = tau;
    if (!sqp && EQPlineSearch(vc_, &alpha) != 0) return false;
    alpha_ = alpha;
    w_->iter.radiusFactor = alpha;
    slqpTotalStep(vc_, n, x, dE, d, dN, alpha, dC, seg, w_->iter.skipLp, vc_->pre_var_lobnds, vc_->pre_var_upbnds);
    zeroNonFinite(d, n);
    if (vc_->honorbnds_used == 1) cutIntoBounds(vc_, x, d);
    vc_->solve_d1 = norm2(d, n);
    w_->merit.stepInf = normInf(d, n);
    w_->merit.trialPending = 1;
    w_->loop.searchTrials = 0;
    w_->iter.correctionNorm = 0.0;
    w_->loop.socAllowed = w_->iter.socMode && m > 0 && !vc_->all_cons_linear;
    w_->merit.trialKind = std::fabs(alpha - 1.0) <= 1e-15 ? 1 : std::fabs(alpha) <= 1e-15 ? 2 : 4;
    if (w_->iter.stepAccepted) slqpSaveQNPoint(vc_, x);
    return true;
}

// Step 6 for an LP: the LP step is the trial step.
void Iteration::lpTrialStep()
{
    const int32_t n = this->n();
    std::copy_n(w_->lpSolution, n, w_->dTotal);
    slqpLambdaTransformToPre(vc_, vc_->act_state_vec, n, m(), vc_->pre_num_cons, vc_->merit_penalty, w_->lambdaPre,
                             w_->conRow, vc_->pre_con_bnd_type, w_->violSet, vc_->act_var_ws, w_->cgB1, w_->lambdaPlain,
                             w_->lambdaLp, w_->lpRowDuals, w_->lpColDuals);
    vc_->solve_d1 = w_->merit.lpStepNorm2;
    w_->merit.stepInf = w_->merit.lpStepInf;
    w_->merit.cauchyLen = 1.0;
    w_->merit.trialKind = 2;
    w_->loop.pred = 1.0;
    w_->loop.socAllowed = 0;
    w_->merit.trialPending = 1;
    w_->eqpStep.used = 0;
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
        const bool sqp = w_->eqpStep.sqpTry != 0;
        if (needPred) {
            // The QP step's reduction is predicted from the QP step itself
            // until the line search shortens it.
            const AsModel mdl = slqpModelAtIterate(vc_);
            double pred = 0.0;
            if (slqpMeritPred(vc_, mdl, sqp && w_->loop.searchTrials == 0 ? dLP : d, &pred) != 0) return TrialEnd::Stop;
            w_->loop.pred = pred;
            needPred = false;
        }
        if (setPoint) {
            for (int32_t j = 0; j < n; ++j) xt[j] = x[j] + d[j];
            if (vc_->honorbnds_used == 1 || vc_->is_lp)
                for (int32_t j = 0; j < n; ++j)
                    xt[j] = std::min(std::max(xt[j], vc_->pre_var_lobnds[j]), vc_->pre_var_upbnds[j]);
            if (w_->shape.misqp) {
                // Integer variables take integer values; the integer step
                // is the one the rounded point makes.
                misqpCheckVars(vc_, 1, n, vc_->pre_var_work_b, vc_->pre_var_lobnds, vc_->pre_var_upbnds, xt);
                double dI = 0.0;
                for (int32_t j = 0; j < n; ++j)
                    if (vc_->pre_var_work_b != nullptr && (vc_->pre_var_work_b[j] == 1 || vc_->pre_var_work_b[j] == 2))
                        dI = std::max(dI, std::fabs(xt[j] - x[j]));
                w_->iter.misqpStepLen = dI;
            }
            setPoint = false;
        }
        w_->evalAtIterate = 0;
        if (slqpComputeFC(vc_, xt, &w_->merit.objTrial, w_->cTrial) != 0) return TrialEnd::Stop;
        bool valid = s_.eval_error != 0;
        // A row value beyond the bound range is an evaluation that failed.
        if (w_->shape.misqp && valid)
            for (int32_t r = 0; r < m && valid; ++r) valid = w_->cTrial[r] > -vc_->opt.bndrange;
        double ared = -1.0, rho = -1.0;
        bool small = false;
        const double nu = vc_->merit_penalty;
        if (valid) {
            w_->merit.feas1Trial = slqpGetFeasErr1(vc_, w_->cTrial);
            w_->loop.merit = w_->merit.obj + nu * w_->merit.feas1;
            w_->loop.meritTrial = w_->merit.objTrial + nu * w_->merit.feas1Trial;
            if (sqp && w_->loop.searchTrials == 0 && w_->merit.trialKind != 3) {
                phi0_ = w_->loop.merit;
                dphi0_ = meritDirectDeriv(vc_, slqpModelAtIterate(vc_), dLP, w_->rowStep);
            }
            ared = slqpMeritAred(vc_->pre_num_eq_cons, w_->shape.ineqRows, vc_->act_b4, w_->cTrial, nu, w_->merit.obj,
                                 w_->merit.objTrial, nullptr);
            rho = slqpMeritRatio(vc_, ared, w_->loop.pred);
            small = rho < 1e-8 && slqpSmallRatioAccept(vc_, rho, vc_->solve_d1, w_->loop.meritTrial, w_->loop.merit);
        }
        // A jump to the incumbent and the steps of a restart are taken
        // whatever their ratio.
        const bool forced = w_->shape.misqp && (w_->iter.misqpRestartMark || w_->iter.misqpRelaxMark);
        bool accept = valid && (rho >= 1e-8 || small || forced);
        if (!accept && valid &&
            (vc_->solve_d1 < kTiny || (vc_->is_lp && !w_->iter.skipLp) ||
             (crossover(vc_) && vc_->opt.bar_maxcrossit < 2))) {
            accept = true;
            rho = kTiny;
        }
        if (accept) {
            s_.return_code = 0;
            s_.fd_check_state = 0;
            double gnorm = 0.0;
            const bool failed = slqpComputeGA(vc_, xt, w_->gradTrial, &gnorm, w_->aTrial) != 0;
            // A failed gradient routine or an undefined derivative ends the
            // solve with its code, as at the start point; only the crossover
            // gives up instead and leaves the interior-point result.
            if (failed && (s_.return_code >= 0 || !crossover(vc_))) return TrialEnd::Stop;
            if (s_.return_code < 0) {
                accept = valid = false;
                ared = rho = -1.0;
                s_.eval_error = 0;
                if (crossover(vc_)) w_->loop.crossoverGaveUp = 1;
            } else {
                std::copy_n(w_->gradTrial, n, w_->grad);
                std::copy_n(w_->aTrial, w_->shape.jacEntriesUsed, w_->aValues);
                w_->loop.gradInf = gnorm;
            }
        }
        w_->loop.ared = ared;
        w_->loop.ratio = rho;
        if (accept) {
            slqpStepAccept(vc_);
            slqpKeepUserValues(vc_);
            w_->qnPairReady = 1;
            return TrialEnd::Accepted;
        }
        // a. The evaluation limit ends the solve at x_k.
        if (vc_->opt.maxfevals > 0 && vc_->num_fc_evals >= vc_->opt.maxfevals) {
            s_.return_code = s_.obj_term_active ? VR_RC_FEVAL_LIMIT_FEAS : VR_RC_FEVAL_LIMIT_INFEAS;
            vc_->pre_obj_value = w_->merit.objPublished;
            std::copy_n(vc_->pre_c_save, vc_->pre_num_cons, vc_->pre_con_values);
            std::copy_n(vc_->pre_lambda_save, n + vc_->pre_num_cons, vc_->pre_lambda);
            std::copy_n(x, n, vc_->pre_x);
            s_.eval_state = VRN_STATE_DONE;
            return TrialEnd::Stop;
        }
        // b. The QP step without its EQP part (pred is already the QP step's).
        if (sqp && w_->eqpStep.used && norm2(dLP, n) > 1e-16) {
            alpha_ = w_->iter.radiusFactor = 0.0;
            dropEqpPart(true);
            std::copy_n(dLP, n, d);
            vc_->solve_d1 = norm2(d, n);
            w_->merit.stepInf = normInf(d, n);
            w_->merit.trialKind = 5;
            setPoint = true;
            continue;
        }
        // c. A second-order correction.
        if (w_->loop.socAllowed && valid && ared < 0.0 && w_->merit.obj >= w_->merit.objTrial) {
            w_->loop.socAllowed = 0;
            if (slqpSOCstep(vc_, n, m, W(), xt, w_->cTrial, vc_->pre_var_lobnds, vc_->pre_var_upbnds, w_->modelRhs,
                            w_->dSoc) == 0) {
                if (vc_->honorbnds_used == 1) cutIntoBounds(vc_, xt, w_->dSoc);
                w_->iter.correctionNorm = norm2(w_->dSoc, n);
                for (int32_t j = 0; j < n; ++j) xt[j] += w_->dSoc[j];
                w_->merit.trialKind = 3;
                continue;
            }
        }
        w_->loop.socAllowed = 0;
        // d. A shorter QP step.
        if (vc_->algorithm_used == VR_ALG_ACT_SQP && sqp && !w_->shape.misqp &&
            w_->loop.searchTrials < vc_->opt.linesearch_maxtrials) {
            qpLineSearchStep(valid);
            needPred = setPoint = true;
            continue;
        }
        // e. Rejected; a failed SQP try gives the pass to the LP-EQP step.
        vc_->merit_penalty = w_->merit.penaltyPrev;
        w_->iter.stepAccepted = 0;
        w_->merit.trialPending = 0;
        if (sqp && !w_->shape.misqp) return TrialEnd::RetryPass;
        w_->eqpStep.sqpTry = 0;
        return TrialEnd::Rejected;
    }
}

// Step 16d: the next length of the merit line search along the QP step
// (the last trial's merit, +inf when its evaluation failed).
void Iteration::qpLineSearchStep(bool valid)
{
    const int32_t n = this->n();
    if (w_->loop.searchTrials == 0) lsAlpha_ = alphaOld_ = alphaPrev_ = 1.0;
    const double phi = valid ? w_->loop.meritTrial : HUGE_VAL;
    int count = w_->loop.searchTrials;
    slqpLSalpha(vc_, vc_->linesearch_used, w_->merit.searchMode, &phiPrev_, &alphaOld_, &alphaPrev_, w_->iter.delta,
                vc_->solve_d1, dphi0_, phi0_, phi, &count, &lsRatio_, &lsAlpha_);
    w_->loop.searchTrials = count;
    const double *dLP = w_->lpSolution;
    double *d = w_->dTotal;
    for (int32_t j = 0; j < n; ++j) d[j] = lsAlpha_ * dLP[j];
    w_->merit.cauchyLen = lsAlpha_;
    vc_->solve_d1 = norm2(d, n);
    w_->merit.stepInf = normInf(d, n);
    w_->merit.trialKind = 6;
}

void Iteration::printLine(bool accepted)
{
    const int32_t lev = vc_->opt.outlev;
    const bool tenth = equalFloats(std::fmod(static_cast<double>(vc_->num_iters), 10.0), 0.0, 1e-15) != 0;
    if (!(lev >= 3 || (lev == 2 && tenth && accepted))) return;
    const uint32_t counts[2] = {static_cast<uint32_t>(vc_->num_iters), static_cast<uint32_t>(vc_->num_fc_evals)};
    printIter(vc_, lev, counts, static_cast<uint32_t>(w_->loop.innerIters), accepted ? 1 : 0, w_->merit.objPublished,
              vc_->feas_error, vc_->opt_error, vc_->solve_d1);
}

// Steps 17 to 20: radius update, counters, stop test, output, new point.
// false when the solve ends here.
bool Iteration::afterPass(bool accepted)
{
    const int32_t n = this->n();
    w_->loop.lpRadiusBefore = w_->iter.lpRadius;
    w_->loop.eqpRadiusBefore = w_->loop.eqpRadius;
    w_->loop.deltaBefore = w_->iter.delta;
    double deltaI = static_cast<double>(w_->iter.misqpRadius);
    updatedelta(vc_, n, accepted, w_->iter.skipLp, w_->loop.ratio, vc_->solve_d1, w_->merit.stepInf,
                w_->merit.cauchyInf, w_->merit.cauchyLen, w_->iter.misqpStepLen, &w_->iter.lpRadius, &w_->iter.delta,
                &deltaI);
    w_->iter.misqpRadius = static_cast<int64_t>(std::fmin(deltaI, 9.2e18));
    w_->iter.misqpForcedStep =
        accepted && w_->shape.misqp && (w_->iter.misqpRelaxMark || w_->iter.misqpRestartMark) ? 1 : 0;
    if (accepted) {
        vc_->num_iters += 1;
        vc_->restart_state += 1;
        if (crossover(vc_)) w_->loop.crossoverIters += 1;
        w_->iter.misqpRelaxMark = 0;
    }
    vc_->num_bar_iters += 1;
    if (crossover(vc_)) w_->loop.crossoverPasses += 1;
    // The multipliers of the last estimate in the solver problem's terms.
    if (!vc_->is_lp || w_->iter.skipLp)
        slqpLambdaTransformToPre(vc_, vc_->act_state_vec, n, m(), vc_->pre_num_cons, vc_->merit_penalty, w_->lambdaPre,
                                 w_->conRow, vc_->pre_con_bnd_type, w_->violSet, vc_->act_var_ws, w_->cgB1,
                                 vc_->pre_lambda, w_->lambdaLp, w_->lpRowDuals, w_->lpColDuals);
    else
        std::copy_n(w_->lambdaLp, n + vc_->pre_num_cons, vc_->pre_lambda);
    slqpCheckTerminate(vc_);
    if (w_->shape.misqp)
        (void)misqpAfterPass(vc_);
    else
        printLine(w_->iter.stepAccepted != 0);
    if (vc_->opt.debug == VR_DEBUG_PROBLEM) printDebugIterAS(vc_, vc_->as_debug_files);
    w_->loop.innerItersPass = 0;
    if (w_->iter.stepAccepted) {
        w_->loop.innerIters = 0;
        vc_->num_fc_calls = 0;
        if (!crossover(vc_) && !w_->shape.misqp)
            storeBestSolution(vc_, vc_->app_x, vc_->lambda, vc_->con_values, vc_->objgrad, vc_->jac_values,
                              vc_->feas_error, vc_->opt_error, vc_->obj_value);
    }
    const bool newpoint = vc_->opt.newpoint != VR_NEWPOINT_NONE || vc_->newpt_callback != nullptr;
    if (newpoint && w_->iter.stepAccepted && s_.eval_state != VRN_STATE_DONE) {
        const int32_t state = s_.eval_state;
        s_.eval_state = VRN_STATE_NEWPOINT;
        std::copy_n(vc_->act_state_vec, n, vc_->pre_x);
        if (slqpNewpoint(vc_) != 0) {
            s_.eval_state = VRN_STATE_DONE;
            return false;
        }
        if (vc_->sub_qp) {
            w_->merit.obj = vc_->pre_obj_value;
            std::copy_n(vc_->pre_objgrad, n, w_->grad);
            w_->loop.gradInf = normInf(w_->grad, n);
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
    const bool allowed = !w_->shape.misqp && !crossover(vc_) && vc_->num_restarts < vc_->restarts_work;
    if (allowed) {
        w_->iter.misqpRestartMark = 0;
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
        w_->iter.delta = 1.0;
        w_->iter.lpRadius = w_->iter.lpRadiusRatio / std::sqrt(static_cast<double>(std::max(1, n())));
        w_->iter.penaltyIncrease = 0;
    }
    if (allowed && accepted) {
        if (!s_.obj_term_active && !w_->lp.linFeasible && vc_->feas_error > 0.1 && hasLinearOrQuadraticRows(vc_)) {
            if (w_->lp.infeasDecrease < (w_->lp.linInfeas + 1.0) * 1e-5 || w_->iter.lpRadius < 1e-5)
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
        w_->merit.penaltyPrev = vc_->merit_penalty;
        w_->loop.passes = 0;
        w_->loop.finalLpAllowed = 1;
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
    bool accepted = end == TrialEnd::Accepted;
    if (!afterPass(accepted)) return PassEnd::Stop;
    // The stop test of the mixed-integer mode asked to go back to the
    // incumbent: the jump is evaluated and taken as the pass's step.
    while (w_->shape.misqp && w_->iter.misqpRestartMark && s_.eval_state != VRN_STATE_DONE) {
        misqpPrepareJump(vc_);
        end = evaluateTrial(true);
        if (end == TrialEnd::Stop) return PassEnd::Stop;
        accepted = end == TrialEnd::Accepted;
        if (!afterPass(accepted)) return PassEnd::Stop;
    }
    if (w_->shape.misqp) w_->iter.misqpRescaleMark = 0;
    return restarts(accepted) ? PassEnd::Next : PassEnd::Stop;
}

// The end of the loop: the last line, the final point, the crossover's
// messages.
void endOfLoop(VR_context *vc)
{
    auto &aw = asWork(vc);
    if (!aw.shape.misqp && vc->num_iters > 0) {
        if (vc->opt.outlev == 2 && vc->num_iters % 10 != 0) {
            const uint32_t counts[2] = {static_cast<uint32_t>(vc->num_iters), static_cast<uint32_t>(vc->num_fc_evals)};
            printIter(vc, 2, counts, static_cast<uint32_t>(aw.loop.innerIters), 1, aw.merit.objPublished,
                      vc->feas_error, vc->opt_error, vc->solve_d1);
        }
    }
    if (!aw.loop.crossoverGaveUp) {
        const int32_t n = vc->pre_num_vars;
        slqpRestoreUserValues(vc);
        vc->pre_obj_value = aw.merit.objPublished;
        std::copy_n(vc->pre_c_save, vc->pre_num_cons, vc->pre_con_values);
        std::copy_n(vc->pre_lambda_save, n + vc->pre_num_cons, vc->pre_lambda);
        std::copy_n(vc->act_state_vec, n, vc->pre_x);
    } else if (vc->opt.outlev > 1) {
        const int32_t limit = vc->opt.bar_maxcrossit;
        if (aw.loop.crossoverIters < limit)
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
    // The mixed-integer mode prints its start and may end on it.
    if (asWork(vc).shape.misqp && misqpAfterPass(vc)) {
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
