// A prepared instance of linear rows over typed variables, for the tests of
// the GUB table and of what reads it: the rows are added through the public
// interface and VR_update builds the Jacobian the detection walks.
#pragma once

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "common/instance_fixture.h"
#include "vorano.h"

namespace vrtest {

struct LinearRow {
    std::vector<int> vars;
    std::vector<double> coefs;
    double lo, up;
    double constant = 0.0;
};

inline constexpr double kNoBound = 1e20;

inline int discardText(const char *, void *) { return 0; }

// Variables of the given types (binaries in [0, 1], others in [-10, 10]),
// one constraint per row; the instance is prepared (VR_update). Its
// messages go to `sink`, or nowhere. The caller frees it.
inline VR_context *linearRowsInstance(const std::vector<int> &types, const std::vector<LinearRow> &rows,
                                      Captured *sink = nullptr)
{
    VR_context *vc = newCapturedInstance(sink);
    if (sink == nullptr) {
        EXPECT_EQ(VR_set_puts_callback(vc, &discardText, nullptr), 0);
    }
    const int n = static_cast<int>(types.size()), m = static_cast<int>(rows.size());
    std::vector<int> vars(n);
    std::iota(vars.begin(), vars.end(), 0);
    EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
    std::vector<double> lo(n), up(n);
    for (int j = 0; j < n; ++j) {
        lo[j] = types[j] == 2 ? 0.0 : -10.0;
        up[j] = types[j] == 2 ? 1.0 : 10.0;
    }
    if (n > 0) {
        EXPECT_EQ(VR_set_var_lobnds(vc, n, vars.data(), lo.data()), 0);
        EXPECT_EQ(VR_set_var_upbnds(vc, n, vars.data(), up.data()), 0);
        EXPECT_EQ(VR_set_var_types(vc, n, vars.data(), types.data()), 0);
    }
    if (m > 0) {
        EXPECT_EQ(VR_add_cons(vc, m, nullptr), 0);
        for (int i = 0; i < m; ++i) {
            const LinearRow &r = rows[i];
            EXPECT_EQ(VR_set_con_lobnds(vc, 1, &i, &r.lo), 0);
            EXPECT_EQ(VR_set_con_upbnds(vc, 1, &i, &r.up), 0);
            if (!r.vars.empty()) {
                EXPECT_EQ(VR_add_con_linear_struct_one(vc, static_cast<int64_t>(r.vars.size()), i, r.vars.data(),
                                                       r.coefs.data()),
                          0);
            }
            if (r.constant != 0.0) {
                EXPECT_EQ(VR_add_con_constants(vc, 1, &i, &r.constant), 0);
            }
        }
    }
    EXPECT_EQ(VR_update(vc), 0);
    return vc;
}

}  // namespace vrtest
