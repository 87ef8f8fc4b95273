// The shared matrices are what they claim to be, checked by independent
// arguments: a saddle point with positive definite H and A of rank r has
// inertia (nh, r, m - r); a strictly diagonally dominant matrix has the
// inertia of its diagonal; copies of variables leave the rank unchanged.
#include <gtest/gtest.h>

#include <cmath>

#include "factor_corpus.h"

namespace fc = factor_corpus;

TEST(FactorCorpus, KnownInertiaByConstruction)
{
    struct Case {
        fc::SymCoo a;
        fc::Inertia want;
    };
    const Case cases[] = {
        {fc::kkt(30, 12, 5), {30, 12, 0}},
        {fc::kkt(50, 20, 7, 3, 3), {50, 17, 3}},
        {fc::kkt(40, 25, 8, 2, 5, true), {40, 20, 5}},
        {fc::gridSaddle(8, 8, 1, 16), {64, 16, 0}},
        {fc::gridSaddle(5, 5, 5, 18), {125, 27, 0}},
        {fc::zeroDiagonal(64, 14), {32, 32, 0}},
        {fc::scrambled(fc::kkt(60, 30, 20), 21), {60, 30, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fc::lapackInertia(c.a), c.want) << c.a.name;
}

TEST(FactorCorpus, DominantMatrixHasInertiaOfItsDiagonal)
{
    fc::SymCoo a = fc::randomIndefinite(200, 5, 4, true);
    fc::Inertia diag;
    for (int k = 0; k < a.ne(); ++k)
        if (a.row[k] == a.col[k])
            (a.val[k] > 0 ? diag.pos : diag.neg)++;
    EXPECT_EQ(fc::lapackInertia(a), diag);
    EXPECT_GT(diag.pos, 0);
    EXPECT_GT(diag.neg, 0);
}

TEST(FactorCorpus, SingularAndNonsingularAreWellSeparated)
{
    // Every nonzero eigenvalue sits far above the zero tolerance, so that a
    // factorisation's count cannot depend on where it draws the line.
    for (const fc::SymCoo &a : fc::standardCorpus()) {
        std::vector<double> w = fc::lapackEigenvalues(a);
        double big = 0.0;
        for (double e : w)
            big = std::max(big, std::fabs(e));
        for (double e : w)
            EXPECT_TRUE(std::fabs(e) <= 1e-12 * big || std::fabs(e) >= 1e-6 * big)
                << a.name << " eigenvalue " << e << " of " << big;
    }
    EXPECT_EQ(fc::lapackInertia(fc::singular(90, 4, 10)).zero, 4);
}

TEST(FactorCorpus, ScrambledMatrixIsTheSameMatrix)
{
    fc::SymCoo a = fc::zeroAndTinyPivots(50, 11);
    EXPECT_EQ(fc::dense(a), fc::dense(fc::scrambled(a, 3)));
}

TEST(FactorCorpus, SolveAndResidualAgree)
{
    fc::SymCoo a = fc::zeroAndTinyPivots(150, 12);
    std::vector<double> xt = fc::knownSolution(a.n), b = fc::multiply(a, xt), x;
    ASSERT_TRUE(fc::lapackSolve(a, b, x));
    EXPECT_LT(fc::residual(a, x, b), 1e-14);
    for (int i = 0; i < a.n; ++i)
        EXPECT_NEAR(x[i], xt[i], 1e-10);
    x[3] += 1.0;
    EXPECT_GT(fc::residual(a, x, b), 1e-3);
}
