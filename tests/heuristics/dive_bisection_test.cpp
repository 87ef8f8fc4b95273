// The bisection of dichotomic rounding on scripted feasibility oracles:
// which rounded points it hands to the fixed-integer solve, in which order,
// and where it stops. Every sequence is worked out by hand from the two
// threshold roundings (a variable within t of an integer goes there, the
// others up or down).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/gub_problem.h"
#include "core/context.h"
#include "heuristics/dive_bisection.h"

namespace {

using Point = std::vector<double>;

struct Case {
    const char *name;
    std::vector<int> types;  // binaries in [0, 1], integers in [-10, 10]
    Point x0;
    int direction;
    std::function<bool(const Point &)> feasible;
    std::vector<Point> probed;  // the points solved, in order
};

double sum(const Point &p)
{
    double s = 0;
    for (double v : p) s += v;
    return s;
}

TEST(DichotomicBisection, ProbesOnScriptedOracles)
{
    const Case cases[] = {
        // Threshold 0 rounds both up; infeasible: one solve, nothing more.
        {"an infeasible threshold-0 point ends at once",
         {2, 2},
         {0.3, 0.7},
         vorano::kDichotomicUp,
         [](const Point &) { return false; },
         {{1, 1}}},
        // Both ends feasible: exactly the two solves of 0 and 0.5.
        {"both ends feasible: two solves",
         {2, 2},
         {0.3, 0.7},
         vorano::kDichotomicUp,
         [](const Point &) { return true; },
         {{1, 1}, {0, 1}}},
        // (1, 1) feasible, (0, 1) not: every midpoint rounds to one of the
        // two (below 0.3 to (1, 1), from 0.3 on to (0, 1)), so the ends
        // close in on 0.3 without another solve until the midpoint equals
        // an end.
        {"0.3 and 0.7 close in on 0.3",
         {2, 2},
         {0.3, 0.7},
         vorano::kDichotomicUp,
         [](const Point &p) {
             return p == Point{1, 1};
         },
         {{1, 1}, {0, 1}}},
        // At 0.2 and 0.4 the midpoint 0.25 gives (0, 1), a third point:
        // solved, feasible, so lo = 0.25; later midpoints give (0, 1) or
        // (0, 0) again.
        {"a midpoint that is a new point is solved",
         {2, 2},
         {0.2, 0.4},
         vorano::kDichotomicUp,
         [](const Point &p) { return sum(p) >= 1; },
         {{1, 1}, {0, 0}, {0, 1}}},
        // The same with the midpoint infeasible: hi = 0.25, P_hi = (0, 1);
        // then 0.125 gives (1, 1) again and so on up to 0.2.
        {"an infeasible midpoint moves the upper end",
         {2, 2},
         {0.2, 0.4},
         vorano::kDichotomicUp,
         [](const Point &p) { return sum(p) >= 2; },
         {{1, 1}, {0, 0}, {0, 1}}},
        // Down: threshold 0 floors, 0.5 rounds to nearest.
        {"down: floor first, then nearest",
         {1, 1},
         {2.6, -1.2},
         vorano::kDichotomicDown,
         [](const Point &p) { return p[0] == 2; },
         {{2, -2}, {3, -1}, {2, -1}}},
        // Any direction other than up rounds down.
        {"direction 7 rounds down", {1}, {2.6}, 7, [](const Point &) { return false; }, {{2}}},
        // Integral values give the same point at both ends: solved twice.
        {"an integral point is solved at both ends",
         {1, 2},
         {3.0 + 1e-10, 1.0},
         vorano::kDichotomicUp,
         [](const Point &) { return false; },
         {{3, 1}}},
        {"an integral feasible point is solved at both ends",
         {1, 2},
         {3.0 + 1e-10, 1.0},
         vorano::kDichotomicUp,
         [](const Point &) { return true; },
         {{3, 1}, {3, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VR_context *vc = vrtest::linearRowsInstance(c.types, {});
        std::vector<Point> probed;
        const long long probes = vorano::dichotomic_search(vc, c.x0.data(), c.direction, [&](const Point &p) {
            probed.push_back(p);
            return c.feasible(p);
        });
        EXPECT_EQ(probed, c.probed);
        EXPECT_EQ(probes, static_cast<long long>(c.probed.size()));
        VR_free(&vc);
    }
}

}  // namespace
