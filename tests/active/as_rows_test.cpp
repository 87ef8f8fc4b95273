// The active-set rows and their Jacobian on a problem with every row kind
// and a complementarity pair: the row maps by hand, the Jacobian against
// central differences of the row values, the l1 model gradient against
// central differences of the l1 model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "active/as_problem.h"
#include "active/as_hessian.h"
#include "active/as_rows.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"

namespace {

using namespace astest;

class AsRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->act_num_rows = 6;
        vc->pre_num_compcons = 1;
        vc->is_mpec = 1;
        vrn_malloc_int(vc, &vc->pre_ccon_index1, 1);
        vrn_malloc_int(vc, &vc->pre_ccon_index2, 1);
        vc->pre_ccon_index1[0] = 0;
        vc->pre_ccon_index2[0] = 3;
    }
    void TearDown() override
    {
        vrn_free_int(&vc->pre_ccon_index1);
        vrn_free_int(&vc->pre_ccon_index2);
        VRN_free(&vc);
    }
    Vec rows(const Vec &x)
    {
        Vec c = cons(x), r(6);
        EXPECT_EQ(slqpFormC(vc, 4, 1, c.data(), kCl.data(), kCu.data(), kKind.data(), r.data(), x.data()), -1);
        return r;
    }

    // Row maps and the column structure of A.
    void structure()
    {
        slqpPermuteC(vc, 4, 1, kKind.data(), conRow.data(), rowCon.data());
        slqpGetAptrs(vc, 4, 7, kJacVar.data(), kJacCon.data(), kKind.data(), conRow.data(), count.data(), start.data(),
                     rowCount.data());
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    std::vector<int64_t> count = std::vector<int64_t>(4), start = std::vector<int64_t>(5),
                         fill = std::vector<int64_t>(4);
    std::vector<int32_t> rowCount = std::vector<int32_t>(6);
    std::vector<int32_t> conRow = std::vector<int32_t>(4), rowCon = std::vector<int32_t>(6);
};

TEST_F(AsRowsTest, RowMapsAndValuesByHand)
{
    slqpPermuteC(vc, 4, 1, kKind.data(), conRow.data(), rowCon.data());
    EXPECT_EQ(conRow, (std::vector<int32_t>{2, 3, 5, 1}));
    EXPECT_EQ(rowCon, (std::vector<int32_t>{3, 0, 1, 1, 2, -1}));
    const Vec x = {1, 2, 0.5, 3};
    const Vec r = rows(x);
    // c = (5, 1.5, 1, 2.25).
    const Vec expect = {1.25, -1, 0.5, 4.5, 0.5, -3};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(r[i], expect[i]) << i;
    // An undefined constraint value is named by its index.
    Vec c = cons(x), rr(6);
    c[1] = NAN;
    EXPECT_EQ(slqpFormC(vc, 4, 1, c.data(), kCl.data(), kCu.data(), kKind.data(), rr.data(), x.data()), 1);
}

TEST_F(AsRowsTest, FreeConstraintGivesNoRowAndIsNamedUnderDebug)
{
    const std::vector<int32_t> kind = {0, 4};
    std::vector<int32_t> cr(2), rc(1);
    vc->act_num_rows = 1;
    vc->pre_num_compcons = 0;
    vc->opt.debug = 1;
    slqpPermuteC(vc, 2, 1, kind.data(), cr.data(), rc.data());
    EXPECT_EQ(rc[0], 1);
    EXPECT_EQ(cr[1], 1);
    EXPECT_NE(out.text.find("Bad value for conType[0]=0\n"), std::string::npos) << out.text;
}

TEST_F(AsRowsTest, JacobianMatchesCentralDifferencesOfTheRows)
{
    structure();
    // Entries: 7 + 2 (range) + 2 (pair) = 11.
    EXPECT_EQ(start, (std::vector<int64_t>{1, 4, 6, 9, 12}));
    EXPECT_EQ(rowCount, (std::vector<int32_t>{2, 2, 2, 2, 1, 2}));
    const Vec x = {1.3, -0.7, 0.4, 2.1};
    const Vec g = grad(x), J = jac(x);
    std::vector<double> values(11), gOut(4);
    std::vector<int32_t> aRows(11), aCols(11);
    double gnorm = 0;
    ASSERT_EQ(
        slqpFormGA(vc, 4, 7, J.data(), kJacVar.data(), kJacCon.data(), values.data(), aRows.data(), aCols.data(),
                   gOut.data(), kKind.data(), start.data(), fill.data(), conRow.data(), &gnorm, 1, g.data(), x.data()),
        0);
    EXPECT_DOUBLE_EQ(gnorm, 4.2);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(gOut[j], g[j]);
    // Columns in order, one-based.
    for (int j = 0; j < 4; ++j)
        for (int64_t p = start[j]; p < start[j + 1]; ++p) EXPECT_EQ(aCols[p - 1], j + 1);
    // The range's two entries in column 2: adjacent rows, opposite signs.
    EXPECT_EQ(aRows[5], 3);
    EXPECT_EQ(aRows[6], 4);
    EXPECT_DOUBLE_EQ(values[5], -values[6]);
    // Dense A from the triplets against central differences of the rows.
    double A[6][4] = {};
    for (int p = 0; p < 11; ++p) A[aRows[p] - 1][aCols[p] - 1] += values[p];
    const double h = 1e-6;
    for (int j = 0; j < 4; ++j) {
        Vec xp = x, xm = x;
        xp[j] += h;
        xm[j] -= h;
        const Vec rp = rows(xp), rm = rows(xm);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(A[i][j], (rp[i] - rm[i]) / (2 * h), 1e-8) << i << "," << j;
    }
    // An undefined Jacobian value: -502 and the message.
    Vec bad = J;
    bad[3] = INFINITY;
    EXPECT_EQ(
        slqpFormGA(vc, 4, 7, bad.data(), kJacVar.data(), kJacCon.data(), values.data(), aRows.data(), aCols.data(),
                   gOut.data(), kKind.data(), start.data(), fill.data(), conRow.data(), &gnorm, 1, g.data(), x.data()),
        VR_RC_EVAL_ERR);
    EXPECT_NE(out.text.find("\nERROR: Jacobian undefined at current point.\n"), std::string::npos);
}

// Away from the kinks, the l1 model f + nu (sum |c_E| + sum max(0, -c_I))
// is smooth; its gradient over the rows violated at x is what slqpForml1G
// forms from the violation flags.
TEST_F(AsRowsTest, L1GradientMatchesCentralDifferences)
{
    structure();
    const Vec x = {1.0, 2.0, 0.5, 3.0};
    const Vec g = grad(x), J = jac(x);
    std::vector<double> values(11), gOut(4), l1(4), work(6);
    std::vector<int32_t> aRows(11), aCols(11);
    double gnorm = 0;
    ASSERT_EQ(
        slqpFormGA(vc, 4, 7, J.data(), kJacVar.data(), kJacCon.data(), values.data(), aRows.data(), aCols.data(),
                   gOut.data(), kKind.data(), start.data(), fill.data(), conRow.data(), &gnorm, 0, g.data(), x.data()),
        0);
    const Vec r = rows(x);  // (1.25, -1, 0.5, 4.5, 0.5, -3)
    std::vector<int32_t> viol(6, 0);
    viol[0] = r[0] > 0 ? 1 : -1;
    for (int i = 1; i < 6; ++i) viol[i] = r[i] < 0 ? 1 : 0;
    const double nu = 3.5;
    slqpForml1G(vc, 4, 6, 11, values.data(), nu, aRows.data(), aCols.data(), g.data(), l1.data(), viol.data(), 1, 5,
                work.data());
    auto model = [&](const Vec &y) {
        const Vec ry = rows(y);
        double v = obj(y) + nu * std::fabs(ry[0]);
        for (int i = 1; i < 6; ++i) v += nu * std::fmax(0.0, -ry[i]);
        return v;
    };
    const double h = 1e-6;
    for (int j = 0; j < 4; ++j) {
        Vec xp = x, xm = x;
        xp[j] += h;
        xm[j] -= h;
        EXPECT_NEAR(l1[j], (model(xp) - model(xm)) / (2 * h), 1e-7) << j;
    }
}

}  // namespace

namespace {

// The stored Hessian of f + lambda^T c (solver convention, lambda the plain
// conversion of the row multipliers) times v, plus the pair rows' curvature,
// is the directional derivative of the row-form Lagrangian gradient
// g - A^T lambda_AS; checked by central differences along v.
TEST_F(AsRowsTest, StoredHessianProductMatchesTheLagrangianGradient)
{
    structure();
    vc->hessopt_used = VR_HESSOPT_EXACT;
    // Row multipliers: equality free, inequality rows and the pair >= 0.
    const Vec lambdaAS = {-0.8, 1.7, 0.4, 2.5, 0.9, 1.3};
    // Solver multipliers: c0 upper +l1, c1 range l3 - l2, c2 lower -l4, c3 equality -l0.
    const double l0 = 1.7, l1 = 2.5 - 0.4, l2 = -0.9, l3 = 0.8;
    // Lower triangle of the Hessian of f + sum l_k c_k, zero-based.
    const std::vector<int32_t> h1 = {1, 3, 1, 3, 0, 2};
    const std::vector<int32_t> h2 = {0, 3, 1, 2, 0, 2};
    const Vec hv = {1.0, 2.0, 2 * l0, l1, 2 * l2, 2 * l3};
    const Vec x = {1.3, -0.7, 0.4, 2.1}, v = {0.3, -1.1, 0.7, 0.5};
    Vec out(4);
    slqpGetHv(vc, 4, 6, hv.data(), h1.data(), h2.data(), lambdaAS.data(), v.data(), out.data());
    auto lagGrad = [&](const Vec &y) {
        const Vec g = grad(y), J = jac(y);
        Vec values(11), gOut(4);
        std::vector<int32_t> aRows(11), aCols(11);
        double gnorm = 0;
        EXPECT_EQ(slqpFormGA(vc, 4, 7, J.data(), kJacVar.data(), kJacCon.data(), values.data(), aRows.data(),
                             aCols.data(), gOut.data(), kKind.data(), start.data(), fill.data(), conRow.data(), &gnorm,
                             0, g.data(), y.data()),
                  0);
        Vec r = g;
        for (int p = 0; p < 11; ++p) r[aCols[p] - 1] -= values[p] * lambdaAS[aRows[p] - 1];
        return r;
    };
    const double h = 1e-6;
    Vec xp = x, xm = x;
    for (int j = 0; j < 4; ++j) {
        xp[j] += h * v[j];
        xm[j] -= h * v[j];
    }
    const Vec gp = lagGrad(xp), gm = lagGrad(xm);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(out[j], (gp[j] - gm[j]) / (2 * h), 1e-8) << j;
    // Other options take the stored Hessian alone.
    vc->hessopt_used = VR_HESSOPT_BFGS;
    Vec plain(4);
    slqpGetHv(vc, 4, 6, hv.data(), h1.data(), h2.data(), lambdaAS.data(), v.data(), plain.data());
    EXPECT_NEAR(plain[0], out[0] - 1.3 * v[3], 1e-14);
    EXPECT_NEAR(plain[3], out[3] - 1.3 * v[0], 1e-14);
}

}  // namespace
