// The Gomory derivation's edge cases as tables: the fractional-candidate
// margin, the cut of one row worked by hand (and its variants: fractional
// and upper-only bounds, free and continuous columns), the clean-up of tiny
// coefficients, and the reader's acceptance tests and bookkeeping.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "common/instance_fixture.h"
#include "cut_validity.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "cuts/sep_stats.h"
#include "cuts/separation.h"
#include "eval/gmi_cuts.h"

namespace {

using namespace cutstest;

constexpr double kInfB = 1e20;

TEST(GomoryCases, FractionalCandidateMargin)
{
    struct Case {
        double v;
        bool candidate;
    };
    const Case cases[] = {{2.995, false}, {2.98, true}, {3.0, false},    {2.5, true},   {2.005, false},
                          {2.02, true},   {-0.5, true}, {-1.995, false}, {-1.98, true}, {0.0, false}};
    for (const Case &c : cases) EXPECT_EQ(gmiFractional(c.v), c.candidate) << c.v;
}

// One row identity sum t_j x_j = b over columns with bounds and kinds.
struct RowCase {
    const char *name;
    std::vector<double> t;
    double b;
    std::vector<double> lo, up;
    std::vector<int32_t> integral;
    int result;
    std::vector<double> cut;  // expected when result is 0 (empty: not checked)
    double rhs;
};

TEST(GomoryCases, RowCutTable)
{
    const RowCase cases[] = {
        // x_B + 0.5 x1 + 1.25 x2 = 3.7, all integer at lower bound 0: f0 0.7,
        // -0.7, -(0.5 + 0) = -0.5, -(0.25 + 0.7) = -0.95, rhs -(4 x 0.7).
        {"worked row", {1, 0.5, 1.25}, 3.7, {0, 0, 0}, {10, 10, 10}, {1, 1, 1}, 0, {-0.7, -0.5, -0.95}, -2.8},
        // The same row with x1 >= 0.5: x1 moves onto 1 (b 3.2, f0 0.2).
        {"fractional lower bound", {1, 0.5, 1.25}, 3.7, {0, 0.5, 0}, {6, 6, 6}, {1, 1, 1}, 0, {}, 0},
        // x2 <= 2.75 with no lower bound: it moves onto 2 from above (a
        // continuous column makes the identity reachable).
        {"upper bound only", {1, 0.5, 1.25, 0.1}, 3.7, {0, 0, -kInfB, 0}, {6, 6, 2.75, 6}, {1, 1, 1, 0}, 0, {}, 0},
        // A free column with a nonzero entry: no cut.
        {"free column", {1, 0.5, 1.25}, 3.7, {0, 0, -kInfB}, {10, 10, kInfB}, {1, 1, 1}, 1, {}, 0},
        // A free column with a zero entry does not matter.
        {"free column, zero entry", {1, 0.5, 0}, 3.7, {0, 0, -kInfB}, {10, 10, kInfB}, {1, 1, 0}, 0, {}, 0},
        // Continuous columns: -max(t_j, 0).
        {"continuous columns", {1, 0.5, -1.25}, 3.7, {0, 0, 0}, {10, 10, 10}, {1, 0, 0}, 0, {-0.7, -0.5, 0}, -2.8},
        // No integral column: no cut.
        {"no integral column", {1, 0.5}, 3.7, {0, 0}, {10, 10}, {0, 0}, 1, {}, 0},
        // An integral right-hand side: no cut.
        {"integral right-hand side", {1, 0.5}, 4.0, {0, 0}, {10, 10}, {1, 1}, 1, {}, 0},
        // Negative lower bounds on integral columns.
        {"negative bounds", {1, -0.5, 0.75}, 0.3, {-2, -3, -1}, {2, 1, 2}, {1, 1, 1}, 0, {}, 0},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = static_cast<int32_t>(c.t.size());
        std::vector<double> cut(n, 99.0);
        double rhs = 99.0;
        const GmiColumns cols{c.lo.data(), c.up.data(), c.integral.data(), nullptr};
        ASSERT_EQ(gmiRowCut(n, c.t.data(), c.b, cols, kInfB, cut.data(), &rhs), c.result);
        if (c.result != 0) continue;
        if (!c.cut.empty()) {
            for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(cut[j], c.cut[j], 1e-12) << j;
            EXPECT_NEAR(rhs, c.rhs, 1e-12);
        }
        // Valid on the integer (and continuous) points of the row identity
        // within the bounds, by enumeration (an integral column without a
        // lower bound enumerated over six values below its upper one).
        SmallMip p;
        p.lo = c.lo;
        p.up = c.up;
        for (int32_t j = 0; j < n; ++j) {
            p.types.push_back(c.integral[j] ? kInt : kCont);
            if (p.lo[j] <= -kInfB) p.lo[j] = c.integral[j] ? p.up[j] - 6.0 : -kNoBound;
            if (p.up[j] >= kInfB) p.up[j] = kNoBound;
        }
        p.c.assign(n, 0.0);
        p.rows = {{c.t, c.b, c.b}};
        EXPECT_TRUE(cutIsValid(p, cut, rhs));
    }
    // The worked row's point x_B = 3.7, x1 = x2 = 0 violates its cut.
    const double worked[3] = {-0.7, -0.5, -0.95};
    EXPECT_GT(worked[0] * 3.7 - (-2.8), 0.0);
}

// A bare instance whose solver variables are the user's, with bounds.
struct BareVars {
    VR_context *vc = nullptr;
    BareVars(const std::vector<double> &lo, const std::vector<double> &up)
    {
        vc = vrtest::newCapturedCoreInstance(nullptr);
        const int32_t n = static_cast<int32_t>(lo.size());
        vc->num_vars = n;
        vc->pre_num_vars = n;
        vrn_malloc_double(vc, &vc->pre_var_lobnds, n);
        vrn_malloc_double(vc, &vc->pre_var_upbnds, n);
        vrn_malloc_double(vc, &vc->app_x, n);
        for (int32_t j = 0; j < n; ++j) {
            vc->pre_var_lobnds[j] = lo[j];
            vc->pre_var_upbnds[j] = up[j];
        }
    }
    ~BareVars() { VRN_free(&vc); }
};

TEST(GomoryCases, TinyCoefficientsTable)
{
    struct Case {
        const char *name;
        double a, lo, up;
        int result;
        double rhsGrowth;
    };
    const Case cases[] = {
        {"5e-9 on x >= 0", 5e-9, 0, kInfB, 0, 0.0},
        {"5e-9 on x >= -1e6", 5e-9, -1e6, kInfB, 0, 5e-3},
        {"5e-9 on x >= 1e6 (no tightening)", 5e-9, 1e6, kInfB, 0, 0.0},
        {"-5e-9 on x <= 1e6", -5e-9, -kInfB, 1e6, 0, 5e-3},
        {"-5e-9 on x <= -1e6 (no tightening)", -5e-9, -kInfB, -1e6, 0, 0.0},
        {"5e-9 on x without lower bound", 5e-9, -kInfB, 1e6, 1, 0.0},
        {"-5e-9 on x without upper bound", -5e-9, -1e6, kInfB, 1, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BareVars v({0.0, c.lo}, {10.0, c.up});
        v.vc->opt.bndrange = kInfB;
        double a[2] = {1.0, c.a}, rhs = 4.0;
        ASSERT_EQ(sparsify_GGMI(v.vc, a, &rhs), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(a[0], 1.0);
        EXPECT_EQ(a[1], 0.0);
        EXPECT_NEAR(rhs, 4.0 + c.rhsGrowth, 1e-15);
        // The point on the variable's bound where the original cut is tight,
        // x0 = 4 - a bound, still meets the cleared one (x0 <= rhs).
        const double bound = c.a > 0 ? c.lo : c.up;
        EXPECT_LE(4.0 - c.a * bound, rhs + 1e-15);
    }
    // Coefficients outside (2^-52, 1e-8) stay.
    BareVars v({0.0, -kInfB}, {10.0, kInfB});
    v.vc->opt.bndrange = kInfB;
    double a[2] = {2e-8, 1e-17}, rhs = 1.0;
    EXPECT_EQ(sparsify_GGMI(v.vc, a, &rhs), 0);
    EXPECT_EQ(a[0], 2e-8);
    EXPECT_EQ(a[1], 1e-17);
    EXPECT_EQ(rhs, 1.0);
}

// The reader on a node instance holding stored cuts.
struct ReaderCase {
    const char *name;
    int n;
    std::vector<double> a;  // leading entries (the rest 0)
    double b;
    std::vector<double> x;  // leading entries (the rest 0)
    double feastolAbs;
    int entered;
};

TEST(GomoryCases, ReaderAcceptanceTable)
{
    std::vector<double> ones8(8, 1.0), ones7(7, 1.0), at8(8, 0.6), at7(7, 0.7);
    const ReaderCase cases[] = {
        // b 4, a.x 4.000001: violated by 1e-6, above max(1, 4) x 0 ...
        {"violation, feastol_abs 0", 2, {1, 1}, 4.0, {2.0, 2.000001}, 0.0, 1},
        // ... and not above max(1, 4) x 1e-6.
        {"violation, feastol_abs 1e-6", 2, {1, 1}, 4.0, {2.0, 2.000001}, 1e-6, 0},
        {"not violated", 2, {1, 1}, 4.0, {2.0, 1.0}, 0.0, 0},
        // 20 variables: at most 0.35 x 20 = 7 terms.
        {"8 of 20 terms", 20, ones8, 4.0, at8, 0.0, 0},
        {"7 of 20 terms", 20, ones7, 4.0, at7, 0.0, 1},
        // Fewer than 10 variables: any density.
        {"9 of 9 terms", 9, std::vector<double>(9, 1.0), 4.0, std::vector<double>(9, 0.5), 0.0, 1},
        // Dynamism: the largest below 1e6 times the smallest.
        {"dynamism 1e6", 2, {1e6, 1.0}, 4.0, {1.0, 1.0}, 0.0, 0},
        {"dynamism 1e5", 2, {1e5, 1.0}, 4.0, {1.0, 1.0}, 0.0, 1},
    };
    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> lo(c.n, 0.0), up(c.n, 10.0);
        BareVars node(lo, up);
        VR_context *options = vrtest::newCapturedInstance(nullptr);
        node.vc->opt.feastol_abs = c.feastolAbs;
        std::vector<double> a(c.n, 0.0);
        for (size_t j = 0; j < c.a.size(); ++j) a[j] = c.a[j];
        for (size_t j = 0; j < c.x.size(); ++j) node.vc->app_x[j] = c.x[j];
        cutStoreReserve(node.vc, VRN_CUTSTORE_GOMORY, 1);
        ASSERT_EQ(cutStoreAppend(node.vc, VRN_CUTSTORE_GOMORY, a.data(), c.b), 0);
        node.vc->gmi_cuts_status = 0;
        MinlpCutPoolType *pool = poolInit(options, nullptr, 2, 10);
        const CutSepStats before = *cutSepStatsOf(options, MINLP_CUT_GOMORY);
        EXPECT_EQ(VR_cuts_callback_GGMI(options, node.vc, pool), c.entered);
        EXPECT_EQ(poolGetNumCuts(pool), c.entered);
        const CutSepStats *after = cutSepStatsOf(options, MINLP_CUT_GOMORY);
        EXPECT_EQ(after->separation_calls, before.separation_calls + 1);
        EXPECT_EQ(after->tree_cuts, before.tree_cuts + c.entered);
        EXPECT_EQ(node.vc->gmi_cuts_status, 1);
        if (c.entered == 1) {
            EXPECT_EQ(poolGetCutScope(pool, 0), MINLP_SCOPE_GLOBAL);
            EXPECT_EQ(poolGetCutFamily(pool, 0), MINLP_CUT_GOMORY);
            EXPECT_EQ(poolGetCutLb(pool, 0), -DBL_MAX);
            EXPECT_EQ(poolGetCutUb(pool, 0), c.b);
            int nnz = 0;
            for (double v : a) nnz += v != 0.0;
            EXPECT_EQ(poolGetNnz(pool), nnz);
        }
        // Taken once: a second call reads nothing and counts nothing.
        EXPECT_EQ(VR_cuts_callback_GGMI(options, node.vc, pool), kStoredCutsNone);
        EXPECT_EQ(cutSepStatsOf(options, MINLP_CUT_GOMORY)->separation_calls, before.separation_calls + 1);
        poolFree(pool);
        vrn_free(reinterpret_cast<void **>(&pool));
        VR_free(&options);
    }
}

TEST(GomoryCases, ReaderLeavesAFailedDerivationUnread)
{
    BareVars node({0.0, 0.0}, {10.0, 10.0});
    VR_context *options = vrtest::newCapturedInstance(nullptr);
    const double a[2] = {1.0, 1.0};
    node.vc->app_x[0] = node.vc->app_x[1] = 3.0;
    cutStoreReserve(node.vc, VRN_CUTSTORE_GOMORY, 1);
    cutStoreAppend(node.vc, VRN_CUTSTORE_GOMORY, a, 4.0);
    MinlpCutPoolType *pool = poolInit(options, nullptr, 2, 10);
    for (int32_t status : {2, -1, -2, 1}) {
        node.vc->gmi_cuts_status = status;
        EXPECT_EQ(VR_cuts_callback_GGMI(options, node.vc, pool), kStoredCutsNone) << status;
        EXPECT_EQ(node.vc->gmi_cuts_status, status);
    }
    EXPECT_EQ(poolGetNumCuts(pool), 0);
    poolFree(pool);
    vrn_free(reinterpret_cast<void **>(&pool));
    VR_free(&options);
}

}  // namespace
