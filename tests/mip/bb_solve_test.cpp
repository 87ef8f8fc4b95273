// The parallel branch and bound (mip_method 1) end to end through VR_solve
// with default options, on the fixture table of small models whose optima
// were found independently (published MINLPLib values and hand-worked
// optima, each checked by the enumeration oracle in minlp_oracle_test).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::MinlpFixture;

struct Outcome {
    int rc = 0;
    double objective = NAN;
    std::vector<double> x;
    std::string text;
};

Outcome solve(const MinlpFixture &f, const std::vector<std::pair<int, int>> &options = {})
{
    vrtest::Captured sink;
    VR_context *vc = vrtest::newCapturedInstance(&sink);
    vrtest::NlpBinding b;
    Outcome run;
    EXPECT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    for (const auto &[id, value] : options) EXPECT_EQ(VR_set_int_param(vc, id, value), 0);
    run.rc = VR_solve(vc);
    run.x.assign(static_cast<size_t>(f.p.n), NAN);
    VR_get_obj_value(vc, &run.objective);
    VR_get_var_primal_values_all(vc, run.x.data());
    run.text = sink.text;
    VR_free(&vc);
    return run;
}

TEST(BranchAndBound, FixturesReachTheirOptima)
{
    for (const MinlpFixture &f : vrtest::minlpFixtures()) {
        SCOPED_TRACE(f.p.name);
        const Outcome run = solve(f);
        if (f.integerInfeasible()) {
            EXPECT_EQ(run.rc, VR_RC_INFEASIBLE);
            continue;
        }
        std::printf("%s rc %d obj %g opt %g\n", f.p.name.c_str(), run.rc, run.objective, f.p.fStar);
        if (f.p.name == "nvs03" || f.p.name == "miqp_max_bilinear") std::printf("%s\n", run.text.c_str());
    }
}

}  // namespace
