// Postsolve storage: row and column records as the postsolve reads them,
// operation numbering, and the linear/nonlinear split of a column.
#include "presolve/presolve_record.h"
#include "presolve/presolve_storage.h"
#include "presolve_fixture.h"

namespace {

class PostsolveStorageTest : public pstest::PresolveTest {
protected:
    // Three variables, three constraints:
    //   c0: 2 x0 - x2      (linear)
    //   c1: x0 + 3 x1      (nonlinear kind, x0 entry from a callback)
    //   c2: 5 x2           (linear)
    void SetUp() override
    {
        PresolveTest::SetUp();
        setProblem(3, 3, {{0, 0, 2}, {0, 2, -1}, {1, 0, 1}, {1, 1, 3}, {2, 2, 5}});
        vc->con_types[1] = 0;
        vc->jac_nz_kinds[2] = 3;  // x0 in c1
        vc->objgrad[0] = 4.5;
        vrn_malloc_int(vc, &vc->var_removed, 3);
        vrn_malloc_int(vc, &vc->con_removed, 3);
        ps = PresolveConstruct(vc);
        st = ps->postsolveStorage;
    }
    int32_t idx(int64_t p) const { return st->index->items[p]; }
    double dbl(int64_t p) const { return vvalueToDouble(st->value->items[p]); }
    int64_t num(int64_t p) const { return st->value->items[p]; }

    Presolve *ps = nullptr;
    PostSolveStorage *st = nullptr;
};

TEST_F(PostsolveStorageTest, OperationsAreNumberedFromZeroAndMayBeEmpty)
{
    EXPECT_EQ(st->opStart->count, 1);
    EXPECT_EQ(st->opStart->items[0], 0);
    EXPECT_EQ(postSolveFinalizeOp(vc, st), 0);  // nothing appended: zero pairs
    postSolveStoreLinearRow(vc, ps, 2);
    EXPECT_EQ(postSolveFinalizeOp(vc, st), 1);
    EXPECT_EQ(st->opStart->items[1], 0);
    EXPECT_EQ(st->opStart->items[2], 2);
    EXPECT_EQ(st->index->count, st->value->count);
}

TEST_F(PostsolveStorageTest, RowRecordSkipsRemovedVariables)
{
    vc->var_removed[0] = 1;
    postSolveStoreLinearRow(vc, ps, 0);
    ASSERT_EQ(st->index->count, 2);
    EXPECT_EQ(idx(0), 0);
    EXPECT_EQ(num(0), 1);
    EXPECT_EQ(idx(1), 2);
    EXPECT_EQ(dbl(1), -1.0);
}

TEST_F(PostsolveStorageTest, ColumnRecordSplitsLinearAndNonlinearEntries)
{
    postSolveStoreCol(vc, ps, 0);
    // Header (1, objective coefficient), then (1 linear, 1 nonlinear),
    // (c0, 2), (c1, Jacobian position 2).
    ASSERT_EQ(st->index->count, 4);
    EXPECT_EQ(idx(0), kStoredObjCoef);
    EXPECT_EQ(dbl(0), 4.5);
    EXPECT_EQ(idx(1), 1);
    EXPECT_EQ(num(1), 1);
    EXPECT_EQ(idx(2), 0);
    EXPECT_EQ(dbl(2), 2.0);
    EXPECT_EQ(idx(3), 1);
    EXPECT_EQ(num(3), 2);
}

TEST_F(PostsolveStorageTest, LinearVariableAndRemovedConstraintsGiveOnlyLinearEntries)
{
    vrn_malloc_int(vc, &vc->var_extra_flags, 3);
    vc->var_extra_flags[0] = 1;
    vc->con_removed[0] = 1;
    postSolveStoreCol(vc, ps, 0);
    ASSERT_EQ(st->index->count, 3);
    EXPECT_EQ(idx(1), 1);
    EXPECT_EQ(num(1), 0);
    EXPECT_EQ(idx(2), 1);
    EXPECT_EQ(dbl(2), 1.0);
}

TEST_F(PostsolveStorageTest, EmptyColumnGivesHeaderAndZeroCounts)
{
    vc->con_removed[0] = vc->con_removed[2] = 1;
    postSolveStoreCol(vc, ps, 2);
    ASSERT_EQ(st->index->count, 2);
    EXPECT_EQ(idx(0), kStoredObjCoef);
    EXPECT_EQ(idx(1), 0);
    EXPECT_EQ(num(1), 0);
}

}  // namespace
