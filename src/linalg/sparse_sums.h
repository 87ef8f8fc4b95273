// Sum of two symmetric matrices stored as one triangle each, in two passes:
// count, then structure and values.
//
// Inputs A and B are 0-based triplets of the same triangle of an n x n matrix
// whose entries are grouped by row in increasing row order (any order within
// a row). The output is the union pattern row by row: row i lists first the
// columns of A's row i in their storage order, each once, then the columns of
// B's row i not yet listed, in B's storage order. Each output value is the sum
// of every A and B entry on that position.
//
// Calling order: getNnzAplusBsym, allocate outputs of that size, then task 0
// (structure) or 2 (structure and values), then task 1 (values) as often as
// the values change while the patterns stay; a values pass puts each value
// where the structure pass put its position. Any other task does nothing.
//
// Status: 0; or -600 when the input cannot be summed (negative sizes, an
// index outside 0..n-1, rows not in increasing order) or when the union does
// not fit in nnzSum positions. Work space is of size n.
#pragma once

#include <cstdint>

struct VR_context;

// *nnzSum receives the number of positions of the union (0 on failure).
int getNnzAplusBsym(VR_context *vc, int n, int64_t nnzA, const int32_t *aRows,
                    const int32_t *aCols, int64_t nnzB, const int32_t *bRows, const int32_t *bCols,
                    int64_t *nnzSum);

// Triplet output: outRows[nnzSum], outCols[nnzSum], outValues[nnzSum].
int addAplusBsym(VR_context *vc, int task, int n, int64_t nnzA, const int32_t *aRows,
                 const int32_t *aCols, const double *aValues, int64_t nnzB, const int32_t *bRows,
                 const int32_t *bCols, const double *bValues, int64_t nnzSum, int32_t *outRows,
                 int32_t *outCols, double *outValues);

// Compressed-row output for the direct solver: outRowStart[n + 1] (0-based
// positions, the last one the total), outCols[nnzSum] (64-bit),
// outValues[nnzSum].
int addAplusBsymPARD(VR_context *vc, int task, int n, int64_t nnzA, const int32_t *aRows,
                     const int32_t *aCols, const double *aValues, int64_t nnzB,
                     const int32_t *bRows, const int32_t *bCols, const double *bValues,
                     int64_t nnzSum, int64_t *outRowStart, int64_t *outCols, double *outValues);
