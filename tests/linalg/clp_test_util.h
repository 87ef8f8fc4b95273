// Small LPs for the tests of the Clp layer, and Clp's own answer to them.
#pragma once

#include <ClpSimplex.hpp>

#include <cfloat>
#include <vector>

#include "linalg/clp_layer.h"

namespace clptest {

using namespace vrnclp;

// A column-compressed LP.
struct Lp {
    int cols = 0, rows = 0;
    std::vector<int> start, index;
    std::vector<double> value, collb, colub, obj, rowlb, rowub;
};

// min -x0 - 2 x1 + x2  s.t.  x0 + x1 + x2 <= 4,  x0 + 3 x1 <= 6,  0 <= x <= 10.
// By hand: basis {x0, x1}, x = (3, 1, 0), objective -5, row duals (-1/2, -1/2),
// reduced cost of x2 = 1 + 1/2.
inline Lp smallLp()
{
    Lp lp;
    lp.cols = 3;
    lp.rows = 2;
    lp.start = {0, 2, 4, 5};
    lp.index = {0, 1, 0, 1, 0};
    lp.value = {1, 1, 1, 3, 1};
    lp.collb = {0, 0, 0};
    lp.colub = {10, 10, 10};
    lp.obj = {-1, -2, 1};
    lp.rowlb = {-DBL_MAX, -DBL_MAX};
    lp.rowub = {4, 6};
    return lp;
}

inline int load(Clp_Simplex *h, const Lp &lp)
{
    return Clp_loadProblem(h, lp.cols, lp.rows, lp.start.data(), lp.index.data(), lp.value.data(), lp.collb.data(),
                           lp.colub.data(), lp.obj.data(), lp.rowlb.data(), lp.rowub.data());
}

// Clp's own answer: the LP loaded into a fresh model and solved cold.
struct Oracle {
    ClpSimplex m;
    explicit Oracle(const Lp &lp)
    {
        m.setLogLevel(0);
        m.loadProblem(lp.cols, lp.rows, lp.start.data(), lp.index.data(), lp.value.data(), lp.collb.data(),
                      lp.colub.data(), lp.obj.data(), lp.rowlb.data(), lp.rowub.data());
        m.initialSolve();
    }
};

struct Handle {
    Clp_Simplex *h = Clp_newModel();
    Handle() { Clp_setLogLevel(h, 0); }
    ~Handle() { Clp_deleteModel(h); }
};

}  // namespace clptest
