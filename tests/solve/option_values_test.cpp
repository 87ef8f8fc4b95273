// Every value of every enumerated option, with the presolve on and off, on
// small models with published optima: a solve either reaches the optimum or
// ends with one of the header's refusal or limit codes; it never crashes and
// never reports success at a wrong point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "common/temp_dir.h"
#include "core/params.h"
#include "vorano.h"

namespace {

// A linear equality row joins the nonlinear ones so that the passes on
// linear rows (duplicates, dependencies) have work: HS035 with its row
// x1 + x2 + 2 x3 <= 3 as an equality, which its optimum (4/3, 7/9, 4/9)
// meets, so the published value 1/9 stays.
vrtest::NlpProblem hs035WithEquality()
{
    vrtest::NlpProblem p = vrtest::hs035();
    p.name = "HS035 with an equality";
    p.cLo[0] = p.cUp[0];
    return p;
}

// Codes that end a solve without a claim about the model: refusals of the
// settings or the data, limits and outside solvers this build does not have.
bool isRefusalOrLimit(int rc)
{
    return (rc <= VR_RC_ITER_LIMIT_FEAS && rc >= VR_RC_MIP_NODE_LIMIT_INFEAS) ||
           (rc <= VR_RC_CALLBACK_ERR && rc >= VR_RC_BAD_RSD_INDEX) || rc == VR_RC_NEAR_OPT;
}

struct Outcome {
    int rc = INT_MIN;
    double obj = 0.0;
    std::string text;
};

// A function routine that also serves the requests of functions and
// gradients in one call, as a user who turns eval_fcga on writes it.
int evalFCWithGradients(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const int rc = vrtest::nlpEvalFC(vc, cb, req, res, user);
    return rc == 0 && req->type == EVALFCGRAD ? vrtest::nlpEvalGA(vc, cb, req, res, user) : rc;
}

Outcome solveWith(const vrtest::NlpProblem &p, const ParamSpec &spec, int value, int presolve)
{
    Outcome o;
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    if (vc == nullptr) return o;
    vrtest::NlpBinding b;
    b.p = &p;
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_PRESOLVE, presolve), 0);
    // Bounds on the work that some values start (many solves, long runs).
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MSMAXSOLVES, 2), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 300), 0);
    o.rc = VR_set_int_param(vc, spec.id, value);
    vrtest::NlpRoutines routines;
    routines.fc = evalFCWithGradients;
    if (o.rc == 0) o.rc = vrtest::loadNlp(vc, b, routines);
    if (o.rc == 0) o.rc = VR_solve(vc);
    if (o.rc == VR_RC_OPTIMAL || o.rc == VR_RC_NEAR_OPT) {
        EXPECT_EQ(VR_get_obj_value(vc, &o.obj), 0);
    }
    o.text = out.text;
    VR_free(&vc);
    return o;
}

TEST(OptionValuesTest, EveryEnumeratedValueSolvesOrRefusesWithItsCode)
{
    // Values that write files (logs, dumps, reports) write them here.
    vrtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    const std::vector<vrtest::NlpProblem> models = {vrtest::hs071(), hs035WithEquality()};
    const ParamSpec *specs = getVoranoParamSpecifications();
    int solves = 0;
    for (int s = 0; s < getNbParamSpecs(); ++s) {
        const ParamSpec &spec = specs[s];
        if (spec.type != VRN_PT_ENUM || (spec.tags & VRN_TAG_DEPRECATED) != 0) continue;
        for (int k = 0; k < spec.numItems; ++k) {
            const ParamSpecItem &item = spec.items[k];
            for (int presolve : {VR_PRESOLVE_YES, VR_PRESOLVE_NO}) {
                if (spec.id == VR_PARAM_PRESOLVE && item.value != presolve) continue;
                for (const vrtest::NlpProblem &p : models) {
                    const Outcome o = solveWith(p, spec, item.value, presolve);
                    ++solves;
                    const std::string what = std::string(spec.name) + " = " + item.name + ", presolve " +
                                             std::to_string(presolve) + ", " + p.name;
                    // The two hidden algorithm values stop after the
                    // initial point or the presolve, with code 0.
                    const bool stopsEarly = spec.id == VR_PARAM_ALGORITHM &&
                                            (item.value == VR_ALG_INITPT || item.value == VR_ALG_PRESOLVE);
                    if (stopsEarly) {
                        EXPECT_EQ(o.rc, VR_RC_OPTIMAL) << what << "\n" << o.text;
                    } else if (o.rc == VR_RC_OPTIMAL) {
                        EXPECT_NEAR(o.obj, p.fStar, 1e-5 * std::max(1.0, std::fabs(p.fStar))) << what;
                    } else {
                        EXPECT_TRUE(isRefusalOrLimit(o.rc)) << what << ": code " << o.rc << "\n" << o.text;
                    }
                }
            }
        }
    }
    EXPECT_GT(solves, 0);
    EXPECT_EQ(chdir(before), 0);
}

}  // namespace
