// Start points of the solve driver's multistart against the window rules
// worked by hand, with the random numbers replayed by an independent copy
// of the generator's recurrence.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "solve/msdrv.h"
#include "solve/msdrv_fixture.h"

namespace {

using vrtest::MsInstance;
using vrtest::NlpProblem;

// x := (31415821 x + 1) mod 10^8, u = x / 10^8, in 64-bit arithmetic.
struct Replay {
    // The product can reach about 3.1e15, which needs the 64-bit type; the state itself stays
    // below 10^8.
    uint64_t state;
    double next()
    {
        // Steps first and returns afterwards, so the seed itself is not handed out. Seed 12345
        // gives 387828310246, hence state 28310246 and u = 0.28310246. The result lies in [0, 1).
        state = (state * 31415821ull + 1ull) % 100000000ull;
        return static_cast<double>(state) / 1e8;
    }
};

NlpProblem withBounds(std::vector<double> lo, std::vector<double> up)
{
    // The size is read before lo is moved away. Both vectors need the same length, one entry for
    // each variable.
    NlpProblem p = vrtest::bowl(static_cast<int>(lo.size()));
    p.xLo = std::move(lo);
    p.xUp = std::move(up);
    for (size_t j = 0; j < p.x0.size(); ++j) p.x0[j] = 0.0;
    return p;
}

// Couples a prepared instance with the multistart data that generateNewStartPoint reads. Tests
// change options or winner data after construction and then call draw().
struct Sampler {
    MsInstance inst;
    MultiStartData ms;
    explicit Sampler(const NlpProblem &p, std::vector<double> centre) : inst(p)
    {
        inst.prepare();
        ms.x_start = std::move(centre);
        ms.winner.x.assign(ms.x_start.size(), 0.0);
        // Half of this, (20 + 1) / 2 = 10 in integer division, is the number of failures that must
        // be exceeded before the neighbourhood mode can start.
        ms.max_eval_failures = 20;
    }
    // The state is advanced in place, so successive calls continue one random sequence, which a
    // Replay with the same seed can follow.
    std::vector<double> draw(uint32_t &state, int failures = 0)
    {
        // A coordinate left unwritten would keep -999 and fail a check such as x >= 0.
        std::vector<double> x(ms.x_start.size(), -999.0);
        generateNewStartPoint(inst.vc(), &ms, failures, &state, x.data());
        return x;
    }
};

constexpr double kInf = 1e20;

TEST(MsStartPoint, NormalModeWindowsByTheirRules)
{
    struct Case {
        const char *what;
        double lo, up, centre, startptrange;
        double (*expected)(double u, double c);
    };
    // With u = 0.28310246 the first case gives 2.8310246 and the free one -216.89754. Range 4
    // about centre 5 is the window [3, 7); range 12 would be [-1, 11), which covers the bounds, so
    // they become the window. About centre -3 the window [-5, -1) lies wholly below 0, and every
    // draw ends on the bound.
    const Case cases[] = {
        {"finite bounds, uniform", 0.0, 10.0, 3.0, 1e20, [](double u, double) { return 10.0 * u; }},
        {"lower bound only, window 10 below and 1000 above", 0.0, kInf, 5.0, 1e20,
         [](double u, double c) { return u < 0.5 ? c + (u - 0.5) * 10.0 : c + (u - 0.5) * 1000.0; }},
        {"free, window 1000", -kInf, kInf, 0.0, 1e20, [](double u, double c) { return c + (u - 0.5) * 1000.0; }},
        {"startptrange 4 inside [0, 10]", 0.0, 10.0, 5.0, 4.0, [](double u, double c) { return c + (u - 0.5) * 4.0; }},
        {"startptrange 12 covers [0, 10]", 0.0, 10.0, 5.0, 12.0, [](double u, double) { return 10.0 * u; }},
        {"centre below the lower bound: clamped", 0.0, 10.0, -3.0, 4.0, [](double, double) { return 0.0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sampler s(withBounds({c.lo}, {c.up}), {c.centre});
        s.inst.vc()->opt.ms_startptrange = c.startptrange;
        uint32_t state = 12345;
        // Same seed as the sampler's state. One free variable uses one number per point, so both
        // sequences stay in step.
        Replay replay{12345};
        for (int k = 0; k < 200; ++k) {
            const double u = replay.next();
            const std::vector<double> x = s.draw(state);
            EXPECT_NEAR(x[0], c.expected(u, c.centre), 1e-9) << "u = " << u;
            EXPECT_GE(x[0], c.lo);
            EXPECT_LE(x[0], c.up);
        }
    }
}

TEST(MsStartPoint, HalfWindowsStayOnTheirSideOfTheCentre)
{
    Sampler s(withBounds({0.0}, {kInf}), {5.0});
    uint32_t state = 7;
    for (int k = 0; k < 500; ++k) {
        const double x = s.draw(state)[0];
        EXPECT_GE(x, 0.0);
        // The upper half window reaches 5 + 0.5 * 1000 = 505, and u < 1 keeps that end out. The
        // lower half ends at 5 - 0.5 * 10 = 0, right on the bound.
        EXPECT_LT(x, 505.0);
    }
    Sampler f(withBounds({-kInf}, {kInf}), {0.0});
    for (int k = 0; k < 500; ++k) {
        const double x = f.draw(state)[0];
        EXPECT_GE(x, -500.0);
        EXPECT_LT(x, 500.0);
    }
}

TEST(MsStartPoint, FixedVariableConsumesNoDrawOfTheOthers)
{
    Sampler with(withBounds({0.0, 2.0, -1.0}, {10.0, 2.0, 1.0}), {1.0, 2.0, 0.0});
    Sampler without(withBounds({0.0, -1.0}, {10.0, 1.0}), {1.0, 0.0});
    // Equal seeds: if the fixed variable used up a number, x[2] would get the third one while y[1]
    // gets the second, and all later points would shift too.
    uint32_t a = 99, b = 99;
    for (int k = 0; k < 50; ++k) {
        const std::vector<double> x = with.draw(a);
        const std::vector<double> y = without.draw(b);
        EXPECT_EQ(x[1], 2.0);
        EXPECT_EQ(x[0], y[0]);
        EXPECT_EQ(x[2], y[1]);
    }
}

TEST(MsStartPoint, InfiniteOrInvertedBoundsGiveClampedNumbers)
{
    // The difference of two such bounds overflows to infinity, so a window computed from it
    // without care would give infinite or NaN coordinates.
    const double big = DBL_MAX;
    Sampler s(withBounds({1.0, -big, -big, 3.0}, {5.0, big, 0.0, big}), {0.0, 0.0, 0.0, 0.0});
    VR_context *vc = s.inst.vc();
    vc->opt.ms_startptrange = 7.0;
    // Inverted bounds, which the interface refuses, placed behind its back.
    for (double *lo : {vc->app_xLoBnds, vc->app_xLoTight})
        if (lo != nullptr) lo[0] = 5.0;
    for (double *up : {vc->app_xUpBnds, vc->app_xUpTight})
        if (up != nullptr) up[0] = 1.0;
    uint32_t state = 4242;
    for (int k = 0; k < 100; ++k) {
        const std::vector<double> x = s.draw(state);
        for (double v : x) EXPECT_TRUE(std::isfinite(v));
        // Bounds [5, 1] within the range: l + u (h - l) lies in (1, 5].
        EXPECT_GT(x[0], 1.0);
        EXPECT_LE(x[0], 5.0);
        EXPECT_LE(x[2], 0.0);
        // The centre 0 lies below this variable's lower bound 3, yet the bound must hold.
        EXPECT_GE(x[3], 3.0);
    }
}

// [0, 10], centre 5, a feasible solve at 4 known, free-running numbering.
struct AfterAFeasibleSolve : Sampler {
    AfterAFeasibleSolve() : Sampler(withBounds({0.0}, {10.0}), {5.0})
    {
        inst.vc()->opt.ms_deterministic = VR_MSDETERMINISTIC_NO;
        ms.num_feasible = 1;
        // Differs from the centre 5, so a point drawn around the wrong one of the two would be
        // noticed.
        ms.winner.x = {4.0};
    }
};

TEST(MsStartPoint, NeighbourhoodModeShrinksWithTheFailures)
{
    struct Case {
        int failures;
        double scale;
    };
    // The scales fit 1 - (failures - 10) / 10 with a floor of 0.2: 11 gives 0.9, 18 gives 0.2, and
    // 19 would give 0.1 but stays at 0.2.
    for (const Case c : {Case{11, 0.9}, Case{18, 0.2}, Case{19, 0.2}}) {
        SCOPED_TRACE(c.failures);
        AfterAFeasibleSolve s;
        uint32_t state = 31;
        Replay replay{31};
        for (int k = 0; k < 50; ++k) {
            const double u = replay.next();
            const double x = s.draw(state, c.failures)[0];
            // The window is centred on the winner, and u enters with the opposite sign to normal
            // mode. Seed 31 gives u = 0.73890452 first, so scale 0.9 yields 4 - 0.23890452 * 9 =
            // 1.84985932. That window is (-0.5, 8.5], hence the clamping below.
            const double free = 4.0 + (0.5 - u) * c.scale * 10.0;
            EXPECT_NEAR(x, std::min(10.0, std::max(0.0, free)), 1e-12);
        }
    }
    // Ten failures of twenty, (20 + 1) / 2 = 10 not exceeded: normal mode.
    AfterAFeasibleSolve s;
    uint32_t state = 31;
    Replay replay{31};
    EXPECT_NEAR(s.draw(state, 10)[0], 10.0 * replay.next(), 1e-12);
    // A deterministic run never samples the neighbourhood.
    s.inst.vc()->opt.ms_deterministic = VR_MSDETERMINISTIC_YES;
    EXPECT_NEAR(s.draw(state, 18)[0], 10.0 * replay.next(), 1e-12);
}

// A mixed-integer problem: drawn points are moved into the bounds and
// their integer variables rounded, after the initial-point routine.
TEST(MsStartPoint, MixedIntegerPointsAreRoundedIntoTheBounds)
{
    Sampler s(withBounds({-3.0, 0.0}, {3.0, 10.0}), {0.0, 5.0});
    VR_context *vc = s.inst.vc();
    int32_t types[2] = {1, 0};
    int32_t *kept = vc->var_types;
    vc->var_types = types;
    vc->is_mip = 1;
    uint32_t state = 5;
    Replay replay{5};
    for (int k = 0; k < 100; ++k) {
        const double u0 = replay.next(), u1 = replay.next();
        const std::vector<double> x = s.draw(state);
        // The first number from seed 5 is 0.57079106, so x0 = 0.42474636 and the integer variable
        // becomes 0. The bounds -3 and 3 are integers themselves, so rounding cannot leave them.
        const double x0 = -3.0 + 6.0 * u0;
        // The nearer integer, a tie going down.
        const double nearer = std::ceil(x0) - x0 < x0 - std::floor(x0) ? std::ceil(x0) : std::floor(x0);
        EXPECT_EQ(x[0], nearer) << x0;
        EXPECT_NEAR(x[1], 10.0 * u1, 1e-12);
    }
    // The local array dies before s does, so the context must get its own pointer back before the
    // instance is torn down.
    vc->var_types = kept;
    vc->is_mip = 0;
}

}  // namespace
