// Gomory mixed-integer cuts of the simplex path: LP relaxations solved by
// the active-set method on Clp store cuts that hold at every integer
// feasible point (by enumeration, cut_validity.h) and cut off the LP's
// vertex; the statuses of the cases where the derivation does not apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "active/gmi_simplex.h"
#include "gomory_support.h"

namespace {

using namespace cutstest;

constexpr double kInf = kNoBound;

// Three independent blocks, each with one fractional basic integer:
//  x0 in [0, 3] integer, 2 x0 <= 3 (a row with only an upper bound), x0 = 1.5;
//  x1 - x2 = 1 with x2 integer in [0.5, 4] at its fractional lower bound,
//    x1 = 1.5: moved onto the integral bound 1, the row's right-hand side is
//    integral and the candidate gives no cut;
//  x3 in [0, 4] integer, 2 x3 <= 5, x3 = 2.5.
SmallMip threeBlocks()
{
    SmallMip p;
    p.lo = {0, 0, 0.5, 0};
    p.up = {3, 5, 4, 4};
    p.types = {kInt, kInt, kInt, kInt};
    p.c = {-1, -1, 2, -1};
    p.rows = {row({2, 0, 0, 0}, -kInf, 3), row({0, 1, -1, 0}, 1, 1), row({0, 0, 0, 2}, -kInf, 5)};
    return p;
}

TEST(GomorySimplex, DroppedMiddleCandidateLeavesRowsZeroAndOne)
{
    const SmallMip p = threeBlocks();
    VR_context *vc = relaxationInstance(p, VR_ALG_ACT_CG);
    ASSERT_EQ(VR_solve(vc), 0);
    const std::vector<double> x = solution(vc, p.n());
    EXPECT_NEAR(x[0], 1.5, 1e-9);
    EXPECT_NEAR(x[1], 1.5, 1e-9);
    EXPECT_NEAR(x[3], 2.5, 1e-9);
    EXPECT_EQ(vc->gmi_cuts_status, 0);
    const std::vector<StoredCut> cuts = storedCuts(vc, VRN_CUTSTORE_GOMORY);
    ASSERT_EQ(vc->num_gmi_cuts, 2);
    ASSERT_EQ(cuts.size(), 2u);
    // Each kept cut is a multiple of x0 <= 1 or of x3 <= 2 (worked by hand:
    // 0.5 x0 <= 0.5 and 0.5 x3 <= 1), one of each.
    int onX0 = 0, onX3 = 0;
    for (const StoredCut &c : cuts) {
        EXPECT_TRUE(cutIsValid(p, c.a, c.b));
        EXPECT_GT(activity(c.a, x) - c.b, 1e-3);
        EXPECT_NEAR(c.a[1], 0.0, 1e-12);
        EXPECT_NEAR(c.a[2], 0.0, 1e-12);
        if (std::fabs(c.a[0]) > 0) {
            ++onX0;
            EXPECT_NEAR(c.a[0], 0.5, 1e-9);
            EXPECT_NEAR(c.b, 0.5, 1e-9);
        } else {
            ++onX3;
            EXPECT_NEAR(c.a[3], 0.5, 1e-9);
            EXPECT_NEAR(c.b, 1.0, 1e-9);
        }
    }
    EXPECT_EQ(onX0, 1);
    EXPECT_EQ(onX3, 1);
    VR_free(&vc);
}

TEST(GomorySimplex, RandomRelaxationsStoreValidViolatedCuts)
{
    std::mt19937 rng(20261228);
    int withCuts = 0, totalCuts = 0;
    for (int trial = 0; trial < 80; ++trial) {
        const SmallMip p = randomMip(rng);
        VR_context *vc = relaxationInstance(p, VR_ALG_ACT_CG, trial % 2 == 1);
        const int rc = VR_solve(vc);
        if (rc == 0 && vc->gmi_cuts_status == 0) {
            const std::vector<double> x = solution(vc, p.n());
            const std::vector<StoredCut> cuts = storedCuts(vc, VRN_CUTSTORE_GOMORY);
            for (const StoredCut &c : cuts) {
                EXPECT_TRUE(cutIsValid(p, c.a, c.b)) << "trial " << trial;
                EXPECT_GT(activity(c.a, x) - c.b, 1e-7) << "trial " << trial;
            }
            withCuts += cuts.empty() ? 0 : 1;
            totalCuts += static_cast<int>(cuts.size());
        }
        VR_free(&vc);
    }
    // The batch is not idle: most relaxations have fractional vertices.
    std::printf("%d of 80 relaxations stored %d cuts\n", withCuts, totalCuts);
    EXPECT_GT(withCuts, 10);
    EXPECT_GT(totalCuts, withCuts);
}

TEST(GomorySimplex, StatusWhenNothingApplies)
{
    // An integral vertex: no candidate (-1).
    {
        SmallMip p;
        p.lo = {0, 0};
        p.up = {3, 3};
        p.types = {kInt, kInt};
        p.c = {-1, -1};
        p.rows = {row({1, 1}, -kInf, 4)};
        VR_context *vc = relaxationInstance(p, VR_ALG_ACT_CG);
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_EQ(vc->gmi_cuts_status, -1);
        VR_free(&vc);
    }
    // An infeasible LP: the last LP status is not 0 (2), nothing readable.
    {
        SmallMip p = threeBlocks();
        p.rows.push_back(row({1, 0, 0, 0}, 2.5, kInf));
        VR_context *vc = relaxationInstance(p, VR_ALG_ACT_CG);
        EXPECT_NE(VR_solve(vc), 0);
        EXPECT_NE(vc->gmi_cuts_status, 0);
        VR_free(&vc);
    }
    // Not asked for the set-up reuse: Clp keeps no factorisation, no call.
    {
        const SmallMip p = threeBlocks();
        VR_context *vc = relaxationInstance(p, VR_ALG_ACT_CG);
        vc->sub_reuse_setup = 0;
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_EQ(vc->gmi_cuts_status, VRN_CUTSTORE_NONE_DERIVED);
        // Called all the same, the tableau cannot be read: 2.
        EXPECT_EQ(simplexPostprocess_GGMI(vc), 2);
        VR_free(&vc);
    }
    // The cuts of an earlier solve are not readable after a solve that
    // derived none.
    {
        const SmallMip p = threeBlocks();
        VR_context *vc = relaxationInstance(p, VR_ALG_ACT_CG);
        ASSERT_EQ(VR_solve(vc), 0);
        ASSERT_EQ(vc->gmi_cuts_status, 0);
        ASSERT_EQ(vc->num_gmi_cuts, 2);
        vc->sub_reuse_setup = 0;
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_NE(vc->gmi_cuts_status, 0);
        EXPECT_EQ(vc->num_gmi_cuts, 0);
        VR_free(&vc);
    }
}

// Out of memory at any allocation of the derivation (the last ones of the
// solve) ends the solve with -503 through its public call, and nothing
// leaks (the sanitizer's leak check).
TEST(GomorySimplex, OutOfMemoryUnwindsTheSolve)
{
    const SmallMip p = threeBlocks();
    VR_context *vc = relaxationInstance(p, VR_ALG_ACT_CG);
    const int64_t before = vrnTestAllocCount();
    ASSERT_EQ(VR_solve(vc), 0);
    const int64_t total = vrnTestAllocCount() - before;
    VR_free(&vc);
    int failed = 0;
    for (int64_t k = std::max<int64_t>(1, total - 40); k <= total; ++k) {
        VR_context *v = relaxationInstance(p, VR_ALG_ACT_CG);
        vrnTestFailAllocAfter(k);
        const int rc = VR_solve(v);
        vrnTestFailAllocAfter(0);
        EXPECT_TRUE(rc == 0 || rc == VR_RC_OUT_OF_MEMORY) << k << ": " << rc;
        failed += rc == VR_RC_OUT_OF_MEMORY;
        VR_free(&v);
    }
    EXPECT_GT(failed, 0);
}

}  // namespace
