// The optimality claim of the CG interior point against a published optimum:
// HS015 has two active constraints with multipliers 700 and 1751 at
// (0.5, 2), and the least-squares multipliers the test may choose after a
// composite step are not tied to the slacks. A point still on the central
// path of a large barrier parameter, 1e-5 from its bounds, must not pass
// as optimal there (it did, with f 3.4e-5 relative above the optimum).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace {

using vrtest::kNlpInf;
using vrtest::NlpProblem;

// HS015: min 100 (x2 - x1^2)^2 + (1 - x1)^2 over x1 x2 >= 1,
// x1 + x2^2 >= 0, x1 <= 0.5, start (-2, 1); optimum 306.5 at (0.5, 2)
// (Hock and Schittkowski, 1981).
NlpProblem hs015()
{
    NlpProblem p;
    p.name = "HS015";
    p.n = 2;
    p.m = 2;
    p.xLo = {-kNlpInf, -kNlpInf};
    p.xUp = {0.5, kNlpInf};
    p.cLo = {1, 0};
    p.cUp = {kNlpInf, kNlpInf};
    p.x0 = {-2, 1};
    p.fStar = 306.5;
    vrtest::denseJacobian(p);
    vrtest::denseHessian(p);
    p.f = [](const double *x) {
        const double a = x[1] - x[0] * x[0];
        return 100 * a * a + (1 - x[0]) * (1 - x[0]);
    };
    p.c = [](const double *x, double *c) {
        c[0] = x[0] * x[1];
        c[1] = x[0] + x[1] * x[1];
    };
    p.grad = [](const double *x, double *g) {
        const double a = x[1] - x[0] * x[0];
        g[0] = -400 * x[0] * a - 2 * (1 - x[0]);
        g[1] = 200 * a;
    };
    p.jac = [](const double *x, double *J) {
        J[0] = x[1];
        J[1] = x[0];
        J[2] = 1;
        J[3] = 2 * x[1];
    };
    p.hess = [](const double *x, double s, const double *l, double *h) {
        h[0] = s * (-400 * (x[1] - x[0] * x[0]) + 800 * x[0] * x[0] + 2);
        h[1] = -400 * s * x[0] + l[0];
        h[2] = 200 * s + 2 * l[1];
    };
    return p;
}

class CgStopAccuracy : public vrtest::InstanceFixture {};

// Both interior-point algorithms, presolve on and off: optimal, f within
// 1e-6 relative and x within 1e-5 of the published optimum.
TEST_F(CgStopAccuracy, Hs015ReachesItsPublishedOptimum)
{
    const NlpProblem p = hs015();
    for (int alg : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG})
        for (int presolve : {VR_PRESOLVE_NO, VR_PRESOLVE_YES}) {
            SCOPED_TRACE("algorithm " + std::to_string(alg) + " presolve " + std::to_string(presolve));
            VR_free(&vc);
            vc = make(&out);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
            ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, alg), 0);
            ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_PRESOLVE, presolve), 0);
            vrtest::NlpBinding b;
            b.p = &p;
            ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
            const int rc = VR_solve(vc);
            int status = 0;
            double f = NAN;
            std::vector<double> x(2, NAN);
            ASSERT_EQ(VR_get_solution(vc, &status, &f, x.data(), nullptr), 0);
            EXPECT_EQ(rc, VR_RC_OPTIMAL);
            EXPECT_LT(std::fabs(f - p.fStar), 1e-6 * p.fStar);
            EXPECT_NEAR(x[0], 0.5, 1e-5);
            EXPECT_NEAR(x[1], 2.0, 1e-5);
        }
}

}  // namespace
