// The {0,1/2} separator: the parity problem, weakening, the odd-cycle cut of
// the triangle, cuts of random small integer systems checked by
// enumeration (odd cycles and tabu search), the tabu search's period rules
// and restarts, and the same cuts from repeated runs and several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "cuts/zerohalf.h"
#include "cuts/zerohalf_internal.h"
#include "cuts_fixture.h"

namespace {

// An integer system in the separator's form, built row by row.
struct System {
    int n = 0;
    std::vector<int> beg, cnt, ind, val, lb, ub, rhs;
    std::vector<char> sense;
    std::vector<double> x;

    void row(const std::vector<std::pair<int, int>> &terms, char s, int r)
    {
        beg.push_back(static_cast<int>(ind.size()));
        cnt.push_back(static_cast<int>(terms.size()));
        for (const auto &[j, a] : terms) {
            ind.push_back(j);
            val.push_back(a);
        }
        sense.push_back(s);
        rhs.push_back(r);
    }
    int m() const { return static_cast<int>(beg.size()); }
    ZhIlp ilp() const
    {
        return ZhIlp{m(),     n,         static_cast<int>(ind.size()), beg.data(), cnt.data(), ind.data(), val.data(),
                     lb.data(), ub.data(), rhs.data(),                 sense.data(), x.data()};
    }
};

// n variables in [lo, hi] at x, no rows yet.
System box(int lo, int hi, std::vector<double> x)
{
    System s;
    s.n = static_cast<int>(x.size());
    s.lb.assign(x.size(), lo);
    s.ub.assign(x.size(), hi);
    s.x = std::move(x);
    return s;
}

System triangle()
{
    System s;
    s.n = 3;
    s.lb.assign(3, 0);
    s.ub.assign(3, 1);
    s.x.assign(3, 0.5);
    s.row({{0, 1}, {1, 1}}, 'L', 1);
    s.row({{1, 1}, {2, 1}}, 'L', 1);
    s.row({{0, 1}, {2, 1}}, 'L', 1);
    return s;
}

struct Cut {
    std::vector<int> ind, val;
    int rhs;
    bool operator==(const Cut &) const = default;
};

class ZeroHalfSepTest : public vrtest::InstanceFixture {
protected:
    // sep_012_cut's result code and cuts.
    int separate(const System &s, std::vector<Cut> *cuts, uint64_t seed = 1, VR_context *owner = nullptr)
    {
        VR_context *c = owner != nullptr ? owner : vc;
        int ncuts = -1, terms = -1;
        int *cbeg = nullptr, *ccnt = nullptr, *cind = nullptr, *cval = nullptr, *crhs = nullptr;
        char *csense = nullptr;
        const int rc = sep_012_cut(c, s.m(), s.n, static_cast<int>(s.ind.size()), s.beg.data(), s.cnt.data(),
                                   s.ind.data(), s.val.data(), s.lb.data(), s.ub.data(), s.rhs.data(), s.sense.data(),
                                   s.x.data(), seed, &ncuts, &terms, &cbeg, &ccnt, &cind, &cval, &crhs, &csense);
        cuts->clear();
        if (rc == 1) {
            for (int k = 0; k < ncuts; ++k) {
                EXPECT_EQ(csense[k], 'L');
                cuts->push_back(Cut{std::vector<int>(cind + cbeg[k], cind + cbeg[k] + ccnt[k]),
                                    std::vector<int>(cval + cbeg[k], cval + cbeg[k] + ccnt[k]), crhs[k]});
            }
            for (void *p : {static_cast<void *>(cbeg), static_cast<void *>(ccnt), static_cast<void *>(cind),
                            static_cast<void *>(cval), static_cast<void *>(crhs), static_cast<void *>(csense)}) {
                vrn_free(&p);
            }
        }
        return rc;
    }
};

double activity(const std::vector<int> &ind, const std::vector<int> &val, const std::vector<double> &x)
{
    double s = 0.0;
    for (size_t t = 0; t < ind.size(); ++t) s += val[t] * x[static_cast<size_t>(ind[t])];
    return s;
}

// Every integer point of the box that satisfies the system satisfies the
// cut. Returns the number of such points.
int expectValid(const System &s, const std::vector<int> &ind, const std::vector<int> &val, int rhs)
{
    std::vector<double> y(static_cast<size_t>(s.n));
    std::vector<int> at(s.lb);
    int feasible = 0;
    while (true) {
        for (int j = 0; j < s.n; ++j) y[static_cast<size_t>(j)] = at[static_cast<size_t>(j)];
        bool inside = true;
        for (int i = 0; i < s.m() && inside; ++i) {
            const std::vector<int> ri(s.ind.begin() + s.beg[i], s.ind.begin() + s.beg[i] + s.cnt[i]);
            const std::vector<int> rv(s.val.begin() + s.beg[i], s.val.begin() + s.beg[i] + s.cnt[i]);
            const double a = activity(ri, rv, y);
            inside = s.sense[i] == 'L' ? a <= s.rhs[i] : s.sense[i] == 'G' ? a >= s.rhs[i] : a == s.rhs[i];
        }
        if (inside) {
            ++feasible;
            EXPECT_LE(activity(ind, val, y), rhs) << "the cut cuts off a feasible point";
        }
        int j = 0;
        while (j < s.n && ++at[static_cast<size_t>(j)] > s.ub[static_cast<size_t>(j)]) {
            at[static_cast<size_t>(j)] = s.lb[static_cast<size_t>(j)];
            ++j;
        }
        if (j == s.n) break;
    }
    return feasible;
}

TEST_F(ZeroHalfSepTest, TriangleGivesTheOddCycleCut)
{
    std::vector<Cut> cuts;
    ASSERT_EQ(separate(triangle(), &cuts), 1);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0], (Cut{{0, 1, 2}, {1, 1, 1}, 1}));
    EXPECT_DOUBLE_EQ(activity(cuts[0].ind, cuts[0].val, triangle().x) - cuts[0].rhs, 0.5);

    // The same from the parts: one cycle of weight 0, violation 0.5.
    const System s = triangle();
    const ZhIlp ilp = s.ilp();
    ZhParity p;
    ASSERT_EQ(get_parity_ilp(vc, ilp, &p), 0);
    const ZhCutList list = basic_separation(vc, p, ilp);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list[0].violation, 0.5);
    EXPECT_EQ(list[0].constr_list.size(), 3u);
}

TEST_F(ZeroHalfSepTest, HundredCutsEndTheSearch)
{
    // Edge rows x_i + x_j <= 1 of a complete graph on 12 nodes at 1/2: every
    // triangle gives a cut of violation 0.5; the list stops at 100.
    System s = box(0, 1, std::vector<double>(12, 0.5));
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j) s.row({{i, 1}, {j, 1}}, 'L', 1);
    const ZhIlp ilp = s.ilp();
    ZhParity p;
    ASSERT_EQ(get_parity_ilp(vc, ilp, &p), 0);
    const ZhCutList cuts = basic_separation(vc, p, ilp);
    EXPECT_EQ(cuts.size(), 100u);
    for (const ZhCut &c : cuts) EXPECT_DOUBLE_EQ(c.violation, 0.5);
}

TEST_F(ZeroHalfSepTest, PointViolatingARowOrNoOddTerm)
{
    System s = triangle();
    s.x = {0.8, 0.5, 0.5};  // x0 + x1 = 1.3 > 1
    std::vector<Cut> cuts;
    EXPECT_EQ(separate(s, &cuts), -1);
    // An equality row away from its right-hand side.
    System e = box(0, 3, {1.5, 1.0});
    e.row({{0, 1}, {1, 1}}, 'E', 2);
    EXPECT_EQ(separate(e, &cuts), -1);
    // Even coefficients only: nothing odd, no cut.
    System even = box(0, 3, {0.5, 0.5});
    even.row({{0, 2}, {1, 2}}, 'L', 2);
    EXPECT_EQ(separate(even, &cuts), 0);
}

TEST_F(ZeroHalfSepTest, ParityProblem)
{
    System s = box(0, 3, {2.9999995, 2.5, 1.0});
    s.lb = {0, 2, 0};
    s.ub = {3, 3, 5};
    s.row({{2, 2}, {1, 4}}, 'L', 12);  // 0: divisor 2, rhs 6 even; coefficient 1 odd on x2
    s.row({{2, 2}, {1, 4}}, 'L', 18);  // 1: slack 6: dropped (above 0.9999)
    s.row({{1, 1}, {2, 1}}, 'L', 4);   // 2: odd columns x1, x2, slack 0.5
    s.row({{1, 1}, {2, 1}}, 'L', 4);   // 3: the same, equal slack: the later one stays
    ZhParity p;
    const ZhIlp ilp = s.ilp();
    ASSERT_EQ(get_parity_ilp(vc, ilp, &p), 0);
    // x0 at its upper bound (3, odd): fixed, odd weakening of loss 0.
    EXPECT_EQ(p.col_to_delete.p[0], 1);
    EXPECT_EQ(p.possible_weak.p[0], kZhWeakOdd);
    EXPECT_EQ(p.type_odd_weak.p[0], 1);
    // x1 = 2.5 in [2, 3]: both weakenings, even on 2, odd on 3, loss 0.5 each.
    EXPECT_EQ(p.col_to_delete.p[1], 0);
    EXPECT_EQ(p.possible_weak.p[1], kZhWeakBoth);
    EXPECT_EQ(p.type_even_weak.p[1], 0);
    EXPECT_EQ(p.type_odd_weak.p[1], 1);
    EXPECT_EQ(p.loss_even_weak.p[1], 0.5);
    EXPECT_EQ(p.loss_odd_weak.p[1], 0.5);
    // x2 = 1 in [0, 5]: only the lower bound within 1: even weakening.
    EXPECT_EQ(p.possible_weak.p[2], kZhWeakEven);
    EXPECT_EQ(p.type_even_weak.p[2], 0);

    EXPECT_EQ(p.gcd.p[0], 2);
    EXPECT_EQ(p.mrhs.p[0], 0);
    ASSERT_EQ(p.mtcnt.p[0], 1);
    EXPECT_EQ(p.mtind.p[p.mtbeg.p[0]], 2);
    EXPECT_EQ(p.row_to_delete.p[1], 1);
    EXPECT_EQ(p.row_to_delete.p[2], 1);
    EXPECT_EQ(p.row_to_delete.p[3], 0);

    // 2x + 4y <= 6: divisor 2, right-hand side 3 odd, one odd column (x).
    System h = box(0, 3, {0.5, 1.2});
    h.row({{0, 2}, {1, 4}}, 'L', 6);
    ZhParity hp;
    const ZhIlp hilp = h.ilp();
    ASSERT_EQ(get_parity_ilp(vc, hilp, &hp), 0);
    EXPECT_EQ(hp.gcd.p[0], 2);
    EXPECT_EQ(hp.mrhs.p[0], 1);
    ASSERT_EQ(hp.mtcnt.p[0], 1);
    EXPECT_EQ(hp.mtind.p[hp.mtbeg.p[0]], 0);
    EXPECT_EQ(hp.row_to_delete.p[0], 0);

    // Of two rows with the same odd columns, the smaller slack stays.
    System d = box(0, 4, {1.5, 1.1});
    d.row({{0, 1}, {1, 1}}, 'L', 3);  // slack 0.4
    d.row({{0, 1}, {1, 3}}, 'L', 5);  // slack 0.2, same odd columns and parity
    ZhParity q;
    const ZhIlp dilp = d.ilp();
    ASSERT_EQ(get_parity_ilp(vc, dilp, &q), 0);
    EXPECT_EQ(q.row_to_delete.p[0], 1);
    EXPECT_EQ(q.row_to_delete.p[1], 0);

    // A slack of 0.99995 drops the row at once.
    System w = box(0, 9, {1.00005});
    w.row({{0, 1}}, 'L', 2);
    ZhParity r;
    const ZhIlp wilp = w.ilp();
    ASSERT_EQ(get_parity_ilp(vc, wilp, &r), 0);
    EXPECT_EQ(r.row_to_delete.p[0], 1);
    EXPECT_EQ(r.num_odd, 0);
}

TEST_F(ZeroHalfSepTest, WeakeningProgramme)
{
    // Three variables of kinds even (loss 0.1), odd (loss 0.2), both (even
    // 0.3 / odd 0.05); right-hand side odd with slack 0.1.
    System s = box(0, 5, {0.1, 1.2, 2.95});
    s.lb = {0, 1, 2};
    s.ub = {5, 6, 3};
    s.row({{0, 1}, {1, 1}, {2, 1}}, 'L', 5);
    ZhParity p;
    const ZhIlp ilp = s.ilp();
    ASSERT_EQ(get_parity_ilp(vc, ilp, &p), 0);
    ASSERT_EQ(p.possible_weak.p[0], kZhWeakEven);
    ASSERT_EQ(p.possible_weak.p[1], kZhWeakOdd);
    ASSERT_EQ(p.possible_weak.p[2], kZhWeakBoth);
    const int vars[] = {0, 1, 2};
    double even = 0, oddLoss = 0;
    ZhWeak e, o;
    // Start odd 0.1, even 1e9. x0: both + 0.1 -> odd 0.2. x1: swap, + 0.2 ->
    // even 0.4. x2: even = min(0.4 + 0.05(ub 3 odd? no: even bound 2, loss
    // 0.95), ...): by hand below.
    const short kind = best_weakening(3, vars, 1, &even, &oddLoss, 0.1, &e, &o, false, false, p);
    // Before x2: even 0.4 (flipped at x1), odd 1e9 + 0.3.
    // x2: even bound 2 (loss 0.95), odd bound 3 (loss 0.05).
    //   even = min(0.4 + 0.95, odd + 0.05) = 1.35; odd = min(odd + 0.95, 0.4 + 0.05) = 0.45.
    EXPECT_EQ(kind, 2);
    EXPECT_NEAR(even, 1.35, 1e-12);
    EXPECT_NEAR(oddLoss, 0.45, 1e-12);
    EXPECT_EQ(o.type, (std::vector<int16_t>{0, 0, 1}));
    EXPECT_EQ(e.type, (std::vector<int16_t>{0, 0, 0}));
    // Pruned: the even result (1.35) is not built; odd only skips it too.
    EXPECT_EQ(best_weakening(3, vars, 1, &even, &oddLoss, 0.1, nullptr, nullptr, false, true, p), 1);
    EXPECT_EQ(best_weakening(3, vars, 1, &even, &oddLoss, 0.1, nullptr, nullptr, true, false, p), 1);
    // Both totals above 0.9999 with pruning: none.
    EXPECT_EQ(best_weakening(3, vars, 1, &even, &oddLoss, 0.9, nullptr, nullptr, false, true, p), -1);
}

// Random small systems over a few bounded integers, each row tight to
// within 1 at a point of halves and quarters.
System randomSystem(std::mt19937_64 &rng)
{
    System s;
    s.n = 3 + static_cast<int>(rng() % 4);
    for (int j = 0; j < s.n; ++j) {
        const int l = static_cast<int>(rng() % 3) - 1;
        s.lb.push_back(l);
        s.ub.push_back(l + 1 + static_cast<int>(rng() % 2));
        const int quarters = static_cast<int>(rng() % (4 * (s.ub.back() - l) + 1));
        s.x.push_back(l + quarters / 4.0);
    }
    const int m = 2 + static_cast<int>(rng() % 5);
    for (int i = 0; i < m; ++i) {
        std::vector<std::pair<int, int>> terms;
        double ax = 0.0;
        for (int j = 0; j < s.n; ++j) {
            if (rng() % 3 == 0) continue;
            int a = static_cast<int>(rng() % 7) - 3;
            if (a == 0) a = 1;
            terms.emplace_back(j, a);
            ax += a * s.x[static_cast<size_t>(j)];
        }
        if (terms.empty()) continue;
        if (rng() % 3 == 0)
            s.row(terms, 'G', static_cast<int>(std::floor(ax + 1e-9)));
        else
            s.row(terms, 'L', static_cast<int>(std::ceil(ax - 1e-9)));
    }
    return s;
}

TEST_F(ZeroHalfSepTest, RandomSystemsGiveValidCutsWithTheirViolation)
{
    std::mt19937_64 rng(2024);
    int basic = 0, tabu = 0, separated = 0;
    for (int k = 0; k < 250; ++k) {
        SCOPED_TRACE(k);
        const System s = randomSystem(rng);
        if (s.m() == 0) continue;
        const ZhIlp ilp = s.ilp();
        ZhParity p;
        if (get_parity_ilp(vc, ilp, &p) != 0) continue;
        std::mt19937_64 tabuRng(static_cast<uint64_t>(k));
        for (const auto &list : {basic_separation(vc, p, ilp), tabu_012(vc, p, ilp, tabuRng)}) {
            for (const ZhCut &c : list) {
                EXPECT_EQ(c.csense, 'L');
                EXPECT_NEAR(c.violation, activity(c.cind, c.cval, s.x) - c.crhs, 1e-9);
                EXPECT_GT(c.violation, 0.0011);
                expectValid(s, c.cind, c.cval, c.crhs);
            }
        }
        const ZhCutList b = basic_separation(vc, p, ilp);
        basic += static_cast<int>(b.size());
        std::mt19937_64 again(static_cast<uint64_t>(k));
        tabu += static_cast<int>(tabu_012(vc, p, ilp, again).size());
        std::vector<Cut> cuts;
        if (separate(s, &cuts, static_cast<uint64_t>(k)) == 1) {
            for (const Cut &c : cuts) {
                ++separated;
                EXPECT_GT(activity(c.ind, c.val, s.x) - c.rhs, 0.0011);
                expectValid(s, c.ind, c.val, c.rhs);
            }
        }
    }
    // The fixtures exercise both searches.
    EXPECT_GT(basic, 50);
    EXPECT_GT(tabu, 50);
    EXPECT_GT(separated, 50);
}

TEST(ZeroHalfTabu, PeriodTable)
{
    struct Case {
        const char *what;
        int period, m, increased, decreased;
    };
    const Case cases[] = {
        {"small: plus one", 3, 100, 4, 3}, {"1.1 times", 20, 100, 22, 18},
        {"capped at m - 2", 97, 100, 98, 87}, {"never below 3", 4, 100, 5, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zhIncreasePeriod(c.period, c.m), c.increased);
        EXPECT_EQ(zhDecreasePeriod(c.period), c.decreased);
    }
}

TEST(ZeroHalfTabu, RepeatedCombinationRaisesThePeriod)
{
    const int m = 10;
    std::vector<int16_t> rows(m, 0);
    rows[3] = rows[7] = 1;
    struct Case {
        const char *what;
        int again;  // iteration at which the combination comes back
        int period;
    };
    // 2m - 2 = 18.
    const Case cases[] = {{"within 2m - 2", 17, 4}, {"after 2m - 2", 18, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZhHashMemory memory(m);
        int period = 3, lastChange = 0;
        memory_reaction(m, 0, &memory, rows.data(), &period, &lastChange, 10 * m);
        EXPECT_EQ(memory.find(rows.data()), 0);
        memory_reaction(m, c.again, &memory, rows.data(), &period, &lastChange, 10 * m);
        EXPECT_EQ(period, c.period);
        EXPECT_EQ(memory.find(rows.data()), c.again);
    }
    // Long without a change, a new combination lowers the period.
    ZhHashMemory memory(m);
    int period = 20, lastChange = 0;
    memory_reaction(m, 101, &memory, rows.data(), &period, &lastChange, 10 * m);
    EXPECT_EQ(period, 18);
    EXPECT_EQ(lastChange, 101);
}

TEST_F(ZeroHalfSepTest, OneRowRestartsEveryIteration)
{
    System s = box(0, 1, {0.5, 0.5});
    s.row({{0, 1}, {1, 1}}, 'L', 1);
    const ZhIlp ilp = s.ilp();
    ZhParity p;
    ASSERT_EQ(get_parity_ilp(vc, ilp, &p), 0);
    std::mt19937_64 rng(7);
    ZhTabuStats stats;
    EXPECT_TRUE(tabu_012(vc, p, ilp, rng, &stats).empty());
    EXPECT_EQ(stats.iterations, 100);
    EXPECT_EQ(stats.restarts, 100);
}

// The cuts of a batch of random systems, as one list.
std::vector<Cut> batch(VR_context *owner, uint64_t from, int count,
                       int (*separate)(VR_context *, const System &, std::vector<Cut> *))
{
    std::vector<Cut> all;
    std::mt19937_64 rng(from);
    for (int k = 0; k < count; ++k) {
        const System s = randomSystem(rng);
        if (s.m() == 0) continue;
        std::vector<Cut> cuts;
        separate(owner, s, &cuts);
        all.insert(all.end(), cuts.begin(), cuts.end());
        all.push_back(Cut{{}, {}, -k});  // separator between systems
    }
    return all;
}

int separateTabu(VR_context *owner, const System &s, std::vector<Cut> *cuts)
{
    const ZhIlp ilp = s.ilp();
    ZhParity p;
    if (get_parity_ilp(owner, ilp, &p) != 0) return -1;
    // The seed the node callback would derive is a function of the system;
    // here a fixed one shows that nothing else enters.
    std::mt19937_64 rng(99);
    for (const ZhCut &c : tabu_012(owner, p, ilp, rng)) cuts->push_back(Cut{c.cind, c.cval, c.crhs});
    return 0;
}

TEST_F(ZeroHalfSepTest, SameCutsOnRepeatedRunsAndThreads)
{
    const std::vector<Cut> first = batch(vc, 5, 60, separateTabu);
    ASSERT_GT(first.size(), 80u);
    EXPECT_EQ(batch(vc, 5, 60, separateTabu), first);
    // Other draws of the process's generators do not enter.
    std::srand(12345);
    for (int k = 0; k < 10; ++k) (void)std::rand();
    EXPECT_EQ(batch(vc, 5, 60, separateTabu), first);

    std::vector<std::vector<Cut>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&results, t]() {
            VR_context *own = vrtest::newCapturedInstance(nullptr);
            results[static_cast<size_t>(t)] = batch(own, 5, 60, separateTabu);
            VR_free(&own);
        });
    for (std::thread &th : threads) th.join();
    for (const auto &r : results) EXPECT_EQ(r, first);
}

}  // namespace
