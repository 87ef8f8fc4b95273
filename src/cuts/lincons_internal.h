// Steps of the linear-constraints manager shared by its files and the root
// cut hand-over.
#pragma once

#include <cstdint>

#include "cuts/lincons.h"

// Room for `rows` more rows and `terms` more terms (geometric growth); the
// block itself is unchanged. Throws VrnUnwind{-503} with nothing changed
// but capacity.
void lcReserve(MinlpLinConsType *lc, int64_t rows, int64_t terms);
// Appends one row (lb, ub] with nnz terms, all in the new row plus `row`;
// needs the room of lcReserve(lc, 1, nnz) and cannot fail.
void lcAppendRow(MinlpLinConsType *lc, double lb, double ub, int64_t nnz, int32_t row, const int32_t *cols,
                 const double *vals);
