// The EXIT text of every mixed-integer code, for the MISQP method and for
// the branching methods, including the rows that depend on convexity, the
// goal and the tolerances.
#include <gtest/gtest.h>

#include <string>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "mip/mip_entry.h"

namespace {

// Checks the closing message of a mixed-integer solve without running one. Each row pairs a method
// and return code with the exact text expected. The test writes the row's settings straight into
// one shared instance, calls the printer and compares everything it captured. Since no solve fills
// in the fields the message depends on, the loop has to set them itself before each call.
struct ExitRow {
    int method, code;
    // The whole output, compared character by character: the line breaks, the six-space indent of
    // continuation lines and the final newline all count.
    const char *text;
    // Rows that leave these out get a convex minimization with an xtol count of 1. Initialization
    // is positional, so a row that changes a later member must also spell out the earlier ones, as
    // the maximization row does with its 1 for convexity.
    int convexity = 1, goal = VR_OBJGOAL_MINIMIZE, xtolIters = 1;
};

// Code 0 under branch and bound appears three times, because convexity 1, 0 and -1 each give a
// different claim of optimality. Under MISQP the goal matters instead: minimizing prints "<=" and
// maximizing ">=". The rows for VR_RC_NEAR_OPT and VR_RC_INTERNAL_ERROR expect the generic text
// that shows the number, -100 and -600.
const ExitRow kRows[] = {
    {VR_MIP_METHOD_MISQP, 0,
     "EXIT: Satisfactory solution found.\n      The solution estimate is feasible with objective <= 1.500000e+00\n"},
    {VR_MIP_METHOD_MISQP, 0,
     "EXIT: Satisfactory solution found.\n      The solution estimate is feasible with objective >= 1.500000e+00\n", 1,
     VR_OBJGOAL_MAXIMIZE},
    {VR_MIP_METHOD_BB, 0, "EXIT: Optimal solution found.\n"},
    {VR_MIP_METHOD_BB, 0, "EXIT: Optimal solution found (assuming convexity).\n", 0},
    {VR_MIP_METHOD_BB, 0,
     "EXIT: Satisfactory solution found.\n      The solution estimate is feasible and satisfies the optimality gap\n"
     "      tolerance. Optimality not verified since model is non-convex.\n",
     -1},
    {VR_MIP_METHOD_MISQP, VR_RC_MIP_EXH_FEAS, "EXIT: MISQP algorithm completed. Integer feasible point found.\n"},
    {VR_MIP_METHOD_BB, VR_RC_MIP_EXH_FEAS, "EXIT: All nodes have been explored. Integer feasible point found.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_MIP_EXH_INFEAS, "EXIT: MISQP algorithm completed. No integer feasible point found.\n"},
    {VR_MIP_METHOD_BB, VR_RC_MIP_EXH_INFEAS, "EXIT: All nodes have been explored. No integer feasible point found.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_INFEAS_NO_IMPROVE,
     "EXIT: MISQP algorithm completed. No integer feasible point found.\n"},
    {VR_MIP_METHOD_BB, VR_RC_INFEASIBLE, "EXIT: Problem appears to be infeasible.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_INFEAS_MULTISTART, "EXIT: Problem appears to be infeasible.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_INFEAS_VAR_BOUNDS, "EXIT: Problem appears to be infeasible.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_UNBOUNDED, "EXIT: Problem appears to be unbounded.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_TIME_LIMIT_FEAS, "EXIT: Time limit reached. Integer feasible point found.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_TIME_LIMIT_INFEAS, "EXIT: Time limit reached. No integer feasible point found.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_ITER_LIMIT_FEAS, "EXIT: Iteration limit reached. Integer feasible point found.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_ITER_LIMIT_INFEAS, "EXIT: Iteration limit reached. No integer feasible point found.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_FEVAL_LIMIT_FEAS,
     "EXIT: Function evaluation limit reached. Integer feasible point found.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_FEVAL_LIMIT_INFEAS,
     "EXIT: Function evaluation limit reached. No integer feasible point found.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_MIP_TERM_FEAS, "EXIT: Terminating at first integer feasible point.\n"},
    {VR_MIP_METHOD_BB, VR_RC_MIP_SOLVE_LIMIT_FEAS,
     "EXIT: Subproblem solve limit reached. Integer feasible point found.\n"},
    {VR_MIP_METHOD_BB, VR_RC_MIP_SOLVE_LIMIT_INFEAS,
     "EXIT: Subproblem solve limit reached. No integer feasible point found.\n"},
    {VR_MIP_METHOD_BB, VR_RC_MIP_NODE_LIMIT_FEAS, "EXIT: Node limit reached. Integer feasible point found.\n"},
    {VR_MIP_METHOD_BB, VR_RC_MIP_NODE_LIMIT_INFEAS, "EXIT: Node limit reached. No integer feasible point found.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_FEAS_NO_IMPROVE, "EXIT: MISQP feasible solution estimate cannot be improved.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_FEAS_XTOL,
     "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n"
     "      relative change in solution estimate < xtol.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_FEAS_XTOL,
     "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n"
     "      relative change in solution estimate < xtol for 3 consecutive iterations.\n",
     1, VR_OBJGOAL_MINIMIZE, 3},
    {VR_MIP_METHOD_MISQP, VR_RC_FEAS_FTOL,
     "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n"
     "      relative change in the objective function < 1.000000e-04 for 5 consecutive\n"
     "      feasible iterations.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_CALLBACK_ERR, "EXIT: Callback function error.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_LP_SOLVER_ERR, "EXIT: LP solver error.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_EVAL_ERR, "EXIT: Evaluation error.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_OUT_OF_MEMORY, "EXIT: Not enough memory available to solve problem.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_USER_TERMINATION, "EXIT: Termination by user.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_NEAR_OPT, "EXIT: Termination code -100.\n      Vorano could not solve the problem.\n"},
    {VR_MIP_METHOD_MISQP, VR_RC_INTERNAL_ERROR,
     "EXIT: Termination code -600.\n      Vorano could not solve the problem.\n"},
};

TEST(MipExit, EveryCodeHasItsText)
{
    // Declared before the instance, which is given its address, so that it is still alive when the
    // instance is freed.
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedCoreInstance(&out);
    ASSERT_NE(vc, nullptr);
    for (const ExitRow &r : kRows) {
        // Method and code alone do not identify a row: those sharing both differ in convexity,
        // goal or xtol count.
        SCOPED_TRACE(testing::Message() << "method " << r.method << " code " << r.code);
        vc->opt.mip_method = r.method;
        // Appears as 1.500000e+00 in the MISQP rows for code 0.
        vc->opt.fstopval = 1.5;
        // With the count below, this gives the VR_RC_FEAS_FTOL row its "< 1.000000e-04 for 5
        // consecutive" wording.
        vc->opt.ftol = 1e-4;
        vc->opt.ftol_iters = 5;
        // A count of 1 leaves the message at "< xtol."; 3 adds "for 3 consecutive iterations".
        vc->opt.xtol_iters = r.xtolIters;
        // Written for every row, defaults included, because the instance is reused and a value
        // from an earlier row would otherwise carry over.
        vc->convexity = r.convexity;
        vc->obj_goal = r.goal;
        // The comparison takes the whole buffer, so text captured before this call must not remain
        // in it.
        out.text.clear();
        printMipExitMessage(vc, r.code);
        // A mismatch does not stop the loop, so the remaining rows are still checked and the
        // instance is still freed.
        EXPECT_EQ(out.text, r.text);
    }
    VRN_free(&vc);
}

}  // namespace
