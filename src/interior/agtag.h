// Rows eliminated by the third system form: the sparse inequality rows and
// every bound row, with the structure of A_g^T A_g for the x block.
//
// A_g holds the x-block entries of the selected rows in compressed rows
// (row q is the q-th selected row of the barrier problem). An inequality
// row is selected when it has at most h x entries, h = max(100.1,
// min(0.1 numX, 1.2 * average entries per inequality row)), so that dense
// rows stay out of the product and the product stays sparse. The product's
// upper triangle is kept as 0-based triplets, row by row with columns
// ascending; a column without entries in A_g has no diagonal there.
//
// Built once per start when either system uses the third form; the values
// of A_g and of the product are filled by the system forms at every forming
// (barrierAgTAgValues). The layout is the plain one of that form: no
// penalty, relaxation, fixed-variable, cone or conic auxiliary rows.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

struct BarrierAgtag {
    int32_t numRowsTotal = 0;     // rows of the barrier problem
    int32_t numX = 0;             // columns of A_g
    int32_t numRows = 0;          // selected rows
    int64_t nnz = 0;              // entries of A_g
    int32_t *selected = nullptr;  // [numRowsTotal] 1 when the row is eliminated
    // [numRowsTotal] selected rows up to and including this one: a selected
    // row's compressed index is this minus 1, a kept row r sits at r minus it.
    int32_t *count = nullptr;
    int32_t *rowOf = nullptr;     // [numRows] barrier row of each compressed row
    int64_t *start = nullptr;     // [numRows + 1] 0-based row starts
    int64_t *cols = nullptr;      // [nnz] x-block column of each entry
    int64_t *jacEntry = nullptr;  // [nnz] its position in the barrier Jacobian
    double *values = nullptr;     // [nnz] values of A_g
    double *weights = nullptr;    // [numRows] row weights of the last product
    int64_t ataNnz = 0;
    int32_t *ataRows = nullptr, *ataCols = nullptr;  // [ataNnz]
    double *ataValues = nullptr;                     // [ataNnz]
    // A_g by columns, for the products of every factorisation: column i's
    // entries from colStart[i], each with its compressed row and its
    // position in values (rows in order); and, while column i of the
    // product is formed, the position in ataValues of each of its entries.
    int64_t *colStart = nullptr;  // [numX + 1]
    int32_t *colRow = nullptr;    // [nnz]
    int64_t *colEntry = nullptr;  // [nnz]
    int64_t *colSlot = nullptr;   // [numX]

    // Compact position of barrier row r, or -1 when it is eliminated.
    int32_t keptPosition(int32_t r) const { return selected[r] ? -1 : r - count[r]; }
    // Row q of A_g times x (x block).
    double rowTimes(int32_t q, const double *x) const
    {
        double v = 0.0;
        for (int64_t k = start[q]; k < start[q + 1]; ++k) v += values[k] * x[cols[k]];
        return v;
    }
    // out (x block) += s times row q of A_g.
    void addRow(int32_t q, double s, double *out) const
    {
        for (int64_t k = start[q]; k < start[q + 1]; ++k) out[cols[k]] += values[k] * s;
    }
};

// Selects the rows and builds the structure into w->agtag (released first).
// 0, or the non-zero status of the sparse kernels (1 out of memory, -1 bad
// input); allocation failures unwind.
int barrierAgTAgInit(VR_context *vc, BarrierWork *w);
void barrierAgTAgRelease(BarrierWork *w);

// Values of A_g from the Jacobian values jac, and of A_g^T D A_g with
// D = weights (one per compressed row, already in ag->weights).
void barrierAgTAgValues(VR_context *vc, BarrierAgtag *ag, const double *jac);
