// Small mixed-integer problems (cut_validity.h) as instances: loaded through
// the public interface with continuous variables, their types written into
// mip_var_types by hand (as the node builder leaves them in a node
// relaxation), the cut request set, and solved as a relaxation.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "cut_validity.h"
#include "eval/gmi_cuts.h"
#include "vorano.h"

namespace cutstest {

// A stored cut over the user's variables.
struct StoredCut {
    std::vector<double> a;
    double b;
};

inline std::vector<StoredCut> storedCuts(const VR_context *vc, int32_t kind)
{
    std::vector<StoredCut> cuts;
    const CutStoreView v = cutStoreView(vc, kind);
    for (int32_t k = 0; k < v.count; ++k) {
        const double *row = v.rows + static_cast<int64_t>(k) * v.width;
        cuts.push_back({std::vector<double>(row, row + v.width), v.rhs[k]});
    }
    return cuts;
}

// The relaxation of p in a new instance (quiet, no presolve unless asked),
// with the types and the Gomory request set by hand. The caller frees it.
inline VR_context *relaxationInstance(const SmallMip &p, int algorithm, bool presolve = false)
{
    VR_context *vc = nullptr;
    EXPECT_EQ(VR_new(&vc), 0);
    const int n = p.n(), m = static_cast<int>(p.rows.size());
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, algorithm), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_PRESOLVE, presolve ? VR_PRESOLVE_YES : VR_PRESOLVE_NO), 0);
    EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
    EXPECT_EQ(VR_set_var_lobnds_all(vc, p.lo.data()), 0);
    EXPECT_EQ(VR_set_var_upbnds_all(vc, p.up.data()), 0);
    if (m > 0) {
        EXPECT_EQ(VR_add_cons(vc, m, nullptr), 0);
        std::vector<double> lo, up, coefs;
        std::vector<int> rows, vars;
        for (int i = 0; i < m; ++i) {
            lo.push_back(p.rows[i].lo);
            up.push_back(p.rows[i].up);
            for (int j = 0; j < n; ++j)
                if (p.rows[i].a[j] != 0.0) {
                    rows.push_back(i);
                    vars.push_back(j);
                    coefs.push_back(p.rows[i].a[j]);
                }
        }
        EXPECT_EQ(VR_set_con_lobnds_all(vc, lo.data()), 0);
        EXPECT_EQ(VR_set_con_upbnds_all(vc, up.data()), 0);
        if (!coefs.empty()) {
            EXPECT_EQ(VR_add_con_linear_struct(vc, static_cast<int64_t>(coefs.size()), rows.data(), vars.data(),
                                               coefs.data()),
                      0);
        }
    }
    std::vector<int> all(n);
    for (int j = 0; j < n; ++j) all[j] = j;
    EXPECT_EQ(VR_add_obj_linear_struct(vc, n, all.data(), p.c.data()), 0);
    EXPECT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MINIMIZE), 0);
    vrn_malloc_int(vc, &vc->mip_var_types, n);
    for (int j = 0; j < n; ++j) vc->mip_var_types[j] = p.types[j];
    vc->gmi_cuts_wanted = 1;
    vc->sub_reuse_setup = 1;
    vc->gmi_cuts_status = -100;  // a value no derivation returns
    return vc;
}

inline std::vector<double> solution(VR_context *vc, int n)
{
    std::vector<double> x(n, 0.0);
    EXPECT_EQ(VR_get_var_primal_values_all(vc, x.data()), 0);
    return x;
}

inline double activity(const std::vector<double> &a, const std::vector<double> &x)
{
    double s = 0.0;
    for (size_t j = 0; j < a.size(); ++j) s += a[j] * x[j];
    return s;
}

inline LinRow row(std::vector<double> a, double lo, double up) { return {std::move(a), lo, up}; }

// Random small relaxations: integer variables with small ranges (some with
// fractional or negative bounds), continuous ones with a missing upper bound
// now and then, rows of every kind (at most, at least, range, equality and
// free), solved with and without the presolve. Every stored cut holds by
// enumeration and cuts off the vertex.
inline SmallMip randomMip(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> size(2, 6), pick(0, 9), coef(-4, 4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SmallMip p;
    const int n = size(rng), m = size(rng) - 1;
    for (int j = 0; j < n; ++j) {
        const bool integral = pick(rng) < 7;
        double lo = std::floor(-2.0 + 3.0 * unit(rng)), up = lo + 1.0 + std::floor(3.0 * unit(rng));
        if (integral && pick(rng) < 3) lo += 0.5;  // fractional bounds
        if (integral && pick(rng) < 2) up -= 0.25;
        if (!integral && pick(rng) < 3) up = kNoBound;
        p.lo.push_back(lo);
        p.up.push_back(up);
        p.types.push_back(integral ? (lo == 0.0 && up == 1.0 ? kBin : kInt) : kCont);
        p.c.push_back(coef(rng) + 0.37 * unit(rng));
    }
    // Rows around a point within the bounds, so that most are feasible.
    std::vector<double> x0(n);
    for (int j = 0; j < n; ++j) x0[j] = p.lo[j] + unit(rng) * (std::min(p.up[j], p.lo[j] + 3.0) - p.lo[j]);
    for (int i = 0; i < m; ++i) {
        std::vector<double> a(n, 0.0);
        for (int j = 0; j < n; ++j)
            if (pick(rng) < 6) a[j] = coef(rng) + (pick(rng) < 3 ? 0.5 : 0.0);
        const double centre = activity(a, x0) + unit(rng) - 0.5;
        switch (pick(rng) % 5) {
        case 0: p.rows.push_back(row(a, -kNoBound, centre + 1.3)); break;
        case 1: p.rows.push_back(row(a, centre - 1.7, kNoBound)); break;
        case 2: p.rows.push_back(row(a, centre - 1.1, centre + 2.2)); break;
        case 3: p.rows.push_back(row(a, centre, centre)); break;
        default: p.rows.push_back(row(a, -kNoBound, kNoBound)); break;
        }
    }
    return p;
}

}  // namespace cutstest
