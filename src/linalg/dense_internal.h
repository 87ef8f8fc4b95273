// Internal helpers of the dense factorisations (QR, Cholesky and LU):
// element access, the block parameters of the Householder routines, and the
// application of one reflector.
#pragma once

#include <cstdint>

struct VR_context;

namespace vrn_dense {

// Block parameters of cdgeqrf, cdgeqp3 and cdorgqr (they replace LAPACK's
// block-size enquiry): block size, smallest useful block size, and the
// number of trailing columns left to the unblocked code. cdormqr uses the
// same block size.
constexpr int kQrBlock = 32;
constexpr int kQrBlockMin = 2;
constexpr int kQrCrossover = 128;

// Element (i, j), counted from 1, of a column-major matrix.
inline double &el(double *A, int lda, int i, int j)
{
    return A[(i - 1) + static_cast<int64_t>(j - 1) * lda];
}
inline const double &el(const double *A, int lda, int i, int j)
{
    return A[(i - 1) + static_cast<int64_t>(j - 1) * lda];
}

// Applies H = I - tau*v*v^T to the m x n matrix C from the left (side 1) or
// the right (side 2), skipping the trailing zero entries of v and the
// trailing zero columns (left) or rows (right) of C; work holds n (left) or
// m (right) entries. Nothing when tau is 0.
void applyReflector(VR_context *vc, int side, int m, int n, const double *v, int incv, double tau,
                    double *C, int ldc, double *work);

// The scans of iladlr and iladlc: the last non-zero row or column of the
// m x n matrix A, counted from 1, 0 for none (NaN counts as non-zero).
int lastNonzeroRow(int m, int n, const double *A, int lda);
int lastNonzeroCol(int m, int n, const double *A, int lda);

}  // namespace vrn_dense
