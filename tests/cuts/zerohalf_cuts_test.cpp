// Zero-half cuts of a problem: the root rows of single constraints (the
// hand-worked examples, constants, rounding, validity by enumeration, the
// row cap), the node cuts through the separation driver (the triangle,
// near-integral coefficients, validity by enumeration), the rows the node
// separation accepts, and its skip rule.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "cuts/lincons.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "cuts/separation.h"
#include "cuts/zerohalf.h"
#include "cuts_fixture.h"

namespace {

using cutstest::Row;

constexpr double kInf = 1e30;

// A cut a·x <= up.
struct CutRow {
    std::vector<int> vars;
    std::vector<double> vals;
    double up;
    bool operator==(const CutRow &) const = default;
};
void PrintTo(const CutRow &c, std::ostream *os)
{
    for (size_t t = 0; t < c.vars.size(); ++t) *os << (t > 0 ? " + " : "") << c.vals[t] << " x" << c.vars[t];
    *os << " <= " << c.up;
}

// n integer variables in [lo, hi] (`continuous` lists continuous ones)
// and the rows, prepared as the mixed-integer solve prepares them.
void buildProblem(VR_context *vc, int n, const std::vector<Row> &rows, double lo, double hi,
                  const std::vector<int> &continuous = {})
{
    ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
    std::vector<int> types(static_cast<size_t>(n), 1);
    for (int j : continuous) types[static_cast<size_t>(j)] = 0;
    ASSERT_EQ(VR_set_var_types_all(vc, types.data()), 0);
    for (int j = 0; j < n; ++j) {
        ASSERT_EQ(VR_set_var_lobnd(vc, j, lo), 0);
        ASSERT_EQ(VR_set_var_upbnd(vc, j, hi), 0);
    }
    cutstest::addRows(vc, rows);
    ASSERT_EQ(VR_update(vc), 0);
    cutstest::startMipTimers(vc);
    for (int f = 0; f < 6; ++f) initializeSeparationData(vc, &cutSepStatsSetOf(vc)->records[f]);
}

// Zero-half separation at x through the driver (vc is its own node), into
// *pool (made when null): the cuts the pool gained.
std::vector<CutRow> separateAt(VR_context *vc, MinlpCutPoolType **pool, const std::vector<double> &x)
{
    vc->opt.mip_zerohalf = VR_MIP_ZEROHALF_TREE;
    if (*pool == nullptr) *pool = poolInit(vc, nullptr, 2, 10);
    MinlpCutPoolType *p = *pool;
    const int before = poolGetNumCuts(p);
    std::vector<double> point(x);
    EXPECT_EQ(minlpCallCutSeparation(vc, vc, 1, p, point.data(), nullptr, nullptr, 1), 0);
    std::vector<CutRow> cuts;
    for (int k = before; k < poolGetNumCuts(p); ++k) {
        CutRow c{{}, {}, poolGetCutUb(p, k)};
        EXPECT_EQ(poolGetCutLb(p, k), -DBL_MAX);
        EXPECT_EQ(poolGetCutFamily(p, k), MINLP_CUT_ZEROHALF);
        for (int t = p->term_starts[k]; t < p->term_starts[k + 1]; ++t) {
            c.vars.push_back(p->term_vars[t]);
            c.vals.push_back(p->term_vals[t]);
        }
        cuts.push_back(c);
    }
    return cuts;
}

double activity(const std::vector<int> &vars, const std::vector<double> &vals, const std::vector<double> &x)
{
    double s = 0.0;
    for (size_t t = 0; t < vars.size(); ++t) s += vals[t] * x[static_cast<size_t>(vars[t])];
    return s;
}

// A random node problem over n integers in [0, 2] at a point x of
// quarters that every row holds within 1 (constants on some rows), with
// 2 to 5 rows and `more` rows beyond.
void randomNodeProblem(std::mt19937_64 &rng, int *n, std::vector<double> *x, std::vector<Row> *rows, int more = 0)
{
    *n = 3 + static_cast<int>(rng() % 3);
    x->clear();
    rows->clear();
    for (int j = 0; j < *n; ++j) x->push_back(static_cast<double>(rng() % 9) / 4.0);
    for (int r = 0; r < 2 + more + static_cast<int>(rng() % 4); ++r) {
        Row row;
        for (int j = 0; j < *n; ++j) {
            if (rng() % 3 == 0) continue;
            const int a = static_cast<int>(rng() % 5) - 2;
            row.vars.push_back(j);
            row.vals.push_back(a == 0 ? 1.0 : a);
        }
        if (row.vars.empty()) continue;
        const double ax = activity(row.vars, row.vals, *x);
        row.constant = rng() % 3 == 0 ? static_cast<double>(static_cast<int>(rng() % 5) - 2) : 0.0;
        const bool atLeast = rng() % 3 == 0;
        row.lo = atLeast ? std::floor(ax + 1e-9) + row.constant : -kInf;
        row.up = atLeast ? kInf : std::ceil(ax - 1e-9) + row.constant;
        rows->push_back(row);
    }
}

class ZeroHalfCutsTest : public vrtest::InstanceFixture {
protected:
    // n integer variables in [lo, hi]; `continuous` lists continuous ones.
    void build(int n, const std::vector<Row> &rows, double lo = 0.0, double hi = 1.0,
               const std::vector<int> &continuous = {})
    {
        buildProblem(vc, n, rows, lo, hi, continuous);
    }
    void rebuild()
    {
        TearDown();
        SetUp();
    }
    void TearDown() override
    {
        if (pool != nullptr) {
            poolFree(pool);
            vrn_free(reinterpret_cast<void **>(&pool));
        }
        InstanceFixture::TearDown();
    }

    // Root derivation into a fresh manager: the rows it gained.
    std::vector<CutRow> rootCuts(int *examined = nullptr)
    {
        MinlpLinConsType *lc = MIPLCconstruct(vc->num_vars, vc->num_cons, vc);
        int ex = -1, cuts = -1;
        CUTSaddZeroHalf(vc, vc->jac_values, 0, nullptr, lc, &ex, &cuts);
        if (examined != nullptr) *examined = ex;
        std::vector<CutRow> rows(static_cast<size_t>(lc->num_rows));
        for (int i = 0; i < lc->num_rows; ++i) {
            EXPECT_EQ(lc->row_lbs[i], -DBL_MAX);
            rows[static_cast<size_t>(i)].up = lc->row_ubs[i];
        }
        for (int64_t t = 0; t < lc->num_terms; ++t) {
            rows[static_cast<size_t>(lc->term_rows[t])].vars.push_back(lc->term_cols[t]);
            rows[static_cast<size_t>(lc->term_rows[t])].vals.push_back(lc->term_vals[t]);
        }
        EXPECT_EQ(cuts, lc->num_rows);
        EXPECT_EQ(cutSepStatsOf(vc, MINLP_CUT_ZEROHALF)->root_cuts, lc->num_rows);
        MIPLCdestruct(lc);
        return rows;
    }

    // Zero-half separation at x through the driver (the options instance is
    // its own node): the cuts the pool gained.
    std::vector<CutRow> nodeCuts(const std::vector<double> &x) { return separateAt(vc, &pool, x); }

    MinlpCutPoolType *pool = nullptr;
};

// Every integer point of [lo, hi]^n that satisfies the rows (constants
// included) satisfies the cut. Returns the number of such points.
int expectValid(const CutRow &cut, const std::vector<Row> &rows, int n, int lo, int hi)
{
    std::vector<double> y(static_cast<size_t>(n), lo);
    int feasible = 0;
    while (true) {
        bool inside = true;
        for (const Row &r : rows) {
            const double a = activity(r.vars, r.vals, y) + r.constant;
            inside = inside && a >= r.lo - 1e-9 && a <= r.up + 1e-9;
        }
        if (inside) {
            ++feasible;
            EXPECT_LE(activity(cut.vars, cut.vals, y), cut.up + 1e-9) << "the cut cuts off a feasible point";
        }
        int j = 0;
        while (j < n && ++y[static_cast<size_t>(j)] > hi) y[static_cast<size_t>(j++)] = lo;
        if (j == n) break;
    }
    return feasible;
}

TEST_F(ZeroHalfCutsTest, RootSingleRows)
{
    struct Case {
        const char *what;
        Row row;
        std::vector<CutRow> cuts;
    };
    const std::vector<Case> cases{
        {"2x + 4y <= 5", {{0, 1}, {2, 4}, -kInf, 5}, {{{0, 1}, {1, 2}, 2}}},
        {"2x + 2y >= 1: from the lower side", {{0, 1}, {2, 2}, 1, kInf}, {{{0, 1}, {-1, -1}, -1}}},
        {"3x + 6y <= 9: odd coefficient after division", {{0, 1}, {3, 6}, -kInf, 9}, {}},
        {"2x + 4y <= 6: odd coefficient after division", {{0, 1}, {2, 4}, -kInf, 6}, {}},
        {"2x + 2y = 3: both sides", {{0, 1}, {2, 2}, 3, 3}, {{{0, 1}, {-1, -1}, -2}, {{0, 1}, {1, 1}, 1}}},
        // Read net of the constant: 2x + 2y <= 3, so x + y <= 1 (and not
        // x + y <= 0, which would cut off (1, 0)).
        {"2x + 2y - 2 <= 1", {{0, 1}, {2, 2}, -kInf, 1, -2}, {{{0, 1}, {1, 1}, 1}}},
        {"2x + 2y + 0.5 <= 3.5: the right-hand side rounded up", {{0, 1}, {2, 2}, -kInf, 3.5, 0.5}, {{{0, 1}, {1, 1}, 1}}},
        // A coefficient a rounding error away from -2 counts as -2.
        {"-2.0000000000000004 x + 2y <= 3", {{0, 1}, {-2.0000000000000004, 2}, -kInf, 3}, {{{0, 1}, {-1, 1}, 1}}},
        {"a fractional coefficient", {{0, 1}, {2.5, 2}, -kInf, 3}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        build(2, {c.row}, 0.0, 3.0);
        int examined = -1;
        const std::vector<CutRow> cuts = rootCuts(&examined);
        EXPECT_EQ(examined, c.row.vals[0] == 2.5 ? 0 : 1);
        EXPECT_EQ(cuts, c.cuts);
        for (const CutRow &cut : cuts) expectValid(cut, {c.row}, 2, 0, 3);
    }
}

TEST_F(ZeroHalfCutsTest, RootRowsExaminedAndCapped)
{
    // A continuous variable keeps a row out; the integer rows count.
    build(3, {{{0, 1}, {2, 2}, -kInf, 3}, {{0, 2}, {2, 2}, -kInf, 3}, {{1, 0}, {4, 2}, -kInf, 5}}, 0.0, 3.0, {2});
    int examined = -1;
    EXPECT_EQ(rootCuts(&examined).size(), 2u);
    EXPECT_EQ(examined, 2);

    rebuild();
    std::vector<Row> many(10001, Row{{0, 1}, {2, 2}, -kInf, 3});
    build(2, many, 0.0, 3.0);
    EXPECT_EQ(rootCuts(&examined).size(), 10000u);
    EXPECT_EQ(examined, 10000);

    // The mixed-integer time limit reached: nothing is tried.
    rebuild();
    build(2, {{{0, 1}, {2, 2}, -kInf, 3}}, 0.0, 3.0);
    vc->opt.mip_maxtime_real = 0.0;
    EXPECT_TRUE(rootCuts(&examined).empty());
    EXPECT_EQ(examined, 0);
}

TEST_F(ZeroHalfCutsTest, RootRowsValidByEnumeration)
{
    std::mt19937_64 rng(17);
    int total = 0;
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        rebuild();
        const int n = 2 + static_cast<int>(rng() % 3);
        std::vector<Row> rows;
        for (int r = 0; r < 3; ++r) {
            Row row;
            for (int j = 0; j < n; ++j) {
                row.vars.push_back(j);
                const int a = static_cast<int>(rng() % 4) - 2;  // -2 .. 1, never 0 below
                row.vals.push_back(2.0 * (a >= 0 ? a + 1 : a) + (rng() % 4 == 0 ? 1 : 0));
            }
            const double b = static_cast<double>(static_cast<int>(rng() % 9) - 2);
            row.constant = static_cast<double>(static_cast<int>(rng() % 5) - 2);
            const int shape = static_cast<int>(rng() % 3);
            row.lo = shape != 0 ? b - 2 + row.constant : -kInf;
            row.up = shape != 1 ? b + row.constant : kInf;
            rows.push_back(row);
        }
        build(n, rows, -1.0, 2.0);
        for (const CutRow &c : rootCuts()) {
            ++total;
            expectValid(c, rows, n, -1, 2);
        }
    }
    EXPECT_GT(total, 30);
}

TEST_F(ZeroHalfCutsTest, NodeTriangle)
{
    build(3, {{{0, 1}, {1, 1}, -kInf, 1}, {{1, 2}, {1, 1}, -kInf, 1}, {{0, 2}, {1, 1}, -kInf, 1}});
    const std::vector<CutRow> cuts = nodeCuts({0.5, 0.5, 0.5});
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0], (CutRow{{0, 1, 2}, {1, 1, 1}, 1}));
    const CutSepStats *s = cutSepStatsOf(vc, MINLP_CUT_ZEROHALF);
    EXPECT_EQ(s->tree_cuts, 1);
    EXPECT_EQ(s->separation_calls, 1);
    EXPECT_EQ(poolGetCutScope(pool, 0), MINLP_SCOPE_LOCAL);
}

TEST_F(ZeroHalfCutsTest, NodeNearIntegralCoefficientIsItsNearestInteger)
{
    // The triangle, its third row also on x3 (binary, at 0) with coefficient
    // -2 or a rounding error below: the same cut x0 + x1 + x2 - x3 <= 1 (a
    // coefficient taken down to -3 would give -2 x3, not implied).
    std::vector<CutRow> results;
    for (double a : {-2.0, -2.0000000000000004}) {
        SCOPED_TRACE(a);
        rebuild();
        const std::vector<Row> rows{{{0, 1}, {1, 1}, -kInf, 1}, {{1, 2}, {1, 1}, -kInf, 1}, {{0, 2, 3}, {1, 1, a}, -kInf, 1}};
        build(4, rows);
        const std::vector<CutRow> cuts = nodeCuts({0.5, 0.5, 0.5, 0.0});
        ASSERT_EQ(cuts.size(), 1u);
        EXPECT_EQ(cuts[0], (CutRow{{0, 1, 2, 3}, {1, 1, 1, -1}, 1}));
        expectValid(cuts[0], rows, 4, 0, 1);
    }
}

TEST_F(ZeroHalfCutsTest, NodeCutsValidByEnumeration)
{
    std::mt19937_64 rng(31);
    int total = 0;
    for (int k = 0; k < 200; ++k) {
        SCOPED_TRACE(k);
        rebuild();
        int n = 0;
        std::vector<double> x;
        std::vector<Row> rows;
        randomNodeProblem(rng, &n, &x, &rows);
        build(n, rows, 0.0, 2.0);
        for (const CutRow &c : nodeCuts(x)) {
            ++total;
            EXPECT_GT(activity(c.vars, c.vals, x) - c.up, 0.001);
            expectValid(c, rows, n, 0, 2);
        }
    }
    EXPECT_GT(total, 30);
}

// The tabu search draws from a generator seeded by the system: the same
// node problem gives the same cuts on every run and on several threads at
// once, whatever else draws from the process's generator. The problems
// have rows enough that the tabu search's draws decide some of the cuts.
TEST(ZeroHalfNodeCuts, SameCutsOnRepeatedRunsAndThreads)
{
    auto batch = []() {
        std::vector<std::vector<CutRow>> all;
        std::mt19937_64 rng(44);
        for (int k = 0; k < 40; ++k) {
            int n = 0;
            std::vector<double> x;
            std::vector<Row> rows;
            randomNodeProblem(rng, &n, &x, &rows, 3);
            VR_context *vc = vrtest::newCapturedInstance(nullptr);
            MinlpCutPoolType *pool = nullptr;
            buildProblem(vc, n, rows, 0.0, 2.0);
            all.push_back(separateAt(vc, &pool, x));
            std::rand();
            poolFree(pool);
            vrn_free(reinterpret_cast<void **>(&pool));
            VR_free(&vc);
        }
        return all;
    };
    const std::vector<std::vector<CutRow>> first = batch();
    size_t cuts = 0;
    for (const auto &c : first) cuts += c.size();
    EXPECT_GT(cuts, 10u);
    EXPECT_EQ(batch(), first);
    std::vector<std::vector<std::vector<CutRow>>> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) threads.emplace_back([&results, &batch, t]() { results[t] = batch(); });
    for (std::thread &th : threads) th.join();
    for (const auto &r : results) EXPECT_EQ(r, first);
}

TEST_F(ZeroHalfCutsTest, RowsTheNodeAccepts)
{
    build(4, {{{0}, {1}, -kInf, 1}}, 0.0, 3.0, {3});
    struct Case {
        const char *what;
        std::vector<int> vars;
        std::vector<double> vals;
        double lb, ub;
        bool usable;
    };
    const double B = vc->opt.bndrange;
    const std::vector<Case> cases{
        {"x + y <= 2", {0, 1}, {1, 1}, -B, 2, true},
        {"ranged 1 <= x + y <= 2", {0, 1}, {1, 1}, 1, 2, false},
        {"equal x + y = 2", {0, 1}, {1, 1}, 2, 2, true},
        {"no bound", {0, 1}, {1, 1}, -B, B, false},
        {"fractional coefficient", {0, 1}, {2.5, 1}, -B, 3, false},
        {"continuous variable", {0, 3}, {1, 1}, -B, 3, false},
        {"violated at x", {0, 1}, {1, 1}, -B, 1.5, false},
        {"only a lower bound", {0, 1}, {1, 1}, 1, B, true},
    };
    const double x[4] = {1.0, 1.0, 0.5, 0.5};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> vars(c.vars);
        std::vector<double> vals(c.vals);
        double lb = c.lb, ub = c.ub;
        cutstest::OneRowList one(static_cast<int>(vars.size()), vars.data(), vals.data(), &lb, &ub);
        EXPECT_EQ(zeroHalfRowUsable(vc, &one.rows, 0, x), c.usable);
    }
}

TEST_F(ZeroHalfCutsTest, NodeReadsOnlyTheLastRowsBehindTheConstraints)
{
    // 10 constraints and a list of 2510 rows: rows 10 to 509 are not used.
    std::vector<Row> cons(10, Row{{0}, {1}, -kInf, 1});
    build(2, cons, 0.0, 3.0);
    const int total = 2510;
    std::vector<int> nnz(total, 2);
    std::vector<int> vars = {0, 1};
    std::vector<double> vals = {1, 1};
    std::vector<int *> varsp(total, vars.data());
    std::vector<double *> valsp(total, vals.data());
    std::vector<double> lbs(total, -vc->opt.bndrange), ubs(total, 2.0);
    SeparationRows rows{};
    rows.num_rows = total;
    rows.nnz = nnz.data();
    rows.vars = varsp.data();
    rows.vals = valsp.data();
    rows.lbs = lbs.data();
    rows.ubs = ubs.data();
    const double x[2] = {0.5, 0.5};
    for (int r : {0, 9, 510, 2509}) EXPECT_TRUE(zeroHalfRowUsable(vc, &rows, r, x)) << r;
    for (int r : {10, 300, 509}) EXPECT_FALSE(zeroHalfRowUsable(vc, &rows, r, x)) << r;
}

TEST_F(ZeroHalfCutsTest, SkipRule)
{
    build(3, {{{0, 1}, {1, 1}, -kInf, 1}, {{1, 2}, {1, 1}, -kInf, 1}, {{0, 2}, {1, 1}, -kInf, 1}});
    pool = poolInit(vc, nullptr, 2, 10);
    CutSepStats *s = cutSepStatsOf(vc, MINLP_CUT_ZEROHALF);
    SeparationRows list;
    initConstraintsMatrixPointers(&list);
    ASSERT_EQ(getConstraintsAndCuts(vc, vc, &list, pool, nullptr, 1), 0);
    double x[3] = {0.5, 0.5, 0.5};
    // Limit 3: three calls only count, the fourth separates.
    vc->opt.mip_skipfactor = 3;
    s->skip_limit = 3;
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(VR_cuts_callback_zero_half(vc, vc, x, nullptr, nullptr, pool, 0, &list, 0), 0);
        EXPECT_EQ(s->skip_counter, k);
        EXPECT_EQ(poolGetNumCuts(pool), 0);
    }
    EXPECT_EQ(VR_cuts_callback_zero_half(vc, vc, x, nullptr, nullptr, pool, 0, &list, 0), 0);
    EXPECT_EQ(s->skip_counter, 0);
    EXPECT_EQ(poolGetNumCuts(pool), 1);
    EXPECT_EQ(s->skip_limit, 3);  // a fixed skip factor stays
    freeConstraintsMatrixPointers(&list);

    // Nothing to separate: under the automatic factor the limit becomes 32.
    SeparationRows empty;
    initConstraintsMatrixPointers(&empty);
    s->skip_limit = 0;
    EXPECT_EQ(VR_cuts_callback_zero_half(vc, vc, x, nullptr, nullptr, pool, 0, &empty, 1), 0);
    EXPECT_EQ(s->skip_limit, 0);
    vc->opt.mip_skipfactor = -1;
    EXPECT_EQ(VR_cuts_callback_zero_half(vc, vc, x, nullptr, nullptr, pool, 0, &empty, 1), 0);
    EXPECT_EQ(s->skip_limit, 32);
}

}  // namespace
