// Conversions between sparse layouts, triangle mirroring and extraction, row
// norms and debug listings.
#include <gtest/gtest.h>

#include <cmath>

#include "linalg/sparse_layout.h"
#include "sparse_test_util.h"

using namespace sparse_test;

namespace {

// Checks the layout code by sending small sparse matrices through a conversion and comparing the
// result with one computed independently. For random matrices, the returned starts, minor indices
// and map place the triplet values, and the dense matrix rebuilt from them must equal the one made
// directly from the triplets. Hand-worked cases pin exact arrays, error codes and printed text,
// which a rebuild cannot show. The tests take the context `vc` and the captured text `out` from
// the fixture and clear `out` before the next text they compare.
class SparseLayout : public InstanceFixture {};

// The sort-pass conversions read 32-bit input indices and the low-memory ones 64-bit, so this lets
// one set of indices feed both.
std::vector<int64_t> widen(const std::vector<int32_t> &v) { return {v.begin(), v.end()}; }

// Rebuilds the dense matrix from a compressed layout: `major` starts, the
// minor index per position, values placed by the map.
Dense fromCompressed(bool byRows, int m, int n, const std::vector<int64_t> &start,
                     const std::vector<int32_t> &minor, const std::vector<double> &placed)
{
    // Values are added, not assigned: a position listed twice ends up with the sum and a lost one
    // stays 0, so both show in the dense comparison. The starts must count from zero and number
    // nmajor + 1.
    Dense d = zeros(m, n);
    const int nmajor = byRows ? m : n;
    for (int a = 0; a < nmajor; a++)
        for (int64_t p = start[a]; p < start[a + 1]; p++) {
            if (byRows)
                d[a][minor[p]] += placed[p];
            else
                d[minor[p]][a] += placed[p];
        }
    return d;
}

// ASSERT returns only from this helper, so after a row count mismatch the calling test carries on.
// Column counts are not compared, which means the rows of b must be at least as long as those of
// a.
void expectDenseEq(const Dense &a, const Dense &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < a[i].size(); j++)
            EXPECT_DOUBLE_EQ(a[i][j], b[i][j]) << "(" << i << "," << j << ")";
}

// Tall, wide and square shapes, so that mixing up m and n shows. Patterns drawn from this table
// must not repeat a position: both tests that use it turn the duplicate check on and require a
// return of 0.
const RandomSpec kShapes[] = {
    {7, 5, 0.4, Shape::General, false, true},
    {5, 9, 0.5, Shape::General, false, false},
    {8, 8, 0.3, Shape::Upper, false, true},
    {6, 6, 0.6, Shape::Both, false, false},
    {1, 1, 1.0, Shape::General, false, false},
};

}  // namespace

// Both sort-pass conversions: every bucket ascending, the scatter map puts each
// value where its index landed, and the placed values rebuild the matrix.
TEST_F(SparseLayout, SortPassConversionsRebuildTheMatrix)
{
    // A constant seed draws the same matrices on each run, so a failure can be repeated.
    std::mt19937 gen(11);
    for (const RandomSpec &spec : kShapes) {
        const Coo a = randomCoo(gen, spec);
        const int64_t nnz = a.nnz();
        const Dense want = toDense(a);

        for (bool byRows : {true, false}) {
            SCOPED_TRACE(byRows ? "CRS" : "CCS");
            const int nmajor = byRows ? a.m : a.n;
            // The -7 fill is no valid start, so a first or last start that the conversion leaves
            // unwritten fails the checks below.
            std::vector<int64_t> start(static_cast<size_t>(nmajor) + 1, -7), map(nnz);
            std::vector<int32_t> minor(nnz);
            int64_t nnzOut = -1;
            int rc = byRows ? coordinateToCRS(vc, 0, 1, a.m, a.n, nnz, a.r.data(), a.c.data(), &nnzOut,
                                              start.data(), minor.data(), map.data())
                            : coordinateToCCS(vc, 0, 1, a.m, a.n, nnz, a.r.data(), a.c.data(), &nnzOut,
                                              minor.data(), start.data(), map.data());
            // Stops the test here on failure, since the loops below use map and start as
            // subscripts and a failed conversion need not have filled them.
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(nnzOut, nnz);
            EXPECT_EQ(start[0], 0);
            EXPECT_EQ(start[nmajor], nnz);
            std::vector<double> placed(nnz);
            // This is a scatter map: input k lands at position map[k]. Were two inputs sent to one
            // position, another would keep its initial 0 and the rebuilt matrix would lack that
            // value.
            for (int64_t k = 0; k < nnz; k++) {
                placed[map[k]] = a.v[k];
                EXPECT_EQ(minor[map[k]], byRows ? a.c[k] : a.r[k]);
            }
            // is_sorted accepts equal neighbours, so this checks order only; repeated positions
            // are left to the duplicate check inside the conversion.
            for (int b = 0; b < nmajor; b++)
                EXPECT_TRUE(std::is_sorted(minor.begin() + start[b], minor.begin() + start[b + 1]));
            expectDenseEq(fromCompressed(byRows, a.m, a.n, start, minor, placed), want);
        }
    }
}

TEST_F(SparseLayout, CcsOfReversedEntriesIsAscendingWithScatterMap)
{
    // Column 0 holds rows 2, 1, 0 and column 1 row 1, given in reverse order.
    const std::vector<int32_t> rows = {1, 0, 1, 2}, cols = {1, 0, 0, 0};
    std::vector<int32_t> outRows(4);
    std::vector<int64_t> colStart(3), map(4);
    int64_t nnzOut = 0;
    ASSERT_EQ(coordinateToCCS(vc, 0, 0, 3, 2, 4, rows.data(), cols.data(), &nnzOut, outRows.data(),
                              colStart.data(), map.data()),
              0);
    // Three entries in column 0 and one in column 1 give starts 0, 3 and 3 + 1 = 4.
    EXPECT_EQ(colStart, (std::vector<int64_t>{0, 3, 4}));
    EXPECT_EQ(outRows, (std::vector<int32_t>{0, 1, 2, 1}));
    // Input 0 is (1,1), the only entry of column 1, so it goes last, to position 3; inputs 1, 2
    // and 3 are rows 0, 1 and 2 of column 0 and take positions 0 to 2. A gather map would read {1,
    // 2, 3, 0} instead, so this result also fixes the direction of the map.
    EXPECT_EQ(map, (std::vector<int64_t>{3, 0, 1, 2}));
}

// Low-memory conversions: input order kept within a bucket without the sort
// flag, ascending with it, and the gather map stays paired with the indices.
TEST_F(SparseLayout, LowMemConversionsRebuildTheMatrix)
{
    std::mt19937 gen(12);
    for (const RandomSpec &spec : kShapes) {
        const Coo a = randomCoo(gen, spec);
        const int64_t nnz = a.nnz();
        // Only the input indices are 64-bit here; the minor indices still come back as 32-bit.
        const std::vector<int64_t> r64 = widen(a.r), c64 = widen(a.c);
        const Dense want = toDense(a);
        for (bool byRows : {true, false}) {
            for (int sortFlag : {0, 1}) {
                SCOPED_TRACE(std::string(byRows ? "CRS" : "CCS") + " sort " + std::to_string(sortFlag));
                const int nmajor = byRows ? a.m : a.n;
                std::vector<int64_t> start(static_cast<size_t>(nmajor) + 1), map(nnz);
                std::vector<int32_t> minor(nnz);
                int64_t nnzOut = -1;
                int rc = byRows ? coordinateToCRSLowMem(vc, sortFlag, 1, a.m, a.n, nnz, r64.data(),
                                                        c64.data(), &nnzOut, start.data(), minor.data(),
                                                        map.data())
                                : coordinateToCCSLowMem(vc, sortFlag, 1, a.m, a.n, nnz, r64.data(),
                                                        c64.data(), &nnzOut, minor.data(), start.data(),
                                                        map.data());
                ASSERT_EQ(rc, 0);
                EXPECT_EQ(nnzOut, nnz);
                std::vector<double> placed(nnz);
                // The map runs the other way from the sort-pass one: position p holds input
                // map[p], so values are fetched through it rather than sent through it.
                for (int64_t p = 0; p < nnz; p++) {
                    placed[p] = a.v[map[p]];
                    EXPECT_EQ(minor[p], byRows ? a.c[map[p]] : a.r[map[p]]);
                }
                for (int b = 0; b < nmajor; b++) {
                    // Without sorting, the minor indices of a bucket may come in any order, so the
                    // test looks at the map instead: input numbers that rise within a bucket mean
                    // that input order was kept.
                    if (sortFlag)
                        EXPECT_TRUE(std::is_sorted(minor.begin() + start[b], minor.begin() + start[b + 1]));
                    else
                        EXPECT_TRUE(std::is_sorted(map.begin() + start[b], map.begin() + start[b + 1]));
                }
                // The starts have no direct check in this test. The rebuild walks the buckets by
                // them, so a wrong bound drops a value or puts it in the wrong row or column.
                expectDenseEq(fromCompressed(byRows, a.m, a.n, start, minor, placed), want);
            }
        }
    }
}

TEST_F(SparseLayout, LowMemSortPermutesMapWithIndices)
{
    // Row 0: columns 2, 0, 1 (input 0..2); row 1: columns 0, 2 (input 3, 4).
    const std::vector<int64_t> rows = {0, 0, 0, 1, 1}, cols = {2, 0, 1, 0, 2};
    for (int sortFlag : {0, 1}) {
        std::vector<int64_t> rowStart(3), map(5);
        std::vector<int32_t> outCols(5);
        int64_t nnzOut = 0;
        ASSERT_EQ(coordinateToCRSLowMem(vc, sortFlag, 0, 2, 3, 5, rows.data(), cols.data(), &nnzOut,
                                        rowStart.data(), outCols.data(), map.data()),
                  0);
        // Sorting moves entries only within their row, so the starts are the same for both flags:
        // three entries, then two.
        EXPECT_EQ(rowStart, (std::vector<int64_t>{0, 3, 5}));
        if (sortFlag) {
            EXPECT_EQ(outCols, (std::vector<int32_t>{0, 1, 2, 0, 2}));
            // Sorted columns 0, 1, 2 of row 0 came from inputs 1, 2 and 0. Row 1 was already
            // ascending and keeps 3, 4. If the sort moved the columns but not the map, values
            // would later be fetched for the wrong column.
            EXPECT_EQ(map, (std::vector<int64_t>{1, 2, 0, 3, 4}));
        } else {
            EXPECT_EQ(outCols, (std::vector<int32_t>{2, 0, 1, 0, 2}));
            EXPECT_EQ(map, (std::vector<int64_t>{0, 1, 2, 3, 4}));
        }
    }
}

TEST_F(SparseLayout, EmptyMatrixAndEmptyBuckets)
{
    // Four starts serve both calls below, with three rows in the first and three columns in the
    // second. The -1 fill shows that zeros are written even when there is nothing to convert.
    std::vector<int64_t> start(4, -1);
    int64_t nnzOut = -1;
    // With no entries the index and map outputs have no elements, so single variables stand in for
    // the arrays, while the input index pointers may be null.
    int32_t dummy32 = 0;
    int64_t dummy64 = 0;
    ASSERT_EQ(coordinateToCRS(vc, 0, 1, 3, 2, 0, nullptr, nullptr, &nnzOut, start.data(), &dummy32,
                              &dummy64),
              0);
    EXPECT_EQ(nnzOut, 0);
    EXPECT_EQ(start, (std::vector<int64_t>{0, 0, 0, 0}));
    // Refilled so that zeros left by the first call cannot pass for the output of the second.
    std::fill(start.begin(), start.end(), -1);
    ASSERT_EQ(coordinateToCCSLowMem(vc, 1, 1, 2, 3, 0, nullptr, nullptr, &nnzOut, &dummy32,
                                    start.data(), &dummy64),
              0);
    EXPECT_EQ(start, (std::vector<int64_t>{0, 0, 0, 0}));

    // Row 1 of three has no entries.
    const std::vector<int32_t> rows = {2, 0}, cols = {1, 0};
    std::vector<int32_t> outCols(2);
    std::vector<int64_t> map(2);
    ASSERT_EQ(coordinateToCRS(vc, 0, 1, 3, 2, 2, rows.data(), cols.data(), &nnzOut, start.data(),
                              outCols.data(), map.data()),
              0);
    // An empty row repeats the start of the next one: row 1 runs from 1 to 1.
    EXPECT_EQ(start, (std::vector<int64_t>{0, 1, 1, 2}));
}

// A repeated position is an error the caller sees; the process goes on.
TEST_F(SparseLayout, DuplicatesAreReportedToTheCaller)
{
    // Column 0 holds row 3 twice (input 0 and 2) and row 1 once.
    const std::vector<int32_t> rows = {3, 1, 3}, cols = {0, 0, 0};
    std::vector<int32_t> outRows(3);
    std::vector<int64_t> colStart(2), map(3);
    int64_t nnzOut = 0;
    // The third argument turns the duplicate check on. The message counts positions in the sorted
    // result, not inputs: rows sort to 1, 3, 3, so the pair is 1 and 2 although it came from
    // inputs 0 and 2.
    EXPECT_EQ(coordinateToCCS(vc, 0, 1, 4, 1, 3, rows.data(), cols.data(), &nnzOut, outRows.data(),
                              colStart.data(), map.data()),
              -600);
    EXPECT_EQ(out, "ERROR: A sparse pattern lists one position twice (entries 1 and 2).\n");
    // Without the check the repeated entries pass.
    out.clear();
    EXPECT_EQ(coordinateToCCS(vc, 0, 0, 4, 1, 3, rows.data(), cols.data(), &nnzOut, outRows.data(),
                              colStart.data(), map.data()),
              0);
    EXPECT_EQ(out, "");

    // The low-memory form reports every consecutive pair and still returns a
    // complete result with the repeated entries.
    const std::vector<int64_t> r64 = {0, 1, 0, 0}, c64 = {3, 0, 3, 3};
    std::vector<int64_t> rowStart(3), gmap(4);
    std::vector<int32_t> outCols(4);
    // Row 0 has column 3 three times, from inputs 0, 2 and 3. They fill positions 0 to 2, and
    // comparing neighbours gives two messages, (0,1) and (1,2), for the three copies.
    EXPECT_EQ(coordinateToCRSLowMem(vc, 1, 1, 2, 4, 4, r64.data(), c64.data(), &nnzOut,
                                    rowStart.data(), outCols.data(), gmap.data()),
              -600);
    EXPECT_EQ(out,
              "ERROR: A sparse pattern lists one position twice (entries 0 and 1).\n"
              "ERROR: A sparse pattern lists one position twice (entries 1 and 2).\n");
    EXPECT_EQ(rowStart, (std::vector<int64_t>{0, 3, 4}));
    EXPECT_EQ(outCols, (std::vector<int32_t>{3, 3, 3, 0}));
    // Equal columns keep their input order 0, 2, 3, and input 1, the only entry of row 1, comes
    // last.
    EXPECT_EQ(gmap, (std::vector<int64_t>{0, 2, 3, 1}));
}

TEST_F(SparseLayout, IndexOutsideTheMatrixIsRefused)
{
    struct Case {
        std::vector<int32_t> rows, cols;
    };
    // For a 3 by 2 matrix these are row 3 (equal to m), row -1, column 2 (equal to n) and column
    // -5. The other entry of each pair is valid, and the bad one comes first only in the last
    // case.
    const Case cases[] = {{{0, 3}, {0, 0}}, {{0, -1}, {0, 0}}, {{0, 1}, {0, 2}}, {{0, 1}, {-5, 0}}};
    for (const Case &c : cases) {
        std::vector<int32_t> minor(2);
        std::vector<int64_t> start(4, -9), map(2);
        int64_t nnzOut = -1;
        // The duplicate check is off in both calls, so -600 can only come from the range check,
        // which does not depend on that flag.
        EXPECT_EQ(coordinateToCRS(vc, 0, 0, 3, 2, 2, c.rows.data(), c.cols.data(), &nnzOut,
                                  start.data(), minor.data(), map.data()),
                  -600);
        EXPECT_EQ(start[0], -9);  // nothing written
        const std::vector<int64_t> r = widen(c.rows), cc = widen(c.cols);
        EXPECT_EQ(coordinateToCCSLowMem(vc, 1, 0, 3, 2, 2, r.data(), cc.data(), &nnzOut, minor.data(),
                                        start.data(), map.data()),
                  -600);
    }
}

TEST_F(SparseLayout, TriangleToFullPatternWorkedExample)
{
    // Upper triangle of order 3: (0,0), (0,2), (1,1), (2,2).
    const std::vector<int32_t> counts = {2, 1, 1}, cols = {0, 2, 1, 2};
    const std::vector<int64_t> start = {0, 2, 3, 4};
    // Three diagonal entries count once and (0,2) counts twice, so five slots are used; the sixth
    // is spare and is not compared.
    std::vector<int32_t> fullCounts(3), fullCols(6, -1);
    std::vector<int64_t> fullStart(4);
    triToFullStructure(vc, 3, counts.data(), start.data(), cols.data(), fullCounts.data(),
                       fullStart.data(), fullCols.data());
    EXPECT_EQ(fullCounts, (std::vector<int32_t>{2, 1, 2}));
    EXPECT_EQ(fullStart, (std::vector<int64_t>{0, 2, 3, 5}));
    // Row 2 gets the mirrored column 0 ahead of its own diagonal column 2, which keeps it
    // ascending.
    EXPECT_EQ(std::vector<int32_t>(fullCols.begin(), fullCols.begin() + 5),
              (std::vector<int32_t>{0, 2, 1, 0, 2}));
}

// Random triangles of either kind, some rows without their diagonal: the full
// pattern with its values is the symmetric matrix, and sorted rows stay sorted.
TEST_F(SparseLayout, TriangleToFullMatchesDenseSymmetric)
{
    std::mt19937 gen(13);
    for (Shape shape : {Shape::Upper, Shape::Lower}) {
        for (int trial = 0; trial < 4; trial++) {
            const int n = 6 + trial;
            const Coo tri = groupedByRow(randomCoo(gen, {n, n, 0.4, shape, false, trial % 2 == 0}));
            // Sort each row by column: the conversion keeps sorted rows sorted.
            std::vector<int64_t> start(n + 1, 0);
            // Counting row r in slot r + 1 lets the running sum below turn counts into starts in
            // place. Rows 0, 0, 2 of an order 3 matrix count as {0, 2, 0, 1} and sum to {0, 2, 2,
            // 3}.
            for (int32_t r : tri.r)
                start[r + 1]++;
            for (int i = 0; i < n; i++)
                start[i + 1] += start[i];
            std::vector<int32_t> cols(tri.c);
            std::vector<double> vals(tri.v);
            std::vector<int32_t> counts(n);
            for (int i = 0; i < n; i++) {
                // Column and value are sorted as a pair, so a value stays with its column; the
                // pair compares by column first.
                std::vector<std::pair<int32_t, double>> row;
                for (int64_t p = start[i]; p < start[i + 1]; p++)
                    row.push_back({cols[p], vals[p]});
                std::sort(row.begin(), row.end());
                for (size_t t = 0; t < row.size(); t++) {
                    cols[start[i] + t] = row[t].first;
                    vals[start[i] + t] = row[t].second;
                }
                counts[i] = static_cast<int32_t>(row.size());
            }
            // An entry gives at most two in the full pattern, itself and its mirror image, so
            // twice the triangle's count is enough room.
            std::vector<int32_t> fullCounts(n), fullCols(2 * tri.v.size() + 1);
            std::vector<int64_t> fullStart(n + 1);
            std::vector<double> fullVals(2 * tri.v.size() + 1);
            triToFullStructure(vc, n, counts.data(), start.data(), cols.data(), fullCounts.data(),
                               fullStart.data(), fullCols.data());
            // Needs the starts written by triToFullStructure, so that call comes first. It is not
            // given the full columns, so it has to place values in the same order in which the
            // structure call placed columns; the rebuild below pairs the two and would expose a
            // difference.
            triToFullValues(vc, n, start.data(), cols.data(), vals.data(), fullStart.data(),
                            fullVals.data());
            Dense got = zeros(n, n);
            for (int i = 0; i < n; i++) {
                EXPECT_EQ(fullStart[i + 1] - fullStart[i], fullCounts[i]);
                // In an upper triangle the mirrored columns lie left of the diagonal and must come
                // before the row's own; in a lower triangle they lie right of it and must come
                // after.
                EXPECT_TRUE(std::is_sorted(fullCols.begin() + fullStart[i],
                                           fullCols.begin() + fullStart[i + 1]));
                for (int64_t p = fullStart[i]; p < fullStart[i + 1]; p++)
                    got[i][fullCols[p]] += fullVals[p];
            }
            expectDenseEq(got, toDense(tri, true));
        }
    }
}

TEST_F(SparseLayout, RowNorms)
{
    // Worked examples: the row (3, 4) has Euclidean norm 5, the row (-3, 4)
    // absolute sum 7.
    {
        const std::vector<double> v = {3, 4};
        const std::vector<int32_t> r = {0, 0}, c = {0, 1};
        double norm = -1;
        computeMatrixRowNorms2(vc, 0, 0, 1, 2, v.data(), r.data(), c.data(), &norm);
        EXPECT_DOUBLE_EQ(norm, 5.0);
        const std::vector<double> w = {-3, 4};
        const std::vector<int32_t> r1 = {1, 1};
        // This call counts rows from one, so the single row is 1 and its result goes to the first
        // output. `norm` still holds 5 from the call above: adding to it would give 12, and
        // leaving out the absolute value would give 1.
        computeMatrixRowNorms1(vc, 1, 2, w.data(), r1.data(), c.data(), &norm);
        EXPECT_DOUBLE_EQ(norm, 7.0);
    }
    // Random matrices against dense rows; one-based and symmetric variants.
    std::mt19937 gen(14);
    for (int oneBased : {0, 1}) {
        for (int symmetric : {0, 1}) {
            const Coo a = randomCoo(gen, {6, 6, 0.4, symmetric ? Shape::Upper : Shape::General, true, true});
            std::vector<int32_t> r(a.r), c(a.c);
            for (size_t k = 0; k < r.size(); k++) {
                r[k] += oneBased;
                c[k] += oneBased;
            }
            // A norm is never negative, so a row left at -1 was not written, even if it has no
            // entries.
            std::vector<double> got(6, -1.0);
            computeMatrixRowNorms2(vc, oneBased, symmetric, 6, a.nnz(), a.v.data(), r.data(), c.data(),
                                   got.data());
            // Duplicates count separately (squares of the entries, not of their sum).
            std::vector<double> want(6, 0.0);
            // The expected sums use the unshifted indices. In the symmetric case an off-diagonal
            // entry also belongs to the mirrored row, while a diagonal one counts once. Two
            // entries 1 and 2 at one position add 1 + 4 = 5, not 9.
            for (int64_t k = 0; k < a.nnz(); k++) {
                want[a.r[k]] += a.v[k] * a.v[k];
                if (symmetric && a.r[k] != a.c[k])
                    want[a.c[k]] += a.v[k] * a.v[k];
            }
            for (double &e : want)
                e = std::sqrt(e);
            expectNear(got, want, 1e-14);
        }
    }
}

TEST_F(SparseLayout, TriangleExtraction)
{
    const std::vector<double> v = {1, 2, 3, 4, 5};
    const std::vector<int64_t> r = {0, 2, 1, 1, 3}, c = {0, 1, 1, 3, 2};
    // Sized for the case that all five entries are kept; only the first `kept` elements are
    // compared.
    std::vector<double> ov(5);
    std::vector<int32_t> orow(5), ocol(5);
    int64_t kept = -1;
    extractUpperTriangleCoo(vc, v.data(), r.data(), c.data(), ov.data(), orow.data(), ocol.data(), 5,
                            &kept);
    ASSERT_EQ(kept, 3);
    // Entries (2,1) and (3,2) lie below the diagonal and are dropped. The rest, the diagonal
    // included, keep their input order.
    EXPECT_EQ(std::vector<double>(ov.begin(), ov.begin() + 3), (std::vector<double>{1, 3, 4}));
    EXPECT_EQ(std::vector<int32_t>(orow.begin(), orow.begin() + 3), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(std::vector<int32_t>(ocol.begin(), ocol.begin() + 3), (std::vector<int32_t>{0, 1, 3}));

    // One-based 3x3 columns: col 1 rows {1, 3}, col 2 rows {1, 2, 3}, col 3 rows {2, 3}.
    const std::vector<int64_t> colStart = {1, 3, 6, 8}, rows = {1, 3, 1, 2, 3, 2, 3};
    const std::vector<double> vals = {10, 30, 12, 22, 32, 23, 33};
    std::vector<int64_t> outStart(4);
    std::vector<int32_t> outRows(7);
    std::vector<double> outVals(7);
    int64_t nk = -1;
    // Row 1 of column 2 and row 2 of column 3 are dropped, which leaves 2, 2 and 1 rows. The
    // output starts remain one-based, so they end at 1 + 5 = 6, the same number that is returned,
    // while nk is the plain count 5.
    EXPECT_EQ(extractLowerTriangleCcsPattern(vc, 3, 0, colStart.data(), rows.data(), outStart.data(),
                                             outRows.data(), &nk),
              6);
    EXPECT_EQ(nk, 5);
    EXPECT_EQ(outStart, (std::vector<int64_t>{1, 3, 5, 6}));
    EXPECT_EQ(std::vector<int32_t>(outRows.begin(), outRows.begin() + 5),
              (std::vector<int32_t>{1, 3, 2, 3, 3}));
    // Takes the original columns, not the extracted ones, and drops by the same rule, so its
    // values line up with outRows only if both calls get the same input pattern.
    extractLowerTriangleCcsValues(vc, 3, 0, colStart.data(), rows.data(), vals.data(), outVals.data());
    EXPECT_EQ(std::vector<double>(outVals.begin(), outVals.begin() + 5),
              (std::vector<double>{10, 30, 22, 32, 33}));
}

TEST_F(SparseLayout, DebugListings)
{
    const std::string sep = "========================================\n";
    const std::vector<double> v = {1.5, -2, 3, 4, 5};
    const std::vector<int32_t> r = {0, 2}, c = {1, 0};
    // The count 2 limits the listing to the first two of the five values, which matches the length
    // of r and c.
    displayCooMat(vc, 2, v.data(), r.data(), c.data());
    EXPECT_EQ(out, sep + "row=0, col=1, val=1.500000\nrow=2, col=0, val=-2.000000\n" + sep);
    out.clear();
    // Five values at two per line make lines of 2, 2 and 1. A space follows each value, the last
    // on a line included, and the short line is ended too.
    displayCooMatBis(vc, 5, 2, v.data());
    EXPECT_EQ(out, sep + "1.500000 -2.000000 \n3.000000 4.000000 \n5.000000 \n" + sep);
    out.clear();
    // A line length of 0 lists no values, though five are passed, and leaves just the two
    // separators.
    displayCooMatBis(vc, 5, 0, v.data());
    EXPECT_EQ(out, sep + sep);
}
