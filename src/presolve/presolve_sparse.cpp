// Row-wise sparse storage with room per row.
#include "presolve/presolve_sparse.h"

#include <cmath>

#include "core/alloc.h"

namespace {

// Bounds the positions that the slots of the rows take together. Since sparseRowSlot truncates row
// by row and this truncates once, the slots fit: with factor 1.5, buffer 2 and rows of 3 and 2
// entries, the slots are 6 and 5, and the total is trunc(7.5 + 4) = 11.
int64_t totalAlloc(int64_t nnz, double factor, int32_t nRows, int32_t buffer)
{
    // The per-row part is an int product, the sum is formed in double.
    const int32_t rowPart = nRows * buffer;
    return static_cast<int64_t>(static_cast<double>(nnz) * factor + rowPart);
}

// An index array and a value array of n items each; neither is left behind
// when the second allocation unwinds.
void allocatePair(VR_context *vc, int32_t **indices, double **values, int64_t n)
{
    // Stays outside the try: if this allocation unwinds, there is no other array to release yet.
    vrn_malloc_int(vc, indices, n);
    try {
        vrn_malloc_double(vc, values, n);
    } catch (const VrnUnwind &) {
        vrn_free_int(indices);
        throw;
    }
}

SparseStorage *allocate(VR_context *vc, int32_t nRows, int32_t nCols, int64_t nnz, double factor,
                        int32_t buffer)
{
    SparseStorage *S = nullptr;
    // The array pointers are not assigned before the try, and TransposeConstruct counts straight
    // into the ranges, so both rely on vrn_malloc handing out zeroed memory.
    vrn_malloc(vc, reinterpret_cast<void **>(&S), static_cast<int64_t>(sizeof(SparseStorage)));
    S->nRows = nRows;
    S->nCols = nCols;
    S->nnz = nnz;
    S->allocFactor = factor;
    S->rowBuffer = buffer;
    S->nAlloc = totalAlloc(nnz, factor, nRows, buffer);
    try {
        if (S->nAlloc > 0) allocatePair(vc, &S->indices, &S->values, S->nAlloc);
        // One range more than there are rows, for the sentinel. A negative nRows counts as 0, so
        // rowRange[0] exists even in a storage without rows.
        vrn_malloc(vc, reinterpret_cast<void **>(&S->rowRange),
                   static_cast<int64_t>(sizeof(SparseRange)) * (static_cast<int64_t>(nRows > 0 ? nRows : 0) + 1));
    } catch (const VrnUnwind &) {
        // The destructor accepts the half-built record and releases whatever was allocated before
        // the unwind.
        SparseStorageDestruct(S);
        throw;
    }
    return S;
}

// Ends row cur at p and places the next row behind its slot; returns where
// the next row starts.
int64_t closeRow(SparseStorage *S, int32_t cur, int64_t p)
{
    SparseRange *rr = S->rowRange;
    rr[cur].end = p;
    // The slot is sized by the final length, so it can be placed only once the row is complete.
    // With factor 1.5 and buffer 2, a row of 3 entries from position 0 gets 6 positions: the next
    // row starts at 6 and 3 stay free.
    const int64_t next = rr[cur].start + sparseRowSlot(S, static_cast<int32_t>(p - rr[cur].start));
    rr[cur + 1].start = next;
    return next;
}

// Merges a sorted list of columns into a row through a modifier; results of
// exactly 0.0 are dropped. The merged row replaces the old one from its start.
template <class Modify>
int32_t mergeRow(VR_context *vc, SparseStorage *S, int32_t row, const int32_t *cols, int32_t count,
                 Modify &&modify)
{
    SparseRange &r = S->rowRange[row];
    const int32_t oldLen = static_cast<int32_t>(r.end - r.start);
    // Upper bound of the merged length, reached when no listed column is in the row yet and no
    // result is 0.0.
    const int64_t room = static_cast<int64_t>(oldLen) + (count > 0 ? count : 0);
    int32_t *idx = nullptr;
    double *val = nullptr;
    // The merge goes through scratch arrays because writing in place could overwrite unread
    // entries: putting column 1 in front of columns 2 and 5 would destroy column 2. Allocating
    // before the row is touched leaves it intact on an unwind.
    if (room > 0) allocatePair(vc, &idx, &val, room);
    int32_t n = 0;
    auto put = [&](int32_t col, double v) {
        if (v != 0.0) {  // a NaN is kept
            idx[n] = col;
            val[n] = v;
            ++n;
        }
    };
    int64_t p = r.start;
    int32_t k = 0;
    // Both sequences must ascend strictly. A column listed twice would match the row's entry once
    // and then count as fill-in with old value 0.0, leaving two entries for one column.
    while (p < r.end && k < count) {
        const int32_t rc = S->indices[p];
        const int32_t lc = cols[k];
        if (rc == lc) {
            put(lc, modify(k, lc, S->values[p]));
            ++p;
            ++k;
        } else if (rc < lc) {
            put(rc, S->values[p]);
            ++p;
        } else {
            // The row has no entry here, so the modifier starts from 0.0; a nonzero result is
            // fill-in and lengthens the row.
            put(lc, modify(k, lc, 0.0));
            ++k;
        }
    }
    // At most one of these two tails has anything left. The remaining list columns still pass
    // through the modifier, the remaining row entries are copied as they are.
    for (; k < count; ++k) put(cols[k], modify(k, cols[k], 0.0));
    for (; p < r.end; ++p) put(S->indices[p], S->values[p]);

    // When n exceeds oldLen this writes behind the old end, into the row's free room. Without
    // enough room it would run into the next row's entries.
    for (int32_t i = 0; i < n; ++i) {
        S->indices[r.start + i] = idx[i];
        S->values[r.start + i] = val[i];
    }
    r.end = r.start + n;
    // Only the net change counts: a row going from 3 to 4 entries adds 1, one going from 3 to 2
    // takes 1 away.
    S->nnz += n - oldLen;
    vrn_free_int(&idx);
    vrn_free_double(&val);
    return n;
}

// The comparison is strict, so a value of exactly tol in magnitude stays, and so does a NaN. The
// 0.0 returned for smaller values is what makes put drop the entry.
double dropBelow(double v, double tol) { return std::fabs(v) < tol ? 0.0 : v; }

}  // namespace

int32_t sparseRowSlot(const SparseStorage *S, int32_t len)
{
    if (S->nRows == 0) return 0;
    // The sum is formed in double and truncated once. The slot holds its row only if rowBuffer +
    // len * allocFactor is at least len, which the caller's choice of factor and buffer must
    // ensure.
    return static_cast<int32_t>(S->rowBuffer + static_cast<double>(len) * S->allocFactor);
}

SparseStorage *SparseStorageConstruct(VR_context *vc, int32_t nRows, int32_t nCols, int64_t nnz,
                                      const double *values, const int32_t *colIndex, double factor,
                                      const int32_t *rowIndex, int32_t buffer)
{
    SparseStorage *S = allocate(vc, nRows, nCols, nnz, factor, buffer);
    // Without values the ranges stay empty although nnz already carries the given count.
    if (values == nullptr || nRows <= 0) return S;
    SparseRange *rr = S->rowRange;
    int64_t p = 0;
    int32_t cur = 0;
    rr[0].start = 0;
    // p is the next write position and cur the row being filled. A row closes when the row index
    // changes, so the entries of a row must be contiguous and the rows ascending.
    for (int64_t e = 0; e < nnz; ++e) {
        const int32_t r = rowIndex[e];
        if (r != cur) {
            const int64_t next = closeRow(S, cur, p);
            // Rows skipped between two filled ones become empty ranges at the next start. With
            // factor 1.5, buffer 2 and entries in rows 0, 0 and 3, row 0 takes 5 positions, rows 1
            // and 2 are [5,5) and row 3 starts at 5.
            for (int32_t k = cur + 1; k < r; ++k) {
                rr[k].end = next;
                rr[k + 1].start = next;
            }
            p = next;
            cur = r;
        }
        S->values[p] = values[e];
        S->indices[p] = colIndex[e];
        ++p;
    }
    // The last filled row is still open after the loop; with nnz 0 this closes row 0, which then
    // keeps a slot of its own.
    const int64_t next = closeRow(S, cur, p);
    for (int32_t k = cur + 1; k < nRows; ++k) {
        rr[k].start = next;
        rr[k].end = next;
    }
    rr[nRows].start = next;
    rr[nRows].end = next;
    return S;
}

SparseStorage *TransposeConstruct(VR_context *vc, const SparseStorage *S)
{
    SparseStorage *T = allocate(vc, S->nCols, S->nRows, S->nnz, S->allocFactor, S->rowBuffer);
    // Nothing below allocates.
    if (T->nRows <= 0) return T;
    SparseRange *tr = T->rowRange;
    // Count the entries of each column into the ends, then lay the rows of
    // the transpose out with a sized slot each.
    for (int32_t r = 0; r < S->nRows; ++r)
        for (int64_t p = S->rowRange[r].start; p < S->rowRange[r].end; ++p) ++tr[S->indices[p]].end;
    tr[0].start = 0;
    for (int32_t c = 0; c < T->nRows; ++c) {
        // The count must be read before end is reset. Laying out row c sets the next row's start
        // but leaves the count in that row's end untouched.
        const int32_t count = static_cast<int32_t>(tr[c].end);
        tr[c + 1].start = tr[c].start + sparseRowSlot(T, count);
        // From here on end serves as the insertion cursor of the row, and it has reached the true
        // end once the entries are placed.
        tr[c].end = tr[c].start;
    }
    // Hands the last row what truncation left over. With factor 1.5, buffer 2 and two columns of
    // one entry, the slots add up to 3 + 3 = 6 while nAlloc is 7, so the last row gets 4
    // positions.
    tr[T->nRows].start = T->nAlloc;
    tr[T->nRows].end = T->nAlloc;
    // Visiting the rows of S in ascending order makes the indices of each transposed row ascend
    // without a sort.
    for (int32_t r = 0; r < S->nRows; ++r)
        for (int64_t p = S->rowRange[r].start; p < S->rowRange[r].end; ++p) {
            const int64_t q = tr[S->indices[p]].end++;
            T->values[q] = S->values[p];
            T->indices[q] = r;
        }
    return T;
}

void SparseStorageDestruct(SparseStorage *S)
{
    if (S == nullptr) return;
    vrn_free_double(&S->values);
    vrn_free_int(&S->indices);
    vrn_free(reinterpret_cast<void **>(&S->rowRange));
    // Frees through the local parameter, so the caller's own pointer keeps its old value and must
    // not be used again.
    vrn_free(reinterpret_cast<void **>(&S));
}

int32_t getRowSize(const SparseStorage *S, int32_t row)
{
    return static_cast<int32_t>(S->rowRange[row].end - S->rowRange[row].start);
}

int32_t getBufferSize(const SparseStorage *S, int32_t row)
{
    // Measures up to the next row's start, so room inherited from removed rows counts too. For the
    // last row the sentinel supplies the limit.
    return static_cast<int32_t>(S->rowRange[row + 1].start - S->rowRange[row].end);
}

void removeRow(SparseStorage *S, int32_t row)
{
    SparseRange &r = S->rowRange[row];
    S->nnz -= r.end - r.start;
    // Moving start as well as end is what passes the room on. If row 0 ends at 3 and row 1 is
    // [6,9) with the next row at 11, row 1 becomes [11,11) and the room of row 0 grows from 3 to
    // 8.
    r.start = S->rowRange[row + 1].start;
    r.end = r.start;
}

void resetBuffers(VR_context *vc, SparseStorage *S, const int32_t *wanted)
{
    int64_t total = 0;
    for (int32_t r = 0; r < S->nRows; ++r) {
        const int32_t len = getRowSize(S, r);
        // The slot size is used here as free room on top of the entries: with factor 1.5 and
        // buffer 2, a row of 3 gets 3 + 6 positions, or 3 + 10 when wanted[r] is 10.
        int32_t room = sparseRowSlot(S, len);
        if (wanted != nullptr && wanted[r] > room) room = wanted[r];
        total += len + room;
    }
    double *values = nullptr;
    int32_t *indices = nullptr;
    // Allocated before any range changes, so an unwind leaves the storage as it was.
    if (total > 0) allocatePair(vc, &indices, &values, total);
    int64_t pos = 0;
    for (int32_t r = 0; r < S->nRows; ++r) {
        SparseRange &rr = S->rowRange[r];
        const int32_t len = static_cast<int32_t>(rr.end - rr.start);
        // Must repeat the sizing of the first pass exactly, or the rows would not fill the total
        // that was allocated.
        int32_t room = sparseRowSlot(S, len);
        if (wanted != nullptr && wanted[r] > room) room = wanted[r];
        for (int32_t i = 0; i < len; ++i) {
            values[pos + i] = S->values[rr.start + i];
            indices[pos + i] = S->indices[rr.start + i];
        }
        // The old start is needed by the copy above, so the range is moved only afterwards.
        rr.start = pos;
        rr.end = pos + len;
        pos += len + room;
    }
    S->rowRange[S->nRows > 0 ? S->nRows : 0] = SparseRange{total, total};
    vrn_free_double(&S->values);
    vrn_free_int(&S->indices);
    S->values = values;
    S->indices = indices;
    S->nAlloc = total;
}

int32_t changeRow(VR_context *vc, SparseStorage *S, int32_t row, const int32_t *cols, int32_t count,
                  SparseRowModifier modify, void *data)
{
    return mergeRow(vc, S, row, cols, count,
                    [&](int32_t k, int32_t col, double old) { return modify(k, col, data, old); });
}

int32_t changeRowValues(VR_context *vc, SparseStorage *S, int32_t row, const int32_t *cols,
                        const double *incr, int32_t count, const int32_t *add)
{
    return mergeRow(vc, S, row, cols, count,
                    [&](int32_t k, int32_t, double old) { return add[k] != 0 ? old + incr[k] : incr[k]; });
}

int32_t replace2ColsInRow(VR_context *vc, SparseStorage *S, int32_t row, int32_t colRemoved,
                          int32_t colKept, double delta, double tol)
{
    // mergeRow needs its list ascending, whichever of the two columns is the smaller. The lambda
    // therefore tells them apart by column, not by position.
    const int32_t cols[2] = {colRemoved < colKept ? colRemoved : colKept,
                             colRemoved < colKept ? colKept : colRemoved};
    return mergeRow(vc, S, row, cols, 2, [&](int32_t, int32_t col, double old) {
        return col == colRemoved ? 0.0 : dropBelow(old + delta, tol);
    });
}

int32_t updateCoeffInRow(VR_context *vc, SparseStorage *S, int32_t row, int32_t col, double delta,
                         double tol)
{
    // The address of col acts as a list of length one. If the row lacks col, old is 0.0 and the
    // entry is created with value delta unless that is below tol.
    return mergeRow(vc, S, row, &col, 1,
                    [&](int32_t, int32_t, double old) { return dropBelow(old + delta, tol); });
}

int32_t pivotRowInOtherRow(VR_context *vc, SparseStorage *S, int32_t row, int32_t pivotPos,
                           int32_t count, const int32_t *pivotCols, double factor, double tol,
                           const double *pivotVals)
{
    return mergeRow(vc, S, row, pivotCols, count, [&](int32_t k, int32_t, double old) {
        // Returned as an exact 0.0 rather than computed, since rounding could leave a small
        // remainder in the pivot column.
        if (k == pivotPos) return 0.0;
        // pivotVals[pivotPos] must not be zero. With pivot row (2, 4), pivotPos 0 and factor 3, an
        // entry 5 in the second column becomes 5 - 2 * 3 = -1.
        const double ratio = pivotVals[k] / pivotVals[pivotPos];
        return dropBelow(old - ratio * factor, tol);
    });
}

int32_t SparseStorageFillRow(VR_context *, const SparseStorage *S, int32_t row, SparseVector out,
                             const int32_t *skip, int32_t exclude)
{
    int32_t n = 0;
    for (int64_t p = S->rowRange[row].start; p < S->rowRange[row].end; ++p) {
        const int32_t c = S->indices[p];
        // A negative exclude matches no column and so leaves nothing out. The arrays of out need
        // room for the row's entries that pass this test.
        if (c == exclude || (skip != nullptr && skip[c] != 0)) continue;
        out.indices[n] = c;
        out.values[n] = S->values[p];
        ++n;
    }
    return n;
}

SparseVector constructSparseVector(VR_context *vc, int32_t n)
{
    SparseVector v{n, nullptr, nullptr};
    if (n > 0) allocatePair(vc, &v.indices, &v.values, n);
    return v;
}

void destructSparseVector(SparseVector *v)
{
    if (v == nullptr) return;
    vrn_free_int(&v->indices);
    vrn_free_double(&v->values);
    v->n = 0;
}

// Looks at the ranges alone: column order, nnz and the sentinel are not examined.
int32_t checkSparseStorageConsistency(const SparseStorage *S)
{
    if (S->nRows <= 0) return 1;
    for (int32_t r = 0; r < S->nRows; ++r) {
        if (S->rowRange[r].start > S->rowRange[r].end) return 0;
        if (r > 0 && S->rowRange[r].start < S->rowRange[r - 1].end) return 0;
    }
    return 1;
}
