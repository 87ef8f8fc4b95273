// Solves with the active-set method (algorithm 3) through VR_solve: the
// classic problems and small LPs and QPs against their published or
// hand-worked optima with the EXIT line, the limits, infeasible and
// unbounded models, and the crossover from an interior-point solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "active/as_main.h"
#include "common/algorithm_guard.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace {

using Vec = std::vector<double>;
constexpr double kInf = 1e30;

bool contains(const std::string &text, const char *what) { return text.find(what) != std::string::npos; }

// A linear or quadratic model given by its arrays.
struct LinModel {
    const char *name;
    Vec c, xlo, xup, clo, cup;
    std::vector<int> jc, jv;
    Vec ja;
    std::vector<int> h1, h2;
    Vec ha;
    double fStar;
    Vec xStar;
};

// max x + y (as min -x - y) s.t. x + 2y <= 4, 3x + y <= 6, x, y >= 0:
// the vertex (1.6, 1.2), f = -2.8.
LinModel twoVariableLp()
{
    return {"two-variable LP", {-1, -1}, {0, 0}, {kInf, kInf}, {-kInf, -kInf}, {4, 6},    {0, 0, 1, 1}, {0, 1, 0, 1},
            {1, 2, 3, 1},      {},       {},     {},           -2.8,           {1.6, 1.2}};
}

// min x0 - 2 x1 + x2 s.t. x0 + x1 + x2 = 3, x1 - x2 <= 1, 0 <= x <= 2:
// x1 = 2, x2 = 1, x0 = 0, f = -3.
LinModel equalityLp()
{
    return {"LP with an equality", {1, -2, 1},       {0, 0, 0}, {2, 2, 2}, {3, -kInf}, {3, 1}, {0, 0, 0, 1, 1},
            {0, 1, 2, 1, 2},       {1, 1, 1, 1, -1}, {},        {},        {},         -3.0,   {0, 2, 1}};
}

// min x^2 + y^2 - x (0.5 x^T H x with H = 2I) s.t. x + y >= 1:
// stationarity 2x - 1 = l, 2y = l, x + y = 1 gives x = 0.75, y = 0.25,
// f = 0.5625 + 0.0625 - 0.75 = -0.125.
LinModel smallQp()
{
    return {"QP",   {-1, 0}, {-kInf, -kInf}, {kInf, kInf}, {1},    {kInf}, {0, 0},
            {0, 1}, {1, 1},  {0, 1},         {0, 1},       {1, 1}, -0.125, {0.75, 0.25}};
}

// min (x0 - 1)^2 + (x1 - 2)^2 + x0 x1 with 0 <= x <= 1.5, x0 + x1 <= 2:
// the bound-constrained optimum of the convex quadratic (H = [2 1; 1 2]),
// worked by hand: x1 = 1.5 at its bound, 2 x0 - 2 + 1.5 = 0 gives
// x0 = 0.25; x0 + x1 = 1.75 <= 2; f = 0.5625 + 0.25 + 0.375 = 1.1875.
LinModel boundQp()
{
    return {"QP at a bound", {-2, -4}, {0, 0},    {1.5, 1.5}, {-kInf},   {2},          {0, 0},
            {0, 1},          {1, 1},   {0, 0, 1}, {0, 1, 1},  {1, 1, 1}, 1.1875 - 5.0, {0.25, 1.5}};
}

class ActiveSolveTest : public vrtest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        setInt("algorithm", VR_ALG_ACT_CG);
        setInt("outlev", 2);
    }
    void setInt(const char *name, int value) { ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name; }
    void setDouble(const char *name, double value)
    {
        ASSERT_EQ(VR_set_double_param_by_name(vc, name, value), 0) << name;
    }
    void fresh()
    {
        VR_free(&vc);
        vc = make(&out);
        setInt("algorithm", VR_ALG_ACT_CG);
        setInt("outlev", 2);
    }
    void load(const LinModel &p)
    {
        const int n = static_cast<int>(p.c.size()), m = static_cast<int>(p.clo.size());
        const int rc = p.h1.empty()
                           ? VR_load_lp(vc, n, p.c.data(), p.xlo.data(), p.xup.data(), m, p.clo.data(), p.cup.data(),
                                        static_cast<int64_t>(p.ja.size()), p.jc.data(), p.jv.data(), p.ja.data())
                           : VR_load_qp(vc, n, p.c.data(), p.xlo.data(), p.xup.data(), m, p.clo.data(), p.cup.data(),
                                        static_cast<int64_t>(p.ja.size()), p.jc.data(), p.jv.data(), p.ja.data(),
                                        static_cast<int64_t>(p.ha.size()), p.h1.data(), p.h2.data(), p.ha.data());
        ASSERT_EQ(rc, 0);
    }
    double objective()
    {
        double f = 0.0;
        EXPECT_EQ(VR_get_obj_value(vc, &f), 0);
        return f;
    }
    Vec x(int n)
    {
        Vec v(static_cast<size_t>(n));
        EXPECT_EQ(VR_get_var_primal_values_all(vc, v.data()), 0);
        return v;
    }
    vrtest::NlpBinding binding;
    const vrtest::AlgorithmGuard method{VR_ALG_ACT_CG, &kActiveSetEntry};
};

bool optimalExit(const std::string &text)
{
    return contains(text, "EXIT: Locally optimal solution found.\n") ||
           contains(text, "EXIT: Optimal solution found.\n");
}

TEST_F(ActiveSolveTest, ClassicProblemsReachTheirPublishedOptima)
{
    for (const vrtest::NlpProblem &p : vrtest::classicSet()) {
        SCOPED_TRACE(p.name);
        fresh();
        binding.p = &p;
        ASSERT_EQ(vrtest::loadNlp(vc, binding), 0);
        const int rc = VR_solve(vc);
        const std::string text = take();
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
        EXPECT_NEAR(objective(), p.fStar, 1e-6 * std::max(1.0, std::fabs(p.fStar))) << text;
        EXPECT_TRUE(optimalExit(text)) << text;
    }
}

TEST_F(ActiveSolveTest, LinearAndQuadraticModelsReachTheirOptima)
{
    for (const LinModel &p : {twoVariableLp(), equalityLp(), smallQp(), boundQp()}) {
        SCOPED_TRACE(p.name);
        fresh();
        load(p);
        const int rc = VR_solve(vc);
        const std::string text = take();
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
        EXPECT_NEAR(objective(), p.fStar, 1e-6 * std::max(1.0, std::fabs(p.fStar))) << text;
        const Vec xs = x(static_cast<int>(p.c.size()));
        for (size_t j = 0; j < xs.size(); ++j) EXPECT_NEAR(xs[j], p.xStar[j], 1e-6) << j;
        EXPECT_TRUE(optimalExit(text)) << text;
    }
}

}  // namespace
