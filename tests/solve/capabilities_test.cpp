// The list of what the build can do, through VR_solve: an option value the
// user set whose method is not built ends the solve at once with the named
// code and a message naming the option and the value, before any
// evaluation; the instance solves once the option is changed; an installed
// algorithm entry makes its values usable; automatic rules that meet a
// missing method keep the solve running and say so.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/algorithm_guard.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/params.h"
#include "solve/algorithms.h"
#include "solve/capabilities.h"
#include "vorano.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class Capabilities : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}};
    }
    void SetUp() override
    {
        InstanceFixture::SetUp();
        binding.p = &problem;
        binding.hooks.beforeFC = [this](const double *) {
            ++evaluations;
            return 0;
        };
        ASSERT_EQ(vrtest::loadNlp(vc, binding), 0);
    }
    // HS071 at its published optimum.
    void expectSolved()
    {
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        EXPECT_NEAR(vc->obj_value, problem.fStar, 1e-6 * problem.fStar);
    }
    vrtest::NlpProblem problem = vrtest::hs071();
    vrtest::NlpBinding binding;
    int evaluations = 0;
};

struct Refused {
    const char *option;
    int value;
    const char *line;  // the first line of the message
};

constexpr int kIntegerVar = 1;  // the variable type of VR_set_var_type

// The refusals below need a value whose method is missing: ms_enable yes
// counts as one for integer models while a scoped test row lives.
const VrnUnbuiltValue kTestRow{
    VR_PARAM_MULTISTART, VR_MULTISTART_YES, VR_MULTISTART_YES, "the method of this test", 0, 1};

// The values refused, for a model with an integer variable under the built
// mixed-integer SQP method (the scoped row's: the list's own rows go as
// their methods land).
const Refused kRefused[] = {
    {"ms_enable", VR_MULTISTART_YES,
     "ERROR: Option ms_enable=1 (yes) is not available: the method of this test is not built yet."},
};

TEST_F(Capabilities, AnUnbuiltValueEndsTheSolveAtOnceAndAnotherValueSolves)
{
    const VrnUnbuiltForTest unbuilt(kTestRow);
    for (const Refused &r : kRefused) {
        SCOPED_TRACE(std::string(r.option) + "=" + std::to_string(r.value));
        ASSERT_EQ(VR_reset_params_to_defaults(vc), 0);
        ASSERT_EQ(VR_set_var_type(vc, 0, kIntegerVar), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, r.option, r.value), 0);
        take();
        evaluations = 0;
        EXPECT_EQ(VR_solve(vc), VR_RC_BAD_PARAMINPUT);
        const std::string text = take();
        EXPECT_TRUE(has(text, r.line)) << text;
        EXPECT_TRUE(
            has(text, std::string("       Choose another value, or leave '") + r.option + "' at its default.\n"))
            << text;
        // Nothing ran: no evaluation, no algorithm, no final report.
        EXPECT_EQ(evaluations, 0);
        EXPECT_FALSE(has(text, "EXIT:")) << text;
        EXPECT_EQ(vc->num_iters, 0);
        EXPECT_FALSE(sticky());
        EXPECT_TRUE(lockFree());
        int status = 0;
        double obj = 0.0, x[4], lambda[6];
        ASSERT_EQ(VR_get_solution(vc, &status, &obj, x, lambda), 0);
        EXPECT_EQ(status, VR_RC_BAD_PARAMINPUT);
    }
    // The same instance solves once the options are left at their defaults
    // (and the model continuous again).
    ASSERT_EQ(VR_reset_params_to_defaults(vc), 0);
    ASSERT_EQ(VR_set_var_type(vc, 0, 0), 0);
    expectSolved();
}

// The mixed-integer methods, each refused for an integer model (HS071 with
// its first variable integer), the automatic value by the method it resolves
// to: the branch and bound while the integer variables may be relaxed, the
// mixed-integer SQP method when they may not. The branch and bound is built:
// it is refused for a branching rule the scoped test row declares not built.
struct RefusedMethod {
    int method;
    int relaxable;
    const char *first, *second;  // the two lines of the message
    int32_t branchrule = VR_MIP_BRANCH_AUTO;
};

// The method is built, but the user asked it for a step that the scoped
// test row below declares not built: refused as a method that is not built
// is.
#define VRT_STEP_REFUSED                                                                                  \
    "ERROR: Option mip_branchrule=5 (vectorlength) is not available: diving branching in the branch and bound " \
    "is not built yet.\n"
#define VRT_STEP_CHOOSE "       Choose another value, or leave 'mip_branchrule' at its default.\n"

const RefusedMethod kRefusedMethods[] = {
    {VR_MIP_METHOD_BB, VR_MIP_RELAXABLE_ALL, VRT_STEP_REFUSED, VRT_STEP_CHOOSE, VR_MIP_BRANCH_VECTORLENGTH},
    // The hidden value is no keyword of the option: the solve's option check
    // sets it back to auto first (its own refusal is checked directly below).
    {VRN_MIP_METHOD_SERIAL_BB, VR_MIP_RELAXABLE_ALL, "          Changing 'mip_method' from 4 to 0.\n",
     VRT_STEP_REFUSED, VR_MIP_BRANCH_VECTORLENGTH},
    {VR_MIP_METHOD_AUTO, VR_MIP_RELAXABLE_ALL, VRT_STEP_REFUSED, VRT_STEP_CHOOSE, VR_MIP_BRANCH_VECTORLENGTH},
};

// What the getters report after a solve.
struct Reported {
    int rc = 0, status = 0, incumbent = 0;
    double obj = 0.0;
    std::vector<double> x, lambda, c;
    bool operator==(const Reported &) const = default;
};

Reported reported(VR_context *vc, int n, int m)
{
    Reported r;
    r.x.assign(static_cast<size_t>(n), -7.0);
    r.lambda.assign(static_cast<size_t>(n + m), -7.0);
    r.c.assign(static_cast<size_t>(m), -7.0);
    r.rc = VR_get_solution(vc, &r.status, &r.obj, r.x.data(), r.lambda.data());
    EXPECT_EQ(VR_get_con_values_all(vc, r.c.data()), 0);
    std::vector<double> incumbent(static_cast<size_t>(n), -7.0);
    r.incumbent = VR_get_mip_incumbent_x(vc, incumbent.data());
    return r;
}

// An integer model under a method that is not built ends at once with the
// code and the one message; nothing is evaluated and no point is reported
// as a solution: the getters answer as after the refusal of an unbuilt
// option under a built method (the start point, no incumbent).
TEST_F(Capabilities, AnIntegerModelUnderAnUnbuiltMethodEndsAtOnceWithoutASolution)
{
    const VrnUnbuiltValue rule{VR_PARAM_MIP_BRANCHRULE,
                               VR_MIP_BRANCH_VECTORLENGTH,
                               VR_MIP_BRANCH_VECTORLENGTH,
                               "diving branching in the branch and bound",
                               0,
                               1};
    const VrnUnbuiltForTest scoped(rule);
    const VrnUnbuiltForTest unbuilt(kTestRow);
    ASSERT_EQ(VR_set_var_type(vc, 0, kIntegerVar), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "ms_enable", VR_MULTISTART_YES), 0);
    take();
    ASSERT_EQ(VR_solve(vc), VR_RC_BAD_PARAMINPUT);
    const Reported continuous = reported(vc, problem.n, problem.m);
    EXPECT_EQ(continuous.status, VR_RC_BAD_PARAMINPUT);
    EXPECT_EQ(continuous.x, problem.x0);
    EXPECT_EQ(continuous.incumbent, 1) << "no incumbent";

    ASSERT_EQ(VR_set_var_type(vc, 0, kIntegerVar), 0);
    for (const RefusedMethod &r : kRefusedMethods) {
        SCOPED_TRACE(testing::Message() << "mip_method " << r.method << " mip_relaxable " << r.relaxable);
        ASSERT_EQ(VR_reset_params_to_defaults(vc), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, r.method), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_RELAXABLE, r.relaxable), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, r.branchrule), 0);
        take();
        evaluations = 0;
        EXPECT_EQ(VR_solve(vc), VR_RC_BAD_PARAMINPUT);
        const std::string text = take();
        EXPECT_TRUE(has(text, r.first) && has(text, r.second) && text.find(r.first) < text.find(r.second)) << text;
        EXPECT_FALSE(has(text, "EXIT:")) << text;
        EXPECT_FALSE(has(text, "Internal")) << text;
        EXPECT_EQ(evaluations, 0);
        EXPECT_EQ(vc->num_iters, 0);
        EXPECT_FALSE(sticky());
        EXPECT_TRUE(lockFree());
        EXPECT_EQ(reported(vc, problem.n, problem.m), continuous);
    }
}

// The mixed-integer SQP method is built: an integer model under it, set or
// reached from the automatic value, runs the method instead of the refusal.
TEST_F(Capabilities, TheMixedIntegerSqpMethodRuns)
{
    ASSERT_EQ(VR_set_var_type(vc, 0, kIntegerVar), 0);
    const struct {
        int method, relaxable;
    } runs[] = {{VR_MIP_METHOD_MISQP, VR_MIP_RELAXABLE_ALL}, {VR_MIP_METHOD_AUTO, VR_MIP_RELAXABLE_NONE}};
    for (const auto &r : runs) {
        SCOPED_TRACE(testing::Message() << "mip_method " << r.method << " mip_relaxable " << r.relaxable);
        ASSERT_EQ(VR_reset_params_to_defaults(vc), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, r.method), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_RELAXABLE, r.relaxable), 0);
        take();
        EXPECT_NE(VR_solve(vc), VR_RC_BAD_PARAMINPUT);
        const std::string text = take();
        EXPECT_FALSE(has(text, "is not built yet")) << text;
        EXPECT_TRUE(has(text, "Vorano using Mixed-Integer Sequential Quadratic Programming (MISQP) method.\n")) << text;
        EXPECT_TRUE(has(text, "Final Statistics for MIP\n")) << text;
        EXPECT_GT(evaluations, 0);
    }
}

// Options that matter only for an integer model, one value of each end of
// every row: refused before any evaluation under a built method. The divers
// are built; a scoped row of the same values keeps them as the example.
const VrnUnbuiltValue kDiversForTest{VR_PARAM_MIP_HEUR_DIVING, 1, 31, "the diving heuristic", 0, 1};
const Refused kRefusedForIntegerModels[] = {
    {"mip_heuristic_diving", 1,
     "ERROR: Option mip_heuristic_diving=1 is not available: the diving heuristic is not built yet.\n"},
    {"mip_heuristic_diving", 31,
     "ERROR: Option mip_heuristic_diving=31 is not available: the diving heuristic is not built yet.\n"},
};

TEST_F(Capabilities, AnIntegerOnlyOptionOfAnUnbuiltMethodEndsAnIntegerModelAtOnce)
{
    VrnUnbuiltForTest scoped(kDiversForTest);
    for (const Refused &r : kRefusedForIntegerModels) {
        SCOPED_TRACE(std::string(r.option) + "=" + std::to_string(r.value));
        ASSERT_EQ(VR_reset_params_to_defaults(vc), 0);
        ASSERT_EQ(VR_set_var_type(vc, 0, kIntegerVar), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_HQG), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, r.option, r.value), 0);
        take();
        evaluations = 0;
        EXPECT_EQ(VR_solve(vc), VR_RC_BAD_PARAMINPUT);
        const std::string text = take();
        EXPECT_TRUE(has(
            text, std::string(r.line) + "       Choose another value, or leave '" + r.option + "' at its default.\n"))
            << text;
        EXPECT_FALSE(has(text, "EXIT:")) << text;
        EXPECT_EQ(evaluations, 0);
        EXPECT_FALSE(sticky());
        EXPECT_TRUE(lockFree());
        // A continuous model ignores the option.
        ASSERT_EQ(VR_set_var_type(vc, 0, 0), 0);
        expectSolved();
    }
}

// A method value that no keyword names (the serial branch and bound's),
// set where the option check no longer runs, is refused by a row of its
// own: the scoped test row stands for it now that the method is built.
TEST_F(Capabilities, AHiddenMethodValueIsRefusedByItsRow)
{
    EXPECT_TRUE(vrnIsBuilt(VR_PARAM_MIP_METHOD, VRN_MIP_METHOD_SERIAL_BB));
    const VrnUnbuiltValue row{
        VR_PARAM_MIP_METHOD, VRN_MIP_METHOD_SERIAL_BB, VRN_MIP_METHOD_SERIAL_BB, "the method of this test", 0, 1};
    VrnUnbuiltForTest scoped(row);
    vc->opt.mip_method = VRN_MIP_METHOD_SERIAL_BB;
    take();
    EXPECT_EQ(vrnMipMethodOf(vc->opt), VRN_MIP_METHOD_SERIAL_BB);
    EXPECT_EQ(vrnRefuseUnbuiltForIntegerModel(vc), VR_RC_BAD_PARAMINPUT);
    EXPECT_EQ(take(),
              "ERROR: Option mip_method=4 is not available: the method of this test is not built yet.\n"
              "       Choose another value, or leave 'mip_method' at its default.\n");
    // A continuous model's check leaves the row out.
    EXPECT_EQ(vrnRefuseUnbuiltOptions(vc), 0);
    EXPECT_EQ(take(), "");
}

// The mixed-integer method matters only for a model with integer variables:
// a continuous model solves under every value.
TEST_F(Capabilities, AContinuousModelSolvesUnderEveryMixedIntegerMethod)
{
    for (const RefusedMethod &r : kRefusedMethods) {
        SCOPED_TRACE(r.method);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, r.method), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_RELAXABLE, r.relaxable), 0);
        expectSolved();
    }
}

TEST_F(Capabilities, TheTableAboveCoversBothEndsOfEveryRow)
{
    auto covered = [&](int32_t id, int32_t value) {
        for (const Refused &r : kRefused) {
            int rid = 0;
            EXPECT_EQ(VR_get_param_id(vc, r.option, &rid), 0);
            if (rid == id && r.value == value) return true;
        }
        for (const RefusedMethod &r : kRefusedMethods)
            if (id == VR_PARAM_MIP_METHOD && r.method == value) return true;
        for (const Refused &r : kRefusedForIntegerModels) {
            int rid = 0;
            EXPECT_EQ(VR_get_param_id(vc, r.option, &rid), 0);
            if (rid == id && r.value == value) return true;
        }
        return false;
    };
    for (const VrnUnbuiltValue &row : vrnUnbuiltValues()) {
        EXPECT_TRUE(covered(row.paramId, row.low)) << row.paramId << "=" << row.low;
        // An open range is covered by a large value.
        EXPECT_TRUE(covered(row.paramId, row.high == INT32_MAX ? 1000000 : row.high)) << row.paramId;
    }
}

TEST_F(Capabilities, DefaultsAndBuiltValuesStillSolve)
{
    expectSolved();
    struct Built {
        const char *option;
        int value;
    };
    const Built built[] = {
        {"algorithm", VR_ALG_BAR_DIRECT},
        {"algorithm", VR_ALG_BAR_CG},
        {"hessopt", VR_HESSOPT_EXACT},
        {"hessopt", VR_HESSOPT_PRODUCT_FINDIFF},
        {"hessopt", VR_HESSOPT_PRODUCT},
        {"hessopt", VR_HESSOPT_BFGS},
        {"hessopt", VR_HESSOPT_SR1},
        {"hessopt", VR_HESSOPT_LBFGS},
        {"bar_murule", VR_BAR_MURULE_QUALITY},
        {"bar_murule", VR_BAR_MURULE_QUALITYFC},
        {"bar_linsys", VR_BAR_LINSYS_COMPACT1},
        {"bar_linsys", VR_BAR_LINSYS_COMPACT2},
        {"bar_linsys", VR_BAR_LINSYS_ELIMINATE_INEQS},
        {"linsolver", VR_LINSOLVER_DENSEQR},
        {"linsolver", VR_LINSOLVER_MA27},
        {"linsolver", VR_LINSOLVER_MA57},
        {"linsolver", VR_LINSOLVER_HYBRID},
        {"linsolver", VR_LINSOLVER_MKLPARDISO},
        {"linsolver", VR_LINSOLVER_MA97},
        {"linsolver", VR_LINSOLVER_MA86},
        {"bar_penaltycons", VR_BAR_PENCONS_NONE},
        {"soc", VR_SOC_NO},
        {"soc", VR_SOC_YES},
        {"cg_precond", VR_CG_PRECOND_CHOL},
    };
    for (const Built &b : built) {
        SCOPED_TRACE(b.option);
        ASSERT_EQ(VR_reset_params_to_defaults(vc), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, b.option, b.value), 0);
        expectSolved();
    }
}

// An installed entry makes the values that name it usable.
void probeRun(VR_context *vc)
{
    vc->s.return_code = VR_RC_NEAR_OPT;
    vc->s.eval_state = VRN_STATE_DONE;
}
const VrnAlgorithmEntry kProbe{"probe", probeRun};

TEST_F(Capabilities, EveryAlgorithmWithAnEntrySolvesAndTheEntryRuns)
{
    for (const int alg : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG, VR_ALG_ACT_CG, VR_ALG_ACT_SQP}) {
        SCOPED_TRACE(alg);
        EXPECT_TRUE(vrnIsBuilt(VR_PARAM_ALGORITHM, alg));
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", alg), 0);
        expectSolved();
    }
    {
        const vrtest::AlgorithmGuard sqp(VR_ALG_ACT_SQP, &kProbe);
        EXPECT_EQ(VR_solve(vc), VR_RC_NEAR_OPT) << out.text;
    }
    // Rows without an entry do not move.
    const vrtest::AlgorithmGuard cg(VR_ALG_BAR_CG, &kProbe);
    EXPECT_TRUE(vrnIsBuilt(VR_PARAM_HESSOPT, VR_HESSOPT_PRODUCT));
    const VrnUnbuiltForTest unbuilt(kTestRow);
    EXPECT_FALSE(vrnIsBuilt(VR_PARAM_MULTISTART, VR_MULTISTART_YES));
}

// Without a Hessian routine the automatic Hessian option resolves onto a
// quasi-Newton approximation: the dense BFGS one for a small model and the
// limited-memory one for a large model; both solve it, and neither is
// reported as missing.
TEST_F(Capabilities, AnAutomaticHessianResolvesOntoABuiltApproximation)
{
    // min (x_0 + 2)^2 + sum over j > 0 of (x_j - 1)^2, no Hessian routine;
    // the user pointer carries n.
    const auto load = [](VR_context *c, int *n) {
        EXPECT_EQ(VR_add_vars(c, *n, nullptr), 0);
        VRCB *cb = nullptr;
        EXPECT_EQ(VR_add_eval_callback(
                      c, 1, 0, nullptr,
                      [](VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user) {
                          const int n = *static_cast<int *>(user);
                          double f = (req->x[0] + 2) * (req->x[0] + 2);
                          for (int j = 1; j < n; ++j) f += (req->x[j] - 1) * (req->x[j] - 1);
                          *res->obj = f;
                          return 0;
                      },
                      &cb),
                  0);
        EXPECT_EQ(VR_set_cb_user_params(c, cb, n), 0);
    };
    int nSmall = 2, nLarge = 1001;
    const char *warning = "which is not built yet;\n         the interior point goes on without second derivatives.\n";
    VR_context *small = make(&out);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(VR_set_int_param_by_name(small, "outlev", 1), 0);
    load(small, &nSmall);
    take();
    double obj = NAN;
    EXPECT_EQ(VR_solve(small), VR_RC_OPTIMAL) << out.text;
    ASSERT_EQ(VR_get_obj_value(small, &obj), 0);
    EXPECT_NEAR(obj, 0.0, 1e-8);
    EXPECT_EQ(small->hessopt_used, VR_HESSOPT_BFGS);
    EXPECT_FALSE(has(take(), warning));
    VR_free(&small);

    VR_context *large = make(&out);
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(VR_set_int_param_by_name(large, "outlev", 1), 0);
    load(large, &nLarge);
    take();
    EXPECT_EQ(VR_solve(large), VR_RC_OPTIMAL) << out.text;
    ASSERT_EQ(VR_get_obj_value(large, &obj), 0);
    EXPECT_NEAR(obj, 0.0, 1e-8);
    EXPECT_EQ(large->hessopt_used, VR_HESSOPT_LBFGS);
    EXPECT_FALSE(has(take(), warning));
    VR_free(&large);
}

}  // namespace

namespace {

// The scoped row of the tests counts as a missing method while it lives, in
// the continuous check and in the integer one, and no longer afterwards.
TEST_F(Capabilities, AScopedTestRowRefusesItsValuesOnlyWhileItLives)
{
    const VrnUnbuiltValue row{
        VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_VECTORLENGTH, VR_MIP_BRANCH_VECTORLENGTH, "the rule of this test", 0, 1};
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_VECTORLENGTH), 0);
    {
        VrnUnbuiltForTest scoped(row);
        EXPECT_FALSE(vrnIsBuilt(VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_VECTORLENGTH));
        EXPECT_TRUE(vrnIsBuilt(VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_LESSFRAC));
        take();
        expectSolved();  // an integer-only row leaves a continuous model alone
        ASSERT_EQ(VR_set_var_type(vc, 0, kIntegerVar), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP), 0);
        take();
        EXPECT_EQ(VR_solve(vc), VR_RC_BAD_PARAMINPUT);
        EXPECT_TRUE(has(take(),
                        "ERROR: Option mip_branchrule=5 (vectorlength) is not available: the rule of this "
                        "test is not built yet.\n"));
    }
    EXPECT_TRUE(vrnIsBuilt(VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_VECTORLENGTH));
}

}  // namespace
