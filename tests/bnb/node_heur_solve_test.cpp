// The rounding step in a whole parallel search through VR_solve: at a
// fractional root the automatic rounding (nlp_sometimes) solves its
// fixed-integer NLP and the report's "Rounding heuristic" line counts it;
// switched off, the line is gone. The optimum is worked out by hand.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "vorano.h"

namespace {

// Maximise x0 + x1 + x2 over binaries with 2 x0 + 2 x1 + 2 x2 <= 3: the
// relaxation reaches 1.5 with fractional values, every integral point has
// at most one variable at 1, so the optimum is 1.
struct Solved {
    int rc = -1;
    double objective = 0.0;
    std::string text;
};

Solved solve(int rounding)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    EXPECT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    EXPECT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    EXPECT_EQ(VR_set_con_upbnd(vc, 0, 3.0), 0);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(VR_set_var_type(vc, j, 2), 0);
        EXPECT_EQ(VR_add_obj_linear_term(vc, j, 1.0), 0);
        EXPECT_EQ(VR_add_con_linear_term(vc, 0, j, 2.0), 0);
    }
    EXPECT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 1), 0);
    if (rounding != VR_MIP_ROUND_AUTO) {
        EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROUNDING, rounding), 0);
    }
    Solved s;
    s.rc = VR_solve(vc);
    VR_get_obj_value(vc, &s.objective);
    s.text = out.text;
    VR_free(&vc);
    return s;
}

TEST(NodeRoundingSolve, TheRootRoundingIsCountedInTheReport)
{
    const Solved automatic = solve(VR_MIP_ROUND_AUTO);
    ASSERT_EQ(automatic.rc, 0) << automatic.text;
    EXPECT_NEAR(automatic.objective, 1.0, 1e-6);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(automatic.text, m, std::regex("Rounding heuristic +=  ([0-9]+) / ([0-9]+) /")))
        << automatic.text;
    EXPECT_GE(std::stoi(m[1].str()), 1);  // the root's NLP at least
    EXPECT_LE(std::stoi(m[2].str()), std::stoi(m[1].str()));

    const Solved off = solve(VR_MIP_ROUND_NONE);
    ASSERT_EQ(off.rc, 0) << off.text;
    EXPECT_NEAR(off.objective, 1.0, 1e-6);
    EXPECT_EQ(off.text.find("Rounding heuristic"), std::string::npos);
}

}  // namespace
