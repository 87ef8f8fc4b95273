// A small barrier problem for the augmented-system tests: its Jacobian in
// the barrier order and the full system [I J^T; J -D] as a dense matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "common/instance_fixture.h"
#include "model/user_hooks.h"
#include "interior/augsys.h"
#include "interior/dense_oracle.h"

namespace augtest {

struct Entry {
    int32_t row, col;
    double value;
};

struct Problem {
    VrnAugLayout lay;
    std::vector<int32_t> rows, cols;
    std::vector<double> values;

    Problem(const VrnAugLayout &shape, const std::vector<Entry> &entries) : lay(shape)
    {
        for (const Entry &e : entries) {
            rows.push_back(e.row);
            cols.push_back(e.col);
            values.push_back(e.value);
        }
        lay.nnz = int64_t(entries.size());
        lay.rows = rows.data();
        lay.cols = cols.data();
        lay.values = values.data();
    }

    int dim() const { return lay.dim(); }
    int m() const { return lay.numConsTotal(); }

    // The full system with D from the regularisation in force: delta on the
    // equality rows, the system's delta on the others (none on the leading
    // honoured bound rows, and none on bound rows eliminated by form 2).
    Dense full(const VrnAugSystem *aug, double deltaEq) const
    {
        const int n = dim() + m();
        Dense K(n);
        for (int i = 0; i < dim(); ++i) K.at(i, i) = 1.0;
        for (size_t k = 0; k < rows.size(); ++k) {
            K.at(dim() + rows[k], cols[k]) += values[k];
            K.at(cols[k], dim() + rows[k]) += values[k];
        }
        const double delta = vrnAugRegValue(aug);
        const int bound0 = lay.numRows() + lay.numFixed;
        for (int r = 0; r < m(); ++r) {
            double d = delta;
            if (r < lay.numEq) d = deltaEq;
            if (r >= lay.numEq + lay.numSlacks + lay.numCone && r < lay.numRows()) d = 0.0;
            if (r >= bound0 && (r - bound0 < lay.numBoundNoDelta || vrnAugForm(aug) == 2)) d = 0.0;
            K.at(dim() + r, dim() + r) = -d;
        }
        return K;
    }
};

// Equality, two inequalities, one fixed variable, two bound rows over three
// x variables; slacks 0.5 and 2, bound slacks 0.3 and 1.5.
inline Problem mixedProblem()
{
    VrnAugLayout shape;
    shape.numX = 3;
    shape.numEq = 1;
    shape.numSlacks = 2;
    shape.numFixed = 1;
    shape.numBound = 2;
    shape.numBoundNoDelta = 1;
    return Problem(shape, {{0, 0, 1.0},  {0, 1, 2.0},  {0, 2, -1.0}, {1, 0, 0.5},  {1, 1, -1.0},
                           {2, 1, 1.5},  {2, 2, 3.0},  {3, 1, 1.0},  {4, 0, 1.0},  {5, 2, -1.0},
                           {1, 3, -0.5}, {2, 4, -2.0}, {4, 5, -0.3}, {5, 6, -1.5}});
}

// Deterministic right-hand side entries.
inline std::vector<double> pattern(int n, double seed)
{
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = std::sin(seed + 1.7 * i) * (1.0 + i % 3);
    return v;
}

}  // namespace augtest
