// Row-wise sparse matrix with free room behind every row, the working form
// of the Jacobian that the presolve edits in place. A row grows by fill-in
// into its own room without moving any other row; when a row lacks room its
// caller records how much it needs and the storage is rebuilt with larger
// slots (resetBuffers) before the next attempt.
//
// Invariants: entries of a row sorted by strictly ascending column; rows in
// row order without overlap (rowRange[r].start <= rowRange[r].end <=
// rowRange[r+1].start); nnz the sum of the row lengths. rowRange[nRows] is a
// sentinel.
#pragma once

#include <cstdint>

struct VR_context;

struct SparseRange {
    int64_t start;
    int64_t end;
};

struct SparseStorage {
    int32_t nRows;
    int32_t nCols;
    int64_t nnz;
    int64_t nAlloc;
    double allocFactor;
    int32_t rowBuffer;
    double *values;
    int32_t *indices;
    SparseRange *rowRange;
};

struct SparseVector {
    int32_t n;
    int32_t *indices;
    double *values;
};

// The new value of the entry at column col (k: its position in the merge
// list; old: the current value, 0.0 when the row has no entry there). A
// result of exactly 0.0 removes the entry.
typedef double (*SparseRowModifier)(int32_t k, int32_t col, void *data, double old);

// Positions given to a row of length len: trunc(rowBuffer + len*allocFactor),
// 0 for a storage without rows.
int32_t sparseRowSlot(const SparseStorage *S, int32_t len);

// With values: filled from coordinate arrays grouped by ascending row and,
// within a row, ascending column. Every row with entries gets a slot of
// sparseRowSlot(len) positions; an empty row gets none, except row 0.
// Without values: only allocated, every range 0.
SparseStorage *SparseStorageConstruct(VR_context *vc, int32_t nRows, int32_t nCols, int64_t nnz,
                                      const double *values, const int32_t *colIndex, double factor,
                                      const int32_t *rowIndex, int32_t buffer);
// The transpose of S (same factor and buffer); every row of the result,
// empty ones included, gets a sized slot, the last one reaching the end of
// the arrays.
SparseStorage *TransposeConstruct(VR_context *vc, const SparseStorage *S);
void SparseStorageDestruct(SparseStorage *S);

int32_t getRowSize(const SparseStorage *S, int32_t row);
int32_t getBufferSize(const SparseStorage *S, int32_t row);

// Empties the row; its whole slot becomes free room of the row before it.
void removeRow(SparseStorage *S, int32_t row);
// Rebuilds the arrays with max(slot(len), wanted[r]) free positions behind
// every row r (wanted may be null: no requests).
void resetBuffers(VR_context *vc, SparseStorage *S, const int32_t *wanted);

// Row merges. None checks room: the caller makes sure with getBufferSize
// that the row can take the growth. Each returns the row's new length.
int32_t changeRow(VR_context *vc, SparseStorage *S, int32_t row, const int32_t *cols, int32_t count,
                  SparseRowModifier modify, void *data);
// Entry at cols[k] becomes old + incr[k] when add[k] is nonzero, else incr[k].
int32_t changeRowValues(VR_context *vc, SparseStorage *S, int32_t row, const int32_t *cols,
                        const double *incr, int32_t count, const int32_t *add);
// colRemoved leaves the row; colKept becomes old + delta (dropped when
// |old + delta| < tol).
int32_t replace2ColsInRow(VR_context *vc, SparseStorage *S, int32_t row, int32_t colRemoved,
                          int32_t colKept, double delta, double tol);
// col becomes old + delta (dropped when |old + delta| < tol).
int32_t updateCoeffInRow(VR_context *vc, SparseStorage *S, int32_t row, int32_t col, double delta,
                         double tol);
// row := row - factor * (pivot row / pivotVals[pivotPos]); the pivot column
// always leaves the row; results below tol in magnitude are dropped.
int32_t pivotRowInOtherRow(VR_context *vc, SparseStorage *S, int32_t row, int32_t pivotPos,
                           int32_t count, const int32_t *pivotCols, double factor, double tol,
                           const double *pivotVals);

// Copies the row's entries whose column c has skip[c] == 0 (skip may be
// null) and c != exclude into out from position 0, in row order. out.n is
// not changed; the number copied is returned.
int32_t SparseStorageFillRow(VR_context *vc, const SparseStorage *S, int32_t row, SparseVector out,
                             const int32_t *skip, int32_t exclude);

SparseVector constructSparseVector(VR_context *vc, int32_t n);
// Frees both arrays and clears the record.
void destructSparseVector(SparseVector *v);

// 1 when nRows <= 0 or every range has start <= end and no row starts before
// the previous row's end; else 0.
int32_t checkSparseStorageConsistency(const SparseStorage *S);
