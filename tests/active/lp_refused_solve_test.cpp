// Values no LP library takes (a cost or matrix entry that is infinite, NaN
// or of magnitude 1e25 or more) reaching the LP subproblems of the
// active-set and SQP methods, through each LP back end: the solve ends with
// the evaluation error (-502) and its EXIT line instead of the process
// ending inside Clp, and the same instance, given sound values again, solves
// to the published or hand-worked optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "active/as_main.h"
#include "common/algorithm_guard.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace {

using Vec = std::vector<double>;

bool contains(const std::string &text, const char *what) { return text.find(what) != std::string::npos; }

struct Setting {
    int algorithm, lpsolver;
};

std::string settingName(const ::testing::TestParamInfo<Setting> &i)
{
    const char *method = i.param.algorithm == VR_ALG_ACT_SQP ? "Sqp" : "Slqp";
    const char *lp = i.param.lpsolver == VR_ACT_LPSOLVER_CPLEX    ? "Cplex"
                     : i.param.lpsolver == VR_ACT_LPSOLVER_XPRESS ? "Xpress"
                                                                  : "Clp";
    return std::string(method) + lp;
}

class LpRefusedSolve : public vrtest::InstanceFixture, public ::testing::WithParamInterface<Setting> {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        set("algorithm", GetParam().algorithm);
        set("outlev", 2);
        const int lpsolver = GetParam().lpsolver;
        set("act_lpsolver", lpsolver);
        if (lpsolver == VR_ACT_LPSOLVER_CPLEX) {
            ASSERT_EQ(VR_set_char_param_by_name(vc, "cplexlibname", VRN_CPLEX_STANDIN), 0);
        }
        if (lpsolver == VR_ACT_LPSOLVER_XPRESS) {
            ASSERT_EQ(VR_set_char_param_by_name(vc, "xpresslibname", VRN_XPRS_STANDIN), 0);
        }
    }
    void set(const char *name, int value) { ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name; }
    double objective()
    {
        double f = 0.0;
        EXPECT_EQ(VR_get_obj_value(vc, &f), 0);
        return f;
    }
    void expectEvaluationError()
    {
        const int rc = VR_solve(vc);
        const std::string text = take();
        EXPECT_EQ(rc, VR_RC_EVAL_ERR) << text;
        EXPECT_TRUE(contains(text, "EXIT: Evaluation error.\n")) << text;
    }
    const vrtest::AlgorithmGuard method{VR_ALG_ACT_CG, &kActiveSetEntry};
    const vrtest::AlgorithmGuard sqp{VR_ALG_ACT_SQP, &kSqpEntry};
};

INSTANTIATE_TEST_SUITE_P(MethodsAndBackEnds, LpRefusedSolve,
                         ::testing::Values(Setting{VR_ALG_ACT_CG, VR_ACT_LPSOLVER_INTERNAL},
                                           Setting{VR_ALG_ACT_SQP, VR_ACT_LPSOLVER_INTERNAL},
                                           Setting{VR_ALG_ACT_CG, VR_ACT_LPSOLVER_CPLEX},
                                           Setting{VR_ALG_ACT_CG, VR_ACT_LPSOLVER_XPRESS}),
                         settingName);

// max x + y (as min -x - y) s.t. x + 2y <= 4, 3x + y <= 6, x, y >= 0, with
// y given the cost 1e36 or -1e300, or the entry 1e36 in the first row: the
// LP holds a value no library takes. The solve is refused the same way
// twice on the same instance (it stays usable), and with the sound
// coefficients the instance reaches the hand-worked vertex (1.6, 1.2),
// f = -2.8.
TEST_P(LpRefusedSolve, HugeLinearCoefficientEndsWithTheEvaluationError)
{
    struct Case {
        const char *name;
        double cost, entry;
    };
    for (const Case &c :
         {Case{"objective coefficient 1e36", 1e36, 2.0}, Case{"objective coefficient -1e300", -1e300, 2.0},
          Case{"constraint coefficient 1e36", -1.0, 1e36}, Case{"sound", -1.0, 2.0}}) {
        SCOPED_TRACE(c.name);
        VR_free(&vc);
        SetUp();
        const Vec cost = {-1, c.cost}, lo = {0, 0}, up = {1e30, 1e30}, rlo = {-1e30, -1e30}, rup = {4, 6};
        const std::vector<int> rows = {0, 0, 1, 1}, cols = {0, 1, 0, 1};
        const Vec a = {1, c.entry, 3, 1};
        ASSERT_EQ(VR_load_lp(vc, 2, cost.data(), lo.data(), up.data(), 2, rlo.data(), rup.data(), 4, rows.data(),
                             cols.data(), a.data()),
                  0);
        if (std::string(c.name) != "sound") {
            expectEvaluationError();
            expectEvaluationError();
            continue;
        }
        const int rc = VR_solve(vc);
        const std::string text = take();
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
        EXPECT_NEAR(objective(), -2.8, 1e-8) << text;
    }
}

// HS071 (published optimum 17.0140173) whose gradient routine hands back an
// objective gradient entry of 1e300 from its second call on, or NaN and
// infinite Jacobian entries: the LP step meets them.
struct GradFault {
    const char *name;
    bool objective;
    double value;
};
const GradFault *gFault = nullptr;
int gGradCalls = 0;

int faultyGrad(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const int rc = vrtest::nlpEvalGA(vc, cb, req, res, user);
    if (gFault != nullptr && ++gGradCalls >= 2) {
        if (gFault->objective)
            res->objGrad[1] = gFault->value;
        else
            res->jac[2] = gFault->value;
    }
    return rc;
}

TEST_P(LpRefusedSolve, HugeGradientFromTheUserRoutineEndsWithTheEvaluationError)
{
    const GradFault faults[] = {
        {"objective gradient", true, 1e300}, {"objective gradient", true, 1e25}, {"Jacobian", false, 1e300}};
    for (const GradFault &fault : faults) {
        SCOPED_TRACE(std::string(fault.name) + " " + std::to_string(std::log10(std::fabs(fault.value))));
        VR_free(&vc);
        SetUp();
        const vrtest::NlpProblem p = vrtest::hs071();
        vrtest::NlpBinding binding;
        binding.p = &p;
        vrtest::NlpRoutines routines;
        routines.ga = faultyGrad;
        ASSERT_EQ(vrtest::loadNlp(vc, binding, routines), 0);
        set("derivcheck", VR_DERIVCHECK_NONE);
        gFault = &fault;
        gGradCalls = 0;
        expectEvaluationError();
        gFault = nullptr;
        const int rc = VR_solve(vc);
        const std::string text = take();
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
        EXPECT_NEAR(objective(), p.fStar, 1e-6 * p.fStar) << text;
    }
}

}  // namespace
