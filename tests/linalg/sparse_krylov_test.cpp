// MINRES and symmetric QMR on small systems with known solutions.
#include <gtest/gtest.h>

#include <cmath>

#include "linalg/sparse_krylov.h"
#include "sparse_test_util.h"

using namespace sparse_test;

namespace {

// Runs two iterative solvers, MINRES and symmetric QMR, on systems of at most four unknowns whose
// answers are known. Most right sides are made by multiplying a dense matrix by a chosen solution,
// and the solver must recover that solution. The dense matrix is converted by upperTriplets for
// minres_ and by fullCsr for sqmr_solve. Other tests force the stop codes, such as a zero right
// side, an iteration limit and a breakdown. SQMR reads its settings from an SqmrControl and writes
// its counts and norms back there, so each run sets up a new one.
class SparseKrylov : public InstanceFixture {};

// Symmetric test matrices as dense arrays; MINRES gets the upper triangle in
// triplets, SQMR the whole matrix in compressed rows.
const Dense kSpd = {{4, 1, 0, 0}, {1, 3, 1, 0}, {0, 1, 2, 0.5}, {0, 0, 0.5, 1}};
// The leading 2 by 2 block has determinant 1 * (-1) - 2 * 2 = -5, so the matrix has eigenvalues of
// both signs.
const Dense kIndefinite = {{1, 2, 0, 0}, {2, -1, 1, 0}, {0, 1, -3, 1}, {0, 0, 1, 2}};

Coo upperTriplets(const Dense &d)
{
    Coo c;
    c.m = c.n = static_cast<int>(d.size());
    // Starting at the diagonal stores each symmetric pair once, as minres_ expects.
    for (int i = 0; i < c.m; i++)
        for (int j = i; j < c.n; j++)
            if (d[i][j] != 0.0)
                c.add(i, j, d[i][j]);
    return c;
}

// The codes start at -99 so that one the solver never sets stands out from a real stop code.
struct MinresRun {
    std::vector<double> x;
    int rc = 0, istop = -99, itn = -99;
    double Anorm = 0, Acond = 0, rnorm = 0, ynorm = 0;
};

MinresRun runMinres(VR_context *vc, const Dense &h, const std::vector<double> &b0, double shift = 0.0,
                    int itnlim = 100, double rtol = 1e-12, int checkA = 1, int precon = 0)
{
    Coo t = upperTriplets(h);
    int n = static_cast<int>(h.size());
    // b is a copy because the solver gets a writable pointer. The other vectors are work space of
    // length n.
    std::vector<double> b = b0, r1(n), r2(n), v(n), w(n), w1(n), w2(n), y(n);
    MinresRun run;
    // The start value 42 is not a guess for the solver: tests that expect zeros in x rely on it to
    // show that x was written.
    run.x.assign(n, 42.0);
    int64_t nnz = t.nnz();
    // Scalars go by address as well, which is why constants such as the shift are passed as named
    // variables.
    run.rc = minres_(&n, b.data(), r1.data(), r2.data(), v.data(), w.data(), w1.data(), w2.data(),
                     run.x.data(), y.data(), &nnz, t.v.data(), t.r.data(), t.c.data(), nullptr, nullptr,
                     nullptr, nullptr, &checkA, &precon, &shift, nullptr, &itnlim, &rtol, &run.istop,
                     &run.itn, &run.Anorm, &run.Acond, &run.rnorm, &run.ynorm, vc);
    return run;
}

// Whole matrix in compressed rows.
struct FullCsr {
    std::vector<int64_t> start;
    std::vector<int32_t> cols;
    std::vector<double> vals;
};

FullCsr fullCsr(const Dense &d)
{
    FullCsr c;
    c.start.push_back(0);
    for (size_t i = 0; i < d.size(); i++) {
        for (size_t j = 0; j < d.size(); j++)
            if (d[i][j] != 0.0) {
                c.cols.push_back(static_cast<int32_t>(j));
                c.vals.push_back(d[i][j]);
            }
        // Closes row i after its last entry; a row without entries repeats the previous offset.
        c.start.push_back(static_cast<int64_t>(c.vals.size()));
    }
    return c;
}

// Computes the 2-norm of b - A x from the dense matrix, independent of the norms that the solver
// reports.
double residualNorm(const Dense &a, const std::vector<double> &x, const std::vector<double> &b)
{
    const std::vector<double> ax = matvec(a, x);
    double s = 0;
    for (size_t i = 0; i < b.size(); i++)
        s += (b[i] - ax[i]) * (b[i] - ax[i]);
    return std::sqrt(s);
}

}  // namespace

TEST_F(SparseKrylov, MinresSolvesDefiniteAndIndefiniteSystems)
{
    const std::vector<double> xTrue = {1, -2, 0.5, 3};
    for (const Dense *a : {&kSpd, &kIndefinite}) {
        const std::vector<double> b = matvec(*a, xTrue);
        const MinresRun run = runMinres(vc, *a, b);
        EXPECT_EQ(run.rc, 0);
        // Either code counts as convergence here, so the test does not depend on which criterion
        // is met first.
        EXPECT_TRUE(run.istop == 1 || run.istop == 2) << run.istop;
        expectNear(run.x, xTrue, 1e-9);
        EXPECT_GT(run.Anorm, 0.0);
        EXPECT_GE(run.Acond, 1.0);
    }
    // With a shift: (H - 2 I) x = b.
    Dense shifted = kSpd;
    // The diagonal becomes 2, 1, 0, -1, so the shifted system is indefinite although kSpd is
    // definite.
    for (int i = 0; i < 4; i++)
        shifted[i][i] -= 2.0;
    // The solver gets the unshifted matrix and the shift 2 apart, while the right side is built
    // from the shifted matrix.
    const MinresRun run = runMinres(vc, kSpd, matvec(shifted, xTrue), 2.0);
    expectNear(run.x, xTrue, 1e-9);
}

TEST_F(SparseKrylov, MinresStopCodes)
{
    {  // b = 0
        const MinresRun run = runMinres(vc, kSpd, {0, 0, 0, 0});
        EXPECT_EQ(run.istop, 0);
        EXPECT_EQ(run.itn, 0);
        EXPECT_EQ(run.x, (std::vector<double>{0, 0, 0, 0}));
    }
    {  // b an eigenvector (eigenvalue 5 of a diagonal block)
        const Dense d = {{5, 0, 0}, {0, 2, 0}, {0, 0, 1}};
        // The right side is an eigenvector for the eigenvalue 5, so the solution is 0.5 / 5 = 0.1
        // in the first component and 0 elsewhere.
        const MinresRun run = runMinres(vc, d, {0.5, 0, 0});
        EXPECT_EQ(run.istop, -1);
        EXPECT_EQ(run.itn, 2);
        expectNear(run.x, {0.1, 0, 0}, 1e-15);
    }
    {  // iteration limit 1
        const MinresRun run = runMinres(vc, kSpd, {1, 2, 3, 4}, 0.0, 1);
        EXPECT_EQ(run.istop, 5);
        // The reported count is one above the limit of 1, so a caller must not read it as bounded
        // by itnlim.
        EXPECT_EQ(run.itn, 2);
    }
}

// An unsupported preconditioner is a returned status: the process goes on and
// the message reaches the instance's output.
TEST_F(SparseKrylov, MinresRefusesAPreconditioner)
{
    const MinresRun run = runMinres(vc, kSpd, {1, 2, 3, 4}, 0.0, 100, 1e-12, 0, 1);
    EXPECT_EQ(run.rc, -521);
    EXPECT_EQ(run.istop, 0);
    // The refusal still clears x, which runMinres had filled with 42.
    EXPECT_EQ(run.x, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(out, "MINRES Preconditioner not implemented yet!\n");
}

TEST_F(SparseKrylov, SqmrSolvesDefiniteAndIndefiniteSystems)
{
    const std::vector<double> xTrue = {1, -2, 0.5, 3};
    for (const Dense *a : {&kSpd, &kIndefinite}) {
        // The two signs select different behaviour: with a negative tolerance ctl.rnorm stays 0,
        // and with a positive one it holds a norm below that tolerance.
        for (double rnormTol : {-1e-6, 1e-10}) {
            const FullCsr c = fullCsr(*a);
            const std::vector<double> b = matvec(*a, xTrue);
            // Zeroed first because sqmr_set_defaults leaves fields such as iter untouched.
            SqmrControl ctl{};
            sqmr_set_defaults(&ctl);
            ctl.rnorm_tol = rnormTol;
            ctl.tnorm_tol = 1e-12;
            // x is both the starting point and the result, so it must be set before the call.
            std::vector<double> x(4, 0.0);
            EXPECT_EQ(sqmr_solve(vc, &ctl, 4, c.vals.data(), c.cols.data(), c.start.data(), b.data(),
                                 x.data()),
                      0);
            EXPECT_LT(residualNorm(*a, x, b), 1e-8);
            expectNear(x, xTrue, 1e-8);
            EXPECT_GT(ctl.iter, 0);
            if (rnormTol > 0) {
                EXPECT_LT(ctl.rnorm, rnormTol);
            } else {
                EXPECT_EQ(ctl.rnorm, 0.0);
            }
        }
    }
}

TEST_F(SparseKrylov, SqmrStopCodes)
{
    const FullCsr c = fullCsr(kSpd);
    const std::vector<double> b = {1, 2, 3, 4};
    {  // start point within the tolerance: no iteration, both norms the initial one
        SqmrControl ctl{};
        sqmr_set_defaults(&ctl);
        // The first residual is b itself, with norm sqrt(1 + 4 + 9 + 16), about 5.48. That is
        // already below 10, so x stays at its start.
        ctl.tnorm_tol = 10.0;
        std::vector<double> x(4, 0.0);
        EXPECT_EQ(sqmr_solve(vc, &ctl, 4, c.vals.data(), c.cols.data(), c.start.data(), b.data(),
                             x.data()),
                  0);
        EXPECT_EQ(ctl.iter, 0);
        EXPECT_DOUBLE_EQ(ctl.tnorm, std::sqrt(30.0));
        EXPECT_EQ(ctl.rnorm, ctl.tnorm);
        EXPECT_EQ(x, (std::vector<double>{0, 0, 0, 0}));
    }
    {  // max_iter 0: one iteration, then the limit
        SqmrControl ctl{};
        sqmr_set_defaults(&ctl);
        // The limit does not prevent the first step: iter ends at 1 and the return code is -1.
        ctl.max_iter = 0;
        std::vector<double> x(4, 0.0);
        EXPECT_EQ(sqmr_solve(vc, &ctl, 4, c.vals.data(), c.cols.data(), c.start.data(), b.data(),
                             x.data()),
                  -1);
        EXPECT_EQ(ctl.iter, 1);
        EXPECT_EQ(ctl.rnorm, 0.0);
        EXPECT_GT(ctl.tnorm, 0.0);
    }
    {  // sigma breakdown: q^T A q = 0 for q = b on [[0, 1], [1, 0]]
        const FullCsr s = fullCsr({{0, 1}, {1, 0}});
        SqmrControl ctl{};
        sqmr_set_defaults(&ctl);
        ctl.print_level = 1;
        // A times (1, 0) is (0, 1), whose product with (1, 0) is 0, below the default sigma_tiny
        // of 1e-20. A restart from the same x meets the same zero again.
        const std::vector<double> b2 = {1, 0};
        std::vector<double> x(2, 0.0);
        EXPECT_EQ(sqmr_solve(vc, &ctl, 2, s.vals.data(), s.cols.data(), s.start.data(), b2.data(),
                             x.data()),
                  -10);
        // Equals the default max_sigma_restarts, so the solver gives up with -10 at the third
        // breakdown.
        EXPECT_EQ(ctl.sigma_breakdowns, 3);
        EXPECT_EQ(ctl.rho_breakdowns, 0);
        EXPECT_EQ(ctl.iter, 3);
        EXPECT_NE(out.find("SQMR: sigma = 0.000000e+00 below sigma_tiny = 1.000000e-20\n"),
                  std::string::npos);
    }
}

TEST_F(SparseKrylov, SqmrDefaults)
{
    SqmrControl ctl{};
    // 17 is no default; finding it unchanged at the end shows that the setter fills the settings
    // and leaves this result field alone.
    ctl.iter = 17;
    sqmr_set_defaults(&ctl);
    EXPECT_EQ(ctl.print_level, 0);
    EXPECT_EQ(ctl.max_iter, 1000);
    EXPECT_EQ(ctl.rnorm_tol, -1e-6);
    EXPECT_EQ(ctl.tnorm_tol, 1e-6);
    EXPECT_EQ(ctl.sigma_tiny, 1e-20);
    EXPECT_EQ(ctl.rho_tiny, 1e-20);
    EXPECT_EQ(ctl.max_sigma_restarts, 3);
    EXPECT_EQ(ctl.max_rho_restarts, 3);
    EXPECT_EQ(ctl.iter, 17);
}
