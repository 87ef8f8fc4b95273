// Upper triangle of A^T A and A^T D A against dense products.
#include <gtest/gtest.h>

#include "linalg/sparse_ata.h"
#include "sparse_test_util.h"

using namespace sparse_test;

namespace {

// Checks sparse products A^T A and A^T D A, returned as upper-triangle triplets, against plain
// dense loops. A random coordinate matrix is turned into compressed form for the library call,
// while productPattern and denseAtDA derive the expected positions and values from the same
// matrix. The library calls have a fixed order: count the entries, size the output arrays by that
// count, then call the product with mode 0 for the positions and mode 1 for the values. Further
// tests cover a hand-worked matrix, empty sizes and malformed input.
class SparseAta : public InstanceFixture {};

// Holds the column indices twice because the compressed-row calls take a 32-bit and a 64-bit
// array. start has m + 1 offsets, and row i occupies start[i] up to but not including start[i +
// 1].
struct CsrA {
    int m, n;
    std::vector<int64_t> start, cols;
    std::vector<int32_t> cols32;
    std::vector<double> vals;
};

CsrA toCsr(const Coo &a)
{
    // The entries are appended one after another below, so they must come row by row or they would
    // not line up with start.
    const Coo g = groupedByRow(a);
    CsrA c{a.m, a.n, std::vector<int64_t>(static_cast<size_t>(a.m) + 1, 0), {}, {}, {}};
    // Counting row r in slot r + 1 lets the running sum turn counts into offsets. Entries in rows
    // 0, 0 and 2 of a three-row matrix give 0, 2, 0, 1 and then 0, 2, 2, 3, where the equal
    // offsets mark row 1 as empty.
    for (int32_t r : g.r)
        c.start[r + 1]++;
    for (int i = 0; i < a.m; i++)
        c.start[i + 1] += c.start[i];
    for (int64_t k = 0; k < g.nnz(); k++) {
        c.cols.push_back(g.c[k]);
        c.cols32.push_back(g.c[k]);
        c.vals.push_back(g.v[k]);
    }
    return c;
}

// Dense A^T D A, and the pattern: (i, j), i <= j, when columns i and j share
// a row.
Dense denseAtDA(const Coo &a, const std::vector<double> *D)
{
    const Dense d = toDense(a);
    Dense p = zeros(a.n, a.n);
    // Adds up one row of A at a time. A row (1, 2) with weight 3 adds 3 * 1 * 2 = 6 to p[0][1]. A
    // null D means weight 1 in each row, and both triangles are filled although the tests read
    // only i <= j.
    for (int r = 0; r < a.m; r++)
        for (int i = 0; i < a.n; i++)
            for (int j = 0; j < a.n; j++)
                p[i][j] += (D ? (*D)[r] : 1.0) * d[r][i] * d[r][j];
    return p;
}

std::vector<std::pair<int, int>> productPattern(const Coo &a)
{
    // Marks positions, not values, so a product entry that cancels to zero still belongs to the
    // pattern.
    std::vector<std::vector<bool>> has(static_cast<size_t>(a.m), std::vector<bool>(static_cast<size_t>(a.n)));
    for (int64_t k = 0; k < a.nnz(); k++)
        has[a.r[k]][a.c[k]] = true;
    std::vector<std::pair<int, int>> pat;
    // The pairs come out ordered by i and then j. The tests compare them one by one with the
    // library's output, so this order is part of what is checked.
    for (int i = 0; i < a.n; i++)
        for (int j = i; j < a.n; j++)
            for (int r = 0; r < a.m; r++)
                if (has[r][i] && has[r][j]) {
                    pat.push_back({i, j});
                    // One shared row is enough; going on would list the pair again for each
                    // further shared row.
                    break;
                }
    return pat;
}

const RandomSpec kShapes[] = {
    {8, 6, 0.35, Shape::General, true, true},   // duplicates, empty rows
    {5, 9, 0.3, Shape::General, false, false},  // wide: some empty columns likely
    {12, 4, 0.5, Shape::General, true, false},
};

}  // namespace

TEST_F(SparseAta, CompressedRowProductMatchesDense)
{
    std::mt19937 gen(41);
    for (const RandomSpec &spec : kShapes) {
        const Coo a = randomCoo(gen, spec);
        const CsrA c = toCsr(a);
        const auto pattern = productPattern(a);
        std::vector<double> D = randomVector(gen, a.m);
        // Starting at -1 makes a call that reports success without writing the count fail the next
        // comparison.
        int64_t count = -1;
        ASSERT_EQ(getNnzATA_CSR(vc, a.m, a.n, a.nnz(), c.start.data(), c.cols32.data(), c.cols.data(),
                                &count),
                  0);
        ASSERT_EQ(count, static_cast<int64_t>(pattern.size()));
        std::vector<int32_t> rows(count), cols(count);
        // Mode 0 fills only the positions, so the weights and the value array can be null.
        ASSERT_EQ(multiplyATA_CSR(vc, 0, a.m, a.n, a.nnz(), c.vals.data(), c.start.data(), c.cols32.data(),
                                  c.cols.data(), nullptr, count, rows.data(), cols.data(), nullptr),
                  0);
        for (int64_t p = 0; p < count; p++) {
            EXPECT_EQ(rows[p], pattern[p].first);
            EXPECT_EQ(cols[p], pattern[p].second);
        }
        // The casts give both list elements one type; a bare nullptr beside &D would leave the
        // list's element type undeduced.
        for (const std::vector<double> *weights : {static_cast<const std::vector<double> *>(nullptr),
                                                   static_cast<const std::vector<double> *>(&D)}) {
            const Dense want = denseAtDA(a, weights);
            // The value 99 would show up in an entry that the call skips or adds to instead of
            // overwriting.
            std::vector<double> vals(count, 99.0);
            ASSERT_EQ(multiplyATA_CSR(vc, 1, a.m, a.n, a.nnz(), c.vals.data(), c.start.data(),
                                      c.cols32.data(), c.cols.data(), weights ? weights->data() : nullptr,
                                      count, rows.data(), cols.data(), vals.data()),
                      0);
            for (int64_t p = 0; p < count; p++)
                EXPECT_NEAR(vals[p], want[rows[p]][cols[p]], 1e-13);
        }
    }
}

TEST_F(SparseAta, ColumnsSharingNoRowGiveOnlyDiagonals)
{
    // Column 0 in rows 0 and 2, column 2 in row 1, column 1 empty.
    const std::vector<int64_t> start = {0, 1, 2, 3}, cols = {0, 2, 0};
    // Column 0 holds 1 and 3, giving 1 * 1 + 3 * 3 = 10, and column 2 holds 2, giving 4. The empty
    // column 1 gets no diagonal entry, so the count is 2.
    const std::vector<double> vals = {1, 2, 3};
    int64_t count = -1;
    // With a null 32-bit array the call has to read the 64-bit column indices.
    ASSERT_EQ(getNnzATA_CSR(vc, 3, 3, 3, start.data(), nullptr, cols.data(), &count), 0);
    ASSERT_EQ(count, 2);
    std::vector<int32_t> rows(2), outCols(2);
    std::vector<double> out(2);
    ASSERT_EQ(multiplyATA_CSR(vc, 0, 3, 3, 3, vals.data(), start.data(), nullptr, cols.data(), nullptr, 2,
                              rows.data(), outCols.data(), nullptr),
              0);
    // The value call also works with null position arrays, since the positions came from the call
    // before.
    ASSERT_EQ(multiplyATA_CSR(vc, 1, 3, 3, 3, vals.data(), start.data(), nullptr, cols.data(), nullptr, 2,
                              nullptr, nullptr, out.data()),
              0);
    EXPECT_EQ(rows, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(outCols, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(out, (std::vector<double>{10, 4}));
}

TEST_F(SparseAta, EmptyAndInvalidInput)
{
    const std::vector<int64_t> start = {0, 1, 2}, cols = {0, 1};
    const std::vector<double> vals = {1, 2};
    int64_t count = -1;
    // Set ahead of the calls because the counters compared below belong to profiling.
    vc->opt.debug = 1;
    EXPECT_EQ(getNnzATA_CSR(vc, 0, 2, 2, start.data(), nullptr, cols.data(), &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(getNnzATA_CSR(vc, 2, 0, 2, start.data(), nullptr, cols.data(), &count), 0);
    EXPECT_EQ(getNnzATA_CSR(vc, 2, 2, 0, start.data(), nullptr, cols.data(), &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(vc->num_ata_nnz_counts, 0);  // quick returns are not profiled

    struct Case {
        const char *name;
        std::vector<int64_t> start, cols;
    };
    // A valid 2 by 2 input with two entries has columns 0 or 1 and starts that do not decrease and
    // end at 2. Each case departs from that.
    const Case cases[] = {
        {"column outside", {0, 1, 2}, {0, 2}},
        {"negative column", {0, 1, 2}, {-1, 0}},
        {"starts decreasing", {0, 2, 1}, {0, 1}},
        {"last start not nnz", {0, 1, 1}, {0, 1}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(getNnzATA_CSR(vc, 2, 2, 2, tc.start.data(), nullptr, tc.cols.data(), &count), -1);
        // Four slots would hold the full 2 by 2 product, so a lack of room cannot be the cause of
        // the -1.
        std::vector<int32_t> r(4), c(4);
        EXPECT_EQ(multiplyATA_CSR(vc, 0, 2, 2, 2, vals.data(), tc.start.data(), nullptr, tc.cols.data(),
                                  nullptr, 4, r.data(), c.data(), nullptr),
                  -1);
    }
    EXPECT_EQ(getNnzATA_CSR(vc, -1, 2, 2, start.data(), nullptr, cols.data(), &count), -1);
    // The four malformed cases are counted once for each function. The negative row count just
    // above adds nothing, so it is rejected before the counter is raised.
    EXPECT_EQ(vc->num_ata_nnz_counts, 4);
    EXPECT_EQ(vc->num_ata_products, 4);
    vc->opt.debug = 0;
}

// The compressed-column form: its pattern has every diagonal position.
TEST_F(SparseAta, CompressedColumnFormMatchesDense)
{
    std::mt19937 gen(42);
    for (const RandomSpec &spec : kShapes) {
        RandomSpec s = spec;
        s.duplicates = false;  // rows strictly ascending within a column
        const Coo a = randomCoo(gen, s);
        // Compressed columns, rows ascending.
        std::vector<int64_t> colStart(static_cast<size_t>(a.n) + 1, 0);
        for (int32_t c : a.c)
            colStart[c + 1]++;
        for (int j = 0; j < a.n; j++)
            colStart[j + 1] += colStart[j];
        std::vector<int32_t> rows(a.v.size());
        std::vector<double> vals(a.v.size());
        {
            // A separate copy holds the next free slot of each column, because colStart itself
            // must stay intact for the library calls.
            std::vector<int64_t> fill(colStart.begin(), colStart.end() - 1);
            // Scanning all entries once per row costs m * nnz steps, but puts the rows of each
            // column in ascending order whatever the order of the triplets.
            for (int r = 0; r < a.m; r++)
                for (int64_t k = 0; k < a.nnz(); k++)
                    if (a.r[k] == r) {
                        // Both arrays must use the same slot, so the slot moves on only in the
                        // value line that follows.
                        rows[fill[a.c[k]]] = r;
                        vals[fill[a.c[k]]++] = a.v[k];
                    }
        }
        auto pattern = productPattern(a);
        // An empty column j shares no row with itself, so productPattern omits (j, j). This form
        // still reports it, with the value 0.
        for (int j = 0; j < a.n; j++)
            if (std::find(pattern.begin(), pattern.end(), std::make_pair(j, j)) == pattern.end())
                pattern.push_back({j, j});
        // The added diagonals stand at the end, and the comparison below goes position by
        // position.
        std::sort(pattern.begin(), pattern.end());

        int64_t count = -1;
        ASSERT_EQ(getNnzATA_CSC(vc, 0, a.n, 0, rows.data(), colStart.data(), &count), 0);
        ASSERT_EQ(count, static_cast<int64_t>(pattern.size()));
        std::vector<int32_t> sr(count), sc(count);
        getATAstructure_CSC(vc, 0, a.n, 0, rows.data(), colStart.data(), &count, sr.data(), sc.data());
        for (int64_t p = 0; p < count; p++) {
            EXPECT_EQ(sr[p], pattern[p].first);
            EXPECT_EQ(sc[p], pattern[p].second);
        }

        std::vector<int32_t> pr(count), pc(count);
        std::vector<double> pv(count, 5.0);
        // Mode 0 runs first to set the positions, and mode 1 then fills the values. The 5.0 stored
        // beforehand would expose an entry that was left untouched.
        multiplyATA_CSC(vc, 0, a.m, a.n, a.nnz(), vals.data(), rows.data(), colStart.data(), count,
                        pr.data(), pc.data(), pv.data());
        multiplyATA_CSC(vc, 1, a.m, a.n, a.nnz(), vals.data(), rows.data(), colStart.data(), count,
                        pr.data(), pc.data(), pv.data());
        const Dense want = denseAtDA(a, nullptr);
        std::vector<std::pair<int, int>> got;
        for (int64_t p = 0; p < count; p++) {
            EXPECT_NEAR(pv[p], want[pr[p]][pc[p]], 1e-13);
            got.push_back({pr[p], pc[p]});
        }
        // Each value is checked at its own returned position, so the product may list its entries
        // in another order than the structure call; sorting removes that difference.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, pattern);
    }
}
