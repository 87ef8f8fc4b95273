// Knapsack cover cuts: the canonical form, the root rows for the manager
// (exact rows of hand-worked rows, validity by enumeration), the node cuts
// (valid by enumeration, violated), the node's bound and capacity handling,
// the down-lifting failure, and the skip rule.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/leak_check.h"
#include "core/alloc.h"
#include "cuts/knapsack.h"
#include "cuts/lincons.h"
#include "cuts/pool.h"
#include "cuts/separation.h"
#include "cuts_fixture.h"

namespace {

using cutstest::Row;

constexpr double kInf = 1e30;
constexpr double kEps = 0x1p-52;

// A row as the manager or the pool holds it.
struct CutRow {
    std::vector<int> vars;
    std::vector<double> vals;
    double lo, up;
};

class KnapsackCutsTest : public vrtest::InstanceFixture {
protected:
    // n variables, binary unless listed in `continuous` with their bounds;
    // `fixed` pins binaries (var, value).
    void build(int n, const std::vector<Row> &rows, const std::vector<std::pair<int, double>> &fixed = {},
               const std::vector<std::tuple<int, double, double>> &continuous = {})
    {
        addVars(n);
        std::vector<int> types(n, 2);
        for (const auto &[j, lo, up] : continuous) types[j] = 0;
        ASSERT_EQ(VR_set_var_types_all(vc, types.data()), 0);
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, 0.0), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, 1.0), 0);
        }
        for (const auto &[j, lo, up] : continuous) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, lo), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, up), 0);
        }
        for (const auto &[j, v] : fixed) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, v), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, v), 0);
        }
        cutstest::addRows(vc, rows);
        ASSERT_EQ(VR_update(vc), 0);
        cutstest::startMipTimers(vc);
        for (int f = 0; f < 6; ++f) initializeSeparationData(vc, &cutSepStatsSetOf(vc)->records[f]);
    }
    void TearDown() override
    {
        if (pool != nullptr) {
            poolFree(pool);
            vrn_free(reinterpret_cast<void **>(&pool));
        }
        MIPLCdestruct(lc);
        InstanceFixture::TearDown();
    }

    // Root derivation into a fresh manager; returns the rows it gained.
    std::vector<CutRow> rootRows(int *examined = nullptr, std::string *trace = nullptr)
    {
        lc = MIPLCconstruct(vc->num_vars, vc->num_cons, vc);
        FILE *file = trace != nullptr ? std::tmpfile() : nullptr;
        int ex = -1, cuts = -1;
        CUTSaddKnapsack(vc, vc->jac_values, trace != nullptr ? 1 : 0, file, lc, &ex, &cuts);
        if (examined != nullptr) *examined = ex;
        if (file != nullptr) {
            std::rewind(file);
            char buf[256];
            while (std::fgets(buf, sizeof buf, file) != nullptr) *trace += buf;
            std::fclose(file);
        }
        std::vector<CutRow> rows(lc->num_rows);
        for (int i = 0; i < lc->num_rows; ++i) rows[i] = CutRow{{}, {}, lc->row_lbs[i], lc->row_ubs[i]};
        for (int64_t t = 0; t < lc->num_terms; ++t) {
            rows[lc->term_rows[t]].vars.push_back(lc->term_cols[t]);
            rows[lc->term_rows[t]].vals.push_back(lc->term_vals[t]);
        }
        EXPECT_EQ(cuts, lc->num_rows);
        EXPECT_EQ(cutSepStatsSetOf(vc)->records[0].root_cuts, lc->num_rows);
        return rows;
    }

    // Node separation at x (the options instance is its own node).
    std::vector<CutRow> nodeCuts(const std::vector<double> &x, int caller = 1)
    {
        if (pool == nullptr) pool = poolInit(vc, nullptr, 2, 10);
        const int before = poolGetNumCuts(pool);
        EXPECT_EQ(VR_cuts_callback_knapsack(vc, vc, x.data(), nullptr, nullptr, pool, nullptr, caller), 0);
        std::vector<CutRow> cuts;
        for (int k = before; k < poolGetNumCuts(pool); ++k) {
            CutRow c{{}, {}, poolGetCutLb(pool, k), poolGetCutUb(pool, k)};
            for (int t = pool->term_starts[k]; t < pool->term_starts[k + 1]; ++t) {
                c.vars.push_back(pool->term_vars[t]);
                c.vals.push_back(pool->term_vals[t]);
            }
            EXPECT_EQ(poolGetCutFamily(pool, k), MINLP_CUT_KNAPSACK);
            cuts.push_back(c);
        }
        return cuts;
    }

    MinlpLinConsType *lc = nullptr;
    MinlpCutPoolType *pool = nullptr;
};

double activity(const std::vector<int> &vars, const std::vector<double> &vals, const std::vector<double> &x)
{
    double s = 0.0;
    for (size_t t = 0; t < vars.size(); ++t) s += vals[t] * x[vars[t]];
    return s;
}

bool satisfies(const Row &r, const std::vector<double> &x)
{
    const double a = activity(r.vars, r.vals, x) + r.constant;
    return a >= r.lo - 1e-9 && a <= r.up + 1e-9;
}

// Every 0-1 point of n variables within [lower, upper] that satisfies all
// rows satisfies the cut.
void expectValid(const CutRow &cut, const std::vector<Row> &rows, int n, const std::vector<double> &lower,
                 const std::vector<double> &upper)
{
    std::vector<double> x(n);
    for (uint32_t mask = 0; mask < (1u << n); ++mask) {
        bool inside = true;
        for (int j = 0; j < n; ++j) {
            x[j] = (mask >> j) & 1u;
            inside = inside && x[j] >= lower[j] && x[j] <= upper[j];
        }
        if (!inside) continue;
        bool feasible = true;
        for (const Row &r : rows) feasible = feasible && satisfies(r, x);
        if (!feasible) continue;
        const double a = activity(cut.vars, cut.vals, x);
        ASSERT_TRUE(a <= cut.up + 1e-9 && a >= cut.lo - 1e-9) << "cut cuts off a feasible point, mask " << mask << ": "
                                                              << a << " not in [" << cut.lo << ", " << cut.up << "]";
    }
}

TEST_F(KnapsackCutsTest, CanonicalForm)
{
    const double B = vc->opt.bndrange;
    struct Case {
        const char *what;
        std::vector<int> vars;
        std::vector<double> coefs;
        std::vector<int> types;
        std::vector<double> lower, upper;
        double L, U;
        int result;
        double b;  // before the safety factor
        std::vector<int> itemVars;
        std::vector<double> weights;
        std::vector<int> flags;
    };
    const std::vector<Case> cases{
        {"3 x1 - 2 x2 <= 2", {1, 2}, {3, -2}, {2, 2, 2}, {0, 0, 0}, {1, 1, 1}, -B, 2, 1, 4, {2, 1}, {2, 3}, {1, 0}},
        {"free continuous: no knapsack", {0, 1}, {1, 1}, {2, 0}, {0, -B}, {1, B}, -B, 2, 0, 0, {}, {}, {}},
        {"bounded continuous moves the bound", {0, 1}, {1, 2}, {2, 0}, {0, 1}, {1, 3}, -B, 5, 1, 3, {0}, {1}, {0}},
        {"infeasible alone", {0, 1}, {1, 1}, {2, 2}, {0, 0}, {1, 1}, -B, -1, 1, -1, {}, {}, {}},
        // x0 - 2 x1 <= 1 with x1 fixed at one: x0 <= 3, the fixed term moved once.
        {"fixed at one", {0, 1}, {1, -2}, {2, 2}, {0, 1}, {1, 1}, -B, 1, 1, 3, {0}, {1}, {0}},
        {"at-least row: lower side",
         {0, 1, 2},
         {1, 1, 1},
         {2, 2, 2},
         {0, 0, 0},
         {1, 1, 1},
         2,
         B,
         1,
         1,
         {0, 1, 2},
         {1, 1, 1},
         {1, 1, 1}},
        {"ties keep term order, zero weight drops",
         {4, 3, 0},
         {2, 0, 2},
         {2, 2, 2, 2, 2},
         {0, 0, 0, 0, 0},
         {1, 1, 1, 1, 1},
         -B,
         3,
         1,
         3,
         {4, 0},
         {2, 2},
         {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.vars.size());
        std::vector<int> iv(n), iflags(n), sw(n), fw(n);
        std::vector<double> iw(n), ww(n);
        double b = 0.0;
        int count = -1;
        ASSERT_EQ(makeCanonicalKnapsack(vc, n, c.vars.data(), c.coefs.data(), c.types.data(), c.lower.data(), c.L, c.U,
                                        c.upper.data(), &b, &count, iv.data(), iw.data(), iflags.data(), sw.data(),
                                        ww.data(), fw.data()),
                  c.result);
        if (c.result == 0) continue;
        if (c.b < 0) {
            EXPECT_EQ(b, -1.0);
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_EQ(count, static_cast<int>(c.itemVars.size()));
        EXPECT_EQ(b, c.b * (1.0 + count * kEps));
        iv.resize(count), iw.resize(count), iflags.resize(count);
        EXPECT_EQ(iv, c.itemVars);
        EXPECT_EQ(iw, c.weights);
        EXPECT_EQ(iflags, c.flags);
    }
}

TEST_F(KnapsackCutsTest, RootDependentSetCoversGiveTheExactRows)
{
    // x0 + x1 + 2 x2 + 2 x3 + 2 x4 + 1 <= 5: weights 1, 1, 2, 2, 2 and b = 4.
    build(5, {{{0, 1, 2, 3, 4}, {1, 1, 2, 2, 2}, -kInf, 5, 1}});
    std::string trace;
    int examined = 0;
    const std::vector<CutRow> rows = rootRows(&examined, &trace);
    EXPECT_EQ(examined, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].vars, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(rows[0].vals, (std::vector<double>(5, 1.0)));
    EXPECT_EQ(rows[0].up, 3.0);
    EXPECT_EQ(rows[0].lo, -DBL_MAX);
    EXPECT_EQ(rows[1].vars, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(rows[1].up, 2.0);
    EXPECT_EQ(trace,
              "CUTSaddKnapsack is considering 1 candidate constraints.\n"
              "  -- Added an extended dependent set cover inequality. NumNnz = 5\n"
              "  -- Added another 1 dependent set covers. NumNnz = 4\n");
}

TEST_F(KnapsackCutsTest, RootFixingRowsAndShortRows)
{
    struct Case {
        const char *what;
        Row row;
        std::vector<CutRow> rows;
        std::string trace;
    };
    const std::string head = "CUTSaddKnapsack is considering 1 candidate constraints.\n";
    const std::vector<Case> cases{
        {"too heavy: fixed at 0",
         {{0, 1, 2}, {1, 1, 5}, -kInf, 3},
         {{{2}, {1.0}, 0.0, 0.0}},
         head + "  -- No useful knapsack cuts exist.\n"},
        {"too heavy complemented: fixed at 1",
         {{0, 1, 2}, {1, 1, -5}, -kInf, -2},
         {{{2}, {1.0}, 1.0, 1.0}},
         head + "  -- No useful knapsack cuts exist.\n"},
        {"everything fits", {{0, 1, 2}, {1, 1, 1}, -kInf, 5}, {}, head + "  -- No useful knapsack cuts exist.\n"},
        {"one item", {{0}, {2}, -kInf, 5}, {}, head + "  -- Candidate ignored, too short.\n"},
        // x0 + x1 + 2 x2 >= 3: (1 - x0) + (1 - x1) + 2 (1 - x2) <= 1, so x2 is
        // fixed at 1 and x0 + x1 >= 1 remains.
        {"at-least row",
         {{0, 1, 2}, {1, 1, 2}, 3, kInf},
         {{{2}, {1.0}, 1.0, 1.0}, {{0, 1}, {-1, -1}, -DBL_MAX, -1.0}},
         head + "  -- Added an extended dependent set cover inequality. NumNnz = 2\n"
                "  -- Added another 0 dependent set covers. NumNnz = 0\n"},
        // Equal weights with b a multiple of them: the cover is the row.
        {"equal weights", {{0, 1, 2}, {1, 1, 1}, 2, kInf}, {}, head + "  -- No useful knapsack cuts exist.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        lc = nullptr;
        pool = nullptr;
        SetUp();
        build(3, {c.row});
        std::string trace;
        const std::vector<CutRow> rows = rootRows(nullptr, &trace);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].vars, c.rows[i].vars);
            EXPECT_EQ(rows[i].vals, c.rows[i].vals);
            EXPECT_EQ(rows[i].lo, c.rows[i].lo);
            EXPECT_EQ(rows[i].up, c.rows[i].up);
        }
        EXPECT_EQ(trace, c.trace);
    }
}

TEST_F(KnapsackCutsTest, RootCandidatesAndInfeasibleRow)
{
    // Row 0: a free continuous variable (not a candidate); row 1 cannot be
    // satisfied and ends the derivation before row 2, a useful knapsack.
    build(6, {{{0, 5}, {1, 1}, -kInf, 1}, {{0, 1}, {1, 1}, -kInf, -1}, {{0, 1, 2, 3, 4}, {1, 1, 2, 2, 2}, -kInf, 4}},
          {}, {{5, -kInf, kInf}});
    int examined = 0;
    const std::vector<CutRow> rows = rootRows(&examined);
    EXPECT_EQ(examined, 2);
    EXPECT_TRUE(rows.empty());
    EXPECT_NE(out.text.find("WARNING -- constraint 1 may be unsatisfiable, continuing.\n"
                            "  Knapsack cut analysis detected infeasibility.\n"),
              std::string::npos)
        << out.text;
}

// Random rows over at most 12 binaries, some coefficients negative or
// fractional, with constants and either side or both.
std::vector<Row> randomRows(std::mt19937_64 &rng, int n, int count)
{
    std::vector<Row> rows;
    for (int r = 0; r < count; ++r) {
        Row row;
        double neg = 0.0, pos = 0.0;
        for (int j = 0; j < n; ++j) {
            if (rng() % 4 == 0) continue;
            double a = static_cast<double>(static_cast<int>(rng() % 41) - 20);
            if (a == 0.0) a = 7.0;
            if (rng() % 5 == 0) a += 0.5;
            row.vars.push_back(j);
            row.vals.push_back(a);
            (a < 0 ? neg : pos) += a;
        }
        if (row.vars.empty()) continue;
        const double span = pos - neg;
        const double u = std::floor(neg + span * std::uniform_real_distribution<double>(0.2, 0.9)(rng));
        const double l = std::floor(neg + (u - neg) * std::uniform_real_distribution<double>(0.0, 0.6)(rng));
        const int shape = static_cast<int>(rng() % 3);
        row.lo = shape == 1 || shape == 2 ? l : -kInf;
        row.up = shape == 0 || shape == 2 ? u : kInf;
        if (rng() % 3 == 0) {
            row.constant = static_cast<double>(static_cast<int>(rng() % 11) - 5);
            if (row.lo > -kInf) row.lo += row.constant;
            if (row.up < kInf) row.up += row.constant;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(KnapsackCutsTest, RootRowsValidByEnumeration)
{
    std::mt19937_64 rng(11);
    int total = 0;
    for (int k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        TearDown();
        lc = nullptr;
        pool = nullptr;
        SetUp();
        const int n = 2 + static_cast<int>(rng() % 11);
        const std::vector<Row> rows = randomRows(rng, n, 4);
        build(n, rows);
        const std::vector<CutRow> cuts = rootRows();
        total += static_cast<int>(cuts.size());
        for (const CutRow &c : cuts) expectValid(c, rows, n, std::vector<double>(n, 0.0), std::vector<double>(n, 1.0));
    }
    EXPECT_GT(total, 40);
}

TEST_F(KnapsackCutsTest, NodeCutsValidAndViolated)
{
    std::mt19937_64 rng(5);
    int total = 0;
    for (int k = 0; k < 300; ++k) {
        SCOPED_TRACE(k);
        TearDown();
        lc = nullptr;
        pool = nullptr;
        SetUp();
        const int n = 3 + static_cast<int>(rng() % 10);
        const std::vector<Row> rows = randomRows(rng, n, 1);
        if (rows.empty()) continue;
        // Some binaries fixed at the node, the rest fractional.
        std::vector<std::pair<int, double>> fixed;
        std::vector<double> lower(n, 0.0), upper(n, 1.0), x(n);
        for (int j = 0; j < n; ++j) {
            x[j] = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            if (rng() % 6 == 0) {
                const double v = static_cast<double>(rng() % 2);
                fixed.emplace_back(j, v);
                lower[j] = upper[j] = x[j] = v;
            }
        }
        build(n, rows, fixed);
        for (const CutRow &c : nodeCuts(x)) {
            ++total;
            EXPECT_GT(activity(c.vars, c.vals, x) - c.up, 0.001);
            EXPECT_EQ(c.lo, -DBL_MAX);
            expectValid(c, rows, n, lower, upper);
        }
    }
    EXPECT_GT(total, 20);
}

TEST_F(KnapsackCutsTest, NodeRowBoundsNetOfTheConstant)
{
    // x0 + x1 + x2 + 10 <= 12: at most two; x = 0.9 each violates the cover.
    build(3, {{{0, 1, 2}, {1, 1, 1}, -kInf, 12, 10}});
    const std::vector<CutRow> cuts = nodeCuts({0.9, 0.9, 0.9});
    ASSERT_EQ(cuts.size(), 1u);
    // The down-lifted variable comes last.
    EXPECT_EQ(cuts[0].vars, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(cuts[0].vals, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(cuts[0].up, 2.0);
}

// Node separation running out of memory: every failing allocation in
// turn unwinds with -503, and the call's work arrays are released on every
// way out, those of a construction cut short included.
TEST_F(KnapsackCutsTest, NodeSeparationOutOfMemoryLeavesNothing)
{
    build(3, {{{0, 1, 2}, {1, 1, 1}, -kInf, 12, 10}});
    pool = poolInit(vc, nullptr, 2, 10);
    const std::vector<double> x = {0.9, 0.9, 0.9};
    bool completed = false;
    int failures = 0;
    for (int64_t k = 1; k < 2000 && !completed; ++k) {
        vrnTestFailAllocAfter(k);
        try {
            VR_cuts_callback_knapsack(vc, vc, x.data(), nullptr, nullptr, pool, nullptr, 1);
            completed = true;
        } catch (const VrnUnwind &u) {
            EXPECT_EQ(u.code, VR_RC_OUT_OF_MEMORY);
            ++failures;
        }
        vrnTestFailAllocAfter(0);
    }
    EXPECT_TRUE(completed);
    // The work arrays alone take 27 allocations.
    EXPECT_GT(failures, 27);
    EXPECT_EQ(poolGetNumCuts(pool), 1);
#ifdef VRTEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(KnapsackCutsTest, NodeCapacityBeyondIntegerRanges)
{
    struct Case {
        const char *what;
        double weight;
        int cuts;
    };
    // Weights above 2^31 still give the exact cover; above 2^53 the
    // capacity is no longer exact and the row is left alone.
    const Case cases[] = {{"beyond 32-bit integers", 3e9, 1}, {"beyond exact doubles", 3e16, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        lc = nullptr;
        pool = nullptr;
        SetUp();
        build(3, {{{0, 1, 2}, {c.weight, c.weight, c.weight}, -kInf, 2 * c.weight}});
        const std::vector<CutRow> cuts = nodeCuts({0.9, 0.9, 0.9});
        ASSERT_EQ(static_cast<int>(cuts.size()), c.cuts);
        if (c.cuts == 1) {
            EXPECT_EQ(cuts[0].vals, (std::vector<double>{1, 1, 1}));
            EXPECT_EQ(cuts[0].up, 2.0);
        }
    }
}

TEST_F(KnapsackCutsTest, DownLiftingWithoutItsOptimumGivesNoCut)
{
    // Items x0, x1, x2 of weight 1, capacity 1.5; the cut x0 + x1 - x2 <= 1
    // holds. g = x0; the reduced cut x1 - x2 <= 0 holds only where x0 is 1,
    // and the solve that would bound x0's coefficient refuses the negative
    // coefficient: no cut.
    build(3, {});
    const int items[] = {0, 1, 2};
    const double weights[] = {1, 1, 1};
    const int cutVars[] = {0, 1, 2};
    const double cutCoefs[] = {1, 1, -1};
    const double x[] = {0.9, 0.5, 0.1};
    KnapsackWork work;
    knapsackWorkConstruct(vc, &work, 3);
    int outVars[4] = {-7, -7, -7, -7};
    double outCoefs[4] = {}, rhs = -7;
    EXPECT_EQ(knapsack_separation_algo(vc, 3, items, weights, 3, 1.5, 1.0, cutVars, cutCoefs, x, &rhs, outVars,
                                       outCoefs, &work),
              -1);
    EXPECT_EQ(rhs, -7);
    // A cover of the same knapsack lifts down normally: x0 + x1 <= 1.
    const double cover[] = {1, 1};
    const int m =
        knapsack_separation_algo(vc, 3, items, weights, 2, 1.5, 1.0, cutVars, cover, x, &rhs, outVars, outCoefs, &work);
    knapsackWorkDestroy(&work);
    ASSERT_GT(m, 0);
    // Every term 1 with right-hand side 1: at most one of the three.
    EXPECT_EQ(rhs, 1.0);
    for (int t = 0; t < m; ++t) EXPECT_EQ(outCoefs[t], 1.0);
}

TEST_F(KnapsackCutsTest, SkipRule)
{
    ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_skipfactor", -1), 0);
    // x0 + x1 + x2 <= 2 binding nothing at x = 0.5: no cut, skip 32.
    build(3, {{{0, 1, 2}, {1, 1, 1}, -kInf, 2}});
    CutSepStats &s = cutSepStatsSetOf(vc)->records[0];
    EXPECT_TRUE(nodeCuts({0.5, 0.5, 0.5}, 0).empty());
    EXPECT_EQ(s.skip_limit, 32);
    EXPECT_EQ(s.skip_counter, 0);
    // Skipped now: the violated point gives nothing while the counter runs.
    EXPECT_TRUE(nodeCuts({0.9, 0.9, 0.9}, 0).empty());
    EXPECT_EQ(s.skip_counter, 1);
    // A nonzero caller flag runs anyway and resets the counter.
    EXPECT_EQ(nodeCuts({0.9, 0.9, 0.9}, 1).size(), 1u);
    EXPECT_EQ(s.skip_counter, 0);
    EXPECT_EQ(s.tree_cuts, 1);
    EXPECT_LE(s.skip_limit, 32);
}

}  // namespace
