// The plug-in end to end as the host runs it: the stand-in driver loads
// the shared plug-in, calls its six exports on a model file and reports
// what the host's model object holds afterwards. Optima are checked
// against published values, marginals in the host's sign (the change of
// the optimal objective per unit of a right-hand side or a bound). A double
// of the solver's solve entry, loaded by the driver ahead of the plug-in,
// gives the return codes a small model cannot reach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "vorano.h"

namespace {

std::string scratch()
{
    static const std::string dir = [] {
        const std::string d = std::string(::testing::TempDir()) + "vrl_driver_" + std::to_string(::getpid()) + "/";
        EXPECT_EQ(std::system(("mkdir -p '" + d + "'").c_str()), 0);
        return d;
    }();
    return dir;
}

std::string modelFile(const std::string &name, const std::string &json)
{
    const std::string path = scratch() + name + ".json";
    std::ofstream(path) << json;
    return path;
}

struct Entry {
    double level = NAN, marginal = NAN;
};

// One run of the driver: its output lines and the report parsed from them.
struct DriverRun {
    std::vector<std::string> lines;
    int ready = -9, callSolver = -9, modelStat = -1, solveStat = -1, solutionWrites = -1, fixerCalls = -1;
    std::map<int, double> headTail;
    std::vector<Entry> vars, equs;

    bool has(const std::string &line) const
    {
        for (const std::string &l : lines)
            if (l == line) return true;
        return false;
    }
    bool hasPrefix(const std::string &prefix) const
    {
        for (const std::string &l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    double head(int k) const
    {
        auto it = headTail.find(k);
        return it == headTail.end() ? NAN : it->second;
    }
    std::string dump() const
    {
        std::string all;
        for (const std::string &l : lines) all += l + "\n";
        return all;
    }
};

// Environment settings go before the command (the double reads them);
// options after the model file are the job's.
DriverRun drive(const std::string &model, const std::string &options = "", const std::string &doubleSettings = "")
{
    std::string cmd = doubleSettings + " '" STANDIN_DRIVER "'";
    if (!doubleSettings.empty()) cmd += " --preload '" SOLVE_DOUBLE "'";
    cmd += " '" + model + "' " + options + " 2>&1";
    DriverRun run;
    FILE *out = popen(cmd.c_str(), "r");
    EXPECT_NE(out, nullptr) << cmd;
    if (!out) return run;
    char buf[4096];
    std::string text;
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    EXPECT_EQ(pclose(out), 0) << cmd << "\n" << text;

    std::istringstream in(text);
    std::string line;
    std::vector<Entry> *table = nullptr;
    while (std::getline(in, line)) {
        run.lines.push_back(line);
        int a = 0;
        char name[64], level[64], marginal[64];
        if (std::sscanf(line.c_str(), "vrlReadyAPI %d", &a) == 1)
            run.ready = a;
        else if (std::sscanf(line.c_str(), "vrlCallSolver %d", &a) == 1)
            run.callSolver = a;
        else if (std::sscanf(line.c_str(), "model status %d", &a) == 1)
            run.modelStat = a;
        else if (std::sscanf(line.c_str(), "solve status %d", &a) == 1)
            run.solveStat = a;
        else if (std::sscanf(line.c_str(), "fixer calls %d", &a) == 1)
            run.fixerCalls = a;
        else if (std::sscanf(line.c_str(), "solution writes %d", &a) == 1)
            run.solutionWrites = a;
        else if (std::sscanf(line.c_str(), "head-and-tail %d = %63s", &a, level) == 2)
            run.headTail[a] = std::strtod(level, nullptr);
        else if (line.rfind("variable ", 0) == 0)
            table = &run.vars;
        else if (line.rfind("equation ", 0) == 0)
            table = &run.equs;
        else if (table && std::sscanf(line.c_str(), "%63s %63s %63s", name, level, marginal) == 3)
            table->push_back({std::strtod(level, nullptr), std::strtod(marginal, nullptr)});
    }
    return run;
}

std::string hs071() { return std::string(VORANO_EXAMPLES) + "/hs071_model.json"; }

// Chvatal's first example: max 5x1 + 4x2 + 3x3 with three <= rows, 13 at
// (2, 0, 1) with the row prices (1, 0, 1) and x2's reduced cost -3.
std::string lpModel()
{
    return modelFile("lp", R"({"type": 1, "sense": "max",
      "objective": {"linear": [["x1", 5], ["x2", 4], ["x3", 3]]},
      "variables": [{"name": "x1", "lower": 0}, {"name": "x2", "lower": 0}, {"name": "x3", "lower": 0}],
      "equations": [
        {"name": "r1", "type": "=L=", "rhs": 5, "linear": [["x1", 2], ["x2", 3], ["x3", 1]]},
        {"name": "r2", "type": "=L=", "rhs": 11, "linear": [["x1", 4], ["x2", 1], ["x3", 2]]},
        {"name": "r3", "type": "=L=", "rhs": 8, "linear": [["x1", 3], ["x2", 4], ["x3", 2]]}]})");
}

void expectOptimalLp(const DriverRun &r)
{
    EXPECT_NEAR(r.head(5), 13.0, 1e-7);
    ASSERT_EQ(r.vars.size(), 3u);
    ASSERT_EQ(r.equs.size(), 3u);
    const double x[3] = {2, 0, 1}, price[3] = {1, 0, 1}, reduced[3] = {0, -3, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r.vars[k].level, x[k], 1e-6) << k;
        EXPECT_NEAR(r.vars[k].marginal, reduced[k], 1e-6) << k;
        EXPECT_NEAR(r.equs[k].marginal, price[k], 1e-6) << k;
    }
}

TEST(Driver, LinearProgram)
{
    const DriverRun r = drive(lpModel());
    ASSERT_EQ(r.ready, 0) << r.dump();
    ASSERT_EQ(r.callSolver, 0) << r.dump();
    EXPECT_EQ(r.solveStat, 1);
    EXPECT_EQ(r.modelStat, 1);
    EXPECT_EQ(r.fixerCalls, 0);
    expectOptimalLp(r);
}

// Hock-Schittkowski 21: min 0.01 x1^2 + x2^2 - 100, 10 x1 - x2 >= 10,
// 2 <= x1 <= 50, -50 <= x2 <= 50: -99.96 at (2, 0), where only x1's lower
// bound binds, with the marginal 0.04 (the objective's slope there).
TEST(Driver, QuadraticProgram)
{
    const DriverRun r = drive(modelFile("qp", R"({"type": 1,
      "objective": {"constant": -100, "quadratic": [["x1", "x1", 0.01], ["x2", "x2", 1]]},
      "variables": [{"name": "x1", "lower": 2, "upper": 50, "level": 10},
                    {"name": "x2", "lower": -50, "upper": 50, "level": -1}],
      "equations": [{"name": "c", "type": "=G=", "rhs": 10, "linear": [["x1", 10], ["x2", -1]]}]})"));
    ASSERT_EQ(r.callSolver, 0) << r.dump();
    EXPECT_EQ(r.solveStat, 1);
    EXPECT_EQ(r.modelStat, 1) << "the host hands the objective over as a Q matrix: no nonlinear entry";
    EXPECT_NEAR(r.head(5), -99.96, 1e-7);
    ASSERT_EQ(r.vars.size(), 2u);
    EXPECT_NEAR(r.vars[0].level, 2.0, 1e-6);
    EXPECT_NEAR(r.vars[1].level, 0.0, 1e-6);
    EXPECT_NEAR(r.vars[0].marginal, 0.04, 1e-6);
    EXPECT_NEAR(r.vars[1].marginal, 0.0, 1e-6);
    EXPECT_NEAR(r.equs.at(0).marginal, 0.0, 1e-6);
}

TEST(Driver, HS071FromItsModelFile)
{
    // 17.0140173 at (1, 4.7429996, 3.8211500, 1.3794083); the published
    // multipliers 0.55229366 (product) and -0.16146857 (sphere) in the
    // host's sign. The solver's own lines reach the host's log.
    const DriverRun r = drive(hs071());
    ASSERT_EQ(r.callSolver, 0) << r.dump();
    EXPECT_EQ(r.solveStat, 1);
    EXPECT_EQ(r.modelStat, 2);
    EXPECT_NEAR(r.head(5), 17.0140173, 1e-6);
    const double x[4] = {1.0, 4.7429996, 3.8211500, 1.3794083};
    ASSERT_EQ(r.vars.size(), 4u);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(r.vars[j].level, x[j], 1e-5) << j;
    EXPECT_NEAR(r.equs.at(0).marginal, 0.55229366, 1e-5);
    EXPECT_NEAR(r.equs.at(1).marginal, -0.16146857, 1e-5);
    EXPECT_TRUE(r.hasPrefix("--- Pelmora Vorano Optimizer 14.1.0")) << r.dump();
    EXPECT_TRUE(r.hasPrefix("EXIT: ")) << r.dump();
    EXPECT_TRUE(r.hasPrefix("Final objective value")) << r.dump();
}

TEST(Driver, Rosenbrock)
{
    // 100 (y - x^2)^2 + (1 - x)^2 from (-1.2, 1): 0 at (1, 1).
    const DriverRun r = drive(modelFile("rosenbrock", R"({"type": 1,
      "objective": {"nonlinear": ["add", ["sqr", ["sub", 1, "x"]],
                                         ["mul", 100, ["sqr", ["sub", "y", ["sqr", "x"]]]]]},
      "variables": [{"name": "x", "level": -1.2}, {"name": "y", "level": 1}]})"));
    ASSERT_EQ(r.callSolver, 0) << r.dump();
    EXPECT_EQ(r.solveStat, 1);
    EXPECT_EQ(r.modelStat, 2);
    EXPECT_NEAR(r.head(5), 0.0, 1e-8);
    ASSERT_EQ(r.vars.size(), 2u);
    EXPECT_NEAR(r.vars[0].level, 1.0, 1e-4);
    EXPECT_NEAR(r.vars[1].level, 1.0, 1e-4);
    EXPECT_GT(r.head(3), 1.0) << "iterations";
}

TEST(Driver, InfeasibleModel)
{
    // x + y >= 5 and x + y <= 1 over x, y >= 0 cannot hold together; the
    // point the solver ends at goes through the host's fixer.
    const DriverRun r = drive(modelFile("infeasible", R"({"type": 1, "objective": {"linear": [["x", 1]]},
      "variables": [{"name": "x", "lower": 0}, {"name": "y", "lower": 0}],
      "equations": [{"name": "a", "type": "=G=", "rhs": 5, "linear": [["x", 1], ["y", 1]]},
                    {"name": "b", "type": "=L=", "rhs": 1, "linear": [["x", 1], ["y", 1]]}]})"));
    ASSERT_EQ(r.callSolver, 0) << r.dump();
    EXPECT_EQ(r.solveStat, 1);
    EXPECT_EQ(r.modelStat, 4);
    EXPECT_EQ(r.fixerCalls, 1);
}

TEST(Driver, IterationLimit)
{
    // One iteration from HS071's start, which violates the sphere: the
    // limit is reached at an infeasible point.
    const DriverRun r = drive(hs071(), "IterLim=1");
    ASSERT_EQ(r.callSolver, 0) << r.dump();
    EXPECT_EQ(r.solveStat, 2);
    EXPECT_EQ(r.modelStat, 6);
    EXPECT_EQ(r.fixerCalls, 1);
    EXPECT_EQ(r.head(3), 1.0);
}

// A job option that holds a number refuses a text that is not one, before
// any model is read, instead of running with the limit strtod makes of it
// (0 s for ResLim=abc); numbers in every form strtod reads still pass.
TEST(Driver, NumericJobOptionsRefuseText)
{
    struct Case {
        const char *option;
        bool accepted;
    };
    const Case cases[] = {
        {"ResLim=abc", false},  {"ResLim=", false},   {"ResLim=10s", false},   {"IterLim=many", false},
        {"OptCR=1e-3x", false}, {"ResLim=1e3", true}, {"ResLim=' 50 '", true}, {"IterLim=0x10", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        const std::string cmd = "'" STANDIN_DRIVER "' '" + lpModel() + "' " + c.option + " 2>&1";
        FILE *out = popen(cmd.c_str(), "r");
        ASSERT_NE(out, nullptr);
        char buf[4096];
        std::string text;
        while (std::fgets(buf, sizeof buf, out)) text += buf;
        const int status = pclose(out);
        if (c.accepted) {
            EXPECT_EQ(status, 0) << text;
            EXPECT_NE(text.find("vrlCallSolver 0"), std::string::npos) << text;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << text;
            EXPECT_NE(text.find("is not a number"), std::string::npos) << text;
            EXPECT_EQ(text.find("vrlReadyAPI"), std::string::npos) << text;
        }
    }
}

TEST(Driver, StopRequestedDuringTheSolve)
{
    // The user asks to stop after the solve has looked at the request three
    // times: the solve ends at that point with the user-interrupt status.
    const DriverRun full = drive(hs071());
    const DriverRun r = drive(hs071(), "TerminateAfter=3");
    ASSERT_EQ(r.callSolver, 0) << r.dump();
    EXPECT_EQ(r.solveStat, 8);
    EXPECT_EQ(r.modelStat, 6);
    EXPECT_EQ(r.fixerCalls, 1);
    EXPECT_TRUE(r.has("--- Solver aborted due to user request")) << r.dump();
    EXPECT_GE(r.head(3), 1.0);
    EXPECT_LT(r.head(3), full.head(3));
}

// The return-code table, each code through the double on the LP above
// (no nonlinear, no discrete variables): the statuses, whether the
// solution was written (x1's level 2; the host held 0) and whether through
// the fixer.
struct Code {
    int code, solveStat, modelStat;
    bool written, fixer;
};

class ReturnCode : public ::testing::TestWithParam<Code> {};

TEST_P(ReturnCode, MapsToTheHostsStatuses)
{
    const Code c = GetParam();
    const DriverRun r = drive(lpModel(), "", "VR_DOUBLE_SOLVE_CODE=" + std::to_string(c.code));
    ASSERT_EQ(r.ready, 0) << r.dump();
    EXPECT_EQ(r.callSolver, 0) << r.dump();
    EXPECT_EQ(r.solveStat, c.solveStat);
    EXPECT_EQ(r.modelStat, c.modelStat);
    ASSERT_EQ(r.vars.size(), 3u);
    EXPECT_EQ(std::fabs(r.vars[0].level - 2.0) < 1e-6, c.written) << r.vars[0].level;
    EXPECT_EQ(r.solutionWrites, c.written && !c.fixer ? 1 : 0);
    EXPECT_EQ(r.fixerCalls, c.fixer ? 1 : 0);
    if (c.written && !c.fixer) expectOptimalLp(r);
    EXPECT_NEAR(r.head(5), 13.0, 1e-7) << "the objective entry is written for every code of the table";
    EXPECT_EQ(r.has("--- Solve finished: status = unbounded if feasible"), c.code == VR_RC_UNBOUNDED_OR_INFEAS);
    EXPECT_EQ(r.has("--- We return this as unbounded, but feasibility should not be assumed"),
              c.code == VR_RC_UNBOUNDED_OR_INFEAS);
    EXPECT_EQ(r.has("--- Solver aborted due to user request"), c.code == VR_RC_USER_TERMINATION);
}

std::vector<Code> tableCodes()
{
    std::vector<Code> codes = {{0, 1, 1, true, false}};
    const auto add = [&codes](int high, int low, int solveStat, int modelStat, bool written) {
        for (int code = high; code >= low; --code) codes.push_back({code, solveStat, modelStat, written, written});
    };
    add(-100, -103, 4, 7, true);
    add(-200, -201, 1, 4, true);
    add(-202, -202, 4, 6, true);
    add(-203, -205, 1, 4, true);
    add(-300, -301, 1, 18, false);
    add(-400, -400, 2, 7, true);
    add(-401, -401, 3, 7, true);
    add(-402, -402, 4, 7, true);
    codes.push_back({-403, 1, 10, false, false});  // an LP has no incumbent
    add(-404, -406, 4, 7, true);
    add(-410, -410, 2, 6, true);
    add(-411, -411, 3, 6, true);
    add(-412, -412, 4, 6, true);
    add(-413, -413, 1, 10, false);
    add(-415, -416, 4, 6, true);
    add(-500, -501, 10, 13, false);
    add(-502, -503, 4, 14, false);
    add(-504, -504, 8, 6, true);
    add(-505, -518, 10, 13, false);
    add(-520, -522, 10, 13, false);
    add(-523, -524, 1, 14, false);
    add(-525, -532, 10, 13, false);
    add(-600, -600, 10, 13, false);
    return codes;
}

INSTANTIATE_TEST_SUITE_P(Table, ReturnCode, ::testing::ValuesIn(tableCodes()),
                         [](const ::testing::TestParamInfo<Code> &info) {
                             return "code" + std::to_string(-info.param.code);
                         });

class UnknownCode : public ::testing::TestWithParam<int> {};

TEST_P(UnknownCode, IsADataErrorAndWritesNothing)
{
    const int code = GetParam();
    const DriverRun r = drive(lpModel(), "", "VR_DOUBLE_SOLVE_CODE=" + std::to_string(code));
    EXPECT_EQ(r.callSolver, 1);
    EXPECT_EQ(r.solutionWrites + r.fixerCalls, 0);
    EXPECT_TRUE(r.has("*** DATA ERROR: Unknown Vorano return code: " + std::to_string(code))) << r.dump();
    EXPECT_EQ(r.modelStat, 13);
    EXPECT_EQ(r.solveStat, 13);
    EXPECT_TRUE(std::isnan(r.head(5))) << "no head-and-tail entry";
    EXPECT_TRUE(std::isnan(r.head(3)));
    ASSERT_EQ(r.vars.size(), 3u);
    EXPECT_EQ(r.vars[0].level, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Outside, UnknownCode,
                         ::testing::Values(1, -1, -99, -104, -199, -206, -299, -302, -399, -407, -409, -414, -417, -499,
                                           -519, -533, -599, -601, -700),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param < 0 ? "minus" + std::to_string(-info.param)
                                                   : "plus" + std::to_string(info.param);
                         });

// Models with discrete variables, one linear and one with a nonlinear
// objective. The status tests below take the codes and, where it matters,
// the incumbent from the double; DiscreteModelsSolve runs the real search.
std::string mipModel()
{
    return modelFile("mip", R"({"type": 2, "objective": {"linear": [["x", 1], ["y", 1]]},
      "variables": [{"name": "x", "lower": 0, "upper": 3, "type": "integer"},
                    {"name": "y", "lower": 0, "upper": 3, "type": "integer"}],
      "equations": [{"name": "c", "type": "=G=", "rhs": 1.5, "linear": [["x", 1], ["y", 1]]}]})");
}
std::string minlpModel()
{
    return modelFile("minlp", R"({"type": 13, "objective": {"nonlinear": ["sqr", ["sub", "x", 1.4]]},
      "variables": [{"name": "x", "lower": 0, "upper": 5, "type": "integer"}]})");
}

// min x + y with x + y >= 1.5 over integers in [0, 3]: 2 (the relaxation
// gives 1.5); min (x - 1.4)^2 over integers in [0, 5]: 0.16 at x = 1. The
// tree search reports its node count to the host.
TEST(Driver, DiscreteModelsSolve)
{
    const DriverRun linear = drive(mipModel());
    ASSERT_EQ(linear.callSolver, 0) << linear.dump();
    EXPECT_EQ(linear.solveStat, 1);
    EXPECT_EQ(linear.modelStat, 1) << linear.dump();
    EXPECT_NEAR(linear.head(5), 2.0, 1e-9);
    ASSERT_EQ(linear.vars.size(), 2u);
    EXPECT_NEAR(linear.vars[0].level + linear.vars[1].level, 2.0, 1e-9);
    for (const Entry &v : linear.vars) EXPECT_NEAR(v.level, std::round(v.level), 1e-9);
    EXPECT_EQ(linear.headTail.count(11), 1u);

    const DriverRun nonlinear = drive(minlpModel());
    ASSERT_EQ(nonlinear.callSolver, 0) << nonlinear.dump();
    EXPECT_EQ(nonlinear.solveStat, 1);
    EXPECT_EQ(nonlinear.modelStat, 8) << nonlinear.dump();
    EXPECT_NEAR(nonlinear.head(5), 0.16, 1e-7);
    ASSERT_EQ(nonlinear.vars.size(), 1u);
    EXPECT_NEAR(nonlinear.vars[0].level, 1.0, 1e-9);
}

TEST(DriverStatus, OptimalAndInfeasibleModelStatusFollowTheModelsParts)
{
    struct Case {
        const char *what;
        std::string model;
        int code, solveStat, modelStat;
    };
    const Case cases[] = {
        {"optimal, nonlinear and discrete", minlpModel(), 0, 1, 8},
        {"optimal, linear and discrete", mipModel(), 0, 1, 1},
        {"optimal, nonlinear", hs071(), 0, 1, 2},
        {"infeasible, nonlinear", hs071(), -200, 1, 5},
        {"infeasible, linear", lpModel(), -205, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DriverRun r = drive(c.model, "", "VR_DOUBLE_SOLVE_CODE=" + std::to_string(c.code));
        EXPECT_EQ(r.solveStat, c.solveStat) << r.dump();
        EXPECT_EQ(r.modelStat, c.modelStat);
        EXPECT_EQ(r.fixerCalls, c.code == 0 ? 0 : 1);
    }
    // The node count goes to a model with discrete variables only.
    EXPECT_EQ(drive(mipModel(), "", "VR_DOUBLE_SOLVE_CODE=0").headTail.count(11), 1u);
    EXPECT_EQ(drive(lpModel(), "", "VR_DOUBLE_SOLVE_CODE=0").headTail.count(11), 0u);
}

TEST(DriverStatus, ModelsWithoutObjectiveReplaceTheSolvedStatuses)
{
    // Type 8: model statuses 1, 2, 7 and 8 become 16; the others stay.
    const std::string model = modelFile("noobj", R"({"type": 8,
      "variables": [{"name": "x", "lower": 0}, {"name": "y", "lower": 0, "upper": 3}],
      "equations": [{"name": "c", "type": "=G=", "rhs": 1, "linear": [["x", 1], ["y", 1]]}]})");
    const struct {
        int code, modelStat;
    } cases[] = {{0, 16}, {-100, 16}, {-200, 4}, {-202, 6}, {-300, 18}, {-410, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const DriverRun r = drive(model, "", "VR_DOUBLE_SOLVE_CODE=" + std::to_string(c.code));
        EXPECT_EQ(r.modelStat, c.modelStat) << r.dump();
    }
    const DriverRun r = drive(mipModel(), "", "VR_DOUBLE_SOLVE_CODE=-403 VR_DOUBLE_INCUMBENT=0");
    EXPECT_EQ(r.modelStat, 8) << "a type 2 model keeps its status";
}

TEST(DriverStatus, FinishedTreeSearchDependsOnTheIncumbent)
{
    struct Case {
        const char *what, *incumbent;
        int solveStat, modelStat;
        bool written;
    };
    const Case cases[] = {
        {"an incumbent: written directly", "0", 1, 8, true},
        {"none", "1", 1, 10, false},
        {"the incumbent cannot be read", "-516", 10, 13, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DriverRun r =
            drive(mipModel(), "", std::string("VR_DOUBLE_SOLVE_CODE=-403 VR_DOUBLE_INCUMBENT=") + c.incumbent);
        EXPECT_EQ(r.solveStat, c.solveStat) << r.dump();
        EXPECT_EQ(r.modelStat, c.modelStat);
        EXPECT_EQ(r.fixerCalls, 0);
        EXPECT_EQ(r.solutionWrites, c.written ? 1 : 0);
    }
}

TEST(DriverStatus, RelaxationBoundUnlessTheLargestDouble)
{
    struct Case {
        const char *bound;
        bool written;
    };
    for (const Case c : {Case{"max", false}, Case{"-max", false}, Case{"nan", true}, Case{"1.75", true}}) {
        SCOPED_TRACE(c.bound);
        const DriverRun r =
            drive(mipModel(), "", std::string("VR_DOUBLE_SOLVE_CODE=0 VR_DOUBLE_RELAXATION_BOUND=") + c.bound);
        ASSERT_EQ(r.callSolver, 0) << r.dump();
        EXPECT_EQ(r.headTail.count(15), c.written ? 1u : 0u) << r.dump();
        if (std::string(c.bound) == "1.75") {
            EXPECT_EQ(r.head(15), 1.75);
        }
    }
}

// min (x - 1)^2 + (y - 2)^2 with x - y complementary to x >= 0 and
// y <= 1.2: on the branch x = y the optimum is 0.68 at x = y = 1.2, where
// y's bound has the marginal -1.2 (the slope 4t - 6 along x = y). The
// rewrite adds two slacks and a row after the host's, which the fixer's
// layout (the host's m equation marginals, then its n variable marginals)
// must leave out.
TEST(Driver, ComplementarityModelThroughTheFixer)
{
    const std::string model = modelFile("mpec", R"({"type": 6,
      "objective": {"quadratic": [["x", "x", 1], ["y", "y", 1]], "linear": [["x", -2], ["y", -4]], "constant": 5},
      "variables": [{"name": "x", "lower": 0, "level": 1}, {"name": "y", "upper": 1.2, "level": 1}],
      "equations": [{"name": "f", "type": "=N=", "rhs": 0, "match": "x", "linear": [["x", 1], ["y", -1]]}]})");
    const DriverRun direct = drive(model);
    ASSERT_EQ(direct.callSolver, 0) << direct.dump();
    EXPECT_EQ(direct.fixerCalls, 0);
    EXPECT_NEAR(direct.head(5), 0.68, 1e-6);
    ASSERT_EQ(direct.vars.size(), 2u);
    EXPECT_NEAR(direct.vars[0].level, 1.2, 1e-5);
    EXPECT_NEAR(direct.vars[1].level, 1.2, 1e-5);
    EXPECT_NEAR(direct.vars[1].marginal, -1.2, 1e-5);
    const DriverRun fixed = drive(model, "", "VR_DOUBLE_SOLVE_CODE=-100");
    EXPECT_EQ(fixed.fixerCalls, 1);
    ASSERT_EQ(fixed.vars.size(), 2u);
    for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(fixed.vars[j].level, direct.vars[j].level, 1e-9) << j;
        EXPECT_NEAR(fixed.vars[j].marginal, direct.vars[j].marginal, 1e-9) << j;
    }
    EXPECT_NEAR(fixed.equs.at(0).marginal, direct.equs.at(0).marginal, 1e-9);
}

}  // namespace
