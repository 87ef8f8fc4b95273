// The equality-constrained QP step (see as_eqp.h).
#include "active/as_eqp.h"

#include <algorithm>
#include <cmath>

#include "active/active_work.h"
#include "active/as_arrays.h"
#include "active/as_augsys.h"
#include "active/as_eval.h"
#include "active/as_kkt.h"
#include "core/context.h"
#include "core/output.h"
#include "core/time_limit.h"
#include "factor/linsys.h"
#include "linalg/barrier_vec.h"
#include "linalg/qr_object.h"
#include "linalg/sparse_products.h"

namespace {

using asarrays::grow;
using asarrays::release;

constexpr int kShiftAttempts = 6;
constexpr double kShiftFirst = 1e-4;                         // first nonzero shift without a remembered one
constexpr double kShiftTiny = 1e-15;                         // a remembered shift at or below counts as none
constexpr double kShiftFromKept = 0.4;                       // first nonzero shift: this share of the remembered one
constexpr double kShiftGrowFresh = 100.0;                    // growth without a remembered shift
constexpr double kShiftGrowKept = 8.0;                       // growth from a remembered shift
constexpr double kBlockingFraction = 2.220446049250313e-14;  // 100 machine epsilons

// Everything the conjugate gradient's operations need.
struct EqpContext {
    VR_context *vc;
    ActiveWork *w;
    AsEqpWork *e;
    int32_t n, W;
    bool qr;
};

int hvAtIterate(void *ctx, const double *p, double *out)
{
    auto *c = static_cast<EqpContext *>(ctx);
    VR_context *vc = c->vc;
    return slqpComputeHv(vc, VRN_STATE_EVAL_HV, c->n, vc->pre_hess_nnz, vc->pre_hess_values, vc->pre_hess_index_vars1,
                         nullptr, vc->pre_hess_index_vars2, vc->act_state_vec, c->w->cgB1, p, out);
}

// [I A^T; A -delta I] [g; v] = [rv; rw]: the augmented system, or with the
// dense QR factors of A_W^T: g = P rv + the minimum-norm solution of A g = rw,
// v the least-squares multipliers of rv - g.
int augSolve(void *ctx, const double *rv, const double *rw, double *g, double *v)
{
    auto *c = static_cast<EqpContext *>(ctx);
    const int32_t n = c->n, W = c->W;
    double *rhs = c->e->rhs;
    if (!c->qr) {
        std::copy(rv, rv + n, rhs);
        std::copy(rw, rw + W, rhs + n);
        if (slqpAUGsolve(c->vc, rhs, 0, 1) != 0) return 1;
        std::copy(rhs, rhs + n, g);
        std::copy(rhs + n, rhs + n + W, v);
        return 0;
    }
    AsAugSystem &a = *c->w->aug;
    QRprojection(c->vc, n, W, a.qrRank, a.qrA, a.qrQ, n, a.qrJpvt, a.qrTau, a.qrWork, a.qrLwork, rv, g);
    QRminNormSolve(c->vc, n, W, a.qrRank, a.qrA, a.qrQ, n, a.qrPerm, a.qrTau, a.qrWork, a.qrLwork, rw, rhs);
    for (int32_t j = 0; j < n; ++j) {
        g[j] += rhs[j];
        rhs[j] = rv[j] - g[j];
    }
    return QRleastSquaresSolve(c->vc, n, W, a.qrRank, a.qrA, n, a.qrJpvt, a.qrTau, a.qrWork, a.qrLwork, rhs, v) < 0 ? 1
                                                                                                                    : 0;
}

void mulA(void *ctx, const double *x, double *y)
{
    auto *c = static_cast<EqpContext *>(ctx);
    multiplyAv(c->vc, 1, c->n, c->W, asWork(c->vc).ws.entries, c->w->wsValues, c->w->wsRows, c->w->wsCols, x, y);
}

void mulAT(void *ctx, const double *v, double *y)
{
    auto *c = static_cast<EqpContext *>(ctx);
    multiplyATv(c->vc, 1, c->n, c->W, asWork(c->vc).ws.entries, c->w->wsValues, c->w->wsRows, c->w->wsCols, v, y);
}

bool timeUp(void *ctx) { return vrnSolveTimeUp(static_cast<EqpContext *>(ctx)->vc); }

void debugLine(void *ctx, const char *text) { vrn_printf(static_cast<EqpContext *>(ctx)->vc, "%s", text); }

// Working-set rows that are AS rows, E + I (the bounds follow them).
int32_t rowsInWorkingSet(const VR_context *vc) { return vc->act_lp_stats[1] + vc->print_i3; }

// The KKT right-hand side: -g_E, then the working-set residuals when the
// working set was taken as given (crossover), else zeros.
void kktRhs(VR_context *vc, const double *gEqp, int32_t n, int32_t W, double *rhs)
{
    for (int32_t j = 0; j < n; ++j) rhs[j] = -gEqp[j];
    std::fill(rhs + n, rhs + n + W, 0.0);
    if (!asWork(vc).iter.skipLp) return;
    for (int32_t r = 0; r < vc->act_num_rows; ++r)
        if (vc->act_row_ws[r] != 0) rhs[n + vc->act_row_ws[r] - 1] = -vc->act_b4[r];
    int32_t k = n + rowsInWorkingSet(vc);
    const double *x = vc->act_state_vec;
    for (int32_t j = 0; j < n && k < n + W; ++j) {
        const int32_t f = vc->act_var_ws[j];
        if (f == 0) continue;
        rhs[k++] = f < 0 ? vc->pre_var_lobnds[j] - x[j] : x[j] - vc->pre_var_upbnds[j];
    }
}

// The shift of attempt i after the shift s of attempt i - 1.
double nextShift(int i, double s, double kept)
{
    const bool fresh = kept <= kShiftTiny;
    if (i == 0) return 0.0;
    if (i == 1) return fresh ? kShiftFirst : std::max(kShiftTiny, kShiftFromKept * kept);
    return s * (fresh ? kShiftGrowFresh : kShiftGrowKept);
}

// 0: step and raw multipliers computed; 1: stop; 2: no shift gave the
// right inertia (eqpStep.fail).
int directSolve(VR_context *vc, ActiveWork *w, AsEqpWork *e, const double *gEqp, int32_t n, int32_t W)
{
    auto &aw = asWork(vc);
    aw.eqpStep.fail = 0;
    const double kept = aw.eqpStep.shiftKept;
    double s = 0.0;
    bool accepted = false;
    for (int i = 0; i < kShiftAttempts && !accepted; ++i) {
        s = nextShift(i, s, kept);
        aw.eqpStep.shift = s;
        slqpKKTform(vc, 0, 0, s);
        const int neg = slqpKKTfactor(vc);
        if (neg < 0) {
            vc->s.return_code = neg;
            return 1;
        }
        // W negative eigenvalues belong to the multiplier block; more means
        // H + s I is indefinite on the null space of A_W.
        accepted = slqpKKTsystem(vc)->valid && neg <= W;
    }
    aw.eqpStep.shiftKept = s;
    if (!accepted) {
        aw.eqpStep.fail = 1;
        return 2;
    }
    kktRhs(vc, gEqp, n, W, e->rhs);
    const int rc = slqpKKTsolve(vc, e->rhs, 0, 1);
    if (rc != 0) {
        vc->s.return_code = rc;
        return 1;
    }
    std::copy(e->rhs, e->rhs + n, w->dEqp);
    std::copy(e->rhs + n, e->rhs + n + W, e->rawMult);
    return 0;
}

// 0: step computed; 1: stop.
int cgSolve(VR_context *vc, ActiveWork *w, AsEqpWork *e, const double *gEqp, double radius, int32_t n, int32_t W)
{
    EqpContext ctx{vc, w, e, n, W, vc->linsolver_used == VR_LINSOLVER_DENSEQR};
    PcgOps ops;
    ops.ctx = &ctx;
    ops.hv = hvAtIterate;
    ops.augSolve = augSolve;
    ops.mulA = mulA;
    ops.mulAT = mulAT;
    ops.timeUp = timeUp;
    if (vc->opt.debug == VR_DEBUG_PROBLEM) ops.debugLine = debugLine;
    std::fill(e->rowNorms2, e->rowNorms2 + W, 0.0);
    auto &aw = asWork(vc);
    for (int64_t k = 0; k < aw.ws.entries; ++k) e->rowNorms2[w->wsRows[k] - 1] += w->wsValues[k] * w->wsValues[k];
    PcgSettings s;
    s.n = n;
    s.m = W;
    s.limit = pcgIterationLimit(vc->algorithm_used == VR_ALG_BAR_DIRECT, vc->convexity == 1, vc->opt.cg_maxit, n, W);
    s.stoptol = vc->opt.cg_stoptol;
    s.rowNorms2 = e->rowNorms2;
    // A poor projection asks for a more accurate factor while the pivot
    // threshold can still be raised.
    const VrnLinsys *solver = w->aug != nullptr ? w->aug->solver : nullptr;
    s.pivotAdjustable = (solver != nullptr ? vrnLinsysPivotThreshold(solver) : vc->opt.linsolver_pivottol) <= 0.5;
    PcgWork wk{e->cgVec[0], e->cgVec[1], e->cgVec[2], e->cgVec[3], e->cgVec[4],
               e->cgVec[5], e->cgVec[6], e->cgRow[0], e->cgRow[1], e->cgRow[2]};
    const int rc = projectedCG(ops, s, wk, gEqp, nullptr, radius * radius, w->dEqp, e->rawMult, e->cg);
    aw.eqpStep.cgIters = e->cg.iter;
    aw.eqpStep.cgStatus = e->cg.status;
    if (e->cg.needRefactor) aw.sys.augFirstFactor = 1;
    if (rc == PCG_TIME_UP) {
        vc->s.return_code = vc->s.obj_term_active ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
        return 1;
    }
    if (rc != PCG_OK) return 1;
    if (W == 0) return 0;
    // The run keeps only the multipliers of its last projected increment:
    // those of the step are the least-squares ones of -(g_E + H d).
    if (hvAtIterate(&ctx, w->dEqp, e->hd) != 0) return 1;
    for (int32_t j = 0; j < n; ++j) e->hd[j] = -(gEqp[j] + e->hd[j]);
    std::fill(e->cgRow[2], e->cgRow[2] + W, 0.0);
    if (augSolve(&ctx, e->hd, e->cgRow[2], e->cgVec[1], e->rawMult) != 0) std::fill(e->rawMult, e->rawMult + W, 0.0);
    return 0;
}

// EQP multipliers from the raw ones (working-set order, sign of the solve).
void finishMultipliers(VR_context *vc, AsEqpWork *e, int32_t n)
{
    const int32_t m = vc->act_num_rows, nE = vc->act_num_rows - asWork(vc).shape.ineqRows;
    const double tol = vc->opt.opttol;
    for (int32_t r = 0; r < m; ++r) {
        const int32_t pos = vc->act_row_ws[r];
        double y = pos != 0 ? -e->rawMult[pos - 1] : 0.0;
        if (r >= nE && y < -tol) y = 0.0;
        e->lambda[r] = y;
    }
    int32_t k = rowsInWorkingSet(vc);
    for (int32_t j = 0; j < n; ++j) {
        const int32_t f = vc->act_var_ws[j];
        double y = 0.0;
        if (f != 0) {
            y = -e->rawMult[k++];
            if (y < -tol && f != -2 && f != 2) y = 0.0;
        }
        e->lambda[m + j] = y;
    }
}

}  // namespace

AsEqpWork *asEqpWork(VR_context *vc)
{
    AsEqpWork &e = *asarrays::recordOf(vc, &ActiveWork::eqp);
    const int64_t n = vc->pre_num_vars, m = vc->act_num_rows;
    if (n > e.capN || m > e.capM) {
        const int64_t N = std::max(n, e.capN), M = std::max(m, e.capM);
        for (double **p : {&e.gEqp, &e.rawMult, &e.rowNorms2, &e.hd}) grow(vc, *p, N);
        for (double *&p : e.cgVec) grow(vc, p, N);
        for (double *&p : e.cgRow) grow(vc, p, N);
        grow(vc, e.rhs, 2 * N);
        grow(vc, e.block, N);
        grow(vc, e.lambda, M + N);
        e.capN = N;
        e.capM = M;
    }
    return &e;
}

void asEqpWorkDestroy(VR_context * /*vc*/, AsEqpWork **eqp)
{
    AsEqpWork *e = *eqp;
    *eqp = nullptr;
    if (!e) return;
    for (double **p : {&e->gEqp, &e->rhs, &e->rawMult, &e->lambda, &e->rowNorms2, &e->hd}) release(*p);
    for (double *&p : e->cgVec) release(p);
    for (double *&p : e->cgRow) release(p);
    release(e->block);
    e->~AsEqpWork();
    void *raw = e;
    vrn_free(&raw);
}

int slqpFormGeqp(VR_context *vc, int32_t n, int64_t nnzH, const double *hValues, const int32_t *hIdx1,
                 const int64_t *hStart, const int32_t *hIdx2, const double *v, const double *g, double *out)
{
    if (slqpComputeHv(vc, VRN_STATE_EVAL_HV, n, nnzH, hValues, hIdx1, hStart, hIdx2, vc->act_state_vec,
                      activeWork(vc)->cgB1, v, out) != 0)
        return 1;
    for (int32_t j = 0; j < n; ++j) out[j] += g[j];
    return 0;
}

int EQPsolve(VR_context *vc, const double *gEqp, double radius, double *stepNorm)
{
    AsEqpWork *e = asEqpWork(vc);
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars, W = vc->act_lp_stats[0];
    *stepNorm = 0.0;
    // The debug table shows the tolerance and the outcome of the last solve
    // (0 step, 1 stop, 2 no step); the direct solve has no tolerance.
    w->dbg.eqpTol = 0.0;
    // With the dense QR solver no KKT matrix exists: the conjugate gradient
    // on the QR projections stands in for the direct solve.
    if (w->eqpStep.sqpTry && vc->linsolver_used != VR_LINSOLVER_DENSEQR) {
        const int rc = directSolve(vc, w, e, gEqp, n, W);
        w->dbg.eqpStatus = rc;
        if (rc == 1) return 1;
        if (rc == 2) {
            std::fill(w->dEqp, w->dEqp + n, 0.0);
            return 0;
        }
    } else {
        const int rc = cgSolve(vc, w, e, gEqp, radius, n, W);
        w->dbg.eqpTol = e->cg.stopTol;
        w->dbg.eqpStatus = rc;
        if (rc != 0) return 1;
    }
    w->stats.eqpSolves += 1;
    *stepNorm = barrierNorm2(w->dEqp, n);
    finishMultipliers(vc, e, n);
    return 0;
}

void EQPtruncateStep(VR_context *vc, int32_t n, const double *dC, const double *seg, const double *x, const double *lb,
                     const double *ub, double *tau, const int32_t *varWs, int enabled)
{
    *tau = 1.0;
    if (!enabled) return;
    int32_t *block = asEqpWork(vc)->block;
    const double tol = asWork(vc).ws.violTol;
    for (int32_t j = 0; j < n; ++j) {
        block[j] = 0;
        if (varWs[j] != 0) continue;
        const double at = x[j] + dC[j];
        double t = 1.0;
        if (seg[j] > 0.0 && at + seg[j] > ub[j] + tol) {
            t = std::max(0.0, (ub[j] - at) / seg[j]);
            if (t < kBlockingFraction) block[j] = 1;
        } else if (seg[j] < 0.0 && at + seg[j] < lb[j] - tol) {
            t = std::max(0.0, (lb[j] - at) / seg[j]);
            if (t < kBlockingFraction) block[j] = -1;
        }
        *tau = std::min(*tau, t);
    }
}

int determineNewViolations(VR_context *vc, const double * /*dC*/, const double *dSeg, const double *w,
                           const double *linC, double *linW, double *aDseg, int32_t *newFlags, double *maxViol,
                           double *stepLimit)
{
    const ActiveWork *aw = activeWork(vc);
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows, nE = vc->act_num_rows - asWork(vc).shape.ineqRows;
    const int64_t nnz = asWork(vc).shape.jacEntriesUsed;
    multiplyAv(vc, 1, n, m, nnz, aw->aValues, aw->aRows, aw->aCols, w, linW);
    multiplyAv(vc, 1, n, m, nnz, aw->aValues, aw->aRows, aw->aCols, dSeg, aDseg);
    const double tol = asWork(vc).ws.violTol;
    *maxViol = 0.0;
    *stepLimit = 1.0;
    int count = 0;
    for (int32_t r = 0; r < m; ++r) {
        linW[r] += vc->act_b4[r];
        newFlags[r] = 0;
        if (vc->act_row_ws[r] != 0 || aw->violSet[r] != 0) continue;
        const bool equality = r < nE;
        const double viol = equality ? std::fabs(linW[r]) : -linW[r];
        if (viol <= tol) continue;
        newFlags[r] = 1;
        ++count;
        *maxViol = std::max(*maxViol, viol);
        if (!equality && aDseg[r] < 0.0) *stepLimit = std::min(*stepLimit, linC[r] > 0.0 ? -linC[r] / aDseg[r] : 0.0);
    }
    *stepLimit = std::max(*stepLimit, 0.0);
    return count;
}
