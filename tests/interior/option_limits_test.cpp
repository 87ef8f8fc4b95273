// Counts taken from options at the largest value they accept: the limits
// and counts that the solve derives from them (work sizes, filter entries,
// iteration and evaluation budgets) must not overflow, so HS071 still
// reaches its published optimum.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace {

using vrtest::NlpBinding;
using vrtest::NlpProblem;

struct Setting {
    int id;
    int value;
};

struct Case {
    const char *name;
    std::vector<Setting> settings;
};

class OptionLimits : public vrtest::InstanceFixture {};

TEST_F(OptionLimits, LargestCountsStillSolveHs071)
{
    const NlpProblem p = vrtest::hs071();
    const Case cases[] = {
        // The filter holds an entry per allowed iteration, capped.
        {"maxit, filter, adaptive barrier",
         {{VR_PARAM_MAXIT, INT_MAX},
          {VR_PARAM_BAR_GLOBALIZE, VR_BAR_GLOBALIZE_FILTER},
          {VR_PARAM_BAR_MURULE, VR_BAR_MURULE_ADAPTIVE}}},
        {"maxit, automatic rules", {{VR_PARAM_MAXIT, INT_MAX}}},
        {"maxfevals", {{VR_PARAM_MAXFEVALS, INT_MAX}}},
        {"xtol_iters", {{VR_PARAM_XTOL_ITERS, INT_MAX}}},
        {"restarts", {{VR_PARAM_RESTARTS, INT_MAX}, {VR_PARAM_RESTARTS_MAXIT, INT_MAX}}},
        {"correctors and refactorisations",
         {{VR_PARAM_BAR_MAXCORRECTORS, INT_MAX}, {VR_PARAM_BAR_MAXREFACTOR, INT_MAX}}},
        {"direct interval and CG iterations", {{VR_PARAM_BAR_DIRECTINTERVAL, INT_MAX}, {VR_PARAM_CG_MAXIT, INT_MAX}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VR_free(&vc);
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
        for (const Setting &s : c.settings) ASSERT_EQ(VR_set_int_param(vc, s.id, s.value), 0) << s.id;
        NlpBinding b;
        b.p = &p;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << take();
        double obj = NAN;
        ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
        EXPECT_NEAR(obj, p.fStar, 1e-6 * p.fStar);
    }
}

}  // namespace
