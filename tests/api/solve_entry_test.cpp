// VR_solve and VR_update: reaching the continuous and the mixed-integer
// entry, the input errors of the preparation with their codes, messages and
// stickiness, and the options the preparation resolves from the model.
#include <gtest/gtest.h>

#include <string>

#include "model/callback_store.h"
#include "model/model.h"
#include "common/algorithm_guard.h"
#include "core/timers.h"
#include "solve/capabilities.h"
#include "definition_fixture.h"
#include "vorano.h"

namespace {

using deftest::kInf;

// A branching rule declared not built for the tests of the refusal.
const VrnUnbuiltValue kUnbuiltRule{VR_PARAM_MIP_BRANCHRULE,
                                   VR_MIP_BRANCH_VECTORLENGTH,
                                   VR_MIP_BRANCH_VECTORLENGTH,
                                   "diving branching in the branch and bound",
                                   0,
                                   1};

class SolveEntry : public deftest::DefinitionTest {
protected:
    // Builds n variables and m constraints, where constraint i holds the single term x[i % n], so
    // no row is without structure. The function returns void because the ASSERT macros need that;
    // a failure in here leaves this helper but not the test that called it.
    void model(int n, int m)
    {
        ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
        if (m > 0) {
            ASSERT_EQ(VR_add_cons(vc, m, nullptr), 0);
        }
        for (int i = 0; i < m; ++i) ASSERT_EQ(VR_add_con_linear_term(vc, i, i % n, 1.0), 0);
    }
    // Searches for a part of the output, because a solve or an update can print more than the
    // lines a test is about.
    bool printed(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
};

// Reports success without writing a result. It is enough for tests that register a callback but
// end before its values matter.
int noFunctions(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }

// ---- Reaching the solve ----

TEST_F(SolveEntry, ContinuousProblemReachesTheContinuousEntry)
{
    // Without a method for the code the entry is recognisable by its code.
    const vrtest::AlgorithmGuard none(VR_ALG_BAR_DIRECT, nullptr);
    model(2, 1);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
    // Bounded below: a free x0 in no row would let the presolve prove the
    // problem unbounded before any method runs.
    ASSERT_EQ(VR_set_var_lobnd(vc, 0, 0.0), 0);
    // The preparation has to succeed for this code to appear. An input error would return its own
    // code from the -200 or -500 range and would not print an EXIT line.
    EXPECT_EQ(VR_solve(vc), -600);
    const std::string text = take();
    EXPECT_TRUE(printed(text, "EXIT: Internal Error.")) << text;
    EXPECT_EQ(vc->s.return_code, -600);
    EXPECT_EQ(vc->is_mip, 0);
    // A failure inside the solve is not sticky and the mutex is released on the way out. Both are
    // needed for the second call at the end of the test to get as far as the first.
    EXPECT_FALSE(sticky());
    EXPECT_TRUE(lockFree());
    EXPECT_EQ(vc->problem_loaded, -1);
    // The one linear term of c[0] is the whole Jacobian.
    EXPECT_EQ(vc->jac_nnz, 1);
    int status = 0;
    double obj = 0.0;
    // The query itself succeeds and hands out the code of the failed solve as the status.
    ASSERT_EQ(VR_get_solution(vc, &status, &obj, nullptr, nullptr), 0);
    EXPECT_EQ(status, -600);
    // The instance stays usable: a second solve reaches the entry again.
    EXPECT_EQ(VR_solve(vc), -600);
}

TEST_F(SolveEntry, MixedIntegerProblemReachesTheMixedIntegerEntry)
{
    model(2, 1);
    // One integer variable is enough to take the mixed-integer path; x[0] stays continuous.
    ASSERT_EQ(VR_set_var_type(vc, 1, 1), 0);
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, 0.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 4.0), 0);
    // These two lines plant leftovers of an earlier search. The gaps must come back as infinite
    // and the incumbent flag as 0, otherwise a new search would start with a result it has not
    // found.
    vc->mip_abs_gap = 0.0;
    vc->have_incumbent = 1;
    // A branching rule of the branch and bound that is not built (the
    // scoped test row): the search refuses it once the mixed-integer state
    // is set up.
    const VrnUnbuiltForTest scoped(kUnbuiltRule);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_VECTORLENGTH), 0);
    // The refusal comes from inside the search, so the checks below can look at the mixed-integer
    // state that was set up before it.
    EXPECT_EQ(VR_solve(vc), VR_RC_BAD_PARAMINPUT);
    EXPECT_TRUE(printed(take(), "diving branching in the branch and bound is not built yet."));
    EXPECT_EQ(vc->is_mip, 1);
    EXPECT_EQ(vc->mip_inited, 1);
    EXPECT_EQ(vc->mip_abs_gap, kInf);
    EXPECT_EQ(vc->mip_rel_gap, kInf);
    EXPECT_EQ(vc->have_incumbent, 0);
    EXPECT_NE(vc->incumbent_x, nullptr);
    EXPECT_FALSE(sticky());
}

TEST_F(SolveEntry, UpdateDoesNotSolve)
{
    model(2, 1);
    // An update runs the preparation and returns 0 where a solve of a similar model would go on to
    // a method. The missing EXIT line is the sign that no method ran.
    EXPECT_EQ(VR_update(vc), 0);
    EXPECT_FALSE(printed(take(), "EXIT:"));
    // The marker is down again after the call, so it cannot affect a later VR_solve on the same
    // instance.
    EXPECT_EQ(vc->update_only, 0);
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_EQ(VR_update(nullptr), -516);
}

// ---- Refusals before the preparation ----

TEST_F(SolveEntry, NoVariablesIsAStickyError)
{
    // Nothing has been added at all here. The next test adds zero variables, which is accepted as
    // a call but gives another message with the same code.
    EXPECT_EQ(VR_solve(vc), -515);
    EXPECT_TRUE(printed(take(), "VR_add_var*() must be called before VR_solve()"));
    EXPECT_TRUE(sticky());
}

TEST_F(SolveEntry, ZeroVariablesIsAStickyError)
{
    ASSERT_EQ(VR_add_vars(vc, 0, nullptr), 0);
    EXPECT_EQ(VR_solve(vc), -515);
    EXPECT_EQ(take(), "ERROR: Specify at least 1 variable before calling VR_solve.\n");
    EXPECT_TRUE(sticky());
    EXPECT_EQ(vc->s.eval_state, 5);
    // Once the error is sticky, the second call returns the stored code at once and does not
    // repeat the message.
    EXPECT_EQ(VR_solve(vc), -515);
    EXPECT_EQ(take(), "");
}

// ---- Input errors of the preparation ----

struct InputError {
    const char *name;
    // Applied to an instance that has two variables and one constraint with the linear term x[0].
    // The builders below rely on this and do not check the codes of their calls.
    void (*build)(VR_context *vc);
    int code;
    // Whether the error blocks later calls. In the table, crossed or violated bounds do not,
    // because they can be mended by setting new values; errors in the structure or in a callback
    // do.
    bool sticky;
    // Must occur in the output as one connected piece, so the order of its lines is tested too.
    const char *message;
};

// Makes x[0] an integer variable on [0.2, 0.8], an interval without an integer. Rounding turns it
// into a lower bound of 1 and an upper bound of 0.
void integerCrossing(VR_context *vc)
{
    VR_set_var_type(vc, 0, 1);
    VR_set_var_lobnd(vc, 0, 0.2);
    VR_set_var_upbnd(vc, 0, 0.8);
}
// x[1] is continuous, so its bounds reach the comparison without rounding and the message shows 3
// and 2 as set.
void crossedVariable(VR_context *vc)
{
    VR_set_var_lobnd(vc, 1, 3.0);
    VR_set_var_upbnd(vc, 1, 2.0);
}
void crossedConstraint(VR_context *vc)
{
    VR_set_con_lobnd(vc, 0, 1.0);
    VR_set_con_upbnd(vc, 0, 0.0);
}
// Needs an instance with exactly one constraint, so that the one added here gets index 1. Its body
// is the constant 5 against an upper bound of 4. The absolute tolerance is set to 0 so that it
// cannot excuse the violation.
void constantConstraint(VR_context *vc)
{
    VR_add_cons(vc, 1, nullptr);  // constraint 1: no structure
    VR_add_con_constant(vc, 1, 5.0);
    VR_set_con_upbnd(vc, 1, 4.0);
    vc->opt.feastol_abs = 0.0;
}
// The instance already has a constraint, so a single residual is enough for the conflict.
void residualsAndConstraints(VR_context *vc) { VR_add_rsds(vc, 1, nullptr); }
// The upper bound 1 is finite and there is no lower bound, so the bounds suit a cone. The linear
// term x[0] already in c[0] is allowed next to the norm, which leaves the quadratic term as the
// reason for the refusal.
void coneWithQuadratic(VR_context *vc)
{
    const int coords[] = {0};
    const int vars[] = {1};
    const double coefs[] = {1.0};
    VR_add_con_L2norm(vc, 0, 1, 1, coords, vars, coefs, nullptr);
    VR_set_con_upbnd(vc, 0, 1.0);
    VR_add_con_quadratic_term(vc, 0, 1, 1, 1.0);
}
// The same norm without a quadratic term. Here the finite lower bound -1 next to the upper bound 1
// is what gets refused.
void coneTwoSided(VR_context *vc)
{
    const int coords[] = {0};
    const int vars[] = {1};
    const double coefs[] = {1.0};
    VR_add_con_L2norm(vc, 0, 1, 1, coords, vars, coefs, nullptr);
    VR_set_con_lobnd(vc, 0, -1.0);
    VR_set_con_upbnd(vc, 0, 1.0);
}
// The index -1 registers the callback for the objective. Option 1 then promises exact gradients,
// but no gradient routine has been set, and this is found only when the solve prepares the model.
void exactGradientsWithoutRoutine(VR_context *vc)
{
    VRCB *cb = nullptr;
    VR_add_eval_callback_one(vc, -1, noFunctions, &cb);
    VR_set_cb_gradopt(vc, cb, 1);
}

const InputError kInputErrors[] = {
    {"integer bounds without an integer point", integerCrossing, -205, false,
     "WARNING: Variable x[0] lower bound is not an integer.\n"
     "         Tightening from   2.0000000000000001e-01 to   1.0000000000000000e+00\n"
     "WARNING: Variable x[0] upper bound is not an integer.\n"
     "         Tightening from   8.0000000000000004e-01 to   0.0000000000000000e+00\n"
     "ERROR: Infeasible variable bound specified.\n"
     "       Variable: x[0]\n"
     "       upper bound =     0.00000000000000e+00 is less than\n"
     "       lower bound =     1.00000000000000e+00\n"},
    {"crossed variable bounds", crossedVariable, -205, false,
     "ERROR: Infeasible variable bound specified.\n"
     "       Variable: x[1]\n"
     "       upper bound =     2.00000000000000e+00 is less than\n"
     "       lower bound =     3.00000000000000e+00\n"},
    {"crossed constraint bounds", crossedConstraint, -204, false,
     "ERROR: Infeasible constraint bound specified.\n"
     "       Constraint: c[0]\n"
     "       upper bound =     0.00000000000000e+00 is less than\n"
     "       lower bound =     1.00000000000000e+00\n"},
    {"constant constraint out of its bounds", constantConstraint, -204, false,
     "ERROR: Constraint c[1] is constant and\n"
     "       violates the constraint upper bound =     4.00000000000000e+00\n"},
    {"residuals and constraints", residualsAndConstraints, -507, true,
     "ERROR: Both residuals and constraints have been added to the model.\n"
     "       The current version of Vorano does not support this.\n"},
    {"cone with quadratic terms", coneWithQuadratic, -507, true,
     "ERROR: Constraint c[0] has L2 norm structure, but also has\n"
     "       quadratic structure or is involved in a callback. Only additional\n"
     "       linear structure is allowed in constraints with L2 norm structure.\n"},
    {"cone in a two-sided constraint", coneTwoSided, -507, true,
     "ERROR: Currently L2 norm structure may only be added to one-sided\n"
     "       inequality constraints with a finite upper bound.\n"},
    {"exact gradients without a routine", exactGradientsWithoutRoutine, -521, true,
     "ERROR: A callback was added with gradopt=1, but user routine gradCallback is undefined.\n"},
};

TEST_F(SolveEntry, InputErrorsReturnTheirCodesAndMessages)
{
    // Each case builds its own instance. A sticky error or changed bounds from one case would
    // otherwise decide the result of the next.
    for (const InputError &e : kInputErrors) {
        deftest::Collected sink;
        VR_context *c = make(&sink);
        ASSERT_EQ(VR_add_vars(c, 2, nullptr), 0);
        ASSERT_EQ(VR_add_cons(c, 1, nullptr), 0);
        ASSERT_EQ(VR_add_con_linear_term(c, 0, 0, 1.0), 0);
        e.build(c);
        // Messages printed while the model was built must not satisfy the search for the expected
        // text.
        sink.text.clear();
        EXPECT_EQ(VR_solve(c), e.code) << e.name;
        EXPECT_NE(sink.text.find(e.message), std::string::npos) << e.name << ":\n" << sink.text;
        EXPECT_EQ(sink.text.find("EXIT:"), std::string::npos) << e.name << ": the solve must not run";
        EXPECT_EQ(c->s.return_code, e.code) << e.name;
        EXPECT_EQ(c->s.eval_state, 5) << e.name;
        EXPECT_EQ(c->api_error == 1, e.sticky) << e.name;
        // The trylock succeeds only when the mutex is not held, which shows that the error path
        // has released it. The lock taken by this test has to be given back before VR_free.
        EXPECT_EQ(pthread_mutex_trylock(&c->mutex), 0) << e.name;
        pthread_mutex_unlock(&c->mutex);
        VR_free(&c);
    }
}

TEST_F(SolveEntry, ResidualsWithObjectiveAreRefusedOnTopInstancesOnly)
{
    model(2, 0);
    ASSERT_EQ(VR_add_rsds(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
    // The same pair of additions gives an error here and is accepted below, where sub_model is
    // set. The difference lies in that field alone, since both models have two variables, one
    // residual and one objective term.
    EXPECT_EQ(VR_update(vc), -529);
    EXPECT_TRUE(printed(take(), "ERROR: Both residuals and an objective function have been added to the model.\n"));
    EXPECT_TRUE(sticky());

    deftest::Collected sink;
    VR_context *c = make(&sink);
    ASSERT_EQ(VR_add_vars(c, 2, nullptr), 0);
    ASSERT_EQ(VR_add_rsds(c, 1, nullptr), 0);
    ASSERT_EQ(VR_add_obj_linear_term(c, 0, 1.0), 0);
    c->sub_model = 1;
    EXPECT_EQ(VR_update(c), 0);
    EXPECT_EQ(c->obj_type, 0);
    EXPECT_EQ(c->rsd_num_vars, 2);
    VR_free(&c);
}

TEST_F(SolveEntry, MendedInputSolvesAfterANonStickyError)
{
    model(2, 1);
    integerCrossing(vc);
    ASSERT_EQ(VR_solve(vc), -205);
    // Both bounds are set again because the failed solve left the rounded values 1 and 0 in the
    // instance.
    ASSERT_EQ(VR_set_var_lobnd(vc, 0, 0.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 0, 1.0), 0);
    take();
    {
        const VrnUnbuiltForTest scoped(kUnbuiltRule);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_VECTORLENGTH), 0);
        // Getting as far as the refused branching rule shows that the preparation accepted the
        // mended bounds. The block ends the scoped declaration of the rule before the second half
        // of the test.
        EXPECT_EQ(VR_solve(vc), VR_RC_BAD_PARAMINPUT);  // the rule is not built
    }
    EXPECT_EQ(vc->var_types[0], 2);  // integer with bounds 0 and 1 is binary

    deftest::Collected sink;
    VR_context *c = make(&sink);
    ASSERT_EQ(VR_add_vars(c, 1, nullptr), 0);
    ASSERT_EQ(VR_add_cons(c, 1, nullptr), 0);
    ASSERT_EQ(VR_add_con_linear_term(c, 0, 0, 1.0), 0);
    constantConstraint(c);
    ASSERT_EQ(VR_solve(c), -204);
    EXPECT_EQ(c->api_error, 0);
    // The constant 5 now lies exactly on the upper bound, which counts as satisfied even with a
    // zero absolute tolerance.
    ASSERT_EQ(VR_set_con_upbnd(c, 1, 5.0), 0);
    sink.text.clear();
    EXPECT_EQ(VR_update(c), 0);
    EXPECT_NE(sink.text.find("WARNING: 1 constraint is constant or undefined and will be ignored.\n"),
              std::string::npos)
        << sink.text;
    // A constraint that holds nothing but a constant ends up with the linear type.
    EXPECT_EQ(c->con_types[1], 1);
    VR_free(&c);
}

TEST_F(SolveEntry, ConstantConstraintIsReportedByName)
{
    model(1, 0);
    ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    const char *names[] = {"first", "second"};
    ASSERT_EQ(VR_set_con_names_all(vc, names), 0);
    // Neither constraint has any terms, so both have the value 0. With a lower bound of 1 this
    // violates the second, while the first keeps its default bounds and is not mentioned.
    ASSERT_EQ(VR_set_con_lobnd(vc, 1, 1.0), 0);
    vc->opt.feastol_abs = 0.0;
    take();
    EXPECT_EQ(VR_update(vc), -204);
    EXPECT_EQ(take(), "ERROR: Constraint second is constant and\n"
                      "       violates the constraint lower bound =     1.00000000000000e+00\n");
    EXPECT_FALSE(sticky());
}

// ---- Options resolved from the model ----

TEST_F(SolveEntry, BoundRangeWarningsCountFiniteLargeBounds)
{
    model(3, 1);
    ASSERT_EQ(VR_set_var_lobnd(vc, 0, -1e20), 0);  // equal to bndrange: counted
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 2e20), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 2, kInf), 0);  // the absent bound: not counted
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1e21), 0);
    take();
    // Large bounds are only worth a warning: the update returns 0. The variables contribute -1e20
    // and 2e20, the constraint 1e21.
    ASSERT_EQ(VR_update(vc), 0);
    const std::string text = take();
    EXPECT_TRUE(printed(text, "WARNING: 2 finite variable bounds are >= bndrange in magnitude.\n"
                              "         These bounds will be treated as infinite in Vorano.\n"
                              "         To impose as finite bounds, increase bndrange user option.\n"))
        << text;
    // A count of one selects the singular wording in all three lines of the warning.
    EXPECT_TRUE(printed(text, "WARNING: 1 finite constraint bound is >= bndrange in magnitude.\n"
                              "         This bound will be treated as infinite in Vorano.\n"
                              "         To impose as a finite bound, increase bndrange user option.\n"))
        << text;
}

TEST_F(SolveEntry, GaussNewtonWithoutResidualsIsIllegal)
{
    model(2, 1);
    vc->opt.hessopt = 7;
    take();
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_TRUE(printed(take(), "WARNING:  Detected an illegal value for a user option.\n"
                                "          Changing 'hessopt' from 7 to auto.\n"));
    // After the fallback to auto the choice is 1, the exact Hessian. A model with only linear
    // structure needs no Hessian routine for it.
    EXPECT_EQ(vc->hessopt_used, 1);
}

TEST_F(SolveEntry, MissingHessianRoutineSwitchesToQuasiNewton)
{
    struct Case {
        int n, hessopt, expected;
        bool warns;
    };
    // The switch lies at 1000 variables: up to there BFGS (2) is taken, from 1001 on L-BFGS (6).
    // Asking for the exact Hessian (1) gives a warning when it is replaced, while auto (0) makes
    // the same choice silently.
    const Case cases[] = {{1000, 1, 2, true}, {1001, 1, 6, true}, {1000, 0, 2, false}, {1001, 0, 6, false}};
    for (const Case &k : cases) {
        deftest::Collected sink;
        VR_context *c = make(&sink);
        ASSERT_EQ(VR_add_vars(c, k.n, nullptr), 0);
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback_one(c, -1, noFunctions, &cb), 0);
        const int one[] = {0};
        // A gradient routine is supplied so that the Hessian is the only derivative that is
        // missing.
        ASSERT_EQ(VR_set_cb_grad(c, cb, 1, one, 0, nullptr, nullptr, noFunctions), 0);
        c->opt.hessopt = k.hessopt;
        sink.text.clear();
        ASSERT_EQ(VR_update(c), 0);
        EXPECT_EQ(c->hessopt_used, k.expected) << k.n << " " << k.hessopt;
        const bool warned =
            sink.text.find("WARNING: Hessian option is hessopt=VR_HESSOPT_EXACT, but not all Hessian\n") !=
            std::string::npos;
        EXPECT_EQ(warned, k.warns) << k.n << " " << k.hessopt;
        if (k.warns) {
            EXPECT_NE(sink.text.find(k.expected == 6 ? "Switching to hessopt=VR_HESSOPT_LBFGS.\n"
                                                     : "Switching to hessopt=VR_HESSOPT_BFGS.\n"),
                      std::string::npos);
        }
        VR_free(&c);
    }
}

TEST_F(SolveEntry, TimersRestartAndTheSeedIsTaken)
{
    model(1, 0);
    // Plants a large time that the update has to discard. The check below asks for less than 100
    // and not for zero, because the update may record time of its own.
    vc->timers->wall_sum[VRN_WT_SOLVE] = 100.0f;
    vc->opt.ms_seed = 7;
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_LT(vc->timers->wall_sum[VRN_WT_SOLVE], 100.0f);
    EXPECT_EQ(vc->rng_state, 7u);
    EXPECT_EQ(vc->warm_start_mode, 1);
}

// The JSON report tree of an update is not written; the release of the
// instance frees it (the leak checker of the test build watches).
TEST_F(SolveEntry, JsonTreeOfAnUpdateIsReleasedWithTheInstance)
{
    model(1, 0);
    vc->opt.out_jsoninfo = 1;
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_NE(vc->json_root, nullptr);
}

TEST_F(SolveEntry, MixedIntegerMultistartIsSwitchedOn)
{
    model(1, 0);
    // The integer type matters: the multistart option set below belongs to mixed-integer models.
    // ms_enable is not set by the test, so the value 1 comes from the update.
    ASSERT_EQ(VR_set_var_type(vc, 0, 1), 0);
    vc->opt.mip_multistart = 1;
    vc->opt.mip_method = 3;
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(vc->opt.ms_enable, 1);
}

}  // namespace
