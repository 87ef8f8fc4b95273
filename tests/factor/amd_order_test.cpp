// Approximate minimum degree ordering: the fixed tie-breaks and dense-row
// cases, workspace compression, and fill against SuiteSparse AMD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "factor/ma57_analysis.h"
#include "ma57_test_util.h"

#if VORANO_PEER_AMD
#include <amd.h>
#endif

namespace {

struct AmdResult {
    std::vector<hslint> pe, nv, elen, last;
    hslint jnfo[10];
    double rjnfo[10];
    hslint pfree;
};

// Neighbour lists of both triangles (no diagonal, no duplicates) of p.
std::vector<std::vector<hslint>> neighbours(const Pattern &p)
{
    std::vector<std::vector<hslint>> adj(p.n + 1);
    for (hslint k = 0; k < p.ne(); ++k) {
        const hslint i = p.irn[k], j = p.jcn[k];
        if (i == j)
            continue;
        adj[i].push_back(j);
        adj[j].push_back(i);
    }
    for (auto &a : adj) {
        std::sort(a.begin(), a.end());
        a.erase(std::unique(a.begin(), a.end()), a.end());
    }
    return adj;
}

// Runs the ordering with dense control `dense` on IW of the total list
// length plus `slack`.
AmdResult order(const Pattern &p, hslint dense, hslint slack)
{
    const hslint n = p.n;
    const auto adj = neighbours(p);
    hslint total = 0;
    for (hslint i = 1; i <= n; ++i)
        total += static_cast<hslint>(adj[i].size());
    const hslint iwlen = std::max<hslint>(total + slack, 1);
    std::vector<hslint> iw(iwlen, -9), len(n), pe(n), work(6 * n);
    hslint pos = 1;
    for (hslint i = 1; i <= n; ++i) {
        len[i - 1] = static_cast<hslint>(adj[i].size());
        pe[i - 1] = len[i - 1] ? pos : 0;
        for (hslint j : adj[i])
            iw[pos++ - 1] = j;
    }
    AmdResult r;
    r.pe = pe;
    r.nv.assign(n, -9);
    r.elen.assign(n, -9);
    r.last.assign(n, -9);
    r.pfree = pos;
    const hslint icntl[10] = {6, 6, -1, dense, ma57::kMarkerLimit, 0, 0, 0, 0, 0};
    hslint *wk = work.data();
    mc47bd_(&n, &iwlen, r.pe.data(), &r.pfree, len.data(), iw.data(), r.nv.data(),
            r.elen.data(), r.last.data(), wk, wk + n, wk + 2 * n, wk + 3 * n,
            icntl, r.jnfo, r.rjnfo);
    return r;
}

// ELEN and LAST are inverse permutations.
void expect_permutation(const AmdResult &r)
{
    const hslint n = static_cast<hslint>(r.last.size());
    for (hslint k = 1; k <= n; ++k) {
        ASSERT_GE(r.last[k - 1], 1);
        ASSERT_LE(r.last[k - 1], n);
        EXPECT_EQ(r.elen[r.last[k - 1] - 1], k);
    }
}

}  // namespace

TEST(AmdOrder, EmptyRowsAreOrderedByIndex)
{
    Pattern p;
    p.n = 7;
    for (hslint dense : {-1, 0, 1}) {
        const AmdResult r = order(p, dense, 7);
        for (hslint i = 1; i <= 7; ++i) {
            EXPECT_EQ(r.last[i - 1], i);
            EXPECT_EQ(r.pe[i - 1], 0);
            EXPECT_EQ(r.nv[i - 1], 1);
        }
        EXPECT_EQ(r.rjnfo[0], 7.0);
        EXPECT_EQ(r.rjnfo[1], 7.0);
        EXPECT_EQ(r.jnfo[1], 0);
    }
}

// Variable 1 of the arrow is a full row: held back at the start, the others
// are eliminated in decreasing index (the latest inserted of equal degree
// goes first), each an element of front 2 whose parent is variable 1.
TEST(AmdOrder, ArrowWithDenseTreatment)
{
    const AmdResult r = order(arrow_pattern(100), 1, 100);
    expect_permutation(r);
    for (hslint k = 1; k <= 99; ++k)
        EXPECT_EQ(r.last[k - 1], 101 - k);
    EXPECT_EQ(r.last[99], 1);
    EXPECT_EQ(r.nv[0], 1);
    EXPECT_EQ(r.pe[0], 0);
    for (hslint i = 2; i <= 100; ++i) {
        EXPECT_EQ(r.nv[i - 1], 2) << i;
        EXPECT_EQ(r.pe[i - 1], -1) << i;
    }
    EXPECT_EQ(r.jnfo[1], 0);
    // 99 pivots of front 2 (3 operations... see pivot_flops) plus the last.
    EXPECT_EQ(r.rjnfo[1], 99 * 2 + 1);
}

// The dense threshold of the arrow: mean degree 1.98, spread 9.7509; the
// rounded formula gives 72, so a row of 71 neighbours is still ordinary,
// one of 72 is dense.
TEST(AmdOrder, DenseThresholdFromDegreeStatistics)
{
    const double mu = 1.98, sigma = std::sqrt(std::fabs(9900.0 / 100 - mu * mu));
    EXPECT_NEAR(sigma, 9.7509, 1e-4);
    const double c = static_cast<double>(0.01f);
    const double ratio = sigma / (mu + c);
    EXPECT_EQ(static_cast<hslint>(9 * mu + 1 + 0.5 * sigma * std::sqrt(ratio) * ratio +
                                  2 * mu * mu / (sigma + c)),
              72);
}

// Without dense treatment the arrow is ordered as any other graph; with
// ICNTL(4) = 0 only full rows are dense, which the hub is. Either way no
// row is re-examined and there is no fill.
TEST(AmdOrder, ArrowWithoutStatisticalThreshold)
{
    struct Case {
        hslint dense;
        bool hub_held_back;
    };
    for (Case c : {Case{-1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.dense);
        const AmdResult r = order(arrow_pattern(100), c.dense, 100);
        expect_permutation(r);
        EXPECT_EQ(r.jnfo[1], 0);
        EXPECT_EQ(r.rjnfo[1], 199.0);
        if (c.hub_held_back) {
            EXPECT_EQ(r.last[99], 1);
            EXPECT_EQ(r.nv[0], 1);
            for (hslint i = 2; i <= 100; ++i)
                EXPECT_EQ(r.pe[i - 1], -1) << i;
        } else {
            // The hub's degree falls with every pivot; it is met as an
            // ordinary variable and its last neighbour is eliminated with it.
            EXPECT_EQ(r.nv[0] + r.nv[1], 2);
        }
    }
}

// A hub coupled to every other variable of 20000 independent pairs, the
// shape of one constraint over every variable of a separable model: order
// N = 40001, mean degree 120000 / N = 2.99993, spread 199.985. The degree
// formula gives 54182 > N, which alone would switch the dense treatment off
// and leave the hub in the graph; the threshold is capped at 10 sqrt(N) =
// 2000 instead. The hub (degree N - 1, a full row) is held back and ordered
// last, alone; each pair is eliminated from the top down as one
// supervariable (the odd member principal, the even one absorbed by mass
// elimination) whose front of order 3 holds the hub, its parent. Factor
// entries: 5 a pair (3 of the 2x2 block, 2 below it) plus 1 for the hub.
TEST(AmdOrder, HubOverEveryPairIsOrderedLastAboveTheFormulaThreshold)
{
    const hslint pairs = 20000, n = 2 * pairs + 1;
    const double mu = 3.0 * (n - 1) / n;
    const double sigma = std::sqrt(std::fabs((double(n - 1) * (n - 1) + 4.0 * (n - 1)) / n - mu * mu));
    const double c = static_cast<double>(0.01f), ratio = sigma / (mu + c);
    EXPECT_EQ(static_cast<hslint>(9 * mu + 1 + 0.5 * sigma * std::sqrt(ratio) * ratio + 2 * mu * mu / (sigma + c)),
              54182);
    Pattern p;
    p.n = n;
    for (int32_t i = 2; i <= n; ++i) p.add(i, 1);
    for (int32_t i = 2; i < n; i += 2) p.add(i + 1, i);
    const AmdResult r = order(p, 1, n);
    expect_permutation(r);
    EXPECT_EQ(r.last[n - 1], 1);
    EXPECT_EQ(r.pe[0], 0);
    EXPECT_EQ(r.nv[0], 1);
    for (hslint k = 1; k <= pairs; ++k) {
        const hslint odd = n - 2 * (k - 1), even = odd - 1;
        ASSERT_EQ(r.last[2 * k - 2], even) << k;
        ASSERT_EQ(r.last[2 * k - 1], odd) << k;
        ASSERT_EQ(r.nv[odd - 1], 3) << odd;
        ASSERT_EQ(r.pe[odd - 1], -1) << odd;
        ASSERT_EQ(r.nv[even - 1], 0) << even;
        ASSERT_EQ(r.pe[even - 1], -odd) << even;
    }
    EXPECT_EQ(r.jnfo[1], 0);
    EXPECT_EQ(r.rjnfo[1], 5.0 * pairs + 1);
}

// IW of the total list length plus N forces compressions; the order is the
// same as with ample room.
TEST(AmdOrder, SmallWorkspaceCompressesWithoutChangingTheOrder)
{
    const std::vector<Pattern> patterns = {grid_pattern(12, 11, 1), grid_pattern(6, 5, 4),
                                           saddle_pattern(9, 30, 4, true, 2),
                                           random_pattern(200, 700, 11)};
    for (const Pattern &p : patterns) {
        for (hslint dense : {-1, 1}) {
            const AmdResult tight = order(p, dense, p.n);
            const AmdResult ample = order(p, dense, 20 * p.n + 2 * p.ne());
            expect_permutation(tight);
            EXPECT_GT(tight.jnfo[0], 0);
            EXPECT_EQ(ample.jnfo[0], 0);
            EXPECT_EQ(tight.last, ample.last);
            EXPECT_EQ(tight.nv, ample.nv);
        }
    }
}

// Partially dense rows that come back into the graph: a saddle-point matrix
// with several long constraint rows of different lengths.
TEST(AmdOrder, PartiallyDenseRowsRejoinTheGraph)
{
    Pattern p = grid_pattern(20, 20, 1);
    const int nv = 400;
    p.n = nv + 6;
    for (int r = 1; r <= 6; ++r)
        for (int v = r; v <= nv; v += r + 1)
            p.add(nv + r, v);
    const AmdResult r = order(p, 1, p.n);
    expect_permutation(r);
    EXPECT_GT(r.jnfo[1], 0);
    // The order is a valid elimination order; the analysis checks fronts.
    const ma57::One<const hslint> nvv{r.nv.data()};
    hslint principal = 0;
    for (hslint i = 1; i <= p.n; ++i)
        principal += nvv[i] > 0;
    EXPECT_GT(principal, 0);
    const Analysis a = analyse(p, {{ma57::kIcntlNemin, 1}});
    EXPECT_EQ(check_keep(a, p), "");
    EXPECT_EQ(a.inf(ma57::kInfoForecastReals), cholesky_nnz(p, positions(a)));
}

#if VORANO_PEER_AMD
namespace {

std::vector<hslint> peer_positions(const Pattern &p)
{
    const auto adj = neighbours(p);
    std::vector<int32_t> ap(1, 0), ai;
    for (hslint i = 1; i <= p.n; ++i) {
        for (hslint j : adj[i])
            ai.push_back(static_cast<int32_t>(j - 1));
        ap.push_back(static_cast<int32_t>(ai.size()));
    }
    std::vector<int32_t> perm(p.n);
    double control[AMD_CONTROL], info[AMD_INFO];
    amd_defaults(control);
    EXPECT_EQ(amd_order(static_cast<int32_t>(p.n), ap.data(), ai.data(), perm.data(),
                        control, info),
              AMD_OK);
    std::vector<hslint> pos(p.n);
    for (hslint k = 0; k < p.n; ++k)
        pos[perm[k]] = k + 1;
    return pos;
}

}  // namespace

// Fill of the analysis' final order stays within 10% of SuiteSparse AMD's
// on grids and saddle-point matrices, with and without dense rows.
TEST(AmdOrder, FillWithinBandOfSuiteSparseAmd)
{
    struct Named {
        const char *name;
        Pattern p;
    };
    const std::vector<Named> cases = {
        {"2-D 60x60", grid_pattern(60, 60, 1)},
        {"2-D 150x20", grid_pattern(150, 20, 1)},
        {"3-D 14^3", grid_pattern(14, 14, 14)},
        {"3-D 30x8x6", grid_pattern(30, 8, 6)},
        {"saddle", saddle_pattern(40, 600, 4, false, 1)},
        {"saddle dense row", saddle_pattern(40, 600, 4, true, 2)},
        {"random", random_pattern(3000, 9000, 4)},
    };
    for (const Named &c : cases) {
        for (hslint ordering : {0, 2}) {
            const Analysis a = analyse(c.p, {{ma57::kIcntlOrdering, ordering}});
            ASSERT_GE(a.inf(1), 0);
            const double ours = static_cast<double>(cholesky_nnz(c.p, positions(a)));
            const double peer = static_cast<double>(cholesky_nnz(c.p, peer_positions(c.p)));
            EXPECT_LE(ours, 1.10 * peer) << c.name << " ordering " << ordering;
            EXPECT_GE(ours, 0.90 * peer) << c.name << " ordering " << ordering;
            RecordProperty(std::string(c.name) + " ordering " + std::to_string(ordering),
                           std::to_string(ours / peer));
        }
    }
}
#endif

#if VORANO_PEER_AMD
// On sorted neighbour lists without dense rows the ordering takes the same
// decisions as SuiteSparse AMD, tie-breaks included, so the fill is equal.
TEST(AmdOrder, SameFillAsSuiteSparseAmdOnSortedLists)
{
    for (const Pattern &p : {grid_pattern(40, 40, 1), grid_pattern(9, 8, 7),
                             random_pattern(800, 2500, 8)}) {
        const AmdResult r = order(p, -1, p.n);
        expect_permutation(r);
        EXPECT_EQ(cholesky_nnz(p, r.elen), cholesky_nnz(p, peer_positions(p)));
    }
}
#endif
