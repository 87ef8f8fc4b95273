// Step lengths of the cone blocks against hand-worked boundary crossings:
// det(x + a dx) = 0 solved by hand for standard, two-cone, rotated and
// scaled cones (the last two through the record's cone matrix), the
// centrality cut, iterates left on a cone's boundary, and the cone blocks
// inside the step lengths of a whole barrier step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/instance_fixture.h"
#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cone_steps.h"
#include "interior/cone_tables.h"
#include "interior/cones.h"
#include "interior/direct_step.h"

namespace {

using Vec = std::vector<double>;
constexpr double kTol = 1e-13;

class ConeSteps : public vrtest::InstanceFixture {
protected:
    void cones(const std::vector<int32_t> &d) { tables.fill(c, d); }
    // The record's cone matrix as (variable, coordinate, coefficient) entries.
    void matrix(const std::vector<int32_t> &var, const std::vector<int32_t> &coord, const Vec &coef)
    {
        p1 = var;
        p2 = coord;
        m = coef;
        c.soc_nnz = static_cast<int64_t>(m.size());
        c.mu_p1 = p1.data();
        c.mu_p2 = p2.data();
        c.soc_cone_index = m.data();
    }
    // M v (+ h when given) as a cone vector.
    Vec coneOf(const Vec &v, const Vec &h = {})
    {
        Vec z(c.soc_num_vars);
        SOConeMultiplyToM(vc, c, v.data(), z.data());
        for (size_t k = 0; k < h.size(); ++k) z[k] += h[k];
        return z;
    }
    // The primal cone step alone (the multipliers sit at e and do not move).
    double primalStep(const Vec &x, const Vec &dx, double tau)
    {
        Vec e(x.size(), 0.0), de(x.size(), 0.0);
        for (int32_t i = 0; i < c.num_soc_cons; ++i) e[tables.starts[i]] = 1.0;
        double ap = -1.0, ad = -1.0;
        coneStepLengths(vc, c, x.data(), dx.data(), e.data(), de.data(), tau, 0.0, &ap, &ad);
        EXPECT_EQ(ad, 1.0);
        return ap;
    }

    BarrierCones c{};
    vrtest::ConeTables tables;
    std::vector<int32_t> p1, p2;
    Vec m;
};

struct HandCase {
    const char *name;
    std::vector<int32_t> dims;
    Vec x, dx;
    double boundary;  // the a with det(x + a dx) = 0 (or a head at 0), > 1 for none within the step
};

TEST_F(ConeSteps, StandardConesStopTauOfTheWayToTheBoundary)
{
    const double tau = 0.9;
    const HandCase cases[] = {
        // (5 - 2a)^2 - (3 + 2a)^2 = 16 - 32a.
        {"tail grows", {3}, {5, 3, 0}, {-2, 2, 0}, 0.5},
        // (5 + a)^2 - 9 - a^2 = 16 + 10a stays positive.
        {"stays inside", {3}, {5, 3, 0}, {1, 0, 1}, 2.0},
        {"long step inward", {3}, {5, 3, 0}, {10, -3, 0}, 2.0},
        // (1 - a/2)^2 - 4a^2 = 1 - a - 3.75 a^2, root (-1 + 4) / 7.5.
        {"head shrinks, tail grows", {3}, {1, 0, 0}, {-0.5, 0, 2}, 0.4},
        // Head test: 1 - 2a.
        {"head only", {3}, {1, 0, 0}, {-2, 0, 0}, 0.5},
        // Two cones: the first stays inside, the second (1, 0.5 + a) leaves at 1/2.
        {"second of two cones", {3, 2}, {5, 3, 0, 1, 0.5}, {1, 0, 1, 0, 1}, 0.5},
        {"first of two cones", {3, 2}, {5, 3, 0, 1, 0.5}, {-2, 2, 0, 0, 0.1}, 0.5},
    };
    for (const HandCase &k : cases) {
        SCOPED_TRACE(k.name);
        cones(k.dims);
        EXPECT_NEAR(primalStep(k.x, k.dx, tau), std::min(1.0, tau * k.boundary), kTol);
    }
}

TEST_F(ConeSteps, DualBlockStopsTheMultipliers)
{
    cones({3});
    const Vec x = {5, 3, 0}, dx = {1, 0, 1}, lambda = {1, 0, 0}, dl = {-0.5, 0, 2};
    double ap = 0.0, ad = 0.0;
    coneStepLengths(vc, c, x.data(), dx.data(), lambda.data(), dl.data(), 0.99, 0.0, &ap, &ad);
    EXPECT_EQ(ap, 1.0);
    EXPECT_NEAR(ad, 0.99 * 0.4, kTol);
}

TEST_F(ConeSteps, RotatedAndScaledConesAsTheRecordStoresThem)
{
    // Rotated: t^2 <= 4 u v held as z = (u + v, u - v, t), det z = 4uv - t^2;
    // variables (u, v, t) = (0, 1, 2).
    cones({3});
    matrix({0, 1, 0, 1, 2}, {0, 0, 1, 1, 2}, {1, 1, 1, -1, 1});
    const double tau = 0.995;
    const Vec at = {1, 1, 0};
    struct Dir {
        const char *name;
        Vec dv;
        double boundary;
    } rotated[] = {
        {"u shrinks: 4 (1 - 2a)", {-2, 0, 0}, 0.5},
        {"t grows: 4 - 16 a^2", {0, 0, 4}, 0.5},
        // 4 (1 - a) - 4 a^2 = 0: a = (sqrt 5 - 1) / 2.
        {"both: a^2 + a - 1", {-1, 0, 2}, (std::sqrt(5.0) - 1.0) / 2.0},
        {"u and v grow", {1, 2, 1}, 2.0},
    };
    for (const Dir &k : rotated) {
        SCOPED_TRACE(k.name);
        EXPECT_NEAR(primalStep(coneOf(at), coneOf(k.dv), tau), std::min(1.0, tau * k.boundary), kTol);
    }

    // Scaled with a constant: |(3 x1, x2)| <= 2 x0 + 1 held as
    // z = (2 x0 + 1, 3 x1, x2); at x = (0.5, 0, 0), z = (2, 0, 0).
    matrix({0, 1, 2}, {0, 1, 2}, {2, 3, 1});
    const Vec h = {1, 0, 0}, x = {0.5, 0, 0};
    Dir scaled[] = {
        {"tail: 3a = 2", {0, 1, 0}, 2.0 / 3.0},
        {"head and tail: 2 - a = 3a", {-0.5, 1, 0}, 0.5},
        {"head: 2 - 2a", {-1, 0, 0}, 1.0},
    };
    for (const Dir &k : scaled) {
        SCOPED_TRACE(k.name);
        EXPECT_NEAR(primalStep(coneOf(x, h), coneOf(k.dv), tau), std::min(1.0, tau * k.boundary), kTol);
    }
}

TEST_F(ConeSteps, CentralityCutShortensBothSteps)
{
    cones({2});
    const Vec x = {1, 0}, dx = {0, 1}, z = {1, 0}, dz = {0, 0};
    double ap = 0.0, ad = 0.0;
    // Rule steps 0.99 and 1: threshold 0.01 (1 - 0.99) mu. With mu = 1000
    // (threshold 0.1) sqrt(det) = sqrt(1 - 0.99^2) = 0.141 passes.
    coneStepLengths(vc, c, x.data(), dx.data(), z.data(), dz.data(), 0.99, 1000.0, &ap, &ad);
    EXPECT_NEAR(ap, 0.99, kTol);
    EXPECT_EQ(ad, 1.0);
    // With mu = 10000 (threshold 1) it fails, and at half length
    // sqrt(1 - 0.495^2) = 0.869 fails again: both quartered.
    coneStepLengths(vc, c, x.data(), dx.data(), z.data(), dz.data(), 0.99, 10000.0, &ap, &ad);
    EXPECT_NEAR(ap, 0.2475, kTol);
    EXPECT_EQ(ad, 0.25);
}

TEST_F(ConeSteps, IterateOnTheBoundaryNeverLeavesTheCone)
{
    // (1, 1, 0) is where the projection onto the cone puts (-2, 1, 0); its
    // inverse square root, which the scaled rule needs, is not finite.
    cones({3, 3});
    const double tau = 0.9;
    struct Case {
        const char *name;
        Vec dx;
        double want;
    } cases[] = {
        // (1 + a)^2 - 1 = 2a + a^2 > 0: the full fraction.
        {"inward", {1, 0, 0, 0, 0, 0}, tau},
        // (1 - a)^2 - 1 < 0 at once: no step.
        {"outward", {0, 1, 0, 0, 0, 0}, 0.0},
        // (1 + 2a)^2 - (1 + a)^2 - (2a)^2 = 2a - a^2: leaves at a = 2.
        {"in then out beyond the step", {2, 1, 2, 0, 0, 0}, tau},
        // (1 + a)^2 - 1 - 9a^2 = 2a - 8a^2: leaves at 1/4.
        {"in then out", {1, 0, 3, 0, 0, 0}, tau * 0.25},
        // The interior second cone (2, 0, 0) still limits by its own rule: 2 - 4a.
        {"interior cone limits", {1, 0, 0, -4, 0, 0}, tau * 0.5},
    };
    const Vec x = {1, 1, 0, 2, 0, 0};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const double a = primalStep(x, k.dx, tau);
        EXPECT_NEAR(a, k.want, kTol);
        EXPECT_TRUE(std::isfinite(a));
        Vec t(6), d(2);
        for (int j = 0; j < 6; ++j) t[j] = x[j] + a * k.dx[j];
        SOConeDet(vc, c, t.data(), d.data());
        EXPECT_GE(d[0], -kTol);
        EXPECT_GE(d[1], -kTol);
    }
    // A point outside its cone allows no step at all.
    const Vec out = {1, 2, 0, 2, 0, 0}, dOut = {5, 0, 0, 0, 0, 0};
    EXPECT_EQ(primalStep(out, dOut, tau), 0.0);
}

TEST_F(ConeSteps, NoConesGiveFullSteps)
{
    cones({});
    double ap = 0.0, ad = 0.0;
    coneStepLengths(vc, c, nullptr, nullptr, nullptr, nullptr, 0.9, 1.0, &ap, &ad);
    EXPECT_EQ(ap, 1.0);
    EXPECT_EQ(ad, 1.0);
}

// primal [x0 x1 | s0 | z0 z1 z2], multipliers [eq | ineq | cone 0 1 2].
TEST_F(ConeSteps, BarrierStepTakesTheConeBlocks)
{
    cones({3});
    BarrierWork w{};
    w.n = w.numX = w.numXPen = 2;
    w.numEq = 1;
    w.numSlacks = w.numS = 1;
    w.numCones = 1;
    w.numConeVars = 3;
    w.tau = 0.9;
    w.mu = 0.0;
    w.cones = &c;
    w.direct.combinedStep = w.alphaP = 1.0;
    const Vec x = {0, 0, 1, 5, 3, 0}, lambda = {0, 1, 1, 0, 0};
    // Primal cone (5, 3, 0) along (-2, 2, 0): 0.5; dual cone e along
    // (-0.5, 0, 2): 0.4; the slack and its multiplier do not move. The cone
    // blocks use the work's fraction 0.9, not the caller's tau.
    const Vec dx = {0, 0, 0, -2, 2, 0}, dl = {0, 0, -0.5, 0, 2};
    double a = 0.0, ap = 0.0, ad = 0.0;
    barrierStepLengths(vc, &w, x.data(), dx.data(), lambda.data(), dl.data(), &a, &ap, &ad, nullptr, nullptr, 1.0);
    EXPECT_NEAR(ap, 0.45, kTol);
    EXPECT_NEAR(ad, 0.36, kTol);
    EXPECT_NEAR(a, 0.36, kTol);
    // A slack that binds first keeps its own, shorter step.
    const Vec dxSlack = {0, 0, -10, -2, 2, 0};
    barrierStepLengths(vc, &w, x.data(), dxSlack.data(), lambda.data(), dl.data(), &a, &ap, &ad, nullptr, nullptr,
                       1.0);
    EXPECT_NEAR(ap, 0.1, kTol);
    // Without the cone record only slacks and bounds count.
    w.cones = nullptr;
    barrierStepLengths(vc, &w, x.data(), dx.data(), lambda.data(), dl.data(), &a, &ap, &ad, nullptr, nullptr, 1.0);
    EXPECT_EQ(ap, 1.0);
    EXPECT_EQ(ad, 1.0);
}

}  // namespace
