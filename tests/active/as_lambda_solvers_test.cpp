// The least-squares multiplier estimate through every linear solver of the
// working set (the MA27, MA57 and PARDISO forms of the augmented system and
// the dense QR of A_W^T) against the normal equations A_W A_W^T y = A_W g
// solved densely, on a working set with fewer rows than variables and a
// gradient outside its row space; and the dense QR's rank on a rank-deficient
// working set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_multipliers.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "dense_solve.h"

namespace {

using Vec = std::vector<double>;

using astest::denseSolve;

class AsLambdaSolversTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->linsolver_used = GetParam();
        asWork(vc).shape.linsolver = GetParam() == VR_LINSOLVER_DENSEQR ? VR_LINSOLVER_MA27 : GetParam();
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        VRN_free(&vc);
    }
    // Form, factor and estimate; rows of the working set are the AS rows
    // flagged in rowWs (in order), then the bounds flagged in varWs.
    Vec estimate(int32_t n, int32_t m, int32_t W, const std::vector<int32_t> &rows, const std::vector<int32_t> &cols,
                 const Vec &values, const std::vector<int32_t> &rowWs, const std::vector<int32_t> &varWs, const Vec &g)
    {
        asWork(vc).sys.augOrder = n + W;
        slqpAUGform(vc, n, W, static_cast<int64_t>(values.size()), values.data(), rows.data(), cols.data());
        EXPECT_EQ(slqpAUGfactor(vc), 0);
        Vec rhs(static_cast<size_t>(n + W)), lambdaAS(static_cast<size_t>(n + m), 7.0);
        double big = 0;
        EXPECT_GE(computeLambdaAS(vc, n, n + W, m, m, 1e-6, 0, rhs.data(), lambdaAS.data(), g.data(), rowWs.data(),
                                  varWs.data(), &big),
                  0);
        return lambdaAS;
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
};

// Four variables, equality rows (1, 2, 0, -1) and (0, 1, 3, 1) (AS rows 0
// and 2; row 1 is out of the working set) and the upper bound of x3 (-1).
TEST_P(AsLambdaSolversTest, MatchesTheNormalEquations)
{
    const std::vector<int32_t> rows = {1, 1, 1, 2, 2, 2, 3}, cols = {1, 2, 4, 2, 3, 4, 4};
    const Vec values = {1, 2, -1, 1, 3, 1, -1};
    const Vec g = {0.5, -1.0, 2.0, 0.75};
    std::vector<Vec> A(3, Vec(4, 0.0));
    for (size_t k = 0; k < values.size(); ++k) A[rows[k] - 1][cols[k] - 1] = values[k];
    std::vector<Vec> AAt(3, Vec(3, 0.0));
    Vec Ag(3, 0.0);
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 4; ++j) {
            Ag[r] += A[r][j] * g[j];
            for (int s = 0; s < 3; ++s) AAt[r][s] += A[r][j] * A[s][j];
        }
    const Vec y = denseSolve(AAt, Ag);
    // Equality rows keep any sign; the bound of a fixed variable (2) too, so
    // that the clean-up changes nothing here.
    const Vec l = estimate(4, 3, 3, rows, cols, values, {1, 0, 1}, {0, 0, 0, 2}, g);
    EXPECT_NEAR(l[0], y[0], 1e-10);
    EXPECT_EQ(l[1], 0.0);
    EXPECT_NEAR(l[2], y[1], 1e-10);
    EXPECT_NEAR(l[3 + 3], y[2], 1e-10);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(l[3 + j], 0.0) << j;
    if (GetParam() == VR_LINSOLVER_DENSEQR) {
        EXPECT_EQ(asWork(vc).shape.qrRank, 3);
    }
}

TEST_P(AsLambdaSolversTest, EmptyWorkingSetGivesZeros)
{
    const Vec l = estimate(2, 1, 0, {}, {}, {}, {0}, {0, 0}, {1.0, -2.0});
    for (double v : l) EXPECT_EQ(v, 0.0);
    if (GetParam() == VR_LINSOLVER_DENSEQR) {
        EXPECT_EQ(asWork(vc).shape.qrRank, 0);
    }
}

// Every allocation of a form and factorisation that grows the storage of a
// smaller earlier one fails in turn: each ends with -503, and the same
// instance then forms, factors and estimates the larger working set exactly.
TEST_P(AsLambdaSolversTest, AllocationFailureSweep)
{
    const std::vector<int32_t> rows = {1, 2, 2, 3}, cols = {1, 2, 3, 4}, small = {1};
    const Vec values = {2, 1, -1, 4}, one = {1};
    const Vec g = {1.0, 2.0, -1.0, 3.0};
    // Rows (2, 0, 0, 0), (0, 1, -1, 0), (0, 0, 0, 4): y = (0.5, 1.5, 0.75).
    const Vec y = {0.5, 1.5, 0.75};
    auto formAndFactor = [&](bool big) {
        asWork(vc).sys.augOrder = big ? 7 : 3;
        if (big)
            slqpAUGform(vc, 4, 3, 4, values.data(), rows.data(), cols.data());
        else
            slqpAUGform(vc, 2, 1, 1, one.data(), small.data(), small.data());
        return slqpAUGfactor(vc);
    };
    ASSERT_EQ(formAndFactor(false), 0);
    int64_t before = vrnTestAllocCount();
    ASSERT_EQ(formAndFactor(true), 0);
    const int64_t count = vrnTestAllocCount() - before;
    ASSERT_GT(count, 3);
    for (int64_t k = 1; k <= count; ++k) {
        SCOPED_TRACE(k);
        activeWorkReleaseStorage(vc);  // the words, as the linear solver, stay
        ASSERT_EQ(formAndFactor(false), 0);
        vc->s.return_code = 0;
        vrnTestFailAllocAfter(k);
        int code = 0;
        try {
            code = formAndFactor(true);
        } catch (const VrnUnwind &u) {
            code = u.code;
        }
        vrnTestFailAllocAfter(0);
        EXPECT_EQ(code, VR_RC_OUT_OF_MEMORY);
        const Vec l = estimate(4, 3, 3, rows, cols, values, {1, 1, 1}, {0, 0, 0, 0}, g);
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(l[r], y[r], 1e-10) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Solvers, AsLambdaSolversTest,
                         ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_MA57, VR_LINSOLVER_MKLPARDISO,
                                           VR_LINSOLVER_DENSEQR));

// Two identical rows (x0 + x1) and a third (x2): rank 2. The basic
// least-squares solution puts the shared weight on one of the identical
// rows, and A_W^T y is still the projection of g onto the row space.
TEST(AsLambdaQRTest, RankDeficientWorkingSet)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedCoreInstance(&out);
    ASSERT_NE(vc, nullptr);
    vc->linsolver_used = VR_LINSOLVER_DENSEQR;
    vc->feas_error = vc->opt_error = 1.0;
    const std::vector<int32_t> rows = {1, 1, 2, 2, 3}, cols = {1, 2, 1, 2, 3};
    const Vec values = {1, 1, 1, 1, 1};
    asWork(vc).sys.augOrder = 6;
    slqpAUGform(vc, 3, 3, 5, values.data(), rows.data(), cols.data());
    ASSERT_EQ(slqpAUGfactor(vc), 0);
    EXPECT_EQ(asWork(vc).shape.qrRank, 2);
    const Vec g = {3.0, 1.0, -2.0};
    Vec rhs(6), lambdaAS(6);
    double big = 0;
    const std::vector<int32_t> rowWs = {1, 1, 1}, varWs = {0, 0, 0};
    ASSERT_GE(computeLambdaAS(vc, 3, 6, 3, 3, 1e-6, 0, rhs.data(), lambdaAS.data(), g.data(), rowWs.data(),
                              varWs.data(), &big),
              0);
    // Projection of g onto span{(1, 1, 0), (0, 0, 1)}: (2, 2, -2).
    EXPECT_NEAR(lambdaAS[0] + lambdaAS[1], 2.0, 1e-12);
    EXPECT_TRUE(lambdaAS[0] == 0.0 || lambdaAS[1] == 0.0);
    EXPECT_NEAR(lambdaAS[2], -2.0, 1e-12);
    vrnDestroyAlgorithmWork(vc, &vc->active_work);
    VRN_free(&vc);
}

}  // namespace
