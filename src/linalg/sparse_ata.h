// The upper triangle of A^T A and A^T D A for a sparse A.
//
// Compressed-row form (the one the solver uses): A has m rows and n columns,
// 0-based row starts rowStart[m + 1] and 64-bit column indices; the 32-bit
// column-index argument is not read. The result is the upper triangle of the
// n x n product as 0-based triplets, row by row with columns ascending. Its
// pattern holds (i, j), i <= j, whenever columns i and j of A share a row (so
// an empty column of A gives no diagonal entry). A repeated position in A acts
// as the sum of its entries.
//
// Calling order: getNnzATA_CSR, allocate that many triplets, then
// multiplyATA_CSR with task 0 (structure) and task 1 (values) as often as the
// values change; any other task writes nothing.
//
// Status of both: 0 success; 1 out of memory; -1 invalid input (negative
// sizes, row starts that do not run from 0 up to nnz, a column index outside
// 0..n-1). When m, n or nnz is 0 the count is 0 and the call returns 0 at once.
// With the option debug at 1 the count is timed in wall slot 41 and counted in
// num_ata_nnz_counts, the product in slot 40 and num_ata_products.
//
// Compressed-column form (kept for completeness; nothing in the solver calls
// it): A in 0-based compressed columns with row indices ascending within each
// column. Here every column, empty or not, has its diagonal position.
#pragma once

#include <cstdint>

struct VR_context;

int getNnzATA_CSR(VR_context *vc, int m, int n, int64_t nnzA, const int64_t *rowStart,
                  const int32_t *cols32, const int64_t *cols, int64_t *nnzOut);

// D: m diagonal weights, or null for A^T A. nnzProd is not read; the outputs
// hold the count from getNnzATA_CSR.
int multiplyATA_CSR(VR_context *vc, int task, int m, int n, int64_t nnzA, const double *values,
                    const int64_t *rowStart, const int32_t *cols32, const int64_t *cols,
                    const double *D, int64_t nnzProd, int32_t *outRows, int32_t *outCols,
                    double *outValues);

// Count of the compressed-column form: n diagonal positions plus one per pair
// of columns j < i that share a row. Returns 0.
int getNnzATA_CSC(VR_context *vc, int unused1, int n, int unused2, const int32_t *rows,
                  const int64_t *colStart, int64_t *nnzOut);
// The same pairs as triplets (row j, column i), row by row, ascending in i.
// The outputs hold the count from getNnzATA_CSC.
void getATAstructure_CSC(VR_context *vc, int unused1, int n, int unused2, const int32_t *rows,
                         const int64_t *colStart, int64_t *nnzOut, int32_t *outRows,
                         int32_t *outCols);
// Structure (task 0) or values (task 1) of the compressed-column product.
// Within a row the positions come in order of first sight, which matches this
// routine's own structure pass (not getATAstructure_CSC). At most nnzProd
// positions are written.
void multiplyATA_CSC(VR_context *vc, int task, int m, int n, int64_t nnzA, const double *values,
                     const int32_t *rows, const int64_t *colStart, int64_t nnzProd,
                     int32_t *outRows, int32_t *outCols, double *outValues);
