// The node dive and the no-relaxation rule on small linear models worked
// by hand: which nodes a heuristic-mode search skips by the guide value
// and the strategy, which endings of a dive carry a point, and dives from a
// node whose subproblem has integer points (the dive returns one of them)
// and whose subproblem has none (the dive returns nothing and leaves the
// outputs alone); in whole solves, the dive from the root under both
// serial engines: the engine it runs, and the time it may use.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "mip/bb.h"
#include "mip/mip_build.h"
#include "mip/mip_dive.h"
#include "mip/mip_node.h"
#include "mip/mip_run.h"
#include "mip/mip_tree.h"
#include "mip/mip_solve_run.h"
#include "mip/serial_run.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::LinearRow;
constexpr int kBin = 2;
constexpr double kNoBound = vrtest::kNoBound;

using vrtest::has;

struct DiveTest : ::testing::Test, vrtest::SerialRun {
    void TearDown() override { reset(); }
    // The root's relaxation under the hybrid method (the engine a dive
    // runs), solved into x, lambda, c and obj.
    void solveRoot()
    {
        vc->opt.mip_method = VR_MIP_METHOD_HQG;
        ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, run->var_lobnds, run->var_upbnds, root, 0), 1);
        x.assign(static_cast<size_t>(vc->num_vars), NAN);
        lambda.assign(static_cast<size_t>(vc->num_vars + vc->num_cons), NAN);
        c.assign(static_cast<size_t>(vc->num_cons), NAN);
        ASSERT_EQ(MINLPBsolveNode(run, root, x.data(), lambda.data(), &obj, c.data(), nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
                  0);
    }
    std::vector<double> x, lambda, c;
    double obj = NAN;
};

struct NoRelaxCase {
    const char *name;
    int terminate;
    int strategy;
    double guide;
    bool allFixed;  // every binary fixed on the node's path
    int skip;
    double guideAfter;
};

TEST_F(DiveTest, NoRelaxationRuleTable)
{
    const NoRelaxCase cases[] = {
        {"outside heuristic mode: optimal", VR_MIP_TERMINATE_OPTIMAL, VR_MIP_HEUR_STRATEGY_BASIC, 0.0, false, 0, 0.0},
        {"outside heuristic mode: feasible", VR_MIP_TERMINATE_FEASIBLE, VR_MIP_HEUR_STRATEGY_BASIC, 0.0, false, 0, 0.0},
        {"outside heuristic mode the guide is kept", VR_MIP_TERMINATE_OPTIMAL, VR_MIP_HEUR_STRATEGY_ADVANCED, 2.5,
         false, 0, 2.5},
        {"basic skips whatever the guide", VR_MIP_TERMINATE_HEURISTIC, VR_MIP_HEUR_STRATEGY_BASIC, 100.0, false, 1,
         100.0},
        {"advanced skips guide 1.9", VR_MIP_TERMINATE_HEURISTIC, VR_MIP_HEUR_STRATEGY_ADVANCED, 1.9, false, 1, 1.9},
        {"advanced solves guide 2.0 and resets it", VR_MIP_TERMINATE_HEURISTIC, VR_MIP_HEUR_STRATEGY_ADVANCED, 2.0,
         false, 0, 0.0},
        {"extensive skips guide 0.32", VR_MIP_TERMINATE_HEURISTIC, VR_MIP_HEUR_STRATEGY_EXTENSIVE, 0.32, false, 1,
         0.32},
        {"extensive solves guide 0.33 and resets it", VR_MIP_TERMINATE_HEURISTIC, VR_MIP_HEUR_STRATEGY_EXTENSIVE, 0.33,
         false, 0, 0.0},
        {"no strategy solves and resets", VR_MIP_TERMINATE_HEURISTIC, VR_MIP_HEUR_STRATEGY_NONE, 0.1, false, 0, 0.0},
        // A node with nothing left to branch on is always solved: its
        // relaxation is the fixed-integer problem.
        {"all fixed: solved, guide kept", VR_MIP_TERMINATE_HEURISTIC, VR_MIP_HEUR_STRATEGY_BASIC, 0.5, true, 0, 0.5},
    };
    make({kBin, kBin});
    // A child fixing x0 and a grandchild fixing x1 below the root.
    MinlpNodeType *child = TREEgetNewNode(run->tree, root, 0);
    NODEsetBranchDec1V(child, vc, 0, MINLP_SIDE_UP, run->var_lobnds, run->var_upbnds, 1.0, 1.0, nullptr);
    MinlpNodeType *leaf = TREEgetNewNode(run->tree, child, 0);
    NODEsetBranchDec1V(leaf, vc, 1, MINLP_SIDE_DOWN, run->var_lobnds, run->var_upbnds, 0.0, 0.0, nullptr);
    for (const NoRelaxCase &k : cases) {
        SCOPED_TRACE(k.name);
        vc->opt.mip_terminate = k.terminate;
        vc->opt.mip_heuristic_strategy = k.strategy;
        // The child fixes only x0: x1 is still free there.
        MinlpNodeType *node = k.allFixed ? leaf : child;
        NODEsetGuide(node, k.guide);
        EXPECT_EQ(NODEnoRelax(vc, node), k.skip);
        EXPECT_EQ(NODEgetGuide(node), k.guideAfter);
    }
}

// The endings of a dive that carry a point.
TEST(DiveEnding, CodesWithAPointTable)
{
    const struct {
        int code;
        bool point;
    } cases[] = {
        {VR_RC_OPTIMAL, true},
        {VR_RC_NEAR_OPT, true},
        {VR_RC_FEAS_XTOL, true},
        {VR_RC_FEAS_NO_IMPROVE, true},
        {VR_RC_FEAS_FTOL, true},
        {VR_RC_MIP_NODE_LIMIT_FEAS, true},  // the end of a heuristic-mode search with a point
        {VR_RC_MIP_EXH_FEAS, true},
        {VR_RC_MIP_SOLVE_LIMIT_FEAS, true},
        {VR_RC_TIME_LIMIT_FEAS, true},
        {VR_RC_ITER_LIMIT_FEAS, true},
        {VR_RC_INFEASIBLE, false},
        {VR_RC_INFEAS_VAR_BOUNDS, false},
        {VR_RC_UNBOUNDED, false},
        {VR_RC_ITER_LIMIT_INFEAS, false},
        {VR_RC_TIME_LIMIT_INFEAS, false},
        {VR_RC_MIP_EXH_INFEAS, false},
        {VR_RC_MIP_SOLVE_LIMIT_INFEAS, false},
        {VR_RC_MIP_NODE_LIMIT_INFEAS, false},
        {VR_RC_CALLBACK_ERR, false},
        {VR_RC_OUT_OF_MEMORY, false},
        {VR_RC_USER_TERMINATION, false},
        {VR_RC_BAD_PARAMINPUT, false},
        {VR_RC_INTERNAL_ERROR, false},
        {1, false},  // a request of the reverse-communication solve, never an end
    };
    for (const auto &k : cases) EXPECT_EQ(minlpDiveFoundPoint(k.code), k.point) << k.code;
}

// A dive from the root of
//   max 5 x0 + 4 x1 + 3 x2  s.t.  2 x0 + 3 x1 + x2 <= 4  (binaries),
// whose relaxation is fractional. The integer points, enumerated: (0,0,0)
// 0, (1,0,0) 5, (0,1,0) 4, (0,0,1) 3, (1,0,1) 8, (0,1,1) 7; the others break
// the row. The dive returns one of them, with its objective.
TEST_F(DiveTest, ADiveReturnsAnIntegerPointOfTheNodesProblem)
{
    make({kBin, kBin, kBin}, {{{0, 1, 2}, {2.0, 3.0, 1.0}, -kNoBound, 4.0}}, {-5.0, -4.0, -3.0});
    solveRoot();
    EXPECT_GT(MINLPBcountIntInfeasVars(vc, x.data()), 0);
    const double relaxed = obj;
    int iters = -1;
    double f1 = NAN, f2 = NAN, f3 = NAN, f4 = NAN;
    out = vrtest::Captured{};
    ASSERT_EQ(NODEdivingHeuristic(vc, root, x.data(), lambda.data(), &obj, c.data(), &iters, &f1, &f2, &f3, &f4), 1)
        << out.text;
    EXPECT_TRUE(has(out.text, "Vorano running diving heuristic\n"));
    for (double v : x) EXPECT_TRUE(v == 0.0 || v == 1.0) << v;
    EXPECT_LE(2 * x[0] + 3 * x[1] + x[2], 4.0 + 1e-9);
    EXPECT_NEAR(obj, -(5 * x[0] + 4 * x[1] + 3 * x[2]), 1e-7);
    EXPECT_NEAR(c[0], 2 * x[0] + 3 * x[1] + x[2], 1e-7);
    EXPECT_GE(obj, -8.0 - 1e-7);  // no integer point beats the enumerated optimum
    EXPECT_GE(obj, relaxed - 1e-7);
    EXPECT_LE(f1, 1e-6);
    // The node keeps its instance: a dive solves a copy.
    EXPECT_NE(NODEgetVConly(root), nullptr);
}

// 2 x0 + 2 x1 = 1 has no integer point; its relaxation is fractional. The
// dive ends without a point and the outputs keep what they held.
TEST_F(DiveTest, ADiveWithoutAPointLeavesTheOutputs)
{
    make({kBin, kBin}, {{{0, 1}, {2.0, 2.0}, 1.0, 1.0}}, {1.0, 1.0});
    solveRoot();
    const std::vector<double> before = x;
    const double objBefore = obj;
    int iters = -7;
    double f1 = -7.0;
    EXPECT_EQ(
        NODEdivingHeuristic(vc, root, x.data(), lambda.data(), &obj, c.data(), &iters, &f1, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(x, before);
    EXPECT_EQ(obj, objBefore);
    EXPECT_EQ(iters, -7);
    EXPECT_EQ(f1, -7.0);
    // A node without a subproblem has nothing to dive from.
    MinlpNodeType *child = TREEgetNewNode(run->tree, root, 0);
    NODEinitNoRelax(vc, child, 0);
    EXPECT_EQ(
        NODEdivingHeuristic(vc, child, x.data(), lambda.data(), &obj, c.data(), &iters, &f1, nullptr, nullptr, nullptr),
        0);
}

// ---- The dive from the root in whole solves ----

// The two serial engines a dive serves.
struct DiveMethod {
    const char *name;
    std::function<void(VR_context *)> method;
};
const DiveMethod kDiveMethods[] = {
    {"hybrid", [](VR_context *vc) { ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_HQG), 0); }},
    {"serial branch and bound", [](VR_context *vc) { MINLPuseSerialBranchAndBound(vc, 1); }},
};

// The dive from the root and nothing else before the method.
std::vector<vrtest::Opt> diveOnly(std::vector<vrtest::Opt> more)
{
    return vrtest::join(
        {{"mip_heuristic_diving", 1}, {"mip_heuristic_feaspump", 0}, {"mip_heuristic_mpec", 0}, {"mip_rounding", 0}},
        more);
}

// A dive from the root runs the engine of the run it serves: with
// mip_terminate feasible, the point of the dive ends the run at the root
// (one node, VR_RC_MIP_TERM_FEAS) under the hybrid method and under the
// serial branch and bound alike. A dive that did not reach the serial
// engine (its option check resets the hidden mip_method value) would find
// nothing, and the method would go on branching. Each model starts at a
// point that is not integer feasible, so the first incumbent is the dive's.
// (The models are ones on which the serial engine's heuristic mode finds a
// point before its early stop; on others it may stop without one.)
TEST(DiveFromTheRoot, RunsTheEngineOfTheRunAndItsPointEndsAFeasibleSearch)
{
    const struct {
        const char *fixture;
        std::vector<double> start;
    } models[] = {{"ex1223", {0, 0, 0, 0.5, 0.5, 0.5, 0.5}},
                  {"st_miqp1", {}},
                  {"synthes1", {0, 0, 0, 0.5, 0.5, 0.5}},
                  {"miqp_min_convex", {}}};
    for (const DiveMethod &m : kDiveMethods) {
        for (const auto &model : models) {
            SCOPED_TRACE(std::string(m.name) + " " + model.fixture);
            const vrtest::MinlpFixture &base = vrtest::minlpFixture(model.fixture);
            const vrtest::MinlpFixture f = model.start.empty() ? base : vrtest::startedAt(base, model.start);
            const vrtest::MinlpPointCheck start = vrtest::checkMinlpPoint(f, f.p.x0);
            ASSERT_TRUE(start.integrality > 0.0 || start.violation > 1e-8);
            vrtest::MipSetup s;
            s.method = m.method;
            s.options = diveOnly({{"mip_terminate", VR_MIP_TERMINATE_FEASIBLE}});
            const vrtest::MipRun r = vrtest::solveMip(f, s);
            EXPECT_EQ(r.rc, VR_RC_MIP_TERM_FEAS) << r.text;
            EXPECT_EQ(r.nodes, 1) << r.text;
            EXPECT_TRUE(has(r.text, "Vorano running diving heuristic\n")) << r.text;
            const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, r.x);
            EXPECT_LE(c.integrality, 1e-8);
            EXPECT_LE(c.violation, 1e-6);
            EXPECT_NEAR(c.objective, r.obj, 1e-7 * vrtest::scale(r.obj));
        }
    }
}

// A dive may use only what the run has left of its time: the root
// relaxation takes most of mip_maxtime_real (its own limit is what was left
// when it was built: nearly all of it), then every evaluation from the dive
// on is slow. The solve ends at the limit, past it by at most one
// subproblem solve, with the limit's code, under both serial engines. A
// dive given the run's whole limit (and the root's subproblem limit) runs
// on long after it (seen under the hybrid method, whose dive searches to
// the end; the serial engine's heuristic mode may stop early by itself).
TEST(DiveFromTheRoot, EndsWithinTheTimeTheRunHasLeft)
{
    const vrtest::MinlpFixture &f = vrtest::minlpFixture("ex1223");
    constexpr double kLimit = 2.0, kRootSeconds = 1.6;
    constexpr auto kSlowCall = std::chrono::milliseconds(60);
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };

    // One subproblem solve at the slow pace: the continuous relaxation.
    double subproblem = 0.0;
    {
        vrtest::NlpBinding b;
        b.hooks.beforeFC = [&](const double *) {
            std::this_thread::sleep_for(kSlowCall);
            return 0;
        };
        VR_context *vc = nullptr;
        ASSERT_EQ(VR_new(&vc), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
        ASSERT_EQ(vrtest::loadMinlp(vc, b, f), 0);
        for (int j = 0; j < f.p.n; ++j) ASSERT_EQ(VR_set_var_type(vc, j, 0), 0);
        const auto t0 = Clock::now();
        EXPECT_EQ(VR_solve(vc), 0);
        subproblem = seconds(t0, Clock::now());
        VR_free(&vc);
    }

    for (const DiveMethod &m : kDiveMethods) {
        SCOPED_TRACE(m.name);
        bool rootBuilt = false, rootWaited = false, diving = false;
        vrtest::MipSetup s;
        s.method = m.method;
        s.options = diveOnly({{"mip_maxtime_real", kLimit}});
        s.onText = [&](const std::string &text) {
            if (has(text, "Vorano solving root node relaxation")) rootBuilt = true;
            if (has(text, "Vorano running diving heuristic")) diving = true;
        };
        s.hooks.beforeFC = [&](const double *) {
            if (rootBuilt && !rootWaited) {
                rootWaited = true;
                std::this_thread::sleep_for(std::chrono::duration<double>(kRootSeconds));
            }
            if (diving) std::this_thread::sleep_for(kSlowCall);
            return 0;
        };
        Clock::time_point t0;
        s.extra = [&](VR_context *) { t0 = Clock::now(); };
        const vrtest::MipRun r = vrtest::solveMip(f, s);
        const double elapsed = seconds(t0, Clock::now());
        ASSERT_TRUE(diving) << r.text;
        EXPECT_TRUE(r.rc == VR_RC_TIME_LIMIT_FEAS || r.rc == VR_RC_TIME_LIMIT_INFEAS) << r.rc << "\n" << r.text;
        EXPECT_LE(elapsed, kLimit + subproblem + 0.5) << "one subproblem solve: " << subproblem << " s";
    }
}

}  // namespace
