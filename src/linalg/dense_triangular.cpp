// Triangular solves with a singularity check: LAPACK style (cdtrtrs) and
// LINPACK style (cdtrsl).
#include <algorithm>
#include <cstdint>

#include "linalg/blas_dispatch.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_factor.h"
#include "linalg/dense_internal.h"

using vrn_dense::el;

int cdtrtrs(VR_context *vc, int UPLO, int TRANS, int DIAG, const int *N, const int *NRHS,
            const double *A, const int *LDA, double *B, const int *LDB, int *INFO)
{
    int n = *N, lda = *LDA;
    *INFO = 0;
    if (UPLO != 1 && UPLO != 2)
        *INFO = -1;
    else if (TRANS != 1 && TRANS != 2 && TRANS != 3)
        *INFO = -2;
    else if (DIAG != 1 && DIAG != 2)
        *INFO = -3;
    else if (n < 0)
        *INFO = -4;
    else if (*NRHS < 0)
        *INFO = -5;
    else if (lda < std::max(1, n))
        *INFO = -7;
    else if (*LDB < std::max(1, n))
        *INFO = -9;
    if (*INFO != 0 || n == 0)
        return 0;
    // A non-unit triangle with an exact zero on its diagonal is singular.
    if (DIAG == 2) {
        for (int k = 1; k <= n; ++k) {
            if (el(A, lda, k, k) == 0.0) {
                *INFO = k;
                return 0;
            }
        }
    }
    const double one = 1.0;
    cdtrsm(vc, 1, UPLO, TRANS, DIAG, N, NRHS, &one, A, LDA, B, LDB);
    return 0;
}

int cdtrsl(VR_context *vc, const double *T, int LDT, int N, double *B, int JOB, int *INFO)
{
    *INFO = 0;
    if (N < 1)
        return 0;
    vrn_dense::DenseProfile profile(vc);
    // Row addressing: T(i, j) at i*LDT + j; a column is strided by LDT.
    auto t = [&](int i, int j) -> const double & { return T[static_cast<int64_t>(i) * LDT + j]; };
    for (int k = 0; k < N; ++k) {
        if (t(k, k) == 0.0) {
            *INFO = k + 1;
            return 0;
        }
    }
    bool upper = JOB % 10 != 0;
    bool transposed = (JOB % 100) / 10 != 0;
    if (!transposed && !upper) {
        // T*x = b, T lower: forward, eliminating each solved entry below.
        B[0] /= t(0, 0);
        for (int j = 1; j < N; ++j) {
            cdaxpy(vc, N - j, -B[j - 1], &t(j, j - 1), LDT, &B[j], 1);
            B[j] /= t(j, j);
        }
    } else if (!transposed && upper) {
        // T*x = b, T upper: backward, eliminating each solved entry above.
        B[N - 1] /= t(N - 1, N - 1);
        for (int j = N - 2; j >= 0; --j) {
            cdaxpy(vc, j + 1, -B[j + 1], &t(0, j + 1), LDT, &B[0], 1);
            B[j] /= t(j, j);
        }
    } else if (transposed && !upper) {
        // T^T*x = b, T lower: backward with dot products down the columns.
        B[N - 1] /= t(N - 1, N - 1);
        for (int j = N - 2; j >= 0; --j) {
            B[j] -= cddot(vc, N - 1 - j, &t(j + 1, j), LDT, &B[j + 1], 1);
            B[j] /= t(j, j);
        }
    } else {
        // T^T*x = b, T upper: forward with dot products down the columns.
        B[0] /= t(0, 0);
        for (int j = 1; j < N; ++j) {
            B[j] -= cddot(vc, j, &t(0, j), LDT, &B[0], 1);
            B[j] /= t(j, j);
        }
    }
    return 0;
}
