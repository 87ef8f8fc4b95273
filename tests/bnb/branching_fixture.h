// Shared pieces of the branching tests: a prepared instance of typed
// variables with given bounds and a relaxation point written by hand (as a
// solved relaxation leaves it), tightened bounds lent for the length of a
// test, and readers of the bounds.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/gub_problem.h"
#include "core/context.h"
#include "vorano.h"

namespace bnbtest {

// Variable types of VR_set_var_types_all.
constexpr int kCont = 0, kInt = 1, kBin = 2;

struct PointVar {
    int type;
    double lo, up;
    double x;  // the relaxation's value
};

// The variables, the rows (none by default), then VR_update, the bounds
// and the point. Priorities, when given, one per variable. The caller
// frees the instance.
inline VR_context *pointInstance(const std::vector<PointVar> &vars, const std::vector<vrtest::LinearRow> &rows = {},
                                 const std::vector<int> &priorities = {})
{
    std::vector<int> types;
    for (const PointVar &v : vars) types.push_back(v.type);
    VR_context *vc = vrtest::linearRowsInstance(types, rows);
    for (size_t j = 0; j < vars.size(); ++j) {
        const int i = static_cast<int>(j);
        EXPECT_EQ(VR_set_var_lobnd(vc, i, vars[j].lo), 0);
        EXPECT_EQ(VR_set_var_upbnd(vc, i, vars[j].up), 0);
    }
    if (!priorities.empty()) {
        EXPECT_EQ(VR_set_mip_branching_priorities_all(vc, priorities.data()), 0);
    }
    for (size_t j = 0; j < vars.size(); ++j) vc->app_x[j] = vars[j].x;
    return vc;
}

// Tightened bounds of the test's choosing (or none) in place of the
// instance's own for the life of the object.
class LentTightBounds {
public:
    LentTightBounds(VR_context *vc, std::vector<double> lo, std::vector<double> up)
        : vc_(vc), lo_(std::move(lo)), up_(std::move(up)), saved_lo_(vc->app_xLoTight), saved_up_(vc->app_xUpTight)
    {
        vc->app_xLoTight = lo_.empty() ? nullptr : lo_.data();
        vc->app_xUpTight = up_.empty() ? nullptr : up_.data();
    }
    LentTightBounds(const LentTightBounds &) = delete;
    LentTightBounds &operator=(const LentTightBounds &) = delete;
    ~LentTightBounds()
    {
        vc_->app_xLoTight = saved_lo_;
        vc_->app_xUpTight = saved_up_;
    }

private:
    VR_context *vc_;
    std::vector<double> lo_, up_;
    double *saved_lo_, *saved_up_;
};

// Runs f, which must throw an E whose text is exactly `text`.
template <class E, class F>
void expectThrowText(F &&f, const char *text)
{
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const E &e) {
        EXPECT_STREQ(e.what(), text);
    }
}

inline std::vector<double> lowerBounds(const VR_context *vc)
{
    return {vc->app_xLoBnds, vc->app_xLoBnds + vc->num_vars};
}
inline std::vector<double> upperBounds(const VR_context *vc)
{
    return {vc->app_xUpBnds, vc->app_xUpBnds + vc->num_vars};
}

}  // namespace bnbtest
