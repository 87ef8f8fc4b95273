// The parallel branch and bound (mip_method 1) end to end through VR_solve
// with default options, on the fixture tables of small models whose optima
// were found independently: published MINLPLib values and hand-worked
// optima (each checked by the enumeration oracle over Ipopt in
// minlp_oracle_test) and the linear models Cbc confirms
// (milp_fixtures_test).
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "core/context.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::MinlpFixture;
using vrtest::MinlpKind;

constexpr double kTol = 1e-5;
const char kOptimal[] = "EXIT: Optimal solution found.\n";
const char kOptimalAssumingConvexity[] = "EXIT: Optimal solution found (assuming convexity).\n";

struct IntOption {
    int id;
    int value;
};

struct Outcome {
    int rc = 0;
    int status = 0;
    int convexity = 0;
    double objective = NAN;
    std::vector<double> x;
    std::string text;
};

// What a test adds to the fixture's instance before the solve.
using Prepare = std::function<void(VR_context *)>;

// linear: load it as one linear program (VR_load_lp), the form an MPS
// file gives.
Outcome solve(const MinlpFixture &f, const std::vector<IntOption> &options = {}, const Prepare &setup = nullptr,
              vrtest::NlpHooks hooks = {}, bool linear = false, int *nodes = nullptr)
{
    vrtest::Captured sink;
    VR_context *vc = vrtest::newCapturedInstance(&sink);
    vrtest::NlpBinding b;
    b.hooks = std::move(hooks);
    Outcome out;
    EXPECT_EQ(linear ? vrtest::loadMilp(vc, f) : vrtest::loadMinlp(vc, b, f), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    for (const IntOption &o : options) EXPECT_EQ(VR_set_int_param(vc, o.id, o.value), 0);
    if (setup) setup(vc);
    out.rc = VR_solve(vc);
    out.x.assign(static_cast<size_t>(f.p.n), NAN);
    EXPECT_EQ(VR_get_solution(vc, &out.status, &out.objective, out.x.data(), nullptr), 0);
    out.convexity = vc->convexity;
    if (nodes != nullptr) VR_get_mip_number_nodes(vc, nodes);
    out.text = sink.text;
    VR_free(&vc);
    return out;
}

bool has(const std::string &text, const char *line) { return text.find(line) != std::string::npos; }

// The value the final block prints after "Final objective value".
double printedObjective(const std::string &text)
{
    const size_t at = text.find("Final objective value");
    if (at == std::string::npos) return NAN;
    const size_t eq = text.find('=', at);
    return eq == std::string::npos ? NAN : std::strtod(text.c_str() + eq + 1, nullptr);
}

bool betterThan(const MinlpFixture &f, double a, double b)
{
    return f.maximize ? a > b + kTol * std::max(1.0, std::fabs(b)) : a < b - kTol * std::max(1.0, std::fabs(b));
}

// Every fixture, the linear table's as linear programs.
std::vector<std::pair<const MinlpFixture *, bool>> allFixtures()
{
    std::vector<std::pair<const MinlpFixture *, bool>> all;
    for (const MinlpFixture &f : vrtest::minlpFixtures()) all.emplace_back(&f, false);
    for (const MinlpFixture &f : vrtest::milpFixtures()) all.emplace_back(&f, true);
    return all;
}

bool claimsPoint(int rc) { return rc == 0 || (rc <= -100 && rc >= -103) || (rc <= -400 && rc >= -406); }

// Convex models reach their optimum with 0 and the EXIT line of the
// convexity the solve determined; the point is integral and feasible and
// the final block prints what the getters give. Non-convex models end
// feasible, never better than their optimum and never with the unqualified
// line; the integer-infeasible ones end -200 with the text of their
// convexity.
TEST(BranchAndBound, FixturesEndAsTheirKnownOptimaSay)
{
    for (const auto &[fp, linear] : allFixtures()) {
        const MinlpFixture &f = *fp;
        SCOPED_TRACE(f.p.name);
        const Outcome run = solve(f, {}, nullptr, {}, linear);
        EXPECT_EQ(run.status, run.rc);
        if (f.integerInfeasible()) {
            EXPECT_EQ(run.rc, VR_RC_INFEASIBLE) << run.text;
            EXPECT_TRUE(has(run.text, run.convexity == 1 ? "EXIT: Problem appears to be infeasible.\n"
                                                         : "EXIT: Problem appears to be infeasible (assuming "
                                                           "convexity).\n"))
                << run.text;
            continue;
        }
        const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, run.x);
        EXPECT_LE(check.violation, 1e-6);
        EXPECT_LE(check.integrality, 1e-6);
        EXPECT_NEAR(check.objective, run.objective, 1e-6 * std::max(1.0, std::fabs(run.objective)));
        EXPECT_NEAR(printedObjective(run.text), run.objective, 1e-9 * std::max(1.0, std::fabs(run.objective)));
        if (f.convex) {
            EXPECT_EQ(run.rc, 0) << run.text;
            EXPECT_NEAR(run.objective, f.p.fStar, kTol * std::max(1.0, std::fabs(f.p.fStar)));
            EXPECT_TRUE(has(run.text, run.convexity == 1 ? kOptimal : kOptimalAssumingConvexity)) << run.text;
            // A model given as a linear program is known convex.
            if (linear) {
                EXPECT_EQ(run.convexity, 1);
            }
        } else {
            EXPECT_TRUE(claimsPoint(run.rc)) << run.rc;
            EXPECT_FALSE(betterThan(f, run.objective, f.p.fStar)) << run.objective << " vs " << f.p.fStar;
            EXPECT_FALSE(has(run.text, kOptimal)) << run.text;
        }
    }
}

// The node and time limits end with the code of whether a feasible point
// is known: the user's feasible start, or none. nvs03's root relaxation is
// fractional, so one node proves nothing; (3, 1) is feasible (checked
// against the model), objective 26 above the optimum 16.
TEST(BranchAndBound, LimitsEndWithTheCodeOfTheKnownPoint)
{
    const MinlpFixture &f = vrtest::minlpFixture("nvs03");
    ASSERT_TRUE(f.p.f);
    const std::vector<double> start = {3, 1};
    const vrtest::MinlpPointCheck startCheck = vrtest::checkMinlpPoint(f, start);
    ASSERT_LE(startCheck.violation, 0.0);
    ASSERT_EQ(startCheck.integrality, 0.0);
    const Prepare withStart = [&](VR_context *vc) {
        ASSERT_EQ(VR_set_mip_var_primal_init_values_all(vc, start.data()), 0);
    };
    const struct {
        const char *what;
        std::vector<IntOption> options;
        bool timeLimit;
        bool start;
        int expected;
    } cases[] = {
        // Without the rounding step and the heuristics, which find a point
        // at the root of their own.
        {"node limit, no start",
         {{VR_PARAM_MIP_MAXNODES, 1},
          {VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NONE},
          {VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_OFF},
          {VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_OFF},
          {VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_OFF}},
         false,
         false,
         VR_RC_MIP_NODE_LIMIT_INFEAS},
        {"node limit, feasible start", {{VR_PARAM_MIP_MAXNODES, 1}}, false, true, VR_RC_MIP_NODE_LIMIT_FEAS},
        {"time limit, no start", {}, true, false, VR_RC_TIME_LIMIT_INFEAS},
        {"time limit, feasible start", {}, true, true, VR_RC_TIME_LIMIT_FEAS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = solve(f, c.options, [&](VR_context *vc) {
            if (c.start) withStart(vc);
            if (c.timeLimit) {
                ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_MAXTIMEREAL, 1e-6), 0);
            }
        });
        EXPECT_EQ(run.rc, c.expected) << run.text;
        if (c.start) {
            // The best point known is at least as good as the start.
            const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, run.x);
            EXPECT_LE(check.violation, 1e-6);
            EXPECT_FALSE(betterThan(f, f.p.f(start.data()), run.objective))
                << run.objective << " at " << run.x[0] << ", " << run.x[1] << "\n"
                << run.text;
        }
    }
}

// min x0 + x1 with x0^2 + x1^2 <= -1 (no point at all, not even a
// continuous one; a nonlinear row, so only a solve finds it out), x integer
// in [0, 3].
MinlpFixture relaxationInfeasible()
{
    MinlpFixture f;
    vrtest::NlpProblem &p = f.p;
    p.name = "relaxation infeasible";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {3, 3};
    p.cLo = {-vrtest::kNlpInf};
    p.cUp = {-1};
    p.x0 = {1, 1};
    p.fStar = NAN;
    vrtest::denseJacobian(p);
    vrtest::denseHessian(p);
    p.f = [](const double *x) { return x[0] + x[1]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] * x[0] + x[1] * x[1]; };
    p.grad = [](const double *, double *g) { g[0] = g[1] = 1.0; };
    p.jac = [](const double *x, double *j) {
        j[0] = 2 * x[0];
        j[1] = 2 * x[1];
    };
    p.hess = [](const double *, double, const double *lambda, double *h) {
        h[0] = 2 * lambda[0];
        h[1] = 0.0;
        h[2] = 2 * lambda[0];
    };
    f.types = {vrtest::kIntegerVar, vrtest::kIntegerVar};
    f.convex = true;
    return f;
}

// Under mip_multistart, before a restart and while convexity is not
// known, an infeasible relaxation is tried again from random points until
// ms_maxsolves attempts (200 when it is 0 would be long: 6 here); each
// attempt is a processed node. Without it the root alone is processed.
TEST(BranchAndBound, InfeasibleRelaxationIsRetriedUnderMultistart)
{
    const MinlpFixture f = relaxationInfeasible();
    const struct {
        int multistart;
        int maxsolves;
        int nodes;
    } cases[] = {{VR_MIP_MULTISTART_OFF, 6, 1}, {VR_MIP_MULTISTART_ON, 6, 6}, {VR_MIP_MULTISTART_ON, 2, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.multistart) + " " + std::to_string(c.maxsolves));
        int nodes = -1;
        const Outcome run = solve(
            f, {{VR_PARAM_MIP_MULTISTART, c.multistart}, {VR_PARAM_MSMAXSOLVES, c.maxsolves}}, [&](VR_context *) {}, {},
            false, &nodes);
        EXPECT_EQ(run.rc, VR_RC_INFEASIBLE) << run.text;
        EXPECT_EQ(nodes, c.nodes) << run.text;
    }
}

}  // namespace
