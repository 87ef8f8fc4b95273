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
#include "mip/support/enum_oracle.h"
#include "mip/support/minlp_fixtures.h"
#include "solve/capabilities.h"

#if VORANO_PEER_BONMIN
#include <sys/wait.h>
#include <unistd.h>

#include "../../bench/peer_bonmin.h"
#endif

namespace {

using vrtest::MinlpFixture;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
double scale(double f) { return std::max(1.0, std::fabs(f)); }

// One option by name, integer or double.
struct Opt {
    const char *name;
    double value;
};

struct HqgRun {
    int rc = 0;
    double obj = NAN, bound = NAN, absGap = NAN, relGap = NAN, incumbentObj = NAN;
    int noIncumbent = -1;  // VR_get_mip_incumbent_obj: 1 when there is none
    std::vector<double> x;
    std::string text;
    int nodes = -1, solves = -1;
    double buildSeconds = NAN, realSeconds = NAN;
};

void setOption(VR_context *vc, const Opt &o)
{
    int id = 0, type = 0;
    ASSERT_EQ(VR_get_param_id(vc, o.name, &id), 0) << o.name;
    ASSERT_EQ(VR_get_param_type(vc, id, &type), 0);
    if (type == VR_PARAMTYPE_FLOAT)
        ASSERT_EQ(VR_set_double_param(vc, id, o.value), 0) << o.name;
    else
        ASSERT_EQ(VR_set_int_param(vc, id, static_cast<int>(o.value)), 0) << o.name;
}

// The gap tolerances tight enough that the method proves the optimum to
// better than 1e-6.
const std::vector<Opt> kTight = {{"mip_opt_gap_rel", 1e-10}, {"mip_opt_gap_abs", 1e-10}};

// Nothing before the method but the root: no search for a first point, no
// rounding, so that the method's own steps decide what happens.
const std::vector<Opt> kPlain = {{"mip_heuristic_feaspump", 0}, {"mip_heuristic_mpec", 0}, {"mip_rounding", 0}};

std::vector<Opt> join(std::vector<Opt> a, const std::vector<Opt> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

HqgRun solveHqg(const MinlpFixture &f, const std::vector<Opt> &options, vrtest::NlpHooks hooks = {},
                const std::function<void(VR_context *)> &extra = {}, bool asLinearModel = false)
{
    HqgRun r;
    vrtest::Captured out;
    VR_context *vc = nullptr;
    EXPECT_EQ(VR_new(&vc), 0);
    VR_set_puts_callback(vc, &vrtest::Captured::puts, &out);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_HQG), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUT_HINTS, VR_OUT_HINTS_NO), 0);
    if (f.convex) {
        EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_CONVEX, VR_CONVEX_YES), 0);
    }
    for (const Opt &o : options) setOption(vc, o);
    vrtest::NlpBinding b;
    b.hooks = std::move(hooks);
    if (asLinearModel) {
        EXPECT_EQ(vrtest::loadMilp(vc, f), 0);
    } else {
        EXPECT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    }
    if (extra) extra(vc);
    r.rc = VR_solve(vc);
    VR_get_obj_value(vc, &r.obj);
    r.x.assign(static_cast<size_t>(f.p.n), NAN);
    VR_get_var_primal_values_all(vc, r.x.data());
    VR_get_mip_number_nodes(vc, &r.nodes);
    VR_get_mip_number_solves(vc, &r.solves);
    VR_get_mip_relaxation_bnd(vc, &r.bound);
    VR_get_mip_abs_gap(vc, &r.absGap);
    VR_get_mip_rel_gap(vc, &r.relGap);
    r.noIncumbent = VR_get_mip_incumbent_obj(vc, &r.incumbentObj);
    VR_get_solve_time_real(vc, &r.realSeconds);
    r.buildSeconds = vc->mip_build_seconds;
    r.text = out.text;
    VR_free(&vc);
    return r;
}

// The whole file, empty when it cannot be read.
std::string fileText(const std::string &path)
{
    std::string text;
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return text;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, got);
    std::fclose(file);
    return text;
}

// The integer in the statistics line that starts with `label`, or -1.
int statistic(const std::string &text, const std::string &label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + label.size());
}

// ---- The convex models of both tables ----

std::vector<std::string> convexFeasibleNames()
{
    std::vector<std::string> names;
    for (const auto *table : {&vrtest::minlpFixtures(), &vrtest::milpFixtures()})
        for (const MinlpFixture &f : *table)
            if (f.convex && !f.integerInfeasible() && f.p.name.rfind("lazy_row", 0) != 0) names.push_back(f.p.name);
    return names;
}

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
// The peer's answer from a child process: some of its algorithms stop the
// process on a failed assertion of their own, which must not end the test
// program. False when the child did not come back with an answer.
bool peerInChild(const peer::MinlpInput &in, peer::MinlpStatus *status, double *objective)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        const peer::MinlpAnswer a = peer::solveBonmin(in);
        const double out[2] = {static_cast<double>(a.status), a.objective};
        const ssize_t written = write(fds[1], out, sizeof out);
        _exit(written == static_cast<ssize_t>(sizeof out) ? 0 : 1);
    }
    close(fds[1]);
    double in2[2] = {0.0, NAN};
    const ssize_t got = read(fds[0], in2, sizeof in2);
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (got != static_cast<ssize_t>(sizeof in2) || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return false;
    *status = static_cast<peer::MinlpStatus>(static_cast<int>(in2[0]));
    *objective = in2[1];
    return true;
}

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
    for (const char *name : {"integer_infeasible_parity", "milp_integer_infeasible"}) {
        SCOPED_TRACE(name);
        const HqgRun r = solveHqg(vrtest::minlpFixture(name), kTight);
        EXPECT_EQ(r.rc, VR_RC_MIP_EXH_INFEAS) << r.text;
        EXPECT_TRUE(has(r.text, "EXIT: All nodes have been explored. No integer feasible point found.\n"));
        EXPECT_TRUE(has(r.text, "Final optimality gap (abs / rel)   =   Infinity\n"));
        EXPECT_EQ(r.noIncumbent, 1);
    }
}

// ---- Limits ----

// A fixture started at another point.
MinlpFixture startedAt(const MinlpFixture &f, std::vector<double> x0)
{
    MinlpFixture g = f;
    g.p.x0 = std::move(x0);
    return g;
}

TEST(Hqg, LimitsEndWithTheirCodesWithAndWithoutAStartIncumbent)
{
    // nvs03 (optimum 16 at (4, 2)) from the integer-feasible (3, 1),
    // objective 26, or from a fractional point.
    const MinlpFixture &base = vrtest::minlpFixture("nvs03");
    const MinlpFixture feasible = startedAt(base, {3, 1});
    const MinlpFixture fractional = startedAt(base, {3.5, 1.5});
    ASSERT_LE(vrtest::checkMinlpPoint(feasible, feasible.p.x0).violation, 0.0);
    // A slow evaluation routine: the time limit is reached long before the
    // search could end.
    vrtest::NlpHooks slow;
    slow.beforeFC = [](const double *) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return 0;
    };
    struct Case {
        const char *what;
        std::vector<Opt> options;
        vrtest::NlpHooks hooks;
        int withStart, withoutStart;
        const char *exitWith, *exitWithout;
    };
    const Case cases[] = {
        {"node limit",
         {{"mip_maxnodes", 1}},
         {},
         VR_RC_MIP_NODE_LIMIT_FEAS,
         VR_RC_MIP_NODE_LIMIT_INFEAS,
         "EXIT: Node limit reached. Integer feasible point found.\n",
         "EXIT: Node limit reached. No integer feasible point found.\n"},
        // With a feasible start its fixed-integer solve takes the only solve
        // and the root is refused; without, the root takes it and the first
        // master is refused.
        {"solve limit",
         {{"mip_maxsolves", 1}},
         {},
         VR_RC_MIP_SOLVE_LIMIT_FEAS,
         VR_RC_MIP_SOLVE_LIMIT_INFEAS,
         "EXIT: Subproblem solve limit reached. Integer feasible point found.\n",
         "EXIT: Subproblem solve limit reached. No integer feasible point found.\n"},
        {"time limit",
         {{"mip_maxtime_real", 0.02}},
         slow,
         VR_RC_TIME_LIMIT_FEAS,
         VR_RC_TIME_LIMIT_INFEAS,
         "EXIT: Time limit reached. Integer feasible point found.\n",
         "EXIT: Time limit reached. No integer feasible point found.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Opt> options = join(join(kTight, kPlain), c.options);
        const HqgRun a = solveHqg(feasible, options, c.hooks);
        const HqgRun b = solveHqg(fractional, options, c.hooks);
        EXPECT_EQ(a.rc, c.withStart) << a.text;
        EXPECT_EQ(b.rc, c.withoutStart) << b.text;
        EXPECT_TRUE(has(a.text, c.exitWith)) << a.text;
        EXPECT_TRUE(has(b.text, c.exitWithout)) << b.text;
        if (c.options[0].name == std::string("mip_maxnodes")) {
            EXPECT_EQ(a.nodes, 1);
            EXPECT_EQ(b.nodes, 1);
        }
        // The start point's incumbent is the answer of a limited run.
        EXPECT_NEAR(a.obj, base.p.f(feasible.p.x0.data()), 1e-9 * scale(a.obj));
        EXPECT_EQ(a.noIncumbent, 0);
        EXPECT_EQ(b.noIncumbent, 1);
    }
}

TEST(Hqg, TerminateAtTheFirstIntegerFeasiblePoint)
{
    const MinlpFixture &f = vrtest::minlpFixture("ex1223");
    const HqgRun r = solveHqg(f, join(kPlain, {{"mip_terminate", VR_MIP_TERMINATE_FEASIBLE}}));
    EXPECT_EQ(r.rc, VR_RC_MIP_TERM_FEAS) << r.text;
    EXPECT_TRUE(has(r.text, "EXIT: Terminating at first integer feasible point.\n"));
    const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, r.x);
    EXPECT_LE(c.integrality, 1e-8);
    EXPECT_LE(c.violation, 1e-6);
    EXPECT_NEAR(c.objective, r.obj, 1e-8 * scale(r.obj));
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

// The log without what depends on the clock: the time column of the rows
// (the last number of a row at mip_outlevel 2) and every line about time.
std::string maskTimes(const std::string &text)
{
    std::istringstream in(text);
    std::ostringstream out;
    std::string line;
    const std::regex trailingTime(R"(\s+[0-9]+\.[0-9]{3}$)");
    while (std::getline(in, line)) {
        if (has(line, "time") || has(line, "Time")) continue;
        out << std::regex_replace(line, trailingTime, " <t>") << "\n";
    }
    return out.str();
}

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

// A dive may use only what the run has left of its time: the root
// relaxation takes most of mip_maxtime_real (its own limit is what was left
// when it was built: nearly all of it), then every evaluation from the dive
// on is slow. The solve ends at the limit, past it by at most one
// subproblem solve, with the limit's code; a dive given the run's whole
// limit (and the root's subproblem limit) runs on long after it.
TEST(Hqg, ADiveEndsWithinTheTimeTheRunHasLeft)
{
    const MinlpFixture &f = vrtest::minlpFixture("ex1223");
    constexpr double kLimit = 2.0, kRootSeconds = 1.6;
    constexpr auto kSlowCall = std::chrono::milliseconds(60);
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };

    // One subproblem solve at the slow pace: the continuous relaxation.
    double subproblem = 0.0;
    {
        vrtest::NlpHooks slow;
        slow.beforeFC = [&](const double *) {
            std::this_thread::sleep_for(kSlowCall);
            return 0;
        };
        vrtest::NlpBinding b;
        b.hooks = slow;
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

    struct Watch {
        vrtest::Captured out;
        bool root = false, diving = false;
        static int puts(const char *s, void *user)
        {
            auto *w = static_cast<Watch *>(user);
            const std::string text(s);
            if (text.find("Vorano solving root node relaxation") != std::string::npos) w->root = true;
            if (text.find("Vorano running diving heuristic") != std::string::npos) w->diving = true;
            return vrtest::Captured::puts(s, &w->out);
        }
    } watch;
    bool rootWaited = false;
    vrtest::NlpHooks hooks;
    hooks.beforeFC = [&](const double *) {
        if (watch.root && !rootWaited) {
            rootWaited = true;
            std::this_thread::sleep_for(std::chrono::duration<double>(kRootSeconds));
        }
        if (watch.diving) std::this_thread::sleep_for(kSlowCall);
        return 0;
    };
    Clock::time_point t0;
    double elapsed = 0.0;
    const HqgRun r = solveHqg(f, join(kPlain, {{"mip_heuristic_diving", 1}, {"mip_maxtime_real", kLimit}}), hooks,
                              [&](VR_context *vc) {
                                  ASSERT_EQ(VR_set_puts_callback(vc, &Watch::puts, &watch), 0);
                                  t0 = Clock::now();
                              });
    elapsed = seconds(t0, Clock::now());
    ASSERT_TRUE(watch.diving) << watch.out.text;
    EXPECT_TRUE(r.rc == VR_RC_TIME_LIMIT_FEAS || r.rc == VR_RC_TIME_LIMIT_INFEAS) << r.rc << "\n" << watch.out.text;
    EXPECT_LE(elapsed, kLimit + subproblem + 0.5) << "one subproblem solve: " << subproblem << " s";
}
