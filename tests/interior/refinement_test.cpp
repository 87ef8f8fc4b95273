// Refinement of a barrier solution (bar_refinement) through VR_solve, on a
// degenerate QP: after the first success the run goes on under the monotone
// rule and ends at its first failed step on the better of the two points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "vorano.h"

namespace {

int count(const std::string &text, const std::string &part)
{
    int k = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++k;
    return k;
}

class Refinement : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 2}, {"out_hints", 0}};
    }
    // min x0 + x1 + 0.0005 x0^2  s.t.  x0 + x1 >= 1,  2 x0 + x1 >= 1,  x >= 0.
    // The optimum (0, 1), objective 1, is a degenerate vertex: both rows and
    // the bound x0 >= 0 are active there, three constraints in two
    // dimensions.
    void degenerateQp()
    {
        addVars(2);
        addCons(2);
        for (int j = 0; j < 2; ++j) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, 0.0), 0);
            ASSERT_EQ(VR_add_obj_linear_term(vc, j, 1.0), 0);
            ASSERT_EQ(VR_add_con_linear_term(vc, 0, j, 1.0), 0);
            ASSERT_EQ(VR_add_con_linear_term(vc, 1, j, j == 0 ? 2.0 : 1.0), 0);
            ASSERT_EQ(VR_set_con_lobnd(vc, j, 1.0), 0);
        }
        ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 0, 1e-3), 0);
    }
};

TEST_F(Refinement, ADirectSuccessIsRefinedOnceAndEndsNoWorse)
{
    struct Case {
        const char *what;
        int refine;
        int alg;
        int messages;  // "Attempting refinement" lines
    };
    const Case cases[] = {
        {"no refinement", VR_BAR_REFINEMENT_NO, VR_ALG_BAR_DIRECT, 0},
        {"refinement after a direct step", VR_BAR_REFINEMENT_YES, VR_ALG_BAR_DIRECT, 1},
        // Composite steps never start it: the last step must be direct.
        {"refinement asked, composite steps", VR_BAR_REFINEMENT_YES, VR_ALG_BAR_CG, 0},
    };
    double plainError = 0.0;
    for (const Case &c : cases) {
        VR_free(&vc);
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 2), 0);
        degenerateQp();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", c.alg), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_refinement", c.refine), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << c.what;
        const std::string text = take();
        EXPECT_EQ(count(text, "Attempting refinement of barrier solution...\n"), c.messages) << c.what << "\n" << text;
        const double error = std::fabs(vc->obj_value - 1.0);
        EXPECT_LT(error, 1e-6) << c.what;
        if (c.refine == VR_BAR_REFINEMENT_NO) plainError = error;
        if (c.messages > 0) {
            EXPECT_LE(error, plainError) << c.what;
        }
    }
}

// At outlev 1 the refinement runs without its line.
TEST_F(Refinement, RunsSilentlyBelowOutlevTwo)
{
    ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
    degenerateQp();
    ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_refinement", VR_BAR_REFINEMENT_YES), 0);
    EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL);
    EXPECT_EQ(count(take(), "Attempting refinement"), 0);
    EXPECT_NEAR(vc->obj_value, 1.0, 1e-6);
}

}  // namespace
