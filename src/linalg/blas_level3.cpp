// Level-3 kernels of the BLAS layer: matrix-matrix operations.
//
// The own loops are those of the netlib reference routines, with their zero
// tests (a zero element of op(B) in dgemm, of B or of the off-diagonal part of
// A in dtrmm and dtrsm, of A in dsyrk skips its update) and their handling of
// alpha 0 and beta 0 (C := 0 without reading C).
#include <algorithm>
#include <cstdint>

#include "linalg/blas_dispatch.h"
#include "linalg/blas_kernels.h"

using namespace vrn_dense;

namespace {

// Column j of a column-major matrix.
inline double *column(double *M, int ld, int j) { return M + static_cast<int64_t>(j) * ld; }
// The read-only overload, picked for A and B. In both the offset is computed in 64 bits, so large
// matrices do not overflow int.
inline const double *column(const double *M, int ld, int j) { return M + static_cast<int64_t>(j) * ld; }

// C(:, j) := beta*C(:, j) on m rows, zeros for beta 0, untouched for beta 1.
inline void scaleColumn(double *c, int m, double beta)
{
    // Assigning zeros also clears a NaN or infinity in c, which multiplying by 0.0 would turn into
    // or keep as NaN.
    if (beta == 0.0) {
        for (int i = 0; i < m; ++i)
            c[i] = 0.0;
    } else if (beta != 1.0) {
        for (int i = 0; i < m; ++i)
            c[i] *= beta;
    }
}

// Computes C := alpha*op(A)*op(B) + beta*C, with op(A) m by k and op(B) k by n. The form of the
// loops depends on transA, so that the inner loop runs down columns of A, which are contiguous.
void ownDgemm(int transA, int transB, int m, int n, int k, double alpha, const double *A, int lda,
              const double *B, int ldb, double beta, double *C, int ldc)
{
    auto b = [&](int64_t i, int64_t j) { return B[i + j * ldb]; };
    // Neither A nor B is read in this case, but beta still has to be applied to C.
    if (alpha == 0.0) {
        for (int j = 0; j < n; ++j)
            scaleColumn(column(C, ldc, j), m, beta);
        return;
    }
    bool nota = transA == 1, notb = transB == 1;
    if (nota) {
        // C := alpha*A*op(B) + beta*C, column by column.
        for (int j = 0; j < n; ++j) {
            double *c = column(C, ldc, j);
            // The column is scaled before the sums because the loop below only adds to it. With k
            // 0 this scaling is the whole result.
            scaleColumn(c, m, beta);
            // Column j of the product is the sum of A's columns l, each weighted by op(B)(l, j).
            for (int l = 0; l < k; ++l) {
                double blj = notb ? b(l, j) : b(j, l);
                if (blj != 0.0) {
                    double temp = alpha * blj;
                    const double *al = column(A, lda, l);
                    for (int i = 0; i < m; ++i)
                        c[i] += temp * al[i];
                }
            }
        }
    } else {
        // C := alpha*A^T*op(B) + beta*C, one dot product per element.
        for (int j = 0; j < n; ++j) {
            double *c = column(C, ldc, j);
            // Column i of A is row i of A^T, so each element is the dot product of two vectors of
            // length k. No zero test applies here.
            for (int i = 0; i < m; ++i) {
                const double *ai = column(A, lda, i);
                double temp = 0.0;
                // An untransposed B gives a contiguous column; a transposed one is read along row
                // j, with stride ldb.
                if (notb) {
                    const double *bj = column(B, ldb, j);
                    for (int l = 0; l < k; ++l)
                        temp += ai[l] * bj[l];
                } else {
                    for (int l = 0; l < k; ++l)
                        temp += ai[l] * b(j, l);
                }
                // beta is applied here, element by element, so this branch must not scale the
                // column beforehand. The test keeps c[i] unread for beta 0.
                c[i] = beta == 0.0 ? alpha * temp : alpha * temp + beta * c[i];
            }
        }
    }
}

// Multiplies B in place by a triangular A from the left (side 1) or the right. Each of the eight
// cases has its own loop direction, chosen so that B's elements are read with their old values
// before they are overwritten; only the triangle named by uplo is read.
void ownDtrmm(int side, int uplo, int transA, int diag, int m, int n, double alpha, const double *A,
              int lda, double *B, int ldb)
{
    // With diag 1 the diagonal of A counts as ones and is not read.
    bool nounit = diag == 2, upper = uplo == 1;
    auto a = [&](int64_t i, int64_t j) { return A[i + j * lda]; };
    auto b = [&](int64_t i, int64_t j) -> double & { return B[i + j * ldb]; };
    // B is cleared without reading A.
    if (alpha == 0.0) {
        for (int j = 0; j < n; ++j)
            scaleColumn(column(B, ldb, j), m, 0.0);
        return;
    }
    if (side == 1) {
        if (transA == 1) {
            // B := alpha*A*B.
            if (upper) {
                // Step k writes rows 0..k, so rows below k still hold their input. For A = [2 1; 0
                // 4], alpha 2 and the column (1, 2): k = 0 gives 4, then k = 1 has temp = 4, adds
                // 4*1 to make 8 and stores 4*4 = 16.
                for (int j = 0; j < n; ++j)
                    for (int k = 0; k < m; ++k)
                        if (b(k, j) != 0.0) {
                            double temp = alpha * b(k, j);
                            for (int i = 0; i < k; ++i)
                                b(i, j) += temp * a(i, k);
                            // The diagonal joins temp only after the loop above, because the
                            // off-diagonal products need alpha*b(k, j) without it.
                            if (nounit)
                                temp *= a(k, k);
                            b(k, j) = temp;
                        }
            } else {
                // Runs upwards from the last row, since step k changes rows k..m-1.
                for (int j = 0; j < n; ++j)
                    for (int k = m - 1; k >= 0; --k)
                        if (b(k, j) != 0.0) {
                            double temp = alpha * b(k, j);
                            // temp keeps the value without the diagonal factor, which the updates
                            // of the rows below still need.
                            b(k, j) = temp;
                            if (nounit)
                                b(k, j) *= a(k, k);
                            for (int i = k + 1; i < m; ++i)
                                b(i, j) += temp * a(i, k);
                        }
            }
        } else {
            // B := alpha*A^T*B.
            if (upper) {
                // Row i of A^T*B needs rows 0..i of the old B, so the last row is replaced first.
                for (int j = 0; j < n; ++j)
                    for (int i = m - 1; i >= 0; --i) {
                        double temp = b(i, j);
                        if (nounit)
                            temp *= a(i, i);
                        for (int k = 0; k < i; ++k)
                            temp += a(k, i) * b(k, j);
                        // The sum is built from unscaled elements, so alpha is applied once at the
                        // end.
                        b(i, j) = alpha * temp;
                    }
            } else {
                // For a lower A, row i needs rows i..m-1, so the order is reversed.
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < m; ++i) {
                        double temp = b(i, j);
                        if (nounit)
                            temp *= a(i, i);
                        for (int k = i + 1; k < m; ++k)
                            temp += a(k, i) * b(k, j);
                        b(i, j) = alpha * temp;
                    }
            }
        }
    } else {
        if (transA == 1) {
            // B := alpha*B*A.
            if (upper) {
                // Column j of B*A mixes columns 0..j of B; starting at the last one leaves the
                // columns still to be read unchanged.
                for (int j = n - 1; j >= 0; --j) {
                    double temp = alpha;
                    if (nounit)
                        temp *= a(j, j);
                    // The column's own factor must be applied before the other columns are added,
                    // otherwise it would multiply them as well.
                    for (int i = 0; i < m; ++i)
                        b(i, j) = temp * b(i, j);
                    for (int k = 0; k < j; ++k)
                        if (a(k, j) != 0.0) {
                            temp = alpha * a(k, j);
                            for (int i = 0; i < m; ++i)
                                b(i, j) += temp * b(i, k);
                        }
                }
            } else {
                // A lower A mixes columns j..n-1, so the first column can be overwritten first.
                for (int j = 0; j < n; ++j) {
                    double temp = alpha;
                    if (nounit)
                        temp *= a(j, j);
                    for (int i = 0; i < m; ++i)
                        b(i, j) = temp * b(i, j);
                    for (int k = j + 1; k < n; ++k)
                        if (a(k, j) != 0.0) {
                            temp = alpha * a(k, j);
                            for (int i = 0; i < m; ++i)
                                b(i, j) += temp * b(i, k);
                        }
                }
            }
        } else {
            // B := alpha*B*A^T.
            if (upper) {
                // Column k of the old B is spread over the columns j < k before it is scaled
                // itself. Those columns have had their own factor in earlier steps and only
                // receive additions now.
                for (int k = 0; k < n; ++k) {
                    for (int j = 0; j < k; ++j)
                        if (a(j, k) != 0.0) {
                            double temp = alpha * a(j, k);
                            for (int i = 0; i < m; ++i)
                                b(i, j) += temp * b(i, k);
                        }
                    double temp = alpha;
                    if (nounit)
                        temp *= a(k, k);
                    // A factor of exactly 1 would change nothing, so the pass over the column is
                    // skipped.
                    if (temp != 1.0)
                        for (int i = 0; i < m; ++i)
                            b(i, k) = temp * b(i, k);
                }
            } else {
                // With a lower A column k feeds the columns after it, so the loop starts at the
                // last column.
                for (int k = n - 1; k >= 0; --k) {
                    for (int j = k + 1; j < n; ++j)
                        if (a(j, k) != 0.0) {
                            double temp = alpha * a(j, k);
                            for (int i = 0; i < m; ++i)
                                b(i, j) += temp * b(i, k);
                        }
                    double temp = alpha;
                    if (nounit)
                        temp *= a(k, k);
                    if (temp != 1.0)
                        for (int i = 0; i < m; ++i)
                            b(i, k) = temp * b(i, k);
                }
            }
        }
    }
}

// Solves op(A)*X = alpha*B (side 1) or X*op(A) = alpha*B and stores X over B; no inverse is
// formed. With diag 2 the diagonal of A must be nonzero, since it is divided by.
void ownDtrsm(int side, int uplo, int transA, int diag, int m, int n, double alpha, const double *A,
              int lda, double *B, int ldb)
{
    bool nounit = diag == 2, upper = uplo == 1;
    auto a = [&](int64_t i, int64_t j) { return A[i + j * lda]; };
    auto b = [&](int64_t i, int64_t j) -> double & { return B[i + j * ldb]; };
    // The solution for a zero right side is zero, so A is not read.
    if (alpha == 0.0) {
        for (int j = 0; j < n; ++j)
            scaleColumn(column(B, ldb, j), m, 0.0);
        return;
    }
    if (side == 1) {
        if (transA == 1) {
            // B := alpha*inv(A)*B.
            if (upper) {
                // The columns of B are independent systems. alpha is applied to the whole column
                // first, because the elimination then mixes its rows.
                for (int j = 0; j < n; ++j) {
                    if (alpha != 1.0)
                        for (int i = 0; i < m; ++i)
                            b(i, j) = alpha * b(i, j);
                    for (int k = m - 1; k >= 0; --k)
                        if (b(k, j) != 0.0) {
                            // The division must come before the loop below, which subtracts
                            // multiples of the solved b(k, j).
                            if (nounit)
                                b(k, j) /= a(k, k);
                            for (int i = 0; i < k; ++i)
                                b(i, j) -= b(k, j) * a(i, k);
                        }
                }
            } else {
                // Forward substitution, since the first row of a lower A has one unknown.
                for (int j = 0; j < n; ++j) {
                    if (alpha != 1.0)
                        for (int i = 0; i < m; ++i)
                            b(i, j) = alpha * b(i, j);
                    for (int k = 0; k < m; ++k)
                        if (b(k, j) != 0.0) {
                            if (nounit)
                                b(k, j) /= a(k, k);
                            for (int i = k + 1; i < m; ++i)
                                b(i, j) -= b(k, j) * a(i, k);
                        }
                }
            }
        } else {
            // B := alpha*inv(A^T)*B.
            if (upper) {
                // A^T is lower for an upper A, so the rows are solved from the top.
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < m; ++i) {
                        // alpha is applied to each element at its turn. The b(k, j) subtracted
                        // next are finished solutions that already contain it, so scaling after
                        // the sum would count it twice.
                        double temp = alpha * b(i, j);
                        for (int k = 0; k < i; ++k)
                            temp -= a(k, i) * b(k, j);
                        if (nounit)
                            temp /= a(i, i);
                        b(i, j) = temp;
                    }
            } else {
                // The same with A^T upper, solved from the bottom row.
                for (int j = 0; j < n; ++j)
                    for (int i = m - 1; i >= 0; --i) {
                        double temp = alpha * b(i, j);
                        for (int k = i + 1; k < m; ++k)
                            temp -= a(k, i) * b(k, j);
                        if (nounit)
                            temp /= a(i, i);
                        b(i, j) = temp;
                    }
            }
        }
    } else {
        if (transA == 1) {
            // B := alpha*B*inv(A).
            if (upper) {
                // Column j of X*A involves columns 0..j of X, so the earlier ones must be solved.
                // For A = [2 1; 0 4], alpha 1 and the row (2, 9): x0 = 2*0.5 = 1, then 9 - 1*1 = 8
                // and x1 = 8*0.25 = 2.
                for (int j = 0; j < n; ++j) {
                    if (alpha != 1.0)
                        for (int i = 0; i < m; ++i)
                            b(i, j) = alpha * b(i, j);
                    for (int k = 0; k < j; ++k)
                        if (a(k, j) != 0.0)
                            for (int i = 0; i < m; ++i)
                                b(i, j) -= a(k, j) * b(i, k);
                    // One division per column, then multiplications. The last bit can differ from
                    // dividing each element, so swapping the two forms may change results
                    // slightly.
                    if (nounit) {
                        double temp = 1.0 / a(j, j);
                        for (int i = 0; i < m; ++i)
                            b(i, j) = temp * b(i, j);
                    }
                }
            } else {
                // For a lower A the last column of X stands alone and is solved first.
                for (int j = n - 1; j >= 0; --j) {
                    if (alpha != 1.0)
                        for (int i = 0; i < m; ++i)
                            b(i, j) = alpha * b(i, j);
                    for (int k = j + 1; k < n; ++k)
                        if (a(k, j) != 0.0)
                            for (int i = 0; i < m; ++i)
                                b(i, j) -= a(k, j) * b(i, k);
                    if (nounit) {
                        double temp = 1.0 / a(j, j);
                        for (int i = 0; i < m; ++i)
                            b(i, j) = temp * b(i, j);
                    }
                }
            }
        } else {
            // B := alpha*B*inv(A^T).
            if (upper) {
                // Column n-1 of X*A^T depends on one column of X, so the solve starts there and
                // then removes each solved column from those before it.
                for (int k = n - 1; k >= 0; --k) {
                    if (nounit) {
                        double temp = 1.0 / a(k, k);
                        for (int i = 0; i < m; ++i)
                            b(i, k) = temp * b(i, k);
                    }
                    for (int j = 0; j < k; ++j)
                        if (a(j, k) != 0.0) {
                            double temp = a(j, k);
                            for (int i = 0; i < m; ++i)
                                b(i, j) -= temp * b(i, k);
                        }
                    // alpha comes last here: column k is subtracted from columns that are not
                    // scaled yet, so it must be unscaled too. Each column thus gets alpha exactly
                    // once.
                    if (alpha != 1.0)
                        for (int i = 0; i < m; ++i)
                            b(i, k) = alpha * b(i, k);
                }
            } else {
                // The mirror image for a lower A, where column 0 stands alone and the solved
                // columns are removed from the later ones.
                for (int k = 0; k < n; ++k) {
                    if (nounit) {
                        double temp = 1.0 / a(k, k);
                        for (int i = 0; i < m; ++i)
                            b(i, k) = temp * b(i, k);
                    }
                    for (int j = k + 1; j < n; ++j)
                        if (a(j, k) != 0.0) {
                            double temp = a(j, k);
                            for (int i = 0; i < m; ++i)
                                b(i, j) -= temp * b(i, k);
                        }
                    if (alpha != 1.0)
                        for (int i = 0; i < m; ++i)
                            b(i, k) = alpha * b(i, k);
                }
            }
        }
    }
}

// Updates only the triangle of C named by uplo; the other triangle is neither read nor written.
// op(A) is n by k, so C is n by n.
void ownDsyrk(int uplo, int trans, int n, int k, double alpha, const double *A, int lda, double beta,
              double *C, int ldc)
{
    bool upper = uplo == 1;
    auto a = [&](int64_t i, int64_t j) { return A[i + j * lda]; };
    // Rows first..last of column j of C's triangle.
    auto firstRow = [&](int j) { return upper ? 0 : j; };
    // Exclusive bound. For n = 4 and j = 1 the upper triangle covers rows 0 and 1 (end 2), the
    // lower one rows 1..3 (end 4).
    auto endRow = [&](int j) { return upper ? j + 1 : n; };
    if (alpha == 0.0) {
        for (int j = 0; j < n; ++j) {
            double *c = column(C, ldc, j);
            for (int i = firstRow(j); i < endRow(j); ++i)
                c[i] = beta == 0.0 ? 0.0 : beta * c[i];
        }
        return;
    }
    if (trans == 1) {
        // C := alpha*A*A^T + beta*C.
        for (int j = 0; j < n; ++j) {
            double *c = column(C, ldc, j);
            int i0 = firstRow(j), i1 = endRow(j);
            // The pointer is moved to the first row of the triangle and the length shortened to
            // match, so the scaling stays inside it.
            scaleColumn(c + i0, i1 - i0, beta);
            for (int l = 0; l < k; ++l) {
                if (a(j, l) != 0.0) {
                    double temp = alpha * a(j, l);
                    const double *al = column(A, lda, l);
                    // c and al are both indexed by the full row number; the shifted pointer was
                    // only for the scaling.
                    for (int i = i0; i < i1; ++i)
                        c[i] += temp * al[i];
                }
            }
        }
    } else {
        // C := alpha*A^T*A + beta*C.
        for (int j = 0; j < n; ++j) {
            double *c = column(C, ldc, j);
            const double *aj = column(A, lda, j);
            // Element (i, j) of A^T*A is the dot product of columns i and j of A.
            for (int i = firstRow(j); i < endRow(j); ++i) {
                const double *ai = column(A, lda, i);
                double temp = 0.0;
                for (int l = 0; l < k; ++l)
                    temp += ai[l] * aj[l];
                // As in the transposed case of ownDgemm, beta is applied per element and C is not
                // read for beta 0.
                c[i] = beta == 0.0 ? alpha * temp : alpha * temp + beta * c[i];
            }
        }
    }
}

// Argument check shared by dtrmm and dtrsm; 0 when every argument is valid.
int checkTriangularMM(int side, int uplo, int transA, int diag, int m, int n, int lda, int ldb)
{
    // The checks run in argument order, so the first bad argument decides the result. The numbers
    // are positions in the BLAS argument list: alpha and A lie between n and lda, hence the step
    // from 6 to 9.
    if (side != 1 && side != 2)
        return 1;
    if (uplo != 1 && uplo != 2)
        return 2;
    if (transA != 1 && transA != 2 && transA != 3)
        return 3;
    if (diag != 1 && diag != 2)
        return 4;
    if (m < 0)
        return 5;
    if (n < 0)
        return 6;
    // A is square with the order of the side it multiplies. For m = 5, n = 3 and side 2, lda must
    // be at least 3 and ldb at least 5.
    if (lda < std::max(1, side == 1 ? m : n))
        return 9;
    if (ldb < std::max(1, m))
        return 11;
    return 0;
}

}  // namespace

// The entry points of this group keep one order: quick return, argument check, backend call, and
// the own loop when blasCall returns false.
void cdgemm(VR_context *vc, int transA, int transB, const int *m, const int *n, const int *k,
            const double *alpha, const double *A, const int *lda, const double *B, const int *ldb,
            const double *beta, double *C, const int *ldc)
{
    // k 0 makes the product empty, yet C must still be scaled, so the call goes on unless beta is
    // 1.
    if (*m == 0 || *n == 0 || ((*alpha == 0.0 || *k == 0) && *beta == 1.0))
        return;
    BlasProfile profile(vc);
    // lda and ldb are checked against the rows of A and B as stored, not of op(A) and op(B): a
    // transposed A has k rows. A trans value of 3 is refused here, while cdsyrk accepts it.
    int bad = 0;
    if (transA != 1 && transA != 2)
        bad = 1;
    else if (transB != 1 && transB != 2)
        bad = 2;
    else if (*m < 0)
        bad = 3;
    else if (*n < 0)
        bad = 4;
    else if (*k < 0)
        bad = 5;
    else if (*lda < std::max(1, transA == 1 ? *m : *k))
        bad = 8;
    else if (*ldb < std::max(1, transB == 1 ? *k : *n))
        bad = 10;
    else if (*ldc < std::max(1, *m))
        bad = 13;
    if (bad != 0) {
        blasBadParameter(vc, "dgemm", bad);
        return;
    }
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dgemm, &DynBlasFnPtrs::dgemm, kLayoutColMajor,
                 cblasTrans(transA), cblasTrans(transB), *m, *n, *k, *alpha, A, *lda, B, *ldb,
                 *beta, C, *ldc))
        return;
    ownDgemm(transA, transB, *m, *n, *k, *alpha, A, *lda, B, *ldb, *beta, C, *ldc);
}

void cdtrmm(VR_context *vc, int side, int uplo, int transA, int diag, const int *m, const int *n,
            const double *alpha, const double *A, const int *lda, double *B, const int *ldb)
{
    // alpha 0 is not a quick return, because B must then be overwritten with zeros.
    if (*m == 0 || *n == 0)
        return;
    BlasProfile profile(vc);
    int bad = checkTriangularMM(side, uplo, transA, diag, *m, *n, *lda, *ldb);
    if (bad != 0) {
        blasBadParameter(vc, "dtrmm", bad);
        return;
    }
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dtrmm, &DynBlasFnPtrs::dtrmm, kLayoutColMajor,
                 cblasSide(side), cblasUplo(uplo), cblasTrans(transA), cblasDiag(diag), *m, *n,
                 *alpha, A, *lda, B, *ldb))
        return;
    // For real data the conjugate transpose is the plain transpose, so transA 3 becomes 2.
    ownDtrmm(side, uplo, transA == 1 ? 1 : 2, diag, *m, *n, *alpha, A, *lda, B, *ldb);
}

void cdtrsm(VR_context *vc, int side, int uplo, int transA, int diag, const int *m, const int *n,
            const double *alpha, const double *A, const int *lda, double *B, const int *ldb)
{
    // An empty B leaves nothing to solve, so the arguments are not checked.
    if (*m == 0 || *n == 0)
        return;
    BlasProfile profile(vc);
    int bad = checkTriangularMM(side, uplo, transA, diag, *m, *n, *lda, *ldb);
    if (bad != 0) {
        blasBadParameter(vc, "dtrsm", bad);
        return;
    }
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dtrsm, &DynBlasFnPtrs::dtrsm, kLayoutColMajor,
                 cblasSide(side), cblasUplo(uplo), cblasTrans(transA), cblasDiag(diag), *m, *n,
                 *alpha, A, *lda, B, *ldb))
        return;
    ownDtrsm(side, uplo, transA == 1 ? 1 : 2, diag, *m, *n, *alpha, A, *lda, B, *ldb);
}

void cdsyrk(VR_context *vc, int uplo, int trans, const int *n, const int *k, const double *alpha,
            const double *A, const int *lda, const double *beta, double *C, const int *ldc)
{
    // Without a product to add, the call ends early only if beta is 1; otherwise the triangle of C
    // still needs scaling.
    if (*n == 0 || ((*alpha == 0.0 || *k == 0) && *beta == 1.0))
        return;
    BlasProfile profile(vc);
    // For trans 1 the stored A is n by k, otherwise k by n, and the lda test follows that. With n
    // = 4, k = 2 and trans 2, lda may be as small as 2, while ldc must be at least 4.
    int bad = 0;
    if (uplo != 1 && uplo != 2)
        bad = 1;
    else if (trans != 1 && trans != 2 && trans != 3)
        bad = 2;
    else if (*n < 0)
        bad = 3;
    else if (*k < 0)
        bad = 4;
    else if (*lda < std::max(1, trans == 1 ? *n : *k))
        bad = 7;
    else if (*ldc < std::max(1, *n))
        bad = 10;
    if (bad != 0) {
        blasBadParameter(vc, "dsyrk", bad);
        return;
    }
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dsyrk, &DynBlasFnPtrs::dsyrk, kLayoutColMajor,
                 cblasUplo(uplo), cblasTrans(trans), *n, *k, *alpha, A, *lda, *beta, C, *ldc))
        return;
    ownDsyrk(uplo, trans == 1 ? 1 : 2, *n, *k, *alpha, A, *lda, *beta, C, *ldc);
}
