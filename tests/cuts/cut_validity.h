// Validity of a cut a.x <= b on a small mixed-integer problem, by
// enumeration: for each assignment of the (bounded) integer variables the
// largest a.x over the continuous remainder is found by an independent
// solve (Clp for linear rows), and the cut holds when no maximum exceeds
// b + 1e-7 max(1, |b|). Shared by the Gomory and lift-and-project tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "linalg/clp_layer.h"

namespace cutstest {

enum : int { kCont = 0, kInt = 1, kBin = 2 };

// lo <= a.x <= up over the variables (dense; +-1e20 for no bound).
struct LinRow {
    std::vector<double> a;
    double lo;
    double up;
};

// min c.x s.t. rows, var bounds, types (0 continuous, 1 integer, 2 binary).
struct SmallMip {
    std::vector<double> c, lo, up;
    std::vector<int> types;
    std::vector<LinRow> rows;
    int n() const { return static_cast<int>(lo.size()); }
};

constexpr double kNoBound = 1e20;

// The largest a.x over the feasible points of `p` whose integer variables
// take `fixed` (continuous entries ignored); false when none exists (or the
// maximum is unbounded: *value then is +inf).
inline bool maxOverContinuous(const SmallMip &p, const std::vector<double> &fixed, const std::vector<double> &a,
                              double *value)
{
    using namespace vrnclp;
    const int n = p.n(), m = static_cast<int>(p.rows.size());
    std::vector<int> start(1, 0), index;
    std::vector<double> elems, collb(n), colub(n), obj(n), rowlb(m), rowub(m);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i)
            if (p.rows[i].a[j] != 0.0) {
                index.push_back(i);
                elems.push_back(p.rows[i].a[j]);
            }
        start.push_back(static_cast<int>(index.size()));
        const bool integral = p.types[j] != kCont;
        collb[j] = integral ? fixed[j] : p.lo[j];
        colub[j] = integral ? fixed[j] : p.up[j];
        obj[j] = -a[j];
    }
    for (int i = 0; i < m; ++i) {
        rowlb[i] = p.rows[i].lo <= -kNoBound ? -HUGE_VAL : p.rows[i].lo;
        rowub[i] = p.rows[i].up >= kNoBound ? HUGE_VAL : p.rows[i].up;
    }
    for (int j = 0; j < n; ++j) {
        if (collb[j] <= -kNoBound) collb[j] = -HUGE_VAL;
        if (colub[j] >= kNoBound) colub[j] = HUGE_VAL;
    }
    Clp_Simplex *h = Clp_newModel();
    Clp_setLogLevel(h, 0);
    Clp_loadProblem(h, n, m, start.data(), index.data(), elems.data(), collb.data(), colub.data(), obj.data(),
                    rowlb.data(), rowub.data());
    Clp_setPrimalTolerance(h, 1e-10);
    Clp_setDualTolerance(h, 1e-10);
    Clp_initialPrimalSolve(h);
    const int status = Clp_status(h);
    bool feasible = false;
    if (status == 0) {
        *value = -Clp_objectiveValue(h);
        feasible = true;
    } else if (status == 2) {
        *value = HUGE_VAL;
        feasible = true;
    }
    Clp_deleteModel(h);
    return feasible;
}

// Calls visit with every assignment of the integer variables within their
// bounds (the continuous entries 0).
inline void forEachIntegerAssignment(const SmallMip &p, const std::function<void(const std::vector<double> &)> &visit)
{
    const int n = p.n();
    std::vector<double> x(n, 0.0), first(n, 0.0), last(n, 0.0);
    for (int j = 0; j < n; ++j)
        if (p.types[j] != kCont) {
            first[j] = std::ceil(p.lo[j] - 1e-9);
            last[j] = std::floor(p.up[j] + 1e-9);
            if (first[j] > last[j]) return;
            x[j] = first[j];
        }
    for (;;) {
        visit(x);
        int j = 0;
        for (; j < n; ++j) {
            if (p.types[j] == kCont) continue;
            if (x[j] < last[j]) {
                x[j] += 1.0;
                break;
            }
            x[j] = first[j];
        }
        if (j == n) return;
    }
}

// The largest excess max(a.x) - b over the feasible points of p; -inf when
// p has none.
inline double worstCutExcess(const SmallMip &p, const std::vector<double> &a, double b)
{
    double worst = -HUGE_VAL;
    forEachIntegerAssignment(p, [&](const std::vector<double> &fixed) {
        double v = 0.0;
        if (maxOverContinuous(p, fixed, a, &v)) worst = std::max(worst, v - b);
    });
    return worst;
}

// The cut holds at every feasible point of p within 1e-7 max(1, |b|).
inline ::testing::AssertionResult cutIsValid(const SmallMip &p, const std::vector<double> &a, double b)
{
    const double excess = worstCutExcess(p, a, b);
    if (excess <= 1e-7 * std::max(1.0, std::fabs(b))) return ::testing::AssertionSuccess();
    std::string terms;
    for (double v : a) terms += std::to_string(v) + " ";
    return ::testing::AssertionFailure() << "cut [" << terms << "] <= " << b << " is exceeded by " << excess;
}

}  // namespace cutstest
