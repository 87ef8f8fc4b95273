// The augmented system of the working set (see as_augsys.h).
#include "active/as_augsys.h"

#include <algorithm>
#include <cmath>

#include "active/active_work.h"
#include "active/as_arrays.h"
#include "active/as_debug.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/timers.h"
#include "factor/linsys.h"
#include "linalg/qr_object.h"
#include "linalg/sparse_products.h"

namespace {

using asarrays::grow;
using asarrays::matrixOf;
using asarrays::release;

// Builds, factors and solves the augmented matrix of the current working set, and supplies the
// factor and refined-solve helpers shared with the KKT system. One record, made on first use,
// carries the state from step to step, so the order is form, factor, solve. slqpAUGform notes the
// working set and fills the triangle, slqpAUGfactor factors it and refills it with regularisation
// if it proves singular, and slqpAUGsolve refines against the same triangle. With the dense QR
// solver the form only notes the working set, slqpFactorJac factors it and slqpQRleastSquares uses
// those factors.
AsAugSystem *augOf(VR_context *vc) { return asarrays::recordOf(vc, &ActiveWork::aug); }

// Fills the upper triangle by rows from the working-set matrix the last
// form read, with -delta on the multiplier block.
void fill(VR_context *vc, AsAugSystem &a, double delta)
{
    const int32_t n = a.n, N = a.N;
    // Entries per row: 1 (diagonal) plus the A_W^T entries of variable j.
    for (int32_t i = 0; i <= N; ++i) a.rowStart[i] = 0;
    for (int64_t k = 0; k < a.wsNnz; ++k) ++a.rowStart[a.wsCols[k]];
    // Positions are one-based. With n = 2, W = 1 and one entry for each variable, the counts 1 and
    // 1 in rowStart[1..2] become the starts 1, 3, 5 and the end 6, so nnz is 5 = N + wsNnz.
    int64_t pos = 1;
    for (int32_t i = 0; i < N; ++i) {
        // The count of row i sits one slot higher, in rowStart[i + 1], and is read here before the
        // next pass overwrites that slot with a start, so the loop must run upwards.
        const int64_t extra = i < n ? a.rowStart[i + 1] : 0;
        a.rowStart[i] = pos;
        pos += 1 + extra;
    }
    a.rowStart[N] = pos;
    // Diagonal first in each row, then the working-set entries in their order.
    for (int32_t i = 0; i < N; ++i) {
        const int64_t p = a.rowStart[i] - 1;
        a.rows[p] = i + 1;
        a.cols[p] = i + 1;
        a.values[p] = i < n ? 1.0 : -delta;
    }
    // A cursor per variable row (the slot after its diagonal), kept in accum.
    for (int32_t j = 0; j < n; ++j) a.accum[j] = static_cast<double>(a.rowStart[j]);
    for (int64_t k = 0; k < a.wsNnz; ++k) {
        const int32_t j = a.wsCols[k] - 1;
        // The one-based start of row j is also the zero-based index just past its diagonal, so the
        // cursor needs no offset. A double holds these integers exactly up to 2^53.
        const int64_t p = static_cast<int64_t>(a.accum[j]);
        a.accum[j] += 1.0;
        a.rows[p] = j + 1;
        a.cols[p] = n + a.wsRows[k];
        a.values[p] = a.wsValues[k];
    }
    a.nnz = pos - 1;
    asWork(vc).sys.augRegValue = delta;
}

}  // namespace

void asAugSystemDestroy(VR_context *vc, AsAugSystem **aug)
{
    AsAugSystem *a = *aug;
    *aug = nullptr;
    if (!a) return;
    vrnLinsysDestroy(vc, &a->solver);
    release(a->rowStart);
    release(a->rows);
    release(a->cols);
    release(a->values);
    release(a->saved);
    release(a->accum);
    release(a->best);
    release(a->resid);
    release(a->qrA);
    release(a->qrQ);
    release(a->qrTau);
    release(a->qrWork);
    release(a->qrJpvt);
    release(a->qrPerm);
    // recordOf built the record by placement new in a vrn_malloc block, so it takes an explicit
    // destructor call and vrn_free instead of delete.
    a->~AsAugSystem();
    void *raw = a;
    vrn_free(&raw);
}

double slqpAUGregValue(VR_context *vc)
{
    auto &aw = asWork(vc);
    // Counts 0 to 2 give 0 unless augReform is set; from 3 on, each form carries delta from the
    // start.
    if (aw.sys.augRegularizations <= 2 && !aw.sys.augReform) return 0.0;
    const double delta = slqpRegularisation(vc);
    slqpDebugPrintf(vc, "*** AUG regvalue = %e\n", delta);
    return delta;
}

double slqpRegularisation(VR_context *vc)
{
    double t = 1e-8 * std::max(vc->feas_error, vc->opt_error);
    // Errors 0.5 and 0.001 give 5e-9, and errors above 1 are capped at 1e-8. While num_bar_iters
    // is 0, errors of 1e-8 would give 1e-16, which is replaced by 1e-8; later on, two zero errors
    // do give 0.
    if (vc->num_bar_iters == 0 && t <= 1e-15) t = 1e-8;
    return std::min(t, 1e-8);
}

// Keeps the three array pointers without copying, so the caller's arrays must stay valid and
// unchanged until the factorisation is done: slqpAUGfactor may read them again for the regularised
// refill, and slqpFactorJac builds its dense matrix from them.
void slqpAUGform(VR_context *vc, int32_t n, int32_t W, int64_t wsNnz, const double *wsValues, const int32_t *wsRows,
                 const int32_t *wsCols)
{
    AsAugSystem &a = *augOf(vc);
    a.n = n;
    a.W = W;
    a.N = n + W;
    a.wsNnz = wsNnz;
    a.wsValues = wsValues;
    a.wsRows = wsRows;
    a.wsCols = wsCols;
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) return;
    const int64_t nnz = a.N + wsNnz;
    if (nnz > a.capNnz) {
        grow(vc, a.rows, nnz);
        grow(vc, a.cols, nnz);
        grow(vc, a.values, nnz);
        a.capNnz = nnz;
    }
    if (a.N + 1 > a.capN) {
        grow(vc, a.rowStart, a.N + 1);
        for (double **v : {&a.saved, &a.accum, &a.best, &a.resid}) grow(vc, *v, a.N + 1);
        a.capN = a.N + 1;
    }
    fill(vc, a, slqpAUGregValue(vc));
}

int slqpFactorJac(VR_context *vc)
{
    AsAugSystem &a = *augOf(vc);
    auto &aw = asWork(vc);
    aw.shape.qrRank = 0;
    const int32_t n = a.n, W = a.W;
    if (W == 0) return 0;
    const int64_t sizeA = static_cast<int64_t>(n) * W, sizeQ = static_cast<int64_t>(n) * n;
    const int64_t lwork = std::max<int64_t>(
        {34 * static_cast<int64_t>(W) + 32, 32 * static_cast<int64_t>(n), 3 * static_cast<int64_t>(W) + 1});
    if (sizeA > a.qrCapA) {
        grow(vc, a.qrA, sizeA);
        a.qrCapA = sizeA;
    }
    if (sizeQ > a.qrCapQ) {
        grow(vc, a.qrQ, sizeQ);
        a.qrCapQ = sizeQ;
    }
    if (W > a.qrCapW) {
        grow(vc, a.qrJpvt, W);
        grow(vc, a.qrPerm, W);
        grow(vc, a.qrTau, W);
        a.qrCapW = W;
    }
    if (lwork > a.qrCapWork) {
        grow(vc, a.qrWork, lwork);
        a.qrCapWork = lwork;
    }
    a.qrLwork = static_cast<int32_t>(lwork);
    // A_W^T: working-set row r is column r, variable j row j.
    std::fill(a.qrA, a.qrA + sizeA, 0.0);
    for (int64_t k = 0; k < a.wsNnz; ++k)
        a.qrA[static_cast<int64_t>(a.wsRows[k] - 1) * n + (a.wsCols[k] - 1)] += a.wsValues[k];
    for (int32_t j = 0; j < W; ++j) a.qrJpvt[j] = 0;
    const double tol = std::min(1e-8, 1e-8 * std::max(vc->feas_error, vc->opt_error));
    int rank = 0;
    const int info = QRfactor(vc, n, W, a.qrA, a.qrQ, n, tol, a.qrJpvt, a.qrPerm, a.qrTau, &rank, a.qrWork, a.qrLwork);
    a.qrRank = rank;
    aw.shape.qrRank = rank;
    return info < 0 ? VR_RC_LINEAR_SOLVER_ERR : 0;
}

// Needs the factors, pivots and rank that slqpFactorJac left for the same working set. With an
// empty working set y is not written.
int slqpQRleastSquares(VR_context *vc, const double *g, double *y)
{
    AsAugSystem &a = *augOf(vc);
    if (a.W == 0) return 0;
    const int info =
        QRleastSquaresSolve(vc, a.n, a.W, a.qrRank, a.qrA, a.n, a.qrJpvt, a.qrTau, a.qrWork, a.qrLwork, g, y);
    return info < 0 ? VR_RC_LINEAR_SOLVER_ERR : 0;
}

int slqpAUGfactor(VR_context *vc)
{
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) return slqpFactorJac(vc);
    AsAugSystem &a = *augOf(vc);
    int rc = slqpLinsysEnsure(vc, 0, &a.solver, &a.solverCode);
    if (rc != 0) return rc;
    bool singular = false;
    const AsPhaseProfile profile{AS_PROF_AUG_ANALYSE, AS_PROF_AUG_FACTOR};
    rc = slqpLinsysFactor(vc, a.solver, matrixOf(a), &singular, &profile);
    if (rc != 0) return rc;
    auto &aw = asWork(vc);
    if (singular && aw.sys.augRegularizations <= 2) {
        aw.sys.augRegularizations += 1;
        // After the first or second singular matrix the count alone would still make
        // slqpAUGregValue return 0, so this flag forces delta for the refill. It is cleared right
        // after, and the next form starts with delta 0 again while the count is at most 2.
        aw.sys.augReform = 1;
        if (vrnLinsysPivotThreshold(a.solver) <= 0.0) vrnLinsysSetPivotThreshold(a.solver, 1e-15);
        slqpDebugPrintf(vc, "*** Singular AUG matrix: pivot = %e, regularize_aug = %d\n",
                        vrnLinsysPivotThreshold(a.solver), aw.sys.augRegularizations);
        fill(vc, a, slqpAUGregValue(vc));
        aw.sys.augReform = 0;
        vrnLinsysInvalidate(a.solver);
        rc = slqpLinsysFactor(vc, a.solver, matrixOf(a), &singular, &profile);
    }
    return rc;
}

int slqpAUGsolve(VR_context *vc, double *rhs, int maxRefine, int /*tag*/)
{
    AsAugSystem &a = *augOf(vc);
    return slqpRefinedSolve(vc, a.solver, matrixOf(a), AsRefineWork{a.saved, a.accum, a.best, a.resid}, rhs, maxRefine);
}

int slqpLinsysEnsure(VR_context *vc, int32_t linsysID, VrnLinsys **solver, int32_t *solverCode)
{
    auto &aw = asWork(vc);
    const int32_t code = aw.shape.linsolver == VR_LINSOLVER_INTERNAL ? VR_LINSOLVER_MA27 : aw.shape.linsolver;
    // A solver is kept only while the code is unchanged; another code destroys it and builds a new
    // one. solverCode is stored only after a successful construct.
    if (*solver && *solverCode == code) return 0;
    vrnLinsysDestroy(vc, solver);
    VrnLinsysSettings s;
    s.linsysID = linsysID;
    s.pivotTol = std::max(vc->opt.linsolver_pivottol, 2.220446049250313e-16);
    // PARDISO: pivot perturbation 1e-12 for both systems; only the KKT
    // system may run out of core.
    s.perturbExp = 12;
    s.outOfCore = linsysID == 1 ? vc->opt.linsolver_ooc : 0;
    // Analyses and factorisations feed the profile counters (debug 1).
    s.profiled = true;
    // The back end's raw status words go to the debug trace.
    s.rawCodes.nonzero = linsysID == 0 ? slqpAugRawCode : slqpKktRawCode;
    s.rawCodes.data = vc;
    const int rc = vrnLinsysConstruct(vc, code, s, solver);
    if (rc != VRN_LS_OK) return rc < 0 ? rc : VR_RC_LINEAR_SOLVER_ERR;
    *solverCode = code;
    return 0;
}

int slqpLinsysFactor(VR_context *vc, VrnLinsys *solver, const VrnLinsysMatrix &m, bool *singular,
                     const AsPhaseProfile *profile)
{
    // The phases are timed only when the profile is written (the linear
    // system counts them).
    const bool timed = profile != nullptr && vc->opt.debug == VR_DEBUG_PROBLEM && vc->timers != nullptr;
    int rc = vrnLinsysInit(vc, solver, m);
    if (rc == VRN_LS_OK) {
        if (timed) startTimer(vc->timers, profile->analyseSlot);
        rc = vrnLinsysAnalyse(vc, solver, m);
        if (timed) stopTimer(vc->timers, profile->analyseSlot);
    }
    // A positive code skips the remaining phases but is not returned as an error; the caller then
    // has only *singular to go by, read from the solver's info. On a negative code *singular keeps
    // its old value.
    if (rc == VRN_LS_OK) {
        if (timed) startTimer(vc->timers, profile->factorSlot);
        rc = vrnLinsysFactor(vc, solver, m, m.n + 1);
        if (timed) stopTimer(vc->timers, profile->factorSlot);
    }
    if (rc < 0) return rc;
    const VrnLinsysFactorInfo &info = vrnLinsysInfo(solver);
    // PARDISO reports a singular matrix through its perturbed pivots.
    *singular = info.singular || info.pivotFailure || !info.valid || info.perturbedPivots > 0;
    return 0;
}

namespace {

double norm2(const double *v, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += v[i] * v[i];
    return std::sqrt(s);
}

}  // namespace

int slqpRefinedSolve(VR_context *vc, VrnLinsys *solver, const VrnLinsysMatrix &m, const AsRefineWork &wk, double *rhs,
                     int maxRefine)
{
    const int32_t N = m.n;
    // r0 is at least 1, so a zero right-hand side cannot cause a division by zero: a norm of 200
    // accepts a residual up to 2e-4, a norm of 0.01 one up to 1e-6.
    double r0 = 1.0, best = 1e20;
    if (maxRefine >= 1) {
        r0 = std::max(1.0, norm2(rhs, N));
        std::copy(rhs, rhs + N, wk.saved);
    }
    // maxRefine counts the corrections after the first solve, so maxRefine = 2 allows three
    // solves.
    for (int step = 0;; ++step) {
        const int rc = vrnLinsysSolve(vc, solver, m, rhs);
        if (rc != VRN_LS_OK) return rc < 0 ? rc : VR_RC_LINEAR_SOLVER_ERR;
        // The callers read the step as it is: an entry a nearly singular
        // factor left undefined counts as 0.
        for (int32_t i = 0; i < N; ++i)
            if (!std::isfinite(rhs[i])) rhs[i] = 0.0;
        if (maxRefine < 1) return 0;
        // Step 0 assigns instead of adding because accum still holds old contents, such as the row
        // cursors of fill.
        for (int32_t i = 0; i < N; ++i) wk.accum[i] = step == 0 ? rhs[i] : wk.accum[i] + rhs[i];
        // r = b - K x, written into rhs for the next correction.
        multiplyHv(vc, 1, N, m.nnz, m.values, m.rows, m.cols, wk.accum, wk.resid);
        for (int32_t i = 0; i < N; ++i) rhs[i] = wk.saved[i] - wk.resid[i];
        const double rel = norm2(rhs, N) / r0;
        if (rel <= 1e-6) {
            std::copy(wk.accum, wk.accum + N, rhs);
            return 0;
        }
        // The first iterate is stored unconditionally, so wk.best is filled even if its residual
        // is 1e20 or more, or NaN.
        if (step == 0 || rel < best) {
            best = rel;
            std::copy(wk.accum, wk.accum + N, wk.best);
        }
        if (step >= maxRefine) {
            std::copy(wk.best, wk.best + N, rhs);
            return 0;
        }
    }
}
