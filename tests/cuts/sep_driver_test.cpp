// The cut separation driver: the root lines in singular and plural and the
// cutting-plane loop request, nothing run with every family off, a whole
// node skipped while every tree family waits, and the readers of the
// Gomory and lift-and-project cuts that a node's relaxation stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/params.h"
#include "cuts/lincons.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "cuts/separation.h"
#include "cuts_fixture.h"

namespace {

using cutstest::Row;

constexpr double kInf = 1e30;

class SepDriverTest : public vrtest::InstanceFixture {
protected:
    // Binaries with the rows; every cut option off.
    void build(int n, const std::vector<Row> &rows)
    {
        addVars(n);
        std::vector<int> types(static_cast<size_t>(n), 2);
        ASSERT_EQ(VR_set_var_types_all(vc, types.data()), 0);
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, 0.0), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, 1.0), 0);
        }
        cutstest::addRows(vc, rows);
        ASSERT_EQ(VR_update(vc), 0);
        cutstest::startMipTimers(vc);
        for (int f = 0; f < 6; ++f) initializeSeparationData(vc, &cutSepStatsSetOf(vc)->records[f]);
        VrnParams &o = vc->opt;
        o.mip_knapsack = VR_MIP_KNAPSACK_NO;
        o.mip_clique = VR_MIP_CLIQUE_NONE;
        o.mip_zerohalf = VR_MIP_ZEROHALF_NONE;
        o.mip_mir = VR_MIP_MIR_NONE;
        o.mip_gomory = VR_MIP_GOMORY_NONE;
        o.mip_liftproject = VR_MIP_LIFTPROJECT_NONE;
        pool = poolInit(vc, nullptr, 2, 10);
    }
    void TearDown() override
    {
        if (pool != nullptr) {
            poolFree(pool);
            vrn_free(reinterpret_cast<void **>(&pool));
        }
        InstanceFixture::TearDown();
    }
    // The root derivations; returns the lines printed.
    std::string root(int *loop)
    {
        MinlpLinConsType *lc = MIPLCconstruct(vc->num_vars, vc->num_cons, vc);
        out.text.clear();
        EXPECT_EQ(minlpCallRootCutSeparation(0, 0, vc, vc->jac_values, lc, 0, nullptr, loop), 0);
        MIPLCdestruct(lc);
        return out.text;
    }
    MinlpCutPoolType *pool = nullptr;
};

const std::vector<Row> kTriangle{{{0, 1}, {1, 1}, -kInf, 1}, {{1, 2}, {1, 1}, -kInf, 1}, {{0, 2}, {1, 1}, -kInf, 1}};

TEST_F(SepDriverTest, RootLinesSingularAndPlural)
{
    struct Case {
        const char *what;
        Row row;
        int knapsack, zerohalf;
        std::string text;
        int loop;
    };
    const std::vector<Case> cases{
        // x0 + x1 + 5 x2 <= 3: one fixing row.
        {"one cover from one constraint",
         {{0, 1, 2}, {1, 1, 5}, -kInf, 3},
         VR_MIP_KNAPSACK_ROOT,
         VR_MIP_ZEROHALF_NONE,
         "Vorano derived 1 knapsack cover after examining 1 constraint\n",
         1},
        // Weights 1, 1, 2, 2, 2 and capacity 4: two covers.
        {"two covers from one constraint",
         {{0, 1, 2, 3, 4}, {1, 1, 2, 2, 2}, -kInf, 4},
         VR_MIP_KNAPSACK_ROOT,
         VR_MIP_ZEROHALF_NONE,
         "Vorano derived 2 knapsack covers after examining 1 constraint\n",
         1},
        // 2 x0 + 2 x1 <= 3: one zero-half cut; its count asks for no loop.
        {"zero-half at the root",
         {{0, 1}, {2, 2}, -kInf, 3},
         VR_MIP_KNAPSACK_NO,
         VR_MIP_ZEROHALF_ROOT,
         "Vorano derived 1 zero-half cut after examining 1 constraint\n",
         0},
        {"nothing derived",
         {{0, 1}, {2, 4}, -kInf, 6},
         VR_MIP_KNAPSACK_NO,
         VR_MIP_ZEROHALF_ROOT,
         "Vorano derived 0 zero-half cuts after examining 1 constraint\n",
         0},

        // A fractional coefficient keeps the row out: nothing examined.
        {"nothing examined",
         {{0, 1}, {2.5, 2}, -kInf, 3},
         VR_MIP_KNAPSACK_NO,
         VR_MIP_ZEROHALF_ROOT,
         "Vorano derived 0 zero-half cuts after examining 0 constraints\n",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        pool = nullptr;
        SetUp();
        build(5, {c.row});
        vc->opt.mip_knapsack = c.knapsack;
        vc->opt.mip_zerohalf = c.zerohalf;
        int loop = 0;
        EXPECT_EQ(root(&loop), c.text);
        EXPECT_EQ(loop, c.loop);
    }
}

TEST_F(SepDriverTest, RootLinesOverSeveralConstraints)
{
    // Two rows of even coefficients and odd right-hand side, one that
    // gives nothing.
    build(3, {{{0, 1}, {2, 2}, -kInf, 3}, {{1, 2}, {2, 2}, -kInf, 1}, {{0, 2}, {2, 4}, -kInf, 6}});
    vc->opt.mip_zerohalf = VR_MIP_ZEROHALF_TREE;
    int loop = 0;
    EXPECT_EQ(root(&loop), "Vorano derived 2 zero-half cuts after examining 3 constraints\n");
}

TEST_F(SepDriverTest, RootLoopRequest)
{
    build(3, kTriangle);
    int loop = 0;
    EXPECT_EQ(root(&loop), "");
    EXPECT_EQ(loop, 0);
    // A tree family over a problem with linear equalities or integer
    // variables asks for the loop; so do Gomory cuts in any case.
    vc->opt.mip_zerohalf = VR_MIP_ZEROHALF_TREE;
    vc->num_var_kinds_a = 3;
    root(&loop);
    EXPECT_EQ(loop, 1);
    vc->num_var_kinds_a = 0;
    vc->num_lin_eq = 0;
    loop = 0;
    root(&loop);
    EXPECT_EQ(loop, 0);
    vc->opt.mip_zerohalf = VR_MIP_ZEROHALF_NONE;
    vc->opt.mip_gomory = VR_MIP_GOMORY_ROOT;
    root(&loop);
    EXPECT_EQ(loop, 1);
}

TEST_F(SepDriverTest, NothingOnRunsNothing)
{
    build(3, kTriangle);
    double x[3] = {0.5, 0.5, 0.5};
    // Every family off.
    {
        const cutstest::PoolSnapshot before = cutstest::snapshot(pool);
        EXPECT_EQ(minlpCallCutSeparation(vc, vc, 0, pool, x, nullptr, nullptr, 0), -1);
        EXPECT_EQ(minlpCallCutSeparation(vc, vc, 1, pool, x, nullptr, nullptr, 1), -1);
        cutstest::expectSamePool(pool, before);
    }
    // Root-only options and an older method's families off: -1, pool untouched.
    vc->opt.mip_zerohalf = VR_MIP_ZEROHALF_ROOT;
    vc->opt.mip_knapsack = VR_MIP_KNAPSACK_ROOT;
    vc->opt.mip_clique = VR_MIP_CLIQUE_ROOT;
    vc->opt.mip_mir = VR_MIP_MIR_ROOT;
    const cutstest::PoolSnapshot before = cutstest::snapshot(pool);
    EXPECT_EQ(minlpCallCutSeparation(vc, vc, 1, pool, x, nullptr, nullptr, 1), -1);
    cutstest::expectSamePool(pool, before);
    // Gomory cuts on but already taken for this solve: still nothing.
    vc->opt.mip_gomory = VR_MIP_GOMORY_TREE;
    vc->gmi_cuts_status = 1;
    EXPECT_EQ(minlpCallCutSeparation(vc, vc, 1, pool, x, nullptr, nullptr, 1), -1);
    // Zero-half cuts in the tree: they run.
    vc->opt.mip_zerohalf = VR_MIP_ZEROHALF_TREE;
    EXPECT_EQ(minlpCallCutSeparation(vc, vc, 0, pool, x, nullptr, nullptr, 1), 0);
    EXPECT_EQ(poolGetNumCuts(pool), 1);
}

TEST_F(SepDriverTest, WholeNodeSkippedWhileEveryTreeFamilyWaits)
{
    build(3, kTriangle);
    double x[3] = {0.5, 0.5, 0.5};
    vc->opt.mip_zerohalf = VR_MIP_ZEROHALF_TREE;
    vc->opt.mip_clique = VR_MIP_CLIQUE_TREE;
    vc->opt.mip_mir = VR_MIP_MIR_TREE;
    for (int f : {MINLP_CUT_ZEROHALF, MINLP_CUT_CLIQUE, MINLP_CUT_MIR}) cutSepStatsOf(vc, f)->skip_limit = 2;
    EXPECT_EQ(minlpCallCutSeparation(vc, vc, 0, pool, x, nullptr, nullptr, 0), -1);
    for (int f : {MINLP_CUT_ZEROHALF, MINLP_CUT_CLIQUE, MINLP_CUT_MIR}) EXPECT_EQ(cutSepStatsOf(vc, f)->skip_counter, 1);
    EXPECT_EQ(poolGetNumCuts(pool), 0);
    // The node task's flag runs every enabled separator at once.
    EXPECT_EQ(minlpCallCutSeparation(vc, vc, 0, pool, x, nullptr, nullptr, 1), 0);
    EXPECT_EQ(poolGetNumCuts(pool), 1);
    EXPECT_EQ(cutSepStatsOf(vc, MINLP_CUT_ZEROHALF)->skip_counter, 0);
}

// Which families run at a node under which method, and in which order:
// knapsack covers before the row list (so even when a time limit cuts the
// list short), zero-half cuts under every method, knapsack, rounding and
// clique cuts only under the serial branch and bound.
TEST_F(SepDriverTest, NodeFamiliesByMethodInOrder)
{
    // The triangle gives one zero-half cut at x; 3 x0 + 3 x1 + 3 x2 <= 5
    // gives knapsack covers (any two items exceed the capacity).
    std::vector<Row> rows = kTriangle;
    rows.push_back({{0, 1, 2}, {3, 3, 3}, -kInf, 5});
    struct Case {
        const char *what;
        int32_t method;
        bool timeUp;
        int rc;
        bool knapsack;          // knapsack covers in the pool, ahead of the rest
        int roundingAndClique;  // separation calls of each of the two
        int zeroHalf;           // zero-half cuts in the pool
    };
    const std::vector<Case> cases{
        {"branch and bound", VR_MIP_METHOD_BB, false, 0, false, 0, 1},
        {"automatic method", VR_MIP_METHOD_AUTO, false, 0, false, 0, 1},
        {"serial branch and bound", VRN_MIP_METHOD_SERIAL_BB, false, 0, true, 1, 1},
        {"serial, time up", VRN_MIP_METHOD_SERIAL_BB, true, -1, true, 0, 0},
        {"branch and bound, time up", VR_MIP_METHOD_BB, true, -1, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        pool = nullptr;
        SetUp();
        build(3, rows);
        vc->opt.mip_method = c.method;
        vc->opt.mip_knapsack = VR_MIP_KNAPSACK_TREE;
        vc->opt.mip_zerohalf = VR_MIP_ZEROHALF_TREE;
        vc->opt.mip_clique = VR_MIP_CLIQUE_TREE;
        vc->opt.mip_mir = VR_MIP_MIR_TREE;
        if (c.timeUp) vc->opt.mip_maxtime_real = 0.0;
        double x[3] = {0.5, 0.5, 0.5};
        EXPECT_EQ(minlpCallCutSeparation(vc, vc, 0, pool, x, nullptr, nullptr, 1), c.rc);
        std::vector<int> families;
        for (int k = 0; k < poolGetNumCuts(pool); ++k) families.push_back(poolGetCutFamily(pool, k));
        size_t covers = 0;
        while (covers < families.size() && families[covers] == MINLP_CUT_KNAPSACK) ++covers;
        EXPECT_EQ(covers > 0, c.knapsack);
        EXPECT_EQ(families.size() - covers, static_cast<size_t>(c.zeroHalf));
        for (size_t k = covers; k < families.size(); ++k) EXPECT_EQ(families[k], MINLP_CUT_ZEROHALF);
        EXPECT_EQ(cutSepStatsOf(vc, MINLP_CUT_MIR)->separation_calls, c.roundingAndClique);
        EXPECT_EQ(cutSepStatsOf(vc, MINLP_CUT_CLIQUE)->separation_calls, c.roundingAndClique);
    }
}

int gomoryCalls = 0, liftProjectCalls = 0;

int takeGomory(VR_context *, VR_context *node, MinlpCutPoolType *)
{
    ++gomoryCalls;
    node->gmi_cuts_status = 1;
    return 0;
}
int takeLiftProject(VR_context *, VR_context *node, MinlpCutPoolType *)
{
    ++liftProjectCalls;
    node->liftproject_cuts_status = 1;
    return 0;
}

TEST_F(SepDriverTest, StoredCutReaders)
{
    build(3, kTriangle);
    double x[3] = {0.5, 0.5, 0.5};
    // Until the relaxation solves store such cuts, the readers report none.
    EXPECT_EQ(kNoStoredCutReaders.gomory(vc, vc, pool), kStoredCutsNone);
    EXPECT_EQ(kNoStoredCutReaders.lift_project(vc, vc, pool), kStoredCutsNone);
    // and the driver's own entry goes through them: asked for in the node,
    // nothing reaches the pool and nothing is marked taken.
    {
        vc->opt.mip_gomory = VR_MIP_GOMORY_TREE;
        vc->opt.mip_liftproject = VR_MIP_LIFTPROJECT_ROOT;
        vc->gmi_cuts_wanted = 1;
        vc->liftproject_cuts_wanted = 1;
        const cutstest::PoolSnapshot before = cutstest::snapshot(pool);
        EXPECT_EQ(minlpCallCutSeparation(vc, vc, 0, pool, x, nullptr, nullptr, 1), 0);
        cutstest::expectSamePool(pool, before);
        EXPECT_EQ(vc->gmi_cuts_status, 0);
        EXPECT_EQ(vc->liftproject_cuts_status, 0);
        vc->gmi_cuts_wanted = 0;
        vc->liftproject_cuts_wanted = 0;
        vc->opt.mip_gomory = VR_MIP_GOMORY_NONE;
        vc->opt.mip_liftproject = VR_MIP_LIFTPROJECT_NONE;
    }

    // The options instance serves as node: taking the cuts there also
    // turns the families off for the rest of the solve.
    VR_context *node = vc;
    vc->opt.mip_gomory = VR_MIP_GOMORY_ROOT;
    vc->opt.mip_liftproject = VR_MIP_LIFTPROJECT_ROOT;
    const StoredCutReaders readers{takeGomory, takeLiftProject};
    // Not asked for in the node: not read.
    EXPECT_EQ(minlpCallCutSeparation(vc, node, 1, pool, x, nullptr, nullptr, 1, readers), 0);
    EXPECT_EQ(gomoryCalls, 0);
    node->gmi_cuts_wanted = 1;
    node->liftproject_cuts_wanted = 1;
    EXPECT_EQ(minlpCallCutSeparation(vc, node, 1, pool, x, nullptr, nullptr, 1, readers), 0);
    EXPECT_EQ(gomoryCalls, 1);
    EXPECT_EQ(liftProjectCalls, 1);
    // Taken once: a second call on the same node adds nothing twice.
    EXPECT_EQ(minlpCallCutSeparation(vc, node, 1, pool, x, nullptr, nullptr, 1, readers), -1);
    EXPECT_EQ(gomoryCalls, 1);
    EXPECT_EQ(liftProjectCalls, 1);
}

}  // namespace
