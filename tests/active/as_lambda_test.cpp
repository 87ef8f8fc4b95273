// Least-squares multipliers of the working set: recovered exactly when the
// gradient lies in the row space of a square working set, the sign clean-up
// around -tol, fixed variables keeping their sign, and the empty working set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_multipliers.h"
#include "common/instance_fixture.h"
#include "core/context.h"

namespace {

using Vec = std::vector<double>;

class AsLambdaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->linsolver_used = VR_LINSOLVER_MA27;
        asWork(vc).shape.linsolver = VR_LINSOLVER_MA27;
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        VRN_free(&vc);
    }
    // Three variables, AS rows: 0 equality (1, 1, 0), 1 inequality (not in
    // the working set), 2 inequality (0, 1, -1); the lower bound of x0 (+1).
    // g = A_W^T lambda for the given working-set multipliers (row 0, row 2,
    // bound), then the estimate.
    Vec estimate(const Vec &lambdaW, int32_t boundFlag, int32_t *at, double *big)
    {
        const std::vector<int32_t> rows = {1, 1, 2, 2, 3}, cols = {1, 2, 2, 3, 1};
        const Vec values = {1, 1, 1, -1, 1};
        asWork(vc).sys.augOrder = 6;
        slqpAUGform(vc, 3, 3, 5, values.data(), rows.data(), cols.data());
        EXPECT_EQ(slqpAUGfactor(vc), 0);
        const Vec g = {lambdaW[0] + lambdaW[2], lambdaW[0] + lambdaW[1], -lambdaW[1]};
        const std::vector<int32_t> rowWs = {1, 0, 1}, varWs = {boundFlag, 0, 0};
        Vec rhs(6), lambdaAS(6, 9.0);
        *at = computeLambdaAS(vc, 3, 6, 3, 1, kTol, 2, rhs.data(), lambdaAS.data(), g.data(), rowWs.data(),
                              varWs.data(), big);
        return lambdaAS;
    }

    static constexpr double kTol = 1e-6;
    VR_context *vc = nullptr;
    vrtest::Captured out;
};

TEST_F(AsLambdaTest, RecoversMultipliersOfASquareWorkingSet)
{
    int32_t at = -1;
    double big = 0;
    const Vec l = estimate({-0.7, 2.0, 1.5}, -1, &at, &big);
    EXPECT_NEAR(l[0], -0.7, 1e-12);  // equality rows keep any sign
    EXPECT_EQ(l[1], 0.0);
    EXPECT_NEAR(l[2], 2.0, 1e-12);
    EXPECT_NEAR(l[3], 1.5, 1e-12);
    EXPECT_EQ(l[4], 0.0);
    EXPECT_EQ(l[5], 0.0);
    EXPECT_EQ(at, 2);
    EXPECT_NEAR(big, 2.0, 1e-12);
}

TEST_F(AsLambdaTest, SignCleanUpAroundTheTolerance)
{
    int32_t at = -1;
    double big = 0;
    Vec l = estimate({0.25, -0.5 * kTol, -2 * kTol}, -1, &at, &big);
    EXPECT_NEAR(l[2], -0.5 * kTol, 1e-12);  // survives
    EXPECT_EQ(l[3], 0.0);                   // bound below -tol dropped
    l = estimate({0.25, -2 * kTol, -2 * kTol}, -2, &at, &big);
    EXPECT_EQ(l[2], 0.0);                 // inequality below -tol dropped
    EXPECT_NEAR(l[3], -2 * kTol, 1e-12);  // a fixed variable keeps its sign
    EXPECT_EQ(at, 0);
}

TEST_F(AsLambdaTest, EmptyWorkingSet)
{
    asWork(vc).sys.augOrder = 3;
    slqpAUGform(vc, 3, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(slqpAUGfactor(vc), 0);
    const Vec g = {1, 2, 3};
    const std::vector<int32_t> rowWs = {0, 0}, varWs = {0, 0, 0};
    Vec rhs(3), lambdaAS(5, 9.0);
    double big = -1;
    EXPECT_EQ(computeLambdaAS(vc, 3, 3, 2, 1, kTol, 1, rhs.data(), lambdaAS.data(), g.data(), rowWs.data(),
                              varWs.data(), &big),
              0);
    EXPECT_EQ(big, 0.0);
    for (double v : lambdaAS) EXPECT_EQ(v, 0.0);
}

}  // namespace
