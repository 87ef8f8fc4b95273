// Multipliers between the active-set rows and the solver problem: the two
// Lagrangians agree (f - lambda_AS^T c_AS against f + lambda^T c), solver
// multipliers round-trip through the row form, and the penalty, sign and
// LP-dual rules on a table of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "active/as_multipliers.h"
#include "active/as_problem.h"
#include "active/as_rows.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"

namespace {

using namespace astest;

class AsMultipliersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->act_num_rows = 6;
        vc->pre_num_vars = 4;
        vc->pre_num_cons = 4;
        vc->pre_num_eq_cons = 1;
        vc->pre_num_compcons = 1;
        vc->is_mpec = 1;
        put(vc, &vc->pre_ccon_index1, std::vector<int32_t>{0});
        put(vc, &vc->pre_ccon_index2, std::vector<int32_t>{3});
        put(vc, &vc->pre_con_bnd_type, kKind);
        // x0 >= 0, x1 <= 3, -1 <= x2 <= 2, x3 free.
        put(vc, &vc->pre_var_bnd_type, std::vector<int32_t>{1, 2, 3, 0});
        put(vc, &vc->pre_var_lobnds, Vec{0, -1e20, -1, -1e20});
        put(vc, &vc->pre_var_upbnds, Vec{1e20, 3, 2, 1e20});
        slqpPermuteC(vc, 4, 1, kKind.data(), conRow.data(), rowCon.data());
    }
    void TearDown() override
    {
        vrn_free_int(&vc->pre_ccon_index1);
        vrn_free_int(&vc->pre_ccon_index2);
        vrn_free_int(&vc->pre_con_bnd_type);
        vrn_free_int(&vc->pre_var_bnd_type);
        vrn_free_double(&vc->pre_var_lobnds);
        vrn_free_double(&vc->pre_var_upbnds);
        VRN_free(&vc);
    }
    // lambdaPre, plain and LP conversions of lambdaAS [10].
    struct Out {
        Vec pre = Vec(8), plain = Vec(8), lp = Vec(8);
    };
    Out toPre(const Vec &x, const Vec &lambdaAS, const std::vector<int32_t> &viol, const std::vector<int32_t> &varWs,
              double nu = 0.0, const Vec &rowDuals = Vec(6), const Vec &colDuals = Vec(4))
    {
        Out o;
        slqpLambdaTransformToPre(vc, x.data(), 4, 6, 4, nu, o.pre.data(), conRow.data(), kKind.data(), viol.data(),
                                 varWs.data(), lambdaAS.data(), o.plain.data(), o.lp.data(), rowDuals.data(),
                                 colDuals.data());
        return o;
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    std::vector<int32_t> conRow = std::vector<int32_t>(4), rowCon = std::vector<int32_t>(6);
};

// The gradient of f - lambda_AS^T c_AS (row Jacobian of the row form) equals
// the gradient of f + lambda^T c for the converted multipliers.
TEST_F(AsMultipliersTest, LagrangianGradientsAgree)
{
    std::vector<int64_t> count(4), start(5), fill(4);
    std::vector<int32_t> rowCount(6), aRows(11), aCols(11);
    slqpGetAptrs(vc, 4, 7, kJacVar.data(), kJacCon.data(), kKind.data(), conRow.data(), count.data(), start.data(),
                 rowCount.data());
    const Vec x = {1.3, -0.7, 0.4, 2.1}, g = grad(x), J = jac(x);
    Vec values(11), gOut(4);
    double gnorm = 0;
    ASSERT_EQ(
        slqpFormGA(vc, 4, 7, J.data(), kJacVar.data(), kJacCon.data(), values.data(), aRows.data(), aCols.data(),
                   gOut.data(), kKind.data(), start.data(), fill.data(), conRow.data(), &gnorm, 0, g.data(), x.data()),
        0);
    // Rows: equality (free sign), then the inequality rows (non-negative);
    // the pair row and bound multipliers carry nothing here.
    const Vec lambdaAS = {-0.8, 1.7, 0.4, 2.5, 0.9, 0.0, 0, 0, 0, 0};
    const Out o = toPre(x, lambdaAS, std::vector<int32_t>(6, 0), std::vector<int32_t>(4, 0));
    Vec lhs = g, rhs = g;
    for (int p = 0; p < 11; ++p) lhs[aCols[p] - 1] -= values[p] * lambdaAS[aRows[p] - 1];
    for (int k = 0; k < 7; ++k) rhs[kJacVar[k]] += J[k] * o.plain[kJacCon[k]];
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(lhs[j], rhs[j], 1e-14) << j;
    // Without violated rows the multipliers for the Hessian are the plain ones.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(o.pre[k], o.plain[k]);
}

TEST_F(AsMultipliersTest, SolverMultipliersRoundTrip)
{
    // Upper-only >= 0, range of either sign, lower-only <= 0, equality free.
    for (const Vec &pre : {Vec{0.6, -2.5, -0.3, 4.0}, Vec{0.0, 3.25, 0.0, -1.5}}) {
        Vec lambdaAS(10, 7.0);
        slqpLambdaTransformFromPre(vc, pre.data(), lambdaAS.data());
        EXPECT_EQ(lambdaAS[2], -0.5 * pre[1]);
        EXPECT_EQ(lambdaAS[3], 0.5 * pre[1]);
        EXPECT_EQ(lambdaAS[5], 7.0);  // pair row untouched
        const Out o = toPre({1, 1, 0, 1}, lambdaAS, std::vector<int32_t>(6, 0), std::vector<int32_t>(4, 0));
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(o.plain[k], pre[k]) << k;
    }
}

TEST_F(AsMultipliersTest, PenaltyWeightsOnViolatedRows)
{
    const double nu = 12.5;
    const Vec lambdaAS = {0.3, 0.7, 0.2, 0.1, 0.4, 0, 0, 0, 0, 0};
    struct Case {
        std::vector<int32_t> viol;
        Vec expect;
    };
    // Rows: 0 equality (c3), 1 upper (c0), 2/3 range (c1), 4 lower (c2).
    const Case cases[] = {
        {{1, 1, 1, 0, 1, 0}, {nu, -nu, -nu, nu}},
        {{-1, 0, 0, 1, 0, 0}, {0.7, nu, -0.4, -nu}},
    };
    for (const Case &c : cases) {
        const Out o = toPre({1, 1, 0, 1}, lambdaAS, c.viol, std::vector<int32_t>(4, 0), nu);
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(o.pre[k], c.expect[k]) << k;
        // The plain conversion ignores the violations.
        EXPECT_DOUBLE_EQ(o.plain[0], 0.7);
        EXPECT_DOUBLE_EQ(o.plain[3], -0.3);
    }
}

TEST_F(AsMultipliersTest, BoundAndLpDualSigns)
{
    const Vec lambdaAS = {0, 0, 0, 0, 0, 0, 1.5, 2.5, 3.5, 4.5};
    const Vec rowDuals = {0.5, -0.25, 1.0, 2.0, 0.75, 0};
    struct Case {
        std::vector<int32_t> varWs;
        Vec colDuals, x, pre, lp;
    };
    const Case cases[] = {
        // In the working set: -1 lower, 1 upper, -2 / 2 fixed.
        {{-1, 1, -2, 2}, {0.5, 0.5, 0.5, -0.5}, {0, 3, 1, 0}, {-1.5, 2.5, -3.5, 4.5}, {-0.5, 0, -0.5, 0.5}},
        // Outside: by bound kind (lower, upper, both: the nearer side, free).
        {{0, 0, 0, 0}, {0.5, -0.5, 0.5, 9.0}, {0, 3, -0.9, 0}, {0, 0, 0, 0}, {-0.5, 0.5, -0.5, 0}},
        {{0, 0, 0, 0}, {-0.5, 0.5, -0.5, 9.0}, {0, 3, 1.9, 0}, {0, 0, 0, 0}, {0, 0, 0.5, 0}},
    };
    for (const Case &c : cases) {
        const Out o = toPre(c.x, lambdaAS, std::vector<int32_t>(6, 0), c.varWs, 0.0, rowDuals, c.colDuals);
        for (int j = 0; j < 4; ++j) {
            EXPECT_DOUBLE_EQ(o.pre[4 + j], c.pre[j]) << j;
            EXPECT_DOUBLE_EQ(o.plain[4 + j], c.pre[j]) << j;
            EXPECT_DOUBLE_EQ(o.lp[4 + j], c.lp[j]) << j;
        }
        // Row duals: equality -d, upper max(0, d), range difference, lower min(0, -d).
        EXPECT_DOUBLE_EQ(o.lp[3], -0.5);
        EXPECT_DOUBLE_EQ(o.lp[0], 0.0);
        EXPECT_DOUBLE_EQ(o.lp[1], 1.0);
        EXPECT_DOUBLE_EQ(o.lp[2], -0.75);
    }
}

TEST_F(AsMultipliersTest, FreeConstraintNamedUnderDebug)
{
    vc->opt.debug = 1;
    vc->pre_con_bnd_type[1] = 0;
    const Vec pre = {1, 2, 3, 4};
    Vec lambdaAS(10, 0.0);
    slqpLambdaTransformFromPre(vc, pre.data(), lambdaAS.data());
    EXPECT_NE(out.text.find("Bad value for vc->conType[1]=0\n"), std::string::npos) << out.text;
}

}  // namespace
