// The MA57 form beside independent solvers: the MA27 form on the shared
// corpus (same inertia, both checked against LAPACK's eigenvalue count) and
// sequential MUMPS on larger saddle-point and indefinite matrices (same
// inertia, same solutions), with and without the matching-based scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "factor_corpus.h"
#include "ma27_harness.h"
#include "ma57_test_system.h"

#include "mumps_peer.h"

namespace fc = factor_corpus;
using namespace ma57test;

namespace {

Coo toCoo(const fc::SymCoo &a)
{
    Coo c;
    c.n = a.n;
    for (int k = 0; k < a.ne(); ++k) c.add(a.row[k], a.col[k], a.val[k]);
    return c;
}

// One MA57-form run with the library's own analysis (automatic ordering).
struct Ma57Result {
    hslint status = 0;
    fc::Inertia inertia;
    std::vector<double> x;
};

Ma57Result runMa57(VR_context *vc, const fc::SymCoo &a, hslint scaling, double pivotTol,
                   const std::vector<double> &b)
{
    const Coo c = toCoo(a);
    hslint lfact = 0, lifact = 0;
    Factor f(c, analyseAmd(c, &lfact, &lifact, scaling));
    f.icntl[14] = scaling;
    f.cntl[1] = pivotTol;
    f.size(lfact, lifact);
    vc->s.ls_matrix_dim = a.n;
    vc->s.ma57_reuse_scaling = 0;
    f.factoriseGrowing(vc, c);
    Ma57Result r;
    r.status = f.info[0];
    const hslint rank = f.info[24], neg = f.info[23];
    r.inertia.neg = static_cast<int>(neg);
    r.inertia.pos = static_cast<int>(rank - neg);
    r.inertia.zero = static_cast<int>(a.n - rank);
    if (!b.empty()) {
        r.x = b;
        EXPECT_EQ(f.solve(vc, 1, r.x), 0);
    }
    return r;
}

}  // namespace

// Both forms count the same negative, positive and zero pivots on every
// corpus matrix, scaled or not, and that count is LAPACK's.
TEST(Ma57Peers, InertiaAgreesWithTheMa27Form)
{
    Instance vc;
    for (const fc::SymCoo &a : fc::standardCorpus()) {
        SCOPED_TRACE(a.name);
        ma27_test::Ma27Run run;
        run.setMatrix(a);
        run.cntl[2] = 1e-10;
        run.analyse();
        ASSERT_EQ(run.info[0], 0);
        run.factorise();
        ASSERT_GE(run.info[0], 0);
        const fc::Inertia want = fc::lapackInertia(a);
        EXPECT_EQ(run.inertia(), want);
        for (hslint scaling : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "scaling " << scaling);
            const Ma57Result r = runMa57(vc, a, scaling, 1e-10, {});
            ASSERT_GE(r.status, 0);
            EXPECT_EQ(r.inertia, run.inertia());
        }
    }
}

#if VORANO_PEER_MUMPS
// Larger nonsingular matrices of the benchmark's kinds: the scaled and the
// unscaled factorisations agree with MUMPS on the number of negative
// eigenvalues and on the solution.
TEST(Ma57Peers, AgreesWithMumpsOnLargerMatrices)
{
    Instance vc;
    const std::vector<fc::SymCoo> mats = {
        fc::gridSaddle(30, 30, 1, 31),          fc::gridSaddle(40, 25, 1, 32, 0.1, 1e-8),
        fc::gridSaddle(10, 10, 10, 33),         fc::kkt(900, 400, 34, 4),
        fc::randomIndefinite(1000, 5, 35),      fc::zeroDiagonal(800, 36),
        fc::zeroAndTinyPivots(600, 37),
    };
    for (const fc::SymCoo &a : mats) {
        SCOPED_TRACE(a.name);
        const std::vector<double> xt = fc::knownSolution(a.n), b = fc::multiply(a, xt);
        const std::vector<int32_t> rows(a.row.begin(), a.row.end()), cols(a.col.begin(), a.col.end());
        MumpsPeer peer(a.n, rows.data(), cols.data(), a.val.data(), a.ne(), false);
        std::vector<double> px = b;
        ASSERT_TRUE(peer.analyse() && peer.factorise() && peer.solve(px)) << peer.status();
        double xnorm = 0.0;
        for (double v : px) xnorm = std::max(xnorm, std::fabs(v));
        for (hslint scaling : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "scaling " << scaling);
            const Ma57Result r = runMa57(vc, a, scaling, 1e-20, b);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.inertia.neg, peer.negativePivots());
            EXPECT_EQ(r.inertia.zero, 0);
            // Threshold pivoting lets the zero-diagonal matrix grow its
            // pivots: residuals of 1e-11 there, for MUMPS too.
            EXPECT_LT(fc::residual(a, r.x, b), 1e-10);
            double diff = 0.0;
            for (int i = 0; i < a.n; ++i) diff = std::max(diff, std::fabs(r.x[i] - px[i]));
            EXPECT_LT(diff, 1e-8 * xnorm);
        }
    }
}
#endif
