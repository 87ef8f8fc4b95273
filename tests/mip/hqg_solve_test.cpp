// The hybrid Quesada-Grossman method (mip_method 2) end to end through
// VR_solve: the convex models of the fixture tables end at their published
// or hand-worked optimum (checked again by enumeration and by Bonmin's
// outer approximation and hybrid), the log and the final statistics agree
// with the getters, and the limits, the bad input and the mended faults
// end as they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/captured_text.h"
#include "common/temp_dir.h"
#include "core/context.h"
#include "mip/hqg.h"
#include "mip/mip_solve_run.h"
#include "mip/support/enum_oracle.h"
#include "mip/support/minlp_fixtures.h"
#include "solve/capabilities.h"

namespace {

using vrtest::fileText;
using vrtest::has;
using vrtest::join;
using vrtest::MinlpFixture;
using vrtest::Opt;
using vrtest::scale;
using vrtest::statistic;
using HqgRun = vrtest::MipRun;

// The gap tolerances tight enough that the method proves the optimum to
// better than 1e-6.
const std::vector<Opt> kTight = {{"mip_opt_gap_rel", 1e-10}, {"mip_opt_gap_abs", 1e-10}};

// Nothing before the method but the root: no search for a first point, no
// rounding, so that the method's own steps decide what happens.
const std::vector<Opt> kPlain = {{"mip_heuristic_feaspump", 0}, {"mip_heuristic_mpec", 0}, {"mip_rounding", 0}};

HqgRun solveHqg(const MinlpFixture &f, const std::vector<Opt> &options, vrtest::NlpHooks hooks = {},
                const std::function<void(VR_context *)> &extra = {}, bool asLinearModel = false)
{
    vrtest::MipSetup s;
    s.method = [](VR_context *vc) { EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_HQG), 0); };
    s.options = options;
    s.hooks = std::move(hooks);
    s.extra = extra;
    s.asLinearModel = asLinearModel;
    return vrtest::solveMip(f, s);
}

// ---- The convex models of both tables ----

using vrtest::convexFeasibleNames;

class HqgOnConvexFixtures : public ::testing::TestWithParam<std::string> {};

TEST_P(HqgOnConvexFixtures, EndsAtTheOptimumAndReportsWhatTheGettersSay)
{
    const MinlpFixture &f = vrtest::minlpFixture(GetParam());
    ASSERT_TRUE(f.p.f);
    const HqgRun r = solveHqg(f, kTight);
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

    // The log: the method, the heading, the exit text of a convex model, the
    // final statistics with the getters' figures.
    EXPECT_TRUE(has(r.text, "   Node    Left    Iinf    Objective     Relaxation   Incumbent   Real Time\n"));
    if (r.nodes > 1) {
        EXPECT_TRUE(has(r.text, "Vorano using Hybrid QG method.\n")) << r.text;
    } else {
        // An integral root relaxation: its fixed-integer problem ends the
        // run with 0 and one row, before the method.
        EXPECT_EQ(r.rc, 0);
        EXPECT_TRUE(has(r.text, "*      1       0       0  ")) << r.text;
        EXPECT_FALSE(has(r.text, "Vorano using Hybrid QG method.\n")) << r.text;
    }
    EXPECT_TRUE(has(r.text, r.rc == 0 ? "EXIT: Optimal solution found.\n"
                                      : "EXIT: All nodes have been explored. Integer feasible point found.\n"))
        << r.text;
    EXPECT_TRUE(has(r.text, "Final Statistics for MIP\n"));
    EXPECT_EQ(statistic(r.text, "# of nodes processed                = "), r.nodes);
    EXPECT_EQ(statistic(r.text, "# of subproblems processed          = "), r.solves);
    EXPECT_GE(r.nodes, 1);
    EXPECT_GE(r.solves, 1);
    // Every subproblem was built, within the solve's time.
    EXPECT_GT(r.buildSeconds, 0.0);
    EXPECT_LE(r.buildSeconds, r.realSeconds);
    char gap[80];
    std::snprintf(gap, sizeof gap, "Final optimality gap (abs / rel)   =%10.2e / %10.2e", r.absGap, r.relGap);
    EXPECT_TRUE(has(r.text, gap)) << gap << "\n" << r.text;
    EXPECT_NEAR(r.absGap, std::fabs(r.obj - r.bound), 1e-9 * scale(r.obj));
    EXPECT_NEAR(r.relGap, r.absGap / scale(r.obj), 1e-12);
}

// Enumerating every integer assignment (Ipopt on each continuous
// subproblem) gives the same optimum, where the assignments are few.
TEST_P(HqgOnConvexFixtures, AgreesWithEnumeration)
{
    if (!vrtest::oracleAvailable()) GTEST_SKIP() << "no Ipopt peer";
    const MinlpFixture &f = vrtest::minlpFixture(GetParam());
    const vrtest::OracleResult truth = vrtest::enumerateMinlp(f, 4000);
    if (!truth.complete) GTEST_SKIP() << "too many assignments to enumerate";
    ASSERT_TRUE(truth.feasible);
    const HqgRun r = solveHqg(f, kTight);
    EXPECT_NEAR(r.obj, truth.objective, 1e-6 * scale(truth.objective)) << r.rc;
}

#if VORANO_PEER_BONMIN
using vrtest::peerInChild;

// Bonmin's outer approximation (B-OA) and hybrid (B-Hyb), the two peers of
// this method, end at the same optimum. A peer answer that misses the
// published optimum itself confirms nothing and is only reported (B-Hyb
// stops short on some of these models while calling its point optimal).
TEST_P(HqgOnConvexFixtures, AgreesWithBonminOuterApproximationAndHybrid)
{
    const MinlpFixture &f = vrtest::minlpFixture(GetParam());
    const HqgRun r = solveHqg(f, kTight);
    int answered = 0;
    for (const char *algorithm : {"B-OA", "B-Hyb"}) {
        SCOPED_TRACE(algorithm);
        peer::MinlpInput in;
        in.p = &f.p;
        in.types = f.types;
        in.nonlinearVars = f.p.n;
        in.nonlinearCons = f.p.m;
        in.maximize = f.maximize;
        in.algorithm = algorithm;
        peer::MinlpStatus status = peer::MinlpStatus::Error;
        double objective = NAN;
        if (!peerInChild(in, &status, &objective)) continue;
        if (status != peer::MinlpStatus::Optimal || std::fabs(objective - f.p.fStar) > 1e-5 * scale(f.p.fStar)) {
            std::printf("note: %s on %s: status %s, objective %.10g, published %.10g\n", algorithm, f.p.name.c_str(),
                        peer::minlpStatusName(status), objective, f.p.fStar);
            continue;
        }
        ++answered;
        EXPECT_NEAR(r.obj, objective, 1e-6 * scale(objective));
    }
    EXPECT_GE(answered, 1) << "no peer algorithm confirmed the optimum";
}
#endif

INSTANTIATE_TEST_SUITE_P(Table, HqgOnConvexFixtures, ::testing::ValuesIn(convexFeasibleNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

// The linear models given as such (no callbacks): the master is the
// problem itself, without outer-approximation rows at the root.
TEST(Hqg, LinearModelsGivenWholeEndAtTheirOptimum)
{
    for (const MinlpFixture &f : vrtest::milpFixtures()) {
        SCOPED_TRACE(f.p.name);
        vrtest::TempDir dir;
        const HqgRun r = solveHqg(
            f, join(kTight, {{"mip_debug", VR_MIP_DEBUG_ALL}}), {},
            [&](VR_context *vc) { ASSERT_EQ(VR_set_char_param_by_name(vc, "outdir", dir.path().c_str()), 0); }, true);
        if (f.integerInfeasible()) {
            // The root relaxation's presolve sees the integer types and may
            // already call the model infeasible.
            EXPECT_TRUE(r.rc == VR_RC_MIP_EXH_INFEAS || (r.rc <= VR_RC_INFEASIBLE && r.rc >= VR_RC_INFEAS_VAR_BOUNDS))
                << r.rc << "\n"
                << r.text;
            EXPECT_EQ(r.noIncumbent, 1);
            continue;
        }
        ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.rc << "\n" << r.text;
        EXPECT_NEAR(r.obj, f.p.fStar, 1e-6 * scale(f.p.fStar));
        EXPECT_TRUE(has(r.text, "The problem is identified as a MILP.\n")) << r.text;
        const std::string log = fileText(dir.file("vdbg_mip.log"));
        ASSERT_FALSE(log.empty());
        EXPECT_FALSE(has(log, "TBD updated HQG master with MINLP-R 0")) << log;
    }
}

TEST(Hqg, IntegerInfeasibleModelsEndWithAllNodesExplored)
{
    vrtest::checkIntegerInfeasibleModelsEnd(
        [](const MinlpFixture &f, const std::vector<Opt> &o, const vrtest::NlpHooks &h) { return solveHqg(f, o, h); },
        kTight);
}

// ---- Limits ----

using vrtest::startedAt;

TEST(Hqg, LimitsEndWithTheirCodesWithAndWithoutAStartIncumbent)
{
    vrtest::checkLimitsWithAndWithoutAStartIncumbent(
        [](const MinlpFixture &f, const std::vector<Opt> &o, const vrtest::NlpHooks &h) { return solveHqg(f, o, h); },
        join(kTight, kPlain));
}

TEST(Hqg, TerminateAtTheFirstIntegerFeasiblePoint)
{
    vrtest::checkTerminatesAtTheFirstIntegerPoint(
        [](const MinlpFixture &f, const std::vector<Opt> &o, const vrtest::NlpHooks &h) { return solveHqg(f, o, h); },
        kPlain);
}

// A routine that fails (-500) wherever an integer variable is fractional:
// the start point (integral, feasible) gives the incumbent, the root
// relaxation fails and the run ends with its code and that incumbent.
TEST(Hqg, FailingRoutineEndsWithTheRootCodeAndTheStartIncumbent)
{
    const MinlpFixture &base = vrtest::minlpFixture("nvs03");
    const MinlpFixture f = startedAt(base, {3, 1});
    vrtest::NlpHooks failing;
    failing.beforeFC = [&](const double *x) {
        for (int j = 0; j < f.p.n; ++j)
            if (f.isInteger(j) && std::fabs(x[j] - std::round(x[j])) > 1e-9) return VR_RC_CALLBACK_ERR;
        return 0;
    };
    const HqgRun r = solveHqg(f, kTight, failing);
    EXPECT_EQ(r.rc, VR_RC_CALLBACK_ERR) << r.text;
    EXPECT_TRUE(has(r.text, "EXIT: Callback function error.\n")) << r.text;
    EXPECT_EQ(r.noIncumbent, 0);
    EXPECT_NEAR(r.obj, base.p.f(f.p.x0.data()), 1e-9 * scale(r.obj));
    EXPECT_EQ(r.x, f.p.x0);
}

// ---- Determinism ----

using vrtest::maskTimes;

TEST(Hqg, ARepeatedRunGivesTheSameAnswerNodesAndLog)
{
    const MinlpFixture &f = vrtest::minlpFixture("synthes1");
    const std::vector<Opt> options = join(kTight, {{"mip_outinterval", 1}});
    const HqgRun a = solveHqg(f, options), b = solveHqg(f, options);
    EXPECT_EQ(a.rc, b.rc);
    EXPECT_EQ(a.obj, b.obj);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.solves, b.solves);
    EXPECT_EQ(maskTimes(a.text), maskTimes(b.text));
}

// With mip_debug every row also goes, framed, into vdbg_mip.log in the
// output directory, beside the method's dumps and the timing block.
TEST(Hqg, DebugFileHoldsTheFramedRowsAndTheTiming)
{
    const MinlpFixture &f = vrtest::minlpFixture("synthes1");
    vrtest::TempDir dir;
    const HqgRun r =
        solveHqg(f, join(kTight, {{"mip_debug", VR_MIP_DEBUG_ALL}, {"mip_outinterval", 1}}), {},
                 [&](VR_context *vc) { ASSERT_EQ(VR_set_char_param_by_name(vc, "outdir", dir.path().c_str()), 0); });
    ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.text;
    const std::string log = fileText(dir.file("vdbg_mip.log"));
    ASSERT_FALSE(log.empty());
    const std::string frame =
        "----------------------------------------------------------------------------\n"
        "   Node    Left    Iinf     Objective         Best relaxatn  Best incumbent\n"
        "  ------  ------  ------  --------------     --------------  --------------\n";
    // Every row of the node table is framed: the first row, then one a node
    // (and a warning row where the tight gap tolerance sees the bound of a
    // pruned node above the incumbent).
    size_t framed = 0;
    for (size_t at = log.find(frame); at != std::string::npos; at = log.find(frame, at + 1)) ++framed;
    size_t rows = 0;
    std::istringstream in(r.text);
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, std::regex(R"([* ] +[0-9]+ +[0-9]+ .*)")) ||
            line == "  WARNING -- optimality gap is negative")
            ++rows;
    EXPECT_GE(rows, 2u) << r.text;
    EXPECT_EQ(framed, rows) << log;
    EXPECT_TRUE(has(log, "TBD here is the initial HQG master LP"));
    EXPECT_TRUE(has(log, "Selected the next node for MINLP HQG to be ("));
    EXPECT_TRUE(has(log, "Timing information for MINLP\n"));
    EXPECT_TRUE(has(log, "  HQG master subproblems            =  "));
}

// ---- The mended faults ----

// min -x - y over x in [0, 2] and integer y in [0, 4] with (y - 2)^2 + x^2
// <= 0.5: only y = 2 is feasible, with x <= sqrt(0.5); optimum -2 -
// sqrt(0.5). Every other value of y the master proposes has an infeasible
// fixed problem.
MinlpFixture diskModel()
{
    MinlpFixture f;
    vrtest::NlpProblem &p = f.p;
    p.name = "disk";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {2, 4};
    p.cLo = {-vrtest::kNlpInf};
    p.cUp = {0.5};
    p.x0 = {0.5, 1.5};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    p.hessRow = {0, 1};
    p.hessCol = {0, 1};
    p.f = [](const double *x) { return -x[0] - x[1]; };
    p.c = [](const double *x, double *r) { r[0] = (x[1] - 2) * (x[1] - 2) + x[0] * x[0]; };
    p.grad = [](const double *, double *g) { g[0] = g[1] = -1.0; };
    p.jac = [](const double *x, double *j) {
        j[0] = 2 * x[0];
        j[1] = 2 * (x[1] - 2);
    };
    p.hess = [](const double *, double, const double *l, double *h) { h[0] = h[1] = 2 * l[0]; };
    p.fStar = -2.0 - std::sqrt(0.5);
    f.types = {vrtest::kContinuousVar, vrtest::kIntegerVar};
    return f;
}

// With the rows of the feasibility problems withheld, the master meets the
// same integer values again after a feasibility problem. The node is
// branched on then, so the search still ends at the optimum instead of
// dropping the node and claiming an exhausted tree.
TEST(Hqg, FeasibilityRowsWithheldTheNodeIsBranchedAndTheOptimumFound)
{
    const MinlpFixture f = diskModel();
    const HqgRun plain = solveHqg(f, join(kTight, kPlain));
    ASSERT_TRUE(plain.rc == 0 || plain.rc == VR_RC_MIP_EXH_FEAS) << plain.text;
    EXPECT_NEAR(plain.obj, f.p.fStar, 1e-6);
    HQGwithholdFeasibilityRows(true);
    const HqgRun r = solveHqg(f, join(join(kTight, kPlain), {{"mip_outinterval", 1}}));
    HQGwithholdFeasibilityRows(false);
    ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.text;
    EXPECT_NEAR(r.obj, f.p.fStar, 1e-6) << r.text;
    EXPECT_NEAR(r.x[1], 2.0, 1e-9);
    // The fixed problems were infeasible more than once: the seam acted.
    size_t infeasibleFixed = 0;
    for (size_t at = r.text.find("INFEASIBLE  ri"); at != std::string::npos; at = r.text.find("INFEASIBLE  ri", at + 1))
        ++infeasibleFixed;
    EXPECT_GE(infeasibleFixed, 2u) << r.text;
}

// min (x - 3)^2 + y^2 with integer x in [0, 2.5], y in [0, 1], x + y >=
// 2.5: x = 2, y = 0.5 is optimal (1.25). A bound of 2.5 kept as it is lets
// the relaxation sit at x = 2.5, and a rounding pushed up by the active
// row lands on 3, clamped back to 2.5 and accepted (mip_rounding 2) as an
// "integer" point of objective 0.25. Rounded inward to 2, the bound leaves
// no such point.
MinlpFixture fractionalBoundModel(double lo, double up)
{
    MinlpFixture f;
    vrtest::NlpProblem &p = f.p;
    p.name = "fractional_bound";
    p.n = 2;
    p.m = 1;
    p.xLo = {lo, 0};
    p.xUp = {up, 1};
    p.cLo = {2.5};
    p.cUp = {vrtest::kNlpInf};
    p.x0 = {lo, 0.5};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    p.hessRow = {0, 1};
    p.hessCol = {0, 1};
    p.f = [](const double *x) { return (x[0] - 3) * (x[0] - 3) + x[1] * x[1]; };
    p.c = [](const double *x, double *r) { r[0] = x[0] + x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * (x[0] - 3);
        g[1] = 2 * x[1];
    };
    p.jac = [](const double *, double *j) { j[0] = j[1] = 1.0; };
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = h[1] = 2 * s; };
    p.fStar = 1.25;
    f.types = {vrtest::kIntegerVar, vrtest::kContinuousVar};
    return f;
}

TEST(Hqg, FractionalIntegerBoundsAreRoundedInward)
{
    const MinlpFixture f = fractionalBoundModel(0.0, 2.5);
    for (int rounding : {VR_MIP_ROUND_HEURISTIC, VR_MIP_ROUND_NLP_SOME}) {
        SCOPED_TRACE(rounding);
        const HqgRun r = solveHqg(f, join(join(kTight, kPlain), {{"mip_rounding", static_cast<double>(rounding)}}));
        ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.text;
        EXPECT_EQ(r.x[0], 2.0);
        EXPECT_NEAR(r.x[1], 0.5, 1e-7);
        EXPECT_NEAR(r.obj, 1.25, 1e-7);
    }
    // Bounds with no integer between them: infeasible before any solve.
    const HqgRun empty = solveHqg(fractionalBoundModel(0.2, 0.8), kTight);
    EXPECT_EQ(empty.rc, VR_RC_INFEAS_VAR_BOUNDS) << empty.text;
    EXPECT_FALSE(has(empty.text, "Vorano solving root node relaxation")) << empty.text;
}

// ---- Bad input ----

TEST(Hqg, NonConvexModelIsWarnedAboutAndRuns)
{
    const MinlpFixture &f = vrtest::minlpFixture("miqp_max_bilinear");
    ASSERT_FALSE(f.convex);
    ASSERT_TRUE(f.maximize);
    const HqgRun r = solveHqg(f, kTight);
    EXPECT_TRUE(has(r.text,
                    "WARNING: Option mip_method=2 not intended for nonconvex problem.\n"
                    "         Recommend switching to branch and bound method.\n"))
        << r.text;
    EXPECT_TRUE(has(r.text, "Vorano solving root node relaxation\n"));
    EXPECT_TRUE(has(r.text, "Final Statistics for MIP\n"));
    if (r.rc == 0) {
        EXPECT_TRUE(has(r.text, "EXIT: Optimal solution found (assuming convexity).\n")) << r.text;
    }
    if (r.noIncumbent == 0) {
        const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, r.x);
        EXPECT_LE(c.violation, 1e-6);
        // A local answer, never better than the optimum.
        EXPECT_LE(c.objective, f.p.fStar + 1e-6 * scale(f.p.fStar));
    }
}

// Complementarity switches the method to the branch and bound, which the
// capability table answers for.
TEST(Hqg, ComplementarityRunsAsTheBranchAndBound)
{
    const MinlpFixture &f = vrtest::minlpFixture("ex1221");
    const HqgRun r = solveHqg(f, kTight, {}, [](VR_context *vc) {
        const int a = 0, b = 1;
        ASSERT_EQ(VRN_addcompcons(vc, 1, &a, &b), 0);
    });
    EXPECT_TRUE(has(r.text,
                    "WARNING: Option mip_method=2 not valid for problems with\n"
                    "         complementarity constraints.\n"
                    "         Switching to branch and bound method.\n"))
        << r.text;
    if (r.rc == VR_RC_BAD_PARAMINPUT) {
        EXPECT_TRUE(has(r.text, "(BB) is not available: the branch and bound method is not built yet.\n")) << r.text;
    }
    EXPECT_FALSE(has(r.text, "Vorano using Hybrid QG method.\n"));
}

TEST(Hqg, AnEvaluationFailureAtTheStartPointEndsWithItsMessage)
{
    const MinlpFixture &f = vrtest::minlpFixture("ex1223");
    // The routine fails at the start point, wherever it is asked there.
    vrtest::NlpHooks failing;
    failing.beforeFC = [&f](const double *x) { return std::equal(x, x + f.p.n, f.p.x0.begin()) ? VR_RC_EVAL_ERR : 0; };
    const HqgRun r = solveHqg(f, kTight, failing);
    EXPECT_EQ(r.rc, VR_RC_EVAL_ERR) << r.text;
    EXPECT_TRUE(has(r.text,
                    "ERROR: Could not evaluate objective or constraints at the initial point.\n"
                    "       Please choose an initial point where all functions are defined.\n"))
        << r.text;
    EXPECT_TRUE(has(r.text, "EXIT: Evaluation error.\n"));
}

// The refusal of a heuristic that is not built, on the divers as they were
// before they were built (a scoped row of the same values).
TEST(Hqg, DivingSetByTheUserIsRefusedAndLeftOffFromAuto)
{
    const VrnUnbuiltValue divers{VR_PARAM_MIP_HEUR_DIVING, 1, 31, "the diving heuristic", 0, 1};
    VrnUnbuiltForTest scoped(divers);
    const MinlpFixture &f = vrtest::minlpFixture("ex1223");
    const HqgRun refused = solveHqg(f, {{"mip_heuristic_diving", 1}});
    EXPECT_EQ(refused.rc, VR_RC_BAD_PARAMINPUT);
    EXPECT_TRUE(has(refused.text,
                    "ERROR: Option mip_heuristic_diving=1 is not available: the diving heuristic is "
                    "not built yet.\n"))
        << refused.text;
    // The advanced strategy turns every diver on from AUTO: the run goes on
    // without them and says so.
    const HqgRun automatic = solveHqg(f, join(kTight, {{"mip_heuristic_strategy", VR_MIP_HEUR_STRATEGY_ADVANCED}}));
    EXPECT_TRUE(has(automatic.text,
                    "WARNING: Option mip_heuristic_diving resolved to 31 (the diving heuristic), "
                    "which is not built yet;\n         diving stays off.\n"))
        << automatic.text;
    EXPECT_NEAR(automatic.obj, f.p.fStar, 1e-6 * scale(f.p.fStar));
}

}  // namespace

// ---- Diving from the root ----

// The hybrid method with a dive from the root (mip_heuristic_diving on):
// the dive is a heuristic-mode search of the same method on the root's
// problem; whatever it finds, the method goes on to prove the optimum of
// every model of the table.
TEST_P(HqgOnConvexFixtures, DivingFromTheRootStillEndsAtTheOptimum)
{
    const MinlpFixture &f = vrtest::minlpFixture(GetParam());
    const HqgRun r = solveHqg(f, join(kTight, {{"mip_heuristic_diving", 1}}));
    ASSERT_TRUE(r.rc == 0 || r.rc == VR_RC_MIP_EXH_FEAS) << r.rc << "\n" << r.text;
    EXPECT_NEAR(r.obj, f.p.fStar, 1e-6 * scale(f.p.fStar)) << r.text;
    const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, r.x);
    EXPECT_LE(c.integrality, 1e-8);
    EXPECT_LE(c.violation, 1e-6);
    // An integral root ends the run before the heuristics; otherwise the
    // dive ran once, before the method.
    if (has(r.text, "Vorano using Hybrid QG method.\n")) {
        const size_t dive = r.text.find("Vorano running diving heuristic\n");
        ASSERT_NE(dive, std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("Vorano running diving heuristic\n", dive + 1), std::string::npos);
        EXPECT_LT(dive, r.text.find("Vorano using Hybrid QG method.\n"));
    }
}
