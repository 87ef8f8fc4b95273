// Messages about solver rows name the user's constraint: after the presolve
// has removed rows, solver row k is no longer user constraint k.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "core/util_misc.h"
#include "vorano.h"

namespace {

class PresolvedNames : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}, {"presolve", 1}, {"presolve_dbg", 2}, {"scale", VR_SCALE_INTERNAL}};
    }
    // c0 "single" (x0 >= 1) is a singleton row the presolve turns into a
    // bound; c1 "plain" and c2 "big" stay as solver rows 0 and 1, and only
    // "big" (largest entry 1000) is scaled.
    void load(bool withNames)
    {
        addVars(3);
        const double xlo[] = {0, 0, 0}, xup[] = {10, 10, 10};
        ASSERT_EQ(VR_set_var_lobnds_all(vc, xlo), 0);
        ASSERT_EQ(VR_set_var_upbnds_all(vc, xup), 0);
        addCons(3);
        const double clo[] = {1, 2, -1e20}, cup[] = {1e20, 1e20, 5000};
        ASSERT_EQ(VR_set_con_lobnds_all(vc, clo), 0);
        ASSERT_EQ(VR_set_con_upbnds_all(vc, cup), 0);
        const int ci[] = {0, 1, 1, 1, 2, 2};
        const int vi[] = {0, 0, 1, 2, 1, 2};
        const double cv[] = {1, 1, 1, 1, 1000, 2000};
        ASSERT_EQ(VR_add_con_linear_struct(vc, 6, ci, vi, cv), 0);
        const int oi[] = {0, 1, 2};
        const double ov[] = {1, 1, 1};
        ASSERT_EQ(VR_add_obj_linear_struct(vc, 3, oi, ov), 0);
        if (withNames) {
            const char *const names[] = {"single", "plain", "big"};
            ASSERT_EQ(VR_set_con_names_all(vc, names), 0);
        }
    }
};

TEST_F(PresolvedNames, ScalingReportNamesUserConstraints)
{
    for (const bool withNames : {true, false}) {
        VR_free(&vc);
        out.text.clear();
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        load(withNames);
        ASSERT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << take();
        const std::string text = take();
        const std::string expect = withNames ? "  ->big: 0.05\n" : "  ->c2: 0.05\n";
        EXPECT_NE(text.find("Constraints scaling:\n" + expect), std::string::npos) << text;
        EXPECT_EQ(text.find(withNames ? "->plain" : "->c1"), std::string::npos) << text;
    }
}

// The map itself: removed user rows map to nothing, kept ones in order, and
// the second row of a split range names the same user constraint.
TEST_F(PresolvedNames, MapFromSolverRows)
{
    int32_t conPre[] = {-1, 0, 1, -1};
    int32_t second[] = {-1, 2, 1};
    vc->num_cons = 4;
    vc->pre_num_cons = 3;
    int32_t *savedPre = vc->con_pre_index, *savedSecond = vc->pre_con_app_index;
    vc->con_pre_index = conPre;
    vc->pre_con_app_index = second;
    int32_t *map = nullptr;
    getPreAppConIndex(vc, &map);
    getPreAppConIndex(vc, &map);  // an earlier map is released, not leaked
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::vector<int32_t>(map, map + 3), (std::vector<int32_t>{1, 2, 2}));
    vrn_free_int(&map);
    vc->con_pre_index = savedPre;
    vc->pre_con_app_index = savedSecond;
    vc->num_cons = 0;
    vc->pre_num_cons = 0;
}

}  // namespace
