// Mixed-integer solves through VR_solve with the MISQP method: the
// announcement, the heading and the EXIT text of the code, a final
// statistics block whose figures are the getters', never a point better
// than the enumerated optimum, the codes of an integer-infeasible model, of
// a time limit and of failing evaluations, and repeated solves that print
// the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <pthread.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "common/temp_dir.h"
#include "mip/minlp_cases.h"
#include "solve/capabilities.h"

namespace {

using miptest::MinlpCase;

const char *const kAnnouncement = "Vorano using Mixed-Integer Sequential Quadratic Programming (MISQP) method.\n";
const char *const kHeading =
    "\n                                              Best\n"
    "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||\n"
    "  ------  --------  ----------  ---------  ----------  --------  ---------\n";

// The EXIT text the mixed-integer solve gives each code it may end with.
std::string exitText(int rc)
{
    switch (rc) {
    case VR_RC_MIP_EXH_FEAS: return "EXIT: MISQP algorithm completed. Integer feasible point found.\n";
    case VR_RC_MIP_EXH_INFEAS:
    case VR_RC_INFEASIBLE:
    case VR_RC_INFEAS_XTOL:
    case VR_RC_INFEAS_NO_IMPROVE: return "EXIT: MISQP algorithm completed. No integer feasible point found.\n";
    case VR_RC_TIME_LIMIT_FEAS: return "EXIT: Time limit reached. Integer feasible point found.\n";
    case VR_RC_TIME_LIMIT_INFEAS: return "EXIT: Time limit reached. No integer feasible point found.\n";
    case VR_RC_ITER_LIMIT_FEAS: return "EXIT: Iteration limit reached. Integer feasible point found.\n";
    case VR_RC_ITER_LIMIT_INFEAS: return "EXIT: Iteration limit reached. No integer feasible point found.\n";
    case VR_RC_MIP_TERM_FEAS: return "EXIT: Terminating at first integer feasible point.\n";
    case VR_RC_FEAS_NO_IMPROVE: return "EXIT: MISQP feasible solution estimate cannot be improved.\n";
    case VR_RC_CALLBACK_ERR: return "EXIT: Callback function error.\n";
    case VR_RC_EVAL_ERR: return "EXIT: Evaluation error.\n";
    case VR_RC_USER_TERMINATION: return "EXIT: Termination by user.\n";
    case VR_RC_OUT_OF_MEMORY: return "EXIT: Not enough memory available to solve problem.\n";
    default: break;
    }
    if (rc == VR_RC_FEAS_XTOL || rc == VR_RC_FEAS_FTOL)
        return "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n";
    if (rc == 0) return "EXIT: Satisfactory solution found.\n";
    return "EXIT: Termination code " + std::to_string(rc) + ".\n";
}

std::string format(const char *f, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}
std::string format(const char *f, double a, double b)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// The statistics lines printed after the EXIT text carry the getters' values.
void expectStatisticsOfGetters(VR_context *vc, const std::string &text)
{
    double obj = 0, absFeas = 0, relFeas = 0;
    int iters = 0, evals = 0;
    ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
    ASSERT_EQ(VR_get_abs_feas_error(vc, &absFeas), 0);
    ASSERT_EQ(VR_get_rel_feas_error(vc, &relFeas), 0);
    ASSERT_EQ(VR_get_number_iters(vc, &iters), 0);
    ASSERT_EQ(VR_get_number_FC_evals(vc, &evals), 0);
    const std::string block = "Final Statistics for MIP\n------------------------\n" +
                              format("Final objective value               = %22.14e\n", obj) +
                              format("Final feasibility error (abs / rel) =   %8.2e / %8.2e\n", absFeas, relFeas) +
                              format("# of iterations                     = %10.0f\n", iters) +
                              format("# of function evaluations           = %10.0f\n", evals) +
                              "Total program time (secs)           =  ";
    EXPECT_NE(text.find(block), std::string::npos) << text;
    EXPECT_NE(text.find("\n===========================================================================\n\n"),
              std::string::npos);
}

// Output with the two time lines taken out.
std::string masked(const std::string &text)
{
    static const std::regex times("(Total program time \\(secs\\)|Time spent in evaluations \\(secs\\))[^\n]*\n");
    return std::regex_replace(text, times, "");
}

struct Solved {
    int rc = 0;
    std::vector<double> x;
    double obj = 0;
    std::string text;
};

class MisqpSolve : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (vc != nullptr) VR_free(&vc);
    }
    // A new instance holding c; `prepare` may set options before the solve.
    template <class Prepare>
    Solved solve(const MinlpCase &c, Prepare prepare)
    {
        if (vc != nullptr) VR_free(&vc);
        out = {};
        vc = vrtest::newCapturedInstance(&out);
        EXPECT_NE(vc, nullptr);
        Solved s;
        if (vc == nullptr) return s;
        EXPECT_EQ(miptest::loadCase(vc, binding, c), 0);
        prepare(vc);
        s.rc = VR_solve(vc);
        s.x.assign(static_cast<size_t>(c.p.n), NAN);
        int status = 0;
        VR_get_solution(vc, &status, &s.obj, s.x.data(), nullptr);
        s.text = out.text;
        return s;
    }
    Solved solve(const MinlpCase &c)
    {
        return solve(c, [](VR_context *) {});
    }
    VR_context *vc = nullptr;
    vrtest::Captured out;
    vrtest::NlpBinding binding;
};

// Every case: announcement, heading, the EXIT text of its code, statistics
// equal to the getters; an integer point is claimed exactly when there is
// an incumbent, and what is claimed is integer feasible and never better
// than the enumerated optimum.
TEST_F(MisqpSolve, SmallMixedIntegerProblemsEndWithTheirCodesTextAndHonestPoints)
{
    const MinlpCase cases[] = {miptest::convexMinlp(), miptest::milpMax(), miptest::binaryMiqp(),
                               miptest::bilinearMax()};
    for (const MinlpCase &c : cases) {
        SCOPED_TRACE(c.p.name);
        const Solved s = solve(c);
        EXPECT_NE(s.text.find(kAnnouncement), std::string::npos) << s.text;
        EXPECT_NE(s.text.find(std::string(kAnnouncement) + kHeading), std::string::npos) << s.text;
        EXPECT_NE(s.text.find("\n" + exitText(s.rc)), std::string::npos) << s.rc << "\n" << s.text;
        expectStatisticsOfGetters(vc, s.text);
        double incumbent = 0;
        const int none = VR_get_mip_incumbent_obj(vc, &incumbent);
        EXPECT_EQ(miptest::claimsIntegerPoint(s.rc), none == 0) << s.rc;
        if (none == 0) {
            std::vector<double> xi(static_cast<size_t>(c.p.n));
            ASSERT_EQ(VR_get_mip_incumbent_x(vc, xi.data()), 0);
            EXPECT_TRUE(miptest::integerFeasible(c, xi.data()));
            const double slack = 1e-6 * (1.0 + std::fabs(c.optimum));
            if (miptest::maximising(c))
                EXPECT_LE(incumbent, c.optimum + slack);
            else
                EXPECT_GE(incumbent, c.optimum - slack);
        }
        // The automatic options read as the user left them.
        int rounding = 0;
        ASSERT_EQ(VR_get_int_param(vc, VR_PARAM_MIP_ROUNDING, &rounding), 0);
        EXPECT_EQ(rounding, VR_MIP_ROUND_AUTO);
    }
}

TEST_F(MisqpSolve, AnIntegerInfeasibleModelEndsWithoutAnIntegerPoint)
{
    const Solved s = solve(miptest::integerInfeasible());
    EXPECT_TRUE(s.rc == VR_RC_MIP_EXH_INFEAS || (s.rc <= VR_RC_INFEASIBLE && s.rc >= VR_RC_INFEAS_NO_IMPROVE))
        << s.rc << "\n"
        << s.text;
    EXPECT_NE(s.text.find("\nEXIT: MISQP algorithm completed. No integer feasible point found.\n"), std::string::npos)
        << s.text;
    double incumbent = 0;
    EXPECT_EQ(VR_get_mip_incumbent_obj(vc, &incumbent), 1);
}

// The start point is rounded and moved into its bounds before the method
// runs: x = 7.5 of an integer variable in [0, 5] becomes 5 (counted once).
TEST_F(MisqpSolve, TheStartPointIsMovedIntoItsBoundsAndRounded)
{
    MinlpCase c = miptest::convexMinlp();
    c.p.x0 = {7.5, 0.2};
    const Solved s = solve(c);
    EXPECT_NE(s.text.find("MISQP solver shifted start point to satisfy bounds (1 variable).\n"), std::string::npos)
        << s.text;
}

// A slow evaluation routine and a small real-time limit: the limit codes,
// never a success; with an integer feasible start the answer is never worse
// than the start.
TEST_F(MisqpSolve, ARealTimeLimitEndsWithItsLimitCode)
{
    for (const bool feasibleStart : {true, false}) {
        SCOPED_TRACE(feasibleStart ? "feasible start" : "infeasible start");
        MinlpCase c = miptest::convexMinlp();
        // (1, 0.5) is integer feasible with objective 3.2; (4, 4) is not.
        c.p.x0 = feasibleStart ? std::vector<double>{1, 0.5} : std::vector<double>{4, 4};
        const double startObj = c.p.f(c.p.x0.data());
        int calls = 0;
        binding.hooks.beforeFC = [&](const double *) {
            // From the nested solve's second evaluation on, each takes long.
            if (++calls >= 3) std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return 0;
        };
        const Solved s =
            solve(c, [](VR_context *v) { ASSERT_EQ(VR_set_double_param(v, VR_PARAM_MIP_MAXTIMEREAL, 0.1), 0); });
        binding.hooks.beforeFC = nullptr;
        EXPECT_TRUE(s.rc == VR_RC_TIME_LIMIT_FEAS || s.rc == VR_RC_TIME_LIMIT_INFEAS) << s.rc << "\n" << s.text;
        if (!feasibleStart) {
            EXPECT_EQ(s.rc, VR_RC_TIME_LIMIT_INFEAS);
        }
        EXPECT_NE(s.text.find("\n" + exitText(s.rc)), std::string::npos) << s.text;
        if (s.rc == VR_RC_TIME_LIMIT_FEAS) {
            EXPECT_TRUE(miptest::integerFeasible(c, s.x.data()));
            EXPECT_LE(s.obj, startObj + 1e-9);
        }
        // The user's own time limits are in force again.
        double limit = 0;
        ASSERT_EQ(VR_get_double_param(vc, VR_PARAM_MAXTIMEREAL, &limit), 0);
        EXPECT_GT(limit, 1e6);
    }
}

// An evaluation routine that fails, or returns an undefined value, during
// the solve: the solve ends with a failure code and its EXIT text.
TEST_F(MisqpSolve, AFailingEvaluationEndsWithItsCodeNeverASuccess)
{
    struct Case {
        const char *name;
        int failFrom;  // the evaluation from which on the routine fails
        bool nan;
    };
    const Case cases[] = {
        {"error at the start", 1, false},
        {"error in the nested solve", 3, false},
        {"undefined in the nested solve", 3, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        MinlpCase c = miptest::convexMinlp();
        int calls = 0;
        const auto f = c.p.f;
        c.p.f = [&, f](const double *x) { return k.nan && calls >= k.failFrom ? NAN : f(x); };
        binding.hooks.beforeFC = [&](const double *) { return ++calls >= k.failFrom && !k.nan ? -1 : 0; };
        const Solved s = solve(c);
        binding.hooks.beforeFC = nullptr;
        EXPECT_FALSE(miptest::claimsIntegerPoint(s.rc)) << s.rc << "\n" << s.text;
        EXPECT_LT(s.rc, 0);
        EXPECT_NE(s.text.find("\n" + exitText(s.rc)), std::string::npos) << s.text;
    }
}

// The stages before the method: the derivative check, the evaluation limit
// at the start and the convexity warning end the solve, or warn, as the
// continuous solve does.
TEST_F(MisqpSolve, TheStagesBeforeTheMethod)
{
    struct Stage {
        const char *name;
        std::function<void(VR_context *, MinlpCase &)> setUp;
        int rc;            // 1: the method runs
        const char *line;  // printed
    };
    const Stage stages[] = {
        {"derivative check fails",
         [](VR_context *v, MinlpCase &c) {
             c.p.grad = [](const double *x, double *g) {
                 g[0] = 3 * (x[0] - 2.6);  // wrong by half
                 g[1] = 2 * (x[1] - 1.3);
             };
             ASSERT_EQ(VR_set_int_param(v, VR_PARAM_DERIVCHECK, VR_DERIVCHECK_FIRST), 0);
         },
         VR_RC_DERIV_CHECK_FAILED, "EXIT: Derivative check failed.\n"},
        {"derivative check only",
         [](VR_context *v, MinlpCase &) {
             ASSERT_EQ(VR_set_int_param(v, VR_PARAM_DERIVCHECK, VR_DERIVCHECK_FIRST), 0);
             ASSERT_EQ(VR_set_int_param(v, VR_PARAM_DERIVCHECK_TERMINATE, VR_DERIVCHECK_STOPALWAYS), 0);
         },
         VR_RC_DERIV_CHECK_TERMINATE, "EXIT: Derivative check finished.\n"},
        {"evaluation limit",
         [](VR_context *v, MinlpCase &) { ASSERT_EQ(VR_set_int_param(v, VR_PARAM_MAXFEVALS, 1), 0); },
         // The limit is met by the derivatives at the start: the call ends
         // there, before any statistics.
         VR_RC_FEVAL_LIMIT_INFEAS, ""},
        {"derivatives fail at the start",
         [this](VR_context *, MinlpCase &) {
             int calls = 0;
             binding.hooks.beforeGA = [calls](const double *) mutable { return ++calls == 1 ? -1 : 0; };
         },
         1, "WARNING: Evaluation error in Vorano presolver.\n         No presolve will be applied.\n"},
        // The multistart that mip_multistart switches on for this method,
        // while a scoped test row counts it as not built (below): refused
        // as if the user had asked for it.
        {"a forced value whose method is not built",
         [](VR_context *v, MinlpCase &) {
             ASSERT_EQ(VR_set_int_param(v, VR_PARAM_MIP_MULTISTART, VR_MIP_MULTISTART_ON), 0);
         },
         VR_RC_BAD_PARAMINPUT, "is not built yet"},
        {"start point moved onto its bounds first",
         [](VR_context *v, MinlpCase &c) {
             c.p.x0 = {6.5, 7.0};
             ASSERT_EQ(VR_set_int_param(v, VR_PARAM_HONORBNDS, VR_HONORBNDS_ALWAYS), 0);
         },
         1, "MINLP solver shifted start point to satisfy bounds (2 variables).\n"},
        {"non-convex by the user",
         [](VR_context *v, MinlpCase &) { ASSERT_EQ(VR_set_int_param(v, VR_PARAM_CONVEX, VR_CONVEX_NO), 0); }, 1,
         "WARNING: Problem marked as non-convex by user.\n"
         "         The Vorano mixed integer solver is designed for convex problems.\n"},
    };
    const VrnUnbuiltValue multistartRow{
        VR_PARAM_MULTISTART, VR_MULTISTART_YES, VR_MULTISTART_YES, "the method of this test", 0, 1};
    for (const Stage &st : stages) {
        SCOPED_TRACE(st.name);
        std::optional<VrnUnbuiltForTest> unbuilt;
        if (st.rc == VR_RC_BAD_PARAMINPUT) unbuilt.emplace(multistartRow);
        MinlpCase c = miptest::convexMinlp();
        auto setUp = st.setUp;
        // The case is changed before it is loaded, the options after.
        VR_context *scratch = nullptr;
        ASSERT_EQ(VR_new(&scratch), 0);
        setUp(scratch, c);
        VR_free(&scratch);
        const Solved s = solve(c, [&](VR_context *v) { setUp(v, c); });
        if (st.rc == 1) {
            EXPECT_NE(s.text.find(kAnnouncement), std::string::npos) << s.text;
        } else {
            EXPECT_EQ(s.rc, st.rc) << s.text;
            EXPECT_EQ(s.text.find(kAnnouncement), std::string::npos) << s.text;
            EXPECT_FALSE(vc->solve_called);
        }
        EXPECT_NE(s.text.find(st.line), std::string::npos) << s.text;
        binding.hooks = {};
    }
}

// The heading by mip_outlevel: none, the iteration table, the same with a
// time column.
TEST_F(MisqpSolve, TheHeadingFollowsTheOutputLevel)
{
    const struct {
        int level;
        const char *heading;  // null: none
    } levels[] = {
        {VR_MIP_OUTLEVEL_NONE, nullptr},
        {VR_MIP_OUTLEVEL_ITERS, kHeading},
        {VR_MIP_OUTLEVEL_ITERSTIME, kHeading},
        {VR_MIP_OUTLEVEL_ROOT,
         "\n                                              Best                          Cumulative\n"
         "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||   Real Time\n"
         "  ------  --------  ----------  ---------  ----------  --------  ---------  ----------\n"},
    };
    for (const auto &l : levels) {
        SCOPED_TRACE(l.level);
        const Solved s = solve(miptest::convexMinlp(), [&](VR_context *v) {
            ASSERT_EQ(VR_set_int_param(v, VR_PARAM_MIP_OUTLEVEL, l.level), 0);
        });
        if (l.heading == nullptr)
            EXPECT_NE(s.text.find(std::string(kAnnouncement) + "\nEXIT:"), std::string::npos) << s.text;
        else
            EXPECT_NE(s.text.find(std::string(kAnnouncement) + l.heading), std::string::npos) << s.text;
    }
}

// The vectors of outlev 6 name the integer variables as such.
TEST_F(MisqpSolve, TheVectorsOfTheHighestOutputLevel)
{
    const Solved s = solve(miptest::binaryMiqp(),
                           [](VR_context *v) { ASSERT_EQ(VR_set_int_param(v, VR_PARAM_OUTLEV, VR_OUTLEV_ALL), 0); });
    EXPECT_NE(s.text.find("Constraint Vector\n-----------------\nc[       0] = "), std::string::npos) << s.text;
    EXPECT_NE(s.text.find("Solution Vector\n---------------\nx[       0] = "), std::string::npos) << s.text;
    EXPECT_NE(s.text.find("  (binary variable)\n"), std::string::npos) << s.text;
}

// The JSON report holds the bound and the incumbent: "-inf" / "+inf" where
// there is none (a bound of a minimisation from below, an incumbent from
// above).
TEST_F(MisqpSolve, TheJsonReportHoldsBoundAndSolution)
{
    vrtest::TempDir dir;
    const std::string file = dir.file("mip.json");
    const Solved s = solve(miptest::convexMinlp(), [&](VR_context *v) {
        ASSERT_EQ(VR_set_int_param(v, VR_PARAM_OUT_JSONINFO, VR_OUT_JSONINFO_YES), 0);
        ASSERT_EQ(VR_set_char_param(v, VR_PARAM_OUT_JSONNAME, file.c_str()), 0);
    });
    std::ifstream in(file);
    ASSERT_TRUE(in.good()) << s.text;
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(std::regex_search(json, std::regex("\"Bound\":\\s*\\{\\s*\"Value\":\\s*\"-inf\",\\s*\"Time\":")))
        << json;
    double incumbent = 0;
    if (VR_get_mip_incumbent_obj(vc, &incumbent) == 0)
        EXPECT_TRUE(std::regex_search(json, std::regex("\"Solution\":\\s*\\{\\s*\"Value\":\\s*[-0-9.]"))) << json;
    else
        EXPECT_TRUE(std::regex_search(json, std::regex("\"Solution\":\\s*\\{\\s*\"Value\":\\s*\"\\+inf\""))) << json;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// mip_debug writes the timing block into the run's debug file, out_csvinfo
// one row of the solve into the CSV report, both under outdir.
TEST_F(MisqpSolve, TheDebugTimingBlockAndTheCsvRow)
{
    vrtest::TempDir dir;
    const Solved s = solve(miptest::convexMinlp(), [&](VR_context *v) {
        ASSERT_EQ(VR_set_char_param(v, VR_PARAM_OUTDIR, dir.path().c_str()), 0);
        ASSERT_EQ(VR_set_int_param(v, VR_PARAM_MIP_DEBUG, VR_MIP_DEBUG_ALL), 0);
        ASSERT_EQ(VR_set_int_param(v, VR_PARAM_OUT_CSVINFO, VR_OUT_CSVINFO_YES), 0);
    });
    const std::string debug = readFile(dir.file("vdbg_mip.log"));
    EXPECT_NE(debug.find("\nTiming information for MINLP\n----------------------------\n"
                         "Total program time (secs)           =  "),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("Time spent in all node subproblems  =  "), std::string::npos);
    EXPECT_NE(debug.find("Time spent in strong branching      =  "), std::string::npos);
    // The MISQP method has neither relaxed nor HQG subproblems.
    EXPECT_EQ(debug.find("Relaxed subproblems"), std::string::npos);
    EXPECT_EQ(debug.find("HQG"), std::string::npos);
    const std::string csv = readFile(dir.file("vorano_solve.csv"));
    // A header line and one row.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
    EXPECT_NE(csv.find(";" + std::to_string(s.rc) + ";"), std::string::npos) << csv;
}

// A MILP given as linear structure (max 5x + 4y, 6x + 4y <= 24,
// x + 2y <= 6, x, y integer in [0, 10]) is named as one, its automatic
// choices are those of a linear problem, and an integer point it claims is
// never better than the enumerated optimum.
TEST_F(MisqpSolve, AMilpGivenAsLinearStructure)
{
    const MinlpCase c = miptest::milpMax();
    vc = vrtest::newCapturedInstance(&out);
    ASSERT_NE(vc, nullptr);
    const double lo[2] = {0, 0}, up[2] = {10, 10}, cUp[2] = {24, 6}, cLo[2] = {-1e30, -1e30}, x0[2] = {0, 0};
    const int vars[2] = {0, 1}, jc[4] = {0, 0, 1, 1}, jv[4] = {0, 1, 0, 1};
    const double obj[2] = {5, 4}, jac[4] = {6, 4, 1, 2};
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
    ASSERT_EQ(VR_set_var_upbnds_all(vc, up), 0);
    ASSERT_EQ(VR_set_con_lobnds_all(vc, cLo), 0);
    ASSERT_EQ(VR_set_con_upbnds_all(vc, cUp), 0);
    ASSERT_EQ(VR_set_var_primal_init_values_all(vc, x0), 0);
    ASSERT_EQ(VR_add_obj_linear_struct(vc, 2, vars, obj), 0);
    ASSERT_EQ(VR_add_con_linear_struct(vc, 4, jc, jv, jac), 0);
    ASSERT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
    ASSERT_EQ(VR_set_var_type(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_var_type(vc, 1, 1), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP), 0);
    const int rc = VR_solve(vc);
    EXPECT_NE(out.text.find("The problem is identified as a MILP.\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("Vorano changing mip_nodealg from AUTO to 3.\n"), std::string::npos);
    EXPECT_NE(out.text.find("Vorano changing mip_gomory from AUTO to 1.\n"), std::string::npos);
    EXPECT_NE(out.text.find("\n" + exitText(rc)), std::string::npos) << rc << "\n" << out.text;
    double incumbent = 0;
    if (VR_get_mip_incumbent_obj(vc, &incumbent) == 0) {
        EXPECT_LE(incumbent, c.optimum + 1e-9);
        double x[2] = {NAN, NAN};
        ASSERT_EQ(VR_get_mip_incumbent_x(vc, x), 0);
        EXPECT_TRUE(miptest::integerFeasible(c, x));
    }
}

// Every evaluation of the solve, those of the nested continuous solve
// included, runs with the instance marked as solving and its mutex held:
// no other thread's call can come in between. The user's options the
// nested solve changes are the user's again afterwards.
TEST_F(MisqpSolve, TheNestedSolveRunsInsideTheMixedIntegerSolve)
{
    int evaluations = 0, outside = 0;
    binding.hooks.beforeFC = [&](const double *) {
        ++evaluations;
        const bool locked = pthread_mutex_trylock(&vc->mutex) != 0;
        if (!locked) pthread_mutex_unlock(&vc->mutex);
        if (!locked || vc->solve_called != 1) ++outside;
        return 0;
    };
    const Solved s = solve(miptest::convexMinlp(), [](VR_context *v) {
        ASSERT_EQ(VR_set_int_param(v, VR_PARAM_ALGORITHM, VR_ALG_BAR_DIRECT), 0);
        ASSERT_EQ(VR_set_int_param(v, VR_PARAM_PRESOLVE, VR_PRESOLVE_NO), 0);
        ASSERT_EQ(VR_set_double_param(v, VR_PARAM_MAXTIMECPU, 500.0), 0);
        ASSERT_EQ(VR_set_double_param(v, VR_PARAM_MAXTIMEREAL, 600.0), 0);
        ASSERT_EQ(VR_set_double_param(v, VR_PARAM_MIP_MAXTIMEREAL, 700.0), 0);
    });
    binding.hooks = {};
    EXPECT_GT(evaluations, 2) << s.text;
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(vc->solve_called, 0);
    const struct {
        int id;
        double value;
    } kept[] = {{VR_PARAM_MAXTIMECPU, 500.0}, {VR_PARAM_MAXTIMEREAL, 600.0}};
    for (const auto &k : kept) {
        double v = 0;
        ASSERT_EQ(VR_get_double_param(vc, k.id, &v), 0);
        EXPECT_EQ(v, k.value) << k.id;
    }
    int algorithm = 0, presolve = 0;
    ASSERT_EQ(VR_get_int_param(vc, VR_PARAM_ALGORITHM, &algorithm), 0);
    ASSERT_EQ(VR_get_int_param(vc, VR_PARAM_PRESOLVE, &presolve), 0);
    EXPECT_EQ(algorithm, VR_ALG_BAR_DIRECT);
    EXPECT_EQ(presolve, VR_PRESOLVE_NO);
}

// The same solve twice, on new instances, prints the same apart from times.
TEST_F(MisqpSolve, ARepeatedSolvePrintsTheSame)
{
    const MinlpCase c = miptest::convexMinlp();
    auto verbose = [](VR_context *v) { ASSERT_EQ(VR_set_int_param(v, VR_PARAM_OUTLEV, VR_OUTLEV_ALL), 0); };
    const Solved first = solve(c, verbose);
    const Solved second = solve(c, verbose);
    EXPECT_EQ(first.rc, second.rc);
    EXPECT_EQ(first.x, second.x);
    EXPECT_EQ(masked(first.text), masked(second.text));
    // And on the same instance (which starts from where the first solve
    // ended): the same automatic choices are announced, since the options
    // read as asked again.
    auto announcements = [](const std::string &text) {
        std::string lines;
        static const std::regex changing("Vorano changing [^\n]*\n");
        for (std::sregex_iterator it(text.begin(), text.end(), changing), end; it != end; ++it) lines += it->str();
        return lines;
    };
    out = {};
    VR_solve(vc);
    EXPECT_FALSE(announcements(second.text).empty());
    EXPECT_EQ(announcements(out.text), announcements(second.text));
}

}  // namespace
