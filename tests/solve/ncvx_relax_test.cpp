// The convex relaxation of non-convex QPs and QCQPs: on small fully
// bounded problems whose global optima are found by enumerating a fine
// grid, the linear formulation's value never exceeds the optimum, and a
// solve started from the relaxation's point reaches the optimum where the
// plain start stops at a worse local solution; the child instance's
// construction is checked on the McCormick envelope of one bilinear term.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "solve/ncvx_relax.h"
#include "vorano.h"

namespace {

using Vec = std::vector<double>;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A quadratic term in the user's form: coef x_a x_b.
struct Q {
    int a, b;
    double coef;
};
struct Row {
    std::vector<std::pair<int, double>> lin;
    std::vector<Q> quad;
    double lo, up;
};
struct Fixture {
    const char *name;
    int goal;
    Vec lo, up;
    std::vector<std::pair<int, double>> objLin;
    std::vector<Q> objQuad;
    std::vector<Row> rows;
    bool plainMisses;  // the plain start ends at a worse local solution
};

void PrintTo(const Fixture &f, std::ostream *os) { *os << f.name; }

double quadValue(const std::vector<std::pair<int, double>> &lin, const std::vector<Q> &quad, const Vec &x)
{
    double v = 0;
    for (const auto &[j, c] : lin) v += c * x[j];
    for (const Q &q : quad) v += q.coef * x[q.a] * x[q.b];
    return v;
}

// The global optimum by enumeration of a grid with `steps` intervals per
// variable, with the rows' feasibility checked at each point to `tol`.
double gridOptimum(const Fixture &f, int steps, double tol)
{
    const size_t n = f.lo.size();
    const bool minimise = f.goal == VR_OBJGOAL_MINIMIZE;
    double best = minimise ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    std::vector<int> idx(n, 0);
    Vec x(n);
    while (true) {
        for (size_t j = 0; j < n; ++j) x[j] = f.lo[j] + (f.up[j] - f.lo[j]) * idx[j] / steps;
        bool feasible = true;
        for (const Row &r : f.rows) {
            const double v = quadValue(r.lin, r.quad, x);
            if (v < r.lo - tol || v > r.up + tol) feasible = false;
        }
        if (feasible) {
            const double v = quadValue(f.objLin, f.objQuad, x);
            best = minimise ? std::min(best, v) : std::max(best, v);
        }
        size_t j = 0;
        while (j < n && ++idx[j] > steps) idx[j++] = 0;
        if (j == n) break;
    }
    return best;
}

class NcvxRelaxation : public ::testing::TestWithParam<Fixture> {
protected:
    struct Outcome {
        int rc = 1;
        double obj = 0;
        Vec x;
        std::string text;
    };
    static void define(VR_context *vc, const Fixture &f)
    {
        const int n = static_cast<int>(f.lo.size()), m = static_cast<int>(f.rows.size());
        ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, f.lo[j]), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, f.up[j]), 0);
        }
        for (const auto &[j, c] : f.objLin) {
            ASSERT_EQ(VR_add_obj_linear_term(vc, j, c), 0);
        }
        for (const Q &q : f.objQuad) {
            ASSERT_EQ(VR_add_obj_quadratic_term(vc, q.a, q.b, q.coef), 0);
        }
        if (m > 0) {
            ASSERT_EQ(VR_add_cons(vc, m, nullptr), 0);
        }
        for (int c = 0; c < m; ++c) {
            const Row &r = f.rows[c];
            for (const auto &[j, v] : r.lin) {
                ASSERT_EQ(VR_add_con_linear_term(vc, c, j, v), 0);
            }
            for (const Q &q : r.quad) {
                ASSERT_EQ(VR_add_con_quadratic_term(vc, c, q.a, q.b, q.coef), 0);
            }
            if (r.lo > -1e20) {
                ASSERT_EQ(VR_set_con_lobnd(vc, c, r.lo), 0);
            }
            if (r.up < 1e20) {
                ASSERT_EQ(VR_set_con_upbnd(vc, c, r.up), 0);
            }
        }
        ASSERT_EQ(VR_set_obj_goal(vc, f.goal), 0);
    }
    static Outcome solve(const Fixture &f, int init)
    {
        vrtest::Captured out;
        VR_context *vc = vrtest::newCapturedInstance(&out);
        Outcome o;
        EXPECT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "out_hints", 0), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "ncvx_qcqp_init", init), 0);
        define(vc, f);
        o.rc = VR_solve(vc);
        VR_get_obj_value(vc, &o.obj);
        o.x.resize(f.lo.size());
        VR_get_var_primal_values_all(vc, o.x.data());
        o.text = out.text;
        VR_free(&vc);
        return o;
    }
};

const char kStartLine[] = "Vorano set start point with the strategy specified by ncvx_qcqp_init.";

// The linear formulation is a relaxation: its value never passes the
// optimum (to the child's looser tolerances). Every formulation hands its
// point over with the start message, and the solve from it reaches the
// optimum on the fixtures where the plain start does not.
TEST_P(NcvxRelaxation, RelaxationBoundsTheOptimumAndItsPointStartsTheSolve)
{
    const Fixture &f = GetParam();
    // A finer grid in two variables; the three-variable chain is
    // multilinear, so its optimum sits on a vertex of any grid.
    const double opt = gridOptimum(f, f.lo.size() == 2 ? 200 : 20, 1e-9);
    const bool minimise = f.goal == VR_OBJGOAL_MINIMIZE;
    const Outcome plain = solve(f, VR_NCVX_QCQP_INIT_NONE);
    ASSERT_EQ(plain.rc, 0) << plain.text;
    EXPECT_FALSE(has(plain.text, kStartLine));
    if (f.plainMisses) {
        EXPECT_GT(minimise ? plain.obj - opt : opt - plain.obj, 1e-3) << plain.obj;
    }
    for (int init :
         {VR_NCVX_QCQP_INIT_LINEAR, VR_NCVX_QCQP_INIT_HYBRID, VR_NCVX_QCQP_INIT_PENALTY, VR_NCVX_QCQP_INIT_CVXQUAD}) {
        SCOPED_TRACE(init);
        const Outcome o = solve(f, init);
        ASSERT_EQ(o.rc, 0) << o.text;
        EXPECT_TRUE(has(o.text, kStartLine)) << o.text;
        // The child prints nothing: one banner.
        EXPECT_EQ(o.text.find("Pelmora "), o.text.rfind("Pelmora ")) << o.text;
        if (init == VR_NCVX_QCQP_INIT_LINEAR) {
            const double bound = vrnTestLastRelaxationValue();
            const double slack = 1e-3 * (1.0 + std::fabs(opt));  // the child's looser tolerances
            if (minimise) {
                EXPECT_LE(bound, opt + slack);
            } else {
                EXPECT_GE(bound, opt - slack);
            }
            if (f.plainMisses) {
                EXPECT_NEAR(o.obj, opt, 1e-5) << o.text;
            }
        }
    }
}

// An instance of formulation `init` (linear by default) with two variables
// in [lo, up] whose messages go to `out`; the caller frees it.
VR_context *linearRelaxationInstance(vrtest::Captured &out, const Vec &lo, const Vec &up,
                                     int init = VR_NCVX_QCQP_INIT_LINEAR)
{
    VR_context *vc = vrtest::newCapturedInstance(&out);
    EXPECT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
    EXPECT_EQ(VR_set_int_param_by_name(vc, "ncvx_qcqp_init", init), 0);
    EXPECT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    for (int j = 0; j < 2; ++j) {
        if (lo[j] > -1e20) {
            EXPECT_EQ(VR_set_var_lobnd(vc, j, lo[j]), 0);
        }
        if (up[j] < 1e20) {
            EXPECT_EQ(VR_set_var_upbnd(vc, j, up[j]), 0);
        }
    }
    return vc;
}

// The McCormick envelope of x0 x1 on [0, 1]^2 (w >= 0, w >= x0 + x1 - 1,
// w <= x0, w <= x1) and of x0 x1 on [-1, 2] x [1, 3], by the values of
// linear objectives over it, hand-worked; the term of an unbounded
// variable is left out of the linear formulation's objective.
TEST(NcvxRelaxationModel, McCormickEnvelopeValues)
{
    struct Case {
        const char *name;
        int goal;
        Vec lo, up;
        std::vector<std::pair<int, double>> lin;
        double coef;   // of x0 x1
        double value;  // of the relaxation
    };
    const Case cases[] = {
        // min w: w >= 0 is reached along x0 + x1 <= 1.
        {"min on unit box", VR_OBJGOAL_MINIMIZE, {0, 0}, {1, 1}, {}, 1.0, 0.0},
        // max w: w <= min(x0, x1) reaches 1 at (1, 1).
        {"max on unit box", VR_OBJGOAL_MAXIMIZE, {0, 0}, {1, 1}, {}, 1.0, 1.0},
        // min w - x0 - x1: w >= x0 + x1 - 1 gives -1 for every x.
        {"min with linear part", VR_OBJGOAL_MINIMIZE, {0, 0}, {1, 1}, {{0, -1.0}, {1, -1.0}}, 1.0, -1.0},
        // min w on [-1, 2] x [1, 3] under the under-estimators
        // L1 x0 + L0 x1 - L0 L1 = x0 - x1 + 1 and U1 x0 + U0 x1 - U0 U1 =
        // 3 x0 + 2 x1 - 6: both are -3 at the vertex (-1, 3), the product's
        // least value on the box.
        {"min on shifted box", VR_OBJGOAL_MINIMIZE, {-1, 1}, {2, 3}, {}, 1.0, -3.0},
        // min -w = max of the over-estimators' least value: -6 at (2, 3).
        {"min of the negative", VR_OBJGOAL_MINIMIZE, {-1, 1}, {2, 3}, {}, -1.0, -6.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vrtest::Captured out;
        VR_context *vc = linearRelaxationInstance(out, c.lo, c.up);
        for (const auto &[j, v] : c.lin) {
            ASSERT_EQ(VR_add_obj_linear_term(vc, j, v), 0);
        }
        ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 1, c.coef), 0);
        ASSERT_EQ(VR_set_obj_goal(vc, c.goal), 0);
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        EXPECT_TRUE(has(out.text, kStartLine)) << out.text;
        EXPECT_NEAR(vrnTestLastRelaxationValue(), c.value, 1e-3);
        VR_free(&vc);
    }
}

// The cvxquad split on [-1, 1]^2 (R2 = 2 bounds every s): with Q =
// diag(-1, -1) two eigenvalues -1 give -s0 - s1 >= -4; with
// (x0 - 0.5)^2 - x1^2 the positive part stays and -s >= -2 is reached at
// x0 = 0.5. Both bound the optima (-2 and -1, at the corners).
TEST(NcvxRelaxationModel, SpectralSplitValues)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, double>> lin;
        double q00, q11, value, optimum;
    };
    const Case cases[] = {
        {"two negative eigenvalues", {}, -1.0, -1.0, -4.0, -2.0},
        {"one of each sign", {{0, -1.0}}, 1.0, -1.0, -2.25, -1.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vrtest::Captured out;
        VR_context *vc = linearRelaxationInstance(out, {-1, -1}, {1, 1}, VR_NCVX_QCQP_INIT_CVXQUAD);
        for (const auto &[j, v] : c.lin) {
            ASSERT_EQ(VR_add_obj_linear_term(vc, j, v), 0);
        }
        ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 0, c.q00), 0);
        ASSERT_EQ(VR_add_obj_quadratic_term(vc, 1, 1, c.q11), 0);
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        EXPECT_TRUE(has(out.text, kStartLine)) << out.text;
        EXPECT_NEAR(vrnTestLastRelaxationValue(), c.value, 1e-3);
        EXPECT_LE(vrnTestLastRelaxationValue(), c.optimum);
        VR_free(&vc);
    }
}

// Without a convex relaxation to solve the start stays the user's: a
// problem whose objective comes from a callback, and a relaxation whose
// child ends with a limit.
int zeroObjective(VR_context *, VRCB *, const EvalRequest *, const EvalResult *res, void *)
{
    *res->obj = 0.0;
    return 0;
}

TEST(NcvxRelaxationModel, StartStaysWithoutASolvedRelaxation)
{
    {
        vrtest::Captured out;
        VR_context *vc = linearRelaxationInstance(out, {-1e30, -1e30}, {1e30, 1e30});
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, zeroObjective, &cb), 0);
        ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
        ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 0, 1, 1.0), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
        VR_solve(vc);
        EXPECT_FALSE(has(out.text, kStartLine)) << out.text;
        VR_free(&vc);
    }
    {
        // An infeasible relaxation: x0 x1 >= 5 on [0, 1]^2 has no point
        // under its envelope either (w <= x0 <= 1).
        vrtest::Captured out;
        VR_context *vc = linearRelaxationInstance(out, {0, 0}, {1, 1});
        ASSERT_EQ(VR_set_var_primal_init_value(vc, 0, 0.25), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
        ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
        ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 0, 1, 1.0), 0);
        ASSERT_EQ(VR_set_con_lobnd(vc, 0, 5.0), 0);
        EXPECT_NE(VR_solve(vc), 0);
        EXPECT_FALSE(has(out.text, kStartLine)) << out.text;
        VR_free(&vc);
    }
}

const Fixture kFixtures[] = {
    // x0 x1 on [-1, 2]^2: optimum -2 at (-1, 2) and (2, -1).
    {"SaddleBilinear", VR_OBJGOAL_MINIMIZE, {-1, -1}, {2, 2}, {}, {{0, 1, 1.0}}, {}, false},
    // x0 x1 - 0.5 x0 - 0.4 x1 on [0, 1]^2: optimum -0.5 at (1, 0); the
    // vertex (0, 1) is a local solution of value -0.4.
    {"ShiftedBilinear", VR_OBJGOAL_MINIMIZE, {0, 0}, {1, 1}, {{0, -0.5}, {1, -0.4}}, {{0, 1, 1.0}}, {}, true},
    // The same with the linear row x0 + 2 x1 <= 1.5: optimum still -0.5 at
    // (1, 0); (0, 0.75) is a local solution of value -0.3.
    {"ShiftedBilinearRow",
     VR_OBJGOAL_MINIMIZE,
     {0, 0},
     {1, 1},
     {{0, -0.5}, {1, -0.4}},
     {{0, 1, 1.0}},
     {{{{0, 1.0}, {1, 2.0}}, {}, -1e30, 1.5}},
     false},
    // Concave: -(x0 - 0.4)^2 - (x1 - 0.4)^2 on [0, 1]^2 (constant left out):
    // optimum -0.4 at (1, 1); no start here finds it.
    {"ConcaveBox", VR_OBJGOAL_MINIMIZE, {0, 0}, {1, 1}, {{0, 0.8}, {1, 0.8}}, {{0, 0, -1.0}, {1, 1, -1.0}}, {}, false},
    // max x0 + 1.2 x1 s.t. x0 x1 <= 0.5, x in [0, 2]^2: optimum 2.65 at
    // (0.25, 2).
    {"BilinearRow",
     VR_OBJGOAL_MAXIMIZE,
     {0, 0},
     {2, 2},
     {{0, 1.0}, {1, 1.2}},
     {},
     {{{}, {{0, 1, 1.0}}, -1e30, 0.5}},
     false},
    // min x0 + 0.7 x1 s.t. x0^2 + x1^2 >= 1 (outside the disc), x in
    // [-1, 2]^2: optimum -1.7 at (-1, -1); the disc's edge holds local
    // solutions near -1.
    {"OutsideDisc",
     VR_OBJGOAL_MINIMIZE,
     {-1, -1},
     {2, 2},
     {{0, 1.0}, {1, 0.7}},
     {},
     {{{}, {{0, 0, 1.0}, {1, 1, 1.0}}, 1.0, 1e30}},
     true},
    // Three variables, a chain of bilinear terms: optimum -2.8 at (1, 0, 1).
    {"Chain3",
     VR_OBJGOAL_MINIMIZE,
     {0, 0, 0},
     {1, 1, 1},
     {{0, -1.0}, {1, 0.5}, {2, -0.8}},
     {{0, 1, 1.0}, {1, 2, 1.5}, {0, 2, -1.0}},
     {},
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, NcvxRelaxation, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture> &info) { return std::string(info.param.name); });

}  // namespace
