// Solves with the active-set method (algorithm 3) through VR_solve: the
// classic problems and small LPs and QPs against their published or
// hand-worked optima with the EXIT line, the limits, infeasible and
// unbounded models, and the crossover from an interior-point solution. The
// first three also run with the SQP method (algorithm 4).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "active/active_work.h"
#include "active/as_main.h"
#include "core/context.h"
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
        setInt("algorithm", algorithm);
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
        setInt("algorithm", algorithm);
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
    int algorithm = VR_ALG_ACT_CG;
    vrtest::NlpBinding binding;
    const vrtest::AlgorithmGuard method{VR_ALG_ACT_CG, &kActiveSetEntry};
    const vrtest::AlgorithmGuard sqp{VR_ALG_ACT_SQP, &kSqpEntry};
};

// The cases that hold for both methods of the active-set loop.
class ActiveSolveByMethod : public ActiveSolveTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        algorithm = GetParam();
        ActiveSolveTest::SetUp();
    }
};

INSTANTIATE_TEST_SUITE_P(Methods, ActiveSolveByMethod, ::testing::Values(VR_ALG_ACT_CG, VR_ALG_ACT_SQP),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == VR_ALG_ACT_SQP ? "Sqp" : "Slqp");
                         });

bool optimalExit(const std::string &text)
{
    return contains(text, "EXIT: Locally optimal solution found.\n") ||
           contains(text, "EXIT: Optimal solution found.\n");
}

TEST_P(ActiveSolveByMethod, ClassicProblemsReachTheirPublishedOptima)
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
        // The SQP steps come from QP subproblems solved in child instances.
        if (algorithm == VR_ALG_ACT_SQP) {
            EXPECT_GE(asWork(vc).stats.qpSolves, 1);
        }
    }
}

TEST_P(ActiveSolveByMethod, LinearAndQuadraticModelsReachTheirOptima)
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

// The outside LP libraries (our stand-ins over Clp, loaded by path) in
// place of Clp for every LP of the method: the same optima and points as
// the solve through Clp itself.
TEST_F(ActiveSolveTest, OutsideLpLibrariesGiveTheResultsOfClp)
{
    struct Run {
        int rc;
        double f;
        Vec x;
    };
    auto solveWith = [&](int lpsolver, const auto &loadModel, int n) {
        fresh();
        loadModel();
        setInt("act_lpsolver", lpsolver);
        const char *option = lpsolver == VR_ACT_LPSOLVER_CPLEX ? "cplexlibname" : "xpresslibname";
        const char *path = lpsolver == VR_ACT_LPSOLVER_CPLEX ? VRN_CPLEX_STANDIN : VRN_XPRS_STANDIN;
        if (lpsolver != VR_ACT_LPSOLVER_INTERNAL) {
            EXPECT_EQ(VR_set_char_param_by_name(vc, option, path), 0);
        }
        const int rc = VR_solve(vc);
        const std::string text = take();
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
        return Run{rc, objective(), x(n)};
    };
    auto compare = [&](const char *name, const auto &loadModel, int n) {
        const Run clp = solveWith(VR_ACT_LPSOLVER_INTERNAL, loadModel, n);
        for (int lpsolver : {VR_ACT_LPSOLVER_CPLEX, VR_ACT_LPSOLVER_XPRESS}) {
            SCOPED_TRACE(std::string(name) + " act_lpsolver=" + std::to_string(lpsolver));
            const Run other = solveWith(lpsolver, loadModel, n);
            EXPECT_EQ(other.rc, clp.rc);
            EXPECT_NEAR(other.f, clp.f, 1e-9 * std::max(1.0, std::fabs(clp.f)));
            for (int j = 0; j < n; ++j) EXPECT_NEAR(other.x[j], clp.x[j], 1e-7) << j;
        }
    };
    for (const vrtest::NlpProblem &p : vrtest::classicSet()) {
        compare(p.name.c_str(), [&] {
            binding.p = &p;
            ASSERT_EQ(vrtest::loadNlp(vc, binding), 0);
        }, p.n);
    }
    for (const LinModel &p : {twoVariableLp(), equalityLp(), smallQp(), boundQp()}) {
        compare(p.name, [&] { load(p); }, static_cast<int>(p.c.size()));
    }
}

// Evaluations that take 60 ms of real time from the fourth on, after the
// start of the solve.
int gEvalCalls = 0;
int slowEvalFC(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    if (++gEvalCalls > 3) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return vrtest::nlpEvalFC(vc, cb, req, res, user);
}

// Rosenbrock needs 21 iterations and more than 20 evaluations from its
// start; HS071 starts infeasible.
struct LimitCase {
    const char *name;
    const char *option;
    double value;
    int feasibleCode, infeasibleCode;
    const char *feasibleExit, *infeasibleExit;
};

TEST_P(ActiveSolveByMethod, LimitsEndTheSolveWithTheirCodes)
{
    const LimitCase cases[] = {
        {"iterations", "maxit", 3, VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_INFEAS,
         "EXIT: Iteration limit reached. Current point is feasible.\n",
         "EXIT: Iteration limit reached. Current point is infeasible.\n"},
        {"evaluations", "maxfevals", 4, VR_RC_FEVAL_LIMIT_FEAS, VR_RC_FEVAL_LIMIT_INFEAS,
         "EXIT: Function evaluation limit reached. Current point is feasible.\n",
         "EXIT: Function evaluation limit reached. Current point is infeasible.\n"},
        {"real time", "maxtime_real", 0.05, VR_RC_TIME_LIMIT_FEAS, VR_RC_TIME_LIMIT_INFEAS,
         "EXIT: Time limit reached. Current point is feasible.\n",
         "EXIT: Time limit reached. Current point is infeasible.\n"},
    };
    for (const LimitCase &c : cases)
        for (const bool feasible : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (feasible ? " feasible" : " infeasible"));
            fresh();
            const vrtest::NlpProblem p = feasible ? vrtest::rosenbrock() : vrtest::hs071();
            binding.p = &p;
            vrtest::NlpRoutines slow;
            gEvalCalls = 0;
            if (std::string(c.option) == "maxtime_real") slow.fc = slowEvalFC;
            ASSERT_EQ(vrtest::loadNlp(vc, binding, slow), 0);
            if (std::string(c.option) == "maxtime_real")
                setDouble(c.option, c.value);
            else
                setInt(c.option, static_cast<int>(c.value));
            const int rc = VR_solve(vc);
            const std::string text = take();
            // The limit ends the iteration, not the solve's start.
            EXPECT_TRUE(contains(text, algorithm == VR_ALG_ACT_SQP ? "Vorano using the Sequential Quadratic"
                                                                   : "Vorano using the Active-Set"))
                << text;
            if (!feasible && rc == c.feasibleCode) {
                // HS071 may have become feasible within the limit.
                EXPECT_TRUE(contains(text, c.feasibleExit)) << text;
                continue;
            }
            EXPECT_EQ(rc, feasible ? c.feasibleCode : c.infeasibleCode) << text;
            EXPECT_TRUE(contains(text, feasible ? c.feasibleExit : c.infeasibleExit)) << text;
        }
}

// min -x0^2 - x1^2 s.t. x0 + x1 = 1, -10 <= x <= 10: the Hessian is
// negative definite, also on the row's null space (1, -1), so no QP
// subproblem is convex; the optima are the ends of the segment, (-9, 10)
// and (10, -9), with f = -181 (by hand).
vrtest::NlpProblem nonConvexOnTheNullSpace()
{
    vrtest::NlpProblem p;
    p.name = "non-convex";
    p.n = 2;
    p.m = 1;
    p.xLo = {-10, -10};
    p.xUp = {10, 10};
    p.cLo = {1};
    p.cUp = {1};
    p.x0 = {0.4, 0.6};
    p.fStar = -181.0;
    vrtest::denseJacobian(p);
    vrtest::denseHessian(p);
    p.f = [](const double *x) { return -x[0] * x[0] - x[1] * x[1]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] + x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = -2 * x[0];
        g[1] = -2 * x[1];
    };
    p.jac = [](const double *, double *j) {
        j[0] = 1;
        j[1] = 1;
    };
    p.hess = [](const double *, double s, const double *, double *h) {
        h[0] = -2 * s;
        h[1] = 0;
        h[2] = -2 * s;
    };
    return p;
}

// The child's hook shifts the QP Hessian (seen at the trial evaluations),
// which gives the QP step an EQP part solved on the KKT system.
TEST_F(ActiveSolveTest, SqpOnANonConvexModelShiftsTheQpHessian)
{
    algorithm = VR_ALG_ACT_SQP;
    fresh();
    const vrtest::NlpProblem p = nonConvexOnTheNullSpace();
    binding.p = &p;
    double largestShift = 0.0;
    binding.hooks.beforeFC = [&](const double *) {
        largestShift = std::max(largestShift, asWork(vc).qp.hessShift);
        return 0;
    };
    ASSERT_EQ(vrtest::loadNlp(vc, binding), 0);
    const int rc = VR_solve(vc);
    const std::string text = take();
    EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
    EXPECT_TRUE(optimalExit(text)) << text;
    EXPECT_NEAR(objective(), p.fStar, 1e-6 * std::fabs(p.fStar)) << text;
    const Vec xs = x(2);
    EXPECT_NEAR(std::max(xs[0], xs[1]), 10.0, 1e-6);
    EXPECT_NEAR(std::min(xs[0], xs[1]), -9.0, 1e-6);
    EXPECT_GT(largestShift, 0.0);
    EXPECT_GE(asWork(vc).stats.eqpSolves, 1);
    EXPECT_GE(asWork(vc).stats.qpSolves, 2);
}

// The kind of every trial step of an SQP solve on HS007 (where full QP
// steps are rejected from the start): a rejected QP step with an EQP part
// is tried alone (kind 5), then shortened by the merit line search (kind
// 6) up to linesearch_maxtrials times; when that fails too the pass is made
// again with the LP-EQP step, and the next accepted step brings the QP step
// back.
TEST_F(ActiveSolveTest, ARejectedQpStepIsShortenedThenReplacedByTheLpEqpStep)
{
    algorithm = VR_ALG_ACT_SQP;
    fresh();
    const vrtest::NlpProblem p = vrtest::hs007();
    binding.p = &p;
    struct Trial {
        int kind;
        bool sqp, fallback;
    };
    std::vector<Trial> trials;
    binding.hooks.beforeFC = [&](const double *) {
        if (vc->s.eval_state == VRN_STATE_EVAL_FC && vc->num_bar_iters + asWork(vc).loop.passes > 0)
            trials.push_back(
                {asWork(vc).merit.trialKind, asWork(vc).eqpStep.sqpTry != 0, asWork(vc).lp.sqpFallback != 0});
        return 0;
    };
    ASSERT_EQ(vrtest::loadNlp(vc, binding), 0);
    const int rc = VR_solve(vc);
    const std::string text = take();
    EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
    EXPECT_NEAR(objective(), p.fStar, 1e-6 * std::fabs(p.fStar)) << text;
    const int maxTrials = vc->opt.linesearch_maxtrials;
    int alone = 0, fallbacks = 0;
    for (size_t k = 0; k < trials.size(); ++k) {
        SCOPED_TRACE(k);
        if (trials[k].kind == 5) {
            ++alone;
            EXPECT_TRUE(trials[k].sqp);
        }
        if (trials[k].kind == 6) {
            EXPECT_TRUE(trials[k].sqp);
        }
        // A fallback pass follows the last line-search trial of a QP step.
        if (trials[k].fallback && (k == 0 || !trials[k - 1].fallback)) {
            ++fallbacks;
            EXPECT_FALSE(trials[k].sqp);
            ASSERT_GE(k, static_cast<size_t>(maxTrials));
            for (int t = 1; t <= maxTrials; ++t) EXPECT_EQ(trials[k - t].kind, 6) << t;
        }
    }
    EXPECT_GE(alone, 1);
    EXPECT_GE(fallbacks, 1);
    // The solve ends on QP steps.
    ASSERT_FALSE(trials.empty());
    EXPECT_TRUE(trials.back().sqp);
}

TEST_F(ActiveSolveTest, AnInfeasibleModelEndsWithAnInfeasibleCode)
{
    // x^2 + y^2 <= 1 and x + y >= 3 cannot both hold.
    vrtest::NlpProblem p;
    p.name = "infeasible";
    p.n = 2;
    p.m = 2;
    p.xLo = {-10, -10};
    p.xUp = {10, 10};
    p.cLo = {-vrtest::kNlpInf, 3};
    p.cUp = {1, vrtest::kNlpInf};
    p.x0 = {0.5, 0.5};
    vrtest::denseJacobian(p);
    vrtest::denseHessian(p);
    p.f = [](const double *x) { return x[0] + 2 * x[1]; };
    p.c = [](const double *x, double *c) {
        c[0] = x[0] * x[0] + x[1] * x[1];
        c[1] = x[0] + x[1];
    };
    p.grad = [](const double *, double *g) {
        g[0] = 1;
        g[1] = 2;
    };
    p.jac = [](const double *x, double *j) {
        j[0] = 2 * x[0];
        j[1] = 2 * x[1];
        j[2] = 1;
        j[3] = 1;
    };
    p.hess = [](const double *, double, const double *l, double *h) {
        h[0] = 2 * l[0];
        h[1] = 0;
        h[2] = 2 * l[0];
    };
    binding.p = &p;
    ASSERT_EQ(vrtest::loadNlp(vc, binding), 0);
    const int rc = VR_solve(vc);
    const std::string text = take();
    EXPECT_LE(rc, VR_RC_INFEASIBLE) << text;
    EXPECT_GE(rc, VR_RC_INFEAS_NO_IMPROVE) << text;
    EXPECT_TRUE(contains(text, "EXIT: ")) << text;
    // The closest point of the disc to the line is (1, 1) / sqrt 2.
    const Vec xs = x(2);
    EXPECT_NEAR(xs[0], std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(xs[1], std::sqrt(0.5), 1e-4);
}

TEST_F(ActiveSolveTest, AnUnboundedLpEndsWithTheUnboundedCode)
{
    // min -x - y with x - y <= 1, y - x <= 1, x, y >= 0: the ray (1, 1).
    LinModel p{"unbounded LP",
               {-1, -1},
               {0, 0},
               {kInf, kInf},
               {-kInf, -kInf},
               {1, 1},
               {0, 0, 1, 1},
               {0, 1, 0, 1},
               {1, -1, -1, 1},
               {},
               {},
               {},
               0.0,
               {}};
    load(p);
    const int rc = VR_solve(vc);
    const std::string text = take();
    EXPECT_EQ(rc, VR_RC_UNBOUNDED) << text;
    EXPECT_TRUE(contains(text, "EXIT: Problem appears to be unbounded.")) << text;
}

TEST_F(ActiveSolveTest, CrossoverFromTheInteriorPointEndsAtTheVertex)
{
    load(twoVariableLp());
    setInt("algorithm", VR_ALG_BAR_DIRECT);
    setInt("bar_maxcrossit", 5);
    const int rc = VR_solve(vc);
    const std::string text = take();
    EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
    EXPECT_TRUE(contains(text, "Starting crossover mode...\n")) << text;
    EXPECT_TRUE(optimalExit(text)) << text;
    // At the vertex both rows are active to rounding, not to the interior
    // point's tolerance.
    const Vec xs = x(2);
    EXPECT_NEAR(xs[0], 1.6, 1e-12);
    EXPECT_NEAR(xs[1], 1.2, 1e-12);
    EXPECT_NEAR(objective(), -2.8, 1e-12);
    // The basis of the vertex: both rows in the working set, neither
    // variable at a bound.
    ASSERT_NE(vc->act_row_ws, nullptr);
    ASSERT_NE(vc->act_var_ws, nullptr);
    EXPECT_NE(vc->act_row_ws[0], 0);
    EXPECT_NE(vc->act_row_ws[1], 0);
    EXPECT_EQ(vc->act_var_ws[0], 0);
    EXPECT_EQ(vc->act_var_ws[1], 0);
}

TEST_F(ActiveSolveTest, CrossoverOnTheClassicProblems)
{
    for (const vrtest::NlpProblem &p : vrtest::classicSet()) {
        for (int limit : {1, 3}) {
            SCOPED_TRACE(p.name + " bar_maxcrossit=" + std::to_string(limit));
            fresh();
            binding.p = &p;
            ASSERT_EQ(vrtest::loadNlp(vc, binding), 0);
            setInt("algorithm", VR_ALG_BAR_DIRECT);
            setInt("bar_maxcrossit", limit);
            const int rc = VR_solve(vc);
            const std::string text = take();
            EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
            EXPECT_NEAR(objective(), p.fStar, 1e-6 * std::max(1.0, std::fabs(p.fStar))) << text;
        }
    }
}

// The objective is undefined everywhere once the crossover runs.
int undefinedInCrossover(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const int r = vrtest::nlpEvalFC(vc, cb, req, res, user);
    if (vc->eval_fail_state != 0) *res->obj = std::nan("");
    return r;
}

// Every trial point of the crossover is rejected; the stop test still
// accepts the interior-point solution it started from.
TEST_F(ActiveSolveTest, ACrossoverWhoseTrialsAllFailKeepsTheInteriorPointResult)
{
    const vrtest::NlpProblem p = vrtest::hs071();
    binding.p = &p;
    vrtest::NlpRoutines r;
    r.fc = undefinedInCrossover;
    ASSERT_EQ(vrtest::loadNlp(vc, binding, r), 0);
    setInt("algorithm", VR_ALG_BAR_DIRECT);
    setInt("bar_maxcrossit", 3);
    const int rc = VR_solve(vc);
    const std::string text = take();
    EXPECT_TRUE(contains(text, "Starting crossover mode...\n")) << text;
    EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
    EXPECT_NEAR(objective(), p.fStar, 1e-5) << text;
}

// Once the crossover runs, the objective gains the term x2, so the
// interior-point solution is no longer stationary and the crossover has
// work to do.
int shiftedFC(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const int r = vrtest::nlpEvalFC(vc, cb, req, res, user);
    if (vc->eval_fail_state != 0) *res->obj += req->x[2];
    return r;
}
int shiftedGA(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const int r = vrtest::nlpEvalGA(vc, cb, req, res, user);
    if (vc->eval_fail_state != 0) res->objGrad[2] += 1.0;
    return r;
}

// A crossover whose one allowed iteration does not reach the new optimum
// gives up, says so, and leaves the interior-point result.
TEST_F(ActiveSolveTest, ACrossoverOutOfIterationsSaysSoAndKeepsTheInteriorPointResult)
{
    const vrtest::NlpProblem p = vrtest::hs071();
    binding.p = &p;
    vrtest::NlpRoutines r;
    r.fc = shiftedFC;
    r.ga = shiftedGA;
    ASSERT_EQ(vrtest::loadNlp(vc, binding, r), 0);
    setInt("algorithm", VR_ALG_BAR_DIRECT);
    setInt("bar_maxcrossit", 1);
    const int rc = VR_solve(vc);
    const std::string text = take();
    EXPECT_TRUE(contains(text, "Starting crossover mode...\n")) << text;
    EXPECT_TRUE(contains(text, "Crossover mode unable to improve solution within 1 iteration.\n")) << text;
    EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
    EXPECT_NEAR(objective(), p.fStar, 1e-5) << text;
}

// Netlib's BRANDY and E226 (published optima 1518.5098965 and
// -18.751929066; E226's file also carries the objective constant 7.113,
// which the reader keeps), whose presolve eliminates variables: the first
// LP step must start from row values of the solver's start point itself.
TEST_F(ActiveSolveTest, NetlibLpsWithPresolveEliminationsReachTheirOptima)
{
    const std::pair<const char *, double> models[] = {{"brandy", 1518.5098965}, {"e226", -18.751929066 + 7.113}};
    for (const auto &[name, fStar] : models) {
        SCOPED_TRACE(name);
        const std::string path = std::string("/usr/share/coin/Data/Sample/") + name + ".mps";
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) GTEST_SKIP() << "no " << path;
        fresh();
        ASSERT_EQ(VR_load_mps_file(vc, path.c_str()), 0);
        const int rc = VR_solve(vc);
        const std::string text = take();
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << text;
        EXPECT_NEAR(objective(), fStar, 1e-6 * std::fabs(fStar)) << text;
    }
}

}  // namespace
