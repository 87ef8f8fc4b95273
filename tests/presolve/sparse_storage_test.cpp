// Row-wise storage with room per row: layout, merges, removal, rebuild and
// the transpose, checked against dense matrices worked by hand or computed
// directly.
#include <cmath>
#include <limits>
#include <vector>

#include "presolve/presolve_sparse.h"
#include "presolve_fixture.h"

namespace {

using pstest::denseRows;
using pstest::expectInvariants;
using Dense = std::vector<std::vector<double>>;

// Fixture for the storage tests. A test fills S through build and, where it needs one, T through
// TransposeConstruct; both belong to the fixture and are released after the test. Storage held in
// any other variable must be freed by the test itself.
class SparseStorageTest : public pstest::PresolveTest {
protected:
    void TearDown() override
    {
        // A test that never assigns S or T passes null here, so the destructor has to accept a
        // null pointer.
        SparseStorageDestruct(S);
        SparseStorageDestruct(T);
        PresolveTest::TearDown();
    }
    // Builds S (factor 2, buffer 4, the presolve settings) from a dense matrix.
    void build(const Dense &d)
    {
        // The triplets are gathered row by row with columns ascending, so the constructor receives
        // them sorted by row and by column within a row.
        std::vector<int32_t> rows, cols;
        std::vector<double> vals;
        for (size_t r = 0; r < d.size(); ++r)
            for (size_t c = 0; c < d[r].size(); ++c)
                if (d[r][c] != 0.0) {
                    rows.push_back(static_cast<int32_t>(r));
                    cols.push_back(static_cast<int32_t>(c));
                    vals.push_back(d[r][c]);
                }
        // An empty vector may return a null data pointer, so a matrix without entries passes the
        // address of this zero instead.
        static const double none = 0.0;
        // The column count comes from the first row, so the rows of d must have equal length. The
        // old S is overwritten without being freed; a test that builds repeatedly must destruct S
        // first.
        S = SparseStorageConstruct(vc, static_cast<int32_t>(d.size()), d.empty() ? 0 : static_cast<int32_t>(d[0].size()),
                                   static_cast<int64_t>(vals.size()), vals.empty() ? &none : vals.data(), cols.data(),
                                   2.0, rows.data(), 4);
    }
    SparseStorage *S = nullptr;
    SparseStorage *T = nullptr;
};

TEST_F(SparseStorageTest, LayoutGivesEveryRowWithEntriesTwiceItsLengthPlusFour)
{
    // Row 0 empty, row 1 two entries, row 2 empty, row 3 one entry.
    const Dense d = {{0, 0, 0}, {1, 0, 2}, {0, 0, 0}, {0, 3, 0}};
    build(d);
    expectInvariants(S);
    // Three entries and four rows give 3 * 2 + 4 * 4 = 22 slots, though the ranges below end at 18
    // because the empty row 2 takes no slot.
    EXPECT_EQ(S->nAlloc, 3 * 2 + 4 * 4);
    EXPECT_EQ(denseRows(S), d);
    // Starts worked by hand: row 0 slot 4 (empty but first), row 1 slot 8,
    // row 2 none, row 3 slot 6.
    const SparseRange want[] = {{0, 0}, {4, 6}, {12, 12}, {12, 13}, {18, 18}};
    // The loop runs one past the last row because rowRange has a closing entry. Row 1 starts at 4
    // and owns 2 * 2 + 4 = 8 slots, so row 3 starts at 12; it owns 1 * 2 + 4 = 6, which puts the
    // closing entry at 18.
    for (int r = 0; r <= 4; ++r) {
        EXPECT_EQ(S->rowRange[r].start, want[r].start) << r;
        EXPECT_EQ(S->rowRange[r].end, want[r].end) << r;
    }
    // The buffer size counts the free slots from a row's end to the next row's start, not the
    // whole slot: row 1 has 12 - 6 = 6.
    EXPECT_EQ(getBufferSize(S, 0), 4);
    EXPECT_EQ(getBufferSize(S, 1), 6);
    EXPECT_EQ(getBufferSize(S, 2), 0);
    EXPECT_EQ(getRowSize(S, 1), 2);
    EXPECT_EQ(checkSparseStorageConsistency(S), 1);
}

TEST_F(SparseStorageTest, NoEntriesLeavesRoomOnlyInRowZeroAndEveryColumnOfTheTranspose)
{
    build(Dense(3, std::vector<double>(2, 0.0)));
    expectInvariants(S);
    EXPECT_EQ(getBufferSize(S, 0), 4);
    EXPECT_EQ(getBufferSize(S, 1), 0);
    EXPECT_EQ(getBufferSize(S, 2), 0);
    T = TransposeConstruct(vc, S);
    expectInvariants(T);
    // The transpose differs from the triplet constructor here: an empty column still gets 2 * 0 +
    // 4 = 4 free slots.
    for (int c = 0; c < 2; ++c) EXPECT_EQ(getBufferSize(T, c), 4) << c;
}

TEST_F(SparseStorageTest, TransposeHoldsEveryEntryAndTransposesBack)
{
    const Dense d = {{1, 0, -2, 0}, {0, 0, 0, 0}, {0, 5, 7, 0}, {3, 0, 0, 4.5}, {0, 0, 0, 0}};
    build(d);
    T = TransposeConstruct(vc, S);
    expectInvariants(T);
    Dense dt(4, std::vector<double>(5, 0.0));
    for (size_t r = 0; r < 5; ++r)
        for (size_t c = 0; c < 4; ++c) dt[c][r] = d[r][c];
    EXPECT_EQ(denseRows(T), dt);
    // Every column gets a sized slot, the last one reaching the end.
    for (int c = 0; c < 4; ++c) EXPECT_GE(getBufferSize(T, c), getRowSize(T, c) + 4) << c;
    // Since no column is left without a slot, the closing range meets the end of the allocation,
    // unlike the 18 of 22 in the layout test.
    EXPECT_EQ(T->rowRange[4].start, T->nAlloc);
    // Transposing twice must also bring back the empty rows 1 and 4. This storage is a local, so
    // the fixture will not free it.
    SparseStorage *back = TransposeConstruct(vc, T);
    EXPECT_EQ(denseRows(back), d);
    expectInvariants(back);
    SparseStorageDestruct(back);
}

// One edit of row 0 of [2 0 -1 0 3] and the row it must give.
struct UpdateCase {
    const char *what;
    int32_t col;
    double delta, tol;
    std::vector<double> want;
};

TEST_F(SparseStorageTest, UpdateCoefficientAddsCancelsAndDropsBelowTolerance)
{
    // The cases fix the drop rule: a result goes when it is exactly zero or its magnitude is
    // strictly below tol. With tol 0.0, -1 + 1 = 0 is still dropped, while -1 + 0.75 = -0.25 with
    // tol 0.25 stays. These values are exact in binary, so the boundary itself is tested.
    const UpdateCase cases[] = {
        {"add to an entry", 0, 0.5, 1e-9, {2.5, 0, -1, 0, 3}},
        {"insert in column order", 1, 4, 1e-9, {2, 4, -1, 0, 3}},
        {"cancel the last entry", 4, -3, 1e-9, {2, 0, -1, 0, 0}},
        {"exact cancellation", 2, 1, 0.0, {2, 0, 0, 0, 3}},
        {"below tolerance", 2, 1 - 1e-7, 1e-6, {2, 0, 0, 0, 3}},
        {"at tolerance stays", 2, 1 - 0.25, 0.25, {2, 0, -0.25, 0, 3}},
        {"new entry below tolerance", 3, 1e-8, 1e-6, {2, 0, -1, 0, 3}},
    };
    for (const UpdateCase &c : cases) {
        SparseStorageDestruct(S);
        // Row 1 carries one entry so that an edit of row 0 that spills out of its slot, or
        // miscounts nnz, shows up.
        build({{2, 0, -1, 0, 3}, {0, 1, 0, 0, 0}});
        const int32_t len = updateCoeffInRow(vc, S, 0, c.col, c.delta, c.tol);
        expectInvariants(S);
        EXPECT_EQ(denseRows(S)[0], c.want) << c.what;
        int32_t nz = 0;
        for (double v : c.want) nz += v != 0.0;
        EXPECT_EQ(len, nz) << c.what;
        // The stored total covers the whole matrix, hence one more than row 0's count for the
        // entry in row 1.
        EXPECT_EQ(S->nnz, nz + 1) << c.what;
        EXPECT_EQ(denseRows(S)[1], (std::vector<double>{0, 1, 0, 0, 0})) << c.what;
    }
}

TEST_F(SparseStorageTest, NaNResultStaysInTheRow)
{
    build({{1, 2}});
    // 2 + NaN is NaN, and comparing it with the tolerance is false either way round. The drop test
    // must therefore be phrased so that a false comparison keeps the entry.
    updateCoeffInRow(vc, S, 0, 1, std::numeric_limits<double>::quiet_NaN(), 1e-6);
    // An assertion that stops the test, because the next line reads the second entry of the row.
    ASSERT_EQ(getRowSize(S, 0), 2);
    EXPECT_TRUE(std::isnan(S->values[S->rowRange[0].start + 1]));
}

// One replacement in a single row: the removed column leaves and delta is added to the kept one.
// Delta comes from the caller and is not derived from the removed coefficient, so it applies even
// when that coefficient is absent.
struct ReplaceCase {
    const char *what;
    std::vector<double> row;
    int32_t removed, kept;
    double delta;
    std::vector<double> want;
};

TEST_F(SparseStorageTest, ReplaceTwoColumnsMovesTheCoefficient)
{
    // The order of the two columns matters to a merge over sorted entries, so both orders appear.
    // In the last case 3 + (-3) cancels while column 1 is removed, leaving the row empty.
    const ReplaceCase cases[] = {
        {"both present", {1, 2, 3, 0}, 1, 2, 2, {1, 0, 5, 0}},
        {"kept before removed", {1, 2, 3, 0}, 2, 0, 3, {4, 2, 0, 0}},
        {"removed absent: delta added", {1, 0, 3, 0}, 1, 2, -1, {1, 0, 2, 0}},
        {"removed absent: kept created", {1, 0, 0, 0}, 1, 3, 0.5, {1, 0, 0, 0.5}},
        {"kept absent: inserted in order", {0, 2, 0, 7}, 3, 2, 7, {0, 2, 7, 0}},
        {"result cancels", {0, 2, 3, 0}, 1, 2, -3, {0, 0, 0, 0}},
    };
    for (const ReplaceCase &c : cases) {
        SparseStorageDestruct(S);
        build({c.row});
        replace2ColsInRow(vc, S, 0, c.removed, c.kept, c.delta, 1e-9);
        expectInvariants(S);
        EXPECT_EQ(denseRows(S)[0], c.want) << c.what;
    }
}

TEST_F(SparseStorageTest, PivotEliminatesTheColumnAsDenseEliminationDoes)
{
    // Pivot row p = [2 0 4 -6 0 1] on column 2; other row r = [1 3 5 0 0 0].
    const std::vector<double> pivot = {2, 0, 4, -6, 0, 1};
    const std::vector<double> other = {1, 3, 5, 0, 0, 0};
    build({other});
    std::vector<int32_t> cols;
    std::vector<double> vals;
    for (int32_t c = 0; c < 6; ++c)
        if (pivot[c] != 0.0) {
            cols.push_back(c);
            vals.push_back(pivot[c]);
        }
    const double factor = other[2];
    const int32_t pivotPos = 1;  // column 2 among {0, 2, 3, 5}
    pivotRowInOtherRow(vc, S, 0, pivotPos, static_cast<int32_t>(cols.size()), cols.data(), factor, 1e-12,
                       vals.data());
    expectInvariants(S);
    std::vector<double> want(6);
    // With factor 5 and pivot 4 the row becomes [-1.5 3 0 7.5 0 -1.25]. Column 1 is not in the
    // pivot row and keeps its 3; columns 3 and 5 are fill-in. The quotients are exact in binary,
    // so exact comparison works.
    for (size_t c = 0; c < 6; ++c) want[c] = other[c] - factor * pivot[c] / pivot[2];
    want[2] = 0.0;
    EXPECT_EQ(denseRows(S)[0], want);
    EXPECT_EQ(S->nnz, 4);  // columns 0, 1, 3 and 5
}

TEST_F(SparseStorageTest, PivotColumnLeavesEvenWhenArithmeticLeavesARemainder)
{
    // factor / pivot chosen so that old - (p/p)*factor is not exactly 0.
    build({{0.1 + 0.2, 1}});
    const int32_t cols[] = {0};
    const double vals[] = {3.0};
    // 0.1 + 0.2 exceeds 0.3 by about 5.6e-17 in double arithmetic, and tolerance 0.0 would keep
    // that remainder. The pivot column must therefore be dropped by its position, not by its
    // value.
    pivotRowInOtherRow(vc, S, 0, 0, 1, cols, 0.3, 0.0, vals);
    EXPECT_EQ(denseRows(S)[0], (std::vector<double>{0, 1}));
}

TEST_F(SparseStorageTest, ChangeRowValuesAddsOrSets)
{
    build({{1, 2, 0, 4}});
    const int32_t cols[] = {0, 1, 2, 3};
    const double incr[] = {5, -2, 7, 9};
    // A flag of 1 adds the increment and 0 overwrites: 1 + 5 = 6, 2 - 2 = 0 is dropped, column 2
    // is created with 7, and 4 is replaced by 9. The return value 3 is the new row length.
    const int32_t add[] = {1, 1, 0, 0};
    EXPECT_EQ(changeRowValues(vc, S, 0, cols, incr, 4, add), 3);
    EXPECT_EQ(denseRows(S)[0], (std::vector<double>{6, 0, 7, 9}));
    expectInvariants(S);
}

TEST_F(SparseStorageTest, RemovedRowGivesItsSlotToThePreviousRow)
{
    build({{1, 0}, {1, 1}, {0, 1}});
    const int32_t before = getBufferSize(S, 0);
    // Measured before the removal, which moves row 1's start. Row 0 has 6 - 1 = 5 free slots and
    // row 1 owns 2 * 2 + 4 = 8, so row 0 ends up with 13.
    const int64_t slot1 = S->rowRange[2].start - S->rowRange[1].start;
    removeRow(S, 1);
    expectInvariants(S);
    EXPECT_EQ(getRowSize(S, 1), 0);
    EXPECT_EQ(getBufferSize(S, 1), 0);
    EXPECT_EQ(getBufferSize(S, 0), before + slot1);
    EXPECT_EQ(S->nnz, 2);
    EXPECT_EQ(checkSparseStorageConsistency(S), 1);
    // Removing row 0 loses its space until a rebuild.
    removeRow(S, 0);
    // Row 0 has no predecessor to take its slot, so its start moves forward to row 2's start at
    // 14, where row 1 already stands.
    EXPECT_EQ(S->rowRange[0].start, S->rowRange[2].start);
    expectInvariants(S);
}

TEST_F(SparseStorageTest, RebuildKeepsEntriesAndGivesAtLeastTheWantedRoom)
{
    const Dense d = {{1, 2, 0}, {0, 0, 0}, {0, 3, 4}};
    build(d);
    removeRow(S, 2);
    resetBuffers(vc, S, nullptr);
    expectInvariants(S);
    Dense want = d;
    want[2] = {0, 0, 0};
    EXPECT_EQ(denseRows(S), want);
    // After a rebuild, twice the length plus four is free room beyond the entries, whereas the
    // constructor counts the entries inside that size. The empty rows get 4 as well, so the
    // allocation is 2 entries plus 8 + 4 + 4.
    EXPECT_EQ(getBufferSize(S, 0), 2 * 2 + 4);
    EXPECT_EQ(getBufferSize(S, 1), 4);
    EXPECT_EQ(getBufferSize(S, 2), 4);
    EXPECT_EQ(S->nAlloc, 2 + 8 + 4 + 4);

    // A wanted room acts as a lower bound beside the default: row 0 keeps 8 over 3, row 1 rises
    // from 4 to 20, and row 2 keeps 4 over 0.
    const int32_t wanted[] = {3, 20, 0};
    resetBuffers(vc, S, wanted);
    expectInvariants(S);
    EXPECT_EQ(denseRows(S), want);
    EXPECT_EQ(getBufferSize(S, 0), 8);
    EXPECT_EQ(getBufferSize(S, 1), 20);
    EXPECT_EQ(getBufferSize(S, 2), 4);
    // The new room takes fill-in without disturbing the other rows.
    for (int32_t c = 0; c < 3; ++c) updateCoeffInRow(vc, S, 1, c, c + 1.0, 0.0);
    expectInvariants(S);
    EXPECT_EQ(denseRows(S)[1], (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(denseRows(S)[0], want[0]);
}

TEST_F(SparseStorageTest, FillRowCopiesUnskippedEntriesInOrder)
{
    build({{1, 2, 3, 4}});
    SparseVector v = constructSparseVector(vc, 4);
    const int32_t skip[] = {0, 1, 0, 0};
    // Column 1 is left out by its flag and column 3 by the last argument, so columns 0 and 2 are
    // copied to the front of v.
    EXPECT_EQ(SparseStorageFillRow(vc, S, 0, v, skip, 3), 2);
    EXPECT_EQ(v.n, 4);  // the count is the caller's to set
    EXPECT_EQ(v.indices[0], 0);
    EXPECT_EQ(v.indices[1], 2);
    EXPECT_EQ(v.values[0], 1.0);
    EXPECT_EQ(v.values[1], 3.0);
    destructSparseVector(&v);
    EXPECT_EQ(v.indices, nullptr);
    // A vector of length zero has null indices, and destructing it must work all the same.
    SparseVector e = constructSparseVector(vc, 0);
    EXPECT_EQ(e.indices, nullptr);
    destructSparseVector(&e);
}

TEST_F(SparseStorageTest, ConsistencyCheckFindsOverlappingRows)
{
    build({{1, 2}, {3, 0}});
    EXPECT_EQ(checkSparseStorageConsistency(S), 1);
    // Row 1 now starts at 1, inside row 0's range [0, 2), so the two rows share a slot.
    S->rowRange[1].start = S->rowRange[0].end - 1;
    EXPECT_EQ(checkSparseStorageConsistency(S), 0);
    // This start lies one past the row's own end, an inverted range that must be rejected too.
    S->rowRange[1].start = S->rowRange[1].end + 1;
    EXPECT_EQ(checkSparseStorageConsistency(S), 0);
}

// A general merge through a caller's modifier: scales the listed columns.
double scaleBy(int32_t, int32_t, void *data, double old) { return old * *static_cast<double *>(data) + 1.0; }

TEST_F(SparseStorageTest, ChangeRowRunsTheCallersModifier)
{
    build({{2, 0, 3}});
    const int32_t cols[] = {1, 2};
    // With f = -1 the absent column 1 enters the modifier as 0 and becomes 0 * -1 + 1 = 1, a new
    // entry; column 2 becomes 3 * -1 + 1 = -2. Column 0 is not listed and keeps its 2.
    double f = -1.0;
    EXPECT_EQ(changeRow(vc, S, 0, cols, 2, scaleBy, &f), 3);
    EXPECT_EQ(denseRows(S)[0], (std::vector<double>{2, 1, -2}));
}

}  // namespace
