// LU factorisation with partial pivoting and its solve, LINPACK style on
// row-addressed matrices (cdgefa, cdgesl).
#include <cstdint>

#include "linalg/blas_dispatch.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_factor.h"

int cdgefa(VR_context *vc, double *A, int LDA, int N, int *IPVT, int *INFO)
{
    *INFO = 0;
    if (N < 1)
        return 0;
    vrn_dense::DenseProfile profile(vc);
    // Row addressing: A(i, j) at i*LDA + j; a column is strided by LDA.
    auto a = [&](int i, int j) -> double & { return A[static_cast<int64_t>(i) * LDA + j]; };
    for (int k = 0; k < N - 1; ++k) {
        // Pivot row l: the first of largest magnitude in column k from row k.
        int l = k + cidamax(vc, N - k, &a(k, k), LDA);
        IPVT[k] = l + 1;
        if (a(l, k) == 0.0) {
            // Column already eliminated; the factor is singular.
            *INFO = k + 1;
            continue;
        }
        if (l != k) {
            double t = a(l, k);
            a(l, k) = a(k, k);
            a(k, k) = t;
        }
        // Multipliers, then the elimination in every later column.
        cdscal(vc, N - k - 1, -1.0 / a(k, k), &a(k + 1, k), LDA);
        for (int j = k + 1; j < N; ++j) {
            double t = a(l, j);
            if (l != k) {
                a(l, j) = a(k, j);
                a(k, j) = t;
            }
            cdaxpy(vc, N - k - 1, t, &a(k + 1, k), LDA, &a(k + 1, j), LDA);
        }
    }
    IPVT[N - 1] = N;
    if (a(N - 1, N - 1) == 0.0)
        *INFO = N;
    return 0;
}

int cdgesl(VR_context *vc, const double *A, int LDA, int N, const int *IPVT, double *B, int JOB)
{
    if (N < 1)
        return 0;
    vrn_dense::DenseProfile profile(vc);
    auto a = [&](int i, int j) -> const double & { return A[static_cast<int64_t>(i) * LDA + j]; };
    if (JOB == 0) {
        // A*x = b: L*y = b with the interchanges, then U*x = y.
        for (int k = 0; k < N - 1; ++k) {
            int l = IPVT[k] - 1;
            double t = B[l];
            if (l != k) {
                B[l] = B[k];
                B[k] = t;
            }
            cdaxpy(vc, N - k - 1, t, &a(k + 1, k), LDA, &B[k + 1], 1);
        }
        for (int k = N - 1; k >= 0; --k) {
            B[k] /= a(k, k);
            cdaxpy(vc, k, -B[k], &a(0, k), LDA, &B[0], 1);
        }
    } else {
        // A^T*x = b: U^T*y = b, then L^T*x = y undoing the interchanges.
        for (int k = 0; k < N; ++k) {
            double t = cddot(vc, k, &a(0, k), LDA, &B[0], 1);
            B[k] = (B[k] - t) / a(k, k);
        }
        for (int k = N - 2; k >= 0; --k) {
            B[k] += cddot(vc, N - k - 1, &a(k + 1, k), LDA, &B[k + 1], 1);
            int l = IPVT[k] - 1;
            if (l != k) {
                double t = B[l];
                B[l] = B[k];
                B[k] = t;
            }
        }
    }
    return 0;
}
