// The Sherman-Morrison-Woodbury correction of the KKT solves under the
// limited-memory Hessian: U, V and C after every factorisation, and the
// correction of each solution.
#include "interior/quasi_newton_kkt.h"

#include <omp.h>

#include <algorithm>
#include <initializer_list>

#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys.h"
#include "interior/barrier_work.h"
#include "interior/kkt.h"
#include "interior/quasi_newton.h"
#include "linalg/quasi_newton_lbfgs.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_factor.h"
#include "vorano.h"

namespace {

constexpr double kExcludedDiag = 1e-15;

double &at(double *a, int32_t ld, int64_t i, int32_t j) { return a[i * ld + j]; }

QnLbfgs *pairsOf(BarrierWork *w)
{
    BarrierQuasiNewton *qn = w->quasiNewton;
    return qn != nullptr && qn->kind == VR_HESSOPT_LBFGS ? &qn->lbfgs : nullptr;
}

// Entry i of column j of W = [Y, theta S] (pair order).
double wEntry(const QnLbfgs *lb, int64_t i, int32_t j)
{
    if (j < lb->k) return lb->Y[i * lb->m + qnLbfgsSlot(lb, j)];
    return lb->theta * lb->S[i * lb->m + qnLbfgsSlot(lb, j - lb->k)];
}

// Length of one thread's block of doubles: full vector, saved primal part
// of the right-hand side (all the recovery reads), compact vector,
// eliminated rows' parts, back-end work.
int64_t blockLength(const BarrierWork *w, int64_t backendReals)
{
    const int64_t full = int64_t(w->dim) + w->numConsTotal;
    return full + std::max(w->dim, 1) + std::max<int64_t>(w->kkt.dim, 1) + std::max<int64_t>(w->numExtraVars, 1) +
           backendReals;
}

// Grows the thread blocks (one thread, before the column solves) for
// `threads` threads.
void ensureBlocks(VR_context *vc, QnKktCorrection *kc, const BarrierWork *w, int32_t threads, int64_t reals,
                  int64_t ints)
{
    const int64_t len = blockLength(w, reals);
    const int32_t blocks = std::max(threads, kc->blocks);
    if (blocks > kc->blocks || len > kc->blockLen || kc->blockReals == nullptr) {
        kc->blockLen = std::max(len, kc->blockLen);
        vrn_malloc_double(vc, &kc->blockReals, blocks * kc->blockLen);
    }
    if (blocks > kc->blocks || ints > kc->intLen || kc->blockInts == nullptr) {
        kc->intLen = std::max<int64_t>({ints, kc->intLen, 1});
        vrn_malloc_long(vc, &kc->blockInts, blocks * kc->intLen);
    }
    kc->blocks = blocks;
    kc->backendReals = reals;
    kc->backendInts = ints;
}

// Column j of U: the plain solve with column j of W, on block `b`.
int columnSolve(VR_context *vc, const BarrierWork *w, const QnLbfgs *lb, QnKktCorrection *kc, int32_t j, int32_t b,
                bool shared)
{
    const int64_t full = int64_t(w->dim) + w->numConsTotal;
    double *r = kc->blockReals + b * kc->blockLen;
    BarrierKktPlainWork pw;
    pw.saved = r + full;
    pw.compact = pw.saved + std::max(w->dim, 1);
    pw.elimRhs = pw.compact + std::max<int64_t>(w->kkt.dim, 1);
    if (shared) {
        pw.backendReals = pw.elimRhs + std::max<int64_t>(w->numExtraVars, 1);
        pw.backendInts = kc->blockInts + b * kc->intLen;
    }
    std::fill(r, r + full, 0.0);
    for (int32_t i = 0; i < w->n; ++i) r[i] = wEntry(lb, i, j);
    const int rc = barrierKKTsolvePlain(vc, w, r, pw);
    for (int64_t i = 0; i < full; ++i) at(kc->U, kc->ld, i, j) = r[i];
    return rc;
}

// All 2k columns of U. Threads only where the back end solves concurrently
// on one factor; each thread takes whole columns. False when a solve
// failed.
bool solveColumns(VR_context *vc, BarrierWork *w, const QnLbfgs *lb, QnKktCorrection *kc)
{
    const int32_t cols = 2 * lb->k;
    const bool shared = vrnLinsysConcurrentSolves(w->kkt.solver);
    int64_t reals = 0, ints = 0;
    if (shared) vrnLinsysSharedSolveWork(w->kkt.solver, &reals, &ints);
    // The team and its blocks are those of the most columns there will be
    // (the columns grow with the pairs, iteration by iteration), so neither
    // the blocks nor the runtime's threads are made again in a later
    // iteration; a thread without a column waits.
    const int32_t threads = shared ? std::clamp(vc->num_threads, 1, std::max(2 * lb->m, 1)) : 1;
    ensureBlocks(vc, kc, w, threads, reals, ints);
    std::fill(kc->status, kc->status + cols, BAR_KKT_OK);
    if (threads > 1) {
        // On this road the solves only read the instance and the work
        // record; should one throw all the same, its column counts as
        // failed and the loop ends normally.
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
        for (int32_t j = 0; j < cols; ++j) {
            try {
                kc->status[j] = columnSolve(vc, w, lb, kc, j, omp_get_thread_num(), true);
            } catch (...) {
                kc->status[j] = BAR_KKT_NO_FACTOR;
            }
        }
    } else {
        for (int32_t j = 0; j < cols; ++j) kc->status[j] = columnSolve(vc, w, lb, kc, j, 0, shared);
    }
    for (int32_t j = 0; j < cols; ++j)
        if (kc->status[j] != BAR_KKT_OK) return false;
    return true;
}

}  // namespace

void lmKKTmake(VR_context *vc, QnKktCorrection *kc, int32_t rows, int32_t ld)
{
    if (ld <= 1) return;
    kc->ld = ld;
    kc->rows = std::max(rows, 1);
    kc->k = 0;
    const int64_t big = int64_t(kc->rows) * ld;
    for (double **p : {&kc->U, &kc->V}) vrn_malloc_double(vc, p, big);
    vrn_malloc_double(vc, &kc->C, int64_t(ld) * ld);
    vrn_malloc_double(vc, &kc->t, ld);
    vrn_malloc_int(vc, &kc->pivots, ld);
    vrn_malloc_int(vc, &kc->status, ld);
}

void lmKKTrelease(QnKktCorrection *kc)
{
    if (kc == nullptr) return;
    for (double **p : {&kc->U, &kc->V, &kc->C, &kc->t, &kc->blockReals}) vrn_free_double(p);
    vrn_free_int(&kc->pivots);
    vrn_free_int(&kc->status);
    vrn_free_long(&kc->blockInts);
    kc->k = kc->blocks = 0;
    kc->blockLen = kc->intLen = 0;
}

bool lmKKTdiagonalOnly(const VR_context *vc, const BarrierWork *w)
{
    return vc->is_unconstrained != 0 && vc->is_mpec == 0 && w->numConsTotal == 0;
}

double lmKKTxDiagonal(const VR_context *vc, const BarrierWork *w, int32_t i)
{
    if (w->kkt.holdsAug) return 1.0;
    const double delta = w->kkt.regDelta;
    const QnLbfgs *lb = w->quasiNewton != nullptr ? &w->quasiNewton->lbfgs : nullptr;
    const double theta = lb != nullptr ? lb->theta : 1.0;
    if (i < w->n) {
        const int32_t *flags = qnLbfgsFlags(vc);
        return (flags != nullptr && flags[i] != 0 ? kExcludedDiag : theta) + delta;
    }
    // Penalty and relaxation variables have no curvature; the auxiliary
    // variables of conic constraints take theta as the solver variables.
    return i < w->numX - w->numConicAux ? delta : theta + delta;
}

bool lmKKTupdate(VR_context *vc, BarrierWork *w)
{
    QnLbfgs *lb = pairsOf(w);
    if (lb == nullptr) return true;
    QnKktCorrection *kc = &w->quasiNewton->kkt;
    kc->k = 0;
    if (lb->k == 0 || kc->ld < 2 * lb->k) return true;
    const int32_t n = w->n, ld = kc->ld, k2 = 2 * lb->k;
    const int64_t full = int64_t(w->dim) + w->numConsTotal;
    if (full > kc->rows) {
        // The barrier problem grew since the part was made.
        kc->rows = int32_t(full);
        for (double **p : {&kc->U, &kc->V}) vrn_malloc_double(vc, p, full * ld);
    }
    std::fill(kc->U, kc->U + full * ld, 0.0);
    std::fill(kc->V, kc->V + full * ld, 0.0);

    // U = A0^-1 W.
    if (lmKKTdiagonalOnly(vc, w)) {
        for (int32_t i = 0; i < n; ++i) {
            const double d = lmKKTxDiagonal(vc, w, i);
            for (int32_t j = 0; j < k2; ++j) at(kc->U, ld, i, j) = wEntry(lb, i, j) / d;
        }
    } else if (!solveColumns(vc, w, lb, kc)) {
        return false;
    }

    // V = -W K^-1: every row of W through K^-1 (the rows of V are the
    // columns of its column-major transpose), then negated.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < k2; ++j) at(kc->V, ld, i, j) = wEntry(lb, i, j);
    mmvColumns(vc, lb, kc->V, ld, n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < k2; ++j) at(kc->V, ld, i, j) = -at(kc->V, ld, i, j);

    // C = I + V^T U over the rows of the solver variables. U and V by rows
    // are the column-major U^T and V^T, so the product U^T V, column-major,
    // is V^T U in the row addressing of the LU routines.
    const double one = 1.0, zero = 0.0;
    const int nn = n, ldi = ld, kk = k2;
    std::fill(kc->C, kc->C + int64_t(ld) * ld, 0.0);
    if (n > 0) cdgemm(vc, 1, 2, &kk, &kk, &nn, &one, kc->U, &ldi, kc->V, &ldi, &zero, kc->C, &ldi);
    for (int32_t j = 0; j < k2; ++j) at(kc->C, ld, j, j) += 1.0;
    int info = 0;
    cdgefa(vc, kc->C, ld, k2, kc->pivots, &info);
    kc->k = lb->k;
    return true;
}

void lmKKTsolve(VR_context *vc, BarrierWork *w, double *x)
{
    if (w->quasiNewton == nullptr) return;
    QnKktCorrection *kc = &w->quasiNewton->kkt;
    if (kc->k == 0) return;
    const int32_t ld = kc->ld, k2 = 2 * kc->k;
    const int64_t full = int64_t(w->dim) + w->numConsTotal;
    double *t = kc->t;
    std::fill(t, t + ld, 0.0);
    for (int32_t i = 0; i < w->n; ++i)
        for (int32_t j = 0; j < k2; ++j) t[j] += at(kc->V, ld, i, j) * x[i];
    cdgesl(vc, kc->C, ld, k2, kc->pivots, t, 0);
    for (int64_t i = 0; i < full; ++i) {
        double s = 0.0;
        for (int32_t j = 0; j < k2; ++j) s += at(kc->U, ld, i, j) * t[j];
        x[i] -= s;
    }
}
