// The hybrid Quesada-Grossman method (mip_method 2) end to end through
// VR_solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "mip/support/enum_oracle.h"
#include "mip/support/minlp_fixtures.h"

namespace {

using vrtest::MinlpFixture;

struct HqgRun {
    int rc = 0;
    double obj = NAN;
    std::vector<double> x;
    std::string text;
    int nodes = 0, solves = 0;
};

HqgRun solveHqg(const MinlpFixture &f, const std::vector<std::pair<const char *, double>> &options = {})
{
    HqgRun r;
    vrtest::Captured out;
    VR_context *vc = nullptr;
    EXPECT_EQ(VR_new(&vc), 0);
    VR_set_puts_callback(vc, &vrtest::Captured::puts, &out);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_HQG), 0);
    EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_OPTGAPREL, 1e-9), 0);
    EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_OPTGAPABS, 1e-9), 0);
    for (const auto &[name, value] : options) {
        int id = 0;
        EXPECT_EQ(VR_get_param_id(vc, name, &id), 0) << name;
        int type = 0;
        VR_get_param_type(vc, id, &type);
        if (type == VR_PARAMTYPE_FLOAT)
            EXPECT_EQ(VR_set_double_param(vc, id, value), 0) << name;
        else
            EXPECT_EQ(VR_set_int_param(vc, id, static_cast<int>(value)), 0) << name;
    }
    vrtest::NlpBinding b;
    EXPECT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    r.rc = VR_solve(vc);
    VR_get_obj_value(vc, &r.obj);
    r.x.assign(static_cast<size_t>(f.p.n), NAN);
    VR_get_var_primal_values_all(vc, r.x.data());
    VR_get_mip_number_nodes(vc, &r.nodes);
    VR_get_mip_number_solves(vc, &r.solves);
    r.text = out.text;
    VR_free(&vc);
    return r;
}

TEST(HqgSmoke, Fixtures)
{
    for (const MinlpFixture &f : vrtest::minlpFixtures()) {
        const HqgRun r = solveHqg(f);
        std::printf("%-28s rc %5d obj %14.8g fStar %14.8g nodes %d solves %d\n", f.p.name.c_str(), r.rc, r.obj,
                    f.p.fStar, r.nodes, r.solves);
        if (f.p.name == "nvs03") std::printf("%s\n", r.text.c_str());
    }
}

}  // namespace
