// Lift-and-project cuts derived by the solve itself after an interior-point
// solve of a convex quadratically constrained relaxation (the active rows
// from the barrier solution, as the solve loop hands them over): the cuts hold at
// every integer point (worked out by hand: one continuous variable), they
// cut off the relaxation's solution, and the instance's point, constraint
// values, gradient, Jacobian and objective are bit for bit those of the
// same solve without the derivation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "cuts/liftproject.h"
#include "eval/gmi_cuts.h"
#include "vorano.h"

namespace {

// x0, x1 integer in [0, 3], x2 in [-2, 4];
//   row 0: x0^2 + x1^2 + x2 <= 6.3   (convex)
//   row 1: x0 - x1 + 0.1 x2 <= 0.4
// minimise -2 x0 - x1 + 3 x2: the solution (x2 at -2) sits where both rows
// are tight, a vertex of their linearisation with x0 and x1 fractional.
constexpr double kQuadUp = 6.3, kLinUp = 0.4, kX2Lo = -2.0, kX2Up = 4.0;

// fixedLast: a fourth variable fixed at 1 (in no row); cone: a third row
// ||(x0, x1)||_2 <= 5.
VR_context *relaxation(bool wantCuts, bool fixedLast = false, bool cone = false)
{
    VR_context *vc = vrtest::newCapturedInstance(nullptr);
    EXPECT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
    EXPECT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_BAR_DIRECT), 0);
    const int n = fixedLast ? 4 : 3;
    EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
    const double lo[4] = {0.0, 0.0, kX2Lo, 1.0}, up[4] = {3.0, 3.0, kX2Up, 1.0};
    EXPECT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
    EXPECT_EQ(VR_set_var_upbnds_all(vc, up), 0);
    EXPECT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    const double clo[2] = {-1e20, -1e20}, cup[2] = {kQuadUp, kLinUp};
    EXPECT_EQ(VR_set_con_lobnds_all(vc, clo), 0);
    EXPECT_EQ(VR_set_con_upbnds_all(vc, cup), 0);
    const int qi[2] = {0, 1}, qj[2] = {0, 1};
    const double qc[2] = {1.0, 1.0};
    EXPECT_EQ(VR_add_con_quadratic_struct_one(vc, 2, 0, qi, qj, qc), 0);
    const int l0[1] = {2};
    const double c0[1] = {1.0};
    EXPECT_EQ(VR_add_con_linear_struct_one(vc, 1, 0, l0, c0), 0);
    const int l1[3] = {0, 1, 2};
    const double c1[3] = {1.0, -1.0, 0.1};
    EXPECT_EQ(VR_add_con_linear_struct_one(vc, 3, 1, l1, c1), 0);
    const int ov[3] = {0, 1, 2};
    const double oc[3] = {-2.0, -1.0, 3.0};
    EXPECT_EQ(VR_add_obj_linear_struct(vc, 3, ov, oc), 0);
    if (cone) {
        EXPECT_EQ(VR_add_cons(vc, 1, nullptr), 0);
        EXPECT_EQ(VR_set_con_upbnd(vc, 2, 5.0), 0);
        const int coords[2] = {0, 1}, vars[2] = {0, 1};
        const double coefs[2] = {1.0, 1.0};
        EXPECT_EQ(VR_add_con_L2norm(vc, 2, 2, 2, coords, vars, coefs, nullptr), 0);
    }
    // What a mixed-integer solve's node builder sets on a relaxation.
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(n * sizeof(int32_t)));
    vc->mip_var_types = static_cast<int32_t *>(raw);
    vc->mip_var_types[0] = vc->mip_var_types[1] = VRN_VARTYPE_INTEGER;
    for (int j = 2; j < n; ++j) vc->mip_var_types[j] = VRN_VARTYPE_CONTINUOUS;
    vc->liftproject_cuts_wanted = wantCuts ? 1 : 0;
    return vc;
}

// The largest a·x - b over the integer points: for each (x0, x1) the
// feasible x2 form an interval, and a·x is largest at one of its ends.
double worstExcess(const double *a, double b)
{
    double worst = -HUGE_VAL;
    for (int x0 = 0; x0 <= 3; ++x0)
        for (int x1 = 0; x1 <= 3; ++x1) {
            const double hi = std::min({kX2Up, kQuadUp - x0 * x0 - x1 * x1, 10.0 * (kLinUp - x0 + x1)});
            if (hi < kX2Lo) continue;
            const double base = a[0] * x0 + a[1] * x1;
            worst = std::max(worst, base + std::max(a[2] * kX2Lo, a[2] * hi) - b);
        }
    return worst;
}

template <class T>
bool sameBits(const T *a, const T *b, int64_t n)
{
    return n <= 0 || std::memcmp(a, b, sizeof(T) * static_cast<size_t>(n)) == 0;
}

TEST(LiftProjectSolve, ConvexRelaxationCutsAndInstanceUnchanged)
{
    VR_context *with = relaxation(true);
    VR_context *without = relaxation(false);
    ASSERT_EQ(VR_solve(with), 0);
    ASSERT_EQ(VR_solve(without), 0);
    // The relaxation's solution has a fractional integer.
    const double *x = with->app_x;
    ASSERT_TRUE(std::fabs(x[0] - std::round(x[0])) > 0.01 || std::fabs(x[1] - std::round(x[1])) > 0.01)
        << x[0] << " " << x[1];

    EXPECT_EQ(with->liftproject_cuts_status, 0);
    ASSERT_GT(with->num_liftproject_cuts, 0);
    for (int k = 0; k < with->num_liftproject_cuts; ++k) {
        const double *a = with->liftproject_cut_rows + 3 * k;
        const double b = with->liftproject_cut_rhs[k];
        EXPECT_LE(worstExcess(a, b), 1e-7 * std::max(1.0, std::fabs(b))) << "cut " << k;
        EXPECT_GT(a[0] * x[0] + a[1] * x[1] + a[2] * x[2] - b, 1e-6) << "cut " << k;
    }

    // The derivation evaluated the problem at the disjunct points; what the
    // solve leaves is as without it.
    EXPECT_TRUE(sameBits(with->app_x, without->app_x, 3));
    EXPECT_TRUE(sameBits(with->con_values, without->con_values, 2));
    EXPECT_TRUE(sameBits(with->objgrad, without->objgrad, 3));
    EXPECT_TRUE(sameBits(with->jac_values, without->jac_values, with->jac_nnz));
    EXPECT_TRUE(sameBits(&with->obj_value, &without->obj_value, 1));
    EXPECT_EQ(with->jac_nnz, without->jac_nnz);
    VR_free(&with);
    VR_free(&without);
}

// A fixed variable: without the presolve the barrier problem carries it as
// an added row, with it the presolve removes it (as fixed); a cone row. In
// each the derivation does not apply (-3) and nothing is readable.
TEST(LiftProjectSolve, ConeRowsAddedBarrierRowsOrRemovedVariablesDoNotApply)
{
    struct Case {
        int presolve;
        bool fixed, cone;
    };
    const Case cases[] = {{VR_PRESOLVE_NO, true, false}, {VR_PRESOLVE_YES, true, false}, {VR_PRESOLVE_NO, false, true}};
    for (const Case &c : cases) {
        VR_context *vc = relaxation(true, c.fixed, c.cone);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "presolve", c.presolve), 0);
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_EQ(vc->liftproject_cuts_status, kLiftProjectNotApplicable)
            << "presolve " << c.presolve << " fixed " << c.fixed << " cone " << c.cone;
        VR_free(&vc);
    }
}

}  // namespace
