// Gomory mixed-integer cuts of the barrier path: relaxations that are not
// LPs (a convex quadratic objective, a convex quadratic row) solved by the
// direct interior-point algorithm store cuts that hold at every integer
// feasible point and cut off the barrier point; the statuses where the
// derivation does not apply; the active rows of both modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "common/instance_fixture.h"
#include "gomory_support.h"
#include "interior/gmi_barrier.h"

namespace {

using namespace cutstest;

// The relaxation of p with a convex quadratic objective term w sum x_j^2
// added, for the direct interior point; optionally a convex row
// sum x_j^2 <= radius2.
VR_context *barrierInstance(const SmallMip &p, double w, double radius2 = 0.0)
{
    VR_context *vc = relaxationInstance(p, VR_ALG_BAR_DIRECT);
    const int n = p.n();
    std::vector<int> idx(n);
    std::vector<double> q(n, w), one(n, 1.0);
    for (int j = 0; j < n; ++j) idx[j] = j;
    EXPECT_EQ(VR_add_obj_quadratic_struct(vc, n, idx.data(), idx.data(), q.data()), 0);
    if (radius2 > 0.0) {
        int row = -1;
        EXPECT_EQ(VR_add_cons(vc, 1, &row), 0);
        EXPECT_EQ(VR_set_con_upbnds(vc, 1, &row, &radius2), 0);
        std::vector<int> rows(n, row);
        EXPECT_EQ(VR_add_con_quadratic_struct(vc, n, rows.data(), idx.data(), idx.data(), one.data()), 0);
    }
    return vc;
}

// Random relaxations with a quadratic objective (and, every third one, a
// convex quadratic row). The derivation reads the linear rows only, so its
// cuts must hold on the linear relaxation's integer points, a superset of
// the problem's: checked there by enumeration with Clp.
TEST(GomoryBarrier, RandomRelaxationsStoreValidViolatedCuts)
{
    std::mt19937 rng(1228);
    int withCuts = 0, totalCuts = 0, solved = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const SmallMip p = randomMip(rng);
        const double radius2 = trial % 3 == 2 ? 6.0 : 0.0;
        VR_context *vc = barrierInstance(p, 0.05, radius2);
        const int rc = VR_solve(vc);
        if (rc == 0) {
            ++solved;
            const std::vector<double> x = solution(vc, p.n());
            const std::vector<StoredCut> cuts = storedCuts(vc, VRN_CUTSTORE_GOMORY);
            if (vc->gmi_cuts_status == 0 || vc->gmi_cuts_status == 1 || vc->gmi_cuts_status == 2) {
                for (const StoredCut &c : cuts) {
                    EXPECT_TRUE(cutIsValid(p, c.a, c.b)) << "trial " << trial;
                    EXPECT_GT(activity(c.a, x) - c.b, 0.0) << "trial " << trial;
                }
                withCuts += cuts.empty() ? 0 : 1;
                totalCuts += static_cast<int>(cuts.size());
            }
        }
        VR_free(&vc);
    }
    std::printf("%d of %d solved relaxations stored %d cuts\n", withCuts, solved, totalCuts);
    EXPECT_GT(withCuts, 5);
}

// The three blocks of the simplex test with a small quadratic objective:
// the upper-only rows' cuts x0 <= 1 and x3 <= 2 (multiples) come out, and
// the integral bound of x2 keeps the middle block cut-free.
TEST(GomoryBarrier, UpperOnlyRowsAndFractionalBounds)
{
    SmallMip p;
    p.lo = {0, 0, 0.5, 0};
    p.up = {3, 5, 4, 4};
    p.types = {kInt, kInt, kInt, kInt};
    p.c = {-1, -1, 2, -1};
    p.rows = {row({2, 0, 0, 0}, -kNoBound, 3), row({0, 1, -1, 0}, 1, 1), row({0, 0, 0, 2}, -kNoBound, 5)};
    VR_context *vc = barrierInstance(p, 1e-3);
    ASSERT_EQ(VR_solve(vc), 0);
    const std::vector<double> x = solution(vc, p.n());
    ASSERT_NEAR(x[0], 1.5, 1e-4);
    ASSERT_NEAR(x[3], 2.5, 1e-4);
    const std::vector<StoredCut> cuts = storedCuts(vc, VRN_CUTSTORE_GOMORY);
    EXPECT_GE(cuts.size(), 1u);
    for (const StoredCut &c : cuts) {
        EXPECT_TRUE(cutIsValid(p, c.a, c.b));
        EXPECT_GT(activity(c.a, x) - c.b, 1e-3);
    }
    VR_free(&vc);
}

TEST(GomoryBarrier, StatusWhenNothingApplies)
{
    // An integral solution: no candidate (-1).
    {
        SmallMip p;
        p.lo = {0, 0};
        p.up = {3, 3};
        p.types = {kInt, kInt};
        p.c = {-4, -4};
        p.rows = {row({1, 1}, -kNoBound, 4)};
        VR_context *vc = barrierInstance(p, 1.0);
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_EQ(vc->gmi_cuts_status, -1);
        VR_free(&vc);
    }
    // An LP goes to the simplex path: the barrier path leaves the status.
    {
        SmallMip p;
        p.lo = {0};
        p.up = {3};
        p.types = {kInt};
        p.c = {-1};
        p.rows = {row({2}, -kNoBound, 3)};
        VR_context *vc = relaxationInstance(p, VR_ALG_BAR_DIRECT);
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_EQ(vc->gmi_cuts_status, VRN_CUTSTORE_NONE_DERIVED);
        VR_free(&vc);
    }
    // No barrier solution in the instance: -2, nothing stored.
    {
        VR_context *vc = vrtest::newCapturedCoreInstance(nullptr);
        EXPECT_EQ(barrierPostprocess_GGMI(vc), -2);
        EXPECT_EQ(vc->num_gmi_cuts, 0);
        VRN_free(&vc);
    }
}

// The dependent-row walk over pivot magnitudes worked by hand (the
// magnitude is that of the inverse pivot, so a row with pivot d has 1/|d|):
// the threshold 2^-52 takes 1e20 first, then rises to 1.1/1e8 (takes 1e8),
// to 1.1/5e6 = 2.2e-7 (takes 5e6), to 1.1/10 >= 1e-6 and stops; a pivot
// magnitude of 2e6 is reached (threshold 5.5e-7 < 1e-6), one of 9e5 is not
// (1.22e-6); the largest go first when fewer are asked for.
TEST(GomoryBarrierDependentRows, PivotWalkByHand)
{
    const double inf = HUGE_VAL;
    struct Case {
        const char *name;
        std::vector<double> magnitude;
        int32_t count;
        std::vector<int32_t> chosen;
    };
    const Case cases[] = {
        {"three passes", {1e20, 1e8, 5e6, 10}, 5, {1, 1, 1, 0}},
        {"count stops the walk", {1e20, 1e8, 5e6, 10}, 2, {1, 1, 0, 0}},
        {"nothing tiny", {1e5, 3}, 2, {0, 0}},
        {"largest first", {1e19, 1e20}, 1, {0, 1}},
        {"zero pivot", {inf, 1}, 2, {1, 0}},
        {"just reached", {2e6}, 1, {1}},
        {"just missed", {9e5}, 1, {0}},
        {"none asked", {1e20}, 0, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = static_cast<int32_t>(c.magnitude.size());
        std::vector<int32_t> chosen(n, -1);
        const int32_t found = dependentRowsByPivots(c.magnitude.data(), n, chosen.data(), c.count);
        EXPECT_EQ(chosen, c.chosen);
        int32_t expected = 0;
        for (int32_t v : c.chosen) expected += v;
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
