// Level-2 kernels of the BLAS layer: matrix-vector operations.
//
// The own loops follow the netlib reference routines: y := beta*y comes first
// (zeros stored for beta 0 without reading y), alpha 0 then stops, and the
// reference zero tests on x and y skip their columns, so that an infinite or
// NaN matrix entry met only by a zero multiplier leaves the result unchanged.
#include <algorithm>
#include <cstdint>

#include "linalg/blas_dispatch.h"
#include "linalg/blas_kernels.h"

using namespace vrn_dense;

namespace {

// y := beta*y over n strided elements starting at ky.
void scaleY(int n, double beta, double *y, int64_t ky, int incy)
{
    // For beta 1 the vector is neither read nor written.
    if (beta == 1.0)
        return;
    // Element i of y lies at ky + i*incy; the running index is 64-bit, so a long vector with a
    // large stride does not overflow int.
    int64_t iy = ky;
    // Zeros are assigned, not multiplied in, because 0.0 * NaN is NaN and old contents of y would
    // survive.
    if (beta == 0.0) {
        for (int i = 0; i < n; ++i, iy += incy)
            y[iy] = 0.0;
    } else {
        for (int i = 0; i < n; ++i, iy += incy)
            y[iy] *= beta;
    }
}

// Column-major dgemv, arguments already checked.
void ownDgemv(int trans, int m, int n, double alpha, const double *A, int lda, const double *x,
              int incx, double beta, double *y, int incy)
{
    // m and n describe A as stored, so trans swaps the vector lengths. With m = 2 and n = 3, trans
    // 1 reads 3 elements of x and updates 2 of y; otherwise it reads 2 and updates 3.
    int lenx = trans == 1 ? n : m;
    int leny = trans == 1 ? m : n;
    int64_t kx = startOf(lenx, incx), ky = startOf(leny, incy);
    scaleY(leny, beta, y, ky, incy);
    // From here on A and x would only add zero terms, so neither is read. The scaling above must
    // already have happened.
    if (alpha == 0.0)
        return;
    if (trans == 1) {
        // y := alpha*A*x + y, column by column, skipping zero elements of x.
        int64_t jx = kx;
        for (int j = 0; j < n; ++j, jx += incx) {
            if (x[jx] != 0.0) {
                double temp = alpha * x[jx];
                // The cast makes the product 64-bit. With j and lda both 50000 the offset is
                // 2500000000, which does not fit a 32-bit int.
                const double *col = A + static_cast<int64_t>(j) * lda;
                // Each column updates the whole of y, so the y index restarts at ky for every j.
                int64_t iy = ky;
                for (int i = 0; i < m; ++i, iy += incy)
                    y[iy] += temp * col[i];
            }
        }
    } else {
        // y := alpha*A^T*x + y, one dot product per column.
        int64_t jy = ky;
        // There is no zero test on x in this branch: a NaN in column j reaches y even where the
        // matching x element is zero.
        for (int j = 0; j < n; ++j, jy += incy) {
            const double *col = A + static_cast<int64_t>(j) * lda;
            double temp = 0.0;
            int64_t ix = kx;
            for (int i = 0; i < m; ++i, ix += incx)
                temp += col[i] * x[ix];
            // alpha is applied once to the finished sum, not to each product.
            y[jy] += alpha * temp;
        }
    }
}

// Row-major dgemv (element (i, j) at i*lda + j), arguments already checked.
void ownDgemvRowwise(int trans, int m, int n, double alpha, const double *A, int lda,
                     const double *x, int incx, double beta, double *y, int incy)
{
    // The lengths are the same as in ownDgemv, since m and n still count rows and columns of A.
    // Only the addressing differs, and with it which loop form walks contiguous memory.
    int lenx = trans == 1 ? n : m;
    int leny = trans == 1 ? m : n;
    int64_t kx = startOf(lenx, incx), ky = startOf(leny, incy);
    scaleY(leny, beta, y, ky, incy);
    if (alpha == 0.0)
        return;
    // The two loop forms trade places against ownDgemv: a row is contiguous here, so the
    // untransposed product is the one made of dot products.
    if (trans == 1) {
        // y := alpha*A*x + y, one dot product per row.
        int64_t iy = ky;
        for (int i = 0; i < m; ++i, iy += incy) {
            const double *row = A + static_cast<int64_t>(i) * lda;
            double temp = 0.0;
            int64_t jx = kx;
            for (int j = 0; j < n; ++j, jx += incx)
                temp += row[j] * x[jx];
            y[iy] += alpha * temp;
        }
    } else {
        // y := alpha*A^T*x + y, row by row, skipping zero elements of x.
        int64_t ix = kx;
        // Row i of A is column i of A^T, so x(i) times that row is added to the whole of y.
        for (int i = 0; i < m; ++i, ix += incx) {
            if (x[ix] != 0.0) {
                double temp = alpha * x[ix];
                const double *row = A + static_cast<int64_t>(i) * lda;
                int64_t jy = ky;
                for (int j = 0; j < n; ++j, jy += incy)
                    y[jy] += temp * row[j];
            }
        }
    }
}

// Position of element (i, j) of a packed triangle of order n.
inline int64_t packedUpper(int64_t i, int64_t j) { return i + j * (j + 1) / 2; }
// Needs i >= j. For n = 4, element (2, 1) is at 2 + 1*(8 - 1 - 1)/2 = 5: column 0 fills positions
// 0..3 and column 1 starts with its diagonal at 4. The product before the halving is always even,
// so the division is exact.
inline int64_t packedLower(int64_t i, int64_t j, int64_t n) { return i + j * (2 * n - j - 1) / 2; }

// Solves A*x = b, or A^T*x = b for trans other than 1, in place: xv holds b on entry and the
// solution on return. With diag 2 the diagonal must be nonzero, since each pivot is divided by.
void ownDtpsv(int uplo, int trans, int diag, int n, const double *Ap, double *xv, int incx)
{
    // With diag 1 the diagonal counts as ones and the stored diagonal elements are not read.
    bool nounit = diag == 2;
    int64_t kx = startOf(n, incx);
    auto X = [&](int64_t i) -> double & { return xv[kx + i * incx]; };
    // Only valid for (i, j) inside the stored triangle; the loops below keep i <= j for uplo 1 and
    // i >= j for uplo 2.
    auto AP = [&](int64_t i, int64_t j) {
        return uplo == 1 ? Ap[packedUpper(i, j)] : Ap[packedLower(i, j, n)];
    };
    if (trans == 1) {
        if (uplo == 1) {
            // Back substitution by columns: the last unknown depends on nothing else. For A = [2
            // 1; 0 4] and b = (4, 8), j = 1 gives x1 = 8/4 = 2 and lowers x0 to 4 - 2*1 = 2, then
            // j = 0 gives 2/2 = 1.
            for (int j = n - 1; j >= 0; --j) {
                // A zero here is already the solved value and changes no other row, so both the
                // division and the update can be left out.
                if (X(j) != 0.0) {
                    if (nounit)
                        X(j) /= AP(j, j);
                    double temp = X(j);
                    for (int i = j - 1; i >= 0; --i)
                        X(i) -= temp * AP(i, j);
                }
            }
        } else {
            // Forward substitution, the mirror image: in a lower triangle the first unknown stands
            // alone.
            for (int j = 0; j < n; ++j) {
                if (X(j) != 0.0) {
                    if (nounit)
                        X(j) /= AP(j, j);
                    double temp = X(j);
                    for (int i = j + 1; i < n; ++i)
                        X(i) -= temp * AP(i, j);
                }
            }
        }
    } else {
        if (uplo == 1) {
            // The transpose of an upper triangle is lower, so the solve runs forward. X(0..j-1)
            // already hold solved values when row j subtracts them.
            for (int j = 0; j < n; ++j) {
                double temp = X(j);
                for (int i = 0; i < j; ++i)
                    temp -= AP(i, j) * X(i);
                // The division comes after the subtractions because the pivot divides the whole
                // remaining right side.
                if (nounit)
                    temp /= AP(j, j);
                X(j) = temp;
            }
        } else {
            // A^T is upper here, so the unknowns above j in index are solved first.
            for (int j = n - 1; j >= 0; --j) {
                double temp = X(j);
                for (int i = n - 1; i > j; --i)
                    temp -= AP(i, j) * X(i);
                if (nounit)
                    temp /= AP(j, j);
                X(j) = temp;
            }
        }
    }
}

// Computes x := A*x or A^T*x without a work vector. The direction of each outer loop is what makes
// this possible: an element is used with its old value before anything overwrites it, so reversing
// a loop would give wrong results.
void ownDtrmv(int uplo, int trans, int diag, int n, const double *A, int lda, double *xv, int incx)
{
    bool nounit = diag == 2;
    int64_t kx = startOf(n, incx);
    auto X = [&](int64_t i) -> double & { return xv[kx + i * incx]; };
    auto a = [&](int64_t i, int64_t j) { return A[i + j * lda]; };
    if (trans == 1) {
        if (uplo == 1) {
            // Step j writes rows 0..j only, so X(j) is still the input value when its turn comes.
            // For A = [2 1; 0 4] and x = (1, 2): j = 0 gives x0 = 2, then j = 1 adds 2*1 to make 4
            // and sets x1 = 8.
            for (int j = 0; j < n; ++j) {
                if (X(j) != 0.0) {
                    double temp = X(j);
                    for (int i = 0; i < j; ++i)
                        X(i) += temp * a(i, j);
                    if (nounit)
                        X(j) *= a(j, j);
                }
            }
        } else {
            // Step j writes rows j..n-1, so running downwards keeps the smaller indices at their
            // input values.
            for (int j = n - 1; j >= 0; --j) {
                if (X(j) != 0.0) {
                    double temp = X(j);
                    for (int i = n - 1; i > j; --i)
                        X(i) += temp * a(i, j);
                    if (nounit)
                        X(j) *= a(j, j);
                }
            }
        }
    } else {
        if (uplo == 1) {
            // Row j of A^T needs X(0..j) as they were on entry; going down overwrites only indices
            // that no later step reads.
            for (int j = n - 1; j >= 0; --j) {
                double temp = X(j);
                // The diagonal factor belongs to X(j) alone, so it is applied before the other
                // products are added to temp.
                if (nounit)
                    temp *= a(j, j);
                for (int i = j - 1; i >= 0; --i)
                    temp += a(i, j) * X(i);
                X(j) = temp;
            }
        } else {
            // Here row j needs X(j..n-1), hence the upward order.
            for (int j = 0; j < n; ++j) {
                double temp = X(j);
                if (nounit)
                    temp *= a(j, j);
                for (int i = j + 1; i < n; ++i)
                    temp += a(i, j) * X(i);
                X(j) = temp;
            }
        }
    }
}

// Adds alpha*x*y^T to A, one column per element of y. There is no alpha test because cdger has
// already returned for alpha 0.
void ownDger(int m, int n, double alpha, const double *x, int incx, const double *y, int incy,
             double *A, int lda)
{
    int64_t kx = startOf(m, incx), jy = startOf(n, incy);
    for (int j = 0; j < n; ++j, jy += incy) {
        if (y[jy] != 0.0) {
            double temp = alpha * y[jy];
            double *col = A + static_cast<int64_t>(j) * lda;
            // x is walked again from its start for each column, while jy moves through y once.
            int64_t ix = kx;
            for (int i = 0; i < m; ++i, ix += incx)
                col[i] += x[ix] * temp;
        }
    }
}

// Only one triangle of the symmetric matrix is stored, so each off-diagonal element is used twice:
// as (i, j) it adds to Y(i) through temp1, and as (j, i) it gathers X(i) into temp2 for Y(j).
void ownDspmv(int uplo, int n, double alpha, const double *Ap, const double *xv, int incx,
              double beta, double *yv, int incy)
{
    int64_t kx = startOf(n, incx), ky = startOf(n, incy);
    scaleY(n, beta, yv, ky, incy);
    if (alpha == 0.0)
        return;
    auto X = [&](int64_t i) { return xv[kx + i * incx]; };
    auto Y = [&](int64_t i) -> double & { return yv[ky + i * incy]; };
    // 64-bit because a packed triangle has n*(n + 1)/2 elements, which passes the int range at n =
    // 65536.
    int64_t kk = 0;
    if (uplo == 1) {
        // Column j of the upper triangle starts at kk and holds rows 0..j.
        for (int j = 0; j < n; ++j) {
            double temp1 = alpha * X(j);
            double temp2 = 0.0;
            int64_t k = kk;
            for (int i = 0; i < j; ++i, ++k) {
                Y(i) += temp1 * Ap[k];
                temp2 += Ap[k] * X(i);
            }
            // The diagonal is the last element of the column, at kk + j, and must count once; so
            // the inner loop stops before it.
            Y(j) += temp1 * Ap[kk + j] + alpha * temp2;
            // Column j holds j + 1 elements, which gives the starts 0, 1, 3, 6.
            kk += j + 1;
        }
    } else {
        // Column j of the lower triangle starts at kk and holds rows j..n-1.
        for (int j = 0; j < n; ++j) {
            double temp1 = alpha * X(j);
            double temp2 = 0.0;
            // In the lower form the diagonal comes first in its column, so the off-diagonal
            // elements start at kk + 1.
            Y(j) += temp1 * Ap[kk];
            int64_t k = kk + 1;
            for (int i = j + 1; i < n; ++i, ++k) {
                Y(i) += temp1 * Ap[k];
                temp2 += Ap[k] * X(i);
            }
            Y(j) += alpha * temp2;
            // Column j holds n - j elements; for n = 4 the starts are 0, 4, 7, 9.
            kk += n - j;
        }
    }
}

// Uses each stored off-diagonal element twice, as ownDspmv does, but visits only the k diagonals
// next to the main one.
void ownDsbmv(int uplo, int n, int k, double alpha, const double *A, int lda, const double *xv,
              int incx, double beta, double *yv, int incy)
{
    int64_t kx = startOf(n, incx), ky = startOf(n, incy);
    scaleY(n, beta, yv, ky, incy);
    if (alpha == 0.0)
        return;
    auto X = [&](int64_t i) { return xv[kx + i * incx]; };
    auto Y = [&](int64_t i) -> double & { return yv[ky + i * incy]; };
    auto a = [&](int64_t i, int64_t j) { return A[i + j * lda]; };
    if (uplo == 1) {
        // Row k of the band holds the diagonal; element (i, j) of the matrix
        // lies in band row k + i - j.
        for (int j = 0; j < n; ++j) {
            double temp1 = alpha * X(j);
            double temp2 = 0.0;
            // With k = 2 and j = 5, l is -3, and matrix rows 3..5 map to band rows 0..2.
            int64_t l = k - j;
            // The lower bound cuts off the first columns, where fewer than k rows lie above the
            // diagonal. The unused corner of the band array is therefore not read.
            for (int i = std::max(0, j - k); i < j; ++i) {
                Y(i) += temp1 * a(l + i, j);
                temp2 += a(l + i, j) * X(i);
            }
            Y(j) += temp1 * a(k, j) + alpha * temp2;
        }
    } else {
        // Row 0 of the band holds the diagonal; element (i, j) lies in band
        // row i - j.
        for (int j = 0; j < n; ++j) {
            double temp1 = alpha * X(j);
            double temp2 = 0.0;
            Y(j) += temp1 * a(0, j);
            int64_t l = -j;
            // Near the right edge the band would run past the last row; for n = 5, k = 2, j = 4
            // the bound is 4 and the loop is empty.
            int last = std::min(n - 1, j + k);
            for (int i = j + 1; i <= last; ++i) {
                Y(i) += temp1 * a(l + i, j);
                temp2 += a(l + i, j) * X(i);
            }
            Y(j) += alpha * temp2;
        }
    }
}

}  // namespace

// The entry points here share one order: quick return, argument check, backend call, own loop.
// Because the quick return is first, a call with m or n 0 is not checked for other bad arguments.
void cdgemv(VR_context *vc, int trans, const int *m, const int *n, const double *alpha,
            const double *A, const int *lda, const double *x, const int *incx, const double *beta,
            double *y, const int *incy)
{
    if (*m == 0 || *n == 0 || (*alpha == 0.0 && *beta == 1.0))
        return;
    // Built after the quick return, so an empty call creates none; it stays in scope across the
    // check, the backend and the own loop.
    BlasProfile profile(vc);
    // bad is the 1-based position of the first failing argument in the BLAS argument list without
    // vc: lda is sixth, incy eleventh.
    int bad = 0;
    if (trans != 1 && trans != 2 && trans != 3)
        bad = 1;
    else if (*m < 0)
        bad = 2;
    else if (*n < 0)
        bad = 3;
    else if (*lda < std::max(1, *m))
        bad = 6;
    else if (*incx == 0)
        bad = 8;
    else if (*incy == 0)
        bad = 11;
    if (bad != 0) {
        blasBadParameter(vc, "dgemv", bad);
        return;
    }
    // A true result means the work is done; on false the own loop below does it.
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dgemv, &DynBlasFnPtrs::dgemv, kLayoutColMajor,
                 cblasTrans(trans), *m, *n, *alpha, A, *lda, x, *incx, *beta, y, *incy))
        return;
    // Transposed and conjugate transposed are the same for real data, so trans 3 is folded into 2.
    ownDgemv(trans == 1 ? 1 : 2, *m, *n, *alpha, A, *lda, x, *incx, *beta, y, *incy);
}

// Here lda is the distance between rows, while rows is a separate size that is only checked
// against m, under the position of lda. Unlike cdgemv, trans 3 is refused.
void cdgemv_rowwise(VR_context *vc, int trans, int m, int n, double alpha, const double *A,
                    int rows, int lda, const double *x, int incx, double beta, double *y, int incy)
{
    if (m == 0 || n == 0 || (alpha == 0.0 && beta == 1.0))
        return;
    BlasProfile profile(vc);
    int bad = 0;
    if (trans != 1 && trans != 2)
        bad = 1;
    else if (m < 0)
        bad = 2;
    else if (n < 0)
        bad = 3;
    else if (rows < std::max(1, m))
        bad = 6;
    else if (incx == 0)
        bad = 8;
    else if (incy == 0)
        bad = 11;
    if (bad != 0) {
        blasBadParameter(vc, "dgemv", bad);
        return;
    }
    // The own loop accepts any row stride; a CBLAS backend refuses one below
    // max(1, n), so such calls stay on the own loop.
    int road = lda >= std::max(1, n) ? blasRoad(vc) : kRoadOwn;
    if (blasCall(vc, road, vrnmkl::cblas_dgemv, &DynBlasFnPtrs::dgemv, kLayoutRowMajor,
                 cblasTrans(trans), m, n, alpha, A, lda, x, incx, beta, y, incy))
        return;
    ownDgemvRowwise(trans, m, n, alpha, A, lda, x, incx, beta, y, incy);
}

// x is both the right side and the result, so a rejected call leaves the right side in place.
void cdtpsv(VR_context *vc, int uplo, int trans, int diag, const int *n, const double *Ap, double *x,
            const int *incx)
{
    if (*n == 0)
        return;
    BlasProfile profile(vc);
    // The packed form has no leading dimension, so the position of incx is 7.
    int bad = 0;
    if (uplo != 1 && uplo != 2)
        bad = 1;
    else if (trans != 1 && trans != 2 && trans != 3)
        bad = 2;
    else if (diag != 1 && diag != 2)
        bad = 3;
    else if (*n < 0)
        bad = 4;
    else if (*incx == 0)
        bad = 7;
    if (bad != 0) {
        blasBadParameter(vc, "dtpsv", bad);
        return;
    }
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dtpsv, &DynBlasFnPtrs::dtpsv, kLayoutColMajor,
                 cblasUplo(uplo), cblasTrans(trans), cblasDiag(diag), *n, Ap, x, *incx))
        return;
    ownDtpsv(uplo, trans == 1 ? 1 : 2, diag, *n, Ap, x, *incx);
}

void cdtrmv(VR_context *vc, int uplo, int trans, int diag, const int *n, const double *A,
            const int *lda, double *x, const int *incx)
{
    if (*n == 0)
        return;
    BlasProfile profile(vc);
    // A is a full square array here, so lda is checked against n at position 6 and incx moves to
    // 8.
    int bad = 0;
    if (uplo != 1 && uplo != 2)
        bad = 1;
    else if (trans != 1 && trans != 2 && trans != 3)
        bad = 2;
    else if (diag != 1 && diag != 2)
        bad = 3;
    else if (*n < 0)
        bad = 4;
    else if (*lda < std::max(1, *n))
        bad = 6;
    else if (*incx == 0)
        bad = 8;
    if (bad != 0) {
        blasBadParameter(vc, "dtrmv", bad);
        return;
    }
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dtrmv, &DynBlasFnPtrs::dtrmv, kLayoutColMajor,
                 cblasUplo(uplo), cblasTrans(trans), cblasDiag(diag), *n, A, *lda, x, *incx))
        return;
    ownDtrmv(uplo, trans == 1 ? 1 : 2, diag, *n, A, *lda, x, *incx);
}

void cdger(VR_context *vc, const int *m, const int *n, const double *alpha, const double *x,
           const int *incx, const double *y, const int *incy, double *A, const int *lda)
{
    // With alpha 0 the update adds nothing and there is no beta, so A stays as it is.
    if (*m == 0 || *n == 0 || *alpha == 0.0)
        return;
    BlasProfile profile(vc);
    // A follows both vectors in the argument list, which is why lda is tested last, as position 9.
    int bad = 0;
    if (*m < 0)
        bad = 1;
    else if (*n < 0)
        bad = 2;
    else if (*incx == 0)
        bad = 5;
    else if (*incy == 0)
        bad = 7;
    else if (*lda < std::max(1, *m))
        bad = 9;
    if (bad != 0) {
        blasBadParameter(vc, "dger", bad);
        return;
    }
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dger, &DynBlasFnPtrs::dger, kLayoutColMajor, *m,
                 *n, *alpha, x, *incx, y, *incy, A, *lda))
        return;
    ownDger(*m, *n, *alpha, x, *incx, y, *incy, A, *lda);
}

void cdspmv(VR_context *vc, int uplo, const int *n, const double *alpha, const double *Ap,
            const double *x, const int *incx, const double *beta, double *y, const int *incy)
{
    // alpha 0 alone is not enough to return: y must still be scaled unless beta is 1.
    if (*n == 0 || (*alpha == 0.0 && *beta == 1.0))
        return;
    BlasProfile profile(vc);
    int bad = 0;
    if (uplo != 1 && uplo != 2)
        bad = 1;
    else if (*n < 0)
        bad = 2;
    else if (*incx == 0)
        bad = 6;
    else if (*incy == 0)
        bad = 9;
    if (bad != 0) {
        blasBadParameter(vc, "dspmv", bad);
        return;
    }
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dspmv, &DynBlasFnPtrs::dspmv, kLayoutColMajor,
                 cblasUplo(uplo), *n, *alpha, Ap, x, *incx, *beta, y, *incy))
        return;
    ownDspmv(uplo, *n, *alpha, Ap, x, *incx, *beta, y, *incy);
}

void cdsbmv(VR_context *vc, int uplo, const int *n, const int *k, const double *alpha,
            const double *A, const int *lda, const double *x, const int *incx, const double *beta,
            double *y, const int *incy)
{
    if (*n == 0 || (*alpha == 0.0 && *beta == 1.0))
        return;
    BlasProfile profile(vc);
    // lda must hold the k + 1 band rows and does not depend on n: k = 2 needs 3.
    int bad = 0;
    if (uplo != 1 && uplo != 2)
        bad = 1;
    else if (*n < 0)
        bad = 2;
    else if (*k < 0)
        bad = 3;
    else if (*lda < *k + 1)
        bad = 6;
    else if (*incx == 0)
        bad = 8;
    else if (*incy == 0)
        bad = 11;
    if (bad != 0) {
        blasBadParameter(vc, "dsbmv", bad);
        return;
    }
    if (blasCall(vc, blasRoad(vc), vrnmkl::cblas_dsbmv, &DynBlasFnPtrs::dsbmv, kLayoutColMajor,
                 cblasUplo(uplo), *n, *k, *alpha, A, *lda, x, *incx, *beta, y, *incy))
        return;
    ownDsbmv(uplo, *n, *k, *alpha, A, *lda, x, *incx, *beta, y, *incy);
}
