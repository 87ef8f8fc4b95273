// Active-set multipliers carried to the user's problem with the presolve on
// and off. The model, worked by hand:
//
//   min x0 + 2 x1 + x2   over 0 <= x0, x1 <= 10, x2 fixed at 1,
//   c0: x0 + x1 + x2 >= 3,   c1: x0 - x1 <= 1,
//
// has its optimum at (1.5, 0.5, 1) with both rows active. Stationarity
// g + J^T lambda + mu = 0 gives lambda = (-1.5, 0.5) and the fixed
// variable's multiplier mu2 = -(1 + lambda0) = 0.5 (mu0 = mu1 = 0).
//
// With the presolve on, x2 is fixed away: the solver problem has two
// variables, a square working set of the two rows, and the postsolve must
// give x2 its multiplier. With it off, x2 stays and enters the working set
// as a fixed lower bound whose active-set multiplier is negative.
#include <gtest/gtest.h>

#include <vector>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_multipliers.h"
#include "active/as_rows.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_postsolve.h"
#include "presolve/presolve_transform.h"
#include "presolve/presolve_fixture.h"

namespace {

using Vec = std::vector<double>;
constexpr double kInf = 1e20;

class AsLambdaPresolveTest : public pstest::PresolveTest {
protected:
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        pstest::PresolveTest::TearDown();
    }

    // The model and the analysis with the presolve on (fixing only) or off.
    void analyseModel(bool presolveOn)
    {
        define({{0, 0, 1},
                {10, 10, 1},
                {3, -kInf},
                {kInf, 1},
                {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, -1}},
                0});
        const Vec g = {1, 2, 1};
        for (int j = 0; j < 3; ++j) vc->objgrad[j] = g[j];
        vc->opt.presolve = presolveOn ? VR_PRESOLVE_YES : VR_PRESOLVE_NO;
        vc->opt.presolve_passes = 0;
        initializeAutoPresolveOptions(vc);
        ASSERT_EQ(presolveAnalyze(vc), 1) << out.text;
        vc->linsolver_used = VR_LINSOLVER_MA27;
        asWork(vc).shape.linsolver = VR_LINSOLVER_MA27;
    }

    // Least-squares multipliers of the working set {c0, c1} (plus the fixed
    // x2 at its lower bound when it is still a variable) for the solver
    // gradient, carried to the solver problem; then the solver multipliers
    // go back to the active-set rows.
    void estimateAndTransform(Vec *lambdaAS, Vec *back)
    {
        const int32_t n = vc->pre_num_vars, mPre = vc->pre_num_cons, nE = vc->pre_num_eq_cons;
        ASSERT_EQ(mPre, 2);
        ASSERT_EQ(nE, 0);
        const int32_t m = mPre;  // no ranges, no pairs
        std::vector<int32_t> conRow(2), rowCon(2);
        slqpPermuteC(vc, mPre, nE, vc->pre_con_bnd_type, conRow.data(), rowCon.data());
        // Rows c - cl >= 0 and cu - c >= 0: gradients (1, 1[, 1]) and
        // (-1, 1[, 0]); the bound row of x2 is +1.
        std::vector<int32_t> wsRows = {1, 1, 2, 2}, wsCols = {1, 2, 1, 2};
        Vec wsValues = {1, 1, -1, 1};
        std::vector<int32_t> varWs(static_cast<size_t>(n), 0);
        Vec g = {1, 2};
        if (n == 3) {
            wsRows.insert(wsRows.end(), {1, 3});
            wsCols.insert(wsCols.end(), {3, 3});
            wsValues.insert(wsValues.end(), {1, 1});
            varWs[2] = -2;
            g.push_back(1);
        }
        const int32_t W = n == 3 ? 3 : 2, N = n + W;
        asWork(vc).sys.augOrder = N;
        slqpAUGform(vc, n, W, static_cast<int64_t>(wsValues.size()), wsValues.data(), wsRows.data(), wsCols.data());
        ASSERT_EQ(slqpAUGfactor(vc), 0);
        const std::vector<int32_t> rowWs = {1, 1}, viol = {0, 0};
        Vec rhs(static_cast<size_t>(N));
        lambdaAS->assign(static_cast<size_t>(m + n), 0.0);
        double big = 0;
        ASSERT_GE(computeLambdaAS(vc, n, N, m, nE, 1e-6, m, rhs.data(), lambdaAS->data(), g.data(), rowWs.data(),
                                  varWs.data(), &big),
                  0);
        Vec plain(static_cast<size_t>(mPre + n)), lp(static_cast<size_t>(mPre + n));
        const Vec zeros(static_cast<size_t>(m + n + 1), 0.0);
        slqpLambdaTransformToPre(vc, vc->pre_x, n, m, mPre, 10.0, vc->pre_lambda, conRow.data(), vc->pre_con_bnd_type,
                                 viol.data(), varWs.data(), lambdaAS->data(), plain.data(), lp.data(), zeros.data(),
                                 zeros.data());
        for (int32_t k = 0; k < mPre + n; ++k) EXPECT_EQ(plain[k], vc->pre_lambda[k]) << k;
        back->assign(static_cast<size_t>(m), 0.0);
        slqpLambdaTransformFromPre(vc, vc->pre_lambda, back->data());
    }

    // The solver point and multipliers carried to the user's problem, the
    // postsolve completing what the presolve removed.
    Vec userMultipliers(const Vec &preX)
    {
        for (size_t j = 0; j < preX.size(); ++j) vc->pre_x[j] = preX[j];
        vc->s.eval_state = VRN_STATE_DONE;
        presolveUntransform(vc, vc->presolver);
        if (vc->presolver != nullptr) presolvePostProcess(vc, vc->presolver);
        return Vec(vc->lambda, vc->lambda + 5);
    }
};

TEST_F(AsLambdaPresolveTest, PresolveOnGivesTheUserMultipliers)
{
    analyseModel(true);
    ASSERT_NE(vc->presolver, nullptr);
    ASSERT_EQ(vc->pre_num_vars, 2);  // x2 fixed away
    Vec lambdaAS, back;
    estimateAndTransform(&lambdaAS, &back);
    EXPECT_NEAR(lambdaAS[0], 1.5, 1e-12);
    EXPECT_NEAR(lambdaAS[1], 0.5, 1e-12);
    EXPECT_NEAR(back[0], lambdaAS[0], 1e-12);
    EXPECT_NEAR(back[1], lambdaAS[1], 1e-12);
    const Vec user = userMultipliers({1.5, 0.5});
    const Vec hand = {-1.5, 0.5, 0, 0, 0.5};
    for (size_t k = 0; k < hand.size(); ++k) EXPECT_NEAR(user[k], hand[k], 1e-12) << k;
    EXPECT_NEAR(vc->app_x[2], 1.0, 0.0);
}

TEST_F(AsLambdaPresolveTest, PresolveOffGivesTheSameUserMultipliers)
{
    analyseModel(false);
    ASSERT_EQ(vc->pre_num_vars, 3);
    Vec lambdaAS, back;
    estimateAndTransform(&lambdaAS, &back);
    EXPECT_NEAR(lambdaAS[0], 1.5, 1e-12);
    EXPECT_NEAR(lambdaAS[1], 0.5, 1e-12);
    EXPECT_NEAR(lambdaAS[2 + 2], -0.5, 1e-12);  // a fixed bound keeps its sign
    EXPECT_NEAR(back[0], lambdaAS[0], 1e-12);
    EXPECT_NEAR(back[1], lambdaAS[1], 1e-12);
    const Vec user = userMultipliers({1.5, 0.5, 1.0});
    const Vec hand = {-1.5, 0.5, 0, 0, 0.5};
    for (size_t k = 0; k < hand.size(); ++k) EXPECT_NEAR(user[k], hand[k], 1e-12) << k;
}

}  // namespace
