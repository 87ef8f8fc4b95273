// The serial branch and bound (the hidden mip_method value, reached through
// MINLPuseSerialBranchAndBound) end to end through VR_solve: the convex
// models of the fixture tables end at their published or hand-worked
// optimum under every branching and selection rule (checked again by
// enumeration and by Bonmin's branch and bound), the log and the final
// statistics agree with the getters, and the limits, the node callback,
// failing evaluations and the node cutting-plane loop end as they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

#include "common/generic_problem.h"
#include "common/temp_dir.h"
#include "core/context.h"
#include "mip/bb.h"
#include "mip/mip_solve_run.h"
#include "mip/support/enum_oracle.h"
#include "mip/support/minlp_fixtures.h"

namespace {

using vrtest::fileText;
using vrtest::has;
using vrtest::join;
using vrtest::MinlpFixture;
using vrtest::MipRun;
using vrtest::Opt;
using vrtest::scale;
using vrtest::statistic;

// The gap tolerances tight enough that the method proves the optimum to
// better than 1e-6 (the incumbent test prunes a node whose bound beats the
// incumbent by less than the gap), and node solves (opttol) to match.
const std::vector<Opt> kTight = {
    {"mip_opt_gap_rel", 1e-10}, {"mip_opt_gap_abs", 1e-10}, {"opttol", 1e-9}, {"opttol_abs", 1e-9}};

// Nothing before the method but the root: no search for a first point, no
// rounding, so that the method's own steps decide what happens.
const std::vector<Opt> kPlain = {{"mip_heuristic_feaspump", 0}, {"mip_heuristic_mpec", 0}, {"mip_rounding", 0}};

MipRun solveBb(const MinlpFixture &f, const std::vector<Opt> &options, vrtest::NlpHooks hooks = {},
               const std::function<void(VR_context *)> &extra = {}, bool asLinearModel = false)
{
    vrtest::MipSetup s;
    s.method = [](VR_context *vc) { MINLPuseSerialBranchAndBound(vc, 1); };
    s.options = options;
    s.hooks = std::move(hooks);
    s.extra = extra;
    s.asLinearModel = asLinearModel;
    return vrtest::solveMip(f, s);
}

// The node numbers of the rows of the node table, whatever their kind.
std::set<int> rowNodes(const std::string &text)
{
    std::set<int> nodes;
    std::istringstream in(text);
    const std::regex rowStart(R"(^[* ] ( *[0-9]+)  ( *[0-9]+)  .*)");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, m, rowStart)) nodes.insert(std::atoi(m[1].str().c_str()));
    return nodes;
}

// ---- The convex models of both tables ----

class SerialBbOnConvexFixtures : public ::testing::TestWithParam<std::string> {};

TEST_P(SerialBbOnConvexFixtures, EndsAtTheOptimumAndReportsWhatTheGettersSay)
{
    const MinlpFixture &f = vrtest::minlpFixture(GetParam());
    ASSERT_TRUE(f.p.f);
    const MipRun r = solveBb(f, join(kTight, {{"mip_outinterval", 1}}));
    ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.rc << "\n" << r.text;
    const double sense = f.maximize ? -1.0 : 1.0;
    EXPECT_NEAR(r.obj, f.p.fStar, 1e-6 * scale(f.p.fStar)) << r.text;
    const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, r.x);
    EXPECT_LE(c.integrality, 1e-8);
    EXPECT_LE(c.violation, 1e-6);
    EXPECT_NEAR(c.objective, r.obj, 1e-8 * scale(r.obj));
    // The reported relaxation bound is a bound: never beyond the optimum.
    EXPECT_LE(sense * (r.bound - f.p.fStar), 1e-6 * scale(f.p.fStar)) << "bound " << r.bound;
    EXPECT_EQ(r.noIncumbent, 0);
    EXPECT_NEAR(r.incumbentObj, r.obj, 1e-12 * scale(r.obj));

    // The log: the method, the heading, one row or more for every node
    // processed, the exit text of a convex model, the final statistics with
    // the getters' figures.
    EXPECT_TRUE(has(r.text, "   Node    Left    Iinf    Objective     Relaxation   Incumbent   Real Time\n"));
    if (r.nodes > 1) {
        EXPECT_TRUE(has(r.text, "Vorano using Branch and Bound method.\n")) << r.text;
        std::set<int> all;
        for (int k = 1; k <= r.nodes; ++k) all.insert(k);
        EXPECT_EQ(rowNodes(r.text), all) << r.text;
    } else {
        // An integral root relaxation: its fixed-integer problem ends the
        // run with 0 and one row, before the method.
        EXPECT_EQ(r.rc, 0);
        EXPECT_TRUE(has(r.text, "*      1       0       0  ")) << r.text;
        EXPECT_FALSE(has(r.text, "Vorano using Branch and Bound method.\n")) << r.text;
    }
    EXPECT_TRUE(has(r.text, r.rc == 0 ? "EXIT: Optimal solution found.\n"
                                      : "EXIT: All nodes have been explored. Integer feasible point found.\n"))
        << r.text;
    EXPECT_TRUE(has(r.text, "Final Statistics for MIP\n"));
    EXPECT_EQ(statistic(r.text, "# of nodes processed                = "), r.nodes);
    EXPECT_EQ(statistic(r.text, "# of subproblems processed          = "), r.solves);
    EXPECT_GE(r.nodes, 1);
    EXPECT_GE(r.solves, r.nodes);
    char gap[80];
    std::snprintf(gap, sizeof gap, "Final optimality gap (abs / rel)   =%10.2e / %10.2e", r.absGap, r.relGap);
    EXPECT_TRUE(has(r.text, gap)) << gap << "\n" << r.text;
    EXPECT_NEAR(r.absGap, std::fabs(r.obj - r.bound), 1e-9 * scale(r.obj));
    EXPECT_NEAR(r.relGap, r.absGap / scale(r.obj), 1e-12);
}

// Most-fractional, pseudo-cost and strong branching, each under depth-first,
// best-bound and the combined selection: the same optimum.
TEST_P(SerialBbOnConvexFixtures, EveryBranchingAndSelectionRuleReachesTheOptimum)
{
    const MinlpFixture &f = vrtest::minlpFixture(GetParam());
    for (int branch : {VR_MIP_BRANCH_MOSTFRAC, VR_MIP_BRANCH_PSEUDOCOST, VR_MIP_BRANCH_STRONG})
        for (int select : {VR_MIP_SEL_DEPTHFIRST, VR_MIP_SEL_BESTBOUND, VR_MIP_SEL_COMBO_1}) {
            SCOPED_TRACE(testing::Message() << "mip_branchrule " << branch << ", mip_selectrule " << select);
            const MipRun r = solveBb(f, join(kTight, {{"mip_branchrule", static_cast<double>(branch)},
                                                      {"mip_selectrule", static_cast<double>(select)}}));
            ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.rc << "\n" << r.text;
            EXPECT_NEAR(r.obj, f.p.fStar, 1e-6 * scale(f.p.fStar)) << r.text;
            const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, r.x);
            EXPECT_LE(c.integrality, 1e-8);
            EXPECT_LE(c.violation, 1e-6);
        }
}

// Enumerating every integer assignment (Ipopt on each continuous
// subproblem) gives the same optimum, where the assignments are few.
TEST_P(SerialBbOnConvexFixtures, AgreesWithEnumeration)
{
    if (!vrtest::oracleAvailable()) GTEST_SKIP() << "no Ipopt peer";
    const MinlpFixture &f = vrtest::minlpFixture(GetParam());
    const vrtest::OracleResult truth = vrtest::enumerateMinlp(f, 4000);
    if (!truth.complete) GTEST_SKIP() << "too many assignments to enumerate";
    ASSERT_TRUE(truth.feasible);
    const MipRun r = solveBb(f, kTight);
    EXPECT_NEAR(r.obj, truth.objective, 1e-6 * scale(truth.objective)) << r.rc;
}

#if VORANO_PEER_BONMIN
// Bonmin's branch and bound (B-BB), the peer of this method, ends at the
// same optimum. A peer answer that misses the published optimum itself
// confirms nothing and is only reported.
TEST_P(SerialBbOnConvexFixtures, AgreesWithBonminBranchAndBound)
{
    const MinlpFixture &f = vrtest::minlpFixture(GetParam());
    const MipRun r = solveBb(f, kTight);
    peer::MinlpInput in;
    in.p = &f.p;
    in.types = f.types;
    in.nonlinearVars = f.p.n;
    in.nonlinearCons = f.p.m;
    in.maximize = f.maximize;
    in.algorithm = "B-BB";
    peer::MinlpStatus status = peer::MinlpStatus::Error;
    double objective = NAN;
    if (!vrtest::peerInChild(in, &status, &objective)) GTEST_SKIP() << "the peer gave no answer";
    if (status != peer::MinlpStatus::Optimal || std::fabs(objective - f.p.fStar) > 1e-5 * scale(f.p.fStar))
        GTEST_SKIP() << "B-BB: status " << peer::minlpStatusName(status) << ", objective " << objective;
    EXPECT_NEAR(r.obj, objective, 1e-6 * scale(objective));
}
#endif

INSTANTIATE_TEST_SUITE_P(Table, SerialBbOnConvexFixtures, ::testing::ValuesIn(vrtest::convexFeasibleNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

// The linear models given as such (no callbacks), under a debug file: the
// root is solved once (the method branches on it first), and the timing
// block has the lines of this method.
TEST(SerialBb, LinearModelsGivenWholeEndAtTheirOptimumTheRootSolvedOnce)
{
    for (const MinlpFixture &f : vrtest::milpFixtures()) {
        SCOPED_TRACE(f.p.name);
        vrtest::TempDir dir;
        const MipRun r = solveBb(
            f, join(kTight, {{"mip_debug", VR_MIP_DEBUG_ALL}}), {},
            [&](VR_context *vc) { ASSERT_EQ(VR_set_char_param_by_name(vc, "outdir", dir.path().c_str()), 0); }, true);
        if (f.integerInfeasible()) {
            EXPECT_TRUE(r.rc == VR_RC_MIP_EXH_INFEAS || (r.rc <= VR_RC_INFEASIBLE && r.rc >= VR_RC_INFEAS_VAR_BOUNDS))
                << r.rc << "\n"
                << r.text;
            EXPECT_EQ(r.noIncumbent, 1);
            continue;
        }
        ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.rc << "\n" << r.text;
        EXPECT_NEAR(r.obj, f.p.fStar, 1e-6 * scale(f.p.fStar));
        const std::string log = fileText(dir.file("vdbg_mip.log"));
        ASSERT_FALSE(log.empty());
        size_t rootSolves = 0;
        for (size_t at = log.find("Initializing new Vorano to solve Root MINLP-R"); at != std::string::npos;
             at = log.find("Initializing new Vorano to solve Root MINLP-R", at + 1))
            ++rootSolves;
        EXPECT_EQ(rootSolves, 1u);
        if (r.nodes > 1) {
            EXPECT_TRUE(has(log, "Selected the next node for MINLP BB to be (")) << log;
            EXPECT_TRUE(has(log, "Initializing new Vorano to solve BB MINLP-R")) << log;
        }
        EXPECT_TRUE(has(log, "Timing information for MINLP\n"));
        EXPECT_TRUE(has(log, "  Relaxed subproblems               =  "));
        EXPECT_TRUE(has(log, "  Fixed int subproblems             =  "));
    }
}

TEST(SerialBb, IntegerInfeasibleModelsEndWithAllNodesExplored)
{
    const std::vector<MipRun> runs = vrtest::checkIntegerInfeasibleModelsEnd(
        [](const MinlpFixture &f, const std::vector<Opt> &o, const vrtest::NlpHooks &h) { return solveBb(f, o, h); },
        join(kTight, {{"mip_outinterval", 1}}));
    // Their nodes close as infeasible, each with its row.
    for (const MipRun &r : runs) EXPECT_TRUE(has(r.text, "   INFEASIBLE  pr  ")) << r.text;
}

// ---- Limits and the node callback ----

TEST(SerialBb, LimitsEndWithTheirCodesWithAndWithoutAStartIncumbent)
{
    vrtest::checkLimitsWithAndWithoutAStartIncumbent(
        [](const MinlpFixture &f, const std::vector<Opt> &o, const vrtest::NlpHooks &h) { return solveBb(f, o, h); },
        join(kTight, kPlain));
}

TEST(SerialBb, TerminateAtTheFirstIntegerFeasiblePoint)
{
    vrtest::checkTerminatesAtTheFirstIntegerPoint(
        [](const MinlpFixture &f, const std::vector<Opt> &o, const vrtest::NlpHooks &h) { return solveBb(f, o, h); },
        kPlain);
}

// The user's node callback is asked at every selection; a negative answer
// ends the search: -504 as the user's stop, any other as a callback error.
struct NodeCallbackAnswer {
    int answer;
    int rc;
    const char *lines;
};

int answerNode(VR_context *, const double *, const double *, void *user)
{
    auto *state = static_cast<std::pair<int, int> *>(user);
    ++state->second;
    return state->first;
}

TEST(SerialBb, ANegativeNodeCallbackAnswerEndsTheSearch)
{
    const MinlpFixture &f = vrtest::minlpFixture("ex1223");
    const NodeCallbackAnswer cases[] = {
        {VR_RC_USER_TERMINATION, VR_RC_USER_TERMINATION, "\nEXIT: User routine for node_callback returned -504.\n"},
        {-7, VR_RC_CALLBACK_ERR,
         "\nERROR: User routine for node_callback returned -7.\n"
         "       User's node operation apparently failed.\n"},
    };
    for (const NodeCallbackAnswer &c : cases) {
        SCOPED_TRACE(c.answer);
        std::pair<int, int> state{c.answer, 0};
        const MipRun r = solveBb(f, join(kTight, kPlain), {}, [&](VR_context *vc) {
            ASSERT_EQ(VR_set_mip_node_callback(vc, &answerNode, &state), 0);
        });
        EXPECT_EQ(r.rc, c.rc) << r.text;
        EXPECT_EQ(state.second, 1);
        EXPECT_TRUE(has(r.text, c.lines)) << r.text;
        EXPECT_TRUE(has(r.text, c.rc == VR_RC_USER_TERMINATION ? "EXIT: Termination by user.\n"
                                                               : "EXIT: Callback function error.\n"))
            << r.text;
    }
    // A callback that answers 0 is asked at every node and changes nothing.
    std::pair<int, int> state{0, 0};
    const MipRun r = solveBb(f, kTight, {},
                             [&](VR_context *vc) { ASSERT_EQ(VR_set_mip_node_callback(vc, &answerNode, &state), 0); });
    ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.text;
    EXPECT_NEAR(r.obj, f.p.fStar, 1e-6 * scale(f.p.fStar));
    EXPECT_GE(state.second, 1);
    EXPECT_LE(state.second, r.nodes);
}

// ---- Failed node solves ----

// The evaluation routine fails (-500) for a stretch of calls once the
// method has started: the node solves that meet it fail and are branched
// on at the midpoints of their integer bounds, so the search goes on and
// still ends at the optimum; it never prunes them and calls a worse point
// optimal.
TEST(SerialBb, FailingEvaluationsInsideNodeSolvesNeverGiveAFalseOptimum)
{
    for (const char *name : {"ex1223", "synthes1", "st_testph4", "milp_min_facility"}) {
        SCOPED_TRACE(name);
        const MinlpFixture &f = vrtest::minlpFixture(name);
        long calls = 0, atMethod = -1;
        vrtest::MipSetup s;
        s.method = [](VR_context *vc) { MINLPuseSerialBranchAndBound(vc, 1); };
        s.options = join(join(kTight, kPlain), {{"mip_outinterval", 1}});
        s.hooks.beforeFC = [&](const double *) {
            ++calls;
            return atMethod >= 0 && calls > atMethod && calls <= atMethod + 8 ? VR_RC_CALLBACK_ERR : 0;
        };
        s.onText = [&](const std::string &text) {
            if (has(text, "Vorano using Branch and Bound method.")) atMethod = calls;
        };
        const MipRun r = vrtest::solveMip(f, s);
        if (atMethod < 0) continue;  // an integral root: no node solve
        EXPECT_TRUE(has(r.text, "   FAILED ")) << r.text;
        ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.rc << "\n" << r.text;
        EXPECT_NEAR(r.obj, f.p.fStar, 1e-6 * scale(f.p.fStar)) << r.text;
        const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, r.x);
        EXPECT_LE(c.violation, 1e-6);
        EXPECT_LE(c.integrality, 1e-8);
    }
}

}  // namespace

namespace {

// ---- The node cutting-plane loop ----

// One case of the loop driven by scripted steps: the objective of the first
// solve, then what each later solve answers (code, objective) and what each
// rebuild answers.
struct CutLoopCase {
    const char *what;
    double first;
    std::vector<std::pair<int, double>> solves;
    std::vector<int> rebuilds;  // empty: every rebuild succeeds
    int passes;                 // passes run
    int code;                   // what the loop answers
    double obj;                 // the objective it leaves
};

TEST(SerialBbNodeCutLoop, StopsWhenTheTruncatedObjectiveStaysOrAPassFails)
{
    const CutLoopCase cases[] = {
        // |objective| < 1 truncates to 0: no pass at all.
        {"objective 0.4", 0.4, {}, {}, 0, 0, 0.4},
        {"objective -0.7", -0.7, {}, {}, 0, 0, -0.7},
        {"5.2 then 5.7: the same integer part", 5.2, {{0, 5.7}}, {}, 1, 0, 5.7},
        {"5.2, 6.1, 6.9", 5.2, {{0, 6.1}, {0, 6.9}}, {}, 2, 0, 6.9},
        {"-3.5, -2.2, -2.9: toward zero", -3.5, {{0, -2.2}, {0, -2.9}}, {}, 2, 0, -2.9},
        // A near-optimal code is a success: the loop goes on.
        {"a feasible but not optimal pass", 5.2, {{-100, 6.1}, {0, 6.5}}, {}, 2, 0, 6.5},
        // The fault: a failing solve whose objective moves every time would
        // be solved again without end; the loop stops at the first one.
        {"fails after the first pass", 5.2, {{0, 7.5}, {-500, 9.3}, {-500, 11.1}, {-500, 13.7}}, {}, 2, -500, 9.3},
        {"a limit code", 5.2, {{-400, 8.0}, {0, 9.0}}, {}, 1, -400, 8.0},
        {"an infeasible pass", 5.2, {{-200, 8.0}, {0, 9.0}}, {}, 1, -200, 8.0},
        {"the rebuild fails", 5.2, {{0, 7.5}, {0, 9.0}}, {1, VR_RC_INTERNAL_ERROR}, 2, VR_RC_INTERNAL_ERROR, 7.5},
    };
    for (const CutLoopCase &c : cases) {
        SCOPED_TRACE(c.what);
        size_t solved = 0, rebuilt = 0;
        int separated = 0;
        BbCutLoopSteps steps;
        steps.separate = [&] { ++separated; };
        steps.rebuild = [&] { return rebuilt < c.rebuilds.size() ? c.rebuilds[rebuilt++] : (++rebuilt, 1); };
        steps.solve = [&](double *obj) {
            // Past the script the solve keeps failing with a new objective:
            // a loop that ignored the codes would not stop.
            if (solved >= c.solves.size()) {
                *obj += 1.0;
                ++solved;
                return solved < 50 ? -500 : 0;
            }
            *obj = c.solves[solved].second;
            return c.solves[solved++].first;
        };
        double obj = c.first;
        int passes = -1;
        const int code = BBnodeCutLoop(steps, 0, &obj, &passes);
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(separated, c.passes);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(obj, c.obj);
    }
}

// The loop in a whole search (mip_cutting_plane 2 with the node separators
// on) still ends at the optimum.
TEST(SerialBbNodeCutLoop, CutsAtEveryNodeKeepTheOptimum)
{
    for (const char *name : {"milp_knapsack", "milp_max_knapsack", "st_miqp1", "milp_set_cover"}) {
        SCOPED_TRACE(name);
        const MinlpFixture &f = vrtest::minlpFixture(name);
        const MipRun r = solveBb(f, join(kTight, {{"mip_cutting_plane", VR_MIP_CUTTINGPLANE_ALL},
                                                  {"mip_knapsack", VR_MIP_KNAPSACK_TREE},
                                                  {"mip_clique", 2},
                                                  {"mip_mir", 2}}));
        ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.rc << "\n" << r.text;
        EXPECT_NEAR(r.obj, f.p.fStar, 1e-6 * scale(f.p.fStar)) << r.text;
        EXPECT_TRUE(has(r.text, "# of cuts                           = ")) << r.text;
    }
}

// ---- Heuristic mode: the early stop ----

// min sum x_j over eight binaries with sum x_j = 2.5: no integer point.
// Depth first with the down side first, the relaxation stays feasible
// while the free variables can hold 2.5, so the node with six variables at
// zero (level 6, the seventh node processed) is the first found infeasible.
MinlpFixture halfSumModel()
{
    const int n = 8;
    MinlpFixture f;
    f.p = vrtest::genericProblem(
        "half_sum", n, 1, std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), std::vector<double>(n, 1.0), {2.5},
        {2.5}, NAN, [](const auto *x) { return x[0] + x[1] + x[2] + x[3] + x[4] + x[5] + x[6] + x[7]; },
        [](const auto *x, auto *c) { c[0] = x[0] + x[1] + x[2] + x[3] + x[4] + x[5] + x[6] + x[7]; });
    f.types.assign(n, vrtest::kBinaryVar);
    f.kind = vrtest::MinlpKind::Milp;
    return f;
}

// The first row of a node found infeasible or integral, by its node number.
int firstLeafNode(const std::string &text)
{
    std::istringstream in(text);
    const std::regex leaf(R"(^(\*|  ) +([0-9]+) +[0-9]+ +(INFEASIBLE|     0 ).*)");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, m, leaf)) return std::atoi(m[2].str().c_str());
    return -1;
}

TEST(SerialBbHeuristicMode, TheSearchStopsAtTwiceTheNodesOfTheFirstLeaf)
{
    const MinlpFixture f = halfSumModel();
    const std::vector<Opt> depthFirst = join(kPlain, {{"mip_selectrule", VR_MIP_SEL_DEPTHFIRST},
                                                      {"mip_branchrule", VR_MIP_BRANCH_MOSTFRAC},
                                                      {"mip_selectdir", VR_MIP_SELECTDIR_DOWN},
                                                      {"mip_outinterval", 1},
                                                      {"mip_heuristic_strategy", VR_MIP_HEUR_STRATEGY_NONE}});
    const MipRun full = solveBb(f, depthFirst);
    EXPECT_EQ(full.rc, VR_RC_MIP_EXH_INFEAS) << full.text;
    EXPECT_EQ(firstLeafNode(full.text), 7) << full.text;
    EXPECT_GT(full.nodes, 14);
    const MipRun early = solveBb(f, join(depthFirst, {{"mip_terminate", VR_MIP_TERMINATE_HEURISTIC}}));
    EXPECT_EQ(early.rc, VR_RC_MIP_NODE_LIMIT_INFEAS) << early.text;
    EXPECT_EQ(early.nodes, 14) << early.text;
    EXPECT_TRUE(has(early.text, "EXIT: Node limit reached. No integer feasible point found.\n"));
    // With an incumbent (a model that has integer points) the same stop
    // says so.
    const MinlpFixture &g = vrtest::minlpFixture("milp_knapsack");
    const MipRun withPoint = solveBb(g, join(depthFirst, {{"mip_terminate", VR_MIP_TERMINATE_HEURISTIC}}));
    const int leaf = firstLeafNode(withPoint.text);
    ASSERT_GT(leaf, 0) << withPoint.text;
    if (withPoint.rc == VR_RC_MIP_NODE_LIMIT_FEAS) {
        EXPECT_EQ(withPoint.nodes, 2 * leaf) << withPoint.text;
        EXPECT_TRUE(has(withPoint.text, "EXIT: Node limit reached. Integer feasible point found.\n"));
    } else {
        // The search ended on its own first.
        EXPECT_LT(withPoint.nodes, 2 * leaf) << withPoint.text;
    }
}

// ---- Strong branching ----

// The probes of the strong-branching iterator, counted in the debug file:
// they run under rule 3, and under rule 2 with pseudo-costs initialised by
// strong branching, and only at nodes down to mip_strong_level.
TEST(SerialBbStrongBranching, ProbesRunUnderTheirRulesAndLevels)
{
    struct Case {
        const char *what;
        std::vector<Opt> options;
        bool probes;
    };
    const Case cases[] = {
        {"most fractional", {{"mip_branchrule", VR_MIP_BRANCH_MOSTFRAC}}, false},
        {"pseudo-costs, averaged start",
         {{"mip_branchrule", VR_MIP_BRANCH_PSEUDOCOST}, {"mip_pseudoinit", VR_MIP_PSEUDOINIT_AVE}},
         false},
        {"pseudo-costs, strong start",
         {{"mip_branchrule", VR_MIP_BRANCH_PSEUDOCOST}, {"mip_pseudoinit", VR_MIP_PSEUDOINIT_STRONG}},
         true},
        {"strong", {{"mip_branchrule", VR_MIP_BRANCH_STRONG}}, true},
        {"strong, root only", {{"mip_branchrule", VR_MIP_BRANCH_STRONG}, {"mip_strong_level", 0}}, true},
    };
    const MinlpFixture &f = vrtest::minlpFixture("synthes1");
    const std::string probe = "Initializing new Vorano to solve BB strong branching MINLP(y_k)";
    const std::string nodeSolve = "Initializing new Vorano to solve BB MINLP-R";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vrtest::TempDir dir;
        const MipRun r =
            solveBb(f, join(join(kTight, {{"mip_debug", VR_MIP_DEBUG_ALL}}), c.options), {},
                    [&](VR_context *vc) { ASSERT_EQ(VR_set_char_param_by_name(vc, "outdir", dir.path().c_str()), 0); });
        ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.rc << "\n" << r.text;
        EXPECT_NEAR(r.obj, f.p.fStar, 1e-6 * scale(f.p.fStar));
        const std::string log = fileText(dir.file("vdbg_mip.log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(has(log, probe), c.probes) << log;
        EXPECT_TRUE(has(r.text, "Final Statistics for MIP\n"));
        if (c.options.size() == 2 && c.options[1].name == std::string("mip_strong_level")) {
            // Only the root is probed: every probe comes before the first
            // node relaxation.
            const size_t firstNode = log.find(nodeSolve);
            if (firstNode != std::string::npos) {
                EXPECT_EQ(log.find(probe, firstNode), std::string::npos) << log;
            }
        }
    }
}

// ---- Determinism ----

TEST(SerialBb, ARepeatedRunGivesTheSameAnswerNodesAndLog)
{
    for (const char *name : {"synthes1", "milp_max_general"}) {
        SCOPED_TRACE(name);
        const MinlpFixture &f = vrtest::minlpFixture(name);
        const std::vector<Opt> options =
            join(kTight, {{"mip_outinterval", 1}, {"mip_branchrule", VR_MIP_BRANCH_STRONG}});
        const MipRun a = solveBb(f, options), b = solveBb(f, options);
        EXPECT_EQ(a.rc, b.rc);
        EXPECT_EQ(a.obj, b.obj);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.nodes, b.nodes);
        EXPECT_EQ(a.solves, b.solves);
        EXPECT_EQ(vrtest::maskTimes(a.text), vrtest::maskTimes(b.text));
    }
}

}  // namespace

namespace {

// ---- Diving and the no-relaxation rule ----

// How often the dive ran, by its message.
int dives(const std::string &text)
{
    int count = 0;
    for (size_t at = text.find("Vorano running diving heuristic"); at != std::string::npos;
         at = text.find("Vorano running diving heuristic", at + 1))
        ++count;
    return count;
}

// min sum x_j over n binaries with sum x_j = 2.5, written out for any n: no
// integer point, and a tree that grows with n.
MinlpFixture halfSumOf(int n)
{
    MinlpFixture f;
    vrtest::NlpProblem &p = f.p;
    p.name = "half_sum_n";
    p.n = n;
    p.m = 1;
    p.xLo.assign(n, 0.0);
    p.xUp.assign(n, 1.0);
    p.cLo = {2.5};
    p.cUp = {2.5};
    p.x0.assign(n, 0.0);
    for (int j = 0; j < n; ++j) {
        p.jacRow.push_back(0);
        p.jacCol.push_back(j);
    }
    p.f = [n](const double *x) {
        double s = 0.0;
        for (int j = 0; j < n; ++j) s += x[j];
        return s;
    };
    p.c = [n](const double *x, double *r) {
        r[0] = 0.0;
        for (int j = 0; j < n; ++j) r[0] += x[j];
    };
    p.grad = [n](const double *, double *g) { std::fill(g, g + n, 1.0); };
    p.jac = [n](const double *, double *j) { std::fill(j, j + n, 1.0); };
    p.hess = [](const double *, double, const double *, double *) {};
    p.fStar = NAN;
    f.types.assign(n, vrtest::kBinaryVar);
    f.kind = vrtest::MinlpKind::Milp;
    return f;
}

// Without an incumbent, the method dives from the fractional node that is
// the 999th processed (beside the run's dive from the root), and from no
// other before it; the integer-infeasible model of sixteen binaries never
// gives an incumbent, and its tree has more than 999 nodes.
TEST(SerialBbDiving, DivesAtNode999WhileNoIncumbentExists)
{
    const MinlpFixture f = halfSumOf(16);
    const MipRun r = solveBb(f, join(kPlain, {{"mip_heuristic_diving", 1},
                                              {"mip_maxnodes", 1000},
                                              {"mip_outinterval", 1},
                                              {"mip_selectrule", VR_MIP_SEL_DEPTHFIRST},
                                              {"mip_branchrule", VR_MIP_BRANCH_MOSTFRAC}}));
    EXPECT_EQ(r.rc, VR_RC_MIP_NODE_LIMIT_INFEAS) << r.text;
    EXPECT_EQ(r.nodes, 1000);
    const std::string message = "Vorano running diving heuristic";
    const size_t rootDive = r.text.find(message), method = r.text.find("Vorano using Branch and Bound method.");
    ASSERT_NE(rootDive, std::string::npos);
    ASSERT_NE(method, std::string::npos);
    EXPECT_LT(rootDive, method);
    std::smatch m;
    const std::regex row999(R"(\n([* ])    999  +[0-9]+  +([0-9]+) )");
    const bool fractional999 = std::regex_search(r.text, m, row999) && m[1].str() == " ";
    const size_t at999 = fractional999 ? static_cast<size_t>(m.position(0)) : std::string::npos;
    const size_t nodeDive = r.text.find(message, method);
    if (fractional999) {
        ASSERT_NE(nodeDive, std::string::npos) << r.text;
        EXPECT_GT(nodeDive, at999);
        EXPECT_EQ(r.text.find("\n      1000 ", at999), std::string::npos);
        EXPECT_LT(nodeDive, r.text.find("   1000  ", at999));
        EXPECT_EQ(dives(r.text), 2);
    } else {
        EXPECT_EQ(dives(r.text), 1) << r.text;
    }
    // Diving off: no dive at all.
    const MipRun off = solveBb(f, join(kPlain, {{"mip_maxnodes", 1000},
                                                {"mip_selectrule", VR_MIP_SEL_DEPTHFIRST},
                                                {"mip_branchrule", VR_MIP_BRANCH_MOSTFRAC}}));
    EXPECT_EQ(dives(off.text), 0);
}

// In heuristic mode with the basic strategy the no-relaxation rule skips
// the relaxation of every node with an integer variable still free: such a
// node logs a NORELAX row and is branched on all the same.
TEST(SerialBbHeuristicMode, SkippedRelaxationsLogNoRelaxRows)
{
    const MinlpFixture &f = vrtest::minlpFixture("milp_knapsack");
    const MipRun r = solveBb(f, join(kPlain, {{"mip_terminate", VR_MIP_TERMINATE_HEURISTIC},
                                              {"mip_heuristic_strategy", VR_MIP_HEUR_STRATEGY_BASIC},
                                              {"mip_branchrule", VR_MIP_BRANCH_LESSFRAC},
                                              {"mip_selectrule", VR_MIP_SEL_DEPTHFIRST},
                                              {"mip_outinterval", 1}}));
    EXPECT_TRUE(has(r.text, "  NORELAX -999    ")) << r.text;
    if (r.noIncumbent == 0) {
        const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, r.x);
        EXPECT_LE(c.violation, 1e-6);
        EXPECT_LE(c.integrality, 1e-8);
    }
    // Outside heuristic mode no relaxation is skipped.
    const MipRun plain =
        solveBb(f, join(kPlain, {{"mip_heuristic_strategy", VR_MIP_HEUR_STRATEGY_BASIC}, {"mip_outinterval", 1}}));
    EXPECT_FALSE(has(plain.text, "NORELAX")) << plain.text;
}

}  // namespace

namespace {

// ---- The JSON report ----

// The "Bound%d" records of a convex model follow the root's bound as the
// search proves it: finite, never past the optimum, tightening; the
// "Solution%d" records follow the incumbent down to the answer.
TEST(SerialBbJson, BoundAndSolutionRecordsFollowTheSearch)
{
    for (const char *name : {"nvs03", "milp_max_general"}) {
        SCOPED_TRACE(name);
        const MinlpFixture &f = vrtest::minlpFixture(name);
        vrtest::TempDir dir;
        const std::string file = dir.file("report.json");
        const MipRun r = solveBb(f, join(kTight, {{"out_jsoninfo", VR_OUT_JSONINFO_YES}}), {}, [&](VR_context *vc) {
            ASSERT_EQ(VR_set_char_param_by_name(vc, "out_jsonname", file.c_str()), 0);
        });
        ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.text;
        cJSON *root = cJSON_Parse(fileText(file).c_str());
        ASSERT_NE(root, nullptr) << fileText(file);
        const double sense = f.maximize ? -1.0 : 1.0;  // bounds rise, solutions fall, in the minimising sense
        std::vector<double> bounds, solutions;
        for (int k = 1;; ++k) {
            const cJSON *b = cJSON_GetObjectItem(root, ("Bound" + std::to_string(k)).c_str());
            if (b == nullptr) break;
            const cJSON *v = cJSON_GetObjectItem(b, "Value");
            ASSERT_TRUE(cJSON_IsNumber(v)) << "Bound" << k;
            bounds.push_back(sense * v->valuedouble);
        }
        for (int k = 1;; ++k) {
            const cJSON *s = cJSON_GetObjectItem(root, ("Solution" + std::to_string(k)).c_str());
            if (s == nullptr) break;
            const cJSON *v = cJSON_GetObjectItem(s, "Value");
            if (cJSON_IsNumber(v)) solutions.push_back(sense * v->valuedouble);
        }
        cJSON_Delete(root);
        ASSERT_FALSE(bounds.empty());
        ASSERT_FALSE(solutions.empty());
        for (size_t k = 0; k < bounds.size(); ++k) {
            EXPECT_LE(bounds[k], sense * f.p.fStar + 1e-6 * scale(f.p.fStar)) << k;
            if (k > 0) {
                EXPECT_GE(bounds[k], bounds[k - 1] - 1e-9 * scale(bounds[k])) << k;
            }
        }
        for (size_t k = 1; k < solutions.size(); ++k) {
            EXPECT_LT(solutions[k], solutions[k - 1]) << k;
        }
        EXPECT_NEAR(solutions.back(), sense * r.obj, 1e-9 * scale(r.obj));
    }
}

}  // namespace

// ---- Pruning at objectives near 0 ----

// The convex models with their objectives scaled by 1e-3, under the default
// tolerances: the search may only stop, and prune, within the default gap
// (mip_opt_gap_rel 1e-4 of max(1, |f|), here 1e-4 absolute) of the scaled
// optimum. Pruning by opttol_abs (1e-3) ended portfol_card with strong
// branching 2% above its optimum.
TEST(SerialBb, ScaledObjectivesEndWithinTheDefaultGap)
{
    constexpr double kScale = 1e-3, kGap = 1e-4;
    for (const std::string &name : vrtest::convexFeasibleNames()) {
        MinlpFixture f = vrtest::minlpFixture(name);
        ASSERT_TRUE(f.p.f);
        if (f.linear()) continue;  // a whole linear model is loaded without the callbacks
        const auto fun = f.p.f;
        const auto grad = f.p.grad;
        const auto hess = f.p.hess;
        const int n = f.p.n;
        f.p.f = [fun](const double *x) { return kScale * fun(x); };
        f.p.grad = [grad, n](const double *x, double *g) {
            grad(x, g);
            for (int j = 0; j < n; ++j) g[j] *= kScale;
        };
        if (hess)
            f.p.hess = [hess](const double *x, double sigma, const double *lambda, double *h) {
                hess(x, kScale * sigma, lambda, h);
            };
        f.p.fStar *= kScale;
        for (int branch : {VR_MIP_BRANCH_PSEUDOCOST, VR_MIP_BRANCH_STRONG}) {
            SCOPED_TRACE(testing::Message() << name << ", mip_branchrule " << branch);
            const MipRun r = solveBb(f, {{"mip_branchrule", static_cast<double>(branch)}});
            ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.rc << "\n" << r.text;
            const double sense = f.maximize ? -1.0 : 1.0;
            EXPECT_LE(sense * (r.obj - f.p.fStar), kGap * 1.01) << r.obj << " " << f.p.fStar;
        }
    }
}
