// The node side of the cut pools on hand-built trees and pools: which cuts
// a node loads from its ancestors, the duplicate rule, one-term cuts
// turned into bounds (worked by hand), the row limit, and the GUB rows of
// a path.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "cuts/pool.h"
#include "mip/mip_node.h"
#include "mip/mip_nodecuts.h"
#include "vorano.h"

namespace {

// A parent instance of n variables and one row, prepared.
VR_context *parentOf(int n)
{
    VR_context *vc = nullptr;
    EXPECT_EQ(VR_new(&vc), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 0), 0);
    EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
    std::vector<double> lo(static_cast<size_t>(n), 0.0), up(static_cast<size_t>(n), 10.0);
    EXPECT_EQ(VR_set_var_lobnds_all(vc, lo.data()), 0);
    EXPECT_EQ(VR_set_var_upbnds_all(vc, up.data()), 0);
    EXPECT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    const double cup = 100.0;
    EXPECT_EQ(VR_set_con_upbnds_all(vc, &cup), 0);
    std::vector<int> rows(static_cast<size_t>(n), 0), cols;
    for (int j = 0; j < n; ++j) cols.push_back(j);
    std::vector<double> ones(static_cast<size_t>(n), 1.0);
    EXPECT_EQ(VR_add_con_linear_struct(vc, n, rows.data(), cols.data(), ones.data()), 0);
    EXPECT_EQ(VR_update(vc), 0);
    return vc;
}

void freePool(MinlpCutPoolType *pool)
{
    poolFree(pool);
    void *raw = pool;
    vrn_free(&raw);
}

// Adds lb <= sum vals x_vars <= ub with the scope; returns its index.
int addCut(MinlpCutPoolType *pool, std::vector<int> vars, std::vector<double> vals, double lb, double ub, int scope)
{
    int k = -1;
    const uint64_t key = static_cast<uint64_t>(vars.size() * 7 + static_cast<size_t>(vars[0]));
    EXPECT_EQ(poolAddCutOneHash(pool, &k, key), 0);
    EXPECT_EQ(poolAddCutLinStructOne(pool, static_cast<int>(vars.size()), k, vars.data(), vals.data(), lb, ub), 0);
    poolSetCutScope(pool, k, scope);
    return k;
}

// A tree root -> a -> b with generated-cut pools at every node.
class NodeCutsTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = parentOf(5);
        root = NODEconstruct(vc, -1, 0, nullptr, 0);
        a = NODEconstruct(vc, 1, 0, nullptr, 0);
        b = NODEconstruct(vc, 2, 0, nullptr, 0);
        NODEallocateForUse(vc, root, nullptr, 0, 0, 1);
        NODEallocateForUse(vc, a, root, 0, 0, 1);
        NODEallocateForUse(vc, b, a, 0, 0, 1);
        NODEsetChild1(a, root);
        NODEsetChild1(b, a);
        NODEinitGenPool(vc, a, 10);
        NODEinitGenPool(vc, b, 10);
    }
    void TearDown() override
    {
        for (MinlpNodeType *node : {b, a, root}) NODEdestruct(node, 1, 1);
        if (dest != nullptr) freePool(dest);
        VR_free(&vc);
    }
    MinlpCutPoolType *newDest()
    {
        dest = poolInit(vc, b, 1, 10);
        return dest;
    }

    VR_context *vc = nullptr;
    MinlpNodeType *root = nullptr, *a = nullptr, *b = nullptr;
    MinlpCutPoolType *dest = nullptr;
};

TEST_F(NodeCutsTree, TwoLevelsDownLoadsRootAndParentLocalCutsButNoGlobalCut)
{
    MinlpCutPoolType *rootPool = NODEgetGenCutPool(root);
    ASSERT_NE(rootPool, nullptr);
    addCut(rootPool, {0, 1}, {1, 1}, -DBL_MAX, 1.0, MINLP_SCOPE_LOCAL);
    addCut(rootPool, {0, 2}, {1, 1}, -DBL_MAX, 1.0, MINLP_SCOPE_GLOBAL);
    addCut(NODEgetGenCutPool(a), {1, 2}, {1, 1}, -DBL_MAX, 1.0, MINLP_SCOPE_LOCAL);
    addCut(NODEgetGenCutPool(a), {3, 4}, {1, 1}, -DBL_MAX, 1.0, MINLP_SCOPE_GLOBAL);
    // b's own generated cuts are not its ancestors'.
    addCut(NODEgetGenCutPool(b), {2, 3}, {1, 1}, -DBL_MAX, 1.0, MINLP_SCOPE_LOCAL);
    MinlpCutPoolType *d = newDest();
    EXPECT_EQ(NODEloadCutPoolFromAncestorsList(vc, d, b, nullptr), MINLP_LOAD_OK);
    ASSERT_EQ(poolGetNumCuts(d), 2);
    EXPECT_EQ(poolGetNumGlobalCuts(d), 0);
    // In load order: the root's local cut (x0 + x1), then a's (x1 + x2).
    const int *ptrs = poolGetCutPtrs(d);
    const int *vars = poolGetCutVars(d);
    EXPECT_EQ(vars[ptrs[0]], 0);
    EXPECT_EQ(vars[ptrs[0] + 1], 1);
    EXPECT_EQ(vars[ptrs[1]], 1);
    EXPECT_EQ(vars[ptrs[1] + 1], 2);
    EXPECT_EQ(poolGetCutScope(d, 0), MINLP_SCOPE_LOCAL);
}

TEST_F(NodeCutsTree, RootLoadsNothingFromAncestors)
{
    addCut(NODEgetGenCutPool(root), {0, 1}, {1, 1}, -DBL_MAX, 1.0, MINLP_SCOPE_LOCAL);
    MinlpCutPoolType *d = newDest();
    EXPECT_EQ(NODEloadCutPoolFromAncestorsList(vc, d, root, nullptr), MINLP_LOAD_OK);
    EXPECT_EQ(poolGetNumCuts(d), 0);
}

// An equal local cut with a tighter upper bound is added and lowers the
// pooled one's upper bound; an equal or looser one changes nothing.
TEST_F(NodeCutsTree, EqualCutKeepsTheTighterUpperBound)
{
    struct Case {
        double candidateUb;
        int cutsAfter;
        double pooledUbAfter;
    };
    const Case cases[] = {{3.0, 2, 3.0}, {5.0, 1, 5.0}, {7.0, 1, 5.0}};
    for (const Case &c : cases) {
        MinlpCutPoolType *source = poolInit(vc, a, 2, 10);
        MinlpCutPoolType *d = poolInit(vc, b, 1, 10);
        addCut(d, {0, 1}, {1, 2}, -DBL_MAX, 5.0, MINLP_SCOPE_LOCAL);
        addCut(source, {0, 1}, {1, 2}, -DBL_MAX, c.candidateUb, MINLP_SCOPE_LOCAL);
        int status = 0;
        NODEloadPoolFromPool(vc, source, d, nullptr, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(poolGetNumCuts(d), c.cutsAfter) << c.candidateUb;
        EXPECT_EQ(poolGetCutUb(d, 0), c.pooledUbAfter) << c.candidateUb;
        // The rule of the root's copy of root cuts agrees.
        int isNew = -7, tighter = 0, index = -2;
        const int vars[] = {0, 1};
        const double vals[] = {1, 2};
        MinlpCutPoolType *probe = poolInit(vc, nullptr, 2, 10);
        addCut(probe, {0, 1}, {1, 2}, -DBL_MAX, 5.0, MINLP_SCOPE_GLOBAL);
        manageCollision(probe, 5, &isNew, &tighter, &index, 2, -DBL_MAX, c.candidateUb, vc->opt.bndrange, vars, vals,
                        poolGetCutHashKV(probe, 0));
        EXPECT_EQ(index, 0);
        if (c.candidateUb < 5.0) {
            EXPECT_EQ(tighter, 1);
            EXPECT_EQ(isNew, -7);
        } else {
            EXPECT_EQ(isNew, 0);
            EXPECT_EQ(tighter, 0);
        }
        for (MinlpCutPoolType *p : {source, d, probe}) freePool(p);
    }
}

TEST_F(NodeCutsTree, CollisionWithoutEqualCut)
{
    MinlpCutPoolType *probe = poolInit(vc, nullptr, 2, 10);
    int isNew = 0, tighter = 0, index = 5;
    const int vars[] = {0, 1};
    const double vals[] = {1, 1};
    manageCollision(probe, 5, &isNew, &tighter, &index, 2, -DBL_MAX, 1.0, vc->opt.bndrange, vars, vals, 42);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(index, -1);
    addCut(probe, {0, 1}, {1, 3}, -DBL_MAX, 1.0, MINLP_SCOPE_GLOBAL);
    isNew = 0;
    manageCollision(probe, 5, &isNew, &tighter, &index, 2, -DBL_MAX, 1.0, vc->opt.bndrange, vars, vals,
                    poolGetCutHashKV(probe, 0));
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(index, 0);
    freePool(probe);
}

// 2 x3 <= 4 becomes x3 <= 2 and no row; the two-term cut is the one row.
TEST_F(NodeCutsTree, OneTermCutBecomesABound)
{
    MinlpCutPoolType *pool = NODEgetGenCutPool(a);
    addCut(pool, {3}, {2.0}, -DBL_MAX, 4.0, MINLP_SCOPE_LOCAL);
    addCut(pool, {0, 1}, {1, -1}, -1.0, 1.0, MINLP_SCOPE_LOCAL);
    int rows = 0, rows2 = 0, count = -1;
    int64_t nnz = 0, nnz2 = 0;
    EXPECT_EQ(NODEincrCutChunkSize(vc, pool, MINLP_SCOPE_LOCAL, 10, &rows, &nnz, &rows2, &nnz2, &count), 1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(nnz, 2);
    std::vector<int> types(1), jr(2), jc(2);
    std::vector<double> jv(2), rlo(1), rup(1);
    std::vector<double> lo(5, 0.0), up(5, 10.0);
    int row = 0;
    int64_t offset = 0;
    EXPECT_EQ(NODEapplyCutIdsFromPool(vc, pool, MINLP_SCOPE_LOCAL, 10, &row, &offset, types.data(), jr.data(),
                                      jc.data(), jv.data(), rlo.data(), rup.data(), lo.data(), up.data(), &count),
              1);
    EXPECT_EQ(up[3], 2.0);
    EXPECT_EQ(lo[3], 0.0);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(rlo[0], -1.0);
    EXPECT_EQ(rup[0], 1.0);
    EXPECT_EQ(jc[0], 0);
    EXPECT_EQ(jc[1], 1);
    EXPECT_EQ(jv[1], -1.0);
    // A limit of no rows (mip_cutfactor x m below 1) takes no row at all.
    rows = 0;
    EXPECT_EQ(NODEincrCutChunkSize(vc, pool, MINLP_SCOPE_LOCAL, 0, &rows, &nnz, &rows2, &nnz2, &count), 0);
    EXPECT_EQ(rows, 0);
    row = 0;
    offset = 0;
    EXPECT_EQ(NODEapplyCutIdsFromPool(vc, pool, MINLP_SCOPE_LOCAL, 0, &row, &offset, types.data(), jr.data(),
                                      jc.data(), jv.data(), rlo.data(), rup.data(), lo.data(), up.data(), &count),
              0);
    EXPECT_EQ(row, 0);
    // Cuts of the other scope are not taken.
    EXPECT_EQ(NODEincrCutChunkSize(vc, pool, MINLP_SCOPE_GLOBAL, 10, &rows, &nnz, &rows2, &nnz2, &count), 0);
}

// One-term cuts a x in [lb, ub] on a variable in [lo, up], worked by hand.
TEST(OneTermCut, BoundsFromTheCut)
{
    struct Case {
        double a, lb, ub, lo, up;
        double wantLo, wantUp;
    };
    const double tol = 1e-6;
    const Case cases[] = {
        {2.0, -DBL_MAX, 4.0, 0.0, 10.0, 0.0, 2.0},   // 2x <= 4
        {-2.0, -DBL_MAX, 4.0, -10.0, 10.0, -2.0, 10.0},  // -2x <= 4: x >= -2
        {4.0, 2.0, 8.0, 0.0, 10.0, 0.5, 2.0},         // 2 <= 4x <= 8
        {-1.0, -3.0, -1.0, 0.0, 10.0, 1.0, 3.0},      // -3 <= -x <= -1
        {1.0, -DBL_MAX, 3.0, 1.0, 10.0, 1.0, 3.0},    // x <= 3 inside
        {1.0, -DBL_MAX, 5.0, 1.0, 3.0, 1.0, 3.0},     // looser than the bound
        // x <= 1 - 1e-7 just below the lower bound 1: snaps to 1.
        {1.0, -DBL_MAX, 1.0 - 1e-7, 1.0, 10.0, 1.0, 1.0},
        // x <= 0.9 below the lower bound by more than tol: kept (infeasible).
        {1.0, -DBL_MAX, 0.9, 1.0, 10.0, 1.0, 0.9},
        // x >= 3 + 1e-7 just above the upper bound 3: snaps to 3.
        {1.0, 3.0 + 1e-7, DBL_MAX, 0.0, 3.0, 3.0, 3.0},
    };
    for (const Case &c : cases) {
        double lo = c.lo, up = c.up;
        applyOneTermCut(c.a, c.lb, c.ub, tol, &lo, &up);
        EXPECT_DOUBLE_EQ(lo, c.wantLo) << c.a << " " << c.lb << " " << c.ub;
        EXPECT_DOUBLE_EQ(up, c.wantUp) << c.a << " " << c.lb << " " << c.ub;
    }
}

TEST(OneTermCut, ToleranceFromTheFeasibilityOptions)
{
    VR_context *vc = parentOf(2);
    vc->feas_error_scale = 3.0;
    vc->opt.feastol = 1e-6;
    vc->opt.feastol_abs = 1e-3;
    EXPECT_DOUBLE_EQ(oneTermCutTolerance(vc), 3e-6);
    vc->opt.feastol_abs = 1e-7;
    EXPECT_DOUBLE_EQ(oneTermCutTolerance(vc), 1e-7);
    vc->feas_error_scale = 0.5;
    vc->opt.feastol_abs = 1e-3;
    EXPECT_DOUBLE_EQ(oneTermCutTolerance(vc), 1e-6);
    VR_free(&vc);
}

}  // namespace
