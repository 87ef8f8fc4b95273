// Unpivoted Householder QR (cdgeqrf), application of Q (cdormqr, cdorm2r) and
// formation of Q (cdorgqr, cdorg2r).
#include <algorithm>
#include <cstdint>

#include "linalg/blas_kernels.h"
#include "linalg/dense_qr.h"
#include "linalg/dense_internal.h"

using vrn_dense::el;

namespace {

constexpr int kBlock = vrn_dense::kQrBlock;
constexpr int kBlockMin = vrn_dense::kQrBlockMin;
constexpr int kCrossover = vrn_dense::kQrCrossover;
constexpr int kOrmqrMaxBlock = 64;
constexpr int kOrmqrLdt = kOrmqrMaxBlock + 1;

// Unblocked QR of the m x n matrix A (dgeqr2 with reflectors by cdlarfp);
// work holds n entries.
void unblockedQR(VR_context *vc, int m, int n, double *A, int lda, double *tau, double *work)
{
    int k = std::min(m, n);
    int one = 1;
    for (int i = 1; i <= k; ++i) {
        // Reflector H(i) annihilating A(i+1:m, i).
        int rows = m - i + 1;
        cdlarfp(vc, &rows, &el(A, lda, i, i), &el(A, lda, std::min(i + 1, m), i), &one, &tau[i - 1]);
        if (i < n) {
            // Apply H(i) to A(i:m, i+1:n) from the left.
            double aii = el(A, lda, i, i);
            el(A, lda, i, i) = 1.0;
            int cols = n - i;
            cdlarf(vc, 1, &rows, &cols, &el(A, lda, i, i), &one, &tau[i - 1], &el(A, lda, i, i + 1), &lda,
                   work);
            el(A, lda, i, i) = aii;
        }
    }
}

}  // namespace

int cdgeqrf(VR_context *vc, const int *M, const int *N, double *A, const int *LDA, double *TAU,
            double *WORK, const int *LWORK, int *INFO)
{
    int m = *M, n = *N, lda = *LDA, lwork = *LWORK;
    int k = std::min(m, n);
    int nb = kBlock;
    WORK[0] = static_cast<double>(n) * nb;
    bool query = lwork == -1;
    *INFO = 0;
    if (m < 0)
        *INFO = -1;
    else if (n < 0)
        *INFO = -2;
    else if (lda < std::max(1, m))
        *INFO = -4;
    else if (lwork < std::max(1, n) && !query)
        *INFO = -7;
    if (*INFO != 0 || query)
        return 0;
    if (k == 0) {
        WORK[0] = 1.0;
        return 0;
    }

    int nbmin = kBlockMin, nx = 0, iws = n, ldwork = n;
    if (nb > 1 && nb < k) {
        nx = kCrossover;
        if (nx < k) {
            iws = ldwork * nb;
            if (lwork < iws)
                nb = lwork / ldwork;  // not enough workspace for the optimal block size
        }
    }

    int i = 1;
    if (nb >= nbmin && nb < k && nx < k) {
        // Blocked code on the leading columns.
        for (i = 1; i <= k - nx; i += nb) {
            int ib = std::min(k - i + 1, nb);
            int rows = m - i + 1;
            // QR of the block column, then its block reflector H = I - V*T*V^T
            // applied as H^T to the trailing columns.
            unblockedQR(vc, rows, ib, &el(A, lda, i, i), lda, &TAU[i - 1], WORK);
            if (i + ib <= n) {
                cdlarft(vc, 1, 1, &rows, &ib, &el(A, lda, i, i), &lda, &TAU[i - 1], WORK, &ldwork);
                int cols = n - i - ib + 1;
                cdlarfb(vc, 1, 2, 1, 1, &rows, &cols, &ib, &el(A, lda, i, i), &lda, WORK, &ldwork,
                        &el(A, lda, i, i + ib), &lda, &WORK[ib], &ldwork);
            }
        }
    }
    // Unblocked code on the last or only block.
    if (i <= k)
        unblockedQR(vc, m - i + 1, n - i + 1, &el(A, lda, i, i), lda, &TAU[i - 1], WORK);
    WORK[0] = iws;
    return 0;
}

namespace {

// Argument check shared by cdormqr and cdorm2r; returns INFO (0 or -k).
int checkOrmqr(int side, int trans, int m, int n, int k, int lda, int ldc)
{
    int nq = side == 1 ? m : n;
    if (side != 1 && side != 2)
        return -1;
    if (trans != 1 && trans != 2)
        return -2;
    if (m < 0)
        return -3;
    if (n < 0)
        return -4;
    if (k < 0 || k > nq)
        return -5;
    if (lda < std::max(1, nq))
        return -7;
    if (ldc < std::max(1, m))
        return -10;
    return 0;
}

}  // namespace

int cdorm2r(VR_context *vc, int SIDE, int TRANS, const int *M, const int *N, const int *K, double *A,
            const int *LDA, const double *TAU, double *C, const int *LDC, double *WORK, int *INFO)
{
    int m = *M, n = *N, k = *K, lda = *LDA, ldc = *LDC;
    *INFO = checkOrmqr(SIDE, TRANS, m, n, k, lda, ldc);
    if (*INFO != 0)
        return 0;
    if (m == 0 || n == 0 || k == 0)
        return 0;
    bool left = SIDE == 1, notran = TRANS == 1;
    // Q^T*C and C*Q apply H(1) first; Q*C and C*Q^T apply H(k) first.
    int i1, i2, i3;
    if ((left && !notran) || (!left && notran)) {
        i1 = 1;
        i2 = k;
        i3 = 1;
    } else {
        i1 = k;
        i2 = 1;
        i3 = -1;
    }
    for (int i = i1; i3 > 0 ? i <= i2 : i >= i2; i += i3) {
        // H(i) is applied to C(i:m, 1:n) (left) or C(1:m, i:n) (right).
        int mi = left ? m - i + 1 : m;
        int ni = left ? n : n - i + 1;
        double *ci = left ? &el(C, ldc, i, 1) : &el(C, ldc, 1, i);
        double aii = el(A, lda, i, i);
        el(A, lda, i, i) = 1.0;
        vrn_dense::applyReflector(vc, SIDE, mi, ni, &el(A, lda, i, i), 1, TAU[i - 1], ci, ldc, WORK);
        el(A, lda, i, i) = aii;
    }
    return 0;
}

int cdormqr(VR_context *vc, int SIDE, int TRANS, const int *M, const int *N, const int *K, double *A,
            const int *LDA, const double *TAU, double *C, const int *LDC, double *WORK,
            const int *LWORK, int *INFO)
{
    int m = *M, n = *N, k = *K, lda = *LDA, ldc = *LDC, lwork = *LWORK;
    bool left = SIDE == 1, notran = TRANS == 1;
    bool query = lwork == -1;
    int nq = left ? m : n;
    int nw = left ? n : m;
    *INFO = checkOrmqr(SIDE, TRANS, m, n, k, lda, ldc);
    if (*INFO == 0 && lwork < std::max(1, nw) && !query)
        *INFO = -12;
    int nb = kBlock;
    double optimal = static_cast<double>(std::max(1, nw)) * nb;
    if (*INFO == 0)
        WORK[0] = optimal;
    if (*INFO != 0 || query)
        return 0;
    if (m == 0 || n == 0 || k == 0) {
        WORK[0] = 1.0;
        return 0;
    }

    // Blocks of 32 reflectors need 32*NW entries of workspace; with fewer
    // entries, or with no more reflectors than one block, the reflectors are
    // applied one at a time.
    int ldwork = nw;
    if (k <= nb || lwork < nw * nb) {
        int info2;
        cdorm2r(vc, SIDE, TRANS, M, N, K, A, LDA, TAU, C, LDC, WORK, &info2);
    } else {
        double T[kOrmqrLdt * kOrmqrMaxBlock];
        int ldt = kOrmqrLdt;
        int i1, i2, i3;
        if ((left && !notran) || (!left && notran)) {
            i1 = 1;
            i2 = k;
            i3 = nb;
        } else {
            i1 = ((k - 1) / nb) * nb + 1;
            i2 = 1;
            i3 = -nb;
        }
        for (int i = i1; i3 > 0 ? i <= i2 : i >= i2; i += i3) {
            int ib = std::min(nb, k - i + 1);
            // Triangular factor of H(i) H(i+1) ... H(i+ib-1).
            int rowsV = nq - i + 1;
            cdlarft(vc, 1, 1, &rowsV, &ib, &el(A, lda, i, i), &lda, &TAU[i - 1], T, &ldt);
            // Applied to C(i:m, 1:n) (left) or C(1:m, i:n) (right).
            int mi = left ? m - i + 1 : m;
            int ni = left ? n : n - i + 1;
            double *ci = left ? &el(C, ldc, i, 1) : &el(C, ldc, 1, i);
            cdlarfb(vc, SIDE, TRANS, 1, 1, &mi, &ni, &ib, &el(A, lda, i, i), &lda, T, &ldt, ci, &ldc, WORK,
                    &ldwork);
        }
    }
    WORK[0] = optimal;
    return 0;
}

int cdorg2r(VR_context *vc, const int *M, const int *N, const int *K, double *A, const int *LDA,
            const double *TAU, double *WORK, int *INFO)
{
    int m = *M, n = *N, k = *K, lda = *LDA;
    *INFO = 0;
    if (m < 0)
        *INFO = -1;
    else if (n < 0 || n > m)
        *INFO = -2;
    else if (k < 0 || k > n)
        *INFO = -3;
    else if (lda < std::max(1, m))
        *INFO = -5;
    if (*INFO != 0 || n <= 0)
        return 0;

    // Columns k+1..n start as columns of the unit matrix.
    for (int j = k + 1; j <= n; ++j) {
        for (int l = 1; l <= m; ++l)
            el(A, lda, l, j) = 0.0;
        el(A, lda, j, j) = 1.0;
    }
    for (int i = k; i >= 1; --i) {
        // Apply H(i) to A(i:m, i+1:n) from the left.
        if (i < n) {
            el(A, lda, i, i) = 1.0;
            int rows = m - i + 1, cols = n - i, one = 1;
            cdlarf(vc, 1, &rows, &cols, &el(A, lda, i, i), &one, &TAU[i - 1], &el(A, lda, i, i + 1), &lda,
                   WORK);
        }
        if (i < m)
            cdscal(vc, m - i, -TAU[i - 1], &el(A, lda, i + 1, i), 1);
        el(A, lda, i, i) = 1.0 - TAU[i - 1];
        for (int l = 1; l <= i - 1; ++l)
            el(A, lda, l, i) = 0.0;
    }
    return 0;
}

int cdorgqr(VR_context *vc, const int *M, const int *N, const int *K, double *A, const int *LDA,
            const double *TAU, double *WORK, const int *LWORK, int *INFO)
{
    int m = *M, n = *N, k = *K, lda = *LDA, lwork = *LWORK;
    int nb = kBlock;
    WORK[0] = static_cast<double>(std::max(1, n)) * nb;
    bool query = lwork == -1;
    *INFO = 0;
    if (m < 0)
        *INFO = -1;
    else if (n < 0 || n > m)
        *INFO = -2;
    else if (k < 0 || k > n)
        *INFO = -3;
    else if (lda < std::max(1, m))
        *INFO = -5;
    else if (lwork < std::max(1, n) && !query)
        *INFO = -8;
    if (*INFO != 0 || query)
        return 0;
    if (n <= 0) {
        WORK[0] = 1.0;
        return 0;
    }

    int nbmin = kBlockMin, nx = 0, iws = n, ldwork = n;
    if (nb > 1 && nb < k) {
        nx = kCrossover;
        if (nx < k) {
            iws = ldwork * nb;
            if (lwork < iws)
                nb = lwork / ldwork;
        }
    }

    int ki = 0, kk = 0;
    if (nb >= nbmin && nb < k && nx < k) {
        // The last block is formed first by the unblocked code; the blocks
        // before it follow, last to first.
        ki = ((k - nx - 1) / nb) * nb;
        kk = std::min(k, ki + nb);
        for (int j = kk + 1; j <= n; ++j)
            for (int i = 1; i <= kk; ++i)
                el(A, lda, i, j) = 0.0;
    }
    if (kk < n) {
        int m2 = m - kk, n2 = n - kk, k2 = k - kk, info2;
        cdorg2r(vc, &m2, &n2, &k2, &el(A, lda, kk + 1, kk + 1), &lda, &TAU[kk], WORK, &info2);
    }
    if (kk > 0) {
        for (int i = ki + 1; i >= 1; i -= nb) {
            int ib = std::min(nb, k - i + 1);
            int rows = m - i + 1;
            if (i + ib <= n) {
                // Apply H = H(i) ... H(i+ib-1) to A(i:m, i+ib:n) from the left.
                cdlarft(vc, 1, 1, &rows, &ib, &el(A, lda, i, i), &lda, &TAU[i - 1], WORK, &ldwork);
                int cols = n - i - ib + 1;
                cdlarfb(vc, 1, 1, 1, 1, &rows, &cols, &ib, &el(A, lda, i, i), &lda, WORK, &ldwork,
                        &el(A, lda, i, i + ib), &lda, &WORK[ib], &ldwork);
            }
            // Rows i:m of the block, then zeros above it.
            int info2;
            cdorg2r(vc, &rows, &ib, &ib, &el(A, lda, i, i), &lda, &TAU[i - 1], WORK, &info2);
            for (int j = i; j <= i + ib - 1; ++j)
                for (int l = 1; l <= i - 1; ++l)
                    el(A, lda, l, j) = 0.0;
        }
    }
    WORK[0] = iws;
    return 0;
}
