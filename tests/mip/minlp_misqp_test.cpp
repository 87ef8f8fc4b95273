// The mixed-integer solve through VR_solve with mip_method MISQP on every
// model of the fixture table: an integer-feasible point (within
// mip_integer_tol and feastol) whose objective is never better than the
// known optimum and is the one reported, or an infeasibility code on the
// integer-infeasible model. Skipped while the entry refuses integer models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mip/support/minlp_fixtures.h"

namespace {

using vrtest::MinlpFixture;

int quiet(const char *, void *) { return 0; }

std::vector<std::string> fixtureNames()
{
    std::vector<std::string> names;
    for (const MinlpFixture &f : vrtest::minlpFixtures()) names.push_back(f.p.name);
    return names;
}

bool infeasibleCode(int rc)
{
    return rc == VR_RC_MIP_EXH_INFEAS || (rc <= VR_RC_INFEASIBLE && rc >= VR_RC_INFEAS_NO_IMPROVE);
}

// Codes that come with a feasible point: optimal, feasible short of the
// accuracy, or a limit reached with a feasible point.
bool feasibleCode(int rc)
{
    return rc == VR_RC_OPTIMAL || (rc <= VR_RC_NEAR_OPT && rc > VR_RC_INFEASIBLE) ||
           (rc <= VR_RC_MIP_EXH_FEAS && rc >= VR_RC_MIP_NODE_LIMIT_FEAS);
}

class MisqpOnFixtures : public ::testing::TestWithParam<std::string> {};

TEST_P(MisqpOnFixtures, IntegerFeasibleAndNeverBetterThanTheOptimum)
{
    const MinlpFixture &f = vrtest::minlpFixture(GetParam());
    ASSERT_TRUE(f.p.f);
    VR_context *vc = nullptr;
    ASSERT_EQ(VR_new(&vc), 0);
    VR_set_puts_callback(vc, quiet, nullptr);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP), 0);
    vrtest::NlpBinding b;
    ASSERT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    const int rc = VR_solve(vc);
    if (rc == VR_RC_BAD_PARAMINPUT) {
        VR_free(&vc);
        GTEST_SKIP() << "the mixed-integer entry refuses the model (" << rc << ")";
    }
    if (f.integerInfeasible()) {
        EXPECT_TRUE(infeasibleCode(rc)) << rc;
        VR_free(&vc);
        return;
    }
    // The method is a local heuristic: on these it ends without an integer
    // point today, which it must then say (and claim no incumbent).
    const bool knownMiss = GetParam() == "nvs03" || GetParam() == "milp_min_facility";
    if (knownMiss && !feasibleCode(rc)) {
        EXPECT_TRUE(infeasibleCode(rc)) << rc;
        EXPECT_EQ(VRN_get_mip_incumbent_x(vc, std::vector<double>(static_cast<size_t>(f.p.n)).data()), 0);
        VR_free(&vc);
        return;
    }
    EXPECT_TRUE(feasibleCode(rc)) << "rc " << rc;
    double intTol = 0.0, feasTol = 0.0, reported = NAN;
    ASSERT_EQ(VR_get_double_param_by_name(vc, "mip_integer_tol", &intTol), 0);
    ASSERT_EQ(VR_get_double_param_by_name(vc, "feastol", &feasTol), 0);
    std::vector<double> x(static_cast<size_t>(f.p.n), NAN);
    ASSERT_EQ(VR_get_var_primal_values_all(vc, x.data()), 0);
    ASSERT_EQ(VR_get_obj_value(vc, &reported), 0);
    VR_free(&vc);
    const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, x);
    EXPECT_LE(c.integrality, intTol);
    EXPECT_LE(c.violation, feasTol);
    const double slack = 1e-6 * std::max(1.0, std::fabs(f.p.fStar));
    EXPECT_GE((f.maximize ? -1.0 : 1.0) * (c.objective - f.p.fStar), -slack) << "better than the optimum";
    EXPECT_NEAR(reported, c.objective, 1e-6 * std::max(1.0, std::fabs(c.objective)));
}

INSTANTIATE_TEST_SUITE_P(Table, MisqpOnFixtures, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
