// Dense Cholesky factorisation and solve: LAPACK style (cdpotrf, cdpotf2,
// cdpotrs) and LINPACK style (cdpofa).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "linalg/blas_dispatch.h"
#include "linalg/blas_kernels.h"
#include "linalg/dense_factor.h"
#include "linalg/dense_internal.h"

using vrn_dense::el;

namespace {

// Serves as both the block width and the largest order that is factored without blocking.
constexpr int kCholBlock = 64;
// The BLAS layer takes scalar factors by address, so these constants need storage and a name.
constexpr double kOne = 1.0;
constexpr double kMinusOne = -1.0;

// Each code is minus the argument's position after the instance, and the first failure wins. There
// is no -3 because the matrix pointer is not tested. An order of 0 still needs lda of at least 1.
int checkPotrf(int uplo, int n, int lda)
{
    if (uplo != 1 && uplo != 2)
        return -1;
    if (n < 0)
        return -2;
    if (lda < std::max(1, n))
        return -4;
    return 0;
}

// The unblocked factorisation, arguments already checked.
void potf2(VR_context *vc, int uplo, int n, double *A, int lda, int *info)
{
    *info = 0;
    // Each step uses only finished rows or columns before j. For the upper factor of [4 2; 2 5],
    // U(1,1) = 2, U(1,2) = 2/2 = 1 and U(2,2) = sqrt(5 - 1*1) = 2.
    for (int j = 1; j <= n; ++j) {
        int jm1 = j - 1;
        double ajj;
        if (uplo == 1) {
            // U(j, j) from column j above the diagonal.
            ajj = el(A, lda, j, j) - cddot(vc, jm1, &el(A, lda, 1, j), 1, &el(A, lda, 1, j), 1);
        } else {
            // L(j, j) from row j left of the diagonal.
            ajj = el(A, lda, j, j) - cddot(vc, jm1, &el(A, lda, j, 1), lda, &el(A, lda, j, 1), lda);
        }
        // A NaN compares false with 0, so the finiteness test is what catches it, along with
        // infinity.
        if (ajj <= 0.0 || !std::isfinite(ajj)) {
            el(A, lda, j, j) = ajj;
            *info = j;
            return;
        }
        // The root is taken only after the test, so ajj is positive and finite here and can be
        // divided by below.
        ajj = std::sqrt(ajj);
        el(A, lda, j, j) = ajj;
        // The last column has nothing beside its diagonal, and element j + 1 would lie outside the
        // matrix.
        if (j < n) {
            int rest = n - j, one = 1;
            if (uplo == 1) {
                // Row j right of the diagonal.
                cdgemv(vc, 2, &jm1, &rest, &kMinusOne, &el(A, lda, 1, j + 1), &lda, &el(A, lda, 1, j), &one,
                       &kOne, &el(A, lda, j, j + 1), &lda);
                cdscal(vc, rest, kOne / ajj, &el(A, lda, j, j + 1), lda);
            } else {
                // Column j below the diagonal.
                cdgemv(vc, 1, &rest, &jm1, &kMinusOne, &el(A, lda, j + 1, 1), &lda, &el(A, lda, j, 1), &lda,
                       &kOne, &el(A, lda, j + 1, j), &one);
                cdscal(vc, rest, kOne / ajj, &el(A, lda, j + 1, j), 1);
            }
        }
    }
}

}  // namespace

int cdpotf2(VR_context *vc, int UPLO, const int *N, double *A, const int *LDA, int *INFO)
{
    *INFO = checkPotrf(UPLO, *N, *LDA);
    if (*INFO != 0 || *N == 0)
        return 0;
    potf2(vc, UPLO, *N, A, *LDA, INFO);
    return 0;
}

int cdpotrf(VR_context *vc, int UPLO, const int *N, double *A, const int *LDA, int *INFO)
{
    int n = *N, lda = *LDA;
    *INFO = checkPotrf(UPLO, n, lda);
    if (*INFO != 0 || n == 0)
        return 0;
    // Created after the checks, so invalid and empty calls are not profiled. It lives to the end
    // of the scope and thus covers every return below.
    vrn_dense::DenseProfile profile(vc);

    if (n <= kCholBlock) {
        potf2(vc, UPLO, n, A, lda, INFO);
        return 0;
    }

    // Blocks of 64 columns: update the diagonal block with the columns
    // before it, factor it, then form the block row (upper) or column (lower)
    // beside it.
    for (int j = 1; j <= n; j += kCholBlock) {
        // The last block may be narrower: n = 150 gives widths 64, 64 and 22.
        int jb = std::min(kCholBlock, n - j + 1);
        // rest counts the columns after this block: with n = 150 and j = 65 it is 150 - 65 - 64 +
        // 1 = 22.
        int jm1 = j - 1, rest = n - j - jb + 1;
        int blockInfo = 0;
        if (UPLO == 1) {
            // Only the upper triangle of the block is updated. In the first block jm1 is 0, so the
            // block keeps its values.
            cdsyrk(vc, 1, 2, &jb, &jm1, &kMinusOne, &el(A, lda, 1, j), &lda, &kOne, &el(A, lda, j, j), &lda);
            potf2(vc, 1, jb, &el(A, lda, j, j), lda, &blockInfo);
            // blockInfo counts from the start of the block and is shifted to the whole matrix: 3
            // in the block at j = 65 becomes 67.
            if (blockInfo != 0) {
                *INFO = blockInfo + j - 1;
                return 0;
            }
            if (rest > 0) {
                cdgemm(vc, 2, 1, &jb, &rest, &jm1, &kMinusOne, &el(A, lda, 1, j), &lda, &el(A, lda, 1, j + jb),
                       &lda, &kOne, &el(A, lda, j, j + jb), &lda);
                // Solves with the transpose of the block just factored, so it must follow both
                // potf2 and the cdgemm update of the same block row.
                cdtrsm(vc, 1, 1, 2, 2, &jb, &rest, &kOne, &el(A, lda, j, j), &lda, &el(A, lda, j, j + jb), &lda);
            }
        } else {
            cdsyrk(vc, 2, 1, &jb, &jm1, &kMinusOne, &el(A, lda, j, 1), &lda, &kOne, &el(A, lda, j, j), &lda);
            potf2(vc, 2, jb, &el(A, lda, j, j), lda, &blockInfo);
            if (blockInfo != 0) {
                *INFO = blockInfo + j - 1;
                return 0;
            }
            if (rest > 0) {
                cdgemm(vc, 1, 2, &rest, &jb, &jm1, &kMinusOne, &el(A, lda, j + jb, 1), &lda, &el(A, lda, j, 1),
                       &lda, &kOne, &el(A, lda, j + jb, j), &lda);
                // Mirrors the upper case: the block column is multiplied from the right by the
                // inverse of the transposed diagonal block.
                cdtrsm(vc, 2, 2, 2, 2, &rest, &jb, &kOne, &el(A, lda, j, j), &lda, &el(A, lda, j + jb, j), &lda);
            }
        }
    }
    return 0;
}

int cdpotrs(VR_context *vc, int UPLO, const int *N, const int *NRHS, const double *A, const int *LDA,
            double *B, const int *LDB, int *INFO)
{
    int n = *N, nrhs = *NRHS;
    *INFO = 0;
    // The codes skip -4 and -6, the positions of A and B, because those pointers are not tested.
    if (UPLO != 1 && UPLO != 2)
        *INFO = -1;
    else if (n < 0)
        *INFO = -2;
    else if (nrhs < 0)
        *INFO = -3;
    else if (*LDA < std::max(1, n))
        *INFO = -5;
    else if (*LDB < std::max(1, n))
        *INFO = -7;
    if (*INFO != 0 || n == 0 || nrhs == 0)
        return 0;
    if (UPLO == 1) {
        // U^T*U*X = B: solve with U^T, then with U.
        cdtrsm(vc, 1, 1, 2, 2, N, NRHS, &kOne, A, LDA, B, LDB);
        // The order of the two solves matters: the first leaves the intermediate result in B, and
        // this one overwrites it with X.
        cdtrsm(vc, 1, 1, 1, 2, N, NRHS, &kOne, A, LDA, B, LDB);
    } else {
        // L*L^T*X = B: solve with L, then with L^T.
        cdtrsm(vc, 1, 2, 1, 2, N, NRHS, &kOne, A, LDA, B, LDB);
        cdtrsm(vc, 1, 2, 2, 2, N, NRHS, &kOne, A, LDA, B, LDB);
    }
    return 0;
}

int cdpofa(VR_context *vc, double *A, int LDA, int N, int *INFO)
{
    *INFO = 0;
    if (N < 1)
        return 0;
    vrn_dense::DenseProfile profile(vc);
    // Row addressing: R(i, j) at i*LDA + j; column j of R is strided by LDA.
    auto R = [&](int i, int j) -> double & { return A[static_cast<int64_t>(i) * LDA + j]; };
    // INFO is set to this column's number before any work, so a return at the pivot test already
    // reports it. Only a complete run resets it to 0.
    for (int j = 0; j < N; ++j) {
        *INFO = j + 1;
        double s = 0.0;
        for (int k = 0; k < j; ++k) {
            // The product needs entries 0 to k - 1 of column j in final form, so k has to run
            // upwards.
            double t = R(k, j) - cddot(vc, k, &R(0, k), LDA, &R(0, j), LDA);
            t /= R(k, k);
            R(k, j) = t;
            // s gathers the squares of the finished entries of column j, which are then taken off
            // its diagonal.
            s += t * t;
        }
        s = R(j, j) - s;
        // On this return the entries above the diagonal of column j are already overwritten, while
        // R(j, j) still holds its input value.
        if (s <= 0.0)
            return 0;
        R(j, j) = std::sqrt(s);
    }
    *INFO = 0;
    return 0;
}
