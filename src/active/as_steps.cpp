// Steps and trust regions of the active-set method (see as_steps.h).
#include "active/as_steps.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_eqp.h"
#include "active/as_eval.h"
#include "active/as_kkt.h"
#include "active/as_linesearch.h"
#include "active/as_merit.h"
#include "core/context.h"
#include "core/timers.h"
#include "linalg/qr_object.h"

namespace {

double norm2(int32_t n, const double *a)
{
    double s = 0;
    for (int32_t j = 0; j < n; ++j) s += a[j] * a[j];
    return std::sqrt(s);
}

void scale(int32_t n, double t, double *a)
{
    for (int32_t j = 0; j < n; ++j) a[j] *= t;
}

// Right-hand side [0; b] of the working-set system at the point x with row
// values c: -c_i for the rows in the set at their positions, then for the
// bounds in the set in variable order l_j - x_j (lower) or x_j - u_j (upper).
void workingSetRhs(int32_t n, int32_t m, int32_t W, const double *c, const double *x, const double *lower,
                   const double *upper, const int32_t *conWs, const int32_t *varWs, double *rhs)
{
    std::fill(rhs, rhs + n + W, 0.0);
    int32_t rows = 0;
    for (int32_t i = 0; i < m; ++i)
        if (conWs[i] > 0) {
            rhs[n + conWs[i] - 1] = -c[i];
            ++rows;
        }
    int32_t k = n + rows;
    for (int32_t j = 0; j < n && k < n + W; ++j) {
        if (varWs[j] < 0)
            rhs[k++] = lower[j] - x[j];
        else if (varWs[j] > 0)
            rhs[k++] = x[j] - upper[j];
    }
}

// out [n] = the minimum-norm solution of A_W out = b for rhs = [0; b]: the
// dense QR of the working set, or the augmented system without refinement
// (which overwrites rhs).
int minNormSolve(VR_context *vc, int32_t n, int32_t W, double *rhs, double *out)
{
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) {
        const AsAugSystem &a = *activeWork(vc)->aug;
        return QRminNormSolve(vc, n, W, a.qrRank, a.qrA, a.qrQ, n, a.qrPerm, a.qrTau, a.qrWork, a.qrLwork, rhs + n,
                              out);
    }
    const int rc = slqpAUGsolve(vc, rhs, 0, 0);
    if (rc != 0) return rc;
    std::copy(rhs, rhs + n, out);
    return 0;
}

bool isIntegral(const VR_context *vc, int32_t j) { return vc->pre_var_work_b[j] == 1 || vc->pre_var_work_b[j] == 2; }

// The minimum-norm correction over the continuous variables alone (the
// integer ones stay where rounding put them): the working-set system is
// formed and factored again without their columns, solved, and then formed
// and factored over all variables for the rest of the pass.
int continuousCorrection(VR_context *vc, int32_t n, int32_t W, double *rhs, double *s)
{
    ActiveWork *w = activeWork(vc);
    std::vector<int32_t> pos(static_cast<size_t>(n), -1);
    int32_t nc = 0;
    for (int32_t j = 0; j < n; ++j)
        if (!isIntegral(vc, j)) pos[j] = nc++;
    const int64_t nnz = w->ws.entries;
    std::vector<int32_t> rows, cols;
    std::vector<double> values;
    for (int64_t k = 0; k < nnz; ++k) {
        const int32_t p = pos[w->wsCols[k] - 1];
        if (p < 0) continue;
        rows.push_back(w->wsRows[k]);
        cols.push_back(p + 1);
        values.push_back(w->wsValues[k]);
    }
    w->sys.augOrder = nc + W;
    slqpAUGform(vc, nc, W, static_cast<int64_t>(values.size()), values.data(), rows.data(), cols.data());
    int rc = slqpAUGfactor(vc);
    if (rc == 0) {
        std::copy(rhs + n, rhs + n + W, rhs + nc);
        std::vector<double> sc(static_cast<size_t>(nc));
        rc = minNormSolve(vc, nc, W, rhs, sc.data());
        for (int32_t j = 0; j < n; ++j) s[j] = pos[j] >= 0 && rc == 0 ? sc[pos[j]] : 0.0;
    }
    w->sys.augOrder = n + W;
    slqpAUGform(vc, n, W, nnz, w->wsValues, w->wsRows, w->wsCols);
    const int again = slqpAUGfactor(vc);
    return rc != 0 ? rc : again;
}

// The Cauchy length and models once the LP step is known: valued as it
// stands after a radius search, taken whole in an SQP-try pass, else by the
// backtracking model search from merit.lpStepScale. 0, or 1 on a failed product.
int cauchyModel(VR_context *vc, const double *dLP)
{
    const AsModel mdl = slqpModelAtIterate(vc);
    auto &aw = asWork(vc);
    if (aw.iter.lpParametric && aw.merit.lpRadiusSolves > 1) {
        // The radius search chose the LP step and its length.
        return quadl1(vc, mdl, dLP, &aw.merit.modelLin, &aw.merit.modelQuad, nullptr, nullptr) != 0 ? 1 : 0;
    }
    if (vc->algorithm_used == VR_ALG_ACT_SQP && aw.eqpStep.sqpTry) {
        aw.merit.cauchyLen = 1;  // the QP step is taken whole
        return 0;
    }
    double alpha = 0;
    if (slqpLSmodelBacktrack(vc, mdl, aw.merit.modelZero, aw.iter.cauchyFactor, aw.merit.lpStepScale, dLP, nullptr,
                             &alpha, &aw.merit.modelQuad) != 0)
        return 1;
    aw.merit.cauchyLen = alpha;
    aw.merit.modelLinCauchy = aw.merit.modelLin;
    return 0;
}

}  // namespace

int slqpNormalStep(VR_context *vc, int32_t n, int32_t W, int32_t m, double ratio, double Delta, const double *c,
                   double *dN, const int32_t *conWs, const int32_t *varWs, const double *lower, const double *upper,
                   const double *x, double *norm, int skipLp, double *rhs)
{
    workingSetRhs(n, m, W, c, x, lower, upper, conWs, varWs, rhs);
    const int rc = minNormSolve(vc, n, W, rhs, dN);
    if (rc != 0) return rc;
    double len = norm2(n, dN);
    if (len > 0) {
        const double t = std::min(1.0, ratio * Delta / len);
        if (t < 1) {
            scale(n, t, dN);
            len = norm2(n, dN);
        }
    }
    if (skipLp) {
        // Crossover takes no LP step, so nothing else keeps d_N within the
        // bounds.
        double t = 1;
        for (int32_t j = 0; j < n; ++j) {
            if (dN[j] > 0)
                t = std::min(t, (upper[j] - x[j]) / dN[j]);
            else if (dN[j] < 0)
                t = std::min(t, (lower[j] - x[j]) / dN[j]);
        }
        if (t >= 0 && t < 1) {
            scale(n, t, dN);
            len = norm2(n, dN);
        }
    }
    *norm = len;
    asWork(vc).merit.normalNorm2 = len;
    return 0;
}

int slqpCauchyStep(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    const double nu = vc->merit_penalty;
    const double *dLP = w->lpSolution;
    if (vc->is_unconstrained && !w->eqpStep.sqpTry) {
        w->merit.cauchyLen = 0;
        w->merit.modelZero = w->merit.modelQuad = w->merit.modelLin = w->merit.modelLinCauchy = 0;
    } else if (w->iter.skipLp) {
        w->merit.cauchyLen = 0;
        w->merit.modelZero = w->merit.modelQuad = w->merit.modelLinCauchy = nu * w->merit.feas1;
    } else {
        w->merit.modelZero = nu * w->merit.feas1;
        w->iter.cauchyFactor = 0.1;
        const bool timed = vc->opt.debug == VR_DEBUG_PROBLEM && vc->timers != nullptr;
        if (timed) startTimer(vc->timers, kTimerModelSearch);
        const int rc = cauchyModel(vc, dLP);
        if (timed) stopTimer(vc->timers, kTimerModelSearch);
        if (rc != 0) return 1;
    }
    const double alpha = w->merit.cauchyLen;
    // A zero length gives a zero step whatever the LP solution holds.
    for (int32_t j = 0; j < n; ++j) w->dCauchy[j] = alpha == 0 ? 0.0 : alpha * dLP[j];
    w->merit.cauchyInf = alpha * w->merit.lpStepInf;
    return 0;
}

int slqpSOCstep(VR_context *vc, int32_t n, int32_t m, int32_t W, const double *xTrial, const double *cTrial,
                const double *lower, const double *upper, double *rhs, double *s)
{
    workingSetRhs(n, m, W, cTrial, xTrial, lower, upper, vc->act_row_ws, vc->act_var_ws, rhs);
    auto &aw = asWork(vc);
    if (vc->linsolver_used != VR_LINSOLVER_DENSEQR && aw.eqpStep.sqpTry && aw.eqpStep.used) {
        // The pass solved the EQP directly: the correction keeps the
        // stationarity of its QP, with the KKT system factored for it.
        ActiveWork *w = activeWork(vc);
        const AsModel mdl = slqpModelAtIterate(vc);
        if (slqpComputeHv(vc, VRN_STATE_EVAL_HV, n, mdl.nnzH, mdl.hValues, mdl.hIdx1, mdl.hStart, mdl.hIdx2, mdl.x,
                          mdl.lambda, w->dEqp, rhs) != 0)
            return 1;
        const double *gEqp = asEqpWork(vc)->gEqp;
        for (int32_t j = 0; j < n; ++j) rhs[j] = -(rhs[j] + gEqp[j]);
        const int rc = slqpKKTsolve(vc, rhs, 0, 0);
        if (rc != 0) return rc;
        if (n > 0) std::copy_n(rhs, n, s);  // n > 0 spares the optimiser a size it cannot bound
    } else if (aw.shape.misqp && vc->pre_var_work_b && vc->pre_num_var_info_b + vc->pre_num_var_info_c > 0) {
        const int rc = continuousCorrection(vc, n, W, rhs, s);
        if (rc != 0) return rc;
    } else {
        const int rc = minNormSolve(vc, n, W, rhs, s);
        if (rc != 0) return rc;
    }
    if (aw.shape.misqp && vc->pre_var_work_b) {
        for (int32_t j = 0; j < n; ++j)
            if (vc->pre_var_work_b[j] == 1 || vc->pre_var_work_b[j] == 2) s[j] = 0;
    }
    double t = 1;
    for (int32_t j = 0; j < n; ++j) {
        if (s[j] > 0)
            t = std::min(t, std::max(0.0, (upper[j] - xTrial[j]) / s[j]));
        else if (s[j] < 0)
            t = std::min(t, std::max(0.0, (lower[j] - xTrial[j]) / s[j]));
    }
    if (t < 1) scale(n, t, s);
    return 0;
}

void slqpTotalStep(VR_context *, int32_t n, const double *x, const double *dEqp, double *d, const double *dN,
                   double alpha, const double *dC, const double *seg, int skipLp, const double *lower,
                   const double *upper)
{
    if (skipLp) {
        for (int32_t j = 0; j < n; ++j) d[j] = alpha * (dEqp[j] + dN[j]);
        return;
    }
    for (int32_t j = 0; j < n; ++j)
        d[j] = dC[j] + std::max(std::min(alpha * seg[j], upper[j] - x[j] - dC[j]), lower[j] - x[j] - dC[j]);
}

void updatedelta(VR_context *vc, int32_t, bool accepted, int skipLp, double rho, double norm2D, double normInfD,
                 double normDC, double alphaC, double normDI, double *DeltaLP, double *Delta, double *DeltaI)
{
    auto &aw = asWork(vc);
    const bool misqp = aw.shape.misqp != 0;
    const double s = misqp ? normInfD : norm2D;
    if (!accepted) {
        *Delta = 0.5 * std::min(*Delta, s);
        if (misqp) *DeltaI = std::floor(0.5 * std::min(*DeltaI, normDI));
        *DeltaLP = std::max(std::min(*DeltaLP, 0.5 * normInfD), 0.1 * *DeltaLP);
        return;
    }
    if (aw.merit.sqpPass && !misqp) {
        *Delta = 2 * s;
    } else if (rho >= 0.9) {
        *Delta = std::max(*Delta, 7 * s);
        if (misqp) *DeltaI = std::max(*DeltaI, 7 * normDI);
    } else if (rho >= 0.3) {
        *Delta = std::max(*Delta, 2 * s);
        if (misqp) *DeltaI = std::max(*DeltaI, 2 * normDI);
    }
    *Delta = std::min(*Delta, DBL_MAX);
    if (misqp) *DeltaI = std::max(1.0, std::min(std::floor(*DeltaI), DBL_MAX));
    const double r = std::max(1.2 * std::max(normInfD, normDC), 0.1 * *DeltaLP);
    *DeltaLP = alphaC < 1 && !skipLp ? std::min(r, *DeltaLP) : std::min(r, 7 * *DeltaLP);
}
