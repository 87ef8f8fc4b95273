#include "interior/dense_qr_route.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "interior/augsys.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/kkt.h"
#include "interior/multipliers.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_factor.h"
#include "linalg/qr_object.h"
#include "vorano.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr int kOne = 1;
constexpr double kDOne = 1.0, kDZero = 0.0, kDMinusOne = -1.0;

BarrierDenseQr *partOf(const BarrierWork *w) { return w->denseQr; }

bool denseRoute(const VR_context *vc) { return vc->linsolver_used == VR_LINSOLVER_DENSEQR; }

// out = W v: the barrier Hessian at the iterate plus the shift, or v itself.
bool wTimes(VR_context *vc, BarrierWork *w, bool identity, double shift, const double *v, double *out)
{
    const int32_t dim = w->dim;
    if (identity) {
        std::copy(v, v + dim, out);
        return true;
    }
    std::fill(out, out + dim, 0.0);
    if (barrierComputeHv(vc, w, w->z, w->lambda, v, out) != 0) return false;
    if (shift != 0.0)
        for (int32_t j = 0; j < dim; ++j) out[j] += shift * v[j];
    return true;
}

// Column i of Z into col (the unit column without rows).
void zColumn(const BarrierWork *w, const BarrierDenseQr &d, int32_t i, double *col)
{
    const int32_t dim = w->dim;
    if (w->numConsTotal < 1) {
        std::fill(col, col + dim, 0.0);
        col[i] = 1.0;
        return;
    }
    const double *z = d.q + static_cast<int64_t>(dim) * (d.rank + i);
    std::copy(z, z + dim, col);
}

// out[0..nred) = Z^T v, or v itself without rows.
void zTransposeTimes(VR_context *vc, const BarrierWork *w, const BarrierDenseQr &d, const double *v, double *out)
{
    const int32_t dim = w->dim, nred = dim - d.rank;
    if (w->numConsTotal < 1) {
        std::copy(v, v + dim, out);
        return;
    }
    cdgemv(vc, 2, &dim, &nred, &kDOne, d.q + static_cast<int64_t>(dim) * d.rank, &dim, v, &kOne, &kDZero, out, &kOne);
}

// x += Z v, or x += v without rows.
void addZTimes(VR_context *vc, const BarrierWork *w, const BarrierDenseQr &d, const double *v, double *x)
{
    const int32_t dim = w->dim, nred = dim - d.rank;
    if (w->numConsTotal < 1) {
        for (int32_t j = 0; j < dim; ++j) x[j] += v[j];
        return;
    }
    cdgemv(vc, 1, &dim, &nred, &kDOne, d.q + static_cast<int64_t>(dim) * d.rank, &dim, v, &kOne, &kDOne, x, &kOne);
}

// The null-space solve of [W J^T; J 0] [x; l] = [rx; rc] (see the header).
// False when a Hessian product failed.
bool nullSpaceSolve(VR_context *vc, BarrierWork *w, bool identity, const double *rx, const double *rc, double *x,
                    double *l)
{
    BarrierDenseQr &d = *partOf(w);
    const int32_t dim = w->dim, M = w->numConsTotal, rho = M >= 1 ? d.rank : 0, nred = dim - rho;
    const double shift = identity ? 0.0 : d.shift;
    int info = 0;
    // Range part: J x_Y = rc on the independent rows, x_Y = Y R11^-T (P^T rc).
    std::fill(d.xy, d.xy + dim, 0.0);
    if (rho > 0) {
        for (int32_t i = 0; i < rho; ++i) d.t[i] = rc[d.jpvt[i] - 1];
        cdtrtrs(vc, 1, 2, 2, &rho, &kOne, d.jacT, &dim, d.t, &rho, &info);
        if (info != 0) return false;
        cdgemv(vc, 1, &dim, &rho, &kDOne, d.q, &dim, d.t, &kOne, &kDZero, d.xy, &kOne);
    }
    std::copy(d.xy, d.xy + dim, x);
    // Null-space part: (Z^T W Z) v = Z^T (rx - W x_Y), x = x_Y + Z v.
    if (nred > 0) {
        if (!wTimes(vc, w, identity, shift, d.xy, d.wcol)) return false;
        for (int32_t j = 0; j < dim; ++j) d.g[j] = rx[j] - d.wcol[j];
        zTransposeTimes(vc, w, d, d.g, d.t);
        if (!identity) {
            cdpotrs(vc, 1, &nred, &kOne, d.rh, &nred, d.t, &nred, &info);
            if (info != 0) return false;
        }
        addZTimes(vc, w, d, d.t, x);
    }
    // Multipliers: J^T l = rx - W x on the range, R11 (P^T l) = Y^T (rx - W x).
    std::fill(l, l + M, 0.0);
    if (rho > 0) {
        if (!wTimes(vc, w, identity, shift, x, d.wcol)) return false;
        for (int32_t j = 0; j < dim; ++j) d.g[j] = rx[j] - d.wcol[j];
        cdgemv(vc, 2, &dim, &rho, &kDOne, d.q, &dim, d.g, &kOne, &kDZero, d.t, &kOne);
        cdtrtrs(vc, 1, 1, 2, &rho, &kOne, d.jacT, &dim, d.t, &rho, &info);
        if (info != 0) return false;
        for (int32_t i = 0; i < rho; ++i) l[d.jpvt[i] - 1] = d.t[i];
    }
    return true;
}

template <class T>
void allocArray(VR_context *vc, T **p, int64_t n);
template <>
void allocArray(VR_context *vc, double **p, int64_t n)
{
    vrn_malloc_double(vc, p, std::max<int64_t>(n, 1));
}
template <>
void allocArray(VR_context *vc, int32_t **p, int64_t n)
{
    vrn_malloc_int(vc, p, std::max<int64_t>(n, 1));
}

// Both reduced-Hessian buffers for order cap.
void allocReducedHess(VR_context *vc, BarrierDenseQr &d, int32_t cap)
{
    vrn_free_double(&d.rhWork);
    vrn_free_double(&d.rh);
    allocArray(vc, &d.rhWork, static_cast<int64_t>(cap) * cap);
    allocArray(vc, &d.rh, static_cast<int64_t>(cap) * cap);
    d.rhCapacity = cap;
}

// The buffers for order n: grown with a quarter more room, up to the order
// of the problem, so that a rank that keeps falling does not reallocate at
// every step.
void reserveReducedHess(VR_context *vc, BarrierDenseQr &d, int32_t n)
{
    if (n <= d.rhCapacity && d.rh != nullptr) return;
    allocReducedHess(vc, d, std::max({n, d.rhCapacity, std::min(d.rows, n + n / 4)}));
}

}  // namespace

void barrierDenseQrMake(VR_context *vc, BarrierWork *w)
{
    barrierDenseQrRelease(w);
    if (!denseRoute(vc)) return;
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierDenseQr)));
    BarrierDenseQr *d = new (raw) BarrierDenseQr{};
    w->denseQr = d;
    const int64_t D = w->dim, M = w->numConsTotal, big = std::max(D, M);
    d->rows = w->dim;
    d->cols = w->numConsTotal;
    allocArray(vc, &d->jacT, D * M);
    allocArray(vc, &d->q, D * D);
    allocArray(vc, &d->jpvt, M);
    allocArray(vc, &d->perm, M);
    allocArray(vc, &d->tau, std::min(D, M));
    d->lwork = static_cast<int32_t>(66 * big + 64);
    allocArray(vc, &d->work, d->lwork);
    for (double **p : {&d->col, &d->wcol, &d->xy, &d->g}) allocArray(vc, p, D);
    allocArray(vc, &d->t, big);
    // The reduced Hessian's order is dim - rank; room for the usual case,
    // grown when a rank-deficient Jacobian asks for more.
    if (vc->algorithm_used == VR_ALG_BAR_DIRECT) {
        const int64_t guess = std::min<int64_t>(D, std::max<int64_t>(100, std::max<int64_t>(0, D - M) + M / 4));
        allocReducedHess(vc, *d, static_cast<int32_t>(std::max<int64_t>(guess, 1)));
    }
}

void barrierDenseQrRelease(BarrierWork *w)
{
    BarrierDenseQr *d = w->denseQr;
    if (d == nullptr) return;
    for (double **p : {&d->jacT, &d->q, &d->tau, &d->work, &d->rhWork, &d->rh, &d->col, &d->wcol, &d->xy, &d->g, &d->t})
        vrn_free_double(p);
    vrn_free_int(&d->jpvt);
    vrn_free_int(&d->perm);
    d->~BarrierDenseQr();
    void *raw = d;
    vrn_free(&raw);
    w->denseQr = nullptr;
}

void barrierDenseQrFactor(VR_context *vc, BarrierWork *w)
{
    BarrierDenseQr *d = partOf(w);
    if (d == nullptr) return;
    d->factored = 0;
    d->nred = 0;
    w->kkt.factorOk = 0;
    const int32_t dim = w->dim, M = w->numConsTotal;
    if (M < 1 || dim < 1) {
        d->rank = 0;
        d->factored = 1;
        return;
    }
    std::fill(d->jacT, d->jacT + static_cast<int64_t>(dim) * M, 0.0);
    for (int64_t e = 0; e < w->nnz; ++e)
        d->jacT[static_cast<int64_t>(w->jacRow[e]) * dim + w->jacCol[e]] += w->jacValues[e];
    double e = std::max(vc->feas_error, vc->opt_error);
    if (w->mu > 0.0) e = std::min(e, w->mu);
    d->rankTol = std::min(1e-8, 1e-8 * e);
    const int rc = QRfactor(vc, dim, M, d->jacT, d->q, dim, d->rankTol, d->jpvt, d->perm, d->tau, &d->rank, d->work,
                            d->lwork);
    if (rc < 0) return;
    // A tolerance of 0 (a point whose errors vanish) would count rounding
    // noise of dependent rows as rank and solve with it: the rank never
    // counts a diagonal entry at the rounding level of R.
    const int32_t mn = std::min(dim, M);
    const double floorTol = 10.0 * kEps * std::max(dim, M) * std::fabs(d->jacT[0]);
    int32_t r = 0;
    while (r < std::min(d->rank, mn) &&
           std::fabs(d->jacT[r + static_cast<int64_t>(r) * dim]) > std::max(d->rankTol, floorTol))
        ++r;
    d->rank = r;
    d->factored = 1;
}

int barrierDenseQrAugSolve(VR_context *vc, BarrierWork *w, double *v, double *u, const double *rv, const double *ru)
{
    BarrierDenseQr *d = partOf(w);
    if (d == nullptr || !d->factored || d->rows != w->dim || d->cols != w->numConsTotal) return 1;
    return nullSpaceSolve(vc, w, true, rv, ru, v, u) ? 0 : 1;
}

bool formReducedHess(VR_context *vc, BarrierWork *w)
{
    BarrierDenseQr *d = partOf(w);
    if (d == nullptr || !d->factored) return false;
    // Every Hessian option reaches the matrix through the barrier product,
    // the limited-memory one as B v of its pairs: Z^T B Z is exact here and
    // its solves need no correction.
    const int32_t dim = w->dim, nred = dim - (w->numConsTotal >= 1 ? d->rank : 0);
    d->nred = std::max(0, nred);
    d->shift = 0.0;
    if (d->nred == 0) return true;
    reserveReducedHess(vc, *d, d->nred);
    // Column i: Z^T W Z_i.
    for (int32_t i = 0; i < d->nred; ++i) {
        zColumn(w, *d, i, d->col);
        if (!wTimes(vc, w, false, 0.0, d->col, d->wcol)) return false;
        zTransposeTimes(vc, w, *d, d->wcol, d->rhWork + static_cast<int64_t>(i) * d->nred);
    }
    return true;
}

void updateReducedHess(VR_context *, int32_t n, double *RH, double delta)
{
    for (int32_t i = 0; i < n; ++i) RH[i + static_cast<int64_t>(i) * n] += delta;
}

int factorReducedHess(VR_context *vc, int32_t n, double *A)
{
    if (n <= 0) return 0;
    int info = 0;
    cdpotrf(vc, 1, &n, A, &n, &info);
    return info;
}

bool barrierReducedHessAttempt(VR_context *vc, BarrierWork *w, int k, double delta)
{
    BarrierDenseQr *d = partOf(w);
    w->kkt.factorOk = 0;
    if (d == nullptr) return false;
    if (k == 0) {
        if (!formReducedHess(vc, w)) return false;
    } else {
        updateReducedHess(vc, d->nred, d->rhWork, delta);
        d->shift += delta;
    }
    const int64_t len = static_cast<int64_t>(d->nred) * d->nred;
    std::copy(d->rhWork, d->rhWork + len, d->rh);
    const bool ok = factorReducedHess(vc, d->nred, d->rh) == 0;
    w->kkt.factorOk = ok ? 1 : 0;
    return ok;
}

int solveKKTnullSpace(VR_context *vc, BarrierWork *w, const double *r, double *x, double *l)
{
    BarrierDenseQr *d = partOf(w);
    if (d == nullptr || !d->factored || !w->kkt.factorOk) return 1;
    return nullSpaceSolve(vc, w, false, r, r + w->dim, x, l) ? 0 : 1;
}

int barrierRowSolve(VR_context *vc, BarrierWork *w, double *v, double *u, const double *rv, const double *ru,
                    int32_t maxrefine)
{
    if (denseRoute(vc)) return barrierDenseQrAugSolve(vc, w, v, u, rv, ru) == 0 ? 0 : VRN_LS_NO_FACTOR;
    if (w->lowMem) return barrierLowMemAugSolve(vc, w, v, u, rv, ru, maxrefine);
    if (vc->aug_system == nullptr) return VRN_LS_NO_FACTOR;
    return vrnAugSolve(vc, vc->aug_system, barrierAugLayout(vc, w), v, u, rv, ru, maxrefine);
}

bool barrierRowSolveReady(VR_context *vc, const BarrierWork *w)
{
    if (denseRoute(vc)) return w->denseQr != nullptr && w->denseQr->factored != 0;
    if (w->lowMem) return barrierLowMemAugReady(w);
    return vc->aug_system != nullptr && vrnAugFactored(vc->aug_system);
}
