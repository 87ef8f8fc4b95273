// The convergence test of the interior-point method: feasibility and
// optimality of the current point, the barrier measures, the best point, the
// subproblem and optimality decisions and the loop flags.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "core/util_work.h"
#include "interior/augsys.h"
#include "interior/barrier.h"
#include "interior/barrier_mu.h"
#include "interior/barrier_work.h"
#include "interior/cone_multipliers.h"
#include "interior/dense_qr_route.h"
#include "interior/cone_quad.h"
#include "interior/multipliers.h"
#include "interior/restart.h"
#include "interior/stoptest.h"
#include "interior/stoptest_internal.h"
#include "linalg/sparse_products.h"
#include "eval/compl.h"
#include "eval/measures.h"
#include "eval/space.h"

namespace {

double maxAbs(const double *v, int32_t from, int32_t to)
{
    double a = 0.0;
    for (int32_t i = from; i < to; ++i) a = std::max(a, std::fabs(v[i]));
    return a;
}

// Solver constraint values at the current point.
const double *preCons(const VR_context *vc) { return vc->pre_c_save ? vc->pre_c_save : vc->pre_con_values; }

// The optimality error of solver multipliers `lam` (repaired in place):
// its stationarity and complementarity parts.
double solverOptError(VR_context *vc, const double *objGrad, double *lam, double *work, double *stat, double *comp)
{
    return getOpterr(vc, 0, vc->pre_num_vars, vc->pre_num_cons, vc->pre_jac_nnz, lam, vc->pre_jac_values,
                     vc->pre_jac_index_vars, vc->pre_jac_index_cons, objGrad, vc->pre_con_bnd_type, vc->pre_con_lobnds,
                     vc->pre_con_upbnds, vc->pre_var_bnd_type, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->pre_x,
                     preCons(vc), work, stat, comp);
}

// One candidate multiplier vector in solver terms and its error.
struct Candidate {
    double err = DBL_MAX, stat = 0.0, comp = 0.0;
};

// Barrier multipliers mapped to the solver problem into `out`, then measured.
Candidate measureBarrier(VR_context *vc, const BarrierWork *w, const double *lambda, const double *objGrad, double *out,
                         double *work)
{
    barrierLambdaTransformToPre(vc, w, lambda, out);
    const int64_t len = static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars;
    if (w->penActive && w->objWeight != 0.0)
        for (int64_t i = 0; i < len; ++i) out[i] /= w->objWeight;
    // The L2-norm terms enter through the multipliers of their defining rows,
    // the cones through their cone multipliers.
    Candidate c;
    const double *g = coneFoldGradient(vc, w, lambda, conicQuadFoldGradient(vc, w, lambda, objGrad));
    c.err = solverOptError(vc, g, out, work, &c.stat, &c.comp);
    if (w->numCones > 0) {
        coneComplementarityError(vc, w, w->z, lambda, 0, 0.0, &c.comp);
        c.err = std::max(c.err, c.comp);
    }
    if (w->numConicAux > 0) {
        c.stat = std::max(c.stat, conicQuadAuxStationarity(vc, w, lambda));
        c.err = std::max(c.err, c.stat);
    }
    return c;
}

// The complementarity of solver multipliers lam as products |l| min(r, 1),
// r the distance of the item to its nearer finite bound. The test's own
// measure caps each term at r, which suits the barrier multipliers (there
// l r follows mu); least-squares multipliers are not tied to the slacks, and
// under that cap a point still on the path of a large mu would pass as soon
// as it came within the optimality tolerance of its bounds, however large
// its multipliers.
double productComplementarity(const VR_context *vc, const double *lam)
{
    const double range = vc->opt.bndrange;
    auto items = [range](int32_t k, const double *l, const int32_t *kind, const double *v, const double *lo,
                         const double *up) {
        double err = 0.0;
        for (int32_t i = 0; i < k; ++i) {
            if (kind[i] != BAR_KIND_LOWER && kind[i] != BAR_KIND_UPPER && kind[i] != BAR_KIND_RANGE) continue;
            const bool hasLo = lo[i] > -range, hasUp = up[i] < range;
            if (!hasLo && !hasUp) continue;
            const double r = hasLo && hasUp ? std::min(std::fabs(v[i] - lo[i]), std::fabs(up[i] - v[i]))
                             : hasLo        ? std::fabs(v[i] - lo[i])
                                            : std::fabs(up[i] - v[i]);
            err = std::max(err, std::fabs(l[i]) * std::min(r, 1.0));
        }
        return err;
    };
    const int32_t m = vc->pre_num_cons;
    return std::max(
        items(m, lam, vc->pre_con_bnd_type, preCons(vc), vc->pre_con_lobnds, vc->pre_con_upbnds),
        items(vc->pre_num_vars, lam + m, vc->pre_var_bnd_type, vc->pre_x, vc->pre_var_lobnds, vc->pre_var_upbnds));
}

// After a composite step the test may choose multipliers other than the
// barrier ones (least squares, or an earlier choice): their complementarity
// is judged as products.
void judgeAsProducts(const VR_context *vc, Candidate &c, const double *solverLambda)
{
    c.comp = std::max(c.comp, productComplementarity(vc, solverLambda));
    c.err = std::max(c.err, c.comp);
}

void choose(VR_context *vc, BarrierWork *w, const Candidate &c, const double *solverLambda, int32_t source)
{
    vc->opt_error = c.err;
    w->stop.stationarityError = c.stat;
    w->stop.complError = c.comp;
    w->stop.optLambdaSource = source;
    const int64_t len = static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars;
    if (vc->pre_lambda_save != nullptr) std::copy(solverLambda, solverLambda + len, vc->pre_lambda_save);
}

// Least-squares multipliers from the augmented-system factor of this iterate:
// primal right-hand side the gradient, zero row right-hand side. False when
// there is no usable factor. Under the dense QR route the factor of the
// Jacobian gives the same estimate.
bool leastSquaresMultipliers(VR_context *vc, BarrierWork *w, const double *gradWork, double *lambdaLs)
{
    if (!barrierRowSolveReady(vc, w)) return false;
    double *v = barrierScratch(vc, w->stop.dimWork, w->dim), *rw = barrierScratch(vc, w->stop.rowWork, w->numConsTotal);
    const int rc = barrierRowSolve(vc, w, v, lambdaLs, gradWork, rw, vc->opt.linsolver_maxitref);
    return rc == 0;
}

// Raises bound multipliers where the barrier residual of their variable asks
// for it (upper-bound rows first), keeping resid consistent.
void correctBoundMultipliers(BarrierWork *w, double *lambda, double *resid)
{
    const int32_t row0 = w->numRows + w->numExtraRows, slack0 = w->numX + w->numSlacks + w->numConeVars;
    for (int32_t pass = 1; pass >= 0; --pass) {
        for (int32_t j = 0; j < w->numExtraVars; ++j) {
            const int32_t r = row0 + j, k = slack0 + j, v = w->boundVar[j];
            if (w->rowSide[r] != pass) continue;
            const double t = pass == 1 ? resid[v] - lambda[r] : resid[v] + lambda[r];
            double c = pass == 1 ? -t : t;
            if (c <= lambda[r]) continue;
            if (c >= w->mu / w->z[k]) {
                c = (w->mu + c) / (w->z[k] + 1.0);
                if (c <= lambda[r]) continue;
            }
            lambda[r] = c;
            resid[v] = pass == 1 ? t + c : t - c;
            resid[k] = lambda[r] * w->z[k] - w->mu;
        }
    }
}

// Barrier residual grad - J^T lambda over z, barOptError and barComplError.
void barrierMeasures(VR_context *vc, BarrierWork *w, const double *lambda)
{
    multiplyATv(vc, 0, w->dim, w->numConsTotal, w->nnz, w->jacValues, w->jacRow, w->jacCol, lambda, w->vecResid);
    for (int32_t j = 0; j < w->dim; ++j) w->vecResid[j] = w->grad[j] - w->vecResid[j];
    w->stop.barOptError = maxAbs(w->vecResid, 0, w->numX);
    w->stop.barComplError = getBarCompErr(vc, w, w->z, lambda, w->vecResid, w->mu);
}

// Optimality error in solver terms with the best of up to three multiplier
// vectors (step 10 of the test).
void solverOptimality(VR_context *vc, BarrierWork *w, const double *objGrad, const double *lambdaWork,
                      const double *lambdaLs)
{
    const int64_t len = static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars;
    double *mapped = barrierScratch(vc, w->stop.mapped, len),
           *work = barrierScratch(vc, w->stop.preWork, vc->pre_num_vars);
    if (vc->bar_relax_active) {
        const Candidate c = measureBarrier(vc, w, lambdaLs, objGrad, mapped, work);
        choose(vc, w, c, mapped, BAR_LSRC_LEAST_SQUARES);
        w->stop.stationarityError = w->stop.relaxDualInfX;
        w->stop.complError = w->stop.relaxDualInfS;
        return;
    }
    Candidate a = measureBarrier(vc, w, lambdaWork, objGrad, w->stop.solverLambda, work);
    choose(vc, w, a, w->stop.solverLambda, BAR_LSRC_CURRENT);
    // The QP subproblems of the SQP method keep the accuracy that method
    // asks of them: its own stop test judges the multipliers they return.
    const bool composite = w->numS > 0 && !w->directOk, asProducts = composite && !vc->sub_qp;
    if (composite) {
        Candidate b = measureBarrier(vc, w, lambdaLs, objGrad, mapped, work);
        if (asProducts) judgeAsProducts(vc, b, mapped);
        if (b.err <= a.err) choose(vc, w, b, mapped, BAR_LSRC_LEAST_SQUARES);
    }
    Candidate c;
    if (vc->num_iters == 0) {
        std::copy(vc->pre_lambda, vc->pre_lambda + len, mapped);
        checkLambdaSign(vc, vc->pre_num_cons, vc->pre_con_bnd_type, vc->pre_con_lobnds, vc->pre_con_upbnds, preCons(vc),
                        vc->pre_num_vars, vc->pre_var_bnd_type, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->pre_x,
                        mapped);
        c.err = solverOptError(vc, objGrad, mapped, work, &c.stat, &c.comp);
    } else if (w->stop.lambdaSolvePending) {
        w->stop.lambdaSolvePending = 0;
        if (solveForMultipliers(vc, vc->pre_x, 0, vc->pre_num_vars, vc->pre_num_cons, vc->pre_jac_nnz,
                                vc->pre_jac_values, vc->pre_jac_index_vars, vc->pre_jac_index_cons, objGrad,
                                vc->pre_con_bnd_type, vc->pre_con_lobnds, vc->pre_con_upbnds, vc->pre_var_bnd_type,
                                vc->pre_var_lobnds, vc->pre_var_upbnds, preCons(vc), mapped) == 0)
            c.err = solverOptError(vc, objGrad, mapped, work, &c.stat, &c.comp);
    } else {
        c = measureBarrier(vc, w, w->stop.lambdaBest, objGrad, mapped, work);
    }
    if (asProducts && c.err < DBL_MAX) judgeAsProducts(vc, c, mapped);
    if (c.err < vc->opt_error) choose(vc, w, c, mapped, BAR_LSRC_BEST);
    if (w->stop.optLambdaSource == BAR_LSRC_CURRENT)
        std::copy(lambdaWork, lambdaWork + w->numConsTotal, w->stop.lambdaBest);
    else if (w->stop.optLambdaSource == BAR_LSRC_LEAST_SQUARES)
        std::copy(lambdaLs, lambdaLs + w->numConsTotal, w->stop.lambdaBest);
}

// Feasibility of the user's and the solver problem (step 3).
void feasibility(VR_context *vc, BarrierWork *w)
{
    if (w->numConsTotal == 0) {
        w->stop.barFeasError = vc->feas_error = w->stop.preFeasError = 0.0;
        return;
    }
    w->stop.barFeasError = maxAbs(w->consValues, 0, w->numConsTotal);
    double varErr = 0.0, conErr = 0.0, pairErr = 0.0;
    vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, &varErr, &conErr, &pairErr);
    // The complementarity error, which the pair-weight update compares.
    vc->mpec_work[0] = pairErr;
    w->stop.preFeasError = vc->presolver != nullptr
                               ? getFeasErrPre(vc, vc->pre_x, preCons(vc), nullptr, nullptr, nullptr)
                               : vc->feas_error;
    if (vc->is_mpec) vc->conv_d3 = std::max(varErr, conErr);
    if (vc->bar_phase != BAR_PHASE_RESTORATION) vc->best_feas_error = std::min(vc->best_feas_error, vc->feas_error);
}

// Subproblem decision (step 12): whether the barrier subproblem counts as
// solved, and the targets met for the slack floor.
bool subproblemTest(VR_context *vc, BarrierWork *w, const double *lambdaWork)
{
    const bool monotone = vc->bar_murule_used == VR_BAR_MURULE_MONOTONE;
    const double targF = vc->feas_error_scale * w->muRule.mutol;
    double scale = std::max(vc->opt_error_scale, maxAbs(w->grad, 0, w->numX));
    if (w->numConsTotal > 0 && !monotone)
        scale = std::max(scale, std::min(1e6, maxAbs(lambdaWork, 0, w->numConsTotal)));
    w->stop.optErrorScale = scale;
    const double targO = scale * w->muRule.mutol;
    const bool met = w->stop.barFeasError <= targF && vc->init_d4 <= targO;
    bool force = false, release = false;
    if (w->numS > 0 && vc->bar_relax_active && w->stop.barFeasError <= targF && w->acceptedIters >= 100 &&
        w->mu > 1e-8) {
        force = true;
        if (w->mu <= w->muRule.muMin) w->muRule.muMin = 0.1 * w->mu;
    } else {
        if (w->stop.safeguard.globalPhase && !vc->bar_relax_active && vc->s.num_global_phases <= 10 &&
            w->acceptedIters >= 100 && w->mu > w->muRule.muMin)
            w->stop.safeguard.globalPhase = w->stop.safeguard.globalUpdates = w->acceptedIters =
                w->muRule.subproblemIters = 0;
        if (w->proxActive == 1 && vc->bar_relax_active && w->stepResult != BAR_STEP_ERROR &&
            w->search.watchdog.state != 1 && w->stop.barFeasError > targF && w->switching.restorationIters >= 100) {
            w->proxActive = 0;
            release = true;
        }
        force = w->muRule.optimalCount >= 2 || (w->muRule.nearConverged && w->stop.objTinyChangeIters >= 3);
    }
    const bool ruleAllows = monotone || (w->stop.safeguard.globalPhase && w->stop.safeguard.globalUpdates >= 2);
    w->stop.subproblemSolved = (w->stepResult != BAR_STEP_ERROR && w->search.watchdog.state != 1 && ruleAllows &&
                                (met || force) && w->mu > w->muRule.muMin) ||
                               release;
    return met;
}

void pushObjective(VR_context *vc, BarrierWork *w)
{
    w->stop.objHistMax = -DBL_MAX;
    if (vc->num_iters > 100) w->stop.objHistMax = maxAbs(w->stop.objHist, 0, 100);
    std::copy_backward(w->stop.objHist, w->stop.objHist + 99, w->stop.objHist + 100);
    w->stop.objHist[0] = w->preObjValueB;
}

void bestPoint(VR_context *vc, BarrierWork *w, bool optimal)
{
    if (w->muRule.refineCount == 0) {
        const bool stale = w->stop.bestRestored || (vc->num_iters > 0 && w->muRule.subproblemIters == 0);
        if (!vc->obj_target_reached && stale && vc->opt_error > w->stop.prevOptError) {
            restoreBestSolution(vc, nullptr, nullptr, nullptr, vc->app_x, vc->lambda, vc->con_values, vc->objgrad,
                                vc->jac_values);
            return;
        }
        barrierStoreBest(vc);
        return;
    }
    if (!optimal || w->stop.kktError > w->stop.kktErrorPrev) {
        if (!vc->sub_qp) {
            if (vc->opt.debug == VR_DEBUG_PROBLEM) vrn_printf(vc, "Restore Solution...\n");
            barrierRestoreBestIntoIterate(vc, w);
        }
        vc->obj_target_reached = 1;
        return;
    }
    barrierStoreBest(vc);
}

// Loop flags (step 20).
void loopFlags(VR_context *vc, BarrierWork *w)
{
    if (vc->obj_target_reached) {
        w->stop.subproblemSolved = w->muRule.muUpdateDue = 1;
        vc->s.return_code = 0;
        return;
    }
    const bool monotone = vc->bar_murule_used == VR_BAR_MURULE_MONOTONE;
    const bool waitForSolve = !w->stop.subproblemSolved &&
                              (monotone || (w->stop.safeguard.globalPhase && w->stop.safeguard.globalUpdates >= 2));
    const bool noPairs = w->numS == 0 && w->numConeVars == 0;
    w->muRule.muUpdateDue = !(w->stepResult == BAR_STEP_ERROR || w->muRule.subproblemIters == 0 || noPairs ||
                              w->search.watchdog.state != 0 || waitForSolve);
    if (w->firstUpdate) {
        if (vc->num_iters == 0 || vc->s.bar_restart_due) {
            if (w->stop.subproblemSolved)
                w->firstUpdate = 0;
            else
                w->muRule.muUpdateDue = 0;
        } else {
            w->muRule.muUpdateDue = 1;
        }
    }
}

}  // namespace

void barrierStoreBest(VR_context *vc)
{
    storeBestSolution(vc, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values, vc->feas_error,
                      vc->opt_error, vc->obj_value);
}

void barrierRestoreBestIntoIterate(VR_context *vc, BarrierWork *w)
{
    double obj = 0.0;
    restoreBestSolution(vc, nullptr, nullptr, &obj, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values);
    vc->obj_value = obj;
    vrnSpaceToSolver(vc);
    w->preObjValueB = vc->pre_obj_value;
    if (vc->pre_c_save != nullptr && vc->pre_c_save != vc->pre_con_values)
        std::copy(vc->pre_con_values, vc->pre_con_values + vc->pre_num_cons, vc->pre_c_save);
    const int64_t len = static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars;
    if (vc->pre_lambda_save != nullptr) std::copy(vc->pre_lambda, vc->pre_lambda + len, vc->pre_lambda_save);
    std::copy(vc->pre_x, vc->pre_x + std::min(w->n, vc->pre_num_vars), w->z);
    w->stepXNorm = 0.0;
}

double getBarCompErr(VR_context *vc, const BarrierWork *w, const double *x, const double *lambda, const double *resid,
                     double mu)
{
    if (w->numS == 0 && w->numConeVars == 0) return 0.0;
    const int32_t slack0 = w->numX, bound0 = w->numX + w->numSlacks + w->numConeVars;
    const double a = std::max(maxAbs(resid, slack0, slack0 + w->numSlacks), maxAbs(resid, bound0, w->dim));
    double err = a;
    if (mu <= 1e-3) {
        double b = 0.0;
        auto pair = [&](double s, double l) { b = std::max(b, std::max(0.0, std::min({s * l, s, l}) - mu)); };
        for (int32_t i = 0; i < w->numSlacks; ++i) pair(x[slack0 + i], lambda[w->numEq + i]);
        const int32_t row0 = w->numConsTotal - w->numExtraVars;
        for (int32_t j = 0; j < w->numExtraVars; ++j) pair(x[bound0 + j], lambda[row0 + j]);
        err = std::min(a, b);
    }
    // Each cone raises it to |<t_i, lambda_i> - mu|.
    coneComplementarityError(vc, w, x, lambda, 1, mu, &err);
    return err;
}

void testconvergenceBar(VR_context *vc, BarrierWork *w, double tolF, double tolO)
{
    const int32_t n = vc->pre_num_vars, M = w->numConsTotal;
    // The pair terms act on the solver problem's gradient as its own.
    double *objGrad = barrierScratch(vc, w->stop.objGrad, n);
    std::copy(vc->pre_objgrad, vc->pre_objgrad + n, objGrad);
    if (w->pairs.grad != nullptr)
        for (int32_t j = 0; j < n; ++j) objGrad[j] += w->pairs.grad[j];
    w->stop.optLambdaSource = BAR_LSRC_CURRENT;
    w->stop.relaxDualInfX = w->stop.relaxDualInfS = w->stop.relaxOptError = w->stop.relaxFeasError = DBL_MAX;
    w->stop.prevFeasError = vc->feas_error;
    w->stop.prevOptError = vc->opt_error;
    w->stop.subproblemSolved = 0;
    feasibility(vc, w);

    // The test's multipliers and the least-squares candidate.
    double *lambdaWork = barrierScratch(vc, w->stop.lambdaTry, M);
    double *lambdaLs = barrierScratch(vc, w->stop.lambdaLs, M);
    if (M == 0) {
        w->stop.barOptError = vc->init_d4 = w->stop.stationarityError = vc->opt_error = maxAbs(w->grad, 0, n);
        w->stop.complError = w->stop.barComplError = 0.0;
    } else {
        double *gradWork = barrierScratch(vc, w->stop.gradWork, w->dim);
        std::copy(w->grad, w->grad + w->numX, gradWork);
        // Multipliers: the current ones, or the estimate and a least-squares
        // solve on the augmented factor of this iterate.
        const bool current = ((w->numS == 0 || w->directOk) && !w->stop.bestRestored) ||
                             (!w->factored && !w->kktTangentialUsed) || (w->lowMem && !w->kkt.holdsAug);
        bool haveLs = false;
        if (!current) {
            std::copy(w->lambdaEst, w->lambdaEst + M, lambdaWork);
            haveLs = leastSquaresMultipliers(vc, w, gradWork, lambdaLs);
            if (haveLs) {
                if (barLambdaMaxViol(vc, w, lambdaLs) >= 1e-5) {
                    // The solve's row work is free again.
                    double *blended = barrierScratch(vc, w->stop.rowWork, M);
                    barLambdaPrimalToLS(vc, w, w->z, lambdaLs, blended);
                    std::copy(blended, blended + M, lambdaLs);
                } else {
                    replaceNegByZero(vc, w, lambdaLs);
                }
            }
        }
        if (current || !haveLs) {
            // Without a usable factor the current multipliers stand in.
            if (current) std::copy(w->lambda, w->lambda + M, lambdaWork);
            std::copy(lambdaWork, lambdaWork + M, lambdaLs);
        }
        if (vc->bar_relax_active) {
            double *r = barrierScratch(vc, w->stop.dimWork, w->dim);
            multiplyATv(vc, 0, w->dim, M, w->nnz, w->jacValues, w->jacRow, w->jacCol, lambdaLs, r);
            for (int32_t j = 0; j < w->dim; ++j) r[j] = gradWork[j] - r[j];
            w->stop.relaxDualInfX = maxAbs(r, 0, w->numX);
            w->stop.relaxDualInfS = maxAbs(r, w->numX, w->numX + w->numSlacks);
            w->stop.relaxFeasError = w->stop.barFeasError;
            w->stop.relaxOptError = std::max(w->stop.relaxDualInfX, w->stop.relaxDualInfS);
        }
        barrierMeasures(vc, w, lambdaWork);
        const bool lpOrQp = vc->is_lp || vc->is_qp;
        if (w->numExtraVars > 0 && w->numConeVars == 0 && (!w->directOk || !lpOrQp)) {
            correctBoundMultipliers(w, lambdaWork, w->vecResid);
            w->stop.barOptError = maxAbs(w->vecResid, 0, w->numX);
            w->stop.barComplError = getBarCompErr(vc, w, w->z, lambdaWork, w->vecResid, w->mu);
        }
        solverOptimality(vc, w, objGrad, lambdaWork, lambdaLs);
        vc->init_d4 = std::max(w->stop.barOptError, w->stop.barComplError);
    }

    if (vc->opt.bar_globalize != BAR_GLOBALIZE_NONE && vc->bar_murule_used != VR_BAR_MURULE_MONOTONE &&
        (w->numS > 0 || w->numConeVars > 0) && w->search.watchdog.state == 0)
        nlpGlobalize(vc, w);
    const bool met = subproblemTest(vc, w, M > 0 ? lambdaWork : w->lambda);
    // The pair-weight update reads whether the barrier subproblem is solved.
    vc->bar_conv_flag = w->stop.subproblemSolved;
    pushObjective(vc, w);

    // Feasibility decision on the user's problem.
    w->stop.feasState = vc->s.obj_term_active;
    vc->s.obj_term_active = isFeasible(vc, vc->num_vars, vc->num_cons, vc->app_x, vc->app_xLoBnds, vc->app_xUpBnds,
                                       vc->feas_error, tolF, vc->con_values, vc->con_lobnds, vc->con_upbnds);
    const bool feasible = vc->s.obj_term_active != 0;
    if (feasible) {
        ++w->stop.numFeasIters;
        w->stop.feasibleSeen = 1;
        if (vc->bar_feasible_used == BAR_FEASIBLE_STAY_INTERNAL) w->switchEnabled = 0;
    } else {
        w->stop.numFeasIters = 0;
    }
    // Near a solution slacks may go closer to 0.
    if (w->muRule.mutol >= 1e-8)
        w->slackFloor = 5e-16;
    else if (met && !feasible && w->slackFloor >= 5e-16 && getMinSlackVal(vc, w, w->z + w->numX) <= 5e-16)
        w->slackFloor = 1e-20;
    // A constant or absent objective is optimal wherever the point is feasible.
    if (vc->obj_type == -1 && vc->pre_obj_type == -1 && feasible && !vc->is_subproblem && !vc->sub_qp) {
        const int64_t len = static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars;
        if (vc->pre_lambda_save != nullptr) std::fill(vc->pre_lambda_save, vc->pre_lambda_save + len, 0.0);
        vc->opt_error = w->stop.stationarityError = w->stop.complError = 0.0;
        w->stop.optLambdaSource = BAR_LSRC_NO_OBJECTIVE;
    }
    if (vc->num_iters > 0) w->stop.kktErrorPrev = w->stop.kktError;
    w->stop.kktError = std::max(vc->feas_error, vc->opt_error);
    if (!vc->bar_relax_active && vc->opt_error < 1e-3 && (vc->feas_error < 1e-6 || (feasible && vc->feas_error < 1e-3)))
        w->muRule.nearConverged = 1;

    // Optimality, or the objective target at a feasible point.
    const bool optimal = feasible && (w->stop.preFeasError <= tolF || vc->presolver == nullptr) &&
                         vc->opt_error <= tolO && !vc->bar_relax_active;
    if (optimal) {
        vc->obj_target_reached = 1;
    } else if (feasible && std::fabs(vc->opt.fstopval) < vc->opt.objrange) {
        const double objApp = vrnSpaceObjToUser(vc, w->preObjValueB);
        if (vc->obj_goal == 1 ? objApp >= vc->opt.fstopval : objApp <= vc->opt.fstopval) {
            vc->obj_target_reached = 1;
            vc->satisfactory_exit = 1;
        }
    }
    bestPoint(vc, w, optimal);
    loopFlags(vc, w);
}
