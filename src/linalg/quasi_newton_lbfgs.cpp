// Limited-memory BFGS in compact form: adding a pair with rollback, the
// middle-matrix solve and the product B v.
#include "linalg/quasi_newton_lbfgs.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_factor.h"
#include "vorano.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kTiny = 1e-15;
constexpr int32_t kMaxSlots = 100;

double &at(double *a, int32_t ld, int32_t i, int32_t j) { return a[static_cast<int64_t>(i) * ld + j]; }

// Column j of the column-major factor R (leading dimension 2m).
double &rAt(QnLbfgs *lb, int32_t i, int32_t j) { return lb->R[i + static_cast<int64_t>(j) * 2 * lb->m]; }

int64_t rLen(const QnLbfgs *lb) { return 4 * static_cast<int64_t>(lb->m) * lb->m; }

// The oldest pair leaves the small matrices: row and column 0 go, the
// others move up by one.
void dropOldest(QnLbfgs *lb)
{
    const int32_t m = lb->m;
    for (int32_t i = 0; i + 1 < m; ++i) {
        lb->D[i] = lb->D[i + 1];
        for (int32_t j = 0; j + 1 < m; ++j) {
            at(lb->SS, m, i, j) = at(lb->SS, m, i + 1, j + 1);
            at(lb->L, m, i, j) = at(lb->L, m, i + 1, j + 1);
        }
    }
}

// theta after the pair (sy, yy, ss) was added.
double nextTheta(double prev, double sy, double yy, double ss, int32_t numIters, int32_t m, int32_t scaling)
{
    if (sy <= 0.0) return 1.0;
    if (numIters <= m) return scaling == VR_BFGS_SCALING_INVHESS ? std::min(1.0, yy / sy) : std::min(1.0, sy / ss);
    const double t1 = std::fabs(ss) < kTiny ? 1.0 : sy / ss;
    const double t2 = std::fabs(sy) < kTiny ? 1.0 : yy / sy;
    if (scaling == VR_BFGS_SCALING_HESS) return t1;
    if (scaling == VR_BFGS_SCALING_INVHESS) return t2;
    // Dynamic: the smaller estimate every tenth iteration, else the previous
    // value kept inside the range of the two.
    const double lo = std::min(t1, t2);
    if (numIters % 10 == 0) return lo;
    return std::min(std::max(prev, lo), t2);
}

// R from D, L and the Cholesky factor U (upper, in T with leading
// dimension m) of theta S^T S + L D^-1 L^T.
void buildR(QnLbfgs *lb)
{
    const int32_t k = lb->k, m = lb->m, ld = 2 * m;
    for (int32_t j = 0; j < 2 * k; ++j)
        std::fill(lb->R + static_cast<int64_t>(j) * ld, lb->R + static_cast<int64_t>(j) * ld + 2 * k, 0.0);
    for (int32_t i = 0; i < k; ++i) {
        const double d = lb->D[i];
        const double root = d > 0.0 ? std::sqrt(d) : kEps;
        rAt(lb, i, i) = root;
        if (d > 0.0 && root >= kTiny)
            for (int32_t j = i + 1; j < k; ++j) rAt(lb, i, k + j) = -at(lb->L, m, j, i) / root;
    }
    // T is column-major with leading dimension m (the factor's upper part).
    for (int32_t j = 0; j < k; ++j)
        for (int32_t i = 0; i <= j; ++i) rAt(lb, k + i, k + j) = lb->T[i + static_cast<int64_t>(j) * m];
}

}  // namespace

const int32_t *qnLbfgsFlags(const VR_context *vc) { return vc->pre_var_work; }

void qnLbfgsMake(VR_context *vc, QnLbfgs *lb, int32_t n, int32_t m)
{
    lb->n = std::max(n, 0);
    lb->m = std::clamp(m, 1, kMaxSlots);
    const int64_t pairs = std::max<int64_t>(static_cast<int64_t>(lb->n) * lb->m, 1);
    const int64_t small = static_cast<int64_t>(lb->m) * lb->m;
    for (double **p : {&lb->S, &lb->Y}) vrn_malloc_double(vc, p, pairs);
    for (double **p : {&lb->R, &lb->savedR}) vrn_malloc_double(vc, p, rLen(lb));
    for (double **p : {&lb->SS, &lb->L, &lb->T, &lb->savedSS, &lb->savedL}) vrn_malloc_double(vc, p, small);
    for (double **p : {&lb->D, &lb->savedD}) vrn_malloc_double(vc, p, lb->m);
    vrn_malloc_double(vc, &lb->w, 2 * static_cast<int64_t>(lb->m));
    for (double **p : {&lb->savedS, &lb->savedY}) vrn_malloc_double(vc, p, std::max(lb->n, 1));
    qnLbfgsReset(lb);
}

void qnLbfgsRelease(QnLbfgs *lb)
{
    if (lb == nullptr) return;
    for (double **p : {&lb->S, &lb->Y, &lb->R, &lb->D, &lb->SS, &lb->L, &lb->T, &lb->w, &lb->savedR, &lb->savedD,
                       &lb->savedSS, &lb->savedL, &lb->savedS, &lb->savedY})
        vrn_free_double(p);
    lb->k = lb->updates = 0;
}

void qnLbfgsReset(QnLbfgs *lb)
{
    lb->updates = 0;
    lb->k = 0;
    lb->head = 0;
    lb->tail = 0;
    lb->theta = 1.0;
    if (lb->S == nullptr) return;
    const int64_t pairs = static_cast<int64_t>(lb->n) * lb->m;
    std::fill(lb->S, lb->S + pairs, 0.0);
    std::fill(lb->Y, lb->Y + pairs, 0.0);
}

int qnLbfgsUpdate(VR_context *vc, QnLbfgs *lb, const double *s, const double *y, int32_t numIters, int32_t bfgsScaling,
                  const int32_t *flags)
{
    const int32_t n = lb->n;
    double sy = 0.0, yy = 0.0, ss = 0.0;
    if (flags == nullptr) {
        sy = cddot(vc, n, s, 1, y, 1);
        yy = cddot(vc, n, y, 1, y, 1);
        ss = cddot(vc, n, s, 1, s, 1);
    } else {
        // Over the pair as it is stored, so that D is the diagonal of S^T Y.
        for (int32_t i = 0; i < n; ++i) {
            if (flags[i] != 0) continue;
            sy += s[i] * y[i];
            yy += y[i] * y[i];
            ss += s[i] * s[i];
        }
    }
    if (!(yy > 0.0) || !(ss > 0.0)) return QN_LBFGS_IGNORED;
    const int info = updateb(vc, lb, sy, yy, ss, s, y, numIters, bfgsScaling, flags);
    if (info != 0 && vc->opt.debug == VR_DEBUG_PROBLEM) vrn_printf(vc, "Skipping L-BFGS update: Cholesky=%d\n", info);
    return info;
}

int updateb(VR_context *vc, QnLbfgs *lb, double sy, double yy, double ss, const double *s, const double *y,
            int32_t numIters, int32_t bfgsScaling, const int32_t *flags)
{
    const int32_t n = lb->n, m = lb->m;
    const int64_t small = static_cast<int64_t>(m) * m;
    // Everything the pair may change, for the rollback.
    std::copy(lb->R, lb->R + rLen(lb), lb->savedR);
    std::copy(lb->D, lb->D + m, lb->savedD);
    std::copy(lb->SS, lb->SS + small, lb->savedSS);
    std::copy(lb->L, lb->L + small, lb->savedL);
    const QnLbfgs counters = *lb;

    const bool wasFull = lb->updates >= m;
    ++lb->updates;
    if (lb->updates <= m) {
        lb->k = lb->updates;
        lb->tail = lb->updates - 1;
        lb->head = 0;
    } else {
        lb->k = m;
        lb->tail = (lb->tail + 1) % m;
        lb->head = (lb->head + 1) % m;
    }
    const int32_t k = lb->k, slot = lb->tail;
    for (int32_t i = 0; i < n; ++i) {
        lb->savedS[i] = lb->S[static_cast<int64_t>(i) * m + slot];
        lb->savedY[i] = lb->Y[static_cast<int64_t>(i) * m + slot];
        const bool off = flags != nullptr && flags[i] != 0;
        lb->S[static_cast<int64_t>(i) * m + slot] = off ? 0.0 : s[i];
        lb->Y[static_cast<int64_t>(i) * m + slot] = off ? 0.0 : y[i];
    }
    if (wasFull) dropOldest(lb);

    // The new pair's row of S^T S and L, and its entry of D.
    const int32_t last = k - 1;
    const double eps = kEps * std::sqrt(yy) * std::sqrt(ss);
    for (int32_t i = 0; i < k; ++i) {
        const int32_t si = qnLbfgsSlot(lb, i);
        const double sS = cddot(vc, n, s, 1, lb->S + si, m);
        at(lb->SS, m, last, i) = sS;
        at(lb->SS, m, i, last) = sS;
        at(lb->L, m, i, last) = 0.0;
        if (i < last) at(lb->L, m, last, i) = cddot(vc, n, s, 1, lb->Y + si, m);
    }
    lb->D[last] = std::max(sy <= eps ? yy : sy, kEps);
    lb->theta = nextTheta(lb->theta, sy, yy, ss, numIters, m, bfgsScaling);

    // T = theta S^T S + L D^-1 L^T, factored T = U^T U.
    for (int32_t i = 0; i < k; ++i)
        for (int32_t l = 0; l <= i; ++l) {
            double t = lb->theta * at(lb->SS, m, i, l);
            for (int32_t j = 0; j < l; ++j)
                if (std::fabs(lb->D[j]) >= kTiny) t += at(lb->L, m, i, j) * at(lb->L, m, l, j) / lb->D[j];
            lb->T[i + static_cast<int64_t>(l) * m] = t;
            lb->T[l + static_cast<int64_t>(i) * m] = t;
        }
    int info = 0;
    cdpotrf(vc, 1, &k, lb->T, &m, &info);
    if (info != 0) {
        if (vc->opt.debug == VR_DEBUG_PROBLEM) vrn_printf(vc, "Cholesky info = %d\n", info);
        for (int32_t i = 0; i < n; ++i) {
            lb->S[static_cast<int64_t>(i) * m + slot] = lb->savedS[i];
            lb->Y[static_cast<int64_t>(i) * m + slot] = lb->savedY[i];
        }
        std::copy(lb->savedR, lb->savedR + rLen(lb), lb->R);
        std::copy(lb->savedD, lb->savedD + m, lb->D);
        std::copy(lb->savedSS, lb->savedSS + small, lb->SS);
        std::copy(lb->savedL, lb->savedL + small, lb->L);
        lb->k = counters.k;
        lb->head = counters.head;
        lb->tail = counters.tail;
        lb->updates = counters.updates;
        lb->theta = counters.theta;
        return info > 0 ? info : 1;
    }
    buildR(lb);
    return QN_LBFGS_ADDED;
}

void mmv(VR_context *vc, const QnLbfgs *lb, double *v) { mmvColumns(vc, lb, v, 2 * lb->k, 1); }

void mmvColumns(VR_context *vc, const QnLbfgs *lb, double *v, int32_t ldv, int32_t cols)
{
    // K = R^T E R with E = diag(-I, I): K^-1 v = R^-1 E R^-T v. All columns
    // go through one pair of triangular solves.
    if (cols <= 0) return;
    const int k2 = 2 * lb->k, ld = 2 * lb->m, nrhs = cols, ldb = ldv;
    int info = 0;
    cdtrtrs(vc, 1, 2, 2, &k2, &nrhs, lb->R, &ld, v, &ldb, &info);
    for (int64_t j = 0; j < cols; ++j)
        for (int32_t i = 0; i < lb->k; ++i) v[j * ldv + i] = -v[j * ldv + i];
    cdtrtrs(vc, 1, 1, 2, &k2, &nrhs, lb->R, &ld, v, &ldb, &info);
}

void getbv(VR_context *vc, QnLbfgs *lb, const double *v, double *out, const int32_t *flags)
{
    const int32_t n = lb->n, m = lb->m, k = lb->k;
    if (k == 0) {
        std::copy(v, v + n, out);
        return;
    }
    const double theta = lb->theta;
    double *w = lb->w;
    for (int32_t i = 0; i < k; ++i) {
        const int32_t si = qnLbfgsSlot(lb, i);
        w[i] = cddot(vc, n, lb->Y + si, m, v, 1);
        w[k + i] = theta * cddot(vc, n, lb->S + si, m, v, 1);
    }
    mmv(vc, lb, w);
    for (int32_t j = 0; j < n; ++j) out[j] = flags != nullptr && flags[j] != 0 ? 0.0 : theta * v[j];
    for (int32_t i = 0; i < k; ++i) {
        const int32_t si = qnLbfgsSlot(lb, i);
        cdaxpy(vc, n, -w[i], lb->Y + si, m, out, 1);
        cdaxpy(vc, n, -theta * w[k + i], lb->S + si, m, out, 1);
    }
}
