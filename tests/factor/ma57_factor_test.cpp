// Numerical factorisation of the MA57 form on small matrices: solutions,
// inertia against LAPACK, the exact factor format, the pivoting modes, the
// space protocol (measure, restart, compression) and the early stops.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "factor/ma57_factor.h"
#include "ma57_test_system.h"

using namespace ma57test;

namespace {

std::vector<double> rhsFor(const Dense &m, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> b(m.n);
    for (double &x : b) x = u(g);
    return b;
}

std::vector<hslint> randomOrder(hslint n, unsigned seed)
{
    std::vector<hslint> o(n);
    std::iota(o.begin(), o.end(), 1);
    std::shuffle(o.begin(), o.end(), std::mt19937(seed));
    return o;
}

// Rank-deficient: the last rows repeat earlier ones.
Dense singular(int n, int repeats, unsigned seed)
{
    Dense m = randomSymmetric(n, 0.4, seed);
    for (int r = 0; r < repeats; ++r) {
        int dst = n - 1 - r, src = r;
        for (int j = 0; j < n; ++j) {
            m(dst, j) = m(src, j);
            m(j, dst) = m(j, src);
        }
        m(dst, dst) = m(src, src);
        m(dst, src) = m(src, dst) = m(src, src);
    }
    return m;
}

// 2x2-heavy: blocks [eps b; b eps] chained by weak couplings.
Dense pairs(int npairs, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(0.5, 2.0);
    Dense m(2 * npairs);
    for (int p = 0; p < npairs; ++p) {
        m.set(2 * p, 2 * p + 1, u(g));
        m.set(2 * p, 2 * p, 1e-14);
        if (p + 1 < npairs) m.set(2 * p + 1, 2 * p + 2, 0.1 * u(g));
    }
    return m;
}

struct CorpusCase {
    std::string name;
    Dense m;
    bool fullDiagonal;
    double tol = 1e-20;  // CNTL(2): rank decisions need one above rounding
    bool pairs = false;  // 2x2 pivots expected
};

std::vector<CorpusCase> corpus()
{
    std::vector<CorpusCase> c;
    c.push_back({"random sparse", randomSymmetric(30, 0.15, 11), true});
    c.push_back({"random denser", randomSymmetric(25, 0.5, 12), true});
    c.push_back({"zero diagonal", randomSymmetric(24, 0.3, 13, true), false, 1e-20, true});
    c.push_back({"saddle", saddle(20, 8, 14), true});
    c.push_back({"saddle no zero diagonal entries", saddle(18, 9, 15), false});
    c.push_back({"singular", singular(20, 3, 16), true, 1e-12});
    c.push_back({"2x2 heavy", pairs(12, 17), true, 1e-20, true});
    Dense tiny = randomSymmetric(20, 0.3, 18);
    for (int i = 0; i < 20; i += 3) tiny(i, i) = 1e-25;
    c.push_back({"tiny pivots", tiny, true});
    return c;
}

void setLimit(VR_context *vc, int limit) { vc->s.ls_matrix_dim = limit; }

}  // namespace

// Solutions to machine precision and inertia equal to LAPACK's eigenvalue
// count, over the corpus, two orders, with and without the scaling layout
// and with two block sizes.
TEST(Ma57Factor, CorpusSolvesAndInertia)
{
    Instance vc;
    for (const CorpusCase &cc : corpus()) {
        Coo coo = toCoo(cc.m, cc.fullDiagonal);
        Inertia in = inertia(cc.m);
        for (int order = 0; order < 2; ++order)
            for (hslint scaling : {0, 1})
                for (hslint nb : {16, 2}) {
                    SCOPED_TRACE(testing::Message() << cc.name << " order " << order << " scaling "
                                                    << scaling << " nb " << nb);
                    Factor f(coo, analyse(coo, order ? randomOrder(coo.n, 7) : std::vector<hslint>{}));
                    f.icntl[14] = scaling;
                    f.icntl[10] = nb;
                    f.cntl[1] = cc.tol;
                    f.sizeLarge();
                    setLimit(vc, static_cast<int>(coo.n));
                    f.factorise(vc, coo);
                    ASSERT_TRUE(f.info[0] == 0 || f.info[0] == 4) << f.info[0];
                    EXPECT_EQ(f.info[23], in.neg);
                    EXPECT_EQ(f.info[24], coo.n - in.zero);
                    EXPECT_EQ(f.info[0] == 4, in.zero > 0);
                    if (cc.pairs) {
                        EXPECT_GT(f.info[21], 0);
                    }
                    if (in.zero > 0) continue;
                    std::vector<double> b = rhsFor(cc.m, 3), x = b;
                    ASSERT_EQ(f.solve(vc, 1, x), 0);
                    // Scaled factors round differently, a little above the
                    // unscaled ones on some matrices.
                    EXPECT_LT(residual(cc.m, x, b), scaling ? 5e-14 : 1e-14);
                }
    }
}

// Exact factors of small cases.
TEST(Ma57Factor, FactorFormat)
{
    Instance vc;
    setLimit(vc, 10);
    {  // diagonal: 1x1 pivots at their own nodes, no 2x2 list
        Dense m(3);
        m(0, 0) = 2.0;
        m(1, 1) = -4.0;
        m(2, 2) = 8.0;
        Coo c = toCoo(m);
        Factor f = factorised(vc, c);
        ASSERT_EQ(f.info[0], 0);
        EXPECT_EQ(f.ifact[0], 4);
        EXPECT_EQ(f.ifact[1], 3);  // empty 2x2 list
        EXPECT_EQ(f.ifact[2], 3);
        std::vector<hslint> recs(f.ifact.begin() + 3, f.ifact.begin() + 12);
        EXPECT_EQ(recs, (std::vector<hslint>{1, 1, 1, 1, 1, 2, 1, 1, 3}));
        EXPECT_EQ(f.fact[0], 0.5);
        EXPECT_EQ(f.fact[1], -0.25);
        EXPECT_EQ(f.fact[2], 0.125);
        EXPECT_EQ(f.info[21], 0);
        EXPECT_EQ(f.info[22], 0);
        EXPECT_EQ(f.info[23], 1);
        EXPECT_EQ(f.info[24], 3);
    }
    {  // [0 a; a 0]: one 2x2 pivot, triangle 0, -0, 0 and 1/a in the list
        Coo c;
        c.n = 2;
        c.add(1, 2, 4.0);
        Factor f = factorised(vc, c);
        ASSERT_EQ(f.info[0], 0);
        EXPECT_EQ(f.ifact[2], 1);
        EXPECT_EQ(f.ifact[3], 2);
        EXPECT_EQ(f.ifact[4], 2);
        EXPECT_EQ(std::min(f.ifact[5], f.ifact[6]), -2);
        EXPECT_EQ(std::max(f.ifact[5], f.ifact[6]), -1);
        EXPECT_EQ(f.fact[0], 0.0);
        EXPECT_EQ(f.fact[1], 0.0);
        EXPECT_TRUE(std::signbit(f.fact[1]));
        EXPECT_EQ(f.fact[2], 0.0);
        EXPECT_EQ(f.ifact[0], 4);
        EXPECT_EQ(f.ifact[1], 4);
        EXPECT_EQ(f.fact[3], 0.25);
        EXPECT_EQ(f.info[21], 1);
        EXPECT_EQ(f.info[23], 1);
    }
    {  // a variable with an empty row and column: record (1, 1, v) with 1.0
        Dense m(3);
        m.set(0, 0, 2.0);
        m.set(0, 2, 1.0);
        m.set(2, 2, 3.0);
        Coo c = toCoo(m, false);
        Factor f = factorised(vc, c);
        ASSERT_EQ(f.info[0], 4);
        EXPECT_EQ(f.info[24], 2);
        const hslint last = f.info[15];
        EXPECT_EQ(f.ifact[last - 3], 1);
        EXPECT_EQ(f.ifact[last - 2], 1);
        EXPECT_EQ(f.ifact[last - 1], 2);
        EXPECT_EQ(f.fact[f.info[13] - 1], 1.0);
    }
}

// Fixed-order modes and static pivoting through the whole factorisation.
TEST(Ma57Factor, PivotingModesAndStaticPivots)
{
    Instance vc;
    setLimit(vc, 100);
    Dense m(8);  // tridiagonal, pivot 5 and 7 negative
    for (int i = 0; i < 8; ++i) m.set(i, i, (i == 4 || i == 6) ? -6.0 : 6.0);
    for (int i = 0; i + 1 < 8; ++i) m.set(i, i + 1, 1.0);
    Coo c = toCoo(m);
    struct Mode {
        hslint mode;
        hslint info1, info2, info26;
    };
    for (Mode md : {Mode{2, -6, 5, 0}, Mode{3, 0, 0, 4}}) {
        Factor f = factorised(vc, c, [&](Factor &g) { g.icntl[6] = md.mode; });
        EXPECT_EQ(f.info[0], md.info1) << md.mode;
        if (md.info1 < 0) {
            EXPECT_EQ(f.info[1], md.info2);
            std::vector<double> x(8, 1.0);
            EXPECT_EQ(f.solve(vc, 1, x), 0);  // harmless on a failed factor
            EXPECT_EQ(x, std::vector<double>(8, 1.0));
        } else {
            EXPECT_EQ(f.info[25], md.info26);
            EXPECT_EQ(f.info[23], 2);
            std::vector<double> b = rhsFor(m, 1), x = b;
            f.solve(vc, 1, x);
            EXPECT_LT(residual(m, x, b), 1e-14);
        }
    }
    for (hslint scaling : {0, 1}) {  // mode 4: a negative diagonal sends it to the modification at once
        Factor f = factorised(vc, c, [&](Factor &g) {
            g.icntl[6] = 4;
            g.icntl[14] = scaling;
        });
        EXPECT_EQ(f.info[0], 0);
        EXPECT_EQ(f.info[23], 0);
        EXPECT_EQ(f.info[26], 1);
        // The factor is of the modified matrix: positive definite, and its
        // solve is a solve with A + S^-1 diag(modifications) S^-1, the
        // modifications being made to the scaled matrix S A S.
        std::vector<double> b = rhsFor(m, 4), x = b;
        f.solve(vc, 1, x);
        Dense mod = m;
        const double *scale = f.fact.data() + f.fact.size() - 1 - c.n;
        const double *diag = f.fact.data() + f.fact.size() - 1 - (scaling ? c.n : 0) - c.n;
        double largest = 0.0;
        for (int i = 0; i < 8; ++i) {
            const double s = scaling ? scale[i] : 1.0;
            mod(i, i) += diag[i] / (s * s);
            largest = std::max(largest, diag[i]);
        }
        // A modification must outweigh the -6 it meets (in the scaled matrix
        // when scaled).
        EXPECT_EQ(f.rinfo[13], largest);
        if (scaling == 0) {
            EXPECT_GT(f.rinfo[13], 6.0);
        }
        EXPECT_LT(residual(mod, x, b), 1e-14);
    }
    {  // static pivoting on a singular matrix: every variable pivoted
        Dense s = singular(16, 2, 5);
        Coo cs = toCoo(s);
        Factor f = factorised(vc, cs, [&](Factor &g) { g.cntl[3] = 1e-10; });
        EXPECT_EQ(f.info[0], 0);
        EXPECT_EQ(f.info[24], 16);
        EXPECT_EQ(f.info[22], 0);
        EXPECT_GE(f.info[34], 1);
    }
}

// The negative-eigenvalue limit: at the exact count the factorisation
// completes; one less stops it with its own status, and a solve on the
// stopped factor leaves the right-hand side alone.
TEST(Ma57Factor, NegativeEigenvalueLimit)
{
    Instance vc;
    Dense m = saddle(12, 5, 21);
    Coo c = toCoo(m);
    const int neg = inertia(m).neg;
    ASSERT_EQ(neg, 5);
    for (int limit : {neg, neg - 1, 0}) {
        Factor f(c, analyse(c));
        f.sizeLarge();
        setLimit(vc, limit);
        f.factorise(vc, c);
        std::vector<double> b = rhsFor(m, 2), x = b;
        if (limit == neg) {
            EXPECT_EQ(f.info[0], 0);
            EXPECT_EQ(f.info[23], neg);
            continue;
        }
        EXPECT_EQ(f.info[0], ma57::kErrNegEigLimit);
        EXPECT_EQ(f.info[23], limit + 1);
        EXPECT_EQ(f.solve(vc, 1, x), 0);
        EXPECT_EQ(x, b);
    }
}


// Starting from arrays that barely pass the checks, both restart settings
// reach the factor of one run with large arrays: same blocks, same values,
// same statistics.
TEST(Ma57Factor, GrowAndRetryGivesTheSameFactor)
{
    Instance vc;
    setLimit(vc, 1000);
    hslint compressions = 0;
    struct Run {
        std::string name;
        Coo c;
        std::vector<hslint> keep;
    };
    std::vector<Run> runs;
    for (const CorpusCase &cc : corpus()) {
        Coo c = toCoo(cc.m, cc.fullDiagonal);
        runs.push_back({cc.name, c, analyse(c, randomOrder(c.n, 3))});
    }
    for (int side : {6, 9}) {  // supernodes of the library's analysis
        Coo c = gridSaddle(side, side * 2, 3, 81 + side);
        runs.push_back({"grid saddle", c, analyseAmd(c)});
    }
    for (const Run &run : runs) {
        const Coo &c = run.c;
        const std::vector<hslint> &keep = run.keep;
        Factor big(c, keep);
        big.icntl[14] = 0;
        big.sizeLarge();
        big.factorise(vc, c);
        ASSERT_TRUE(big.info[0] == 0 || big.info[0] == 4);
        for (hslint restart : {0, 1}) {
            SCOPED_TRACE(testing::Message() << run.name << " ICNTL(8) " << restart);
            Factor small(c, keep);
            small.icntl[14] = 0;
            small.icntl[7] = restart;
            small.size(small.expne() + 2, c.n + small.expne() + 5);
            int rounds = small.factoriseGrowing(vc, c);
            EXPECT_GT(rounds, 0);
            compressions += small.info[27] + small.info[28];
            ASSERT_EQ(small.info[0], big.info[0]);
            const hslint nreal = big.ifact[1], nint = big.info[15];
            EXPECT_EQ(small.ifact[1], nreal);
            EXPECT_EQ(small.info[15], nint);
            EXPECT_TRUE(std::equal(big.fact.begin(), big.fact.begin() + nreal, small.fact.begin()));
            EXPECT_TRUE(std::equal(big.ifact.begin(), big.ifact.begin() + nint, small.ifact.begin()));
            for (int k : {21, 22, 23, 24, 25, 31, 32, 33, 34})
                EXPECT_EQ(small.info[k - 1], big.info[k - 1]) << "INFO(" << k << ")";
            if (restart == 1) {
                EXPECT_EQ(small.rinfo[3], big.rinfo[3]);
                for (int k : {17, 18, 19, 20}) EXPECT_EQ(small.info[k - 1], big.info[k - 1]) << k;
            }
        }
    }
    EXPECT_GT(compressions, 0);  // the short arrays did make the kernel compress
}

// The measured need of a -3 run does not grow when the same short arrays are
// factorised again, and suffices; a later fresh run reports no shortfall.
TEST(Ma57Factor, MeasuredSpaceIsPerFactorisation)
{
    Instance vc;
    setLimit(vc, 1000);
    Dense m = randomSymmetric(30, 0.3, 31);
    Coo c = toCoo(m);
    Factor f(c, analyse(c));
    f.icntl[14] = 0;
    const hslint lfact = f.expne() + 30, lifact = 6 * c.n + 3 * f.expne() + 400;
    f.size(lfact, lifact);
    f.factorise(vc, c);
    ASSERT_EQ(f.info[0], -3);
    EXPECT_EQ(f.info[1], lfact);
    const hslint need = f.info[16];
    f.size(lfact, lifact);
    f.factorise(vc, c);
    ASSERT_EQ(f.info[0], -3);
    EXPECT_EQ(f.info[16], need);
    // A measure cut short by a front that does not fit at all grows on the
    // next run; sizing by it converges.
    hslint prev = 0;
    for (int round = 0; round < 50 && f.info[0] == -3; ++round) {
        EXPECT_GT(f.info[16], prev);
        prev = f.info[16];
        f.size(f.info[16], lifact);
        f.factorise(vc, c);
    }
    EXPECT_EQ(f.info[0], 0);
    EXPECT_EQ(f.info[39], 0);
    // Integer shortage is never reported as a real one.
    Factor g(c, analyse(c));
    g.icntl[14] = 0;
    g.size(4 * lfact * 10, c.n + g.expne() + 5);
    g.factorise(vc, c);
    EXPECT_EQ(g.info[0], -4);
    g.icntl[7] = 1;
    g.size(4 * lfact * 10, c.n + g.expne() + 5);
    g.factorise(vc, c);
    EXPECT_EQ(g.info[0], 11);
}

// Argument checks in their order, and the space checks' boundaries.
TEST(Ma57Factor, DriverChecks)
{
    Instance vc;
    setLimit(vc, 10);
    Dense m = randomSymmetric(5, 0.5, 41);
    Coo c = toCoo(m);
    Factor f(c, analyse(c));
    f.sizeLarge();
    hslint lf = static_cast<hslint>(f.fact.size()), li = static_cast<hslint>(f.ifact.size());
    hslint lk = static_cast<hslint>(f.keep.size());
    auto call = [&](hslint n, hslint ne, hslint lkeep) {
        vrn_ma57bd_(&n, &ne, c.a.data(), f.fact.data(), &lf, f.ifact.data(), &li, &lkeep,
                    f.keep.data(), f.iwork.data(), f.icntl.data(), f.cntl.data(), f.info.data(),
                    f.rinfo.data(), vc);
        return std::make_pair(f.info[0], f.info[1]);
    };
    EXPECT_EQ(call(0, c.ne(), lk), std::make_pair(hslint{-1}, hslint{0}));
    EXPECT_EQ(call(5, -1, lk), std::make_pair(hslint{-2}, hslint{-1}));
    EXPECT_EQ(call(5, c.ne(), lk - 1), std::make_pair(hslint{-15}, lk - 1));
    f.icntl[6] = 5;
    EXPECT_EQ(call(5, c.ne(), lk), std::make_pair(hslint{-10}, hslint{5}));
    f.icntl[6] = 1;
    // No scaling: LFACT = EXPNE + NTOP fails, one more passes the check.
    f.icntl[14] = 0;
    const hslint e = f.expne();
    lf = e + 1;
    EXPECT_EQ(call(5, c.ne(), lk).first, -3);
    EXPECT_EQ(f.info[16], e + 2);
    lf = e + 2;
    // Past the check, a shortage can only be the kernel's measured one.
    EXPECT_TRUE(call(5, c.ne(), lk).first != -3 || f.info[16] > e + 2);
    // Scaling: LIFACT = 5N + 3 EXPNE fails, one more passes.
    f.icntl[14] = 1;
    lf = static_cast<hslint>(f.fact.size());
    li = 5 * 5 + 3 * e;
    EXPECT_EQ(call(5, c.ne(), lk).first, -4);
    EXPECT_EQ(f.info[17], 5 * 5 + 3 * e + 1);
    li = 5 * 5 + 3 * e + 1;
    EXPECT_NE(call(5, c.ne(), lk).first, -4);
}
