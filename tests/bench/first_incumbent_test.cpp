// The mixed-integer benchmark's record of a solver's incumbents against
// hand-worked sequences: the first one (its time and objective) and the
// node count when the incumbent first came within the relative gap 1e-4
// of the published optimum (of max(1, |optimum|)).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../bench/nl/first_incumbent.h"

namespace {

TEST(FirstIncumbent, FirstPointAndNodesToTheOptimum)
{
    struct Seen {
        double seconds, objective;
        int nodes;
    };
    struct Case {
        const char *what;
        double fStar;
        std::vector<Seen> seen;
        double firstSeconds, firstObjective;
        int nodesToOptimum;
    };
    const Case cases[] = {
        {"none", 5.0, {}, NAN, NAN, -1},
        {"the first is optimal", 5.0, {{0.5, 5.0, 0}}, 0.5, 5.0, 0},
        {"improving down to it", 5.0, {{0.1, 9.0, 1}, {0.2, 6.0, 4}, {0.3, 5.0, 9}}, 0.1, 9.0, 9},
        // 5.0004 is 8e-5 from 5 relative to 5: within; 5.001 is not.
        {"within the gap", 5.0, {{0.1, 5.001, 2}, {0.4, 5.0004, 6}}, 0.1, 5.001, 6},
        // Below |optimum| 1 the gap is absolute: 1e-4 around 0.
        {"small optimum", 0.0, {{0.1, 2e-4, 3}, {0.2, 5e-5, 8}}, 0.1, 2e-4, 8},
        {"maximising: climbing to it", -431.0, {{0.2, -400.0, 1}, {0.3, -431.0, 5}}, 0.2, -400.0, 5},
        {"never reached", 5.0, {{0.1, 7.0, 1}}, 0.1, 7.0, -1},
        {"no published optimum", NAN, {{0.1, 7.0, 1}}, 0.1, 7.0, -1},
        {"infinite objectives are no incumbent", 5.0, {{0.1, INFINITY, 1}, {0.2, 5.0, 2}}, 0.2, 5.0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nlbench::IncumbentWatch w;
        w.fStar = c.fStar;
        for (const Seen &s : c.seen) w.incumbentAt(s.seconds, s.objective, s.nodes);
        if (std::isnan(c.firstSeconds)) {
            EXPECT_TRUE(std::isnan(w.seen.seconds));
            EXPECT_TRUE(std::isnan(w.seen.objective));
        } else {
            EXPECT_EQ(w.seen.seconds, c.firstSeconds);
            EXPECT_EQ(w.seen.objective, c.firstObjective);
        }
        EXPECT_EQ(w.seen.nodesToOptimum, c.nodesToOptimum);
    }
}

TEST(FirstIncumbent, GapToThePublishedOptimum)
{
    EXPECT_DOUBLE_EQ(nlbench::gapToPublished(6.0, 5.0), 0.2);
    EXPECT_DOUBLE_EQ(nlbench::gapToPublished(-400.0, -431.0), 31.0 / 431.0);
    EXPECT_DOUBLE_EQ(nlbench::gapToPublished(0.5, 0.0), 0.5);
    EXPECT_TRUE(std::isnan(nlbench::gapToPublished(NAN, 5.0)));
    EXPECT_TRUE(std::isnan(nlbench::gapToPublished(5.0, NAN)));
}

}  // namespace
