// The serial branch and bound (the hidden mip_method value, reached through
// MINLPuseSerialBranchAndBound) end to end through VR_solve: the convex
// models of the fixture tables end at their published or hand-worked
// optimum under every branching and selection rule (checked again by
// enumeration and by Bonmin's branch and bound), the log and the final
// statistics agree with the getters, and the limits, the node callback,
// failing evaluations and the node cutting-plane loop end as they should.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
// better than 1e-6, and an incumbent tolerance (opttol) to match: a node
// whose bound beats the incumbent by less than that is pruned.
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
