// Solve of the MA27 form: small systems solved by hand, the unpivoted part
// of a singular factor, and both addressing modes against LAPACK.
#include <gtest/gtest.h>

#include <cmath>

#include "factor_corpus.h"
#include "ma27_harness.h"

namespace fc = factor_corpus;
using ma27_test::Ma27Run;

TEST(Ma27Solve, HandWorkedSystems)
{
    struct Case {
        const char *what;
        hslint n;
        std::vector<int32_t> rows, cols;
        std::vector<double> vals;
        std::vector<double> b, x;
    };
    const Case cases[] = {
        {"1x1", 1, {1}, {1}, {4.0}, {2.0}, {0.5}},
        {"swap", 2, {1}, {2}, {1.0}, {3.0, 7.0}, {7.0, 3.0}},
        // Rank 1: variable 2 is pivoted, variable 1 keeps its forward value
        // b1 - b2; then x2 = b2 - (b1 - b2).
        {"singular", 2, {1, 2, 2}, {1, 1, 2}, {1, 1, 1}, {1.0, 2.0}, {-1.0, 3.0}},
        // No pivot at all: the solution is zero.
        {"zero matrix", 2, {}, {}, {}, {5.0, 6.0}, {0.0, 0.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ma27Run r;
        r.setMatrix(c.n, c.rows, c.cols, c.vals);
        r.analyse();
        r.factorise();
        ASSERT_GE(r.info[0], 0);
        r.info[0] = -99;
        std::vector<double> x = r.solve(c.b);
        EXPECT_EQ(r.info[0], 0);
        ASSERT_EQ(x.size(), c.x.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], c.x[i], 1e-15) << i;
    }
}

TEST(Ma27Solve, BothAddressingModesGiveLapacksSolution)
{
    const fc::SymCoo mats[] = {fc::denseRandom(25, 19), fc::gridSaddle(5, 5, 5, 18),
                               fc::zeroDiagonal(64, 14), fc::kkt(80, 40, 6, 4, 0, true)};
    for (const fc::SymCoo &a : mats) {
        SCOPED_TRACE(a.name);
        std::vector<double> xt = fc::knownSolution(a.n), b = fc::multiply(a, xt), ref;
        ASSERT_TRUE(fc::lapackSolve(a, b, ref));
        Ma27Run r;
        r.setMatrix(a);
        r.analyse();
        r.factorise();
        ASSERT_EQ(r.info[0], 0);
        ASSERT_GE(r.maxfrt, 10);  // some block is large enough to be gathered
        std::vector<double> byDefault = r.solve(b);
        for (hslint threshold : {hslint{1}, r.icntl[3]}) {
            for (int k = 5; k < 25; ++k)
                r.icntl[k] = threshold;
            std::vector<double> x = r.solve(b);
            for (int i = 0; i < a.n; ++i) {
                EXPECT_NEAR(x[i], ref[i], 1e-9 * (1.0 + std::fabs(ref[i])));
                EXPECT_NEAR(x[i], byDefault[i], 1e-12 * (1.0 + std::fabs(ref[i])));
            }
        }
    }
}
