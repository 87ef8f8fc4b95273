// An "infeasible" end on a program with complementarity pairs must be a
// point where no nearby point lowers the violation. The fixture is a small
// random program built around a known feasible point: two free variables x
// in [-3, 3]^2 and four pair members v_r = g_r(x) >= 0, each g_r linear or
// with an x0^2 term, pairs (v0, v1) and (v2, v3). With v eliminated, the
// violation of x is
//   phi(x) = sum_k [neg(g_2k) + neg(g_2k+1) + max(0, min(g_2k, g_2k+1))],
// the least l1 residual of the rows over complementary v >= 0. Every pair
// branch (one member of each pair at zero) is two equations in two unknowns;
// enumerating them by Newton from a grid over the box finds only the
// point the program is built around, so every other end is either a local
// minimiser of phi (an honest local claim) or a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "vorano.h"

namespace {

struct PairRow {
    double a0, a1, q, rhs;  // g(x) = a0 x0 + a1 x1 + q x0^2 - rhs
};

const PairRow kRows[4] = {
    {0.23744386216455471, -0.45074374082659163, 0.11992942140622986, -0.057292846470680614},
    {-0.26717049301587603, 0.4193031311335742, 0.80028485385804826, 2.2142742655579051},
    {-0.45044207002627956, -0.030830248411834904, 0.07007506329646751, 1.0287118533327984},
    {0.78689520152095271, 0.68555909695801054, 0.0, -1.994994150369418},
};
const double kLin[2] = {-0.73004708997917622, 1.1487235871514687};
const double kQuad[2] = {1.4839492673566723, 0.97405119682579666};
// The point the rows were built around: g_0 = g_2 = 0 there, g_1, g_3 > 0.
const double kFeasible[2] = {-1.7885815280494168, 0.036078646183997698};

double g(int r, const double *x)
{
    const PairRow &R = kRows[r];
    return R.a0 * x[0] + R.a1 * x[1] + R.q * x[0] * x[0] - R.rhs;
}

double violation(const double *x)
{
    double t = 0.0;
    for (int k = 0; k < 2; ++k) {
        const double a = g(2 * k, x), b = g(2 * k + 1, x);
        t += std::max(0.0, -a) + std::max(0.0, -b) + std::max(0.0, std::min(a, b));
    }
    for (int i = 0; i < 2; ++i) t += std::max(0.0, std::fabs(x[i]) - 3.0);
    return t;
}

// The least violation on the circle of radius r around x.
double circleMin(const double *x, double r)
{
    double best = HUGE_VAL;
    for (int k = 0; k < 4000; ++k) {
        const double t = 2.0 * M_PI * k / 4000.0;
        const double y[2] = {x[0] + r * std::cos(t), x[1] + r * std::sin(t)};
        best = std::min(best, violation(y));
    }
    return best;
}

class MpecInfeasibleClaim : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 0}, {"out_hints", 0}};
    }
    void load()
    {
        addVars(6);
        addCons(4);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(VR_set_var_lobnd(vc, i, -3.0), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, i, 3.0), 0);
            ASSERT_EQ(VR_add_obj_linear_term(vc, i, kLin[i]), 0);
            ASSERT_EQ(VR_add_obj_quadratic_term(vc, i, i, kQuad[i]), 0);
        }
        for (int r = 0; r < 4; ++r) {
            const int v = 2 + r;
            ASSERT_EQ(VR_set_var_lobnd(vc, v, 0.0), 0);
            ASSERT_EQ(VR_add_con_linear_term(vc, r, v, -1.0), 0);
            ASSERT_EQ(VR_add_con_linear_term(vc, r, 0, kRows[r].a0), 0);
            ASSERT_EQ(VR_add_con_linear_term(vc, r, 1, kRows[r].a1), 0);
            if (kRows[r].q != 0.0) {
                ASSERT_EQ(VR_add_con_quadratic_term(vc, r, 0, 0, kRows[r].q), 0);
            }
            ASSERT_EQ(VR_set_con_eqbnd(vc, r, kRows[r].rhs), 0);
        }
        const int first[2] = {2, 4}, second[2] = {3, 5}, types[2] = {VR_CCTYPE_VAR, VR_CCTYPE_VAR};
        ASSERT_EQ(VR_set_compcons(vc, 2, types, first, second), 0);
    }
    // The program on a new instance under the algorithm and presolve.
    void loadFresh(int algorithm, int presolve)
    {
        VR_free(&vc);
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, algorithm), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_PRESOLVE, presolve), 0);
        load();
    }
};

TEST(MpecInfeasibleClaimFixture, TheBuiltPointIsFeasibleAndItsNeighbourhoodIsNot)
{
    // The fixture's own check: the built point has violation 0 and rows
    // that pick the branch (v0 = v2 = 0); a point 0.1 away does not.
    EXPECT_LE(violation(kFeasible), 1e-15);
    EXPECT_GT(g(1, kFeasible), 0.1);
    EXPECT_GT(g(3, kFeasible), 0.1);
    EXPECT_GT(circleMin(kFeasible, 0.1), 1e-3);
}

// Under every algorithm, with presolve on and off: either the built point
// (the only feasible point of the box) with its objective, or an
// infeasible code at a local minimiser of the violation. The CG interior
// point used to end -200 at x = (-1.747, -0.905), where the pairs were
// 0.316 apart and the violation falls by 2.4e-3 within 1e-3.
TEST_F(MpecInfeasibleClaim, AnInfeasibleEndIsALocalMinimiserOfTheViolation)
{
    const double fStar = kLin[0] * kFeasible[0] + kLin[1] * kFeasible[1] + kQuad[0] * kFeasible[0] * kFeasible[0] +
                         kQuad[1] * kFeasible[1] * kFeasible[1];
    for (const int algorithm : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG, VR_ALG_ACT_CG, VR_ALG_ACT_SQP})
        for (const int presolve : {VR_PRESOLVE_NO, VR_PRESOLVE_YES}) {
            loadFresh(algorithm, presolve);
            const int rc = VR_solve(vc);
            int status = 0;
            double obj = NAN;
            std::vector<double> x(6), lambda(10);
            VR_get_solution(vc, &status, &obj, x.data(), lambda.data());
            const std::string label = "algorithm " + std::to_string(algorithm) + " presolve " +
                                      std::to_string(presolve) + " rc " + std::to_string(rc) + " x " +
                                      std::to_string(x[0]) + " " + std::to_string(x[1]);
            if (rc == VR_RC_OPTIMAL) {
                EXPECT_NEAR(x[0], kFeasible[0], 1e-6) << label;
                EXPECT_NEAR(x[1], kFeasible[1], 1e-6) << label;
                EXPECT_NEAR(obj, fStar, 1e-6) << label;
                continue;
            }
            ASSERT_TRUE(rc == VR_RC_INFEASIBLE || rc == VR_RC_INFEAS_XTOL || rc == VR_RC_INFEAS_NO_IMPROVE) << label;
            const double here = violation(x.data());
            EXPECT_GT(here, 1e-4) << label;
            for (const double r : {1e-3, 1e-2, 0.1})
                EXPECT_GE(circleMin(x.data(), r), here) << label << " radius " << r;
        }
}

// The direct interior point reaches the built point with presolve on and
// off: the restarts that follow its restoration's end are left as they are.
TEST_F(MpecInfeasibleClaim, TheDirectInteriorPointFindsTheFeasiblePoint)
{
    for (const int presolve : {VR_PRESOLVE_NO, VR_PRESOLVE_YES}) {
        loadFresh(VR_ALG_BAR_DIRECT, presolve);
        ASSERT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << "presolve " << presolve;
        std::vector<double> x(6);
        ASSERT_EQ(VR_get_var_primal_values_all(vc, x.data()), 0);
        EXPECT_NEAR(x[0], kFeasible[0], 1e-6);
        EXPECT_NEAR(x[1], kFeasible[1], 1e-6);
    }
}

}  // namespace
