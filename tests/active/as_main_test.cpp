// The active-set method through the solve road: the set-up at a point that
// already passes the stop test.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "active/active_work.h"
#include "active/as_initialize.h"
#include "active/as_main.h"
#include "active/as_terminate.h"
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
    // A nonzero result with the state not yet done means the iterations would start now. The
    // internal-error code marks that outcome, so a test can tell it from a solve that the set-up
    // ended itself.
    if (slqpInitialize(vc) != 0 && vc->s.eval_state != VRN_STATE_DONE) vc->s.return_code = VR_RC_INTERNAL_ERROR;
    slqpFinished(vc);
}

const VrnAlgorithmEntry kSetupOnly{"active-set set-up", setupOnly};

// Solves a problem through the public VR_solve with the active-set algorithm selected, so the
// routine under test is reached the way a user's solve reaches it.
class ActiveSetupTest : public vrtest::InstanceFixture {
protected:
    int solve(const vrtest::NlpProblem &p, const vrtest::NlpRoutines &routines = {})
    {
        // The binding holds only the address of p, so the problem must live until VR_solve
        // returns. A temporary argument does, since it lasts to the end of the calling expression.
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
    EXPECT_EQ(asWork(vc).loop.keptMultipliers, 1);
    double x[2] = {0, 0};
    ASSERT_EQ(VR_get_var_primal_values_all(vc, x), 0);
    // Exact equality is intended: the start is already the minimiser and no step is taken, so the
    // point must come back unchanged.
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 1.0);
}

// The internal-error code is the expected result here: setupOnly sets it just when the set-up
// leaves the solve to go on.
TEST_F(ActiveSetupTest, AStartThatIsNotStationaryGoesOn)
{
    const vrtest::AlgorithmGuard guard(VR_ALG_ACT_CG, &kSetupOnly);
    EXPECT_EQ(solve(vrtest::rosenbrock()), VR_RC_INTERNAL_ERROR);
    EXPECT_EQ(take().find("stationary point"), std::string::npos);
}

// The stop test after a first pass, on state a case arranges after the
// set-up: the code it sets, and whether it decided to stop.
std::function<void(VR_context *)> gArrange;
int32_t gCode = 1;
// No case expects -1, so a run that never reaches the stop test fails its comparison.
int32_t gStopped = -1;

void stopTestAfterPass(VR_context *vc)
{
    // Reset on each run, or a case whose set-up ended early would be judged by the previous case's
    // results.
    gCode = 1;
    gStopped = -1;
    if (slqpInitialize(vc) != 0 && vc->s.eval_state != VRN_STATE_DONE) {
        // One accepted pass that moved nothing.
        vc->num_bar_iters = 1;
        vc->num_iters = 1;
        asWork(vc).iter.stepAccepted = 1;
        asWork(vc).lp.linFeasible = 1;
        activeWork(vc)->dTotal[0] = 1e-3;  // a step that is not small
        // Runs after the defaults above, so a case can override them, as the small-step cases do
        // with dTotal[0].
        if (gArrange) gArrange(vc);
        slqpTestStop(vc, 1);
        // Both results are saved before the return code is overwritten below; the test reads these
        // globals and ignores what solve returns.
        gCode = vc->s.return_code;
        gStopped = vc->obj_target_reached;
    }
    vc->s.return_code = VR_RC_INTERNAL_ERROR;
    slqpFinished(vc);
}

const VrnAlgorithmEntry kStopTest{"active-set stop test", stopTestAfterPass};

struct StopCase {
    const char *name;
    // HS035 has objective 2.25 at its start, so a target of 10 is already met. HS071 starts at 16,
    // below 1e6, but its squares sum to 52 instead of 40, so there the target must not count.
    bool feasibleStart;  // HS035 from (0.5, 0.5, 0.5), else HS071 from (1, 5, 5, 1)
    // Null leaves the state as the accepted pass set it.
    std::function<void(VR_context *)> arrange;
    int32_t code;
    int32_t stopped;
};

TEST_F(ActiveSetupTest, StopTestRulesInTheirOrder)
{
    const vrtest::AlgorithmGuard guard(VR_ALG_ACT_CG, &kStopTest);
    const StopCase cases[] = {
        {"nothing ends a solve far from optimal", true, nullptr, 0, 0},
        {"the third small step at a feasible point", true,
         [](VR_context *vc) {
             // With two small steps already counted, the 1e-14 step is the third.
             asWork(vc).loop.smallStepCount = 2;
             activeWork(vc)->dTotal[0] = 1e-14;
         },
         VR_RC_FEAS_XTOL, 1},
        {"the third small step at an infeasible point with the penalty at its cap", false,
         [](VR_context *vc) {
             asWork(vc).loop.smallStepCount = 2;
             activeWork(vc)->dTotal[0] = 1e-14;
             vc->merit_penalty = asWork(vc).iter.penaltyMax;
             asWork(vc).lp.status = 1;
         },
         VR_RC_INFEAS_XTOL, 1},
        {"a tiny step at an infeasible point raises the penalty instead", false,
         [](VR_context *vc) {
             // Same step and count as the case before, but the penalty is not moved to its cap, so
             // the solve must go on.
             asWork(vc).loop.smallStepCount = 2;
             activeWork(vc)->dTotal[0] = 1e-14;
         },
         0, 0},
        {"the iteration limit at a feasible point", true, [](VR_context *vc) { vc->num_iters = vc->maxit_used; },
         VR_RC_ITER_LIMIT_FEAS, 1},
        {"the iteration limit at an infeasible point", false, [](VR_context *vc) { vc->num_iters = vc->maxit_used; },
         VR_RC_ITER_LIMIT_INFEAS, 1},
        {"the evaluation limit at an infeasible point", false,
         [](VR_context *vc) {
             // Set after the set-up, so the limit of 1 cannot affect the set-up's own evaluations.
             vc->opt.maxfevals = 1;
             vc->num_fc_evals = 1;
         },
         VR_RC_FEVAL_LIMIT_INFEAS, 1},
        {"an objective target met at a feasible point", true, [](VR_context *vc) { vc->opt.fstopval = 10.0; },
         VR_RC_OPTIMAL, 1},
        {"an objective target does not count at an infeasible point", false,
         [](VR_context *vc) { vc->opt.fstopval = 1e6; }, 0, 0},
        {"a collapsed trust region", true, [](VR_context *vc) { asWork(vc).iter.delta = 1e-17; }, VR_RC_FEAS_NO_IMPROVE,
         1},
    };
    for (const StopCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new instance for each case keeps changed options, counters and penalties from reaching
        // the next one.
        VR_free(&vc);
        vc = make(&out);
        gArrange = c.arrange;
        const vrtest::NlpProblem p = c.feasibleStart ? vrtest::hs035() : vrtest::hs071();
        solve(p);
        EXPECT_EQ(gCode, c.code);
        EXPECT_EQ(gStopped, c.stopped);
    }
    // The global outlives this test, so the last case's change must not stay behind for a later
    // solve.
    gArrange = nullptr;
}

}  // namespace
