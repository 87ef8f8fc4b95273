// Feasible problems must not end with an infeasibility code. Small SOCPs
// whose optimum sits at the apex of their cone, under the four algorithms
// with presolve on and off, the cones kept as cones and written as
// quadratic rows (the form the CG interior point always uses): each ends
// optimal at its hand-worked optimum, feasible to 1e-6.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "vorano.h"

namespace {

struct ApexSocp {
    const char *name;
    double b0, b1;  // |(x0 + b0, x1 + b1)| <= t
    double c0, c1;  // objective t + c0 x0 + c1 x1
    double fStar;   // hand-worked
    double x0, x1;  // the apex
};

// t + c.x >= t - |c| |x - apex| + c.apex >= (1 - |c|) t + c.apex with
// |c| = 1/2, so the apex (t = 0) is the unique minimiser.
const ApexSocp kApexModels[] = {
    {"apex at the origin", 0.0, 0.0, -0.5, 0.0, 0.0, 0.0, 0.0},
    {"apex off the origin", -1.0, 2.0, 0.0, 0.5, -1.0, 1.0, -2.0},
};

class SocpApex : public vrtest::InstanceFixture {
protected:
    void fresh(int algorithm, int presolve, int conic)
    {
        VR_free(&vc);
        out.text.clear();
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, algorithm), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_PRESOLVE, presolve), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_BAR_CONIC_ENABLE, conic), 0);
    }
    // Variables x0, x1, t in [-5, 5]; one row |(x0 + b0, x1 + b1)| - t <= 0.
    void load(const ApexSocp &s)
    {
        addVars(3);
        addCons(1);
        for (int j = 0; j < 3; ++j) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, -5.0), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, 5.0), 0);
        }
        const int coords[2] = {0, 1}, vars[2] = {0, 1};
        const double coefs[2] = {1.0, 1.0}, consts[2] = {s.b0, s.b1};
        ASSERT_EQ(VR_add_con_L2norm(vc, 0, 2, 2, coords, vars, coefs, consts), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, 0, 2, -1.0), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 0.0), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, 2, 1.0), 0);
        if (s.c0 != 0.0) {
            ASSERT_EQ(VR_add_obj_linear_term(vc, 0, s.c0), 0);
        }
        if (s.c1 != 0.0) {
            ASSERT_EQ(VR_add_obj_linear_term(vc, 1, s.c1), 0);
        }
    }
};

TEST_F(SocpApex, OptimalAndFeasibleAtTheApexUnderEveryForm)
{
    for (const ApexSocp &s : kApexModels)
        for (int alg : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG, VR_ALG_ACT_CG, VR_ALG_ACT_SQP})
            for (int presolve : {VR_PRESOLVE_NO, VR_PRESOLVE_YES})
                for (int conic : {VR_BAR_CONIC_ENABLE_SOC, VR_BAR_CONIC_ENABLE_NONE}) {
                    SCOPED_TRACE(std::string(s.name) + " algorithm " + std::to_string(alg) + " presolve " +
                                 std::to_string(presolve) + " conic " + std::to_string(conic));
                    fresh(alg, presolve, conic);
                    load(s);
                    const int rc = VR_solve(vc);
                    int status = 0;
                    double f = NAN, feas = NAN;
                    std::vector<double> x(3, NAN);
                    ASSERT_EQ(VR_get_solution(vc, &status, &f, x.data(), nullptr), 0);
                    ASSERT_EQ(VR_get_abs_feas_error(vc, &feas), 0);
                    EXPECT_EQ(rc, VR_RC_OPTIMAL);
                    EXPECT_LE(feas, 1e-6);
                    EXPECT_NEAR(f, s.fStar, 1e-5);
                    EXPECT_NEAR(x[0], s.x0, 1e-4);
                    EXPECT_NEAR(x[1], s.x1, 1e-4);
                }
}

}  // namespace
