// Solves through the plug-in against the stand-in host: published optima
// reach the host's model object with the host's sign of the marginals and
// its statuses. (The return-code table runs through the host's driver with
// a double of the solver's solve entry: link_driver_proc_test.)
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "link/solve_status.h"
#include "solve/capabilities.h"
#include "standin_host.h"

namespace {

using standin_test::Host;
using standin_test::linearModel;

std::string hs071File() { return std::string(VORANO_EXAMPLES) + "/hs071_model.json"; }

double varLevel(void *model, int j) { return tmdGetVarLOne(model, j); }
double varMarginal(void *model, int j) { return tmdGetVarMOne(model, j); }
double equMarginal(void *model, int i) { return tmdGetEquMOne(model, i); }

class Solve : public ::testing::Test {};

// The host's marginals are the changes of the optimal objective per unit of
// a right-hand side or a bound: positive for a binding >= row of a
// minimisation, negative for a binding <= row.
TEST_F(Solve, LinearAndQuadraticModelsWithTheHostsMarginals)
{
    {
        // min x + 2y, x + y >= 1, x >= 0, 0 <= y <= 3: (1, 0), objective 1;
        // the row's marginal 1, y's reduced cost 2 - 1 = 1.
        Host host;
        ASSERT_EQ(host.ready(), 0) << host.dump();
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelSolveStat(host.model), 1);
        EXPECT_EQ(standinModelStat(host.model), 1);
        EXPECT_NEAR(standinModelHeadTail(host.model, 5), 1.0, 1e-7);
        EXPECT_NEAR(varLevel(host.model, 0), 1.0, 1e-7);
        EXPECT_NEAR(varLevel(host.model, 1), 0.0, 1e-7);
        EXPECT_NEAR(equMarginal(host.model, 0), 1.0, 1e-6);
        EXPECT_NEAR(varMarginal(host.model, 0), 0.0, 1e-6);
        EXPECT_NEAR(varMarginal(host.model, 1), 1.0, 1e-6);
        EXPECT_EQ(standinModelFixerCalls(host.model), 0);
    }
    {
        // min (x-1)^2 + (y-2)^2, x + y <= 2: (0.5, 1.5), objective 0.5,
        // marginal -1.
        Host host(R"({"type": 1,
          "objective": {"constant": 5, "linear": [["x", -2], ["y", -4]], "quadratic": [["x", "x", 1], ["y", "y", 1]]},
          "variables": [{"name": "x"}, {"name": "y"}],
          "equations": [{"name": "c", "type": "=L=", "rhs": 2, "linear": [["x", 1], ["y", 1]]}]})");
        ASSERT_EQ(host.ready(), 0) << host.dump();
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_NEAR(standinModelHeadTail(host.model, 5), 0.5, 1e-7);
        EXPECT_EQ(standinModelSolveStat(host.model), 1);
        EXPECT_EQ(standinModelStat(host.model), 1);
        EXPECT_NEAR(varLevel(host.model, 0), 0.5, 1e-6);
        EXPECT_NEAR(varLevel(host.model, 1), 1.5, 1e-6);
        EXPECT_NEAR(equMarginal(host.model, 0), -1.0, 1e-6);
    }
}

// A quadratic row of cone shape is solved as a cone; its marginal is still
// the row's: min t, x^2 + y^2 - t^2 <= 0, x + y >= 2, t >= 0 has its
// optimum sqrt 2 at (1, 1, sqrt 2); the cone row's marginal -1/(2 sqrt 2)
// (t = sqrt(2 - r) when the right-hand side is r), the linear row's
// 1/sqrt 2, no reduced costs.
TEST_F(Solve, ConeRowMarginal)
{
    Host host(R"({"type": 1,
      "objective": {"linear": [["t", 1]]},
      "variables": [{"name": "x"}, {"name": "y"}, {"name": "t", "lower": 0}],
      "equations": [{"name": "cone", "type": "=L=", "rhs": 0,
                     "quadratic": [["x", "x", 1], ["y", "y", 1], ["t", "t", -1]]},
                    {"name": "sum", "type": "=G=", "rhs": 2, "linear": [["x", 1], ["y", 1]]}]})");
    ASSERT_EQ(host.ready(), 0) << host.dump();
    ASSERT_EQ(host.solve(), 0) << host.dump();
    bool cone = false;
    for (const std::string &l : host.log()) cone = cone || l.find("second order cone constraint") != std::string::npos;
    EXPECT_TRUE(cone) << host.dump();
    EXPECT_EQ(standinModelSolveStat(host.model), 1);
    const double r2 = std::sqrt(2.0);
    EXPECT_NEAR(standinModelHeadTail(host.model, 5), r2, 1e-6);
    const double x[3] = {1.0, 1.0, r2};
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(varLevel(host.model, j), x[j], 1e-5) << j;
    EXPECT_NEAR(equMarginal(host.model, 0), -1.0 / (2.0 * r2), 1e-5);
    EXPECT_NEAR(equMarginal(host.model, 1), 1.0 / r2, 1e-5);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(varMarginal(host.model, j), 0.0, 1e-5) << j;
}

TEST_F(Solve, TimingReportAfterASolveWhenAsked)
{
    const std::string dir = standin_test::scratchDir("timing");
    const std::string opt = standin_test::writeFile(dir + "time.opt", "output_time 1\n");
    Host host(linearModel(1, "\"optfile\": \"" + opt + "\""));
    ASSERT_EQ(host.ready(), 0) << host.dump();
    ASSERT_EQ(host.solve(), 0) << host.dump();
    int reportLines = 0;
    for (const std::string &l : host.log())
        reportLines += l.rfind("solver time total", 0) == 0 || l.rfind("   other VORANO library", 0) == 0;
    EXPECT_EQ(reportLines, 2) << host.dump();
    Host quiet;
    ASSERT_EQ(quiet.ready(), 0);
    ASSERT_EQ(quiet.solve(), 0);
    for (const std::string &l : quiet.log()) EXPECT_NE(l.rfind("solver time total", 0), 0u);
}

TEST_F(Solve, NonlinearModelsFromTheirFiles)
{
    {
        // Hock-Schittkowski 71: 17.0140173 at (1, 4.7429996, 3.8211500,
        // 1.3794083); the product row's marginal 0.55229366, the sphere's
        // -0.16146857 (the published multipliers in the host's sign).
        char msg[256] = "";
        Host host;
        standinModelFree(&host.model);
        host.model = standinModelLoad(hs071File().c_str(), host.env, msg);
        ASSERT_NE(host.model, nullptr) << msg;
        ASSERT_EQ(host.ready(), 0) << host.dump();
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelSolveStat(host.model), 1);
        EXPECT_EQ(standinModelStat(host.model), 2);
        EXPECT_NEAR(standinModelHeadTail(host.model, 5), 17.0140173, 1e-6);
        const double x[4] = {1.0, 4.7429996, 3.8211500, 1.3794083};
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(varLevel(host.model, j), x[j], 1e-5) << j;
        EXPECT_NEAR(equMarginal(host.model, 0), 0.55229366, 1e-5);
        EXPECT_NEAR(equMarginal(host.model, 1), -0.16146857, 1e-5);
        // The solver's own lines reach the host's log.
        bool finalLine = false;
        for (const std::string &l : host.log()) finalLine = finalLine || l.rfind("Final objective value", 0) == 0;
        EXPECT_TRUE(finalLine) << host.dump();
    }
    {
        // Rosenbrock's function from (-1.2, 1): 0 at (1, 1).
        Host host(R"({"type": 1,
          "objective": {"nonlinear": ["add", ["sqr", ["sub", 1, "x"]],
                                             ["mul", 100, ["sqr", ["sub", "y", ["sqr", "x"]]]]]},
          "variables": [{"name": "x", "level": -1.2}, {"name": "y", "level": 1}]})");
        ASSERT_EQ(host.ready(), 0) << host.dump();
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelStat(host.model), 2);
        EXPECT_NEAR(standinModelHeadTail(host.model, 5), 0.0, 1e-8);
        EXPECT_NEAR(varLevel(host.model, 0), 1.0, 1e-4);
        EXPECT_NEAR(varLevel(host.model, 1), 1.0, 1e-4);
    }
}

TEST_F(Solve, LimitsInfeasibilityAndTheUsersStop)
{
    {
        // x + y >= 5 and x + y <= 1 over x, y >= 0 cannot hold together.
        Host host(R"({"type": 1, "objective": {"linear": [["x", 1]]},
          "variables": [{"name": "x", "lower": 0}, {"name": "y", "lower": 0}],
          "equations": [{"name": "a", "type": "=G=", "rhs": 5, "linear": [["x", 1], ["y", 1]]},
                        {"name": "b", "type": "=L=", "rhs": 1, "linear": [["x", 1], ["y", 1]]}]})");
        ASSERT_EQ(host.ready(), 0) << host.dump();
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelSolveStat(host.model), 1);
        EXPECT_EQ(standinModelStat(host.model), 4);
    }
    {
        Host host;
        standinModelFree(&host.model);
        char msg[256] = "";
        host.model = standinModelLoad(hs071File().c_str(), host.env, msg);
        host.option("IterLim", "1");
        ASSERT_EQ(host.ready(), 0) << host.dump();
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelSolveStat(host.model), 2);
        EXPECT_EQ(standinModelStat(host.model), 6) << "one iteration from a start off the sphere";
    }
    {
        Host host;
        standinModelFree(&host.model);
        char msg[256] = "";
        host.model = standinModelLoad(hs071File().c_str(), host.env, msg);
        ASSERT_EQ(host.ready(), 0) << host.dump();
        standinEnvSetTerminate(host.env, 1);
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelSolveStat(host.model), 8);
        EXPECT_EQ(standinModelStat(host.model), 6);
        EXPECT_TRUE(host.logHas("--- Solver aborted due to user request")) << host.dump();
        EXPECT_EQ(standinModelFixerCalls(host.model), 1);
    }
}

// An infeasible nonlinear model: min x + y subject to x^2 + y^2 <= -1 and
// x >= 0. No point is feasible; the violation x^2 + y^2 + 1 is least at
// (0, 0). There the feasibility problem's multipliers are 1 for the disk
// row (the slope of its violation) and 2x for the line row (stationarity
// in x, the objective weighing nothing). The solver reports them divided by
// the penalty scheme's objective weight, which ends at its floor
// DBL_EPSILON, and the host gets those values with the host's sign.
TEST_F(Solve, InfeasibleEndMarginals)
{
    Host host(R"({"type": 1, "objective": {"linear": [["x", 1], ["y", 1]]},
      "variables": [{"name": "x", "level": 1}, {"name": "y", "level": 1}],
      "equations": [{"name": "disk", "type": "=L=", "rhs": -1,
                     "nonlinear": ["add", ["mul", "x", "x"], ["mul", "y", "y"]]},
                    {"name": "line", "type": "=G=", "rhs": 0, "linear": [["x", 1]]}]})");
    ASSERT_EQ(host.ready(), 0) << host.dump();
    ASSERT_EQ(host.solve(), 0) << host.dump();
    EXPECT_EQ(standinModelSolveStat(host.model), 1);
    EXPECT_EQ(standinModelStat(host.model), 5);
    EXPECT_EQ(standinModelFixerCalls(host.model), 1);
    const double x = varLevel(host.model, 0);
    EXPECT_NEAR(x, 0.0, 1e-3);
    EXPECT_NEAR(varLevel(host.model, 1), 0.0, 1e-3);
    EXPECT_NEAR(equMarginal(host.model, 0) * DBL_EPSILON, -1.0, 1e-6);
    EXPECT_NEAR(equMarginal(host.model, 1) * DBL_EPSILON / (2.0 * x), 1.0, 1e-6);
}

// The evaluation callbacks called as the solver calls them, on
// f = x^2 + y and the row log(x): values, the Hessian of the Lagrangian in
// the solver's sign (objective weight sigma, or 0 without the objective
// part), evaluation errors and unserved requests.
TEST_F(Solve, EvaluationCallbacksAnswerThroughTheModelObject)
{
    Host host(R"({"type": 1, "objective": {"nonlinear": ["sqr", "x"], "linear": [["y", 1]]},
      "variables": [{"name": "x", "lower": 0.5}, {"name": "y"}],
      "equations": [{"name": "l", "type": "=G=", "rhs": 0, "nonlinear": ["log", "x"]}]})");
    ASSERT_EQ(host.ready(), 0) << host.dump();
    vrlLink *link = host.link();
    std::vector<int> index(2), flags(2);
    std::vector<double> dense(2);
    link->scratchIndex = index.data();
    link->scratchFlags = flags.data();
    link->scratchValues = dense.data();
    double obj = 0, c[1] = {0}, objGrad[1] = {0}, jac[1] = {0}, hess[4] = {0}, hv[2] = {0};
    const EvalResult result{&obj, c, objGrad, jac, hess, hv, nullptr, nullptr};
    const double x[2] = {2, 3}, lambda[3] = {1, 0, 0}, sigma = 7, v[2] = {1, 0};
    EvalRequest req{EVALFC, 0, x, lambda, &sigma, v};

    EXPECT_EQ(vrlModelEvalFun(nullptr, nullptr, &req, &result, link), 0);
    EXPECT_DOUBLE_EQ(obj, 4.0) << "the nonlinear part only; y crosses as linear structure";
    EXPECT_DOUBLE_EQ(c[0], std::log(2.0));
    req.type = EVALGA;
    EXPECT_EQ(vrlModelEvalGrad(nullptr, nullptr, &req, &result, link), 0);
    EXPECT_DOUBLE_EQ(objGrad[0], 4.0);
    EXPECT_DOUBLE_EQ(jac[0], 0.5);
    // One Hessian entry, (x, x): sigma * 2 plus lambda * d2 log(x) = -1/4.
    const struct {
        int type;
        double expected;
    } hessCases[] = {{EVALH, 7 * 2 - 0.25}, {EVALH_NO_F, -0.25}, {EVALHV, 7 * 2 - 0.25}, {EVALHV_NO_F, -0.25}};
    for (const auto &h : hessCases) {
        req.type = h.type;
        hess[0] = hv[0] = 0;
        EXPECT_EQ(vrlModelEvalHess(nullptr, nullptr, &req, &result, link), 0) << h.type;
        EXPECT_DOUBLE_EQ(h.type == EVALH || h.type == EVALH_NO_F ? hess[0] : hv[0], h.expected) << h.type;
    }

    // log(-1) is undefined: the evaluation error, not a callback error.
    const double outside[2] = {-1, 3};
    req = {EVALFC, 0, outside, lambda, &sigma, v};
    EXPECT_EQ(vrlModelEvalFun(nullptr, nullptr, &req, &result, link), VR_RC_EVAL_ERR);
    req.type = EVALGA;
    EXPECT_EQ(vrlModelEvalGrad(nullptr, nullptr, &req, &result, link), VR_RC_EVAL_ERR);
    req.type = EVALH;
    EXPECT_EQ(vrlModelEvalHess(nullptr, nullptr, &req, &result, link), VR_RC_EVAL_ERR);
    req.type = EVALHV_NO_F;
    EXPECT_EQ(vrlModelEvalHess(nullptr, nullptr, &req, &result, link), VR_RC_EVAL_ERR);

    standinEnvClearLog(host.env);
    req = {EVALGA, 0, x, lambda, &sigma, v};
    EXPECT_EQ(vrlModelEvalFun(nullptr, nullptr, &req, &result, link), -1);
    req.type = EVALFC;
    EXPECT_EQ(vrlModelEvalGrad(nullptr, nullptr, &req, &result, link), -1);
    req.type = 5;
    EXPECT_EQ(vrlModelEvalHess(nullptr, nullptr, &req, &result, link), -1);
    EXPECT_EQ(host.log(), (std::vector<std::string>{"*** WARNING: Invalid Vorano function callback request: 2",
                                                    "*** WARNING: Invalid Vorano gradient callback request: 1",
                                                    "*** WARNING: Invalid Vorano hessian callback request: 5"}));
    link->scratchIndex = nullptr;
    link->scratchFlags = nullptr;
    link->scratchValues = nullptr;
}

// An integer model reaches the solver, which refuses it under an option
// value whose step is not built (knapsack cuts at the nodes, set by the user;
// every step is built, so the scoped test row declares that one missing):
// the host gets the no-solution statuses of the refusal's code (solve
// status 10, model status 13), the solver's message in its log, and no
// values.
TEST_F(Solve, IntegerModelRefusedByTheSolverEndsWithoutASolution)
{
    const VrnUnbuiltForTest scoped({VR_PARAM_MIP_KNAPSACK, VR_MIP_KNAPSACK_ROOT, VR_MIP_KNAPSACK_ROOT,
                                    "the cutting-plane step of the branch and bound", 0, 1});
    const std::string dir = standin_test::scratchDir("mipmethod");
    const char *line = "ERROR: Option mip_knapsack=1 (root) is not available: the cutting-plane step of the branch and bound "
                       "is not built yet.";
    const struct {
        const char *name, *options;
    } cases[] = {
        {"auto", "mip_knapsack 1\n"},
        {"bb", "mip_method 1\nmip_knapsack 1\n"},
    };
    for (const auto &[name, options] : cases) {
        SCOPED_TRACE(options);
        const std::string opt = standin_test::writeFile(dir + "mip_" + name + ".opt", options);
        Host host(R"({"type": 2, "optfile": ")" + opt + R"(", "objective": {"linear": [["x", 1], ["y", 1]]},
          "variables": [{"name": "x", "lower": 0, "upper": 3, "type": "integer", "level": 0.5},
                        {"name": "y", "lower": 0, "upper": 3, "type": "integer", "level": 0.5}],
          "equations": [{"name": "c", "type": "=G=", "rhs": 1.5, "linear": [["x", 1], ["y", 1]]}]})");
        ASSERT_EQ(host.ready(), 0) << host.dump();
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelSolveStat(host.model), 10) << host.dump();
        EXPECT_EQ(standinModelStat(host.model), 13);
        EXPECT_EQ(standinModelSolutionCalls(host.model), 0);
        EXPECT_EQ(standinModelFixerCalls(host.model), 0);
        EXPECT_EQ(varLevel(host.model, 0), 0.5) << "the host's level stays";
        bool refusal = false, internal = false;
        for (const std::string &l : host.log()) {
            refusal = refusal || l.rfind(line, 0) == 0;
            internal = internal || l.find("Internal Error") != l.npos;
        }
        EXPECT_TRUE(refusal) << host.dump();
        EXPECT_FALSE(internal) << host.dump();
    }
}

TEST_F(Solve, StatusTableRanges)
{
    // Every code from 0 down to -700 against the table's own ranges.
    for (int code = 0; code >= -700; --code) {
        VrlStatus st{};
        const bool listed = vrlStatusOf(code, &st);
        const bool expected = code == 0 || (code <= -100 && code >= -103) || (code <= -200 && code >= -205) ||
                              code == -300 || code == -301 || (code <= -400 && code >= -406) ||
                              (code <= -410 && code >= -416 && code != -414) || (code <= -500 && code >= -532 && code != -519) ||
                              code == -600;
        EXPECT_EQ(listed, expected) << code;
    }
}

TEST_F(Solve, ModelsWithoutObjective)
{
    {
        // Type 8: an optimal model status becomes 16.
        Host host(linearModel(8));
        ASSERT_EQ(host.ready(), 0) << host.dump();
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelStat(host.model), 16);
    }
    {
        // A complementarity system whose variables are free, so that its
        // rows are plain equations: x^2 + y = 5 matched with x, x - y = 1
        // with y; from (1.5, 0.5) the solution is (2, 1).
        // A third row, z = x, has no match: it keeps the record the general
        // write-back gave it and adds nothing to the violation.
        Host host(R"({"type": 5,
          "variables": [{"name": "x", "level": 1.5}, {"name": "y", "level": 0.5}, {"name": "z", "level": 1}],
          "equations": [
            {"name": "fx", "type": "=N=", "rhs": 5, "match": "x", "linear": [["y", 1]], "nonlinear": ["sqr", "x"]},
            {"name": "fy", "type": "=N=", "rhs": 1, "match": "y", "linear": [["x", 1], ["y", -1]]},
            {"name": "fz", "type": "=E=", "rhs": 0, "linear": [["z", 1], ["x", -1]]}]})");
        ASSERT_EQ(host.ready(), 0) << host.dump();
        ASSERT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelStat(host.model), 1) << "locally optimal becomes optimal for a system";
        EXPECT_NEAR(varLevel(host.model, 0), 2.0, 1e-6);
        EXPECT_NEAR(varLevel(host.model, 1), 1.0, 1e-6);
        // Each row's record: the marginal is its variable's level; each
        // variable's marginal is its row's residual, 0 at the solution, and
        // the objective entry the largest violation.
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(equMarginal(host.model, i), varLevel(host.model, i), 1e-12) << i;
            EXPECT_NEAR(varMarginal(host.model, i), 0.0, 1e-6) << i;
        }
        EXPECT_NEAR(standinModelHeadTail(host.model, 5), 0.0, 1e-6);
        EXPECT_NEAR(varLevel(host.model, 2), 2.0, 1e-6);
        double levels[3];
        ASSERT_EQ(tmdGetEquL(host.model, levels), 0);
        EXPECT_NEAR(levels[2], 0.0, 1e-6);
        EXPECT_NEAR(equMarginal(host.model, 2), 0.0, 1e-6) << "not a variable's level";
        EXPECT_NEAR(varMarginal(host.model, 2), 0.0, 1e-6);
    }
}

TEST_F(Solve, RowConditionCodes)
{
    struct Case {
        double x, c;
        int type, code;
    };
    // Variable in [0, 10], right-hand side 1, tolerances 1e-6.
    const Case cases[] = {
        {5, 1, 3, 0},     {5, 2, 3, 2},          // interior: the row must hold
        {0, 1.5, 3, 0},   {0, 0.5, 3, 2},        // at the lower bound: the row may exceed
        {0, 1.5, 2, 3},   {0, 1.5, 1, 0},        // ... but not an =L= row
        {10, 0.5, 3, 0},  {10, 1.5, 3, 2},       // at the upper bound: the row may fall short
        {10, 0.5, 1, 3},  {10, 0.5, 2, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vrlSystemRowCondition(0, 10, 1, c.type, c.c, c.x, 1e-6, 1e-6), c.code)
            << c.x << " " << c.c << " " << c.type;
}

}  // namespace
