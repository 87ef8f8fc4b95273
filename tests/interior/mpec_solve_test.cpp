// Small mathematical programs with complementarity constraints through
// VR_solve with the interior-point algorithms: each reaches its published
// optimum to 1e-6 with every pair complementary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/context.h"
#include "interior/restart.h"
#include "vorano.h"

namespace {

using vrtest::kNlpInf;
using vrtest::NlpBinding;
using vrtest::NlpProblem;

struct Mpec {
    NlpProblem p;
    std::vector<int> first, second;  // the complementary pairs
};

// min (x - 1)^2 + (y - 1)^2, 0 <= x _|_ y >= 0: the standard example of
// Scheel and Scholtes; optima (1, 0) and (0, 1), objective 1 (the origin
// is stationary too, objective 2).
Mpec scheelScholtes()
{
    Mpec q;
    NlpProblem &p = q.p;
    p.name = "scheel-scholtes";
    p.n = 2;
    p.xLo = {0, 0};
    p.xUp = {kNlpInf, kNlpInf};
    p.x0 = {1, 0.5};  // off the diagonal, whose symmetry leads to the stationary origin
    p.fStar = 1.0;
    p.hessRow = {0, 1};
    p.hessCol = {0, 1};
    p.f = [](const double *x) { return (x[0] - 1) * (x[0] - 1) + (x[1] - 1) * (x[1] - 1); };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * (x[0] - 1);
        g[1] = 2 * (x[1] - 1);
    };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = h[1] = 2 * s; };
    q.first = {0};
    q.second = {1};
    return q;
}

// Bard's linear bilevel example (Practical Bilevel Optimization, 1998):
// min x - 4y where y solves min y over x + y >= 3, 2x - y >= 0,
// 2x + y <= 12, 3x - 2y <= 4, y >= 0, by its optimality conditions
//   1 - l1 + l2 + l3 - 2 l4 - l5 = 0,
//   g1 = x + y - 3, g2 = 2x - y, g3 = 12 - 2x - y, g4 = 4 - 3x + 2y,
//   g5 = y, 0 <= g_i _|_ l_i >= 0.
// The lower level's answer is y = max(3 - x, 1.5x - 2, 0), so the upper
// objective is 8 - 5x on [2, 4]: optimum x = y = 4, objective -12.
Mpec bardLinear()
{
    Mpec q;
    NlpProblem &p = q.p;
    p.name = "bard-linear";
    p.n = 12;  // x, y, l1..l5, g1..g5
    p.m = 6;
    p.xLo.assign(12, 0.0);
    p.xUp.assign(12, kNlpInf);
    // The constants of the rows are their bounds.
    p.cLo = p.cUp = {-1, -3, 0, 12, 4, 0};
    p.x0.assign(12, 1.0);
    p.fStar = -12.0;
    // Row 0: -l1 + l2 + l3 - 2 l4 - l5; row i (1..5): g_i minus its
    // expression in x and y.
    p.jacRow = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5};
    p.jacCol = {2, 3, 4, 5, 6, 0, 1, 7, 0, 1, 8, 0, 1, 9, 0, 1, 10, 1, 11};
    static const double kJac[19] = {-1, 1, 1, -2, -1, -1, -1, 1, -2, 1, 1, 2, 1, 1, 3, -2, 1, -1, 1};
    p.f = [](const double *x) { return x[0] - 4 * x[1]; };
    p.c = [](const double *x, double *c) {
        c[0] = -x[2] + x[3] + x[4] - 2 * x[5] - x[6];
        c[1] = x[7] - x[0] - x[1];
        c[2] = x[8] - 2 * x[0] + x[1];
        c[3] = x[9] + 2 * x[0] + x[1];
        c[4] = x[10] + 3 * x[0] - 2 * x[1];
        c[5] = x[11] - x[1];
    };
    p.grad = [](const double *, double *g) {
        std::fill(g, g + 12, 0.0);
        g[0] = 1;
        g[1] = -4;
    };
    p.jac = [](const double *, double *J) { std::copy(kJac, kJac + 19, J); };
    p.hess = [](const double *, double, const double *, double *) {};
    q.first = {7, 8, 9, 10, 11};
    q.second = {2, 3, 4, 5, 6};
    return q;
}

// ralph1 (MacMPEC): min 2x - y, 0 <= y _|_ y - x >= 0, x >= 0; the slack
// s = y - x carries the pair. On y = 0 only x = 0 is feasible; on y = x the
// objective is x: the optimum is the origin, objective 0. The origin is
// stationary only in the weak sense (no multipliers of the pair exist), so
// the iterates stall on the way and need the restoration phase.
Mpec ralph1()
{
    Mpec q;
    NlpProblem &p = q.p;
    p.name = "ralph1";
    p.n = 3;  // x, y, s
    p.m = 1;  // s - y + x = 0
    p.xLo = {0, 0, 0};
    p.xUp = {kNlpInf, kNlpInf, kNlpInf};
    p.cLo = {0};
    p.cUp = {0};
    p.x0 = {1, 1, 1};
    p.fStar = 0.0;
    vrtest::denseJacobian(p);
    p.f = [](const double *x) { return 2 * x[0] - x[1]; };
    p.c = [](const double *x, double *c) { c[0] = x[2] - x[1] + x[0]; };
    p.grad = [](const double *, double *g) {
        g[0] = 2;
        g[1] = -1;
        g[2] = 0;
    };
    p.jac = [](const double *, double *J) {
        J[0] = 1;
        J[1] = -1;
        J[2] = 1;
    };
    p.hess = [](const double *, double, const double *, double *) {};
    q.first = {1};
    q.second = {2};
    return q;
}

// bard1 (MacMPEC): the bilevel program min (x - 5)^2 + (2y + 1)^2 whose
// lower level min (y - 1)^2 - 1.5 x y over 3x - y >= 3, x - 0.5 y <= 4,
// x + y <= 7 is replaced by its optimality conditions:
//   2(y - 1) - 1.5 x + l1 - 0.5 l2 + l3 = 0,
//   s1 = 3x - y - 3, s2 = -x + 0.5 y + 4, s3 = -x - y + 7,
//   0 <= s_i _|_ l_i >= 0.
// Optimum x = 1, y = 0, l1 = 3.5: objective 17.
Mpec bard1()
{
    Mpec q;
    NlpProblem &p = q.p;
    p.name = "bard1";
    p.n = 8;  // x, y, l1, l2, l3, s1, s2, s3
    p.m = 4;
    p.xLo.assign(8, 0.0);
    p.xUp.assign(8, kNlpInf);
    // The constants of the rows are their bounds.
    p.cLo = p.cUp = {2, -3, 4, 7};
    p.x0 = {0, 0, 0, 0, 0, 0, 0, 0};
    p.fStar = 17.0;
    p.jacRow = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    p.jacCol = {0, 1, 2, 3, 4, 0, 1, 5, 0, 1, 6, 0, 1, 7};
    p.hessRow = {0, 1};
    p.hessCol = {0, 1};
    p.f = [](const double *x) { return (x[0] - 5) * (x[0] - 5) + (2 * x[1] + 1) * (2 * x[1] + 1); };
    p.grad = [](const double *x, double *g) {
        std::fill(g, g + 8, 0.0);
        g[0] = 2 * (x[0] - 5);
        g[1] = 4 * (2 * x[1] + 1);
    };
    p.jac = [](const double *, double *J) {
        const double v[14] = {-1.5, 2, 1, -0.5, 1, -3, 1, 1, 1, -0.5, 1, 1, 1, 1};
        std::copy(v, v + 14, J);
    };
    p.hess = [](const double *, double s, const double *, double *h) {
        h[0] = 2 * s;
        h[1] = 8 * s;
    };
    p.c = [](const double *x, double *c) {
        c[0] = 2 * x[1] - 1.5 * x[0] + x[2] - 0.5 * x[3] + x[4];
        c[1] = x[5] - 3 * x[0] + x[1];
        c[2] = x[6] + x[0] - 0.5 * x[1];
        c[3] = x[7] + x[0] + x[1];
    };
    q.first = {5, 6, 7};
    q.second = {2, 3, 4};
    return q;
}

// A non-convex pair program: min x^2 + y^2 - 4 x y, 0 <= x _|_ y >= 0
// (ralph2, MacMPEC). On either axis the objective is a square: the
// optimum is the origin, objective 0, while without the pair the objective
// is unbounded below along x = y.
Mpec ralph2()
{
    Mpec q;
    NlpProblem &p = q.p;
    p.name = "ralph2";
    p.n = 2;
    p.xLo = {0, 0};
    p.xUp = {kNlpInf, kNlpInf};
    p.x0 = {1, 0.5};
    p.fStar = 0.0;
    vrtest::denseHessian(p);
    p.f = [](const double *x) { return x[0] * x[0] + x[1] * x[1] - 4 * x[0] * x[1]; };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * x[0] - 4 * x[1];
        g[1] = 2 * x[1] - 4 * x[0];
    };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *, double s, const double *, double *h) {
        h[0] = 2 * s;
        h[1] = -4 * s;
        h[2] = 2 * s;
    };
    q.first = {0};
    q.second = {1};
    return q;
}

class MpecSolve : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}};
    }
    // Solves q under the algorithm, the Hessian choice and the switch rule
    // and checks the
    // published optimum to 1e-6 with every pair complementary and the rows
    // and bounds feasible to 1e-6.
    void solveAndCheck(const Mpec &q, int algorithm, int hessopt, int switchRule)
    {
        VR_free(&vc);
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", algorithm), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "hessopt", hessopt), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_switchrule", switchRule), 0);
        // Complementarity within 1e-6 whatever the violation at the start.
        ASSERT_EQ(VR_set_double_param_by_name(vc, "feastol_abs", 1e-7), 0);
        const NlpProblem &p = q.p;
        NlpBinding b;
        b.p = &p;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0) << p.name;
        const std::vector<int> types(q.first.size(), VR_CCTYPE_VAR);
        ASSERT_EQ(VR_set_compcons(vc, static_cast<int>(q.first.size()), types.data(), q.first.data(), q.second.data()),
                  0)
            << p.name;
        const int rc = VR_solve(vc);
        double obj = NAN;
        int status = 0;
        std::vector<double> x(static_cast<size_t>(p.n)), lambda(static_cast<size_t>(p.n + p.m));
        VR_get_solution(vc, &status, &obj, x.data(), lambda.data());
        const std::string text = take();
        const std::string label =
            p.name + " algorithm " + std::to_string(algorithm) + " hessopt " + std::to_string(hessopt);
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << label << "\n" << text;
        EXPECT_NEAR(obj, p.fStar, 1e-6 * std::max(1.0, std::fabs(p.fStar))) << label;
        for (size_t k = 0; k < q.first.size(); ++k) {
            const double u = x[static_cast<size_t>(q.first[k])], v = x[static_cast<size_t>(q.second[k])];
            EXPECT_GE(std::min(u, v), -1e-6) << label << " pair " << k;
            EXPECT_LE(std::min(u, v), 1e-6) << label << " pair " << k << ": " << u << " " << v;
        }
        double feas = 1.0;
        VR_get_abs_feas_error(vc, &feas);
        EXPECT_LE(feas, 1e-6) << label;
    }
};

TEST_F(MpecSolve, SmallProgramsReachTheirPublishedOptima)
{
    const Mpec table[] = {scheelScholtes(), bardLinear(), bard1(), ralph2()};
    // Every Hessian choice carries the pair curvature: stored, quasi-Newton,
    // and products (the user's and differences of gradients).
    const std::pair<int, int> settings[] = {
        {VR_ALG_BAR_DIRECT, VR_HESSOPT_EXACT},
        {VR_ALG_BAR_DIRECT, VR_HESSOPT_BFGS},
        {VR_ALG_BAR_DIRECT, VR_HESSOPT_LBFGS},
        {VR_ALG_BAR_CG, VR_HESSOPT_EXACT},
        {VR_ALG_BAR_CG, VR_HESSOPT_SR1},
        {VR_ALG_BAR_CG, VR_HESSOPT_PRODUCT},
        {VR_ALG_BAR_CG, VR_HESSOPT_PRODUCT_FINDIFF},
    };
    for (const auto &[algorithm, hessopt] : settings)
        for (const Mpec &q : table) solveAndCheck(q, algorithm, hessopt, VR_BAR_SWITCHRULE_AUTO);
}

// ralph1 stalls on the complementarity before its optimum: with the
// aggressive switch rule the pair counts in the switch tests, the solve
// enters the restoration phase, leaves it and ends at the origin.
TEST_F(MpecSolve, AStalledPairSwitchesIntoRestorationAndBack)
{
    for (const int algorithm : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG}) {
        solveAndCheck(ralph1(), algorithm, VR_HESSOPT_EXACT, VR_BAR_SWITCHRULE_AGGRESSIVE);
        EXPECT_GE(vc->s.switch_count_c, 1) << "algorithm " << algorithm;
        EXPECT_EQ(vc->bar_phase, BAR_PHASE_MAIN) << "algorithm " << algorithm;
    }
}

}  // namespace
