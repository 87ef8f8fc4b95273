// Symmetric scaling of the MA57 form: the weighted matching against brute
// force and against its own optimality certificate, the scaled matrix's
// properties, the structurally singular path, cancelled duplicates, extreme
// magnitudes and the reuse of the factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "factor/ma57_factor.h"
#include "ma57_test_system.h"

using namespace ma57test;

namespace {

// Cost matrix by compressed columns, 1-based; a missing entry is NaN in
// the dense form.
struct Costs {
    hslint n = 0;
    std::vector<double> dense;  // column-major, NaN = no entry
    std::vector<hslint> ip, irn;
    std::vector<double> a;
    bool has(hslint i, hslint j) const { return !std::isnan(dense[(i - 1) + (j - 1) * n]); }
    double c(hslint i, hslint j) const { return dense[(i - 1) + (j - 1) * n]; }
};

Costs makeCosts(hslint n, double fill, unsigned seed, bool integerCosts)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Costs c;
    c.n = n;
    c.dense.assign(n * n, std::nan(""));
    c.ip.push_back(1);
    for (hslint j = 1; j <= n; ++j) {
        for (hslint i = 1; i <= n; ++i) {
            if (u(g) >= fill) continue;
            const double v = integerCosts ? std::floor(4.0 * u(g)) : 10.0 * u(g);
            c.dense[(i - 1) + (j - 1) * n] = v;
            c.irn.push_back(i);
            c.a.push_back(v);
        }
        c.ip.push_back(static_cast<hslint>(c.irn.size()) + 1);
    }
    return c;
}

struct Matching {
    hslint num = 0;
    std::vector<hslint> iperm;
    std::vector<double> u, d;
};

Matching runMatching(const Costs &c)
{
    const hslint n = c.n, ne = static_cast<hslint>(c.a.size());
    Matching m;
    m.iperm.assign(n, 0);
    m.u.assign(n, 0.0);
    m.d.assign(n, 0.0);
    std::vector<hslint> jperm(n), out(n), pr(n), q(n), l(n);
    mc64wd_(&n, &ne, c.ip.data(), c.irn.data(), c.a.data(), m.iperm.data(), &m.num, jperm.data(),
            out.data(), pr.data(), q.data(), l.data(), m.u.data(), m.d.data());
    return m;
}

// Largest cardinality and, among the matchings of that size, least cost,
// over all permutations (a matching of k entries extends to a permutation
// with those k present entries, and none has more than the largest k).
std::pair<hslint, double> bruteForce(const Costs &c)
{
    std::vector<hslint> p(c.n);
    std::iota(p.begin(), p.end(), 1);
    hslint best = -1;
    double cost = 0.0;
    do {
        hslint k = 0;
        double s = 0.0;
        for (hslint i = 1; i <= c.n; ++i)
            if (c.has(i, p[i - 1])) {
                ++k;
                s += c.c(i, p[i - 1]);
            }
        if (k > best || (k == best && s < cost)) {
            best = k;
            cost = s;
        }
    } while (std::next_permutation(p.begin(), p.end()));
    return {best, cost};
}

// The matching's own results are consistent: IPERM pairs matched rows with
// distinct columns through present entries, unmatched rows with distinct
// unmatched columns in increasing order, and the duals are zero where
// nothing is matched.
void checkStructure(const Costs &c, const Matching &m)
{
    std::vector<int> used(c.n + 1, 0);
    hslint matched = 0;
    std::vector<hslint> freeRows, freeCols;
    for (hslint i = 1; i <= c.n; ++i) {
        const hslint j = m.iperm[i - 1];
        ASSERT_NE(j, 0);
        ASSERT_LE(std::llabs(j), c.n);
        EXPECT_EQ(used[std::llabs(j)]++, 0) << "column " << std::llabs(j) << " used twice";
        if (j > 0) {
            EXPECT_TRUE(c.has(i, j));
            ++matched;
        } else {
            freeRows.push_back(i);
            EXPECT_EQ(m.u[i - 1], 0.0);
        }
    }
    EXPECT_EQ(matched, m.num);
    for (hslint i : freeRows) freeCols.push_back(-m.iperm[i - 1]);
    EXPECT_TRUE(std::is_sorted(freeCols.begin(), freeCols.end()));
    for (hslint j : freeCols) EXPECT_EQ(m.d[j - 1], 0.0);
}

double matchedCost(const Costs &c, const Matching &m)
{
    double s = 0.0;
    for (hslint i = 1; i <= c.n; ++i)
        if (m.iperm[i - 1] > 0) s += c.c(i, m.iperm[i - 1]);
    return s;
}

// For a perfect matching, dual feasibility plus tight matched entries
// certify optimality (linear programming duality).
void checkCertificate(const Costs &c, const Matching &m)
{
    ASSERT_EQ(m.num, c.n);
    for (hslint j = 1; j <= c.n; ++j)
        for (hslint i = 1; i <= c.n; ++i) {
            if (!c.has(i, j)) continue;
            const double slack = c.c(i, j) - m.u[i - 1] - m.d[j - 1];
            EXPECT_GE(slack, -1e-9) << i << "," << j;
            if (m.iperm[i - 1] == j) {
                EXPECT_NEAR(slack, 0.0, 1e-9) << i << "," << j;
            }
        }
}

// Scale factors at the top of FACT after a scaled factorisation.
std::vector<double> scaleFactors(const Factor &f)
{
    const double *s = f.fact.data() + f.fact.size() - 1 - f.n;
    return std::vector<double>(s, s + f.n);
}

Factor scaledFactor(VR_context *vc, const Coo &c)
{
    Factor f(c, analyse(c));
    f.icntl[14] = 1;
    f.sizeLarge();
    vc->s.ls_matrix_dim = static_cast<int32_t>(c.n);
    vc->s.ma57_reuse_scaling = 0;
    f.factorise(vc, c);
    return f;
}

// Whether the entries of modulus 1 (to rounding) hold a perfect matching:
// augmenting paths on that bipartite graph.
bool unitEntriesMatch(const Dense &m)
{
    const int n = m.n;
    std::vector<int> rowOf(n, -1);
    for (int j = 0; j < n; ++j) {
        std::vector<char> seen(n, 0);
        std::function<bool(int)> augment = [&](int col) {
            for (int i = 0; i < n; ++i) {
                if (std::fabs(std::fabs(m(i, col)) - 1.0) > 1e-12 || seen[i]) continue;
                seen[i] = 1;
                if (rowOf[i] < 0 || augment(rowOf[i])) {
                    rowOf[i] = col;
                    return true;
                }
            }
            return false;
        };
        if (!augment(j)) return false;
    }
    return true;
}

Dense scaled(const Dense &m, const std::vector<double> &s)
{
    Dense r = m;
    for (int j = 0; j < m.n; ++j)
        for (int i = 0; i < m.n; ++i) r(i, j) *= s[i] * s[j];
    return r;
}

}  // namespace

// Largest cardinality, and least cost when perfect, against all permutations, on
// small random cost matrices: dense and sparse (so also structurally
// singular), real costs and integer costs full of ties.
TEST(Ma57Scaling, MatchingAgainstBruteForce)
{
    int singular = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const hslint n = 2 + seed % 6;
        const double fill = seed % 3 == 0 ? 1.0 : (seed % 3 == 1 ? 0.5 : 0.3);
        const Costs c = makeCosts(n, fill, seed, seed % 2 == 0);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " n " << n);
        const Matching m = runMatching(c);
        checkStructure(c, m);
        const auto [card, cost] = bruteForce(c);
        EXPECT_EQ(m.num, card);
        // Least cost is promised for perfect matchings: on a structurally
        // singular matrix the rows left over keep their row-minimum duals
        // through the search, and a cheaper matching of the same size may
        // exist.
        if (m.num == n) {
            EXPECT_NEAR(matchedCost(c, m), cost, 1e-9);
        }
        if (m.num == n) checkCertificate(c, m);
        else ++singular;
    }
    EXPECT_GT(singular, 5);  // the sparse draws do reach the singular path
}

// Larger matrices, beyond brute force: above 50 columns the cheap
// assignment skips dense columns and the shortest augmenting paths do most
// of the work; the dual certificate proves optimality of a perfect
// matching, and the cardinality matches an independent augmenting-path
// count.
TEST(Ma57Scaling, MatchingCertificateOnLargerMatrices)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const hslint n = 40 + 15 * seed;
        const double fill = seed % 2 ? 0.5 : 0.08;
        Costs c = makeCosts(n, fill, 100 + seed, seed % 3 == 0);
        // A diagonal keeps most draws perfect.
        if (seed % 4 != 3) {
            for (hslint j = 1; j <= n; ++j) {
                if (c.has(j, j)) continue;
                c.dense[(j - 1) * (n + 1)] = 7.0;
            }
            Costs rebuilt;
            rebuilt.n = n;
            rebuilt.dense = c.dense;
            rebuilt.ip.push_back(1);
            for (hslint j = 1; j <= n; ++j) {
                for (hslint i = 1; i <= n; ++i)
                    if (rebuilt.has(i, j)) {
                        rebuilt.irn.push_back(i);
                        rebuilt.a.push_back(rebuilt.c(i, j));
                    }
                rebuilt.ip.push_back(static_cast<hslint>(rebuilt.irn.size()) + 1);
            }
            c = rebuilt;
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << " n " << n);
        const Matching m = runMatching(c);
        checkStructure(c, m);
        // Independent maximum cardinality (Kuhn's augmenting paths).
        std::vector<hslint> rowOf(n + 1, 0);
        hslint card = 0;
        for (hslint j = 1; j <= n; ++j) {
            std::vector<char> seen(n + 1, 0);
            std::function<bool(hslint)> aug = [&](hslint col) {
                for (hslint i = 1; i <= n; ++i) {
                    if (!c.has(i, col) || seen[i]) continue;
                    seen[i] = 1;
                    if (rowOf[i] == 0 || aug(rowOf[i])) {
                        rowOf[i] = col;
                        return true;
                    }
                }
                return false;
            };
            if (aug(j)) ++card;
        }
        EXPECT_EQ(m.num, card);
        if (m.num == n) checkCertificate(c, m);
    }
}

TEST(Ma57Scaling, HeapDeletion)
{
    // Keys of rows 1..7; the heap holds them smallest first.
    std::vector<double> d = {5, 1, 9, 3, 7, 2, 8};
    for (hslint iway : {2, 1}) {
        std::vector<hslint> q, l(7, 0);
        for (hslint i = 1; i <= 7; ++i) q.push_back(i);
        auto before = [&](hslint x, hslint y) {
            return iway == 1 ? d[x - 1] > d[y - 1] : d[x - 1] < d[y - 1];
        };
        std::make_heap(q.begin(), q.end(), [&](hslint x, hslint y) { return before(y, x); });
        for (hslint p = 1; p <= 7; ++p) l[q[p - 1] - 1] = p;
        hslint qlen = 7, n = 7;
        std::vector<double> removed;
        for (hslint pos : {3, 1, 2, 4, 1, 2, 1}) {
            pos = std::min(pos, qlen);
            removed.push_back(d[q[pos - 1] - 1]);
            mc64fd_(&pos, &qlen, &n, q.data(), d.data(), l.data(), &iway);
            for (hslint p = 1; p <= qlen; ++p) {
                EXPECT_EQ(l[q[p - 1] - 1], p);
                if (p > 1) {
                    EXPECT_FALSE(before(q[p - 1], q[p / 2 - 1])) << "heap order at " << p;
                }
            }
        }
        EXPECT_EQ(qlen, 0);
        std::sort(removed.begin(), removed.end());
        EXPECT_EQ(removed, (std::vector<double>{1, 2, 3, 5, 7, 8, 9}));
    }
}

TEST(Ma57Scaling, ExpansionToBothTriangles)
{
    // Lower triangle of a 4x4 matrix by columns; entry (i, j) has value
    // 10 i + j.
    hslint n = 4;
    std::vector<hslint> jcolst = {1, 4, 6, 7, 8};
    std::vector<hslint> irn = {1, 3, 4, 2, 4, 3, 4};
    std::vector<double> a;
    const std::vector<hslint> col = {1, 1, 1, 2, 2, 3, 4};
    for (size_t k = 0; k < irn.size(); ++k) a.push_back(10.0 * irn[k] + col[k]);
    irn.resize(16);
    a.resize(16);
    std::vector<hslint> iw(n);
    const int32_t yes = 1;
    mc34ad_(&n, irn.data(), jcolst.data(), &yes, a.data(), iw.data());
    EXPECT_EQ(jcolst, (std::vector<hslint>{1, 4, 6, 8, 11}));
    // Mirrors first, in increasing order of their column, then the own
    // entries in their old order.
    EXPECT_EQ(std::vector<hslint>(irn.begin(), irn.begin() + 10),
              (std::vector<hslint>{1, 3, 4, 2, 4, 1, 3, 1, 2, 4}));
    for (hslint j = 1; j <= n; ++j)
        for (hslint k = jcolst[j - 1]; k < jcolst[j]; ++k) {
            const hslint i = irn[k - 1];
            EXPECT_EQ(a[k - 1], 10.0 * std::max(i, j) + std::min(i, j)) << i << "," << j;
        }
}

// After scaling, every row's largest entry is 1 and the entries of modulus
// 1 hold a perfect matching; the scaled factorisation solves the original
// system and keeps its inertia.
TEST(Ma57Scaling, ScaledMatrixHasUnitMatchedEntries)
{
    Instance vc;
    struct Case {
        const char *name;
        Dense m;
    };
    std::vector<Case> cases;
    cases.push_back({"random", randomSymmetric(25, 0.3, 31)});
    cases.push_back({"zero diagonal", randomSymmetric(20, 0.4, 32, true)});
    cases.push_back({"saddle", saddle(15, 6, 33)});
    Dense wide = randomSymmetric(18, 0.4, 34);
    std::mt19937 g(35);
    std::uniform_real_distribution<double> e(-8.0, 8.0);
    for (int j = 0; j < wide.n; ++j)
        for (int i = 0; i <= j; ++i)
            if (wide(i, j) != 0.0) wide.set(i, j, wide(i, j) * std::pow(10.0, e(g)));
    cases.push_back({"magnitudes 1e-8 to 1e8", wide});
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        const Coo c = toCoo(cs.m, false);
        Factor f = scaledFactor(vc, c);
        ASSERT_TRUE(f.info[0] == 0 || f.info[0] == 4) << f.info[0];
        const std::vector<double> s = scaleFactors(f);
        const Dense sm = scaled(cs.m, s);
        for (int i = 0; i < sm.n; ++i) {
            double big = 0.0;
            for (int j = 0; j < sm.n; ++j) big = std::max(big, std::fabs(sm(i, j)));
            EXPECT_NEAR(big, 1.0, 1e-12) << "row " << i;
        }
        EXPECT_TRUE(unitEntriesMatch(sm));
        EXPECT_EQ(f.rinfo[15], *std::min_element(s.begin(), s.end()));
        EXPECT_EQ(f.rinfo[16], *std::max_element(s.begin(), s.end()));
        EXPECT_EQ(f.info[23], inertia(cs.m).neg);
        std::vector<double> b(c.n, 1.0), x = b;
        ASSERT_EQ(f.solve(vc, 1, x), 0);
        EXPECT_LT(residual(cs.m, x, b), 1e-13);
    }
}

// Cases whose factors are known exactly.
TEST(Ma57Scaling, ExactCases)
{
    Instance vc;
    {  // diag(4, 1/9): factors 1/2 and 3, scaled diagonal 1, 1
        Coo c;
        c.n = 2;
        c.add(1, 1, 4.0);
        c.add(2, 2, 1.0 / 9.0);
        Factor f = scaledFactor(vc, c);
        EXPECT_EQ(f.info[0], 0);
        const std::vector<double> s = scaleFactors(f);
        EXPECT_NEAR(s[0], 0.5, 1e-15);
        EXPECT_NEAR(s[1], 3.0, 1e-15);
        EXPECT_NEAR(f.rinfo[15], 0.5, 1e-15);
        EXPECT_NEAR(f.rinfo[16], 3.0, 1e-15);
        EXPECT_EQ(f.rinfo[17], 4.0);  // the unscaled largest entry
    }
    {  // an entry of 1e20 against entries of 1: clipped, extremes reported
        Coo c;
        c.n = 2;
        c.add(1, 1, 1e20);
        c.add(1, 2, 1.0);
        c.add(2, 2, 1.0);
        Factor f = scaledFactor(vc, c);
        EXPECT_EQ(f.info[0], 0);
        const std::vector<double> s = scaleFactors(f);
        EXPECT_EQ(s[0], 1e-6);
        EXPECT_NEAR(s[1], 1.0, 1e-15);
        EXPECT_NEAR(f.rinfo[15], 1e-10, 1e-25);
        EXPECT_NEAR(f.rinfo[16], 1.0, 1e-15);
        std::vector<double> x = {1e20 + 1.0, 2.0};  // A (1, 1)
        f.solve(vc, 1, x);
        EXPECT_NEAR(x[0], 1.0, 1e-12);
        EXPECT_NEAR(x[1], 1.0, 1e-12);
    }
    {  // structurally singular: [[0 1 0]; [1 0 0]; [0 0 0]], (3,3) given as 0
        Coo c;
        c.n = 3;
        c.add(1, 2, 1.0);
        c.add(3, 3, 0.0);
        Factor f = scaledFactor(vc, c);
        EXPECT_EQ(f.info[0], 4);
        EXPECT_EQ(f.info[24], 2);
        EXPECT_EQ(scaleFactors(f), (std::vector<double>{1.0, 1.0, 1.0}));
    }
    {  // singular, the left-out variable coupled to matched neighbours:
       // rows 3 and 4 only meet variable 1, so one of them is left out
        Coo c;
        c.n = 4;
        c.add(1, 1, 4.0);
        c.add(1, 3, 2.0);
        c.add(1, 4, 8.0);
        c.add(2, 2, 9.0);
        Factor f = scaledFactor(vc, c);
        EXPECT_EQ(f.info[0], 4);
        EXPECT_EQ(f.info[24], 3);
        for (double x : scaleFactors(f)) EXPECT_TRUE(std::isfinite(x) && x > 0.0);
    }
}

// Duplicates that cancel leave no entry behind: the factors equal those of
// the matrix without it, finite, with no NaN anywhere. Extreme magnitudes
// and explicit zeros next to them keep every factor finite and positive.
TEST(Ma57Scaling, CancelledEntriesAndExtremeMagnitudes)
{
    Instance vc;
    Dense base = randomSymmetric(12, 0.3, 41);
    base(4, 4) = 0.0;
    base.set(1, 6, 0.0);
    Coo plain = toCoo(base, false);
    Coo cancel = plain;
    cancel.add(2, 7, 3.5);
    cancel.add(7, 2, -3.5);  // other triangle, same position
    cancel.add(5, 5, 1.25);
    cancel.add(5, 5, -1.25);
    const std::vector<double> s0 = scaleFactors(scaledFactor(vc, plain));
    const std::vector<double> s1 = scaleFactors(scaledFactor(vc, cancel));
    EXPECT_EQ(s0, s1);
    for (double x : s1) EXPECT_TRUE(std::isfinite(x));
    // A structurally singular matrix whose only couplings of a row cancel.
    Coo lonely;
    lonely.n = 3;
    lonely.add(1, 1, 2.0);
    lonely.add(2, 2, 5.0);
    lonely.add(1, 3, 1.0);
    lonely.add(3, 1, -1.0);
    Factor fl = scaledFactor(vc, lonely);
    EXPECT_EQ(fl.info[0], 4);
    EXPECT_EQ(fl.info[24], 2);
    for (double x : scaleFactors(fl)) EXPECT_TRUE(std::isfinite(x) && x > 0.0);
    for (int k : {15, 16}) EXPECT_TRUE(std::isfinite(fl.rinfo[k]));

    Coo extreme;
    extreme.n = 5;
    extreme.add(1, 1, 1e-300);
    extreme.add(1, 3, 1e300);
    extreme.add(1, 4, 1e300);
    extreme.add(2, 2, 1e-200);
    extreme.add(2, 5, 0.0);
    extreme.add(4, 4, 0.0);
    extreme.add(5, 5, 1e250);
    Factor fe = scaledFactor(vc, extreme);
    EXPECT_GE(fe.info[0], 0);
    for (double x : scaleFactors(fe)) EXPECT_TRUE(x >= 1e-6 && x <= 1e6) << x;
    EXPECT_TRUE(std::isfinite(fe.rinfo[15]) && fe.rinfo[15] > 0.0) << fe.rinfo[15];
    EXPECT_TRUE(std::isfinite(fe.rinfo[16]) && fe.rinfo[16] > 0.0) << fe.rinfo[16];
}

// ma57_reuse_scaling: non-zero keeps the factors of the earlier
// factorisation (at the top of FACT), and the solve with them is still a
// solve with the new matrix; zero computes them afresh.
TEST(Ma57Scaling, ReuseFlag)
{
    Instance vc;
    const Dense m1 = randomSymmetric(16, 0.35, 51);
    Dense m2 = m1;
    for (double &x : m2.a) x *= 1.0 + 0.5 * std::sin(x * 1000.0);
    for (int j = 0; j < m2.n; ++j)
        for (int i = 0; i < j; ++i) m2(j, i) = m2(i, j);
    m2(3, 3) *= 100.0;
    const Coo c1 = toCoo(m1), c2 = toCoo(m2);
    Factor f = scaledFactor(vc, c1);
    const std::vector<double> s1 = scaleFactors(f);
    const std::vector<double> fresh = scaleFactors(scaledFactor(vc, c2));
    ASSERT_NE(s1, fresh);
    vc->s.ma57_reuse_scaling = 1;
    f.factorise(vc, c2);
    ASSERT_EQ(f.info[0], 0);
    EXPECT_EQ(scaleFactors(f), s1);
    std::vector<double> b(16, 1.0), x = b;
    f.solve(vc, 1, x);
    EXPECT_LT(residual(m2, x, b), 1e-13);
    vc->s.ma57_reuse_scaling = 0;
    f.factorise(vc, c2);
    EXPECT_EQ(scaleFactors(f), fresh);
}
