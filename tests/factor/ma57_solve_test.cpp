// Solves of the MA57 form on factors from the library's own analysis: the
// dense and direct paths, several right-hand sides, the partial solves
// JOB 2, 3, 4 and the argument checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/context.h"
#include "linalg/blas_layer.h"
#include "ma57_test_system.h"

using namespace ma57test;

namespace {

// Takes the largest entrywise difference and divides it by the largest magnitude in a, or by 1 if
// that is smaller, so vectors near zero are compared absolutely. The first argument is the
// reference and sets the length: {4, 1} against {4, 3} gives 2 / 4 = 0.5.
double maxDiff(const std::vector<double> &a, const std::vector<double> &b)
{
    double d = 0, s = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::fabs(a[i] - b[i]));
        s = std::max(s, std::fabs(a[i]));
    }
    return d / std::max(s, 1.0);
}

std::vector<double> randomVector(size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(n);
    for (double &x : v) x = u(g);
    return v;
}

struct Problem {
    const char *name;
    Coo c;
};

std::vector<Problem> problems()
{
    Coo dense = toCoo(randomSymmetric(40, 1.0, 51));
    // The saddle matrices have 8 * 8 + 20 = 84 and 6 * 6 + 12 = 48 variables. Their constraint
    // rows have no diagonal entry, so these matrices are indefinite.
    return {
        {"grid saddle", gridSaddle(8, 20, 3, 52)},
        {"grid saddle, long rows", gridSaddle(6, 12, 10, 53)},
        {"dense indefinite", dense},
        {"random sparse", toCoo(randomSymmetric(60, 0.08, 54))},
    };
}

}  // namespace

// Factor from the analysis' forecasts, with the instance's own loops and with
// the platform BLAS bound: residual near machine precision and inertia equal
// to LAPACK's eigenvalue count.
TEST(Ma57Solve, AnalysedProblemsSolveWithBothBackends)
{
    for (int bound : {0, 1}) {
        // A new instance for each pass keeps the BLAS binding of one pass out of the other.
        Instance vc;
        if (bound) {
            vc->blasoption_used = 1;
            initBlasLapack(vc, &vc->blasoption_used, nullptr, &vc->blas_loaded, &vc->blas_lib);
        }
        for (const Problem &p : problems())
            for (hslint scaling : {0, 1}) {
                SCOPED_TRACE(testing::Message() << p.name << " bound " << bound << " scaling " << scaling);
                hslint lf = 0, li = 0;
                Factor f(p.c, analyseAmd(p.c, &lf, &li, scaling));
                // The Factor constructor loads the default controls, so the scaling choice already
                // given to the analysis has to be set again here.
                f.icntl[14] = scaling;
                f.icntl[10] = 4;  // several blocks per front
                f.size(lf, li);
                vc->s.ls_matrix_dim = static_cast<int32_t>(p.c.n);
                // If the forecast lengths prove too short, this enlarges the arrays and carries
                // on, so the INFO(1) tested next is that of the last round.
                f.factoriseGrowing(vc, p.c);
                ASSERT_EQ(f.info[0], 0);
                Dense m = toDense(p.c);
                // A symmetric factorisation L D L^T keeps the signs of the eigenvalues
                // (Sylvester's law), with or without symmetric scaling, so the two counts must
                // match exactly.
                EXPECT_EQ(f.info[23], inertia(m).neg);
                // The solve overwrites x, so b stays separate for the residual.
                std::vector<double> b = randomVector(p.c.n, 5), x = b;
                ASSERT_EQ(f.solve(vc, 1, x), 0);
                EXPECT_LT(residual(m, x, b), 1e-14);
            }
        if (bound) endBlasLapack(vc->blas_loaded, &vc->blas_lib);
    }
}

// Dense-path settings, several right-hand sides and the partial solves all
// agree with the plain solve; JOB outside 1..4 acts as its nearest end.
TEST(Ma57Solve, PathsRightHandSidesAndJobs)
{
    Instance vc;
    for (const Problem &p : problems())
        for (hslint scaling : {0, 1}) {
            SCOPED_TRACE(testing::Message() << p.name << " scaling " << scaling);
            hslint lf = 0, li = 0;
            Factor f(p.c, analyseAmd(p.c, &lf, &li, scaling));
            f.icntl[14] = scaling;
            f.size(lf, li);
            vc->s.ls_matrix_dim = static_cast<int32_t>(p.c.n);
            f.factoriseGrowing(vc, p.c);
            ASSERT_EQ(f.info[0], 0);
            const hslint n = p.c.n;
            const std::vector<double> b = randomVector(n, 9);
            std::vector<double> x1 = b;
            f.solve(vc, 1, x1);
            // The factors are reused and only the solve control changes, so a difference from x1
            // can come only from the path taken in the solve.
            for (hslint icntl13 : {hslint{0}, hslint{10}, n}) {
                f.icntl[12] = icntl13;
                std::vector<double> x = b;
                f.solve(vc, 1, x);
                EXPECT_LT(maxDiff(x1, x), 1e-12) << "ICNTL(13) " << icntl13;
                std::vector<double> y = b;
                // Each partial solve works on the result of the one before: L first, then D, then
                // L^T. Another order would not give the solution of A x = b.
                f.solve(vc, 2, y);
                f.solve(vc, 3, y);
                f.solve(vc, 4, y);
                EXPECT_LT(maxDiff(x1, y), 1e-12) << "JOB 2, 3, 4; ICNTL(13) " << icntl13;
                // Three columns at once, against one at a time.
                std::vector<double> many = randomVector(3 * n, 11), one = many;
                f.solve(vc, 1, many, 3);
                for (int j = 0; j < 3; ++j) {
                    // Columns lie n apart, as Factor::solve passes LRHS = n. With n = 48, column 2
                    // is entries 96 to 143.
                    std::vector<double> col(one.begin() + j * n, one.begin() + (j + 1) * n);
                    f.solve(vc, 1, col);
                    std::vector<double> got(many.begin() + j * n, many.begin() + (j + 1) * n);
                    EXPECT_LT(maxDiff(col, got), 1e-12) << "column " << j;
                }
                // Testing each stage alone also pins down the intermediate vectors, which the
                // chained solve above checks only through their final result.
                for (hslint job : {2, 3, 4}) {
                    std::vector<double> a = randomVector(3 * n, 12), s = a;
                    f.solve(vc, job, a, 3);
                    for (int j = 0; j < 3; ++j) {
                        std::vector<double> col(s.begin() + j * n, s.begin() + (j + 1) * n);
                        f.solve(vc, job, col);
                        std::vector<double> got(a.begin() + j * n, a.begin() + (j + 1) * n);
                        EXPECT_LT(maxDiff(col, got), 1e-12) << "JOB " << job;
                    }
                }
            }
            // The loop leaves ICNTL(13) at n. The next comparison with x1 is exact, and x1 was
            // solved under the default control, so the value set here must lead to the same
            // arithmetic.
            f.icntl[12] = 10;
            std::vector<double> x0 = b, x7 = b, x4 = b;
            f.solve(vc, 0, x0);
            EXPECT_EQ(x0, x1);
            f.solve(vc, 7, x7);
            f.solve(vc, 4, x4);
            EXPECT_EQ(x7, x4);
        }
}

// JOB 4 rebuilds the block positions whatever IWORK holds; JOB 1 leaves them
// there. JOB 3 on a 2x2 pivot applies the inverse block.
TEST(Ma57Solve, BlockPositionsAndTwoByTwoDiagonal)
{
    Instance vc;
    Coo c = gridSaddle(5, 6, 3, 61);
    hslint lf = 0, li = 0;
    Factor f(c, analyseAmd(c, &lf, &li));
    f.icntl[14] = 0;
    f.size(lf, li);
    vc->s.ls_matrix_dim = static_cast<int32_t>(c.n);
    f.factoriseGrowing(vc, c);
    ASSERT_EQ(f.info[0], 0);
    const hslint n = c.n;
    std::vector<double> b = randomVector(n, 3), x = b, y = b;
    // The routine is called directly because Factor::solve creates its own IWORK, while this test
    // has to fill it beforehand and read it afterwards.
    hslint job = 4, nrhs = 1, lf2 = static_cast<hslint>(f.fact.size()), li2 = static_cast<hslint>(f.ifact.size());
    std::vector<double> work(n);
    // No block can start at -77, so a solve that used the old contents would go astray.
    // Factor::solve passes zeros instead, and both results must be equal.
    std::vector<hslint> iw(n, -77), info(40);
    vrn_ma57cd_(&job, &n, f.fact.data(), &lf2, f.ifact.data(), &li2, &nrhs, x.data(), &n,
                work.data(), &n, iw.data(), f.icntl.data(), info.data(), vc);
    f.solve(vc, 4, y);
    EXPECT_EQ(x, y);
    // Here x is already a solved vector. Its values no longer matter, since only the positions
    // left in IWORK are tested.
    job = 1;
    std::fill(iw.begin(), iw.end(), -77);
    vrn_ma57cd_(&job, &n, f.fact.data(), &lf2, f.ifact.data(), &li2, &nrhs, x.data(), &n,
                work.data(), &n, iw.data(), f.icntl.data(), info.data(), vc);
    // Three header integers come first, the third being the block count, so the first block starts
    // at 4. A block holds its column count, one more integer and one index per column: a count of
    // 5 at position 4 puts the next block at 4 + 5 + 2 = 11.
    EXPECT_EQ(iw[0], 4);
    for (hslint bl = 1; bl < f.ifact[2]; ++bl) EXPECT_EQ(iw[bl], iw[bl - 1] + f.ifact[iw[bl - 1] - 1] + 2);

    // The matrix is [0 4; 4 0]. With a zero diagonal no 1x1 pivot is possible, so a single 2x2
    // pivot must be taken. Its inverse [0 1/4; 1/4 0] turns (1, 2) into (0.5, 0.25), exact in
    // binary.
    Coo two;
    two.n = 2;
    two.add(1, 2, 4.0);
    Factor g = factorised(vc, two);
    ASSERT_EQ(g.info[21], 1);
    std::vector<double> d{1.0, 2.0};
    g.solve(vc, 3, d);
    EXPECT_EQ(d, (std::vector<double>{0.5, 0.25}));
}

// Argument checks in their order; RHS untouched on failure.
TEST(Ma57Solve, ArgumentChecks)
{
    Instance vc;
    Coo c = toCoo(randomSymmetric(4, 1.0, 71));
    vc->s.ls_matrix_dim = 4;
    Factor f = factorised(vc, c);
    // Runs one solve with the given sizes and returns INFO(1) and INFO(2). The right-hand side is
    // filled with one known value, so any write before a failing check shows up.
    auto call = [&](hslint n, hslint nrhs, hslint lrhs, hslint lwork) {
        std::vector<double> rhs(16, 3.0), work(std::max<hslint>(lwork, 1));
        std::vector<hslint> iw(4), info(40);
        hslint job = 1, lf = static_cast<hslint>(f.fact.size()), li = static_cast<hslint>(f.ifact.size());
        vrn_ma57cd_(&job, &n, f.fact.data(), &lf, f.ifact.data(), &li, &nrhs, rhs.data(), &lrhs,
                    work.data(), &lwork, iw.data(), f.icntl.data(), info.data(), vc);
        EXPECT_TRUE(info[0] == 0 || rhs == std::vector<double>(16, 3.0));
        return std::make_pair(info[0], info[1]);
    };
    using P = std::pair<hslint, hslint>;
    EXPECT_EQ(call(0, 1, 4, 4), P(-1, 0));
    EXPECT_EQ(call(1, 0, 4, 4), P(-16, 0));
    EXPECT_EQ(call(4, 1, 3, 4), P(-11, 3));
    // The work array needs n * nrhs = 4 * 2 = 8 entries. INFO(2) reports that need, whereas the
    // checks above report the rejected value itself; the next call passes with exactly 8.
    EXPECT_EQ(call(4, 2, 4, 7), P(-17, 8));
    EXPECT_EQ(call(4, 2, 4, 8).first, 0);
}
