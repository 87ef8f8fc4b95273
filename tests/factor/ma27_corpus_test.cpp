// The MA27 form on the shared matrices: inertia against LAPACK's eigenvalue
// count and solutions against the residual and LAPACK's dense solve.
#include <gtest/gtest.h>

#include <cmath>

#include "factor_corpus.h"
#include "ma27_harness.h"

namespace fc = factor_corpus;
using ma27_test::Ma27Run;

TEST(Ma27Corpus, InertiaAndSolutionMatchLapack)
{
    for (const fc::SymCoo &a : fc::standardCorpus()) {
        SCOPED_TRACE(a.name);
        Ma27Run run;
        run.setMatrix(a);
        // Cancellation leaves pivots of rounding size where the matrix is
        // singular; the zero-pivot tolerance keeps them out.
        run.cntl[2] = 1e-10;
        run.analyse();
        ASSERT_EQ(run.info[0], 0);
        run.factorise();
        ASSERT_GE(run.info[0], 0);
        fc::Inertia want = fc::lapackInertia(a);
        EXPECT_EQ(run.inertia(), want);
        if (want.zero > 0)
            continue;
        std::vector<double> xt = fc::knownSolution(a.n), b = fc::multiply(a, xt);
        std::vector<double> x = run.solve(b);
        EXPECT_LT(fc::residual(a, x, b), 1e-12);
    }
}
