// Analysis of the sparse symmetric factorisation: argument checks, KEEP
// layout, hand-worked forecasts, and structural checks against an
// independent symbolic Cholesky factorisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "ma57_test_util.h"

using namespace ma57;

namespace {

Pattern from(hslint n, std::vector<std::pair<int32_t, int32_t>> entries)
{
    Pattern p;
    p.n = n;
    for (auto [i, j] : entries)
        p.add(i, j);
    return p;
}

}  // namespace

TEST(Ma57Analysis, ArgumentErrorsLeaveKeepAndClearInfo)
{
    const Pattern p = from(3, {{1, 1}, {2, 1}, {3, 3}});
    struct Case {
        const char *what;
        hslint n, ne, lkeep_delta;
        std::vector<std::pair<int, hslint>> tweak;
        std::vector<hslint> given;
        hslint status, detail;
    };
    const hslint lk = min_lkeep(3, 3);
    const std::vector<Case> cases = {
        {"N below 1", 0, 3, 0, {}, {}, kErrN, 0},
        {"N negative", -4, 3, 0, {}, {}, kErrN, -4},
        {"NE negative", 3, -1, 0, {}, {}, kErrNE, -1},
        {"LKEEP short", 3, 3, -1, {}, {}, kErrLkeep, lk - 1},
        {"repeated position", 3, 3, 0, {{kIcntlOrdering, 1}}, {2, 2, 3}, kErrBadPerm, 2},
        {"position out of range", 3, 3, 0, {{kIcntlOrdering, 1}}, {1, 4, 2}, kErrBadPerm, 2},
        {"position zero", 3, 3, 0, {{kIcntlOrdering, 1}}, {0, 1, 2}, kErrBadPerm, 1},
        {"nested dissection", 3, 3, 0, {{kIcntlOrdering, 4}}, {}, kErrNestedDissection, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hslint n = c.n, ne = c.ne, lkeep = lk + c.lkeep_delta;
        std::vector<hslint> keep(lk + 5, -5), iwork(15, -5), info(kLenInfo, 9);
        std::copy(c.given.begin(), c.given.end(), keep.begin());
        const std::vector<hslint> keep0 = keep;
        std::vector<double> rinfo(kLenRinfo, 9.0), cntl(kLenCntl);
        std::vector<hslint> icntl(kLenIcntl);
        vrn_ma57id_(cntl.data(), icntl.data());
        for (auto [k, v] : c.tweak)
            icntl[k - 1] = v;
        Pattern q = p;
        EXPECT_EQ(vrn_ma57ad_(&n, &ne, q.irn.data(), q.jcn.data(), &lkeep,
                              keep.data(), iwork.data(), icntl.data(),
                              info.data(), rinfo.data()),
                  0);
        EXPECT_EQ(info[0], c.status);
        EXPECT_EQ(info[1], c.detail);
        for (int k = 2; k < kLenInfo; ++k)
            EXPECT_EQ(info[k], 0) << k + 1;
        EXPECT_EQ(rinfo, std::vector<double>(kLenRinfo, 0.0));
        std::vector<hslint> want = keep0;
        if (c.status == kErrNestedDissection)
            want[keep_hold(3, kHoldState)] = 0;
        EXPECT_EQ(keep, want);
        EXPECT_EQ(q.irn, p.irn);
    }
}

// Hand-worked: order 1 without entries, and a full 2x2 (one supervariable).
TEST(Ma57Analysis, ForecastsOfWorkedCases)
{
    {
        const Pattern p = from(1, {});
        const Analysis a = analyse(p, {});
        EXPECT_EQ(a.inf(1), 0);
        EXPECT_EQ(a.nsteps(), 1);
        EXPECT_EQ(a.expne(), 1);
        EXPECT_EQ(a.lrow(1), 1);
        EXPECT_EQ(a.perm(1), 1);
        EXPECT_EQ(a.irnprm(1), 1);
        const std::vector<hslint> want = {1, 6, 1, 1, 8, 9, 8, 9};  // INFO(5..12)
        EXPECT_EQ(std::vector<hslint>(a.info.begin() + 4, a.info.begin() + 12), want);
        EXPECT_EQ(a.rinfo[0], 1.0);
        EXPECT_EQ(a.rinfo[1], 1.0);
        EXPECT_EQ(a.inf(kInfoOrderingUsed), 2);
    }
    {
        const Pattern p = from(2, {{1, 1}, {2, 1}, {2, 2}});
        const Analysis a = analyse(p, {{kIcntlScaling, 0}});
        EXPECT_EQ(a.inf(1), 0);
        EXPECT_EQ(a.nsteps(), 1);
        EXPECT_EQ(a.perm(1), 2);
        EXPECT_EQ(a.perm(2), 1);
        EXPECT_EQ(a.expne(), 3);
        EXPECT_EQ(a.lrow(1), 2);
        EXPECT_EQ(a.lrow(2), 1);
        // Slots: row 1 = variable 2: diagonal (2,2), then (2,1); row 2 = (1,1).
        EXPECT_EQ(a.map(1), 3);
        EXPECT_EQ(a.map(2), 2);
        EXPECT_EQ(a.map(3), 1);
        EXPECT_EQ(a.irnprm(2), 1);
        const std::vector<hslint> want = {3, 7, 2, 1, 11, 10, 11, 10};
        EXPECT_EQ(std::vector<hslint>(a.info.begin() + 4, a.info.begin() + 12), want);
        EXPECT_EQ(a.rinfo[0], 3.0);
        EXPECT_EQ(a.rinfo[1], 5.0);
    }
}

TEST(Ma57Analysis, DiagonalMatrixHasOneRootPerVariable)
{
    Pattern p;
    p.n = 6;
    for (int i = 1; i <= 6; ++i)
        p.add(i, i);
    for (hslint ordering : {0, 2, 3}) {
        const Analysis a = analyse(p, {{kIcntlOrdering, ordering}});
        EXPECT_EQ(a.inf(1), 0);
        EXPECT_EQ(a.nsteps(), 6);
        for (hslint s = 1; s <= 6; ++s)
            EXPECT_EQ(a.nstk(s), 0);
        EXPECT_EQ(check_keep(a, p), "");
    }
}

// Duplicates, indices out of range, and both, for every ordering; the
// counts, statuses and the expanded matrix follow each entry.
TEST(Ma57Analysis, DuplicatesAndOutOfRangeEntries)
{
    const Pattern dup = from(3, {{1, 2}, {2, 1}, {3, 3}, {2, 3}, {2, 3}, {3, 2}});
    const Pattern bad = from(3, {{1, 2}, {0, 1}, {3, 4}, {2, 2}, {4, 4}});
    const Pattern both = from(3, {{1, 2}, {2, 1}, {0, 3}});
    struct Case {
        const char *what;
        const Pattern *p;
        hslint ordering, status, detail, out_of_range, duplicates, expne;
    };
    const std::vector<Case> cases = {
        {"dup amd", &dup, 2, kWarnDuplicates, 0, 0, 3, 3 + 6 - 1},
        {"dup amd plain", &dup, 0, kWarnDuplicates, 0, 0, 3, 8},
        // A given order counts a repeat only in the list of the smaller index.
        {"dup given", &dup, 1, kWarnDuplicates, 0, 0, 2, 8},
        {"dup mindeg", &dup, 3, kOk, 0, 0, 0, 8},
        {"bad amd", &bad, 2, kWarnOutOfRange, 0, 3, 0, 3 + 5 - 3 - 1},
        {"bad given", &bad, 1, kWarnOutOfRange, 0, 3, 0, 4},
        {"bad mindeg", &bad, 3, kWarnOutOfRange, 3, 0, 0, 4},
        {"both amd", &both, 5, kWarnOutOfRangeAndDuplicates, 0, 1, 1, 3 + 3 - 1},
        {"both given", &both, 1, kWarnOutOfRange, 0, 1, 0, 5},
        {"both mindeg", &both, 3, kWarnOutOfRange, 1, 0, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<hslint> given = {3, 1, 2};
        Pattern after;
        const Analysis a = analyse(*c.p, {{kIcntlOrdering, c.ordering}}, 0,
                                   c.ordering == 1 ? &given : nullptr, &after);
        EXPECT_EQ(a.inf(1), c.status);
        EXPECT_EQ(a.inf(2), c.detail);
        EXPECT_EQ(a.inf(3), c.out_of_range);
        EXPECT_EQ(a.inf(4), c.duplicates);
        EXPECT_EQ(a.expne(), c.expne);
        EXPECT_EQ(check_keep(a, *c.p), "");
        for (hslint k = 0; k < c.p->ne(); ++k) {
            const bool in = c.p->irn[k] >= 1 && c.p->irn[k] <= 3 &&
                            c.p->jcn[k] >= 1 && c.p->jcn[k] <= 3;
            if (c.ordering == 1 && !in) {
                EXPECT_EQ(after.irn[k], 0);
                EXPECT_EQ(after.jcn[k], 0);
            } else {
                EXPECT_EQ(after.irn[k], c.p->irn[k]);
                EXPECT_EQ(after.jcn[k], c.p->jcn[k]);
            }
        }
    }
}

TEST(Ma57Analysis, AutomaticChoiceIsTheDenseAwareMinimumDegree)
{
    const Pattern p = saddle_pattern(8, 20, 3, true, 5);
    const Analysis ref = analyse(p, {{kIcntlOrdering, 2}});
    for (hslint ordering : {5, 6, 7, 99}) {
        const Analysis a = analyse(p, {{kIcntlOrdering, ordering}});
        EXPECT_EQ(a.inf(kInfoOrderingUsed), 2);
        EXPECT_EQ(a.keep, ref.keep);
        EXPECT_EQ(a.info, ref.info);
    }
}

// What the factorisation keeps above the factor is added to the real
// forecasts; scaling needs its own work space.
TEST(Ma57Analysis, ForecastsMakeRoomForScalingAndDiagonalModification)
{
    const Pattern p = grid_pattern(5, 4, 1);
    const Analysis plain = analyse(p, {{kIcntlScaling, 0}});
    const hslint n = p.n, expne = plain.expne();
    struct Case {
        hslint pivoting, scaling, ntop;
    };
    for (Case c : {Case{1, 0, 1}, Case{4, 0, n + 6}, Case{1, 1, 1 + n}, Case{4, 1, 2 * n + 6}}) {
        SCOPED_TRACE(c.ntop);
        const Analysis a = analyse(p, {{kIcntlPivoting, c.pivoting}, {kIcntlScaling, c.scaling}});
        for (int k : {kInfoRecLfact, kInfoMinLfact}) {
            hslint want = std::max(plain.inf(k) - 1 + c.ntop, expne + 1 + c.ntop);
            if (c.scaling == 1)
                want = std::max(want, 3 * (n + expne) + c.ntop);
            EXPECT_EQ(a.inf(k), want);
        }
        for (int k : {kInfoRecLifact, kInfoMinLifact}) {
            hslint want = plain.inf(k);
            if (c.scaling == 1)
                want = std::max(want, 5 * n + 3 * expne + 1);
            EXPECT_EQ(a.inf(k), want);
        }
    }
}

// Every ordering on several patterns gives a consistent KEEP; with only
// exact nestings merged (NEMIN = 1) the forecast factor size and largest
// front equal those of a symbolic Cholesky factorisation in the final order.
TEST(Ma57Analysis, TreesAndForecastsMatchSymbolicFactorisation)
{
    struct Named {
        const char *name;
        Pattern p;
    };
    const Pattern arrow = arrow_pattern(40);
    const std::vector<Named> patterns = {
        {"grid 2-D", grid_pattern(9, 7, 1)},
        {"grid 3-D", grid_pattern(5, 4, 3)},
        {"random", random_pattern(120, 300, 3)},
        {"saddle", saddle_pattern(7, 15, 3, true, 9)},
        {"arrow", arrow},
        {"disconnected", from(7, {{1, 2}, {4, 5}, {5, 6}, {7, 7}})},
    };
    for (const Named &np : patterns) {
        const hslint n = np.p.n;
        std::vector<hslint> reverse(n);
        std::iota(reverse.rbegin(), reverse.rend(), 1);
        for (hslint ordering : {0, 1, 2, 3}) {
            for (hslint nemin : {1, 16}) {
                SCOPED_TRACE(std::string(np.name) + " ordering " + std::to_string(ordering) +
                             " nemin " + std::to_string(nemin));
                const Analysis a = analyse(np.p, {{kIcntlOrdering, ordering}, {kIcntlNemin, nemin}},
                                           0, ordering == 1 ? &reverse : nullptr);
                ASSERT_GE(a.inf(1), 0);
                EXPECT_EQ(check_keep(a, np.p), "");
                const auto pos = positions(a);
                if (nemin == 1) {
                    EXPECT_EQ(a.inf(kInfoForecastReals), cholesky_nnz(np.p, pos));
                    EXPECT_EQ(a.inf(kInfoForecastMaxFront), cholesky_max_column(np.p, pos));
                } else {
                    EXPECT_GE(a.inf(kInfoForecastReals), cholesky_nnz(np.p, pos));
                }
                if (ordering == 1) {
                    // The given order's fill is kept.
                    std::vector<hslint> given_pos(reverse);
                    EXPECT_EQ(cholesky_nnz(np.p, pos), cholesky_nnz(np.p, given_pos));
                }
            }
        }
    }
}

// Only exact nestings merge with NEMIN = 1: in a tridiagonal chain only the
// last node's front is its son's contribution. NEMIN = 16 merges small
// nodes with their last son until the son has 16 pivots.
TEST(Ma57Analysis, AmalgamationOfChains)
{
    Pattern p;
    p.n = 30;
    for (int i = 1; i <= 30; ++i) {
        p.add(i, i);
        if (i > 1)
            p.add(i, i - 1);
    }
    std::vector<hslint> identity(30);
    std::iota(identity.begin(), identity.end(), 1);
    const Analysis exact = analyse(p, {{kIcntlOrdering, 1}, {kIcntlNemin, 1}}, 0, &identity);
    EXPECT_EQ(exact.nsteps(), 29);
    EXPECT_EQ(exact.inf(kInfoForecastMaxFront), 2);
    const Analysis merged = analyse(p, {{kIcntlOrdering, 1}, {kIcntlNemin, 16}}, 0, &identity);
    EXPECT_EQ(merged.nsteps(), 2);
    EXPECT_EQ(merged.inf(kInfoForecastMaxFront), 17);
    EXPECT_EQ(check_keep(merged, p), "");
    // A star: leaves joined to a centre do not nest exactly; with NEMIN = 16
    // the small centre merges into its last son.
    Pattern star;
    star.n = 5;
    for (int i = 1; i <= 5; ++i) {
        star.add(i, i);
        if (i < 5)
            star.add(5, i);
    }
    std::vector<hslint> centre_last = {1, 2, 3, 4, 5};
    const Analysis a1 = analyse(star, {{kIcntlOrdering, 1}, {kIcntlNemin, 1}}, 0, &centre_last);
    EXPECT_EQ(a1.nsteps(), 5);
    const Analysis a16 = analyse(star, {{kIcntlOrdering, 1}, {kIcntlNemin, 16}}, 0, &centre_last);
    EXPECT_EQ(a16.nsteps(), 4);  // the centre merges with its last son only
    EXPECT_EQ(check_keep(a16, star), "");
}

// The older minimum degree gathers rows whose degree reaches ICNTL(14)
// percent of the variables left into one root eliminated last. Its front
// is taken as full, so below 100 percent the forecast may exceed the exact
// factor; at 100 percent only full rows gather and the fronts are exact.
TEST(Ma57Analysis, MinimumDegreeGathersDenseRowsIntoTheRoot)
{
    const Pattern arrow = arrow_pattern(50);
    const Pattern saddle = saddle_pattern(8, 12, 3, true, 4);
    for (hslint percent : {10, 50, 100}) {
        for (const Pattern *p : {&arrow, &saddle}) {
            SCOPED_TRACE(percent);
            const Analysis a = analyse(*p, {{kIcntlOrdering, 3}, {kIcntlNemin, 1},
                                            {kIcntlDensePercent, percent}});
            ASSERT_EQ(a.inf(1), 0);
            EXPECT_EQ(a.inf(kInfoOrderingUsed), 3);
            EXPECT_EQ(check_keep(a, *p), "");
            if (percent == 100)
                EXPECT_EQ(a.inf(kInfoForecastReals), cholesky_nnz(*p, positions(a)));
            else
                EXPECT_GE(a.inf(kInfoForecastReals), cholesky_nnz(*p, positions(a)));
            // The hub of the arrow, the dense row of the saddle: in the root.
            const hslint dense = p == &arrow ? 1 : p->n;
            EXPECT_EQ(a.node(dense), a.nsteps());
        }
    }
}

// Many small random patterns with repeated and out-of-range entries, in the
// smallest KEEP allowed, under every ordering: the analysis stays inside
// the caller's arrays and its KEEP and forecasts stay consistent.
TEST(Ma57Analysis, RandomPatternsInTheSmallestKeep)
{
    std::mt19937 rng(17);
    for (int trial = 0; trial < 150; ++trial) {
        const hslint n = 1 + trial % 23;
        Pattern p;
        p.n = n;
        const int ne = static_cast<int>(rng() % (3 * n + 4));
        std::uniform_int_distribution<int32_t> pick(0, static_cast<int32_t>(n) + 1);
        for (int k = 0; k < ne; ++k) {
            int32_t i = pick(rng), j = pick(rng);
            if (rng() % 6 != 0) {  // mostly in range
                i = 1 + (i + n - 1) % static_cast<int32_t>(n);
                j = 1 + (j + n - 1) % static_cast<int32_t>(n);
            }
            p.add(i, j);
        }
        std::vector<hslint> given(n);
        std::iota(given.begin(), given.end(), 1);
        std::shuffle(given.begin(), given.end(), rng);
        for (hslint ordering : {-1, 0, 1, 2, 3}) {
            for (hslint nemin : {1, 16}) {
                SCOPED_TRACE("trial " + std::to_string(trial) + " ordering " +
                             std::to_string(ordering));
                const Analysis a = analyse(p, {{kIcntlOrdering, ordering}, {kIcntlNemin, nemin}},
                                           0, ordering == 1 ? &given : nullptr);
                ASSERT_GE(a.inf(1), 0);
                ASSERT_EQ(check_keep(a, p), "");
                const int64_t exact = cholesky_nnz(p, positions(a));
                // The older ordering's root may join unconnected rows.
                if (nemin == 1 && ordering != 3) {
                    EXPECT_EQ(a.inf(kInfoForecastReals), exact);
                }
                EXPECT_GE(a.inf(kInfoForecastReals), exact);
            }
        }
    }
}
