// Householder QR with column pivoting: A*P = Q*R (cdgeqp3 with its blocked
// step cdlaqps and unblocked step cdlaqp2).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/util_compare.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_qr.h"
#include "linalg/dense_internal.h"

using vrn_dense::el;

namespace {

constexpr int kBlock = vrn_dense::kQrBlock;
constexpr int kBlockMin = vrn_dense::kQrBlockMin;
constexpr int kCrossover = vrn_dense::kQrCrossover;
// Threshold of the partial-norm downdate: sqrt(2^-52). Below it the
// downdated norm has lost too many digits and is recomputed.
constexpr double kTol3z = 1.4901161193847656e-8;

}  // namespace

int cdlaqp2(VR_context *vc, const int *M, const int *N, const int *OFFSET, double *A, const int *LDA,
            int *JPVT, double *TAU, double *VN1, double *VN2, double *WORK)
{
    int m = *M, n = *N, offset = *OFFSET, lda = *LDA;
    int mn = std::min(m - offset, n);
    int one = 1;
    for (int i = 1; i <= mn; ++i) {
        int offpi = offset + i;

        // Pivot: the remaining column of largest partial norm, the first on ties.
        int pvt = i + cidamax(vc, n - i + 1, &VN1[i - 1], 1);
        if (pvt != i) {
            cdswap(vc, m, &el(A, lda, 1, pvt), 1, &el(A, lda, 1, i), 1);
            std::swap(JPVT[pvt - 1], JPVT[i - 1]);
            VN1[pvt - 1] = VN1[i - 1];
            VN2[pvt - 1] = VN2[i - 1];
        }

        // Reflector H(i) for rows offpi..m of column i.
        if (offpi < m) {
            int rows = m - offpi + 1;
            cdlarfp(vc, &rows, &el(A, lda, offpi, i), &el(A, lda, offpi + 1, i), &one, &TAU[i - 1]);
        } else {
            cdlarfp(vc, &one, &el(A, lda, m, i), &el(A, lda, m, i), &one, &TAU[i - 1]);
        }

        // Apply H(i)^T to A(offpi:m, i+1:n) from the left.
        if (i < n) {
            double aii = el(A, lda, offpi, i);
            el(A, lda, offpi, i) = 1.0;
            int rows = m - offpi + 1, cols = n - i;
            cdlarf(vc, 1, &rows, &cols, &el(A, lda, offpi, i), &one, &TAU[i - 1], &el(A, lda, offpi, i + 1),
                   &lda, WORK);
            el(A, lda, offpi, i) = aii;
        }

        // Downdate the partial norms of the later columns by the entry that
        // left them in row offpi; recompute those that lost their accuracy.
        for (int j = i + 1; j <= n; ++j) {
            if (VN1[j - 1] != 0.0) {
                double ratio = std::fabs(el(A, lda, offpi, j)) / VN1[j - 1];
                double temp = std::max(0.0, 1.0 - ratio * ratio);
                double scale = VN1[j - 1] / VN2[j - 1];
                double temp2 = temp * scale * scale;
                if (temp2 <= kTol3z) {
                    if (offpi < m) {
                        VN1[j - 1] = cdnrm2(vc, m - offpi, &el(A, lda, offpi + 1, j), 1);
                        VN2[j - 1] = VN1[j - 1];
                    } else {
                        VN1[j - 1] = 0.0;
                        VN2[j - 1] = 0.0;
                    }
                } else {
                    VN1[j - 1] *= std::sqrt(temp);
                }
            }
        }
    }
    return 0;
}

int cdlaqps(VR_context *vc, const int *M, const int *N, const int *OFFSET, const int *NB, int *KB,
            double *A, const int *LDA, int *JPVT, double *TAU, double *VN1, double *VN2, double *AUXV,
            double *F, const int *LDF)
{
    int m = *M, n = *N, offset = *OFFSET, nb = *NB, lda = *LDA, ldf = *LDF;
    int lastrk = std::min(m, n + offset);
    int lsticc = 0;  // head of the chain of columns whose norms must be recomputed
    int k = 0;
    int one = 1;
    const double kOneD = 1.0, kMinusOneD = -1.0, kZeroD = 0.0;

    while (k < nb && lsticc == 0) {
        ++k;
        int rk = offset + k;

        // Pivot column, swapped into place with its row of F.
        int pvt = k + cidamax(vc, n - k + 1, &VN1[k - 1], 1);
        if (pvt != k) {
            cdswap(vc, m, &el(A, lda, 1, pvt), 1, &el(A, lda, 1, k), 1);
            cdswap(vc, k - 1, &el(F, ldf, pvt, 1), ldf, &el(F, ldf, k, 1), ldf);
            std::swap(JPVT[pvt - 1], JPVT[k - 1]);
            VN1[pvt - 1] = VN1[k - 1];
            VN2[pvt - 1] = VN2[k - 1];
        }

        // Apply the previous reflectors to column k:
        // A(rk:m, k) := A(rk:m, k) - A(rk:m, 1:k-1)*F(k, 1:k-1)^T.
        if (k > 1) {
            int rows = m - rk + 1, cols = k - 1;
            cdgemv(vc, 1, &rows, &cols, &kMinusOneD, &el(A, lda, rk, 1), &lda, &el(F, ldf, k, 1), &ldf,
                   &kOneD, &el(A, lda, rk, k), &one);
        }

        // Reflector H(k).
        if (rk < m) {
            int rows = m - rk + 1;
            cdlarfp(vc, &rows, &el(A, lda, rk, k), &el(A, lda, rk + 1, k), &one, &TAU[k - 1]);
        } else {
            cdlarfp(vc, &one, &el(A, lda, rk, k), &el(A, lda, rk, k), &one, &TAU[k - 1]);
        }
        double akk = el(A, lda, rk, k);
        el(A, lda, rk, k) = 1.0;

        // Column k of F: F(k+1:n, k) := tau(k)*A(rk:m, k+1:n)^T*A(rk:m, k).
        if (k < n) {
            int rows = m - rk + 1, cols = n - k;
            cdgemv(vc, 2, &rows, &cols, &TAU[k - 1], &el(A, lda, rk, k + 1), &lda, &el(A, lda, rk, k), &one,
                   &kZeroD, &el(F, ldf, k + 1, k), &one);
        }
        for (int j = 1; j <= k; ++j)
            el(F, ldf, j, k) = 0.0;

        // Incremental update of F:
        // F(1:n, k) := F(1:n, k) - tau(k)*F(1:n, 1:k-1)*A(rk:m, 1:k-1)^T*A(rk:m, k).
        if (k > 1) {
            int rows = m - rk + 1, cols = k - 1;
            double minusTau = -TAU[k - 1];
            cdgemv(vc, 2, &rows, &cols, &minusTau, &el(A, lda, rk, 1), &lda, &el(A, lda, rk, k), &one,
                   &kZeroD, AUXV, &one);
            cdgemv(vc, 1, &n, &cols, &kOneD, F, &ldf, AUXV, &one, &kOneD, &el(F, ldf, 1, k), &one);
        }

        // Update the current row of A:
        // A(rk, k+1:n) := A(rk, k+1:n) - A(rk, 1:k)*F(k+1:n, 1:k)^T.
        if (k < n) {
            int rows = n - k;
            cdgemv(vc, 1, &rows, &k, &kMinusOneD, &el(F, ldf, k + 1, 1), &ldf, &el(A, lda, rk, 1), &lda,
                   &kOneD, &el(A, lda, rk, k + 1), &lda);
        }

        // Downdate the partial norms; a column that lost its accuracy ends
        // the block and is chained for recomputation after the update.
        if (rk < lastrk) {
            for (int j = k + 1; j <= n; ++j) {
                if (VN1[j - 1] != 0.0) {
                    double ratio = std::fabs(el(A, lda, rk, j)) / VN1[j - 1];
                    double temp = std::max(0.0, (1.0 + ratio) * (1.0 - ratio));
                    double scale = VN1[j - 1] / VN2[j - 1];
                    double temp2 = temp * scale * scale;
                    if (temp2 <= kTol3z) {
                        VN2[j - 1] = static_cast<double>(lsticc);
                        lsticc = j;
                    } else {
                        VN1[j - 1] *= std::sqrt(temp);
                    }
                }
            }
        }
        el(A, lda, rk, k) = akk;
    }
    *KB = k;
    int rk = offset + k;

    // Apply the block reflector to the rest of the matrix:
    // A(rk+1:m, kb+1:n) := A(rk+1:m, kb+1:n) - A(rk+1:m, 1:kb)*F(kb+1:n, 1:kb)^T.
    if (k < std::min(n, m - offset)) {
        int rows = m - rk, cols = n - k;
        cdgemm(vc, 1, 2, &rows, &cols, &k, &kMinusOneD, &el(A, lda, rk + 1, 1), &lda, &el(F, ldf, k + 1, 1),
               &ldf, &kOneD, &el(A, lda, rk + 1, k + 1), &lda);
    }

    // Recompute the chained column norms.
    while (lsticc > 0) {
        // The chain holds column numbers as doubles; read back round-to-nearest.
        int next = roundToInteger(VN2[lsticc - 1]);
        VN1[lsticc - 1] = cdnrm2(vc, m - rk, &el(A, lda, rk + 1, lsticc), 1);
        VN2[lsticc - 1] = VN1[lsticc - 1];
        lsticc = next;
    }
    return 0;
}

int cdgeqp3(VR_context *vc, const int *M, const int *N, double *A, const int *LDA, int *JPVT,
            double *TAU, double *WORK, const int *LWORK, int *INFO)
{
    int m = *M, n = *N, lda = *LDA, lwork = *LWORK;
    bool query = lwork == -1;
    *INFO = 0;
    if (m < 0)
        *INFO = -1;
    else if (n < 0)
        *INFO = -2;
    else if (lda < std::max(1, m))
        *INFO = -4;

    int minmn = std::min(m, n);
    int iws = 1;
    if (*INFO == 0) {
        double optimal = 1.0;
        if (minmn > 0) {
            iws = 3 * n + 1;
            optimal = 2.0 * n + (static_cast<double>(n) + 1.0) * kBlock;
        }
        WORK[0] = optimal;
        if (lwork < iws && !query)
            *INFO = -8;
    }
    if (*INFO != 0 || query)
        return 0;

    // Move the fixed columns (JPVT != 0 on entry) to the front, in order.
    int nfxd = 1;
    for (int j = 1; j <= n; ++j) {
        if (JPVT[j - 1] != 0) {
            if (j != nfxd) {
                cdswap(vc, m, &el(A, lda, 1, j), 1, &el(A, lda, 1, nfxd), 1);
                JPVT[j - 1] = JPVT[nfxd - 1];
                JPVT[nfxd - 1] = j;
            } else {
                JPVT[j - 1] = j;
            }
            ++nfxd;
        } else {
            JPVT[j - 1] = j;
        }
    }
    --nfxd;

    // Factor the fixed columns and update the others.
    if (nfxd > 0) {
        int na = std::min(m, nfxd);
        cdgeqrf(vc, &m, &na, A, &lda, TAU, WORK, &lwork, INFO);
        iws = std::max(iws, static_cast<int>(WORK[0]));
        if (na < n) {
            int cols = n - na;
            cdormqr(vc, 1, 2, &m, &cols, &na, A, &lda, TAU, &el(A, lda, 1, na + 1), &lda, WORK, &lwork, INFO);
            iws = std::max(iws, static_cast<int>(WORK[0]));
        }
    }

    // Factor the free columns.
    if (nfxd < minmn) {
        int sm = m - nfxd, sn = n - nfxd, sminmn = minmn - nfxd;
        int nb = kBlock, nbmin = kBlockMin, nx = 0;
        if (nb > 1 && nb < sminmn) {
            nx = kCrossover;
            if (nx < sminmn) {
                int minws = 2 * sn + (sn + 1) * nb;
                iws = std::max(iws, minws);
                if (lwork < minws)
                    nb = (lwork - 2 * sn) / (sn + 1);
            }
        }

        // Exact column norms of the free part.
        for (int j = nfxd + 1; j <= n; ++j) {
            WORK[j - 1] = cdnrm2(vc, sm, &el(A, lda, nfxd + 1, j), 1);
            WORK[n + j - 1] = WORK[j - 1];
        }

        int j = nfxd + 1;
        if (nb >= nbmin && nb < sminmn && nx < sminmn) {
            // Blocked steps while more than nx columns remain.
            int topbmn = minmn - nx;
            while (j <= topbmn) {
                int jb = std::min(nb, topbmn - j + 1);
                int cols = n - j + 1, offset = j - 1, ldf = n - j + 1, fjb = 0;
                cdlaqps(vc, &m, &cols, &offset, &jb, &fjb, &el(A, lda, 1, j), &lda, &JPVT[j - 1], &TAU[j - 1],
                        &WORK[j - 1], &WORK[n + j - 1], &WORK[2 * n], &WORK[2 * n + jb], &ldf);
                j += fjb;
            }
        }
        if (j <= minmn) {
            int cols = n - j + 1, offset = j - 1;
            cdlaqp2(vc, &m, &cols, &offset, &el(A, lda, 1, j), &lda, &JPVT[j - 1], &TAU[j - 1], &WORK[j - 1],
                    &WORK[n + j - 1], &WORK[2 * n]);
        }
    }
    WORK[0] = iws;
    *INFO = 0;
    return 0;
}
