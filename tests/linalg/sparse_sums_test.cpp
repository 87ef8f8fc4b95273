// Sums of triangle-stored symmetric matrices, against dense sums.
#include <gtest/gtest.h>

#include <set>

#include "linalg/sparse_sums.h"
#include "sparse_test_util.h"

using namespace sparse_test;

namespace {

// Exercises getNnzAplusBsym, addAplusBsym and addAplusBsymPARD in the order a caller uses them:
// count the distinct positions of A and B, size the output arrays from that count, then fill them.
// Random matrices are compared with a dense sum for the values and with expectedPattern for the
// positions and their order. A small hand-worked case fixes the merge exactly, and the last test
// expects -600 for malformed triplets and for too small a capacity.
class SparseSums : public InstanceFixture {};

// The pattern the sum must have: row i lists A's columns of row i in storage
// order, each once, then B's columns not yet listed.
std::vector<std::pair<int, int>> expectedPattern(int n, const Coo &a, const Coo &b)
{
    std::vector<std::pair<int, int>> pat;
    for (int i = 0; i < n; i++) {
        // Starts empty for each row, so the column alone identifies a position; insert().second is
        // true only at its first appearance, which drops repeats within A, within B and between
        // the two.
        std::set<int> seen;
        for (const Coo *m : {&a, &b})
            for (int64_t k = 0; k < m->nnz(); k++)
                if (m->r[k] == i && seen.insert(m->c[k]).second)
                    pat.push_back({i, m->c[k]});
    }
    return pat;
}

struct SumCase {
    const char *name;
    RandomSpec a, b;
};

// Both operands of a case share size and triangle. Density 0.0 yields no entries, as the coin is
// never below 0; emptyRows skips rows 1, 4, 7 and so on.
const SumCase kCases[] = {
    {"upper with duplicates", {9, 9, 0.35, Shape::Upper, true, true}, {9, 9, 0.35, Shape::Upper, true, false}},
    {"lower", {7, 7, 0.5, Shape::Lower, false, false}, {7, 7, 0.3, Shape::Lower, true, true}},
    {"A empty", {6, 6, 0.0, Shape::Upper, false, false}, {6, 6, 0.5, Shape::Upper, true, false}},
    {"B empty", {6, 6, 0.5, Shape::Upper, true, false}, {6, 6, 0.0, Shape::Upper, false, false}},
    {"both empty", {4, 4, 0.0, Shape::Upper, false, false}, {4, 4, 0.0, Shape::Upper, false, false}},
};

}  // namespace

TEST_F(SparseSums, TripletAndCompressedSumsMatchDense)
{
    // One fixed-seed generator runs through all cases, so adding or reordering a case changes the
    // matrices of those after it.
    std::mt19937 gen(31);
    for (const SumCase &tc : kCases) {
        SCOPED_TRACE(tc.name);
        // randomCoo shuffles its entries. Grouping restores the row order the routines insist on
        // but leaves columns within a row unsorted, so storage order is really tested.
        const Coo a = groupedByRow(randomCoo(gen, tc.a));
        const Coo b = groupedByRow(randomCoo(gen, tc.b));
        const int n = tc.a.n;
        const auto pattern = expectedPattern(n, a, b);
        // Not mirrored: the sum stays in the stored triangle, so only stored positions are
        // compared.
        Dense want = toDense(a);
        const Dense db = toDense(b);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                want[i][j] += db[i][j];

        int64_t nnzSum = -1;
        ASSERT_EQ(getNnzAplusBsym(vc, n, a.nnz(), a.r.data(), a.c.data(), b.nnz(), b.r.data(),
                                  b.c.data(), &nnzSum),
                  0);
        ASSERT_EQ(nnzSum, static_cast<int64_t>(pattern.size()));
        // The extra slot is a guard behind the last entry, and it keeps the arrays non-empty when
        // both matrices are empty.
        const size_t cap = static_cast<size_t>(nnzSum) + 1;

        // Triplet form: task 0 then task 1, and task 2 alone.
        std::vector<int32_t> rows(cap, -1), cols(cap, -1), rows2(cap, -1), cols2(cap, -1);
        std::vector<double> vals(cap, 7.0), vals2(cap, 7.0);
        ASSERT_EQ(addAplusBsym(vc, 0, n, a.nnz(), a.r.data(), a.c.data(), a.v.data(), b.nnz(), b.r.data(),
                               b.c.data(), b.v.data(), nnzSum, rows.data(), cols.data(), vals.data()),
                  0);
        ASSERT_EQ(addAplusBsym(vc, 1, n, a.nnz(), a.r.data(), a.c.data(), a.v.data(), b.nnz(), b.r.data(),
                               b.c.data(), b.v.data(), nnzSum, rows.data(), cols.data(), vals.data()),
                  0);
        // Separate arrays, so results left by tasks 0 and 1 cannot hide a slot that task 2 failed
        // to fill.
        ASSERT_EQ(addAplusBsym(vc, 2, n, a.nnz(), a.r.data(), a.c.data(), a.v.data(), b.nnz(), b.r.data(),
                               b.c.data(), b.v.data(), nnzSum, rows2.data(), cols2.data(), vals2.data()),
                  0);
        for (int64_t p = 0; p < nnzSum; p++) {
            EXPECT_EQ(rows[p], pattern[p].first);
            EXPECT_EQ(cols[p], pattern[p].second);
            // A tolerance is needed because the dense reference totals A and B separately before
            // adding them, which can round differently from adding entry by entry.
            EXPECT_NEAR(vals[p], want[rows[p]][cols[p]], 1e-14);
            EXPECT_EQ(rows2[p], rows[p]);
            EXPECT_EQ(cols2[p], cols[p]);
            EXPECT_EQ(vals2[p], vals[p]);
        }
        EXPECT_EQ(rows[nnzSum], -1);  // nothing written past the sum
        EXPECT_EQ(vals[nnzSum], 7.0);

        // Compressed-row form: same positions, row starts from 0 to the total.
        std::vector<int64_t> start(static_cast<size_t>(n) + 1, -1), pcols(cap, -1);
        std::vector<double> pvals(cap, 7.0);
        ASSERT_EQ(addAplusBsymPARD(vc, 2, n, a.nnz(), a.r.data(), a.c.data(), a.v.data(), b.nnz(),
                                   b.r.data(), b.c.data(), b.v.data(), nnzSum, start.data(), pcols.data(),
                                   pvals.data()),
                  0);
        EXPECT_EQ(start[0], 0);
        EXPECT_EQ(start[n], nnzSum);
        // An empty row has equal start and end and is skipped. As the pattern is ordered by row, a
        // misplaced boundary shows up as a wrong row number.
        for (int i = 0; i < n; i++)
            for (int64_t p = start[i]; p < start[i + 1]; p++) {
                EXPECT_EQ(pattern[p].first, i);
                EXPECT_EQ(pcols[p], pattern[p].second);
                EXPECT_EQ(pvals[p], vals[p]);
            }
    }
}

TEST_F(SparseSums, RepeatedPositionsMergeIntoOne)
{
    // Row 0: A holds (0,1) twice and (0,0); B holds (0,1) and (0,2). Row 1 is
    // empty, row 2 only in B with columns in storage order 2.
    Coo a, b;
    a.m = a.n = b.m = b.n = 3;
    a.add(0, 1, 1.0);
    a.add(0, 0, 2.0);
    a.add(0, 1, 4.0);
    b.add(0, 2, 8.0);
    b.add(0, 1, 16.0);
    b.add(2, 2, 32.0);
    int64_t nnzSum = 0;
    ASSERT_EQ(getNnzAplusBsym(vc, 3, 3, a.r.data(), a.c.data(), 3, b.r.data(), b.c.data(), &nnzSum), 0);
    // Six entries fall on four positions: (0,1), (0,0), (0,2) and (2,2).
    ASSERT_EQ(nnzSum, 4);
    std::vector<int64_t> start(4), cols(4);
    std::vector<double> vals(4);
    ASSERT_EQ(addAplusBsymPARD(vc, 2, 3, 3, a.r.data(), a.c.data(), a.v.data(), 3, b.r.data(),
                               b.c.data(), b.v.data(), nnzSum, start.data(), cols.data(), vals.data()),
              0);
    // Row 0 takes three slots, empty row 1 repeats the 3, and row 2 adds one.
    EXPECT_EQ(start, (std::vector<int64_t>{0, 3, 3, 4}));
    // B stores column 2 before column 1, but column 1 is already listed from A, so only 2 is
    // appended.
    EXPECT_EQ(cols, (std::vector<int64_t>{1, 0, 2, 2}));
    // Position (0,1) collects 1 + 4 + 16 = 21; these small integers add without rounding, so exact
    // comparison works.
    EXPECT_EQ(vals, (std::vector<double>{21, 2, 8, 32}));
}

TEST_F(SparseSums, UnusableInputIsRefused)
{
    Coo good;
    good.m = good.n = 3;
    good.add(0, 0, 1);
    good.add(1, 2, 1);
    struct Case {
        const char *name;
        std::vector<int32_t> r, c;
    };
    // Indices are zero-based with n = 3, so 3 is the first value outside. Each case breaks one
    // rule only: the out-of-order entries are in range, and the out-of-range ones have ascending
    // rows.
    const Case cases[] = {
        {"rows out of order", {1, 0}, {1, 0}},
        {"column outside", {0, 1}, {0, 3}},
        {"row outside", {0, 3}, {0, 0}},
        {"negative column", {0, 1}, {-1, 1}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::vector<double> v = {1, 1};
        // Starts at -1 so that the 0 expected below must have been written by the refusing call.
        int64_t nnzSum = -1;
        EXPECT_EQ(getNnzAplusBsym(vc, 3, 2, tc.r.data(), tc.c.data(), good.nnz(), good.r.data(),
                                  good.c.data(), &nnzSum),
                  -600);
        EXPECT_EQ(nnzSum, 0);
        // Two entries each from A and B need at most four slots, so a capacity of 8 cannot be the
        // cause of the refusal.
        std::vector<int32_t> rows(8), cols(8);
        std::vector<double> vals(8);
        EXPECT_EQ(addAplusBsym(vc, 2, 3, good.nnz(), good.r.data(), good.c.data(), good.v.data(), 2,
                               tc.r.data(), tc.c.data(), v.data(), 8, rows.data(), cols.data(),
                               vals.data()),
                  -600);
    }
    // Output arrays smaller than the union: refused, nothing written beyond.
    std::vector<int32_t> rows(3, -1), cols(3, -1);
    std::vector<double> vals(3, -1);
    // B has no entries, so the union is A's two positions against a stated capacity of 1. The
    // arrays really hold 3, which lets a write past the capacity be seen at index 1.
    EXPECT_EQ(addAplusBsym(vc, 2, 3, good.nnz(), good.r.data(), good.c.data(), good.v.data(), 0,
                           nullptr, nullptr, nullptr, 1, rows.data(), cols.data(), vals.data()),
              -600);
    // Index 0 lies within the stated capacity and is left unchecked.
    EXPECT_EQ(rows[1], -1);
    EXPECT_EQ(vals[1], -1);
}
