// Shared lines of the barrier's undefined-value reports.
#pragma once

#include <cstdint>

#include "core/output.h"

// "       Row Index ..., Column Index ...,\n": each by its name when it has
// one, else by its index.
inline void barrierPrintRowColumn(VR_context *vc, char *const *rowNames, int32_t row, char *const *colNames,
                                  int32_t col)
{
    if (rowNames != nullptr && rowNames[row] != nullptr)
        vrn_printf(vc, "       Row Index    %15s,", rowNames[row]);
    else
        vrn_printf(vc, "       Row Index    %8d,", row);
    if (colNames != nullptr && colNames[col] != nullptr)
        vrn_printf(vc, " Column Index  %15s,\n", colNames[col]);
    else
        vrn_printf(vc, " Column Index  %8d,\n", col);
}
