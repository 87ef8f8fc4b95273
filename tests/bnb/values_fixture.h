// A small linear problem of the user, written as plain data (its own truth,
// independent of the solver's model) and built into an instance through
// the public calls, prepared with VR_update so that the problem arrays that
// the branch-and-bound helpers read are in place.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "core/context.h"
#include "vorano.h"

namespace bnbtest {

struct Row {
    double lo;
    double up;
    std::vector<int> vars;
    std::vector<double> coefs;
};

struct Problem {
    std::vector<int> types;  // 0 continuous, 1 integer, 2 binary
    std::vector<double> lb;
    std::vector<double> ub;
    std::vector<Row> rows;
    std::vector<double> objective;  // linear coefficients, one per variable (empty: none)
    int goal = 0;                   // 0 minimise, 1 maximise
    std::vector<const char *> names;
    // Further definition calls, made just before the preparation.
    std::function<void(VR_context *)> before_update;
};

// The instance of `p`; the caller frees it.
inline VR_context *build(const Problem &p, vrtest::Captured *sink)
{
    VR_context *vc = vrtest::newCapturedInstance(sink);
    const int n = static_cast<int>(p.types.size());
    EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
    EXPECT_EQ(VR_set_var_types_all(vc, p.types.data()), 0);
    EXPECT_EQ(VR_set_var_lobnds_all(vc, p.lb.data()), 0);
    EXPECT_EQ(VR_set_var_upbnds_all(vc, p.ub.data()), 0);
    for (int j = 0; j < static_cast<int>(p.names.size()); ++j) EXPECT_EQ(VR_set_var_name(vc, j, p.names[j]), 0);
    if (!p.rows.empty()) {
        EXPECT_EQ(VR_add_cons(vc, static_cast<int>(p.rows.size()), nullptr), 0);
    }
    for (int i = 0; i < static_cast<int>(p.rows.size()); ++i) {
        const Row &r = p.rows[static_cast<size_t>(i)];
        EXPECT_EQ(
            VR_add_con_linear_struct_one(vc, static_cast<int64_t>(r.vars.size()), i, r.vars.data(), r.coefs.data()), 0);
        if (r.lo > -DBL_MAX) {
            EXPECT_EQ(VR_set_con_lobnd(vc, i, r.lo), 0);
        }
        if (r.up < DBL_MAX) {
            EXPECT_EQ(VR_set_con_upbnd(vc, i, r.up), 0);
        }
    }
    if (!p.objective.empty()) {
        std::vector<int> idx(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
        EXPECT_EQ(VR_add_obj_linear_struct(vc, n, idx.data(), p.objective.data()), 0);
    }
    EXPECT_EQ(VR_set_obj_goal(vc, p.goal), 0);
    if (p.before_update) p.before_update(vc);
    EXPECT_EQ(VR_update(vc), 0);
    return vc;
}

// A fixture that owns the instance of one problem at a time.
class ProblemFixture : public ::testing::Test {
protected:
    void TearDown() override { release(); }
    void make(const Problem &p)
    {
        release();
        vc = build(p, &out);
        ASSERT_NE(vc, nullptr);
    }
    void release()
    {
        if (vc != nullptr) VR_free(&vc);
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
};

}  // namespace bnbtest
