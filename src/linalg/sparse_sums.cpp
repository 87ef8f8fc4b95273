// Sum of two triangle-stored symmetric matrices: one walk over both inputs
// with a marker per column, shared by the count pass and the fill passes so
// that every pass gives a position the same number.
#include "linalg/sparse_sums.h"

#include <algorithm>

#include "linalg/vector_util.h"
#include "linalg/sparse_work.h"

using vrn_sparse::kBadPattern;
using vrn_sparse::Work;

namespace {

// Count is chosen only by getNnzAplusBsym; a caller's task number cannot select it, because taskOf
// does not return it.
enum class SumTask { Count, Structure, Values, Both, None };

SumTask taskOf(int task)
{
    switch (task) {
    case 0: return SumTask::Structure;
    case 1: return SumTask::Values;
    case 2: return SumTask::Both;
    default: return SumTask::None;
    }
}

bool writesStructure(SumTask t) { return t == SumTask::Structure || t == SumTask::Both; }
bool writesValues(SumTask t) { return t == SumTask::Values || t == SumTask::Both; }

// Checks one input and forms its row starts (rowStart[n + 1]).
bool rowStartsOf(int n, int64_t nnz, const int32_t *rows, const int32_t *cols, int64_t *rowStart)
{
    if (nnz < 0 || (nnz > 0 && (rows == nullptr || cols == nullptr)))
        return false;
    std::fill(rowStart, rowStart + n + 1, int64_t{0});
    int32_t prev = 0;
    for (int64_t k = 0; k < nnz; k++) {
        // Rows may repeat but not decrease, since the row starts describe contiguous stretches of
        // the input. Columns are only range-checked, so their order and repeats within a row are
        // free.
        if (rows[k] < prev || rows[k] >= n || cols[k] < 0 || cols[k] >= n)
            return false;
        prev = rows[k];
        // Counting one slot ahead lets the running sum below turn counts into starts. Rows 0, 0, 2
        // with n = 3 give counts 0, 2, 0, 1 and then starts 0, 2, 2, 3; row 1 is empty because its
        // start equals the next one.
        rowStart[rows[k] + 1]++;
    }
    for (int i = 0; i < n; i++)
        rowStart[i + 1] += rowStart[i];
    return true;
}

// Where the structure goes: triplets or compressed rows.
struct TripletOut {
    int32_t *rows;
    int32_t *cols;
    void beginRow(int, int64_t) {}
    void put(int64_t pos, int i, int32_t c)
    {
        rows[pos] = i;
        cols[pos] = c;
    }
    void end(int, int64_t) {}
};

// Rows are implied by the starts, so put drops the row index; end closes the last row with the
// total, which lets a reader take row i as rowStart[i] up to rowStart[i + 1].
struct CompressedOut {
    int64_t *rowStart;
    int64_t *cols;
    void beginRow(int i, int64_t pos) { rowStart[i] = pos; }
    void put(int64_t pos, int, int32_t c) { cols[pos] = c; }
    void end(int n, int64_t total) { rowStart[n] = total; }
};

struct NoOut {
    void beginRow(int, int64_t) {}
    void put(int64_t, int, int32_t) {}
    void end(int, int64_t) {}
};

// The walk itself. For SumTask::Count, capacity is ignored and *total
// receives the count; otherwise positions beyond capacity fail the pass.
template <class Out>
int sumWalk(VR_context *vc, SumTask task, int n, int64_t nnzA, const int32_t *aRows,
            const int32_t *aCols, const double *aValues, int64_t nnzB, const int32_t *bRows,
            const int32_t *bCols, const double *bValues, int64_t capacity, Out out,
            double *outValues, int64_t *total)
{
    *total = 0;
    if (n < 0)
        return kBadPattern;
    // An unknown task succeeds before the input arrays are checked or any output is touched, apart
    // from the zeroed total.
    if (task == SumTask::None)
        return 0;
    const bool structure = writesStructure(task);
    const bool values = writesValues(task);
    if (values && ((nnzA > 0 && aValues == nullptr) || (nnzB > 0 && bValues == nullptr)))
        return kBadPattern;

    Work<int64_t> aStart(vc, int64_t{n} + 1);
    Work<int64_t> bStart(vc, int64_t{n} + 1);
    if (!rowStartsOf(n, nnzA, aRows, aCols, aStart.data()) ||
        !rowStartsOf(n, nnzB, bRows, bCols, bStart.data()))
        return kBadPattern;

    // Holds for each column the last row that listed it, as i + 1, so the zero fill means not seen
    // yet even for row 0 and no reset is needed between rows.
    Work<int32_t> marker(vc, n);
    Work<int32_t> rowList(vc, values ? n : 0);
    Work<double> accum(vc, values ? n : 0);

    // Clearing the full capacity leaves 0.0 in the positions past the union when the arrays are
    // larger than needed.
    if (values && capacity > 0)
        cdset_nnzint(vc, capacity, outValues, 1, 0.0);

    const bool bounded = task != SumTask::Count;
    int64_t next = 0;
    for (int i = 0; i < n; i++) {
        if (structure)
            out.beginRow(i, next);
        const int64_t rowFirst = next;
        int32_t listed = 0;
        bool overflow = false;
        auto visit = [&](int32_t c, const double *vals, int64_t k) {
            if (marker[c] != i + 1) {
                // The test comes before any write, so nothing lands past the capacity. A column
                // already listed in this row skips it and is still summed when the arrays are
                // full.
                if (bounded && next >= capacity) {
                    overflow = true;
                    return;
                }
                marker[c] = i + 1;
                if (structure)
                    out.put(next, i, c);
                if (values)
                    rowList[listed] = c;
                listed++;
                next++;
            }
            if (values)
                accum[c] += vals[k];
        };
        // A before B fixes the numbering: the same patterns give the same positions in every pass,
        // which lets a values pass run without reading the stored structure.
        for (int64_t k = aStart[i]; k < aStart[i + 1] && !overflow; k++)
            visit(aCols[k], aValues, k);
        for (int64_t k = bStart[i]; k < bStart[i + 1] && !overflow; k++)
            visit(bCols[k], bValues, k);
        // Rows before this one are already written, while *total stays 0.
        if (overflow)
            return kBadPattern;  // the caller's arrays are smaller than the union
        if (values) {
            // Only the listed columns are stored and zeroed, so the cost follows the row's entries
            // rather than n. With A columns 2, 0, 2 of values 1, 3, 4 and B columns 0, 1 of values
            // 5, 6, the row stores 5, 8, 6 for columns 2, 0, 1.
            for (int32_t t = 0; t < listed; t++) {
                outValues[rowFirst + t] = accum[rowList[t]];
                accum[rowList[t]] = 0.0;
            }
        }
    }
    if (structure)
        out.end(n, next);
    *total = next;
    return 0;
}

// Entry of the fill passes.
template <class Out>
int sumFill(VR_context *vc, int task, int n, int64_t nnzA, const int32_t *aRows,
            const int32_t *aCols, const double *aValues, int64_t nnzB, const int32_t *bRows,
            const int32_t *bCols, const double *bValues, int64_t nnzSum, Out out,
            double *outValues)
{
    int64_t written = 0;
    return sumWalk(vc, taskOf(task), n, nnzA, aRows, aCols, aValues, nnzB, bRows, bCols, bValues,
                   nnzSum, out, outValues, &written);
}

}  // namespace

int getNnzAplusBsym(VR_context *vc, int n, int64_t nnzA, const int32_t *aRows,
                    const int32_t *aCols, int64_t nnzB, const int32_t *bRows, const int32_t *bCols,
                    int64_t *nnzSum)
{
    return sumWalk(vc, SumTask::Count, n, nnzA, aRows, aCols, nullptr, nnzB, bRows, bCols, nullptr,
                   0, NoOut{}, nullptr, nnzSum);
}

int addAplusBsym(VR_context *vc, int task, int n, int64_t nnzA, const int32_t *aRows,
                 const int32_t *aCols, const double *aValues, int64_t nnzB, const int32_t *bRows,
                 const int32_t *bCols, const double *bValues, int64_t nnzSum, int32_t *outRows,
                 int32_t *outCols, double *outValues)
{
    return sumFill(vc, task, n, nnzA, aRows, aCols, aValues, nnzB, bRows, bCols, bValues, nnzSum,
                   TripletOut{outRows, outCols}, outValues);
}

int addAplusBsymPARD(VR_context *vc, int task, int n, int64_t nnzA, const int32_t *aRows,
                     const int32_t *aCols, const double *aValues, int64_t nnzB,
                     const int32_t *bRows, const int32_t *bCols, const double *bValues,
                     int64_t nnzSum, int64_t *outRowStart, int64_t *outCols, double *outValues)
{
    return sumFill(vc, task, n, nnzA, aRows, aCols, aValues, nnzB, bRows, bCols, bValues, nnzSum,
                   CompressedOut{outRowStart, outCols}, outValues);
}
