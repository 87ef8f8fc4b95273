// Sparse matrix-vector products: y = A x, y = A^T v, y = H v and y = y + H v
// on triplet and compressed-row matrices, and the least-squares gradient.
//
// m is the number of rows, n the number of columns (the order of a symmetric
// matrix). With the one-based flag set, indices and row starts count from 1;
// vectors always count from 0. A symmetric matrix H stores each off-diagonal
// pair once, in either triangle; a stored (i, j) with i != j acts as both
// (i, j) and (j, i), a diagonal entry once. Repeated positions add up.
//
// Every product first sets its output to zero (except multiplyHvAdd), and
// with the option debug at 1 is timed in its wall slot (34 A x, 35 A^T v,
// 36 H v) and counted in num_av_products, num_atv_products or
// num_hv_products, also when the matrix is empty.
//
// Index checks: the triplet A x, A^T v and J^T r products skip entries whose
// row lies outside the m rows; every other index is trusted (callers pass
// consistent sizes). No product allocates.
#pragma once

#include <cstdint>

#include "mkl_sparse/sparse_handle.h"

struct VR_context;

// Triplets, 32-bit indices. x[n], y[m]. n is not read.
void multiplyAv(VR_context *vc, int oneBased, int n, int m, int64_t nnz, const double *values,
                const int32_t *rows, const int32_t *cols, const double *x, double *y);
// Triplets, 32-bit indices. v[m], y[n].
void multiplyATv(VR_context *vc, int oneBased, int n, int m, int64_t nnz, const double *values,
                 const int32_t *rows, const int32_t *cols, const double *v, double *y);
// As multiplyATv with 64-bit indices.
void multiplyATv64(VR_context *vc, int oneBased, int n, int m, int64_t nnz, const double *values,
                   const int64_t *rows, const int64_t *cols, const double *v, double *y);
// Gradient of the least-squares objective 0.5 |r|^2: g = J^T r over the
// instance's residual Jacobian (rsd_jac_*, 0-based 64-bit indices) and
// residuals (rsd_values). g has rsd_num_vars entries and is overwritten.
void computeGradLSQ(VR_context *vc, double *g);
// Symmetric triplets. v[n], y[n]: y = H v.
void multiplyHv(VR_context *vc, int oneBased, int n, int64_t nnz, const double *values,
                const int32_t *rows, const int32_t *cols, const double *v, double *y);
// Symmetric triplets: y = y + H v. n is not read.
void multiplyHvAdd(VR_context *vc, int oneBased, int n, int64_t nnz, const double *values,
                   const int32_t *rows, const int32_t *cols, const double *v, double *y);

// Compressed rows (rowStart[m + 1]), 32-bit column indices.
void multiplyAv_csr(VR_context *vc, int oneBased, int n, int m, int64_t nnz, const double *values,
                    const int64_t *rowStart, const int32_t *cols, const double *x, double *y);
void multiplyATv_csr(VR_context *vc, int oneBased, int n, int m, int64_t nnz, const double *values,
                     const int64_t *rowStart, const int32_t *cols, const double *v, double *y);
// Symmetric, one triangle in compressed rows (rowStart[n + 1]).
void multiplyHv_csr(VR_context *vc, int oneBased, int n, const double *values,
                    const int64_t *rowStart, const int32_t *cols, const double *v, double *y);

// Compressed rows with 64-bit column indices. The build flag and the handle
// address belong to the math library's sparse path, which this build does
// not have: the own loops compute every product, a handle passed in is left
// untouched, and none is created.
void multiplyAv_csr64(VR_context *vc, int oneBased, int build, int n, int m, int64_t nnz,
                      sparse_matrix_t *handle, const double *values, const int64_t *rowStart,
                      const int64_t *cols, const double *x, double *y);
void multiplyATv_csr64(VR_context *vc, int oneBased, int build, int n, int m, int64_t nnz,
                       sparse_matrix_t *handle, const double *values, const int64_t *rowStart,
                       const int64_t *cols, const double *v, double *y);
void multiplyHv_csr64(VR_context *vc, int oneBased, int build, int n, sparse_matrix_t *handle,
                      const double *values, const int64_t *rowStart, const int64_t *cols,
                      const double *v, double *y);
