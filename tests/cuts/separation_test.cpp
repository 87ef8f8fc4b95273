// Separation rows and cut hand-over: the row list with mirrors, turned-over
// rows and constants, the projection of variables, the filter, cuts handed
// to a pool or to the manager, the skip rule, statistics and divisors.
#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "core/guard.h"
#include "core/instance.h"
#include "cuts/lincons.h"
#include "cuts/pool.h"
#include "cuts/separation.h"
#include "cuts_fixture.h"

namespace {

using cutstest::Row;

// Stands for a side a row does not have. Constraints given with 1e30 or -1e30 come back from the
// list with this value, while a pool cut keeps the lower bound it was stored with.
constexpr double kRange = 1e20;

// A linear problem prepared as for a solve; the options instance serves as
// node instance too unless a test makes a second one.
class SeparationTest : public vrtest::InstanceFixture {
protected:
    // The order matters: variables come first, then their bounds and types, then the rows that
    // refer to them, and VR_update takes it all in before the timers start. Each variable gets the
    // box [-10, 10], so a test that needs a fixed or unbounded variable narrows or widens it
    // afterwards. The function returns void because ASSERT_* can only be used in such functions.
    void build(int n, const std::vector<Row> &rows, std::vector<int> types = {})
    {
        addVars(n);
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, -10.0), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, 10.0), 0);
        }
        // Without types the variables stay as addVars made them.
        if (!types.empty()) {
            ASSERT_EQ(VR_set_var_types_all(vc, types.data()), 0);
        }
        cutstest::addRows(vc, rows);
        ASSERT_EQ(VR_update(vc), 0);
        cutstest::startMipTimers(vc);
    }
    // The row list as (lb, ub, {var: coef}) for comparison.
    struct ListRow {
        double lb, ub;
        std::vector<std::pair<int, double>> terms;
        // The comparison is exact, in the doubles as well as in the order of the terms: {0: 2, 1:
        // 2} and {1: 2, 0: 2} count as different rows. The tests therefore use numbers that binary
        // arithmetic represents exactly.
        bool operator==(const ListRow &) const = default;
    };
    static std::vector<ListRow> listOf(const SeparationRows &rows)
    {
        std::vector<ListRow> out;
        // Copies the list into vectors, so the result stays valid after the list is freed or
        // filled again.
        for (int r = 0; r < rows.num_rows; ++r) {
            ListRow l{rows.lbs[r], rows.ubs[r], {}};
            for (int t = 0; t < rows.nnz[r]; ++t) l.terms.emplace_back(rows.vars[r][t], rows.vals[r][t]);
            out.push_back(l);
        }
        return out;
    }
    // Releases what the tests leave in the members before the base class tears down the instance.
    // Tests that fill the list twice free it in between, and only the last filling is left for
    // this place.
    void TearDown() override
    {
        freeConstraintsMatrixPointers(&list);
        // poolFree is followed by vrn_free on the pointer itself, the same pair of steps the tests
        // use. A test that has already freed the pool relies on its pointer being null here.
        if (pool != nullptr) {
            poolFree(pool);
            vrn_free(reinterpret_cast<void **>(&pool));
        }
        InstanceFixture::TearDown();
    }
    // Value-initialised, because TearDown frees the list even in tests that never fill it.
    SeparationRows list{};
    MinlpCutPoolType *pool = nullptr;
};

// A constraint with both sides gives two neighbouring rows: itself, and its mirror with negated
// coefficients, so 2 <= x1 + x2 becomes -x1 - x2 <= -2. A constraint with only a lower side gives
// just the turned-over row: 3 <= x1 - x3 becomes -x1 + x3 <= -3. Each expected row thus has a
// finite upper bound.
TEST_F(SeparationTest, RowListMirrorsAndTurnsRowsOver)
{
    // 2 <= x1 + x2 <= 5 and 3 <= x1 - x3 (no upper bound); x0 absent.
    build(4, {{{1, 2}, {1, 1}, 2, 5}, {{1, 3}, {1, -1}, 3, 1e30}});
    ASSERT_EQ(getConstraintsAndCuts(vc, vc, &list, nullptr, nullptr, 1), 0);
    std::vector<ListRow> rows = listOf(list);
    // The order follows the distance from activity at the constraint values
    // (zero here), so the first constraint comes first.
    const std::vector<ListRow> expected{
        {2, 5, {{1, 1}, {2, 1}}}, {-kRange, -2, {{1, -1}, {2, -1}}}, {-kRange, -3, {{1, -1}, {3, 1}}}};
    EXPECT_EQ(rows, expected);
}

// The limit counts rows, not constraints, and does not split a pair. With a limit of 3, the first
// constraint brings 2 rows and the second brings 4, after which the third constraint is left out.
TEST_F(SeparationTest, ListStopsAtMaxSepCons)
{
    build(3, {{{0}, {1}, 0, 1}, {{1}, {1}, 0, 1}, {{2}, {1}, 0, 1}});
    vc->opt.mip_maxsepcons = 3;
    ASSERT_EQ(getConstraintsAndCuts(vc, vc, &list, nullptr, nullptr, 1), 0);
    EXPECT_EQ(list.num_rows, 4);
    EXPECT_EQ(list.slots, 4);
    // Two constraints (the three are equally near), each with its mirror.
    const std::vector<ListRow> rows = listOf(list);
    // Rows 0 and 2 are the constraints as given, rows 1 and 3 their mirrors: 0 <= x <= 1 gives -x
    // <= 0. Which two of the three variables appear is left open, since the constraints tie in
    // distance.
    for (int r : {0, 2}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r].lb, 0.0);
        EXPECT_EQ(rows[r].ub, 1.0);
        ASSERT_EQ(rows[r].terms.size(), 1u);
        EXPECT_EQ(rows[r + 1], (ListRow{-kRange, 0, {{rows[r].terms[0].first, -1}}}));
    }
    // The two pairs must come from different constraints.
    EXPECT_NE(rows[0].terms, rows[2].terms);
}

// 2x + 2y - 2 <= 1 reads as 2x + 2y <= 3: the feasible point (1, 0) stays
// on the right side of the row, and of anything derived from it.
TEST_F(SeparationTest, ConstantsShiftTheRowBounds)
{
    // The last number of a row is its constant, which moves to the bounds with its sign changed.
    // For the second row, 0 <= x - y + 1.5 <= 4 becomes -1.5 <= x - y <= 2.5, with the mirror -x +
    // y <= 1.5. The first row has no lower side and so no mirror, which makes three rows in all.
    build(2, {{{0, 1}, {2, 2}, -1e30, 1, -2}, {{0, 1}, {1, -1}, 0, 4, 1.5}});
    ASSERT_EQ(getConstraintsAndCuts(vc, vc, &list, nullptr, nullptr, 1), 0);
    const std::vector<ListRow> rows = listOf(list);
    ASSERT_EQ(rows.size(), 3u);
    // Searches for each row instead of comparing the whole list, so the test does not depend on
    // the order of the rows.
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), ListRow{-kRange, 3, {{0, 2}, {1, 2}}}) != rows.end());
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), ListRow{-1.5, 2.5, {{0, 1}, {1, -1}}}) != rows.end());
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), ListRow{-kRange, 1.5, {{0, -1}, {1, 1}}}) != rows.end());
    // At (1, 0) the three left sides are 2, 1 and -1, below 3, 2.5 and 1.5. With the constant
    // shifted the wrong way the first row would read 2x + 2y <= -1 and cut this point off.
    const double feasible[2] = {1, 0};
    for (int r = 0; r < list.num_rows; ++r) {
        double s = 0;
        for (int t = 0; t < list.nnz[r]; ++t) s += list.vals[r][t] * feasible[list.vars[r][t]];
        EXPECT_LE(s, list.ubs[r]);
    }
    int nnz = 0, vars[2];
    double vals[2], lb, ub;
    // Reading a single constraint has to apply the same shift as the list does: 1 + 2 = 3.
    ASSERT_EQ(getConstraint(vc, 0, &nnz, vals, vars, &lb, &ub), 0);
    EXPECT_EQ(nnz, 2);
    EXPECT_EQ(ub, 3.0);
    EXPECT_LE(lb, -kRange);
    // Only constraints 0 and 1 exist, so index 2 is refused with -1.
    EXPECT_EQ(getConstraint(vc, 2, &nnz, vals, vars, &lb, &ub), -1);
}

// A variable fixed in the node leaves the row through its bounds.
TEST_F(SeparationTest, FixedVariableMovesIntoTheBounds)
{
    // With x1 fixed at 2 its term is worth 3 * 2 = 6, so 1 <= x0 + 3 x1 + x2 <= 9 becomes -5 <= x0
    // + x2 <= 3 and x1 disappears from the terms.
    build(3, {{{0, 1, 2}, {1, 3, 1}, 1, 9}});
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, 2.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 2.0), 0);
    ASSERT_EQ(getConstraintsAndCuts(vc, vc, &list, nullptr, nullptr, 1), 0);
    EXPECT_EQ(listOf(list)[0], (ListRow{-5, 3, {{0, 1}, {2, 1}}}));
}

TEST_F(SeparationTest, PoolCutsFollowTheConstraints)
{
    build(3, {{{0, 1}, {1, 1}, -1e30, 4}});
    pool = poolInit(vc, nullptr, 2, 10);
    // The variables are deliberately out of order, which lets the comparison below show that a
    // cut's terms are listed in the order they were stored.
    cutstest::CutTerms c{{2, 0}, {1.5, -1}};
    cutstest::addHashedCut(pool, c, 7.0);
    ASSERT_EQ(getConstraintsAndCuts(vc, vc, &list, pool, nullptr, 3), 0);
    // The cut follows the constraint, keeps its lower bound of -1e300 rather than -kRange, and
    // gets no mirror.
    EXPECT_EQ(listOf(list), (std::vector<ListRow>{{-kRange, 4, {{0, 1}, {1, 1}}}, {-1e300, 7, {{2, 1.5}, {0, -1}}}}));
    freeConstraintsMatrixPointers(&list);
    // The same call with 2 instead of 3 as its last argument leaves the cut out, so only the
    // constraint remains.
    ASSERT_EQ(getConstraintsAndCuts(vc, vc, &list, pool, nullptr, 2), 0);
    EXPECT_EQ(list.num_rows, 1);
}

TEST_F(SeparationTest, TimeLimitEndsTheList)
{
    build(2, {{{0, 1}, {1, 1}, 0, 4}});
    // A limit of zero has already run out because build() started the timers. The call then fails
    // with -1 and reports no rows, and the list is still freed before its next use.
    vc->opt.mip_maxtime_real = 0.0;
    EXPECT_EQ(getConstraintsAndCuts(vc, vc, &list, nullptr, nullptr, 1), -1);
    EXPECT_EQ(list.num_rows, 0);
    freeConstraintsMatrixPointers(&list);
    // Lifts the wall clock limit far out of reach, so the next failure can only come from the
    // processor time limit.
    vc->opt.mip_maxtime_real = 1e8;
    vc->opt.mip_maxtime_cpu = 0.0;
    EXPECT_EQ(getConstraintsAndCuts(vc, vc, &list, nullptr, nullptr, 1), -1);
    freeConstraintsMatrixPointers(&list);
    // Clocks the mixed-integer solve never started limit nothing.
    vc->timers->cpu_start[2] = {0, 0};
    vc->timers->wall_start[VRN_WT_MIP] = {0, 0};
    vc->opt.mip_maxtime_real = 0.0;
    // Both limits are zero at this point, yet the list is complete: the constraint 0 <= x0 + x1 <=
    // 4 and its mirror.
    EXPECT_EQ(getConstraintsAndCuts(vc, vc, &list, nullptr, nullptr, 1), 0);
    EXPECT_EQ(list.num_rows, 2);
}

// The row 2 <= x1 + a x2 <= 5 with x2 projected out.
TEST_F(SeparationTest, ProjectionTable)
{
    build(3, {});
    struct Case {
        const char *what;
        int type2;        // type of x2
        double lo2, up2;  // bounds of x2
        double a2;        // its coefficient
        double x2;        // its value at the node
        double lb, ub;    // the row after projection
        double left;      // the coefficient after
    };
    // A continuous x2 is replaced by its range, which widens the row: the lower bound loses the
    // largest value of a x2, the upper bound the smallest. For x2 in [0, 4] and a = 1 that gives 2
    // - 4 = -2 and 5 - 0 = 5; for a = -1 it gives 2 - 0 = 2 and 5 + 4 = 9. An infinite end removes
    // the side it touches. An integer x2 is taken out only when fixed: at 3 with a = 2 both sides
    // drop by 6.
    const std::vector<Case> cases{
        {"continuous x2 in [0, 4]", 0, 0, 4, 1, 0, -2, 5, 0},
        {"x2 unbounded above", 0, 0, 1e30, 1, 0, -kRange, 5, 0},
        {"x2 unbounded below", 0, -1e30, 4, 1, 0, -2, kRange, 0},
        {"negative coefficient", 0, 0, 4, -1, 0, 2, 9, 0},
        {"integer not fixed", 1, 0, 4, 1, 0, 2, 5, 1},
        {"integer fixed at 3", 1, 3, 3, 2, 3, -4, -1, 0},
        {"vanished coefficient", 0, 0, 1e30, 0, 0, 2, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int types[3] = {1, 1, c.type2};
        // Every case sets the type and both bounds of x2 anew, so the cases share one instance
        // without affecting each other.
        ASSERT_EQ(VR_set_var_types_all(vc, types), 0);
        ASSERT_EQ(VR_set_var_lobnd(vc, 2, c.lo2), 0);
        ASSERT_EQ(VR_set_var_upbnd(vc, 2, c.up2), 0);
        int varsRow[2] = {1, 2};
        double valsRow[2] = {1, c.a2};
        double lb = 2, ub = 5;
        // The list points at these local arrays, so the projection writes its result straight into
        // lb, ub and valsRow, where the checks read it. The projected term stays in place with
        // coefficient 0.
        cutstest::OneRowList one(2, varsRow, valsRow, &lb, &ub);
        SeparationRows &rows = one.rows;
        double x[3] = {0, 1, c.x2};
        ASSERT_EQ(fixContinuousVariablesToBounds(vc, vc, &rows, x, 1), 0);
        EXPECT_EQ(lb, c.lb);
        EXPECT_EQ(ub, c.ub);
        EXPECT_EQ(valsRow[1], c.left);
        // The coefficient of x1 must survive in each case, since x1 is an integer variable that is
        // not fixed.
        EXPECT_EQ(valsRow[0], 1.0);
    }
}

TEST_F(SeparationTest, FilterTable)
{
    build(2, {{{0, 1}, {1, 1}, 0, 4}});
    // Pins x1 at zero for the cases that put it first in the row; x0 keeps its box [-10, 10].
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, 0.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 0.0), 0);
    struct Case {
        const char *what;
        std::vector<int> vars;
        std::vector<double> vals;
        double lb, ub;
        int used;
    };
    // The point is x = (1, 0), so x0 <= 0.5 is violated and dropped while x0 <= 2 is kept. The
    // last three cases differ in their first term: the row goes when that term has coefficient 0
    // on the pinned x1, and stays when the coefficient is -1, be the variable pinned or free.
    const std::vector<Case> cases{
        {"no terms", {}, {}, -kRange, 1, 0},
        {"all zero", {0, 1}, {0, 0}, -kRange, 1, 0},
        {"violated at x", {0}, {1}, -kRange, 0.5, 0},
        {"positive first coefficient", {0}, {1}, -kRange, 2, 1},
        {"first variable pinned at zero", {1, 0}, {0, 1}, -kRange, 2, 0},
        {"pinned but negative first", {1, 0}, {-1, 1}, -kRange, 2, 1},
        {"free first variable", {0, 1}, {-1, 1}, -kRange, 2, 1},
    };
    const double x[2] = {1, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double lb = c.lb, ub = c.ub;
        cutstest::OneRowList one(static_cast<int>(c.vars.size()), const_cast<int *>(c.vars.data()),
                                 const_cast<double *>(c.vals.data()), &lb, &ub);
        // The list holds a single row, so the result is 1 if the row is kept and 0 if it is
        // dropped.
        EXPECT_EQ(filterConstraints(vc, &one.rows, const_cast<double *>(x), 0), c.used);
    }
}

// Violations of 0.0005 are dropped, of 0.002 added as local cuts counted in
// their family's tree cuts.
TEST_F(SeparationTest, AddCutsThreshold)
{
    build(2, {});
    pool = poolInit(vc, nullptr, 2, 10);
    // Clears the records of all six families, because the sum at the end expects to start from
    // zero.
    for (int f = 0; f < 6; ++f) initializeSeparationData(vc, &cutSepStatsSetOf(vc)->records[f]);
    struct Case {
        double ax;
        int family;
        bool added;
    };
    // The cut is x0 + x1 <= 1 and the point (ax, 0), so the violation is ax - 1. Family 9 has no
    // statistics record: its cut must still reach the pool, only without being counted.
    const std::vector<Case> cases{{1.0005, MINLP_CUT_ZEROHALF, false},
                                  {1.002, MINLP_CUT_ZEROHALF, true},
                                  {1.002, MINLP_CUT_KNAPSACK, true},
                                  {1.002, 9, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ax);
        ConstraintsArrays set{};
        allocConstraintsArrayPointers(vc, &set, 1, 2, 0);
        set.nnz[0] = 2;
        set.starts[0] = 0;
        set.vars[0] = 0, set.vars[1] = 1;
        set.coefs[0] = 1, set.coefs[1] = 1;
        set.rhs[0] = 1.0;
        set.sense[0] = 'L';
        double x[2] = {c.ax, 0.0};
        // The pool grows from case to case, so its size before the call is also the index the new
        // cut will get.
        const int before = poolGetNumCuts(pool);
        const CutSepStats *s = cutSepStatsOf(vc, c.family);
        const int counted = s != nullptr ? s->tree_cuts : 0;
        addCuts(vc, vc, pool, c.family, &set, x);
        freeConstraintsArrayPointers(&set);
        EXPECT_EQ(poolGetNumCuts(pool), before + (c.added ? 1 : 0));
        if (!c.added) continue;
        const int k = before;
        EXPECT_EQ(poolGetCutScope(pool, k), MINLP_SCOPE_LOCAL);
        EXPECT_EQ(poolGetCutFamily(pool, k), c.family);
        // A cut of sense 'L' has no lower side, stored as -DBL_MAX, and its right-hand side
        // becomes the upper bound.
        EXPECT_EQ(poolGetCutLb(pool, k), -DBL_MAX);
        EXPECT_EQ(poolGetCutUb(pool, k), 1.0);
        if (s != nullptr) {
            EXPECT_EQ(s->tree_cuts, counted + 1);
        }
    }
    // Three cuts were added but only two families have a record, so the sum over all records is 2.
    // It would be higher if a cut had also been counted under another family.
    int trees = 0;
    for (const CutSepStats &s : cutSepStatsSetOf(vc)->records) trees += s.tree_cuts;
    EXPECT_EQ(trees, 2);
}

// A node separation on a worker thread whose node instance runs out of
// memory: -503 on that thread, the pool as it was, the options untouched.
TEST_F(SeparationTest, OutOfMemoryOnAWorkerThread)
{
    build(3, {});
    vrtest::Captured nodeOut;
    // A second instance plays the node, so an error raised there can be told apart from one on the
    // options instance.
    VR_context *node = make(&nodeOut);
    ASSERT_EQ(VR_add_vars(node, 3, nullptr), 0);
    pool = poolInit(node, nullptr, 2, 1);
    // Ten cuts give the pool contents that the later comparison can check for damage.
    for (int i = 0; i < 10; ++i) cutstest::addHashedCut(pool, cutstest::cutTerms(i, 2, 3), 0.0);
    const cutstest::PoolSnapshot before = cutstest::snapshot(pool);
    ConstraintsArrays set{};
    allocConstraintsArrayPointers(vc, &set, 1, 3, 0);
    set.nnz[0] = 3;
    set.vars[0] = 0, set.vars[1] = 1, set.vars[2] = 2;
    set.coefs[0] = set.coefs[1] = set.coefs[2] = 1;
    // At x = 0 the cut x0 + x1 + x2 <= -1 is violated by 1, far above the threshold, so addCuts
    // does try to store it.
    set.rhs[0] = -1;
    double x[3] = {0, 0, 0};
    // Starts at a value that is neither success nor the expected error, so a result that was never
    // assigned fails the check.
    int rc = 1;
    std::thread worker([&] {
        // The failure is armed and disarmed inside the worker, around nothing but the trapped
        // call, so the freeing and comparing that follow run with normal allocation.
        vrnTestFailAllocAfter(1);
        rc = vrnRunTrapped(node, [&] {
            addCuts(vc, node, pool, MINLP_CUT_ZEROHALF, &set, x);
            return 0;
        });
        vrnTestFailAllocAfter(0);
    });
    // The worker uses set, x and rc by reference, so it has to finish before they are freed or
    // read.
    worker.join();
    freeConstraintsArrayPointers(&set);
    EXPECT_EQ(rc, VR_RC_OUT_OF_MEMORY);
    cutstest::expectSamePool(pool, before);
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_EQ(take(), "");
    // The pool was set up with the node instance and is therefore freed before it.
    poolFree(pool);
    vrn_free(reinterpret_cast<void **>(&pool));
    VR_free(&node);
}

TEST_F(SeparationTest, RootCutsGoToTheManager)
{
    build(3, {});
    MinlpLinConsType *lc = MIPLCconstruct(3, 0, vc);
    ConstraintsArrays set{};
    allocConstraintsArrayPointers(vc, &set, 3, 4, 0);
    // Three cuts packed one after another, each found through its start: x0 + 2 x2 <= 4, 0 x1 <= 5
    // and 3 x0 <= 6.
    const int nnz[3] = {2, 1, 1}, starts[3] = {0, 2, 3}, vars[4] = {0, 2, 1, 0};
    const double coefs[4] = {1, 2, 0, 3}, rhs[3] = {4, 5, 6};
    for (int i = 0; i < 3; ++i) set.nnz[i] = nnz[i], set.starts[i] = starts[i], set.rhs[i] = rhs[i];
    for (int t = 0; t < 4; ++t) set.vars[t] = vars[t], set.coefs[t] = coefs[t];
    addCutsToRootNode(vc, lc, MINLP_CUT_ZEROHALF, &set);
    freeConstraintsArrayPointers(&set);
    // The cut whose coefficients vanish is dropped.
    EXPECT_EQ(MINLPLCgetNumCuts(lc), 2);
    EXPECT_EQ(MIPLCgetM(lc), 2);
    // The third cut moves up into the place of the dropped one, so row 1 has the bound 6 and not
    // 5.
    EXPECT_EQ(MINLPLCgetCUpBnds(lc)[1], 6.0);
    // The first cut owns terms 0 and 1, so term 2 is the first one of row 1; the term of the
    // dropped cut must leave no hole.
    EXPECT_EQ(lc->term_rows[2], 1);
    EXPECT_EQ(MINLPLCgetUnappliedCuts(lc)->family, MINLP_CUT_ZEROHALF);
    MIPLCdestruct(lc);
}

// Skip limits: 32 for an empty pool; 100 integer variables, 45 of them
// fractional, distance 0.5: ceil(45 / (15 * 0.5 * 2)) = 3; all fractional
// at distance 0.01: 334, capped at 32.
TEST_F(SeparationTest, SkipFactorTable)
{
    struct Case {
        int ints, fractional;
        double distance;
        bool empty;
        int limit;
    };
    // The cases after the first three cover the edges: no fractional variable gives limit 0, while
    // no integer variable at all, or a distance of zero, gives the cap of 32. A small positive
    // quotient is rounded up to 1.
    const std::vector<Case> cases{{100, 45, 0.5, true, 32}, {100, 45, 0.5, false, 3}, {100, 100, 0.01, false, 32},
                                  {1, 0, 0.5, false, 0},    {0, 0, 0.5, false, 32},   {100, 45, 0.0, false, 32},
                                  {10, 1, 1.0, false, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ints * 1000 + c.fractional);
        VR_context *inst = make(nullptr);
        // Even the case without integer variables needs one variable for the cut to refer to; it
        // is made continuous.
        const int n = c.ints > 0 ? c.ints : 1;
        ASSERT_EQ(VR_add_vars(inst, n, nullptr), 0);
        std::vector<int> types(n, c.ints > 0 ? 1 : 0);
        ASSERT_EQ(VR_set_var_types_all(inst, types.data()), 0);
        std::vector<double> x(n, 2.0);
        // The first variables get 2.5 and count as fractional, the others stay at the integral
        // value 2.
        for (int j = 0; j < c.fractional; ++j) x[j] = 2.5;
        MinlpCutPoolType *p = poolInit(inst, nullptr, 2, 10);
        if (!c.empty) {
            // x0 <= x0* + d·‖a‖ with a = (3, 4): distance d from the upper hyperplane.
            const int vars[2] = {0, n > 1 ? 1 : 0};
            const double vals[2] = {3, 4};
            int k = -1;
            ASSERT_EQ(poolAddCutOne(p, &k), 0);
            const int terms = n > 1 ? 2 : 1;
            // The bound is placed so that its slack divided by the norm is the wanted distance.
            // With x0 = x1 = 2.5 the left side is 17.5, and distance 0.5 puts the bound at 17.5 +
            // 0.5 * 5 = 20. With one variable only the coefficient 3 is used, so the norm is 3.
            const double ax = terms == 2 ? 3 * x[0] + 4 * x[1] : 3 * x[0];
            const double norm = terms == 2 ? 5 : 3;
            ASSERT_EQ(poolAddCutLinStructOne(p, terms, k, vars, vals, -DBL_MAX, ax + c.distance * norm), 0);
            EXPECT_NEAR(averageEuclidianDistancePointFromCuts(p, x.data()), c.distance, 1e-12);
        } else {
            // An empty pool answers -1, which cannot be mistaken for a point lying on a cut at
            // distance 0.
            EXPECT_EQ(averageEuclidianDistancePointFromCuts(p, x.data()), -1.0);
        }
        EXPECT_EQ(computeSkipFactor(inst, p, x.data()), c.limit);
        poolFree(p);
        vrn_free(reinterpret_cast<void **>(&p));
        VR_free(&inst);
    }
}

TEST_F(SeparationTest, StatisticsStartFromTheSkipFactor)
{
    // Every field starts nonzero, so one that is not reset shows up in the sum.
    CutSepStats s{5, 6, 7, 8, 9};
    vc->opt.mip_skipfactor = -1;
    initializeSeparationData(vc, &s);
    EXPECT_EQ(s.root_cuts + s.tree_cuts + s.separation_calls + s.skip_counter + s.skip_limit, 0);
    // A factor of 4 is taken over as the limit from the start, whereas -1 starts at 0.
    vc->opt.mip_skipfactor = 4;
    initializeSeparationData(vc, &s);
    EXPECT_EQ(s.skip_limit, 4);
    // The records do not follow the family codes: family 4 comes last, in record 5. Codes 0 and 8
    // have no record.
    const int families[6] = {2, 3, 5, 6, 7, 4};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(cutSepStatsOf(vc, families[r]), &cutSepStatsSetOf(vc)->records[r]);
    EXPECT_EQ(cutSepStatsOf(vc, 0), nullptr);
    EXPECT_EQ(cutSepStatsOf(vc, 8), nullptr);
}

// The statistics last one solve: kept while it runs, zero once the next
// solve clears its per-solve block, in the same set. Threads that meet at
// the first use after the clearing lose no count to it.
TEST_F(SeparationTest, StatisticsLastOneSolve)
{
    CutSepStats *s = cutSepStatsOf(vc, MINLP_CUT_ZEROHALF);
    s->tree_cuts = 4;
    s->skip_limit = 2;
    EXPECT_EQ(cutSepStatsOf(vc, MINLP_CUT_ZEROHALF)->tree_cuts, 4);
    vrn_zero_all_but_params(vc);  // what every solve does first
    // The lookup comes before the fields are read through the old pointer, and it must return the
    // same address, as callers may hold on to it.
    EXPECT_EQ(cutSepStatsOf(vc, MINLP_CUT_ZEROHALF), s);
    EXPECT_EQ(s->tree_cuts, 0);
    EXPECT_EQ(s->skip_limit, 0);

    // Leaves an old count in a family the threads never look up. That it reads 0 at the end shows
    // that a lookup of one family renews the whole set.
    s->tree_cuts = 7;
    vrn_zero_all_but_params(vc);
    constexpr int kThreads = 8, kCounts = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // Each pass looks the record up again, so the threads race for the first use after the
            // clearing. Were the set cleared a second time by a late thread, counts already made
            // would vanish and the total would fall short of 8 * 2000 = 16000. Relaxed order is
            // enough, since only the sum matters and join() makes it visible.
            for (int k = 0; k < kCounts; ++k)
                std::atomic_ref<int32_t>(cutSepStatsOf(vc, MINLP_CUT_KNAPSACK)->tree_cuts)
                    .fetch_add(1, std::memory_order_relaxed);
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(cutSepStatsOf(vc, MINLP_CUT_KNAPSACK)->tree_cuts, kThreads * kCounts);
    EXPECT_EQ(s->tree_cuts, 0);
}

TEST(SeparationGcd, Table)
{
    struct PairCase {
        double a, b, gcd;
    };
    // Two zeros give 1 rather than 0, so the result can be used as a divisor; a single zero gives
    // the other number. Signs are ignored, and fractions work too: 0.5 and 0.75 are 2 and 3 times
    // 0.25.
    for (const PairCase &c : std::vector<PairCase>{
             {0, 0, 1}, {0, 6, 6}, {4, 0, 4}, {12, 18, 6}, {-4, 6, 2}, {0.5, 0.75, 0.25}, {7, 13, 1}}) {
        SCOPED_TRACE(c.a);
        EXPECT_DOUBLE_EQ(gcdPair(c.a, c.b), c.gcd);
    }
    struct ListCase {
        std::vector<double> values;
        double gcd;
    };
    // An empty list or one of zeros only gives 1. In {6, -9, 0, 15}, 6 and 9 share 3, the zero
    // changes nothing, and 15 is a multiple of 3.
    for (const ListCase &c :
         std::vector<ListCase>{{{}, 1}, {{-3}, 3}, {{0}, 1}, {{6, -9, 0, 15}, 3}, {{0, 0}, 1}, {{1.5, 2.5}, 0.5}}) {
        SCOPED_TRACE(c.values.size());
        EXPECT_DOUBLE_EQ(findGCD(c.values.data(), static_cast<int>(c.values.size())), c.gcd);
    }
}

}  // namespace
