// Sparse layouts and the conversions between them.
//
// Coordinate (triplet) matrices: a 64-bit entry count, one value and one row
// and one column index per entry, in any order. Compressed-row matrices: row
// starts (64-bit, rows + 1, the last one the entry count), column indices and
// values in row order. Compressed-column matrices likewise by columns. All
// indices count from 0 unless a routine takes a one-based flag.
//
// A symmetric matrix stores each off-diagonal pair once; the system keeps the
// upper triangle, but the routines here treat a stored (i, j) as standing for
// both (i, j) and (j, i) whichever triangle it lies in.
//
// The conversions never move values. They return a position map:
//  - scatter map (coordinateToCCS, coordinateToCRS): map[k] is the output
//    position of input entry k; the caller stores value k at map[k];
//  - gather map (the LowMem forms): map[p] is the input index of the entry at
//    output position p; the caller stores input value map[p] at position p.
//
// Every array argument is owned by the caller. Work space comes from the
// instance allocator, which unwinds with -503 when memory runs out.
#pragma once

#include <cstdint>

struct VR_context;

// Triplets -> compressed columns, rows ascending within each column; entries
// on one position keep their input order.
//   rows, cols: nnz indices in [0, nrows) x [0, ncols)
//   out: *nnzOut = nnz; outRows[nnz]; colStart[ncols + 1]; scatterMap[nnz]
// Returns 0; or -600 when an index lies outside the matrix (nothing written)
// or, with dupCheck set, when a position repeats ("ERROR: A sparse pattern
// lists one position twice (entries %lld and %lld)." is printed with the two
// output positions; the output is complete and keeps both entries).
int coordinateToCCS(VR_context *vc, int unused, int dupCheck, int nrows, int ncols, int64_t nnz,
                    const int32_t *rows, const int32_t *cols, int64_t *nnzOut, int32_t *outRows,
                    int64_t *colStart, int64_t *scatterMap);

// Triplets -> compressed rows, columns ascending within each row; as
// coordinateToCCS with rows and columns exchanged.
//   out: rowStart[nrows + 1]; outCols[nnz]; scatterMap[nnz]
int coordinateToCRS(VR_context *vc, int unused, int dupCheck, int nrows, int ncols, int64_t nnz,
                    const int32_t *rows, const int32_t *cols, int64_t *nnzOut, int64_t *rowStart,
                    int32_t *outCols, int64_t *scatterMap);

// Triplets with 64-bit indices -> compressed rows, using work space of the
// size of the row and column counts only. Within a row the entries keep their
// input order; with sortFlag set each row is sorted by column (stably, the
// gather map permuted alike).
//   out: rowStart[nrows + 1]; outCols[nnz]; gatherMap[nnz]
// Returns 0; or -600 when an index lies outside the matrix (nothing written)
// or, with dupCheck set, when two consecutive entries of a row share a column
// (the duplicate line of coordinateToCCS printed once per pair; the output
// is complete and keeps the repeated entries).
int coordinateToCRSLowMem(VR_context *vc, int sortFlag, int dupCheck, int nrows, int ncols,
                          int64_t nnz, const int64_t *rows, const int64_t *cols, int64_t *nnzOut,
                          int64_t *rowStart, int32_t *outCols, int64_t *gatherMap);

// As coordinateToCRSLowMem with rows and columns exchanged.
//   out: outRows[nnz]; colStart[ncols + 1]; gatherMap[nnz]
int coordinateToCCSLowMem(VR_context *vc, int sortFlag, int dupCheck, int nrows, int ncols,
                          int64_t nnz, const int64_t *rows, const int64_t *cols, int64_t *nnzOut,
                          int32_t *outRows, int64_t *colStart, int64_t *gatherMap);

// Full symmetric pattern from one stored triangle in compressed rows (0-based,
// either triangle). Each stored (i, j) goes to full row i and, when j != i,
// (j, i) to full row j; rows of the triangle are taken in increasing order, so
// for an upper triangle full row i lists the mirrored entries first.
//   triCounts[n]: entries per triangle row (must agree with triRowStart)
//   triRowStart[n + 1], triCols[...]: the triangle
//   out: fullCounts[n], fullRowStart[n + 1], fullCols[fullRowStart[n]]
// The caller sizes fullCols by at most twice the triangle's entry count.
void triToFullStructure(VR_context *vc, int n, const int32_t *triCounts, const int64_t *triRowStart,
                        const int32_t *triCols, int32_t *fullCounts, int64_t *fullRowStart,
                        int32_t *fullCols);

// Places the triangle's values where triToFullStructure put their indices.
//   fullRowStart: from triToFullStructure; out: fullValues[fullRowStart[n]]
void triToFullValues(VR_context *vc, int n, const int64_t *triRowStart, const int32_t *triCols,
                     const double *triValues, const int64_t *fullRowStart, double *fullValues);

// out[i] = sum of |a| over the entries of row i (one-based row indices).
// Entries whose row lies outside 1..m are skipped.
void computeMatrixRowNorms1(VR_context *vc, int m, int64_t nnz, const double *values,
                            const int32_t *rows, const int32_t *cols, double *out);

// out[i] = Euclidean norm of row i. With symmetric set an off-diagonal entry
// also counts for the row of its column. Entries with an index outside the m
// rows are skipped.
void computeMatrixRowNorms2(VR_context *vc, int oneBased, int symmetric, int m, int64_t nnz,
                            const double *values, const int32_t *rows, const int32_t *cols,
                            double *out);

// Keeps, in input order, the entries with column >= row (upper triangle with
// the diagonal), narrowing the indices to 32 bits. The outputs have room for
// nnz entries; *nkept receives the count kept.
void extractUpperTriangleCoo(VR_context *vc, const double *values, const int64_t *rows,
                             const int64_t *cols, double *outValues, int32_t *outRows,
                             int32_t *outCols, int64_t nnz, int64_t *nkept);

// One-based compressed columns (colStart[n + 1], rows given as 64-bit entries
// holding 32-bit values): keeps the entries with row >= column (lower
// triangle with the diagonal), column by column.
//   out: values kept, in that order
void extractLowerTriangleCcsValues(VR_context *vc, int n, int unused, const int64_t *colStart,
                                   const int64_t *rows, const double *values, double *outValues);
//   out: outColStart[n + 1] (one-based), outRows (one-based), *nkept
// Returns *nkept + 1.
int64_t extractLowerTriangleCcsPattern(VR_context *vc, int n, int unused, const int64_t *colStart,
                                       const int64_t *rows, int64_t *outColStart, int32_t *outRows,
                                       int64_t *nkept);

// Debug listings through vrn_printf.
void displayCooMat(VR_context *vc, int64_t nnz, const double *values, const int32_t *rows,
                   const int32_t *cols);
void displayCooMatBis(VR_context *vc, int64_t n, int perLine, const double *values);
