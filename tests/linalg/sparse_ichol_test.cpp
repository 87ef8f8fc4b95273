// Incomplete Cholesky factorisation with shift, against dense computations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "linalg/sparse_ichol.h"
#include "sparse_test_util.h"

using namespace sparse_test;

namespace {

// A symmetric matrix in the factorisation's input form: diagonal apart, the
// strictly lower triangle in one-based compressed columns.
struct LowerCcs {
    int n = 0;
    std::vector<double> diag, vals;
    // Has n + 1 one-based offsets: column j, counted from 0, occupies vals[colptr[j] - 1] up to
    // vals[colptr[j + 1] - 2].
    std::vector<int64_t> colptr;
    std::vector<int> rows;
    int nnz() const { return static_cast<int>(vals.size()); }
};

LowerCcs fromDense(const Dense &a)
{
    LowerCcs m;
    m.n = static_cast<int>(a.size());
    m.colptr.push_back(1);
    for (int j = 0; j < m.n; j++) {
        // The diagonal is stored even when it is zero, unlike the other entries, so diag has
        // exactly n values.
        m.diag.push_back(a[j][j]);
        // Rows in descending order: the input may hold any order in a column.
        for (int i = m.n - 1; i > j; i--)
            if (a[i][j] != 0.0) {
                m.rows.push_back(i + 1);
                m.vals.push_back(a[i][j]);
            }
        // Closes column j with the one-based position after its last entry. For {{4, 1}, {1, 3}}
        // the result is colptr 1, 2, 2 with the single row 2 and value 1.
        m.colptr.push_back(static_cast<int64_t>(m.vals.size()) + 1);
    }
    return m;
}

// Collects what dicfs_ returns. alpha and p hold the caller's values before the call and whatever
// dicfs_ leaves in them afterwards, and dense stays all zero when rc is not 0.
struct Factor {
    int rc = 0;
    double alpha = 0;
    int p = 0;
    std::vector<double> ldiag, l;
    std::vector<int64_t> lcolptr;
    std::vector<int> lrows;
    Dense dense;  // L as a dense lower triangle
};

// Takes the matrix by value, since dicfs_ gets writable pointers to it and padding is added below;
// the caller's copy stays as it was.
Factor factor(LowerCcs a, int p, double alpha = 0.0)
{
    Factor f;
    f.p = p;
    f.alpha = alpha;
    const int n = a.n;
    // Read before the padding entry is pushed, so that entry is not counted as part of the matrix.
    int nnz = a.nnz();
    // Space for the entries of A plus p more per column, and one slot so that the arrays are not
    // empty. With n = 3, nnz = 2 and p = 3 that is 12. The max stops a negative p from turning
    // into a huge unsigned size.
    const size_t room = static_cast<size_t>(nnz) + static_cast<size_t>(n) * static_cast<size_t>(std::max(p, 0)) + 1;
    f.ldiag.assign(n, 0.0);
    f.l.assign(room, 0.0);
    f.lrows.assign(room, 0);
    f.lcolptr.assign(static_cast<size_t>(n) + 1, 0);
    std::vector<int> iwa(3 * static_cast<size_t>(n));
    std::vector<double> wa1(n), wa2(n);
    a.vals.push_back(0.0);  // keep data() valid for nnz 0
    a.rows.push_back(0);
    int nn = n;
    f.rc = dicfs_(&nn, &nnz, a.vals.data(), a.diag.data(), a.colptr.data(), a.rows.data(), f.l.data(),
                  f.ldiag.data(), f.lcolptr.data(), f.lrows.data(), &f.p, &f.alpha, iwa.data(),
                  wa1.data(), wa2.data());
    f.dense = zeros(n, n);
    if (f.rc == 0) {
        for (int j = 0; j < n; j++) {
            f.dense[j][j] = f.ldiag[j];
            // Pointers and rows are one-based while the C++ vectors start at 0, hence the three
            // shifts by 1.
            for (int64_t ip = f.lcolptr[j]; ip < f.lcolptr[j + 1]; ip++)
                f.dense[f.lrows[ip - 1] - 1][j] = f.l[ip - 1];
        }
    }
    return f;
}

Dense lowerTimesTranspose(const Dense &l)
{
    const size_t n = l.size();
    Dense p = zeros(static_cast<int>(n), static_cast<int>(n));
    for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < n; j++)
            for (size_t k = 0; k < n; k++)
                p[i][j] += l[i][k] * l[j][k];
    return p;
}

// Dense Cholesky (lower), for reference.
Dense cholesky(const Dense &a)
{
    const int n = static_cast<int>(a.size());
    Dense l = zeros(n, n);
    // Column j uses the finished columns before it, so the columns must go from left to right. For
    // {{4, 2}, {2, 5}}: l00 = 2, l10 = 2 / 2 = 1, then l11 = sqrt(5 - 1) = 2.
    for (int j = 0; j < n; j++) {
        double d = a[j][j];
        for (int k = 0; k < j; k++)
            d -= l[j][k] * l[j][k];
        // Needs a positive definite matrix; a negative d would give a NaN that spreads into the
        // later columns.
        l[j][j] = std::sqrt(d);
        for (int i = j + 1; i < n; i++) {
            double s = a[i][j];
            for (int k = 0; k < j; k++)
                s -= l[i][k] * l[j][k];
            l[i][j] = s / l[j][j];
        }
    }
    return l;
}

// A random sparse symmetric positive definite matrix: sparse B, A = B B^T + I.
Dense randomSpd(std::mt19937 &gen, int n, double density)
{
    const Coo b = randomCoo(gen, {n, n, density, Shape::Lower, false, false});
    const Dense db = toDense(b);
    Dense a = zeros(n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++)
                a[i][j] += db[i][k] * db[j][k];
    // B B^T alone may be singular. Adding the identity lifts each eigenvalue to at least 1, so the
    // reference Cholesky can divide by its diagonal.
    for (int i = 0; i < n; i++)
        a[i][i] += 1.0;
    return a;
}

// Column norms as the factorisation defines them (diagonal and both
// triangles).
std::vector<double> columnNorms(const Dense &a)
{
    // Sums squares over the whole column. For {{1, 2, 0}, {2, 1, 0}, {0, 0, 3}} the norms are
    // sqrt(5), sqrt(5) and 3.
    std::vector<double> w(a.size(), 0.0);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < a.size(); j++)
            w[j] += a[i][j] * a[i][j];
    for (double &e : w)
        e = std::sqrt(e);
    return w;
}

void expectDenseNear(const Dense &a, const Dense &b, double tol)
{
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < a.size(); j++)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << "(" << i << "," << j << ")";
}

}  // namespace

TEST(SparseIchol, DiagonalMatrixGivesSquareRoots)
{
    const Dense a = {{4, 0, 0}, {0, 9, 0}, {0, 0, 0.25}};
    const Factor f = factor(fromDense(a), 2);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.alpha, 0.0);
    // With no entries below the diagonal each column is empty, so the one-based pointers never
    // leave 1.
    EXPECT_EQ(f.lcolptr, (std::vector<int64_t>{1, 1, 1, 1}));
    EXPECT_NEAR(f.ldiag[0], 2.0, 1e-15);
    EXPECT_NEAR(f.ldiag[1], 3.0, 1e-15);
    EXPECT_NEAR(f.ldiag[2], 0.5, 1e-15);
}

// With room for every fill-in the factor is the complete Cholesky factor and
// no shift is used.
TEST(SparseIchol, FullMemoryGivesExactCholesky)
{
    std::mt19937 gen(51);
    for (int n : {4, 7, 12}) {
        const Dense a = randomSpd(gen, n, 0.3);
        // A column has at most n - 1 entries below the diagonal, so n extra slots per column leave
        // nothing to drop.
        const Factor f = factor(fromDense(a), n);
        ASSERT_EQ(f.rc, 0);
        EXPECT_EQ(f.alpha, 0.0);
        expectDenseNear(f.dense, cholesky(a), 1e-10);
        expectDenseNear(lowerTimesTranspose(f.dense), a, 1e-10);
        // fromDense supplies rows in descending order, so this shows that the factor's rows come
        // out sorted whatever the input order.
        for (int j = 0; j < n; j++)
            EXPECT_TRUE(std::is_sorted(f.lrows.begin() + (f.lcolptr[j] - 1),
                                       f.lrows.begin() + (f.lcolptr[j + 1] - 1)));
    }
}

// An indefinite matrix, and one with a zero on the diagonal: the shift is
// raised until the factorisation works, and the factor is that of
// A + alpha diag(column norms).
TEST(SparseIchol, IndefiniteMatrixRaisesTheShift)
{
    const Dense cases[] = {
        {{1, 2, 0}, {2, 1, 0}, {0, 0, 3}},          // eigenvalues -1, 3, 3
        {{-2, 0, 1}, {0, 1, 0}, {1, 0, 4}},         // negative diagonal
        {{0, 1, 0}, {1, 2, 1}, {0, 1, 2}},          // zero diagonal entry
    };
    for (const Dense &a : cases) {
        const Factor f = factor(fromDense(a), 3);
        ASSERT_EQ(f.rc, 0);
        EXPECT_GT(f.alpha, 0.0);
        Dense shifted = a;
        const std::vector<double> w = columnNorms(a);
        // In the first case the upper block has the eigenvalues 3 and -1, and both of its columns
        // have norm sqrt(5). The shifted block is positive definite once alpha * sqrt(5) > 1, so
        // alpha must be above about 0.447.
        for (size_t i = 0; i < a.size(); i++)
            shifted[i][i] += f.alpha * w[i];
        expectDenseNear(lowerTimesTranspose(f.dense), shifted, 1e-10);
    }
    // A lower bound given by the caller is respected.
    const Factor g = factor(fromDense(cases[0]), 3, 0.5);
    ASSERT_EQ(g.rc, 0);
    EXPECT_GE(g.alpha, 0.5);
}

TEST(SparseIchol, NoExtraMemoryKeepsColumnSizes)
{
    std::mt19937 gen(52);
    const Dense a = randomSpd(gen, 10, 0.3);
    const LowerCcs m = fromDense(a);
    const Factor f = factor(m, 0);
    ASSERT_EQ(f.rc, 0);
    // With p = 0 a column of L may hold no more entries than the same column of A. Differences of
    // one-based pointers are sizes, so no shift is needed.
    for (int j = 0; j < m.n; j++)
        EXPECT_LE(f.lcolptr[j + 1] - f.lcolptr[j], m.colptr[j + 1] - m.colptr[j]) << "column " << j;
}

// Values that are not finite, in the matrix or arising from it, end the
// factorisation with a failure instead of a shift search without end.
TEST(SparseIchol, NonFiniteInputFails)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // fromDense keeps the NaN entries because a NaN compares unequal to 0. In the last case each
    // input is finite, but 1e200 squared is beyond the range of a double, so the norm becomes
    // infinite.
    const Dense cases[] = {
        {{nan, 1}, {1, 2}},
        {{1, nan}, {nan, 2}},
        {{inf, 0}, {0, 2}},
        {{1, -inf}, {-inf, 2}},
        {{1e200, 1e200}, {1e200, 2}},  // column norms overflow
    };
    for (const Dense &a : cases) {
        const Factor f = factor(fromDense(a), 2);
        EXPECT_EQ(f.rc, -1);
    }
    // The matrix is fine here; the starting shift is what is not finite.
    const Factor g = factor(fromDense({{1, 0}, {0, 1}}), 2, nan);
    EXPECT_EQ(g.rc, -1);
}

TEST(SparseIchol, TriangularSolvesInvertTheFactor)
{
    std::mt19937 gen(53);
    const int n = 9;
    // The factor may be incomplete with p = 1. That does not matter, because the right side is
    // built from L L^T and not from the original matrix.
    Factor f = factor(fromDense(randomSpd(gen, n, 0.3)), 1);
    ASSERT_EQ(f.rc, 0);
    const std::vector<double> x = randomVector(gen, n);
    std::vector<double> r = matvec(lowerTimesTranspose(f.dense), x);
    int nn = n, t1 = 1, t2 = 2, t3 = 3;
    // The first task undoes L and the second undoes L^T. The right side is L (L^T x), so L has to
    // be removed first.
    dstrsol_(&nn, f.l.data(), f.ldiag.data(), f.lcolptr.data(), f.lrows.data(), r.data(), &t1);
    dstrsol_(&nn, f.l.data(), f.ldiag.data(), f.lcolptr.data(), f.lrows.data(), r.data(), &t2);
    expectNear(r, x, 1e-10);
    const std::vector<double> before = r;
    // A task code other than the two used above must leave the vector exactly as it was.
    dstrsol_(&nn, f.l.data(), f.ldiag.data(), f.lcolptr.data(), f.lrows.data(), r.data(), &t3);
    EXPECT_EQ(r, before);
}

TEST(SparseIchol, SelectionSplitsByMagnitude)
{
    std::mt19937 gen(54);
    // Halving these integers leaves only the magnitudes 0, 0.5, 1 and 1.5, so ties are certain for
    // the longer vectors.
    std::uniform_int_distribution<int> small(-3, 3);  // many ties
    for (int n : {1, 2, 5, 17, 60}) {
        std::vector<double> x(n);
        for (double &e : x)
            e = small(gen) * 0.5;
        for (int k = 1; k <= n; k++) {
            std::vector<int> keys(n);
            // Keys are one-based indices into x, and shuffling them makes the selection start from
            // an arbitrary order.
            for (int i = 0; i < n; i++)
                keys[i] = i + 1;
            std::shuffle(keys.begin(), keys.end(), gen);
            int nn = n, kk = k;
            dsel2_(&nn, x.data(), keys.data(), &kk);
            std::vector<int> sorted = keys;
            // The selection may reorder the keys but must not lose or repeat one, so sorting them
            // has to give 1 to n again.
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i < n; i++)
                ASSERT_EQ(sorted[i], i + 1);
            // Position k is one-based and so is the key found there, hence both subtractions.
            // Values equal to the split may lie on either side of it.
            const double split = std::fabs(x[keys[k - 1] - 1]);
            for (int i = 0; i < k - 1; i++)
                EXPECT_LE(std::fabs(x[keys[i] - 1]), split);
            for (int i = k; i < n; i++)
                EXPECT_GE(std::fabs(x[keys[i] - 1]), split);
        }
    }
}

TEST(SparseIchol, IntegerSorts)
{
    std::mt19937 gen(55);
    std::uniform_int_distribution<int> key(1, 40);
    // Covers the empty and one-element arrays as well as longer ones. With 100 numbers drawn from
    // 1 to 40, repeated values are certain.
    for (int n : {0, 1, 2, 21, 100}) {
        std::vector<int> a(n);
        for (int &e : a)
            e = key(gen);
        std::vector<int> want = a, b = a;
        std::sort(want.begin(), want.end());
        int nn = n;
        // Both sorts work in place, so each gets its own copy of the same numbers.
        insort_(&nn, a.data());
        ihsort_(&nn, b.data());
        EXPECT_EQ(a, want);
        EXPECT_EQ(b, want);
    }
}
