// The QR object: rank-revealing factorisation and its solves.
#include "linalg/qr_object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "linalg/vector_util.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_qr.h"

namespace {

constexpr double kOne = 1.0;
constexpr double kZero = 0.0;
constexpr int kIntOne = 1;

// The temporary vector of a solve, freed on every way out.
class Temp {
public:
    Temp(VR_context *vc, int64_t n) { vrn_malloc_double(vc, &p_, std::max<int64_t>(n, 1)); }
    ~Temp() { vrn_free_double(&p_); }
    Temp(const Temp &) = delete;
    Temp &operator=(const Temp &) = delete;
    double *data() { return p_; }
    double &operator[](int64_t i) { return p_[i]; }

private:
    double *p_ = nullptr;
};

inline bool debugProblem(const VR_context *vc) { return vc->opt.debug == VR_DEBUG_PROBLEM; }

}  // namespace

int QRfactor(VR_context *vc, int numRows, int numCols, double *A, double *Q, int lda, double rankTol,
             int *jpvt, int *perm, double *tau, int *rank, double *work, int lwork)
{
    int m = numRows, n = numCols, mn = std::min(numRows, numCols);
    int info = 0;

    // Every column may be pivoted.
    ciset(vc, n, 0, jpvt, 1);
    cdgeqp3(vc, &m, &n, A, &lda, jpvt, tau, work, &lwork, &info);
    if (info < 0) {
        // The factors are not there: report the failure, never a rank.
        if (debugProblem(vc))
            vrn_printf(vc, "*** QR Jacobian factor failed with status %d\n", info);
        *rank = 0;
        return info;
    }

    // The rank: leading diagonal entries of R above the threshold, counted
    // until the first one at or below it.
    int r = 0;
    while (r < mn && !(std::fabs(A[r + static_cast<int64_t>(r) * lda]) <= rankTol))
        ++r;
    *rank = r;
    if (debugProblem(vc) && r < mn)
        vrn_printf(vc, "Jacobian matrix is rank deficient: numRows=%d, numCols=%d rank=%d, rankTol=%e\n",
                   m, n, r, rankTol);

    // Q from the reflectors: the first min(m, n) columns of A, then the full
    // m x m orthogonal factor (columns beyond min(m, n) from unit columns).
    cdcopy(vc, mn * m, A, 1, Q, 1);
    cdorgqr(vc, &m, &m, &mn, Q, &lda, tau, work, &lwork, &info);

    for (int i = 0; i < n; ++i)
        perm[jpvt[i] - 1] = i;
    return info;
}

int QRleastSquaresSolve(VR_context *vc, int numRows, int numCols, int rank, double *A, int lda,
                        const int *jpvt, const double *tau, double *work, int lwork, const double *b,
                        double *x)
{
    int m = numRows, n = numCols, mn = std::min(numRows, numCols);
    int ldt = std::max(1, std::max(m, n));
    Temp t(vc, std::max(m, n));
    cdcopy(vc, m, b, 1, t.data(), 1);

    // t := Q^T*b.
    int info = 0;
    cdormqr(vc, 1, 2, &m, &kIntOne, &mn, A, &lda, tau, t.data(), &ldt, work, &lwork, &info);
    if (info < 0) {
        if (debugProblem(vc))
            vrn_printf(vc, "QR LS solve failed with status %d\n", info);
        return info;
    }

    // t(1..rank) := R11^-1*t(1..rank); the rest is zero.
    cdtrsm(vc, 1, 1, 1, 2, &rank, &kIntOne, &kOne, A, &lda, t.data(), &ldt);
    for (int i = rank; i < n; ++i)
        t[i] = 0.0;
    // x := P*t.
    for (int i = 0; i < n; ++i)
        x[jpvt[i] - 1] = t[i];
    return info;
}

int QRminNormSolve(VR_context *vc, int numRows, int numCols, int rank, const double *A,
                   const double *Q, int lda, const int *perm, const double *tau, double *work,
                   int lwork, const double *b, double *x)
{
    (void)tau;
    (void)work;
    (void)lwork;
    int m = numRows, n = numCols, mn = std::min(numRows, numCols);
    if (n == 0) {
        cdset(vc, m, x, 1, 0.0);
        return 0;
    }
    int len = std::max(m, n);
    int ldt = std::max(1, len);
    Temp t(vc, len);

    // t := P^T*b.
    for (int j = 0; j < n; ++j)
        t[perm[j]] = b[j];
    // t(1..rank) := R11^-T*t(1..rank); the rest is zero.
    cdtrsm(vc, 1, 1, 2, 2, &rank, &kIntOne, &kOne, A, &lda, t.data(), &ldt);
    for (int i = rank; i < len; ++i)
        t[i] = 0.0;
    // x := Q(:, 1..c)*t(1..c), c = min(m, n); only Q(:, 1..rank) meets
    // non-zero entries of t.
    cdset(vc, m, x, 1, 0.0);
    cdgemv(vc, 1, &m, &mn, &kOne, Q, &lda, t.data(), &kIntOne, &kZero, x, &kIntOne);
    return 0;
}

void QRprojection(VR_context *vc, int numRows, int numCols, int rank, const double *A,
                  const double *Q, int lda, const int *jpvt, const double *tau, double *work,
                  int lwork, const double *v, double *out)
{
    (void)numCols;
    (void)A;
    (void)jpvt;
    (void)tau;
    (void)work;
    (void)lwork;
    int m = numRows;
    Temp t(vc, m);
    int k = std::max(m - rank, 0);
    if (k == 0) {
        cdset(vc, m, out, 1, 0.0);
        return;
    }
    // out := Q2*(Q2^T*v), Q2 = Q(:, rank+1..m).
    const double *Q2 = Q + static_cast<int64_t>(rank) * lda;
    cdgemv(vc, 2, &m, &k, &kOne, Q2, &lda, v, &kIntOne, &kZero, t.data(), &kIntOne);
    cdgemv(vc, 1, &m, &k, &kOne, Q2, &lda, t.data(), &kIntOne, &kZero, out, &kIntOne);
}

void QRATASolve(VR_context *vc, int numRows, int numCols, int rank, const double *A, int lda,
                const double *b, double *x)
{
    int m = numRows, n = numCols;
    int len = std::max(m, n);
    int ldt = std::max(1, len);
    Temp t(vc, len);
    cdcopy(vc, n, b, 1, t.data(), 1);
    // t(1..rank) := R11^-1*R11^-T*t(1..rank).
    cdtrsm(vc, 1, 1, 2, 2, &rank, &kIntOne, &kOne, A, &lda, t.data(), &ldt);
    for (int i = rank; i < len; ++i)
        t[i] = 0.0;
    cdtrsm(vc, 1, 1, 1, 2, &rank, &kIntOne, &kOne, A, &lda, t.data(), &ldt);
    for (int i = 0; i < rank; ++i)
        x[i] = t[i];
    for (int i = rank; i < n; ++i)
        x[i] = 0.0;
}

QRobject *QRconstruct(VR_context *vc)
{
    QRobject *qr = nullptr;
    vrn_malloc(vc, reinterpret_cast<void **>(&qr), sizeof(QRobject));
    qr->vc = vc;
    qr->state = 0;
    return qr;
}

void QRdestruct(QRobject *qr)
{
    void *block = qr;
    vrn_free(&block);
}
