// Multipliers of the barrier problem: the least-squares estimate at the
// solution of HS071 against its published multipliers, and the safeguards
// on hand-worked cases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/aug_problem.h"
#include "interior/multipliers.h"

namespace {

using namespace augtest;

// HS071: min x1 x4 (x1 + x2 + x3) + x3 s.t. x1 x2 x3 x4 >= 25,
// x1^2 + x2^2 + x3^2 + x4^2 = 40, 1 <= x <= 5, at its published solution.
struct Hs071 {
    std::vector<double> x = {1.0, 4.74299963, 3.82114998, 1.37940829};
    double mu = 1e-10;
    std::vector<double> primal, grad;
    std::vector<int32_t> rowMap = {0, 0, 0, 1, 0, 1, 0, 1, 0, 1};
    std::vector<int32_t> boundVar = {0, 0, 1, 1, 2, 2, 3, 3};
    std::vector<Entry> entries;
    VrnAugLayout shape;

    Hs071()
    {
        shape.numX = 4;
        shape.numEq = 1;
        shape.numSlacks = 1;
        shape.numBound = 8;
        const double prod = x[0] * x[1] * x[2] * x[3];
        primal = x;
        primal.push_back(std::max(prod - 25.0, 1e-10));
        for (int j = 0; j < 4; ++j) {
            primal.push_back(std::max(x[j] - 1.0, 1e-10));
            primal.push_back(std::max(5.0 - x[j], 1e-10));
        }
        for (int j = 0; j < 4; ++j) entries.push_back({0, j, 2.0 * x[j]});
        for (int j = 0; j < 4; ++j) entries.push_back({1, j, prod / x[j]});
        for (int j = 0; j < 4; ++j) {
            entries.push_back({2 + 2 * j, j, 1.0});
            entries.push_back({3 + 2 * j, j, -1.0});
        }
        entries.push_back({1, 4, -primal[4]});
        for (int k = 0; k < 8; ++k) entries.push_back({2 + k, 5 + k, -primal[5 + k]});
        grad = {x[3] * (2 * x[0] + x[1] + x[2]), x[0] * x[3], x[0] * x[3] + 1.0, x[0] * (x[0] + x[1] + x[2])};
        grad.resize(13, -mu);
    }

    VrnMultState state() const
    {
        VrnMultState st;
        st.primal = primal.data();
        st.grad = grad.data();
        st.rowMap = rowMap.data();
        st.boundVar = boundVar.data();
        st.mu = mu;
        st.numBarIters = 5;
        st.numIters = 5;
        return st;
    }
};

class MultipliersTest : public vrtest::InstanceFixture {};

TEST_F(MultipliersTest, LeastSquaresEstimateAtHs071MatchesPublishedMultipliers)
{
    const Hs071 hs;
    const Problem p(hs.shape, hs.entries);
    for (int32_t code : {int32_t(VR_LINSOLVER_MA27), int32_t(VR_LINSOLVER_MA57)}) {
        SCOPED_TRACE(code);
        VrnAugSolverChoice choice;
        choice.linsolverUsed = code;
        choice.settings.pivotTol = vc->opt.linsolver_pivottol;
        VrnAugSystem *aug = nullptr;
        ASSERT_EQ(vrnAugConstruct(vc, 1, choice, p.lay, &aug), 0);
        const VrnAugIterate it{1e-8, 1e-8, hs.mu, 5, false, false};
        ASSERT_EQ(vrnAugFormAndFactor(vc, aug, p.lay, it), 0);
        std::vector<double> cur(10, 0.0), work(10), est(10);
        const VrnMultState st = hs.state();
        ASSERT_EQ(vrnComputeLambdaBar(vc, aug, p.lay, st, cur.data(), work.data(), est.data()), 0);
        // Barrier rows: equality, inequality (lower side), then the bound rows.
        EXPECT_NEAR(est[0], -0.1614686, 2e-5);
        EXPECT_NEAR(est[1], 0.5522937, 2e-5);
        EXPECT_NEAR(est[2], 1.087871, 2e-5);
        for (int i = 3; i < 10; ++i) EXPECT_NEAR(est[i], 0.0, 2e-5);

        // In the solver problem's terms: the constraints (product first)
        // carry the published signs, the variable x1 minus its lower-bound
        // multiplier.
        const std::vector<int32_t> colMap = {1, 0}, kinds(4, 3);
        const std::vector<double> lo(4, 1.0), up(4, 5.0);
        VrnPreView pre;
        pre.numVars = 4;
        pre.numCons = 2;
        pre.colMap = colMap.data();
        pre.varLo = lo.data();
        pre.varUp = up.data();
        pre.varBndType = kinds.data();
        std::vector<double> out(6), rows(10);
        vrnBarrierLambdaTransformToPre(p.lay, st, pre, work.data(), out.data(), rows.data());
        EXPECT_NEAR(out[0], -0.5522937, 2e-5);
        EXPECT_NEAR(out[1], 0.1614686, 2e-5);
        EXPECT_NEAR(out[2], -1.087871, 2e-5);
        for (int k = 3; k < 6; ++k) EXPECT_NEAR(out[k], 0.0, 2e-5);
        vrnAugDestroy(vc, &aug);
    }
}

TEST_F(MultipliersTest, EstimateNeedsAFactor)
{
    const Hs071 hs;
    const Problem p(hs.shape, hs.entries);
    VrnAugSolverChoice choice;
    VrnAugSystem *aug = nullptr;
    ASSERT_EQ(vrnAugConstruct(vc, 1, choice, p.lay, &aug), 0);
    std::vector<double> cur(10, 0.0), work(10), est(10);
    EXPECT_EQ(vrnComputeLambdaBar(vc, aug, p.lay, hs.state(), cur.data(), work.data(), est.data()), VRN_LS_NO_FACTOR);
    vrnAugDestroy(vc, &aug);
}

// One inequality row (slack s) and nothing else.
struct OnePair {
    VrnAugLayout lay;
    std::vector<double> primal;
    VrnMultState st;
    explicit OnePair(double s, double mu, int algorithm)
    {
        lay.numX = 1;
        lay.numSlacks = 1;
        primal = {0.0, s};
        st.primal = primal.data();
        st.mu = mu;
        st.algorithm = algorithm;
    }
};

TEST_F(MultipliersTest, PairSafeguardsOnHandWorkedCases)
{
    struct Case {
        double s, lambda, mu;
        int algorithm;
        bool safeguard;  // else the primal replacement
        double expected;
    };
    const Case cases[] = {
        {2.0, -3.0, 0.1, 1, false, 0.05},                                     // replaced by mu / s
        {2.0, -3.0, 0.1, 2, false, 0.05},  {2.0, 1e-6, 0.1, 1, false, 1e-6},  // above the tied floor 5e-7: kept
        {2.0, 1e-7, 0.1, 1, false, 0.05},                                     // below it: replaced
        {1e20, 5.0, 0.0, 1, true, 1.0},                                       // a huge slack caps the multiplier at 1
        {1e-20, 1e19, 0.0, 1, true, 1e19},                                    // a tiny one allows up to 1e36,
        {1e-20, 1e40, 0.0, 1, true, 1e20},                                    // within the overall clamp
        {1.0, 1e-20, 0.0, 1, true, 3e-16},                                    // raised to at least 3e-16 / s
        {1.0, 1e30, 0.0, 2, true, 1e20},                                      // conjugate gradient: the plain clamp
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        OnePair p(c.s, c.mu, c.algorithm);
        double lambda = c.lambda;
        if (c.safeguard)
            vrnSafeguardMultipliers(p.lay, p.st, &lambda);
        else
            vrnReplaceNegByPrimal(vc, p.lay, p.st, &lambda);
        EXPECT_DOUBLE_EQ(lambda, c.expected);
    }
}

TEST_F(MultipliersTest, BoundMultipliersRaisedTowardsTheLagrangianGradient)
{
    // x with a lower bound row (slack t = 0.5) and gradient 2: the multiplier
    // that cancels the gradient is 2, capped by mu / t.
    VrnAugLayout lay;
    lay.numX = 1;
    lay.numBound = 1;
    const std::vector<int32_t> rows = {0, 0}, cols = {0, 1}, map = {0}, var = {0};
    const std::vector<double> vals = {1.0, -0.5}, primal = {1.5, 0.5}, grad = {2.0, -0.1};
    lay.nnz = 2;
    lay.rows = rows.data();
    lay.cols = cols.data();
    lay.values = vals.data();
    VrnMultState st;
    st.primal = primal.data();
    st.grad = grad.data();
    st.rowMap = map.data();
    st.boundVar = var.data();
    st.mu = 0.1;
    std::vector<double> work(2);
    struct Case {
        int iters;
        double start, expected;
    };
    // First iteration: min(c, 1e6 mu/t) = 2; later min(c, mu/t) = 0.2;
    // later with a multiplier already above mu/t: unchanged.
    for (const Case &c : {Case{0, 0.0, 2.0}, Case{3, 0.0, 0.2}, Case{3, 0.3, 0.3}}) {
        st.numIters = c.iters;
        double lambda = c.start;
        vrnResetBndMultipliers(lay, st, &lambda, work.data());
        EXPECT_DOUBLE_EQ(lambda, c.expected);
    }
    // Without bound rows nothing changes.
    VrnAugLayout none;
    none.numX = 1;
    double untouched = -7.0;
    vrnResetBndMultipliers(none, st, &untouched, work.data());
    EXPECT_EQ(untouched, -7.0);
}

TEST_F(MultipliersTest, BlendAndMeasures)
{
    // Pairs: slack 1 with least-squares -1 (mu/s = 1, bound 0.5) and slack 2
    // with 3 (mu/s = 0.5); an equality row 4 passes through.
    VrnAugLayout lay;
    lay.numX = 1;
    lay.numEq = 1;
    lay.numSlacks = 2;
    const std::vector<double> primal = {0.0, 1.0, 2.0};
    VrnMultState st;
    st.primal = primal.data();
    st.mu = 1.0;
    const std::vector<double> ls = {4.0, -1.0, 3.0};
    std::vector<double> out(3);
    vrnBarLambdaPrimalToLS(vc, lay, st, ls.data(), out.data());
    EXPECT_DOUBLE_EQ(out[0], 4.0);
    EXPECT_DOUBLE_EQ(out[1], 0.0);
    EXPECT_DOUBLE_EQ(out[2], 1.75);
    EXPECT_DOUBLE_EQ(vrnBarLambdaMaxViol(lay, ls.data()), 1.0);
    EXPECT_DOUBLE_EQ(vrnGetMaxLambdaVal(lay, ls.data()), 4.0);
    EXPECT_DOUBLE_EQ(vrnGetMinIneqLambdaVal(lay, ls.data()), -1.0);
    VrnAugLayout empty;
    EXPECT_EQ(vrnGetMinIneqLambdaVal(empty, ls.data()), 0.0);
    EXPECT_EQ(vrnBarLambdaMaxViol(empty, ls.data()), 0.0);
}

}  // namespace
