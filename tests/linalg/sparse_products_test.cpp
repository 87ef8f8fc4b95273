// Sparse matrix-vector products against dense computations.
#include <gtest/gtest.h>

#include "linalg/sparse_products.h"
#include "sparse_test_util.h"

using namespace sparse_test;

namespace {

// Compares the sparse products with the same products computed from a dense matrix. A random
// triplet matrix is turned dense for the expected vector, and in parallel `shifted` and `toCsr`
// give it to the product functions as triplets and as compressed rows, counted from zero and from
// one. Smaller cases worked by hand cover skipped rows, call counters and the least-squares
// gradient. Output vectors are mostly filled with 99 before a call, so a product that adds to old
// contents or leaves an element unwritten fails.
class SparseProducts : public InstanceFixture {};

// Compressed rows of a triplet matrix (rows grouped, input order within a
// row), with an index offset for one-based data.
struct Csr {
    std::vector<int64_t> start;
    std::vector<int32_t> cols;
    // Same columns as `cols`, for the csr64 products, which take 64-bit indices.
    std::vector<int64_t> cols64;
    std::vector<double> vals;
};

// Expects zero-based triplets, whatever `base` is: rows index the start array directly, and the
// offset is added here to both starts and columns.
Csr toCsr(const Coo &a, int base)
{
    const Coo g = groupedByRow(a);
    Csr c;
    c.start.assign(static_cast<size_t>(a.m) + 1, 0);
    for (int32_t r : g.r)
        c.start[r + 1]++;
    for (int i = 0; i < a.m; i++)
        c.start[i + 1] += c.start[i];
    // The offset comes after the running sum; added earlier, it would pile up from row to row.
    // Starts {0, 2, 2, 3} become {1, 3, 3, 4} for base 1.
    for (int64_t &s : c.start)
        s += base;
    // Appending in sequence fits the starts only because the entries were grouped by row first.
    for (int64_t k = 0; k < g.nnz(); k++) {
        c.cols.push_back(g.c[k] + base);
        c.cols64.push_back(g.c[k] + base);
        c.vals.push_back(g.v[k]);
    }
    return c;
}

// Moves the indices only; m, n and the values stay as they are, so the result still describes the
// same matrix to a product called with this base.
Coo shifted(const Coo &a, int base)
{
    Coo b = a;
    for (auto &e : b.r)
        e += base;
    for (auto &e : b.c)
        e += base;
    return b;
}

const RandomSpec kRect[] = {
    {7, 5, 0.4, Shape::General, true, true},
    {4, 9, 0.5, Shape::General, true, false},
    {6, 6, 0.0, Shape::General, false, false},  // no entries at all
};

}  // namespace

TEST_F(SparseProducts, RectangularProductsMatchDense)
{
    std::mt19937 gen(21);
    for (const RandomSpec &spec : kRect) {
        const Coo a0 = randomCoo(gen, spec);
        const Dense d = toDense(a0);
        const Dense dt = transpose(d, a0.n);
        // x has one element per column and v one per row, as A x and A^T v need; with 7 by 5 and 4
        // by 9 matrices a mix-up of the two changes the lengths.
        const std::vector<double> x = randomVector(gen, a0.n), v = randomVector(gen, a0.m);
        const std::vector<double> ax = matvec(d, x), atv = matvec(dt, v);
        for (int base : {0, 1}) {
            SCOPED_TRACE("base " + std::to_string(base));
            const Coo a = shifted(a0, base);
            const Csr c = toCsr(a0, base);
            const int64_t nnz = a.nnz();
            std::vector<double> y(a.m, 99.0), z(a.n, 99.0);
            // The products take n before m, the reverse of the order in the layout conversions.
            multiplyAv(vc, base, a.n, a.m, nnz, a.v.data(), a.r.data(), a.c.data(), x.data(), y.data());
            expectNear(y, ax, 1e-13);
            multiplyATv(vc, base, a.n, a.m, nnz, a.v.data(), a.r.data(), a.c.data(), v.data(), z.data());
            expectNear(z, atv, 1e-13);
            const std::vector<int64_t> r64(a.r.begin(), a.r.end()), c64(a.c.begin(), a.c.end());
            // z already holds the right answer from the call before, so without this refill a call
            // that did nothing would pass.
            std::fill(z.begin(), z.end(), 99.0);
            multiplyATv64(vc, base, a.n, a.m, nnz, a.v.data(), r64.data(), c64.data(), v.data(), z.data());
            expectNear(z, atv, 1e-13);

            std::fill(y.begin(), y.end(), 99.0);
            multiplyAv_csr(vc, base, a.n, a.m, nnz, c.vals.data(), c.start.data(), c.cols.data(),
                           x.data(), y.data());
            expectNear(y, ax, 1e-13);
            std::fill(z.begin(), z.end(), 99.0);
            multiplyATv_csr(vc, base, a.n, a.m, nnz, c.vals.data(), c.start.data(), c.cols.data(),
                            v.data(), z.data());
            expectNear(z, atv, 1e-13);
            // Both values of `build` must give the same products. The two csr64 calls share one
            // handle, which starts as null for each value and has to be null again after them.
            for (int build : {0, 1}) {
                sparse_matrix_t handle = nullptr;
                std::fill(y.begin(), y.end(), 99.0);
                multiplyAv_csr64(vc, base, build, a.n, a.m, nnz, &handle, c.vals.data(), c.start.data(),
                                 c.cols64.data(), x.data(), y.data());
                expectNear(y, ax, 1e-13);
                std::fill(z.begin(), z.end(), 99.0);
                multiplyATv_csr64(vc, base, build, a.n, a.m, nnz, &handle, c.vals.data(),
                                  c.start.data(), c.cols64.data(), v.data(), z.data());
                expectNear(z, atv, 1e-13);
                EXPECT_EQ(handle, nullptr);
            }
        }
    }
}

// Symmetric products: an upper triangle and the same matrix stored as its
// lower triangle give the same H v; a diagonal entry counts once.
TEST_F(SparseProducts, SymmetricProductsMatchDenseInBothTriangles)
{
    std::mt19937 gen(22);
    for (int trial = 0; trial < 3; trial++) {
        const int n = 5 + 2 * trial;
        const Coo upper = randomCoo(gen, {n, n, 0.45, Shape::Upper, true, trial == 1});
        Coo lower = upper;
        // Swapping the index arrays turns (0,2) into (2,0) with the same value, so `lower` holds
        // the other triangle of the same symmetric matrix and one expected vector serves both.
        std::swap(lower.r, lower.c);
        const Dense d = toDense(upper, true);
        const std::vector<double> v = randomVector(gen, n);
        const std::vector<double> want = matvec(d, v);
        for (const Coo *h0 : std::vector<const Coo *>{&upper, &lower}) {
            for (int base : {0, 1}) {
                const Coo h = shifted(*h0, base);
                const Csr c = toCsr(*h0, base);
                std::vector<double> y(n, 99.0);
                multiplyHv(vc, base, n, h.nnz(), h.v.data(), h.r.data(), h.c.data(), v.data(), y.data());
                expectNear(y, want, 1e-13);

                // multiplyHvAdd adds to its output, so it starts from random numbers instead of
                // the 99 fill. accWant copies them before the call changes acc.
                std::vector<double> acc = randomVector(gen, n), accWant = acc;
                for (int i = 0; i < n; i++)
                    accWant[i] += want[i];
                multiplyHvAdd(vc, base, n, h.nnz(), h.v.data(), h.r.data(), h.c.data(), v.data(),
                              acc.data());
                expectNear(acc, accWant, 1e-13);

                std::fill(y.begin(), y.end(), 99.0);
                // No entry count is passed here; the starts alone bound the rows.
                multiplyHv_csr(vc, base, n, c.vals.data(), c.start.data(), c.cols.data(), v.data(),
                               y.data());
                expectNear(y, want, 1e-13);
                std::fill(y.begin(), y.end(), 99.0);
                sparse_matrix_t handle = nullptr;
                multiplyHv_csr64(vc, base, 1, n, &handle, c.vals.data(), c.start.data(),
                                 c.cols64.data(), v.data(), y.data());
                expectNear(y, want, 1e-13);
            }
        }
    }
}

// Entries whose row lies outside the matrix are skipped by the triplet
// Jacobian products: the result is that of the matrix without them.
TEST_F(SparseProducts, TripletRowsOutsideTheMatrixAreSkipped)
{
    Coo a;
    a.m = 2;
    a.n = 3;
    a.add(0, 0, 1.0);
    a.add(1, 2, 2.0);
    a.add(0, 2, 3.0);
    Coo extra = a;
    // The columns of both extra entries are valid, so only the row test can reject them. The
    // output y2 has just two elements, and using either row as a subscript would reach outside it.
    extra.add(2, 1, 50.0);   // row m
    extra.add(-1, 0, 70.0);  // row -1
    const std::vector<double> x = {1, 2, 3}, v = {5, 7};
    std::vector<double> y1(2), y2(2), z1(3), z2(3);
    multiplyAv(vc, 0, 3, 2, a.nnz(), a.v.data(), a.r.data(), a.c.data(), x.data(), y1.data());
    multiplyAv(vc, 0, 3, 2, extra.nnz(), extra.v.data(), extra.r.data(), extra.c.data(), x.data(),
               y2.data());
    EXPECT_EQ(y1, y2);
    // Row 0 gives 1*1 + 3*3 = 10 and row 1 gives 2*3 = 6. Small whole numbers carry no rounding,
    // so exact comparison works.
    EXPECT_EQ(y1, (std::vector<double>{10, 6}));
    multiplyATv(vc, 0, 3, 2, a.nnz(), a.v.data(), a.r.data(), a.c.data(), v.data(), z1.data());
    multiplyATv(vc, 0, 3, 2, extra.nnz(), extra.v.data(), extra.r.data(), extra.c.data(), v.data(),
                z2.data());
    EXPECT_EQ(z1, z2);
    // Column 2 collects 3*5 + 2*7 = 29, and column 1 stays 0 because the entry 50 aimed at it is
    // skipped.
    EXPECT_EQ(z1, (std::vector<double>{5, 0, 29}));
    // One-based 64-bit: row index 0 and m + 1 lie outside.
    const std::vector<int64_t> r64 = {1, 2, 0, 3}, c64 = {1, 3, 2, 2};
    const std::vector<double> vals = {1, 2, 40, 60};
    multiplyATv64(vc, 1, 3, 2, 4, vals.data(), r64.data(), c64.data(), v.data(), z2.data());
    // The entries 40 and 60 both point at column 2, so the 0 in the middle shows that neither was
    // used. The last element is 2*7 = 14, not added to the 29 that z2 held before.
    EXPECT_EQ(z2, (std::vector<double>{5, 0, 14}));
}

TEST_F(SparseProducts, ProfilingCountsEveryCallOnlyAtDebugOne)
{
    const std::vector<double> v = {1, 2}, vals = {1};
    const std::vector<int32_t> r = {0}, c = {0};
    // Equal starts make both rows empty for the csr64 calls, so the single value and column are
    // not part of that matrix.
    const std::vector<int64_t> start = {0, 0, 0}, c64 = {0};
    std::vector<double> y(2);
    auto runAll = [&] {
        multiplyAv(vc, 0, 2, 2, 1, vals.data(), r.data(), c.data(), v.data(), y.data());
        multiplyATv(vc, 0, 2, 2, 1, vals.data(), r.data(), c.data(), v.data(), y.data());
        multiplyHv(vc, 0, 2, 1, vals.data(), r.data(), c.data(), v.data(), y.data());
        // Empty matrices count too.
        multiplyAv_csr64(vc, 0, 1, 2, 2, 0, nullptr, vals.data(), start.data(), c64.data(), v.data(),
                         y.data());
        multiplyHv_csr64(vc, 0, 1, 2, nullptr, vals.data(), start.data(), c64.data(), v.data(),
                         y.data());
    };
    // The debug 0 round has to come first: its checks expect the counters at 0, and they are not
    // reset between the rounds.
    vc->opt.debug = 0;
    runAll();
    EXPECT_EQ(vc->num_av_products, 0);
    EXPECT_EQ(vc->num_atv_products, 0);
    EXPECT_EQ(vc->num_hv_products, 0);
    vc->opt.debug = 1;
    runAll();
    // One round makes two A v calls, one A^T v call and two H v calls, with the empty csr64
    // products included in those numbers.
    EXPECT_EQ(vc->num_av_products, 2);
    EXPECT_EQ(vc->num_atv_products, 1);
    EXPECT_EQ(vc->num_hv_products, 2);
    vc->opt.debug = 0;
}

TEST_F(SparseProducts, LeastSquaresGradientIsJacobianTransposeTimesResiduals)
{
    // r = (2, -1); J = [[1, 0, 3], [0, 4, -2]] given with a repeated entry
    // split in two: g = J^T r = (2, -4, 8), worked by hand.
    std::vector<double> values{1.0, 1.5, 4.0, -2.0, 1.5};
    std::vector<int64_t> rsds{0, 0, 1, 1, 0};
    std::vector<int64_t> vars{0, 2, 1, 2, 2};
    std::vector<double> r{2.0, -1.0};
    // computeGradLSQ gets no matrix arguments: it reads sizes, Jacobian triplets and residuals
    // from the instance, so these fields must be set before the call.
    VR_context *v = vc;
    v->rsd_num_vars = 3;
    v->num_rsds = 2;
    v->rsd_jac_nnz = 5;
    v->rsd_jac_values = values.data();
    v->rsd_jac_index_rsds = rsds.data();
    v->rsd_jac_index_vars = vars.data();
    v->rsd_values = r.data();
    std::vector<double> g(3, 99.0);
    computeGradLSQ(v, g.data());
    // Position (0,2) is given twice as 1.5 and both must count: 2*1.5 + 2*1.5 + (-1)*(-2) = 8.
    // Using just one of them would give 5.
    EXPECT_EQ(g, (std::vector<double>{2.0, -4.0, 8.0}));
    // The arrays belong to the test, not the instance.
    v->rsd_jac_values = nullptr;
    v->rsd_jac_index_rsds = nullptr;
    v->rsd_jac_index_vars = nullptr;
    v->rsd_values = nullptr;
    // Cleared together with the residual pointer, so the instance does not keep a count of 2 for
    // an array it no longer has.
    v->num_rsds = 0;
}
