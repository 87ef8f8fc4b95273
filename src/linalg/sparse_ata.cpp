// Upper triangle of A^T A and A^T D A, computed on the solver's own loops.
//
// Row i of the product belongs to column i of A: for every row r of A that
// holds column i, every entry (r, j) with j >= i contributes
// D[r] * A(r, i) * A(r, j) to position (i, j). Column access comes from a
// transposed copy of A's pattern. The count pass and the fill passes make the
// same walk and sort each product row by column, so a values pass finds every
// position where the structure pass put it.
#include "linalg/sparse_ata.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/context.h"
#include "linalg/vector_util.h"
#include "linalg/sparse_work.h"

using vrn_sparse::ProfileScope;
using vrn_sparse::Work;

namespace {

// The CSR functions report through these codes. The column-form functions below don't use them:
// the count there returns a plain 0 and the other two return nothing.
constexpr int kAtaOk = 0;
constexpr int kAtaNoMemory = 1;
constexpr int kAtaInvalid = -1;

bool csrValid(int m, int n, int64_t nnz, const int64_t *rowStart, const int64_t *cols)
{
    // The null tests come first because the same expression then reads rowStart[0] and
    // rowStart[m].
    if (rowStart == nullptr || cols == nullptr || rowStart[0] != 0 || rowStart[m] != nnz)
        return false;
    // Starting at 0, ending at nnz and never decreasing puts every row range inside [0, nnz], so
    // the walk can index cols and values without further checks. Columns within a row may be
    // unsorted or repeated; neither is rejected.
    for (int r = 0; r < m; r++)
        if (rowStart[r + 1] < rowStart[r])
            return false;
    for (int64_t p = 0; p < nnz; p++)
        if (cols[p] < 0 || cols[p] >= n)
            return false;
    return true;
}

// Count only advances the position, Structure writes row and column indices, and Values writes
// numbers. The last two are separate passes, so new values on an unchanged pattern need only a
// Values pass.
enum class AtaPass { Count, Structure, Values };

// One walk over the product. Allocation failure surfaces as std::bad_alloc.
int64_t ataWalk(AtaPass pass, int m, int n, int64_t nnz, const double *values,
                const int64_t *rowStart, const int64_t *cols, const double *D, int32_t *outRows,
                int32_t *outCols, double *outValues)
{
    // Pattern of A by columns: for column i, the rows that hold it and the
    // positions of those entries in A.
    std::vector<int64_t> colStart(static_cast<size_t>(n) + 1, 0);
    std::vector<int32_t> rowOf(static_cast<size_t>(nnz));
    std::vector<int64_t> entryOf(static_cast<size_t>(nnz));
    // Counts go one place to the right so that the running sum turns them into start offsets. With
    // n = 3 and cols {0, 2, 2} the counts are [0, 1, 0, 2] and the starts become [0, 1, 1, 3],
    // which leaves column 1 empty.
    for (int64_t p = 0; p < nnz; p++)
        colStart[cols[p] + 1]++;
    for (int j = 0; j < n; j++)
        colStart[j + 1] += colStart[j];
    {
        // A separate cursor per column advances here, because colStart must still mark the column
        // bounds in the main loop.
        std::vector<int64_t> fill(colStart.begin(), colStart.end() - 1);
        for (int r = 0; r < m; r++)
            for (int64_t p = rowStart[r]; p < rowStart[r + 1]; p++) {
                const int64_t at = fill[cols[p]]++;
                rowOf[at] = r;
                entryOf[at] = p;
            }
    }

    const bool withValues = pass == AtaPass::Values;
    // marker[j] == i means column j is already listed for product row i. Since i only grows,
    // stamps of earlier rows go stale by themselves and nothing is cleared between rows; -1
    // matches no row.
    std::vector<int32_t> marker(static_cast<size_t>(n), -1);
    std::vector<double> accum(withValues ? static_cast<size_t>(n) : 0);
    std::vector<int32_t> list;
    list.reserve(static_cast<size_t>(n));

    int64_t pos = 0;
    for (int i = 0; i < n; i++) {
        list.clear();
        for (int64_t e = colStart[i]; e < colStart[i + 1]; e++) {
            const int32_t r = rowOf[e];
            double f = 0.0;
            // Only a Values pass reads values, so the count can pass null. A null D weighs every
            // row by 1. For A = [[1, 2], [0, 3]] and D = [2, 1], position (1, 1) gets f = 4 times
            // 2 from row 0 and f = 3 times 3 from row 1, giving 17.
            if (withValues)
                f = (D != nullptr ? D[r] : 1.0) * values[entryOf[e]];
            for (int64_t q = rowStart[r]; q < rowStart[r + 1]; q++) {
                const int32_t j = static_cast<int32_t>(cols[q]);
                if (j < i)
                    continue;
                if (marker[j] != i) {
                    marker[j] = i;
                    list.push_back(j);
                    // The sum is zeroed on first touch, which drops what an earlier product row
                    // left in accum[j] without a sweep over all n columns.
                    if (withValues)
                        accum[j] = 0.0;
                }
                // Repeated entries act as their sum: a row holding column i as v1 and v2 is
                // visited twice, and the visits add up to (v1 + v2) squared on the diagonal.
                if (withValues)
                    accum[j] += f * values[q];
            }
        }
        std::sort(list.begin(), list.end());
        for (const int32_t j : list) {
            if (pass == AtaPass::Structure) {
                outRows[pos] = i;
                outCols[pos] = j;
            } else if (withValues) {
                outValues[pos] = accum[j];
            }
            // The position advances even when the accumulated value cancels to 0, because the
            // layout depends on the pattern alone. A column of A without entries yields no
            // position, not even a diagonal one.
            pos++;
        }
    }
    return pos;
}

}  // namespace

// The count is set to 0 before any check, so it stays 0 on invalid input and when memory runs out.
// An empty matrix is a success with count 0, and its arrays are not looked at.
int getNnzATA_CSR(VR_context *vc, int m, int n, int64_t nnzA, const int64_t *rowStart,
                  const int32_t * /*cols32*/, const int64_t *cols, int64_t *nnzOut)
{
    *nnzOut = 0;
    if (m < 0 || n < 0 || nnzA < 0)
        return kAtaInvalid;
    if (m == 0 || n == 0 || nnzA == 0)
        return kAtaOk;
    ProfileScope prof(vc, VRN_WT_ATA_NNZ, &VR_context::num_ata_nnz_counts);
    if (!csrValid(m, n, nnzA, rowStart, cols))
        return kAtaInvalid;
    try {
        *nnzOut = ataWalk(AtaPass::Count, m, n, nnzA, nullptr, rowStart, cols, nullptr, nullptr,
                          nullptr, nullptr);
    } catch (const std::bad_alloc &) {
        return kAtaNoMemory;
    }
    return kAtaOk;
}

// The product size argument is ignored, so the output arrays must have room for the count
// getNnzATA_CSR gives for the same pattern. Task 0 needs outRows and outCols, task 1 needs values
// and outValues; any other task writes nothing and returns kAtaOk.
int multiplyATA_CSR(VR_context *vc, int task, int m, int n, int64_t nnzA, const double *values,
                    const int64_t *rowStart, const int32_t * /*cols32*/, const int64_t *cols,
                    const double *D, int64_t /*nnzProd*/, int32_t *outRows, int32_t *outCols,
                    double *outValues)
{
    if (m < 0 || n < 0 || nnzA < 0)
        return kAtaInvalid;
    if (m == 0 || n == 0 || nnzA == 0)
        return kAtaOk;
    ProfileScope prof(vc, VRN_WT_ATA, &VR_context::num_ata_products);
    if (!csrValid(m, n, nnzA, rowStart, cols))
        return kAtaInvalid;
    AtaPass pass;
    if (task == 0) {
        if (outRows == nullptr || outCols == nullptr)
            return kAtaInvalid;
        pass = AtaPass::Structure;
    } else if (task == 1) {
        if (values == nullptr || outValues == nullptr)
            return kAtaInvalid;
        pass = AtaPass::Values;
    } else {
        return kAtaOk;
    }
    try {
        ataWalk(pass, m, n, nnzA, values, rowStart, cols, D, outRows, outCols, outValues);
    } catch (const std::bad_alloc &) {
        return kAtaNoMemory;
    }
    return kAtaOk;
}

// ---- Compressed-column form ----------------------------------------------

namespace {

// True when the ascending row lists of columns a and b share an index.
bool columnsMeet(const int32_t *rows, const int64_t *colStart, int a, int b)
{
    // A merge of the two lists: the smaller index can't occur later in the other list, so its side
    // advances. Rows {0, 3} and {1, 3} step past 0 and 1 and meet at 3. Unsorted lists could miss
    // a shared row.
    int64_t p = colStart[a], q = colStart[b];
    while (p < colStart[a + 1] && q < colStart[b + 1]) {
        if (rows[p] == rows[q])
            return true;
        if (rows[p] < rows[q])
            p++;
        else
            q++;
    }
    return false;
}

}  // namespace

int getNnzATA_CSC(VR_context *vc, int /*unused1*/, int n, int /*unused2*/, const int32_t *rows,
                  const int64_t *colStart, int64_t *nnzOut)
{
    ProfileScope prof(vc, VRN_WT_ATA_NNZ, &VR_context::num_ata_nnz_counts);
    int64_t count = 0;
    for (int j = 0; j < n; j++) {
        // The diagonal is counted even for an empty column, unlike in the CSR form.
        count++;
        for (int i = j + 1; i < n; i++)
            if (columnsMeet(rows, colStart, j, i))
                count++;
    }
    *nnzOut = count;
    return 0;
}

// Makes the same pair tests in the same order as getNnzATA_CSC, so the output arrays need the room
// that count reports. Each product row starts with its diagonal, followed by ascending columns.
void getATAstructure_CSC(VR_context * /*vc*/, int /*unused1*/, int n, int /*unused2*/,
                         const int32_t *rows, const int64_t *colStart, int64_t *nnzOut,
                         int32_t *outRows, int32_t *outCols)
{
    int64_t pos = 0;
    for (int j = 0; j < n; j++) {
        outRows[pos] = j;
        outCols[pos] = j;
        pos++;
        for (int i = j + 1; i < n; i++)
            if (columnsMeet(rows, colStart, j, i)) {
                outRows[pos] = j;
                outCols[pos] = i;
                pos++;
            }
    }
    *nnzOut = pos;
}

void multiplyATA_CSC(VR_context *vc, int task, int m, int n, int64_t nnzA, const double *values,
                     const int32_t *rows, const int64_t *colStart, int64_t nnzProd,
                     int32_t *outRows, int32_t *outCols, double *outValues)
{
    ProfileScope prof(vc, VRN_WT_ATA, &VR_context::num_ata_products);
    // Products are added into outValues below, so it must start at 0. This also gives the diagonal
    // of an empty column its value, as nothing is added there.
    if (outValues != nullptr && nnzProd > 0)
        cdset_nnzint(vc, nnzProd, outValues, 1, 0.0);
    if (n <= 0 || m < 0 || nnzA < 0)
        return;
    const bool structure = task == 0;
    const bool valuesTask = task == 1;

    // Rows of A as lists of (column, value), columns ascending.
    Work<int64_t> rowStart(vc, int64_t{m} + 1);
    Work<int32_t> rowCols(vc, nnzA);
    Work<double> rowVals(vc, nnzA);
    for (int64_t p = 0; p < nnzA; p++)
        rowStart[rows[p] + 1]++;
    for (int r = 0; r < m; r++)
        rowStart[r + 1] += rowStart[r];
    {
        // fill[r] is an offset within row r, so rowStart keeps its bounds. Scanning columns in
        // ascending order leaves each row's columns ascending.
        Work<int64_t> fill(vc, m);
        for (int j = 0; j < n; j++)
            for (int64_t p = colStart[j]; p < colStart[j + 1]; p++) {
                const int r = rows[p];
                const int64_t at = rowStart[r] + fill[r]++;
                rowCols[at] = j;
                rowVals[at] = values != nullptr ? values[p] : 0.0;
            }
    }

    Work<int64_t> marker(vc, n);
    Work<int32_t> touched(vc, n);
    std::fill(marker.data(), marker.data() + n, int64_t{-1});
    int64_t next = 0;
    // Hands out the next output position, or -1 once nnzProd positions are used, which keeps
    // writes inside the caller's arrays. Positions are consumed for every task, so tasks 0 and 1
    // number the entries alike.
    auto emit = [&](int j, int i) -> int64_t {
        if (next >= nnzProd)
            return -1;
        if (structure) {
            outRows[next] = j;
            outCols[next] = i;
        }
        return next++;
    };
    for (int j = 0; j < n; j++) {
        if (colStart[j + 1] == colStart[j]) {
            emit(j, j);
            continue;
        }
        int32_t ntouched = 0;
        for (int64_t p = colStart[j]; p < colStart[j + 1]; p++) {
            const int r = rows[p];
            const double a = values != nullptr ? values[p] : 0.0;
            for (int64_t q = rowStart[r]; q < rowStart[r + 1]; q++) {
                const int i = rowCols[q];
                if (i < j)
                    continue;
                // Here marker holds an output position rather than a row stamp. Entries are
                // numbered by first touch, not by column: if row 0 holds columns {0, 2} and row 1
                // holds {0, 1}, the order is (0,0), (0,2), (0,1). Values therefore match the
                // structure written by task 0 of this function.
                if (marker[i] < 0) {
                    const int64_t at = emit(j, i);
                    if (at < 0)
                        continue;  // no room left in the caller's arrays
                    marker[i] = at;
                    touched[ntouched++] = i;
                }
                if (valuesTask)
                    outValues[marker[i]] += a * rowVals[q];
            }
        }
        // Positions belong to one product row, so they are cleared before the next; otherwise its
        // values would be added to this row's entries. Only touched columns are reset, which
        // avoids a pass over all n.
        for (int32_t t = 0; t < ntouched; t++)
            marker[touched[t]] = -1;
    }
}
