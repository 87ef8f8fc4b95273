// The active-set method through the solve road: the set-up at a point that
// already passes the stop test.
#include <gtest/gtest.h>

#include <string>

#include "active/as_initialize.h"
#include "active/as_main.h"
#include "common/algorithm_guard.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/context.h"
#include "solve/algorithms.h"
#include "vorano.h"

namespace {

// The set-up alone: the solve ends where the set-up leaves it, or with the
// internal-error code when it would go on.
void setupOnly(VR_context *vc)
{
    if (slqpInitialize(vc) != 0 && vc->s.eval_state != VRN_STATE_DONE) vc->s.return_code = VR_RC_INTERNAL_ERROR;
    slqpFinished(vc);
}

const VrnAlgorithmEntry kSetupOnly{"active-set set-up", setupOnly};

class ActiveSetupTest : public vrtest::InstanceFixture {
protected:
    int solve(const vrtest::NlpProblem &p, const vrtest::NlpRoutines &routines = {})
    {
        binding.p = &p;
        EXPECT_EQ(vrtest::loadNlp(vc, binding, routines), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_ACT_CG), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "outlev", 2), 0);
        return VR_solve(vc);
    }
    vrtest::NlpBinding binding;
};

TEST_F(ActiveSetupTest, AStationaryStartEndsInTheSetUpWithTheWarning)
{
    const vrtest::AlgorithmGuard guard(VR_ALG_ACT_CG, &kSetupOnly);
    vrtest::NlpProblem p = vrtest::rosenbrock();
    p.x0 = {1, 1};  // the minimiser, gradient exactly 0
    EXPECT_EQ(solve(p), VR_RC_OPTIMAL);
    const std::string text = take();
    EXPECT_NE(text.find("WARNING: The initial point is a stationary point and only the first order\n"
                        "         optimality conditions have been verified.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("EXIT: Locally optimal solution found.") + text.find("EXIT: Optimal solution found."), 0u);
    EXPECT_EQ(vc->s.act_i13, 1);
    double x[2] = {0, 0};
    ASSERT_EQ(VR_get_var_primal_values_all(vc, x), 0);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 1.0);
}

TEST_F(ActiveSetupTest, AStartThatIsNotStationaryGoesOn)
{
    const vrtest::AlgorithmGuard guard(VR_ALG_ACT_CG, &kSetupOnly);
    EXPECT_EQ(solve(vrtest::rosenbrock()), VR_RC_INTERNAL_ERROR);
    EXPECT_EQ(take().find("stationary point"), std::string::npos);
}

}  // namespace
