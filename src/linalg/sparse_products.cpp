// Sparse matrix-vector products on triplet and compressed-row matrices.
#include "linalg/sparse_products.h"

#include "core/context.h"
#include "linalg/vector_util.h"
#include "linalg/sparse_work.h"

using vrn_sparse::ProfileScope;

namespace {

// The output fill is one of the profiled vector kernels.
inline void zero(VR_context *vc, double *y, int len) { cdset(vc, len, y, 1, 0.0); }

// ---- Triplets ------------------------------------------------------------

template <class Idx>
void tripletAv(int base, int m, int64_t nnz, const double *a, const Idx *rows, const Idx *cols,
               const double *x, double *y)
{
    // Contributions are added to y, so the caller must have zeroed y first; repeated positions
    // then sum without special handling.
    for (int64_t k = 0; k < nnz; k++) {
        // The index is widened to 64 bits before the base comes off, so the subtraction cannot
        // wrap for a 32-bit index type. A one-based row 0 becomes -1 and is skipped by the test
        // below.
        const int64_t r = static_cast<int64_t>(rows[k]) - base;
        if (r < 0 || r >= m)
            continue;
        y[r] += a[k] * x[cols[k] - base];
    }
}

// The transpose swaps the roles of the indices: the row picks the factor from v and the column
// picks the output position. The row check against m therefore guards the read of v, while columns
// must already lie within y.
template <class Idx>
void tripletATv(int base, int m, int64_t nnz, const double *a, const Idx *rows, const Idx *cols,
                const double *v, double *y)
{
    for (int64_t k = 0; k < nnz; k++) {
        const int64_t r = static_cast<int64_t>(rows[k]) - base;
        if (r < 0 || r >= m)
            continue;
        y[cols[k] - base] += a[k] * v[r];
    }
}

// One pass applies both halves of the symmetric matrix. A stored (0, 1) with value 2 and v = (3,
// 5) adds 10 to y[0] and 6 to y[1]. v and y must not overlap, since y changes while v is still
// being read.
template <class Idx>
void tripletHvAdd(int base, int64_t nnz, const double *a, const Idx *rows, const Idx *cols,
                  const double *v, double *y)
{
    for (int64_t k = 0; k < nnz; k++) {
        const int64_t r = static_cast<int64_t>(rows[k]) - base;
        const int64_t c = static_cast<int64_t>(cols[k]) - base;
        y[r] += a[k] * v[c];
        // A diagonal entry is its own mirror image, so adding it here as well would count it
        // twice.
        if (r != c)
            y[c] += a[k] * v[r];
    }
}

// ---- Compressed rows -------------------------------------------------------

template <class Idx>
void csrAv(int base, int m, const double *a, const int64_t *rowStart, const Idx *cols,
           const double *x, double *y)
{
    // Each row is summed locally and then assigned, so an empty row yields 0 and the previous
    // content of y does not matter.
    for (int i = 0; i < m; i++) {
        double s = 0.0;
        // The base comes off the row starts as well as the column indices. One-based starts 1, 3,
        // 4 give row 0 the positions 0 and 1, and row 1 the position 2.
        for (int64_t p = rowStart[i] - base; p < rowStart[i + 1] - base; p++)
            s += a[p] * x[cols[p] - base];
        y[i] = s;
    }
}

// Walks the rows but scatters into the columns, which gives the transposed product without
// building a transpose. With v[1] = 2, a row 1 holding 4 in column 0 and 5 in column 2 adds 8 to
// y[0] and 10 to y[2]. y must start at zero.
template <class Idx>
void csrATv(int base, int m, const double *a, const int64_t *rowStart, const Idx *cols,
            const double *v, double *y)
{
    for (int i = 0; i < m; i++) {
        const double vi = v[i];
        for (int64_t p = rowStart[i] - base; p < rowStart[i + 1] - base; p++)
            y[cols[p] - base] += a[p] * vi;
    }
}

// y[i] is updated in place rather than assigned from a local sum as in csrAv: other rows may
// already have put mirrored terms into y[i], and an assignment would lose them. y must therefore
// be zeroed beforehand.
template <class Idx>
void csrHv(int base, int n, const double *a, const int64_t *rowStart, const Idx *cols,
           const double *v, double *y)
{
    for (int i = 0; i < n; i++) {
        for (int64_t p = rowStart[i] - base; p < rowStart[i + 1] - base; p++) {
            const int64_t c = static_cast<int64_t>(cols[p]) - base;
            y[i] += a[p] * v[c];
            if (c != i)
                y[c] += a[p] * v[i];
        }
    }
}

// Maps any nonzero flag to exactly 1, so the flag itself is never used as the offset.
inline int baseOf(int oneBased) { return oneBased ? 1 : 0; }

}  // namespace

void multiplyAv(VR_context *vc, int oneBased, int /*n*/, int m, int64_t nnz, const double *values,
                const int32_t *rows, const int32_t *cols, const double *x, double *y)
{
    ProfileScope prof(vc, VRN_WT_AV, &VR_context::num_av_products);
    zero(vc, y, m);
    tripletAv(baseOf(oneBased), m, nnz, values, rows, cols, x, y);
}

// The output has one entry per column, so n sizes the fill while m bounds the row check.
void multiplyATv(VR_context *vc, int oneBased, int n, int m, int64_t nnz, const double *values,
                 const int32_t *rows, const int32_t *cols, const double *v, double *y)
{
    ProfileScope prof(vc, VRN_WT_ATV, &VR_context::num_atv_products);
    zero(vc, y, n);
    tripletATv(baseOf(oneBased), m, nnz, values, rows, cols, v, y);
}

void multiplyATv64(VR_context *vc, int oneBased, int n, int m, int64_t nnz, const double *values,
                   const int64_t *rows, const int64_t *cols, const double *v, double *y)
{
    ProfileScope prof(vc, VRN_WT_ATV, &VR_context::num_atv_products);
    zero(vc, y, n);
    tripletATv(baseOf(oneBased), m, nnz, values, rows, cols, v, y);
}

void multiplyHv(VR_context *vc, int oneBased, int n, int64_t nnz, const double *values,
                const int32_t *rows, const int32_t *cols, const double *v, double *y)
{
    ProfileScope prof(vc, VRN_WT_HV, &VR_context::num_hv_products);
    zero(vc, y, n);
    tripletHvAdd(baseOf(oneBased), nnz, values, rows, cols, v, y);
}

// y must hold valid values on entry, because the product is added to them. This lets a caller
// accumulate several matrices into one vector.
void multiplyHvAdd(VR_context *vc, int oneBased, int /*n*/, int64_t nnz, const double *values,
                   const int32_t *rows, const int32_t *cols, const double *v, double *y)
{
    ProfileScope prof(vc, VRN_WT_HV, &VR_context::num_hv_products);
    tripletHvAdd(baseOf(oneBased), nnz, values, rows, cols, v, y);
}

// The entry count is not read; the row starts alone delimit the entries.
void multiplyAv_csr(VR_context *vc, int oneBased, int /*n*/, int m, int64_t /*nnz*/,
                    const double *values, const int64_t *rowStart, const int32_t *cols,
                    const double *x, double *y)
{
    ProfileScope prof(vc, VRN_WT_AV, &VR_context::num_av_products);
    zero(vc, y, m);
    csrAv(baseOf(oneBased), m, values, rowStart, cols, x, y);
}

void multiplyATv_csr(VR_context *vc, int oneBased, int n, int m, int64_t /*nnz*/,
                     const double *values, const int64_t *rowStart, const int32_t *cols,
                     const double *v, double *y)
{
    ProfileScope prof(vc, VRN_WT_ATV, &VR_context::num_atv_products);
    zero(vc, y, n);
    csrATv(baseOf(oneBased), m, values, rowStart, cols, v, y);
}

void multiplyHv_csr(VR_context *vc, int oneBased, int n, const double *values,
                    const int64_t *rowStart, const int32_t *cols, const double *v, double *y)
{
    ProfileScope prof(vc, VRN_WT_HV, &VR_context::num_hv_products);
    zero(vc, y, n);
    csrHv(baseOf(oneBased), n, values, rowStart, cols, v, y);
}

void multiplyAv_csr64(VR_context *vc, int oneBased, int /*build*/, int n, int m, int64_t nnz,
                      sparse_matrix_t * /*handle*/, const double *values, const int64_t *rowStart,
                      const int64_t *cols, const double *x, double *y)
{
    ProfileScope prof(vc, VRN_WT_AV, &VR_context::num_av_products);
    // The fill comes before the empty test, so an empty matrix with m > 0 still returns a zero
    // vector rather than stale values.
    zero(vc, y, m);
    if (n == 0 || m == 0 || nnz == 0)
        return;
    csrAv(baseOf(oneBased), m, values, rowStart, cols, x, y);
}

void multiplyATv_csr64(VR_context *vc, int oneBased, int /*build*/, int n, int m, int64_t nnz,
                       sparse_matrix_t * /*handle*/, const double *values, const int64_t *rowStart,
                       const int64_t *cols, const double *v, double *y)
{
    ProfileScope prof(vc, VRN_WT_ATV, &VR_context::num_atv_products);
    zero(vc, y, n);
    // With no entries the fill above is already the full result, and neither the row starts nor
    // the values are read.
    if (n == 0 || m == 0 || nnz == 0)
        return;
    csrATv(baseOf(oneBased), m, values, rowStart, cols, v, y);
}

void multiplyHv_csr64(VR_context *vc, int oneBased, int /*build*/, int n,
                      sparse_matrix_t * /*handle*/, const double *values, const int64_t *rowStart,
                      const int64_t *cols, const double *v, double *y)
{
    ProfileScope prof(vc, VRN_WT_HV, &VR_context::num_hv_products);
    zero(vc, y, n);
    // The order of the two tests matters: rowStart is read only once n is known to be positive.
    // Its last element minus the base is the entry count, so a one-based final start of 1 means an
    // empty matrix.
    if (n <= 0 || rowStart[n] - baseOf(oneBased) == 0)
        return;
    csrHv(baseOf(oneBased), n, values, rowStart, cols, v, y);
}

// Residuals are the rows and variables the columns of the Jacobian, hence the argument order
// below. A Jacobian column (1, 2) with residuals (3, 4) gives the gradient entry 1*3 + 2*4 = 11.
void computeGradLSQ(VR_context *vc, double *g)
{
    multiplyATv64(vc, 0, vc->rsd_num_vars, vc->num_rsds, vc->rsd_jac_nnz, vc->rsd_jac_values,
                  vc->rsd_jac_index_rsds, vc->rsd_jac_index_vars, vc->rsd_values, g);
}
