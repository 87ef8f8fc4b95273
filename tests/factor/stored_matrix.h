// A symmetric matrix in the layout the linear systems take (upper triangle
// by rows, one-based columns and rows, row starts), filled entry by entry by
// a test, and the view a system is handed.
#pragma once

#include <cstdint>
#include <vector>

#include "factor/linsys.h"

namespace vrtest {

struct StoredMatrix {
    int32_t n = 0;
    std::vector<int64_t> rowStart;
    std::vector<int32_t> cols, rows;
    std::vector<double> values;

    VrnLinsysMatrix matrix()
    {
        VrnLinsysMatrix m;
        m.n = n;
        m.numPrimal = n;
        m.nnz = static_cast<int64_t>(values.size());
        m.rowStart = rowStart.data();
        m.cols = cols.data();
        m.rows = rows.data();
        m.values = values.data();
        return m;
    }
};

}  // namespace vrtest
