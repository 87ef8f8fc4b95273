// The limited-memory BFGS matrix against two independent truths: the
// compact formula theta I - W K^-1 W^T with K inverted by LAPACK, and the
// BFGS recursion from theta I over the stored pairs; the ring wrapping, the
// refused pair that leaves the product exactly as it was, and the rules of
// theta.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bare_work.h"
#include "interior/dense_oracle.h"
#include "linalg/quasi_newton_lbfgs.h"

namespace {

using Vec = std::vector<double>;
using Pair = std::pair<Vec, Vec>;

double dot(const Vec &a, const Vec &b)
{
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// Row-major dense n x n.
struct Mat {
    int n;
    Vec a;
    explicit Mat(int n_) : n(n_), a(size_t(n_) * n_, 0.0) {}
    double &operator()(int i, int j) { return a[size_t(i) * n + j]; }
    double operator()(int i, int j) const { return a[size_t(i) * n + j]; }
    Vec mul(const Vec &v) const
    {
        Vec out(size_t(n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) out[i] += (*this)(i, j) * v[j];
        return out;
    }
};

// BFGS recursion from theta I over the pairs (s^T y > 0 assumed).
Mat bfgsRecursion(int n, double theta, const std::vector<Pair> &pairs)
{
    Mat B(n);
    for (int i = 0; i < n; ++i) B(i, i) = theta;
    for (const Pair &p : pairs) {
        const Vec Bs = B.mul(p.first);
        const double sBs = dot(p.first, Bs), sy = dot(p.first, p.second);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) B(i, j) += -Bs[i] * Bs[j] / sBs + p.second[i] * p.second[j] / sy;
    }
    return B;
}

// theta I - W K^-1 W^T, W = [Y, theta S], K = [-D, L^T; L, theta S^T S].
Mat compactFormula(int n, double theta, const std::vector<Pair> &pairs)
{
    const int k = int(pairs.size()), k2 = 2 * k;
    augtest::Dense K(k2);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            const double sy = dot(pairs[i].first, pairs[j].second);
            if (i == j) K.at(i, i) = -sy;
            if (i > j) {
                K.at(k + i, j) = sy;  // L
                K.at(j, k + i) = sy;  // L^T
            }
            K.at(k + i, k + j) = theta * dot(pairs[i].first, pairs[j].first);
        }
    Mat B(n);
    for (int i = 0; i < n; ++i) B(i, i) = theta;
    for (int c = 0; c < n; ++c) {
        Vec wt(static_cast<size_t>(k2));  // W^T e_c
        for (int i = 0; i < k; ++i) {
            wt[i] = pairs[i].second[c];
            wt[k + i] = theta * pairs[i].first[c];
        }
        EXPECT_TRUE(augtest::denseSolve(K, wt));
        for (int r = 0; r < n; ++r) {
            double s = 0.0;
            for (int i = 0; i < k; ++i) s += pairs[i].second[r] * wt[i] + theta * pairs[i].first[r] * wt[k + i];
            B(r, c) -= s;
        }
    }
    return B;
}

class QnLbfgsTest : public baretest::BareWork {
protected:
    void TearDown() override
    {
        qnLbfgsRelease(&lb);
        BareWork::TearDown();
    }
    void make(int n, int m)
    {
        qnLbfgsMake(vc, &lb, n, m);
        this->n = n;
    }
    int add(const Pair &p, int numIters, int32_t scaling = VR_BFGS_SCALING_DYNAMIC, const int32_t *flags = nullptr)
    {
        return qnLbfgsUpdate(vc, &lb, p.first.data(), p.second.data(), numIters, scaling, flags);
    }
    Vec mul(const Vec &v, const int32_t *flags = nullptr)
    {
        Vec out(v.size());
        getbv(vc, &lb, v.data(), out.data(), flags);
        return out;
    }
    // The matrix of the product, column by column.
    Mat matrix()
    {
        Mat B(n);
        for (int c = 0; c < n; ++c) {
            Vec e(size_t(n), 0.0);
            e[c] = 1.0;
            const Vec col = mul(e);
            for (int r = 0; r < n; ++r) B(r, c) = col[r];
        }
        return B;
    }
    void expectNear(const Mat &got, const Mat &want, double tol)
    {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) EXPECT_NEAR(got(i, j), want(i, j), tol * (1.0 + std::fabs(want(i, j))));
    }

    QnLbfgs lb;
    int n = 0;
};

// Pairs with positive curvature on five variables.
std::vector<Pair> fivePairs()
{
    return {{{1.0, 0.5, -0.2, 0.3, 0.0}, {2.0, 0.7, -0.1, 0.4, 0.3}},
            {{-0.3, 1.0, 0.4, 0.0, 0.6}, {-0.2, 1.8, 0.9, 0.1, 0.5}},
            {{0.2, -0.4, 1.0, 0.5, -0.3}, {0.5, -0.3, 2.5, 0.8, -0.2}}};
}

TEST_F(QnLbfgsTest, ProductEqualsTheCompactFormulaAndTheRecursionAfterTheRingWraps)
{
    make(5, 2);
    const std::vector<Pair> pairs = fivePairs();
    for (size_t i = 0; i < pairs.size(); ++i) ASSERT_EQ(add(pairs[i], int(i) + 1), QN_LBFGS_ADDED);
    // Two slots: the first pair left the ring.
    EXPECT_EQ(lb.k, 2);
    const std::vector<Pair> kept(pairs.begin() + 1, pairs.end());
    const Mat B = matrix();
    expectNear(B, compactFormula(5, lb.theta, kept), 1e-12);
    expectNear(B, bfgsRecursion(5, lb.theta, kept), 1e-12);
    // The secant condition of the newest pair.
    const Vec Bs = mul(kept.back().first);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(Bs[i], kept.back().second[i], 1e-12);
}

TEST_F(QnLbfgsTest, ProductBeforeAnyPairIsTheIdentityUnmasked)
{
    make(3, 4);
    const Vec v = {1.5, -2.0, 0.25};
    const int32_t flags[] = {1, 0, 1};
    EXPECT_EQ(mul(v, flags), v);
}

TEST_F(QnLbfgsTest, FirstPairWithoutCurvatureKeepsThetaOneAndUsesYy)
{
    make(2, 3);
    ASSERT_EQ(add({{1.0, 0.0}, {0.0, 2.0}}, 1), QN_LBFGS_ADDED);
    EXPECT_EQ(lb.theta, 1.0);
    EXPECT_EQ(lb.D[0], 4.0);  // y^T y in place of s^T y = 0
    // A zero step changes nothing.
    EXPECT_EQ(add({{0.0, 0.0}, {1.0, 1.0}}, 2), QN_LBFGS_IGNORED);
    EXPECT_EQ(lb.k, 1);
}

TEST_F(QnLbfgsTest, OneSlotKeepsOnlyTheNewestPair)
{
    make(5, 1);
    const std::vector<Pair> pairs = fivePairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        ASSERT_EQ(add(pairs[i], int(i) + 1), QN_LBFGS_ADDED);
        EXPECT_EQ(lb.k, 1);
        expectNear(matrix(), bfgsRecursion(5, lb.theta, {pairs[i]}), 1e-12);
    }
}

TEST_F(QnLbfgsTest, PairWithSingularMiddleMatrixIsRefusedAndTheProductStaysExactly)
{
    make(3, 3);
    ASSERT_EQ(add({{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}, 1), QN_LBFGS_ADDED);
    const Vec v = {0.3, -1.1, 2.0};
    const Vec before = mul(v);
    const double theta = lb.theta;
    // The same step again: S^T S is singular and L adds nothing to it.
    EXPECT_GT(add({{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}, 2), 0);
    EXPECT_EQ(lb.k, 1);
    EXPECT_EQ(lb.updates, 1);
    EXPECT_EQ(lb.theta, theta);
    EXPECT_EQ(mul(v), before);
    // The next good pair goes in as the second.
    ASSERT_EQ(add({{0.0, 0.0, 1.0}, {0.0, 0.0, 3.0}}, 3), QN_LBFGS_ADDED);
    EXPECT_EQ(lb.k, 2);
}

TEST_F(QnLbfgsTest, FlaggedVariablesTakeNoPart)
{
    make(3, 2);
    const int32_t flags[] = {0, 1, 0};
    ASSERT_EQ(add({{1.0, 1.0, 0.5}, {2.0, 5.0, 1.0}}, 1, VR_BFGS_SCALING_DYNAMIC, flags), QN_LBFGS_ADDED);
    const Vec out = mul({1.0, 1.0, 1.0}, flags);
    EXPECT_EQ(out[1], 0.0);
    // The others see the pair without the flagged entries.
    const Mat B = bfgsRecursion(3, lb.theta, {{{1.0, 0.0, 0.5}, {2.0, 0.0, 1.0}}});
    EXPECT_NEAR(out[0], B(0, 0) + B(0, 2), 1e-12);
    EXPECT_NEAR(out[2], B(2, 0) + B(2, 2), 1e-12);
}

// s = (2, 0), y = (1, 0.5): s^T y / s^T s = 0.5, y^T y / s^T y = 0.625.
TEST_F(QnLbfgsTest, ThetaRules)
{
    struct Case {
        const char *name;
        int32_t scaling;
        int numIters;  // of the pair (two slots)
        double prior;  // theta before the pair
        double theta;
    };
    const Case cases[] = {
        {"early, dynamic", VR_BFGS_SCALING_DYNAMIC, 2, 1.0, 0.5},
        {"early, hess", VR_BFGS_SCALING_HESS, 1, 1.0, 0.5},
        {"early, invhess", VR_BFGS_SCALING_INVHESS, 2, 1.0, 0.625},
        {"late, hess", VR_BFGS_SCALING_HESS, 3, 1.0, 0.5},
        {"late, invhess", VR_BFGS_SCALING_INVHESS, 7, 1.0, 0.625},
        {"late, dynamic, tenth", VR_BFGS_SCALING_DYNAMIC, 20, 1.0, 0.5},
        {"late, dynamic, clamped from above", VR_BFGS_SCALING_DYNAMIC, 21, 1.0, 0.625},
        {"late, dynamic, clamped from below", VR_BFGS_SCALING_DYNAMIC, 21, 0.1, 0.5},
        {"late, dynamic, inside", VR_BFGS_SCALING_DYNAMIC, 21, 0.55, 0.55},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(2, 2);
        lb.theta = c.prior;
        ASSERT_EQ(add({{2.0, 0.0}, {1.0, 0.5}}, c.numIters, c.scaling), QN_LBFGS_ADDED);
        EXPECT_DOUBLE_EQ(lb.theta, c.theta);
        qnLbfgsRelease(&lb);
    }
    // Negative curvature: theta 1 under every rule.
    make(2, 2);
    lb.theta = 0.3;
    ASSERT_EQ(add({{1.0, 0.0}, {-1.0, 0.0}}, 30, VR_BFGS_SCALING_HESS), QN_LBFGS_ADDED);
    EXPECT_EQ(lb.theta, 1.0);
}

}  // namespace
