// The QR object: the rank decision and each solve checked
// against its defining identity, on full-rank and rank-deficient matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dense_test_util.h"
#include "linalg/qr_object.h"

namespace {

using dense_test::at;
using dense_test::frob;
using dense_test::Instance;
using dense_test::matmul;
using dense_test::Random;
using Mat = std::vector<double>;

// y = op(A)*x for an m x n column-major A.
Mat apply(const Mat &A, int m, int n, bool trans, const Mat &x)
{
    // The result has n entries for the transpose and m otherwise, and x must have the other
    // length. It starts at zero because the loops add into it.
    Mat y(trans ? n : m, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) {
            if (trans)
                y[j] += at(A, m, i, j) * x[i];
            else
                y[i] += at(A, m, i, j) * x[j];
        }
    return y;
}

double norm(const Mat &v)
{
    double s = 0.0;
    for (double x : v)
        s += x * x;
    return std::sqrt(s);
}

// A random m x n matrix of rank r (r = min(m, n) for full rank).
Mat matrixOfRank(Random &rng, int m, int n, int r)
{
    // The product of random m x r and r x n factors cannot have a rank above r, and reaches r
    // except by unlikely chance. The caller must keep r at or below min(m, n).
    Mat B(static_cast<size_t>(m) * r), C(static_cast<size_t>(r) * n);
    for (double &b : B)
        b = rng.uniform();
    for (double &c : C)
        c = rng.uniform();
    return matmul(B, m, false, C, r, false, m, n, r);
}

// The factor set of one matrix.
struct Factors {
    // The starting values of rank and info are ones no test expects back, so a result that
    // QRfactor failed to write is noticed.
    int m, n, rank = -1, info = -99;
    Mat A, F, Q, tau, work;
    std::vector<int> jpvt, perm;

    // Factors the matrix on construction. A keeps the input for the checks, while F is overwritten
    // with the factorization; Q, tau, the two permutations and the workspace are then handed to
    // the solves. A negative lwork selects the default size, and zero or more is passed on as it
    // is.
    Factors(VR_context *vc, const Mat &A0, int m_, int n_, double rankTol, int lwork = -1)
        : m(m_), n(n_), A(A0), F(A0)
    {
        // The fill value -5 marks an unwritten Q, which the failure test relies on. The max with 1
        // keeps the pointer and the leading dimension valid when m is 0.
        Q.assign(static_cast<size_t>(std::max(1, m)) * std::max(1, m), -5.0);
        tau.assign(std::max(1, std::min(m, n)), 0.0);
        // A row of sevens is no valid column order once n exceeds 1, so QRfactor has to set up the
        // pivots itself.
        jpvt.assign(std::max(1, n), 7);
        perm.assign(std::max(1, n), -1);
        // The larger of two needs is taken: for m = 8, n = 5 that is max(202, 256) = 256. The
        // array gets at least one element, but the length passed on is the one asked for.
        int len = lwork >= 0 ? lwork : std::max(34 * n + 32, 32 * m);
        work.assign(std::max(1, len), 0.0);
        // This call must come last in the constructor, since it uses the storage of every array
        // sized above.
        info = QRfactor(vc, m, n, F.data(), Q.data(), std::max(1, m), rankTol, jpvt.data(), perm.data(),
                        tau.data(), &rank, work.data(), len);
    }
};

class DenseQrObject : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (GetParam() == 1)
            vc.bind(1);
    }
    Instance vc;
    // Built anew for each test and parameter, so both start from the same seed.
    Random rng{4321};
};

TEST_P(DenseQrObject, FullRankSolves)
{
    // Each pair is m, n. Square, tall and wide shapes are all present, and both large ones miss
    // being square by just ten.
    const int shapes[][2] = {{1, 1}, {8, 5}, {5, 8}, {30, 30}, {150, 140}, {140, 150}};
    for (const auto &s : shapes) {
        int m = s[0], n = s[1];
        SCOPED_TRACE(::testing::Message() << "m=" << m << " n=" << n);
        Mat A = matrixOfRank(rng, m, n, std::min(m, n));
        Factors f(vc, A, m, n, 1e-10);
        ASSERT_EQ(f.info, 0);
        // The solves below are handed f.rank, so a wrong rank ends the test here instead of
        // spoiling every later check.
        ASSERT_EQ(f.rank, std::min(m, n));
        double scale = frob(A);

        // Q is orthogonal; perm inverts jpvt.
        Mat QtQ = matmul(f.Q, m, true, f.Q, m, false, m, m, m);
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
                EXPECT_NEAR(at(QtQ, m, i, j), i == j ? 1.0 : 0.0, 1e-12);
        // jpvt counts from one and perm from zero: if jpvt[0] is 3, column 3 of A was moved to the
        // front and perm[2] must be 0.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(f.perm[f.jpvt[i] - 1], i);

        // Least squares: the normal equations A^T (A x - b) = 0.
        Mat b = rng.vector(m), x(n, -1.0);
        // This solve needs F, tau and jpvt but not the explicit Q. b is read again for the
        // residual, so it must come back unchanged.
        int info = QRleastSquaresSolve(vc, m, n, f.rank, f.F.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(),
                                       static_cast<int>(f.work.size()), b.data(), x.data());
        EXPECT_EQ(info, 0);
        Mat r = apply(A, m, n, false, x);
        for (int i = 0; i < m; ++i)
            r[i] -= b[i];
        Mat g = apply(A, m, n, true, r);
        // For a least-squares solution the residual is orthogonal to the columns of A, so g should
        // vanish. The bound grows with the size of A and of b because the rounding error does.
        EXPECT_LE(norm(g), 1e-10 * scale * (1 + norm(b)));
        if (m <= n) {
            // Square or wide of full row rank: A x = b exactly.
            EXPECT_LE(norm(r), 1e-10 * (1 + norm(b)));
        }

        // With full column rank every c lies in the range of A^T, so a random right-hand side has
        // an exact solution. For a wide matrix it generally would not.
        if (m >= n) {
            // Minimum norm: A^T x = b with x in the range of A.
            Mat c = rng.vector(n), y(m, 9.0);
            // Unlike the least-squares solve, this one takes the explicit Q and the inverse
            // permutation perm.
            EXPECT_EQ(QRminNormSolve(vc, m, n, f.rank, f.F.data(), f.Q.data(), m, f.perm.data(), f.tau.data(),
                                     f.work.data(), static_cast<int>(f.work.size()), c.data(), y.data()),
                      0);
            Mat Aty = apply(A, m, n, true, y);
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(Aty[j], c[j], 1e-10 * (1 + norm(c)));
            // y = A z for the least-squares z of y: the residual vanishes.
            Mat z(n);
            // Solving A^T*y = c is not enough for minimum norm: y could carry a part from the null
            // space of A^T. Such a part lies outside the range of A and would show up as a
            // residual here.
            QRleastSquaresSolve(vc, m, n, f.rank, f.F.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(),
                                static_cast<int>(f.work.size()), y.data(), z.data());
            Mat Az = apply(A, m, n, false, z);
            for (int i = 0; i < m; ++i)
                EXPECT_NEAR(Az[i], y[i], 1e-10 * (1 + norm(y)));

            // (AP)^T (AP) x = b in the pivoted order.
            Mat d = rng.vector(n), w(n, 3.0);
            // It takes neither jpvt nor tau: with A*P = Q*R, the product (AP)^T*(AP) is R^T*R, so
            // R alone is enough. The price is that input and output stay in pivoted order.
            QRATASolve(vc, m, n, f.rank, f.F.data(), m, d.data(), w.data());
            Mat AP(static_cast<size_t>(m) * n);
            // Column j of AP is column jpvt[j] of A, less one for zero-based indexing.
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < m; ++i)
                    at(AP, m, i, j) = at(A, m, i, f.jpvt[j] - 1);
            Mat lhs = apply(AP, m, n, true, apply(AP, m, n, false, w));
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(lhs[j], d[j], 1e-9 * (1 + norm(d)));
        }

        // Projection onto the null space of A^T: A^T out = 0 and v - out in
        // the range of A; rank = m gives 0.
        Mat v = rng.vector(m), out(m, 5.0);
        QRprojection(vc, m, n, f.rank, f.F.data(), f.Q.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(),
                     static_cast<int>(f.work.size()), v.data(), out.data());
        Mat Atout = apply(A, m, n, true, out);
        EXPECT_LE(norm(Atout), 1e-10 * scale * (1 + norm(v)));
        // With rank m the range of A is the whole space and nothing is left to project onto. Exact
        // zeros are required, not just small values. This holds for the square and wide shapes.
        if (f.rank == m) {
            for (double o : out)
                EXPECT_EQ(o, 0.0);
        } else {
            Mat z(n), vo(m);
            for (int i = 0; i < m; ++i)
                vo[i] = v[i] - out[i];
            // v - out should lie in the range of A, so its least-squares fit must reproduce it
            // without a residual.
            QRleastSquaresSolve(vc, m, n, f.rank, f.F.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(),
                                static_cast<int>(f.work.size()), vo.data(), z.data());
            Mat Az = apply(A, m, n, false, z);
            for (int i = 0; i < m; ++i)
                EXPECT_NEAR(Az[i], vo[i], 1e-10 * (1 + norm(v)));
        }
    }
    EXPECT_EQ(vc.out, "");
}

TEST_P(DenseQrObject, RankDeficientSolves)
{
    // Each triple is m, n and a rank below both, so there are always dependent columns to detect.
    const int shapes[][3] = {{10, 6, 3}, {6, 10, 4}, {40, 30, 12}, {160, 150, 90}};
    for (const auto &s : shapes) {
        int m = s[0], n = s[1], r = s[2];
        SCOPED_TRACE(::testing::Message() << "m=" << m << " n=" << n << " r=" << r);
        Mat A = matrixOfRank(rng, m, n, r);
        double scale = frob(A);
        // Rounding leaves the dependent part of R tiny but not exactly zero. Scaling the tolerance
        // by the norm of A keeps that noise apart from the real pivots, whatever the size of the
        // matrix.
        Factors f(vc, A, m, n, 1e-9 * scale);
        ASSERT_EQ(f.info, 0);
        EXPECT_EQ(f.rank, r);

        // The basic least-squares solution satisfies the normal equations.
        Mat b = rng.vector(m), x(n);
        EXPECT_EQ(QRleastSquaresSolve(vc, m, n, f.rank, f.F.data(), m, f.jpvt.data(), f.tau.data(),
                                      f.work.data(), static_cast<int>(f.work.size()), b.data(), x.data()),
                  0);
        Mat res = apply(A, m, n, false, x);
        for (int i = 0; i < m; ++i)
            res[i] -= b[i];
        EXPECT_LE(norm(apply(A, m, n, true, res)), 1e-9 * scale * (1 + norm(b)));
        // Basic: at most r non-zero entries, at the first r pivot columns.
        for (int j = f.rank; j < n; ++j)
            EXPECT_EQ(x[f.jpvt[j] - 1], 0.0);

        // A consistent A^T y = c (c in the range of A^T) is solved.
        Mat c = apply(A, m, n, true, rng.vector(m)), y(m);
        // A random c would usually have no solution here, because A^T does not reach every vector;
        // c was therefore built as A^T times a vector.
        QRminNormSolve(vc, m, n, f.rank, f.F.data(), f.Q.data(), m, f.perm.data(), f.tau.data(), f.work.data(),
                       static_cast<int>(f.work.size()), c.data(), y.data());
        Mat Aty = apply(A, m, n, true, y);
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(Aty[j], c[j], 1e-9 * (1 + norm(c)));

        // The projection removes the range of A.
        Mat v = rng.vector(m), out(m);
        QRprojection(vc, m, n, f.rank, f.F.data(), f.Q.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(),
                     static_cast<int>(f.work.size()), v.data(), out.data());
        EXPECT_LE(norm(apply(A, m, n, true, out)), 1e-9 * scale * (1 + norm(v)));
        // Projecting twice changes nothing.
        Mat out2(m);
        // The first result is the input this time and goes to a separate output. It already lies
        // in the null space of A^T, so the second pass may change it by rounding alone.
        QRprojection(vc, m, n, f.rank, f.F.data(), f.Q.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(),
                     static_cast<int>(f.work.size()), out.data(), out2.data());
        for (int i = 0; i < m; ++i)
            EXPECT_NEAR(out2[i], out[i], 1e-12 * (1 + norm(v)));

        // (R11^T R11) x(1..rank) = b(1..rank), the rest zero.
        Mat d = rng.vector(n), w(n, 3.0);
        QRATASolve(vc, m, n, f.rank, f.F.data(), m, d.data(), w.data());
        // w started at 3, so zeros here show that the entries beyond the rank were written and not
        // just skipped.
        for (int j = f.rank; j < n; ++j)
            EXPECT_EQ(w[j], 0.0);
        for (int i = 0; i < f.rank; ++i) {
            double s = 0.0;
            for (int j = 0; j < f.rank; ++j) {
                double rtr = 0.0;
                // Only the upper triangle of F holds R, so k must stop at the smaller index: for i
                // = 2, j = 4 it runs from 0 to 2. What F stores below the diagonal is not part of
                // R.
                for (int k = 0; k <= std::min(i, j); ++k)
                    rtr += at(f.F, m, k, i) * at(f.F, m, k, j);
                s += rtr * w[j];
            }
            // The bound is looser than for the other solves because forming R^T*R squares the
            // condition number.
            EXPECT_NEAR(s, d[i], 1e-8 * (1 + norm(d)));
        }
    }
}

TEST_P(DenseQrObject, RankZeroAndEmptyCases)
{
    int m = 6, n = 4;
    Mat A = matrixOfRank(rng, m, n, 4);
    // The tolerance is far above any entry of A, so no pivot passes and the rank is 0 although the
    // matrix itself has rank 4.
    Factors f(vc, A, m, n, 1e30);
    ASSERT_EQ(f.info, 0);
    EXPECT_EQ(f.rank, 0);
    Mat b = rng.vector(m), x(n, 8.0);
    // With rank 0 no column takes part, so the solution must be exactly zero; the 8s in x show
    // that the solve writes every entry.
    QRleastSquaresSolve(vc, m, n, 0, f.F.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(),
                        static_cast<int>(f.work.size()), b.data(), x.data());
    for (double v : x)
        EXPECT_EQ(v, 0.0);
    Mat c = rng.vector(n), y(m, 8.0);
    QRminNormSolve(vc, m, n, 0, f.F.data(), f.Q.data(), m, f.perm.data(), f.tau.data(), f.work.data(),
                   static_cast<int>(f.work.size()), c.data(), y.data());
    for (double v : y)
        EXPECT_EQ(v, 0.0);
    Mat v = rng.vector(m), out(m);
    QRprojection(vc, m, n, 0, f.F.data(), f.Q.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(),
                 static_cast<int>(f.work.size()), v.data(), out.data());
    // Nothing is removed at rank 0, so the projection gives back v. A small tolerance is allowed
    // for the rounding of a pass through Q.
    for (int i = 0; i < m; ++i)
        EXPECT_NEAR(out[i], v[i], 1e-12);
    Mat d = rng.vector(n), w(n, 8.0);
    QRATASolve(vc, m, n, 0, f.F.data(), m, d.data(), w.data());
    for (double e : w)
        EXPECT_EQ(e, 0.0);

    // No columns: the minimum-norm solve sets its m outputs to 0.
    Mat none(1, 0.0), y0(3, 4.0);
    std::vector<int> perm(1, 0);
    // One-element dummies give valid pointers although there are no columns. With m = 3 all three
    // outputs must still be set, which the 4s in y0 make visible.
    EXPECT_EQ(QRminNormSolve(vc, 3, 0, 0, none.data(), none.data(), 3, perm.data(), none.data(), none.data(), 1,
                             none.data(), y0.data()),
              0);
    for (double e : y0)
        EXPECT_EQ(e, 0.0);
}

TEST_P(DenseQrObject, WideAndTallQ)
{
    // m < n: Q is m x m; m > n: the m - n generated columns complete an
    // orthonormal basis.
    for (int shape : {0, 1}) {
        // Shape 0 is 4 x 7 and shape 1 is 9 x 3. In the tall case the matrix fixes only three
        // directions, and the six other columns of Q have to be generated.
        int m = shape == 0 ? 4 : 9, n = shape == 0 ? 7 : 3;
        Mat A = matrixOfRank(rng, m, n, std::min(m, n));
        Factors f(vc, A, m, n, 1e-12);
        ASSERT_EQ(f.info, 0);
        Mat QtQ = matmul(f.Q, m, true, f.Q, m, false, m, m, m);
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
                EXPECT_NEAR(at(QtQ, m, i, j), i == j ? 1.0 : 0.0, 1e-13);
    }
}

TEST(DenseQrObjectMessages, DebugOneReportsRankAndFailures)
{
    Random rng(1);
    int m = 8, n = 5;
    Mat A = matrixOfRank(rng, m, n, 2);
    for (int debug : {0, 1, 2}) {
        // A new context for each level starts with empty output, so no message can come from the
        // pass before.
        Instance vc;
        vc->opt.debug = debug;
        Factors f(vc, A, m, n, 1e-8);
        EXPECT_EQ(f.rank, 2);
        if (debug == 1) {
            // rfind with position 0 tests for a prefix only, so further output may follow the
            // message. Level 2 falls in the other branch: the line belongs to level 1 alone.
            EXPECT_EQ(vc.out.rfind("Jacobian matrix is rank deficient: numRows=8, numCols=5 rank=2, rankTol=1.000000e-08\n",
                                   0),
                      0u)
                << vc.out;
        } else {
            EXPECT_EQ(vc.out.find("rank deficient"), std::string::npos);
        }
    }
    // A workspace too small for the pivoted QR: the failure is returned at
    // once with rank 0, never reported as success.
    for (int debug : {0, 1}) {
        Instance vc;
        vc->opt.debug = debug;
        // 3*n is 15, one short of the 3*n + 1 = 16 that LAPACK's column-pivoted QR asks for. Its
        // eighth argument is the workspace length, which is where -8 comes from.
        Factors f(vc, A, m, n, 1e-8, 3 * n);
        EXPECT_EQ(f.info, -8);
        EXPECT_EQ(f.rank, 0);
        EXPECT_EQ(f.Q[0], -5.0);  // Q not formed
        // Level 0 stays silent, so there the caller learns of the failure from the return value
        // alone.
        EXPECT_EQ(vc.out, debug == 1 ? "*** QR Jacobian factor failed with status -8\n" : "");
    }
}

TEST(DenseQrObjectMessages, LeastSquaresReportsItsFailure)
{
    Instance vc;
    vc->opt.debug = 1;
    Random rng(2);
    int m = 5, n = 3;
    Mat A = matrixOfRank(rng, m, n, 3);
    // The factorization has full rank and must print nothing, since the output is compared as a
    // whole further down.
    Factors f(vc, A, m, n, 1e-10);
    Mat b = rng.vector(m), x(n, 6.0);
    // lwork 0 is below the minimum of cdormqr: INFO -12, x untouched.
    int info = QRleastSquaresSolve(vc, m, n, f.rank, f.F.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(), 0,
                                   b.data(), x.data());
    // The workspace length is the twelfth argument of LAPACK's dormqr, and the status passes
    // through to the caller unchanged.
    EXPECT_EQ(info, -12);
    EXPECT_EQ(vc.out, "QR LS solve failed with status -12\n");
    for (double e : x)
        EXPECT_EQ(e, 6.0);
}

TEST(DenseQrObjectMessages, ConstructAndDestruct)
{
    Instance vc;
    QRobject *qr = QRconstruct(vc);
    // An assertion, because the lines after it read through the pointer.
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->vc, vc.get());
    EXPECT_EQ(qr->state, 0);
    // The object must not be used after this call. The next line shows that a null pointer is
    // accepted too.
    QRdestruct(qr);
    QRdestruct(nullptr);
}

// Only the parameterized suite runs on both roads; the message tests are plain ones that build
// their own contexts.
INSTANTIATE_TEST_SUITE_P(Roads, DenseQrObject, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == 0 ? std::string("OwnLoops") : std::string("Mkl");
                         });

}  // namespace
