// The augmented system of the working set against dense solves of the same
// matrix (Gaussian elimination with partial pivoting), with an empty working
// set, with refinement, and with two identical working-set rows that need
// the regularisation retry; for the MA27, MA57 and PARDISO forms (PARDISO
// sorts the rows whose entries arrive in decreasing column order).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "common/instance_fixture.h"
#include "core/context.h"
#include "dense_solve.h"

namespace {

using Vec = std::vector<double>;

// A working set in one-based coordinates.
struct WorkingSet {
    int32_t n = 0, W = 0;
    std::vector<int32_t> rows, cols;
    Vec values;
};

// The dense K = [I A^T; A -delta I] solved for b.
Vec denseSolve(const WorkingSet &ws, double delta, Vec b)
{
    const int N = ws.n + ws.W;
    std::vector<Vec> K(N, Vec(N, 0.0));
    for (int i = 0; i < ws.n; ++i) K[i][i] = 1.0;
    for (int r = 0; r < ws.W; ++r) K[ws.n + r][ws.n + r] = -delta;
    for (size_t k = 0; k < ws.values.size(); ++k) {
        const int j = ws.cols[k] - 1, r = ws.n + ws.rows[k] - 1;
        K[j][r] += ws.values[k];
        K[r][j] += ws.values[k];
    }
    return astest::denseSolve(K, b);
}

class AsAugsysTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->linsolver_used = GetParam();
        asWork(vc).shape.linsolver = GetParam();
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        VRN_free(&vc);
    }
    Vec solve(const WorkingSet &ws, Vec b, int maxRefine)
    {
        asWork(vc).sys.augOrder = ws.n + ws.W;
        slqpAUGform(vc, ws.n, ws.W, static_cast<int64_t>(ws.values.size()), ws.values.data(), ws.rows.data(),
                    ws.cols.data());
        EXPECT_EQ(slqpAUGfactor(vc), 0);
        EXPECT_EQ(slqpAUGsolve(vc, b.data(), maxRefine, 3), 0);
        return b;
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
};

TEST_P(AsAugsysTest, EmptyWorkingSetIsTheIdentity)
{
    WorkingSet ws;
    ws.n = 3;
    const Vec b = {1.5, -2.0, 0.25};
    for (int refine : {0, 5}) EXPECT_EQ(solve(ws, b, refine), b);
}

TEST_P(AsAugsysTest, MatchesDenseSolves)
{
    // Two general rows and a bound on x3 (unit row), entries in no column order.
    WorkingSet ws;
    ws.n = 4;
    ws.W = 3;
    ws.rows = {1, 2, 1, 3, 2, 1};
    ws.cols = {3, 1, 1, 4, 2, 2};
    ws.values = {2.0, -1.0, 1.0, 1.0, 3.0, 0.5};
    const Vec b = {1.0, -2.0, 0.5, 3.0, 0.25, -1.0, 2.0};
    const Vec dense = denseSolve(ws, 0.0, b);
    for (int refine : {0, 5}) {
        const Vec x = solve(ws, b, refine);
        for (int i = 0; i < 7; ++i) EXPECT_NEAR(x[i], dense[i], 1e-12) << i;
    }
    EXPECT_EQ(asWork(vc).sys.augRegularizations, 0);
    EXPECT_EQ(asWork(vc).sys.augRegValue, 0.0);
    // With rhs [g; 0] the lower block is the least-squares multiplier: the
    // upper block x = g - A^T y is orthogonal to the rows.
    Vec g = {1.0, -2.0, 0.5, 3.0, 0, 0, 0};
    const Vec xy = solve(ws, g, 5);
    double rowDot[3] = {};
    for (size_t k = 0; k < ws.values.size(); ++k) rowDot[ws.rows[k] - 1] += ws.values[k] * xy[ws.cols[k] - 1];
    for (double d : rowDot) EXPECT_NEAR(d, 0.0, 1e-12);
}

// Two identical rows make K singular at delta = 0: the matrix is formed
// again with delta = 1e-8 (first pass, no errors known yet) and factored
// once more. The projection is the null-space projection and the two
// multipliers share the row's weight.
TEST_P(AsAugsysTest, SingularWorkingSetIsRegularisedOnce)
{
    WorkingSet ws;
    ws.n = 3;
    ws.W = 2;
    ws.rows = {1, 2};
    ws.cols = {1, 1};
    ws.values = {1.0, 1.0};
    vc->num_bar_iters = 0;
    vc->feas_error = vc->opt_error = 0.0;
    const Vec g = {2.0, -1.0, 0.5, 0.0, 0.0};
    const Vec x = solve(ws, g, 5);
    EXPECT_EQ(asWork(vc).sys.augRegularizations, 1);
    EXPECT_EQ(asWork(vc).sys.augReform, 0);
    EXPECT_EQ(asWork(vc).sys.augRegValue, 1e-8);
    EXPECT_NEAR(x[0], 0.0, 1e-7);
    EXPECT_NEAR(x[1], -1.0, 1e-12);
    EXPECT_NEAR(x[2], 0.5, 1e-12);
    EXPECT_NEAR(x[3], 1.0, 1e-6);
    EXPECT_NEAR(x[4], 1.0, 1e-6);
    const Vec dense = denseSolve(ws, 1e-8, g);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[i], dense[i], 1e-6) << i;
    // Later forms regularise only once the count passed two.
    const double t = 1e-8 * 0.5;
    vc->feas_error = 0.5;
    vc->num_bar_iters = 3;
    EXPECT_EQ(slqpAUGregValue(vc), 0.0);
    asWork(vc).sys.augRegularizations = 3;
    EXPECT_EQ(slqpAUGregValue(vc), std::min(t, 1e-8));
}

INSTANTIATE_TEST_SUITE_P(Forms, AsAugsysTest,
                         ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_MA57, VR_LINSOLVER_MKLPARDISO));

}  // namespace
