// The KKT system of the working set against dense truths: its inertia
// against LAPACK's eigenvalues over a range of shifts on a non-convex
// Hessian, its solves against Gaussian elimination, the stored layout
// (added diagonals under the exact option only, the Hessian block alone with
// zero-based indices), the empty working set, and the regularisation retry
// of a singular working set; for the MA27, MA57 and PARDISO forms.
#include <gtest/gtest.h>

#include <vector>

#include "active/active_work.h"
#include "active/as_kkt.h"
#include "eqp_problem.h"

namespace {

using namespace eqptest;

// Three variables, H indefinite (eigenvalues 3, 1, -2 in the given
// coordinates), one equality row x0 + x1 + x2 and the upper bound of x2.
Model nonConvex()
{
    Model md;
    md.n = 3;
    md.nE = 1;
    md.H = {{3, 0, 0}, {0, 1, 0}, {0, 0, -2}};
    md.H[0][1] = md.H[1][0] = 0.5;
    md.A = {{1, 1, 1}};
    md.rowWs = {1};
    md.varWs = {0, 0, 1};
    return md;
}

class AsKktTest : public EqpFixture {};

// On the equality row alone the reduced Hessian is indefinite (one negative
// eigenvalue) until the shift is large enough; with the bound of x2 too the
// null space is x0 = -x1, curvature 3 + 1 - 2 * 0.5 = 3 > 0.
TEST_P(AsKktTest, InertiaMatchesLapackAcrossShifts)
{
    Model md = nonConvex();
    md.varWs = {0, 0, 0};
    load(md);
    const Vec b = {1.0, -2.0, 0.5, 0.25};
    int seen[2] = {};
    for (double s : {0.0, 1e-4, 0.5, 1.0, 1.9, 2.5, 10.0}) {
        SCOPED_TRACE(s);
        slqpKKTform(vc, 0, 0, s);
        const int neg = slqpKKTfactor(vc);
        const Mat M = denseKkt(s, 0.0);
        EXPECT_EQ(neg, lapackNegEigs(M));
        EXPECT_EQ(asWork(vc).sys.kktNegEigs, neg);
        if (neg == 1 || neg == 2) seen[neg - 1] = 1;
        Vec x = b;
        ASSERT_EQ(slqpKKTsolve(vc, x.data(), 0, 1), 0);
        const Vec dense = astest::denseSolve(M, b);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], dense[i], 1e-10) << i;
    }
    EXPECT_TRUE(seen[0] && seen[1]);  // both the wrong and the right inertia occurred
    EXPECT_EQ(asWork(vc).sys.kktRegularizations, 0);
}

TEST_P(AsKktTest, BoundInTheWorkingSetMakesTheInertiaRight)
{
    load(nonConvex());
    slqpKKTform(vc, 0, 0, 0.0);
    EXPECT_EQ(slqpKKTfactor(vc), 2);
    EXPECT_EQ(lapackNegEigs(denseKkt(0.0, 0.0)), 2);
}

TEST_P(AsKktTest, EmptyWorkingSetIsTheShiftedHessian)
{
    Model md = nonConvex();
    md.rowWs = {0};
    md.varWs = {0, 0, 0};
    load(md);
    for (double s : {0.0, 1.5, 2.5}) {
        slqpKKTform(vc, 0, 0, s);
        EXPECT_EQ(slqpKKTfactor(vc), lapackNegEigs(denseKkt(s, 0.0))) << s;
    }
    slqpKKTform(vc, 0, 0, 2.5);
    EXPECT_EQ(slqpKKTfactor(vc), 0);
    EXPECT_EQ(slqpKKTsystem(vc)->N, 3);
}

// The stored upper triangle: every row's columns ascending, the Hessian part
// counted, and a variable without a stored diagonal still shifted under the
// exact option but not under a quasi-Newton one.
TEST_P(AsKktTest, LayoutAddsMissingDiagonalsOnlyForTheStoredHessian)
{
    Model md = nonConvex();
    md.skipDiagonal[1] = true;  // H[1][1] = 1 is not stored: the dense truth must not have it
    md.H[1][1] = 0.0;
    load(md);
    const double s = 0.75;
    slqpKKTform(vc, 0, 0, s);
    const AsKktSystem &k = *slqpKKTsystem(vc);
    // Hessian: (0,0), (1,0), (2,2) stored, (1,1) added; working set: 3 + 1
    // entries; two -delta diagonals.
    EXPECT_EQ(k.hessNnz, 4);
    EXPECT_EQ(k.nnz, 4 + 4 + 2);
    Mat M(5, Vec(5, 0.0));
    for (int32_t i = 0; i < k.N; ++i)
        for (int64_t p = k.rowStart[i] - 1; p < k.rowStart[i + 1] - 1; ++p) {
            EXPECT_EQ(k.rows[p], i + 1);
            if (p > k.rowStart[i] - 1) {
                EXPECT_GT(k.cols[p], k.cols[p - 1]);
            }
            EXPECT_GE(k.cols[p], k.rows[p]);
            M[k.rows[p] - 1][k.cols[p] - 1] = k.values[p];
        }
    const Mat dense = denseKkt(s, 0.0);
    for (int i = 0; i < 5; ++i)
        for (int j = i; j < 5; ++j) EXPECT_EQ(M[i][j], dense[i][j]) << i << "," << j;
    EXPECT_EQ(M[1][1], s);  // the shift reaches the variable without a diagonal
    vc->hessopt_used = VR_HESSOPT_BFGS;
    slqpKKTform(vc, 0, 0, s);
    EXPECT_EQ(slqpKKTsystem(vc)->hessNnz, 3);
}

TEST_P(AsKktTest, HessianBlockAloneIsZeroBased)
{
    load(nonConvex());
    slqpKKTform(vc, 1, 1, 1e-8);
    const AsKktSystem &k = *slqpKKTsystem(vc);
    EXPECT_EQ(k.N, 3);
    EXPECT_EQ(k.nnz, k.hessNnz);
    EXPECT_EQ(k.nnz, 4);
    EXPECT_EQ(k.rowStart[0], 1);
    EXPECT_EQ(k.rowStart[3], 5);
    const std::vector<int32_t> rows(k.rows, k.rows + 4), cols(k.cols, k.cols + 4);
    EXPECT_EQ(rows, (std::vector<int32_t>{0, 0, 1, 2}));
    EXPECT_EQ(cols, (std::vector<int32_t>{0, 1, 1, 2}));
    const Vec values(k.values, k.values + 4);
    EXPECT_EQ(values, (Vec{3 + 1e-8, 0.5, 1 + 1e-8, -2 + 1e-8}));
}

// Two identical working-set rows: singular at delta = 0, formed again with
// delta = 1e-8 (first pass, no errors yet) and factored once more; the
// shift of the attempt stays in the reformed matrix.
TEST_P(AsKktTest, SingularWorkingSetIsRegularisedOnce)
{
    // Binary fractions throughout, so that the elimination meets an exact
    // zero pivot whatever the order.
    Model md = nonConvex();
    md.H = {{2, 0, 0}, {0, 4, 0}, {0, 0, 8}};
    md.nE = 2;
    md.A = {{1, 1, 1}, {1, 1, 1}};
    md.rowWs = {1, 2};
    md.varWs = {0, 0, 0};
    load(md);
    vc->num_bar_iters = 0;
    vc->feas_error = vc->opt_error = 0.0;
    slqpKKTform(vc, 0, 0, 2.0);
    const int neg = slqpKKTfactor(vc);
    EXPECT_EQ(asWork(vc).sys.kktRegularizations, 1);
    EXPECT_EQ(asWork(vc).sys.kktReform, 0);
    EXPECT_EQ(asWork(vc).sys.augRegValue, 1e-8);
    EXPECT_EQ(neg, lapackNegEigs(denseKkt(2.0, 1e-8)));
    const Vec b = {1.0, 0.0, -1.0, 0.0, 0.0};
    Vec x = b;
    ASSERT_EQ(slqpKKTsolve(vc, x.data(), 5, 2), 0);
    const Vec dense = astest::denseSolve(denseKkt(2.0, 1e-8), b);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], dense[i], 1e-8) << i;
}

// After three regularisations every form regularises from the start: no
// singular factorisation is needed to get -delta on the multiplier block.
TEST_P(AsKktTest, ThreeRegularisationsRegulariseEveryForm)
{
    load(nonConvex());
    vc->num_bar_iters = 4;
    vc->feas_error = 1e-3;
    vc->opt_error = 2e-4;
    asWork(vc).sys.kktRegularizations = 3;
    slqpKKTform(vc, 0, 0, 0.0);
    EXPECT_DOUBLE_EQ(asWork(vc).sys.augRegValue, 1e-11);
    const AsKktSystem &k = *slqpKKTsystem(vc);
    EXPECT_DOUBLE_EQ(k.values[k.rowStart[4] - 1], -1e-11);  // the last row holds only -delta
    EXPECT_EQ(slqpKKTfactor(vc), lapackNegEigs(denseKkt(0.0, 1e-11)));
    EXPECT_EQ(asWork(vc).sys.kktRegularizations, 3);
}

INSTANTIATE_TEST_SUITE_P(Solvers, AsKktTest,
                         ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_MA57, VR_LINSOLVER_MKLPARDISO));

}  // namespace
