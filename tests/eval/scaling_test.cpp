// Scale factors of rows, the objective and variables, the transforms and
// their round trip.
#include <cmath>
#include <string>
#include <vector>

#include "eval/scaling.h"
#include "solve/solve_fixture.h"

namespace {

// Checks how scale factors are chosen and how they are applied to a problem and taken off again.
// The tests on this fixture pass small arrays to computeScalingMatrix and compare the factors,
// which come back as one per row followed by the objective's, and the printed report.
// ScaledProblem builds on it with a complete two-variable problem that scaleAll and unscaleAll
// transform in place. The tests lend the instance pointers to their own arrays, so TearDown has to
// free the two allocated variable arrays and clear the borrowed pointers before the base class
// releases the instance.
class Scaling : public SolveTest {
protected:
    void TearDown() override
    {
        // Factors this code allocated belong to the instance.
        vrn_free_double(&vc->pre_var_scale);
        vrn_free_double(&vc->pre_var_scale_b);
        // From here on the pointers are only borrowed from test locals or fixture members, so they
        // are cleared and not freed.
        vc->pre_var_lobnds = vc->pre_var_upbnds = nullptr;
        vc->pre_jac_index_vars = nullptr;
        vc->pre_hess_index_vars1 = vc->pre_hess_index_vars2 = nullptr;
        vc->pre_con_user_scale = nullptr;
        vc->scaling_work = nullptr;
        SolveTest::TearDown();
    }
};

// Each row holds one Jacobian entry of the given magnitude.
TEST_F(Scaling, RowAndObjectiveFactors)
{
    struct Case {
        double largest, factor;
    };
    // The factor is 100 / largest magnitude once that exceeds 100, and 1 otherwise: 1000 gives 0.1
    // and -400 gives 0.25. For 1e12 the quotient 1e-10 is raised to the floor of 1e-8. The value
    // 100 itself is still left alone.
    const Case cases[] = {
        {1000.0, 0.1}, {50.0, 1.0}, {1e12, 1e-8}, {100.0, 1.0}, {-400.0, 0.25}, {1e-20, 1.0},
    };
    const int32_t m = sizeof cases / sizeof cases[0];
    std::vector<double> vals;
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < m; ++i) {
        vals.push_back(cases[i].largest);
        rows.push_back(i);
        vals.push_back(cases[i].largest / 7);  // smaller entries do not count
        rows.push_back(i);
    }
    // Sized for m rows, the empty row and the objective. The -1 is no possible factor, so a slot
    // that was never written shows up.
    std::vector<double> f(m + 2, -1.0);  // one row more without any entry
    const double grad[] = {0.0, -2e4, 3.0};
    vc->opt.scale = VRN_SCALE_USER_INTERNAL;
    computeScalingMatrix(vc, f.data(), m + 1, vals.size(), vals.data(), rows.data(), 0.0, 3, grad, nullptr);
    for (int32_t i = 0; i < m; ++i) EXPECT_NEAR(f[i], cases[i].factor, cases[i].factor * 1e-15) << cases[i].largest;
    EXPECT_EQ(f[m], 1.0);              // no nonzero
    EXPECT_DOUBLE_EQ(f[m + 1], 5e-3);  // 100 / 2e4

    const double zero[] = {0.0, 0.0};
    // With no rows the objective's factor moves to slot 0, since it follows the last row.
    computeScalingMatrix(vc, f.data(), 0, 0, nullptr, nullptr, 0.0, 2, zero, nullptr);
    EXPECT_EQ(f[0], 1.0);  // an all-zero gradient leaves the objective alone
}

TEST_F(Scaling, UserFactorsByMode)
{
    // Both rows would get the internal factor 100 / 1000 = 0.1, and so would the objective from
    // its gradient. Any other value in the table below comes from the user or from a disabled
    // internal scaling.
    const double vals[] = {1000.0, 1000.0};
    const int32_t rows[] = {0, 1};
    const double user[] = {4.0, 1e-20};  // the second is too small to count
    const double grad[] = {1000.0};
    struct Case {
        int32_t mode, hessopt, objGiven;
        double c0, c1, obj;
    };
    // Row 1 shows the fallback for an unusable user factor: 0.1 where internal scaling is on, 1
    // under VRN_SCALE_USER_NONE. The objective's user factor 2 counts only when obj_scaling_given
    // is set.
    const Case cases[] = {
        {VRN_SCALE_USER_INTERNAL, 1, 1, 4.0, 0.1, 2.0},
        {VRN_SCALE_INTERNAL, 1, 1, 0.1, 0.1, 0.1},   // the user's factors do not count
        {VRN_SCALE_USER_NONE, 1, 1, 4.0, 1.0, 2.0},
        {VRN_SCALE_USER_NONE, 1, 0, 4.0, 1.0, 1.0},
        {VRN_SCALE_USER_INTERNAL, 7, 1, 4.0, 0.1, 1.0},  // Gauss-Newton: objective factor 1
    };
    for (const Case &c : cases) {
        vc->opt.scale = c.mode;
        vc->hessopt_used = c.hessopt;
        vc->obj_scaling_given = c.objGiven;
        double f[3] = {-1, -1, -1};
        computeScalingMatrix(vc, f, 2, 2, vals, rows, 2.0, 1, grad, user);
        EXPECT_DOUBLE_EQ(f[0], c.c0) << c.mode;
        EXPECT_DOUBLE_EQ(f[1], c.c1) << c.mode;
        EXPECT_DOUBLE_EQ(f[2], c.obj) << c.mode << " " << c.hessopt;
    }
    // Mode 0 touches nothing.
    vc->opt.scale = VRN_SCALE_NONE;
    double f[3] = {-1, -1, -1};
    computeScalingMatrix(vc, f, 2, 2, vals, rows, 2.0, 1, grad, user);
    EXPECT_EQ(f[0], -1.0);
    // None of the calls in this test may have printed anything.
    EXPECT_EQ(take(), "");
}

TEST_F(Scaling, VariableFactorsFromBounds)
{
    struct Case {
        double lo, up, factor, scaledLo, scaledUp;
    };
    const Case cases[] = {
        {5000, 6000, 5000, 1, 1.2},
        {-3e7, -2e7, 1e6, -30, -20},  // clamped from 2e7
        {0, 1e-4, 0.001, 0, 0.1},     // clamped from 1e-4
        {0, 10, 1, 0, 10},            // not scaled
        {0, 0, 0.001, 0, 0},          // fixed at 0
        {2000, kInf, 2000, 1, kInf},  // an infinite bound stays infinite
    };
    const int32_t n = sizeof cases / sizeof cases[0];
    std::vector<double> lo, up;
    for (const Case &c : cases) lo.push_back(c.lo), up.push_back(c.up);
    vc->pre_num_vars = n;
    // The instance sees the same arrays that scaleVariableBounds overwrites below, so the factors
    // must be computed first, from the unscaled bounds.
    vc->pre_var_lobnds = lo.data();
    vc->pre_var_upbnds = up.data();
    vc->opt.scale = VRN_SCALE_INTERNAL;
    vc->opt.scale_vars = 1;
    vc->opt.presolve_dbg = 1;
    double f[1];
    computeScalingMatrix(vc, f, 0, 0, nullptr, nullptr, 0.0, 0, nullptr, nullptr);
    ASSERT_NE(vc->pre_var_scale, nullptr);
    // With centres of 0 the transform is a plain division: 5000 and 6000 over 5000 give 1 and 1.2.
    scaleVariableBounds(vc, n, vc->pre_var_scale, vc->pre_var_scale_b, lo.data(), up.data());
    for (int32_t j = 0; j < n; ++j) {
        EXPECT_DOUBLE_EQ(vc->pre_var_scale[j], cases[j].factor) << j;
        EXPECT_EQ(vc->pre_var_scale_b[j], 0.0);
        EXPECT_DOUBLE_EQ(lo[j], cases[j].scaledLo) << j;
        EXPECT_DOUBLE_EQ(up[j], cases[j].scaledUp) << j;
    }
    // Five of the six variables are reported because the range 0 to 10 keeps factor 1.
    EXPECT_EQ(take(),
              "Scaling: 0 scaled constraints, objective scaling: 1\n"
              "Vorano applying internal scaling to 5 variables.\n");
    // TearDown clears the bound pointers but not this count, which must not outlive the arrays.
    vc->pre_num_vars = 0;
}

TEST_F(Scaling, VariableScalingNeedsItsOptions)
{
    double lo[] = {5000}, up[] = {6000};
    vc->pre_num_vars = 1;
    vc->pre_var_lobnds = lo;
    vc->pre_var_upbnds = up;
    struct Case {
        int32_t mode, scaleVars, hessopt;
        bool userCentres, expectScaled;
    };
    const Case cases[] = {
        {VRN_SCALE_USER_INTERNAL, 1, 1, false, true},
        {VRN_SCALE_USER_INTERNAL, 1, 1, true, false},  // the user's scaling is kept
        {VRN_SCALE_INTERNAL, 1, 1, true, true},        // and replaced in mode 3
        {VRN_SCALE_INTERNAL, 0, 1, false, false},
        {VRN_SCALE_INTERNAL, 1, 5, false, false},      // not with Hessian-vector products
        {VRN_SCALE_USER_NONE, 1, 1, false, false},
    };
    for (const Case &c : cases) {
        // Drop what the previous case left, so that the check below sees only factors made by this
        // case.
        vrn_free_double(&vc->pre_var_scale);
        vrn_free_double(&vc->pre_var_scale_b);
        // Centres alone, without factors, are enough to count as scaling given by the user.
        if (c.userCentres) {
            vrn_malloc_double(vc, &vc->pre_var_scale_b, 1);
            vc->pre_var_scale_b[0] = 7.0;
        }
        vc->opt.scale = c.mode;
        vc->opt.scale_vars = c.scaleVars;
        vc->hessopt_used = c.hessopt;
        double f[1];
        computeScalingMatrix(vc, f, 0, 0, nullptr, nullptr, 0.0, 0, nullptr, nullptr);
        // The null test comes first because a case without scaling may leave no factors at all.
        // 5000 is the factor that the bounds 5000 and 6000 produce.
        const bool scaled = vc->pre_var_scale != nullptr && vc->pre_var_scale[0] == 5000.0;
        EXPECT_EQ(scaled, c.expectScaled) << c.mode << c.scaleVars << c.hessopt << c.userCentres;
    }
    vc->pre_num_vars = 0;
}

TEST_F(Scaling, ReportNamesScaledConstraints)
{
    const double vals[] = {1000.0, 1.0};
    const int32_t rows[] = {0, 1};
    const double grad[] = {1.0};
    vc->opt.scale = VRN_SCALE_USER_INTERNAL;
    // Level 2 lists the scaled constraints by name; c1 has factor 1 and is left out.
    vc->opt.presolve_dbg = 2;
    double f[3];
    computeScalingMatrix(vc, f, 2, 2, vals, rows, 0.0, 1, grad, nullptr);
    EXPECT_EQ(take(),
              "Constraints scaling:\n"
              "  ->c0: 0.1\n"
              "Scaling: 1 scaled constraints, objective scaling: 1\n"
              "  ->No variable scaling.\n");
    // Without user factors this mode leaves every factor at 1, so the report takes its "No
    // constraint scaling" branch.
    vc->opt.scale = VRN_SCALE_USER_NONE;
    computeScalingMatrix(vc, f, 2, 2, vals, rows, 0.0, 1, grad, nullptr);
    EXPECT_EQ(take(),
              "Constraints scaling:\n"
              "  ->No constraint scaling.\n"
              "Scaling: 0 scaled constraints, objective scaling: 1\n"
              "  ->No variable scaling.\n");
}

// A solver problem of two variables and two constraints with user factors
// that are powers of two, so that every transform is exact.
class ScaledProblem : public Scaling {
protected:
    void SetUp() override
    {
        Scaling::SetUp();
        // Internal scaling stays off, so the factors are exactly the ones set here.
        vc->opt.scale = VRN_SCALE_USER_NONE;
        vc->obj_scaling_given = 1;
        vc->obj_scale_factor = 2.0;
        vc->pre_con_user_scale = userCon;
        // Allocated through the instance because TearDown releases them with vrn_free_double.
        vrn_malloc_double(vc, &vc->pre_var_scale, 2);
        vrn_malloc_double(vc, &vc->pre_var_scale_b, 2);
        vc->pre_var_scale[0] = 0.25, vc->pre_var_scale[1] = 8.0;
        vc->pre_var_scale_b[0] = 1.0, vc->pre_var_scale_b[1] = -3.0;
        vc->pre_var_lobnds = xLo;
        vc->pre_var_upbnds = xUp;
        vc->pre_jac_index_vars = jacVars;
        vc->pre_hess_index_vars1 = hessRows;
        vc->pre_hess_index_vars2 = hessCols;
        vc->hessopt_used = 1;
    }
    // Works in place on the members, so a second call scales the already scaled values again
    // unless the test refreshes them.
    void forward()
    {
        scaleAll(vc, conScale, 2, 2, &obj, x, c, cLo, cUp, 3, jac, jacCons, 2, hess, lambda, nullptr, 1, grad);
    }
    void inverse()
    {
        unscaleAll(vc, conScale, 2, 2, &obj, x, c, cLo, cUp, 3, jac, jacCons, 2, hess, lambda, nullptr, 1, grad);
    }
    double userCon[2] = {0.5, 4.0};
    // Two row factors and then the objective's, filled in by the first forward().
    double conScale[3] = {};
    // Every variable and constraint has one finite and one infinite side, so both kinds are met
    // among lower and upper bounds.
    double xLo[2] = {-kInf, 5.0}, xUp[2] = {3.0, kInf};
    double cLo[2] = {-1.0, -kInf}, cUp[2] = {kInf, 2.0};
    double x[2] = {1.5, 13.0}, c[2] = {3.0, -0.5}, obj = 6.0;
    // The two constraint multipliers come first, then one for each variable.
    double lambda[4] = {0.75, -2.0, 0.125, -4.0};
    double grad[2] = {2.0, 0.5};
    // The entries by row and variable are (0,0), (0,1) and (1,1); variable 1 occurs in both rows,
    // which have different factors.
    int32_t jacVars[3] = {0, 1, 1}, jacCons[3] = {0, 0, 1};
    double jac[3] = {1.0, 2.0, 3.0};
    int32_t hessRows[2] = {0, 0}, hessCols[2] = {0, 1};
    double hess[2] = {1.0, 1.0};
};

TEST_F(ScaledProblem, ForwardTransformByHand)
{
    vc->s.eval_state = VRN_STATE_SOLVING;
    forward();
    EXPECT_EQ(vc->restart_flag_d, 1);
    EXPECT_EQ(conScale[0], 0.5);
    EXPECT_EQ(conScale[1], 4.0);
    EXPECT_EQ(conScale[2], 2.0);
    // x' = (x - c) / s
    EXPECT_EQ(x[0], 2.0);
    EXPECT_EQ(x[1], 2.0);
    EXPECT_EQ(obj, 12.0);
    EXPECT_EQ(c[0], 1.5);
    EXPECT_EQ(c[1], -2.0);
    // finite bounds only
    EXPECT_EQ(cLo[0], -0.5);
    EXPECT_EQ(cLo[1], -kInf);
    EXPECT_EQ(cUp[1], 8.0);
    // Bounds move with the centre as well: (3 - 1) / 0.25 = 8 and (5 + 3) / 8 = 1.
    EXPECT_EQ(xUp[0], 8.0);
    EXPECT_EQ(xLo[1], 1.0);
    EXPECT_EQ(xLo[0], -kInf);
    // gradient times s times the objective factor; Jacobian times s and the
    // row factor
    EXPECT_EQ(grad[0], 1.0);
    EXPECT_EQ(grad[1], 8.0);
    // 1 * 0.25 * 0.5 = 0.125, then 2 * 8 * 0.5 = 8 and 3 * 8 * 4 = 96.
    EXPECT_EQ(jac[0], 0.125);
    EXPECT_EQ(jac[1], 8.0);
    EXPECT_EQ(jac[2], 96.0);
    // multipliers: divided by the row factor, all times the objective factor
    EXPECT_EQ(lambda[0], 3.0);
    EXPECT_EQ(lambda[1], -1.0);
    EXPECT_EQ(lambda[2], 0.25);
    EXPECT_EQ(lambda[3], -8.0);
    EXPECT_EQ(hess[0], 1.0);  // no Hessian was evaluated

    // Bounds are scaled once; a Hessian evaluation scales the Hessian.
    vc->s.eval_state = VRN_STATE_EVAL_H;
    forward();
    EXPECT_EQ(xUp[0], 8.0);
    EXPECT_EQ(cUp[1], 8.0);
    // A Hessian entry takes the factors of both its variables and the objective's; the
    // off-diagonal one gives 4.
    EXPECT_EQ(hess[0], 0.25 * 0.25 * 2.0);
    EXPECT_EQ(hess[1], 0.25 * 8.0 * 2.0);
}

TEST_F(ScaledProblem, RoundTripIsExact)
{
    const std::vector<double> x0(x, x + 2), l0(lambda, lambda + 4);
    // Repeating the trip covers both the call that computes the factors and later ones that reuse
    // them, and would let any drift add up.
    for (int k = 0; k < 3; ++k) {
        vc->s.eval_state = VRN_STATE_EVAL_FC;
        forward();
        inverse();
        EXPECT_EQ(std::vector<double>(x, x + 2), x0) << k;
        EXPECT_EQ(std::vector<double>(lambda, lambda + 4), l0) << k;
    }
}

TEST_F(ScaledProblem, GeneralFactorsRoundTripToRounding)
{
    // These factors are not powers of two, so the transforms round. The tolerance of 4e-16
    // relative is just under two machine epsilons.
    vc->pre_var_scale[0] = 0.3, vc->pre_var_scale[1] = 7.0;
    vc->pre_var_scale_b[0] = 0.1;
    userCon[0] = 0.7;
    vc->obj_scale_factor = 1.0 / 3.0;
    const std::vector<double> x0(x, x + 2), l0(lambda, lambda + 4);
    forward();
    inverse();
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(x[j], x0[j], 4e-16 * std::fabs(x0[j]));
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(lambda[j], l0[j], 4e-16 * std::fabs(l0[j]));
}

TEST_F(ScaledProblem, PresolveEntriesKeepTheirScaledValues)
{
    // The -1 marks entry 1 as having no origin in the user's Jacobian; the other two name their
    // positions there.
    int64_t origin[3] = {0, -1, 2};
    vc->scaling_work = origin;
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    forward();
    EXPECT_EQ(jac[1], 8.0);  // scaled with the others when the factors were computed
    jac[0] = 1.0, jac[2] = 3.0;  // an evaluation refreshes its own entries only
    forward();
    EXPECT_EQ(jac[0], 0.125);
    // Scaling this entry a second time would give 8 * 8 * 0.5 = 32.
    EXPECT_EQ(jac[1], 8.0);
    EXPECT_EQ(jac[2], 96.0);
}

TEST_F(ScaledProblem, NoScalingLeavesEverything)
{
    vc->opt.scale = VRN_SCALE_NONE;
    vc->s.eval_state = VRN_STATE_SOLVING;
    forward();
    inverse();
    // Shows that no factors were set up, which the values below could not tell after a full round
    // trip.
    EXPECT_EQ(vc->restart_flag_d, 0);
    EXPECT_EQ(x[0], 1.5);
    EXPECT_EQ(obj, 6.0);
    EXPECT_EQ(grad[0], 2.0);
    EXPECT_EQ(lambda[0], 0.75);

    // scaleH without variable factors and with objective factor 1
    double f[3] = {1.0, 1.0, 1.0}, h[2] = {3.0, 5.0};
    scaleH(vc, nullptr, 2, f, 2, h, hessRows, hessCols);
    EXPECT_EQ(h[0], 3.0);
    EXPECT_EQ(h[1], 5.0);
}

TEST_F(ScaledProblem, WarmStartAfterASolveKeepsTheFactors)
{
    // Stands for factors kept from an earlier solve. They differ from userCon, so computing them
    // afresh would turn 0.125 into 0.5.
    conScale[0] = 0.125, conScale[1] = 1.0, conScale[2] = 1.0;
    vc->warm_start_mode = 2;
    vc->problem_loaded = -1;
    forward();
    EXPECT_EQ(conScale[0], 0.125);
    EXPECT_EQ(cLo[0], -1.0);  // bounds already in the scaled space
    // Values from a new evaluation are still scaled, with the kept factor: 0.375, not the 1.5 that
    // userCon would give.
    EXPECT_EQ(c[0], 3.0 * 0.125);
    EXPECT_EQ(vc->restart_flag_d, 1);
}

}  // namespace
