// The augmented system of the working set (see as_augsys.h).
#include "active/as_augsys.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "active/active_work.h"
#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys.h"
#include "linalg/sparse_products.h"

namespace {

template <class T>
void grow(VR_context *vc, T *&p, int64_t count)
{
    void *raw = p;
    vrn_malloc(vc, &raw, std::max<int64_t>(count, 1) * static_cast<int64_t>(sizeof(T)));
    p = static_cast<T *>(raw);
}

template <class T>
void release(T *&p)
{
    void *raw = p;
    vrn_free(&raw);
    p = nullptr;
}

AsAugSystem *augOf(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    if (!w) {
        vrnMallocForActive(vc, 0, 0);
        w = activeWork(vc);
    }
    if (!w->aug) {
        void *raw = nullptr;
        vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(AsAugSystem)));
        w->aug = new (raw) AsAugSystem();
    }
    return w->aug;
}

VrnLinsysMatrix matrixOf(const AsAugSystem &a)
{
    VrnLinsysMatrix m;
    m.n = a.N;
    m.numPrimal = a.n;
    m.nnz = a.nnz;
    m.rowStart = a.rowStart;
    m.cols = a.cols;
    m.rows = a.rows;
    m.values = a.values;
    return m;
}

// Fills the upper triangle by rows from the working-set matrix the last
// form read, with -delta on the multiplier block.
void fill(VR_context *vc, AsAugSystem &a, double delta)
{
    const int32_t n = a.n, N = a.N;
    // Entries per row: 1 (diagonal) plus the A_W^T entries of variable j.
    for (int32_t i = 0; i <= N; ++i) a.rowStart[i] = 0;
    for (int64_t k = 0; k < a.wsNnz; ++k) ++a.rowStart[a.wsCols[k]];
    int64_t pos = 1;
    for (int32_t i = 0; i < N; ++i) {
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
        const int64_t p = static_cast<int64_t>(a.accum[j]);
        a.accum[j] += 1.0;
        a.rows[p] = j + 1;
        a.cols[p] = n + a.wsRows[k];
        a.values[p] = a.wsValues[k];
    }
    a.nnz = pos - 1;
    vc->s.aug_regvalue = delta;
}

// Analysis and factorisation of the current values; whether K is singular.
int analyseAndFactor(VR_context *vc, AsAugSystem &a, bool *singular)
{
    const VrnLinsysMatrix m = matrixOf(a);
    int rc = vrnLinsysInit(vc, a.solver, m);
    if (rc == VRN_LS_OK) rc = vrnLinsysAnalyse(vc, a.solver, m);
    if (rc == VRN_LS_OK) rc = vrnLinsysFactor(vc, a.solver, m, a.N + 1);
    if (rc < 0) return rc;
    const VrnLinsysFactorInfo &info = vrnLinsysInfo(a.solver);
    *singular = info.singular || info.pivotFailure || !info.valid;
    return 0;
}

double norm2(const double *v, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += v[i] * v[i];
    return std::sqrt(s);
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
    a->~AsAugSystem();
    void *raw = a;
    vrn_free(&raw);
}

double slqpAUGregValue(VR_context *vc)
{
    if (vc->s.regularize_aug <= 2 && !vc->s.aug_reform) return 0.0;
    double t = 1e-8 * std::max(vc->feas_error, vc->opt_error);
    if (vc->num_bar_iters == 0 && t <= 1e-15) t = 1e-8;
    return std::min(t, 1e-8);
}

void slqpAUGform(VR_context *vc, int32_t n, int32_t W, int64_t wsNnz, const double *wsValues, const int32_t *wsRows,
                 const int32_t *wsCols)
{
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) return;
    AsAugSystem &a = *augOf(vc);
    a.n = n;
    a.W = W;
    a.N = n + W;
    a.wsNnz = wsNnz;
    a.wsValues = wsValues;
    a.wsRows = wsRows;
    a.wsCols = wsCols;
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

int slqpAUGfactor(VR_context *vc)
{
    AsAugSystem &a = *augOf(vc);
    const int32_t code = vc->s.act_linsolver == VR_LINSOLVER_INTERNAL ? VR_LINSOLVER_MA27 : vc->s.act_linsolver;
    if (!a.solver || a.solverCode != code) {
        vrnLinsysDestroy(vc, &a.solver);
        VrnLinsysSettings s;
        s.linsysID = 0;
        s.pivotTol = std::max(vc->opt.linsolver_pivottol, 2.220446049250313e-16);
        const int rc = vrnLinsysConstruct(vc, code, s, &a.solver);
        if (rc != VRN_LS_OK) return rc < 0 ? rc : VR_RC_LINEAR_SOLVER_ERR;
        a.solverCode = code;
    }
    bool singular = false;
    int rc = analyseAndFactor(vc, a, &singular);
    if (rc != 0) return rc;
    if (singular && vc->s.regularize_aug <= 2) {
        vc->s.regularize_aug += 1;
        vc->s.aug_reform = 1;
        if (vrnLinsysPivotThreshold(a.solver) <= 0.0) vrnLinsysSetPivotThreshold(a.solver, 1e-15);
        fill(vc, a, slqpAUGregValue(vc));
        vc->s.aug_reform = 0;
        vrnLinsysInvalidate(a.solver);
        rc = analyseAndFactor(vc, a, &singular);
    }
    return rc;
}

int slqpAUGsolve(VR_context *vc, double *rhs, int maxRefine, int /*tag*/)
{
    AsAugSystem &a = *augOf(vc);
    const int32_t N = a.N;
    const VrnLinsysMatrix m = matrixOf(a);
    double r0 = 1.0, best = 1e20;
    if (maxRefine >= 1) {
        r0 = std::max(1.0, norm2(rhs, N));
        std::copy(rhs, rhs + N, a.saved);
    }
    for (int step = 0;; ++step) {
        const int rc = vrnLinsysSolve(vc, a.solver, m, rhs);
        if (rc != VRN_LS_OK) return rc < 0 ? rc : VR_RC_LINEAR_SOLVER_ERR;
        if (maxRefine < 1) return 0;
        for (int32_t i = 0; i < N; ++i) a.accum[i] = step == 0 ? rhs[i] : a.accum[i] + rhs[i];
        // r = b - K x, written into rhs for the next correction.
        multiplyHv(vc, 1, N, a.nnz, a.values, a.rows, a.cols, a.accum, a.resid);
        for (int32_t i = 0; i < N; ++i) rhs[i] = a.saved[i] - a.resid[i];
        const double rel = norm2(rhs, N) / r0;
        if (rel <= 1e-6) {
            std::copy(a.accum, a.accum + N, rhs);
            return 0;
        }
        if (step == 0 || rel < best) {
            best = rel;
            std::copy(a.accum, a.accum + N, a.best);
        }
        if (step >= maxRefine) {
            std::copy(a.best, a.best + N, rhs);
            return 0;
        }
    }
}
