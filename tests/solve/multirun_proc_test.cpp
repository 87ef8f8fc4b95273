// The option tuner and the multi-algorithm mode end to end through
// VR_solve, on small classic problems with published optima. Both modes run
// their sub-solves on OpenMP threads and change the process's thread
// settings, so these tests run in a program of their own (also under the
// thread sanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/nlp_problems.h"
#include "common/temp_dir.h"
#include "core/context.h"
#include "solve/multialg.h"
#include "solve/tuner.h"
#include "solve/tuner_files.h"
#include "vorano.h"

namespace {

using vrtest::NlpProblem;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> split(const std::string &line, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

// One data row of the CSV summary.
struct CsvRow {
    long long run;
    int status;
    double obj;
    double realTime;
    std::vector<double> values;  // one per tuned option
    std::string masked;          // the row without its time
};

// The run rows of a CSV summary (between the header and the statistics).
std::vector<CsvRow> csvRows(const std::string &text, std::vector<std::string> *header = nullptr)
{
    std::vector<CsvRow> rows;
    std::istringstream in(text);
    std::string line;
    bool inRows = false;
    while (std::getline(in, line)) {
        if (line.rfind("Solve,Status,", 0) == 0) {
            inRows = true;
            if (header != nullptr) *header = split(line, ',');
            continue;
        }
        if (!inRows) continue;
        if (line.empty()) break;
        const std::vector<std::string> f = split(line, ',');
        if (f.size() < 7) break;
        CsvRow r{std::stoll(f[0]), std::stoi(f[1]), std::stod(f[2]), std::stod(f[6]), {}, {}};
        for (size_t k = 7; k < f.size(); ++k) r.values.push_back(std::stod(f[k]));
        for (size_t k = 0; k < f.size(); ++k)
            if (k != 6) r.masked += f[k] + ",";
        rows.push_back(r);
    }
    return rows;
}

NlpProblem nearestInteger();

class RunModes : public ::testing::Test {
protected:
    // Loads nearestInteger() with its integer variable under `method`, set
    // up to tune it with the summaries on `threads` threads; false while
    // this build refuses integer models.
    bool tuneIntegerModel(int method, int threads)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            load(nearestInteger());
            EXPECT_EQ(VR_set_var_type(vc, 1, 1), 0);
            set("mip_method", method);
            if (attempt == 0 && VR_solve(vc) == VR_RC_BAD_PARAMINPUT) return false;
        }
        set("tuner", VR_TUNER_ON);
        set("tuner_outsub", VR_TUNER_OUTSUB_SUMMARY);
        set("numthreads", threads);
        set("outlev", 1);
        return true;
    }
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
    void TearDown() override
    {
        if (vc != nullptr) VR_free(&vc);
    }
    // A fresh instance holding p, with its output captured and its files
    // going to the test's directory.
    void load(const NlpProblem &p)
    {
        if (vc != nullptr) VR_free(&vc);
        problem = p;
        binding.p = &problem;
        out = vrtest::Captured{};
        ASSERT_EQ(VR_new(&vc), 0);
        ASSERT_EQ(VR_set_puts_callback(vc, &vrtest::Captured::puts, &out), 0);
        ASSERT_EQ(vrtest::loadNlp(vc, binding), 0);
        ASSERT_EQ(VR_set_char_param_by_name(vc, "outdir", dir.path().c_str()), 0);
        set("out_hints", 0);
    }
    void set(const char *name, int value) { ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name; }
    void setd(const char *name, double value) { ASSERT_EQ(VR_set_double_param_by_name(vc, name, value), 0) << name; }
    std::string file(const char *name) const { return readFile(dir.file(name)); }
    bool exists(const std::string &name) const { return std::filesystem::exists(dir.file(name)); }
    std::vector<std::string> logsNamed(const std::string &prefix) const
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            if (n.rfind(prefix, 0) == 0) names.push_back(n);
        }
        return names;
    }
    double obj() const
    {
        double f = NAN;
        EXPECT_EQ(VR_get_obj_value(vc, &f), 0);
        return f;
    }
    std::vector<double> x() const
    {
        std::vector<double> v(static_cast<size_t>(problem.n));
        EXPECT_EQ(VR_get_var_primal_values_all(vc, v.data()), 0);
        return v;
    }

    vrtest::TempDir dir;
    NlpProblem problem;
    vrtest::NlpBinding binding;
    vrtest::Captured out;
    VR_context *vc = nullptr;
};

// ---- the tuner -----------------------------------------------------------------

// HS071 under the built-in set on a fresh instance: bar_murule (4 values),
// linsolver (4) and algorithm (4), 64 combinations. Under the active-set
// algorithms (a >= 32) the barrier rule is not set, so only its first value
// runs: 32 + 4 + 4 = 40 runs.
TEST_F(RunModes, TunerBuiltInSetRunsEveryDistinctCombinationAndKeepsTheFastestOptimalRun)
{
    load(vrtest::hs071());
    set("tuner", VR_TUNER_ON);
    set("tuner_outsub", VR_TUNER_OUTSUB_SUMMARY);
    set("numthreads", 1);
    set("outlev", 1);
    EXPECT_EQ(VR_solve(vc), 0) << out.text;
    EXPECT_NEAR(obj(), problem.fStar, 1e-6 * std::fabs(problem.fStar));
    const std::string text = out.text;
    EXPECT_TRUE(has(text, "\nVorano Tuner using default tuning options.\n")) << text;
    EXPECT_TRUE(has(text, "Vorano Tuner will explore up to 64 option combinations.\n"));
    EXPECT_TRUE(has(text, "Vorano running Tuner with 1 thread.\n\n"));
    EXPECT_TRUE(has(text,
                    "  Solve   Status   Objective      FeasError   OptError  #FuncEvals  Real Time\n"
                    "--------  ------ --------------  ----------  ---------- ---------- ----------\n"));
    EXPECT_TRUE(has(text, "Summary Statistics\n"));

    std::vector<std::string> header;
    const std::vector<CsvRow> rows = csvRows(file("vorano_tuner_summary.csv"), &header);
    const std::vector<std::string> expectedHeader = {"Solve",      "Status",    "Objective",  "FeasError", "OptError",
                                                     "#FuncEvals", "Real Time", "bar_murule", "linsolver", "algorithm"};
    EXPECT_EQ(header, expectedHeader);
    ASSERT_EQ(rows.size(), 40u) << file("vorano_tuner_summary.csv");
    const double mu[] = {1, 4, 5, 6}, ls[] = {2, 4, 5, 6}, alg[] = {1, 2, 3, 4};
    std::set<long long> seen;
    for (const CsvRow &r : rows) {
        SCOPED_TRACE(r.run);
        const long long a = r.run - 1;
        seen.insert(r.run);
        ASSERT_EQ(r.values.size(), 3u);
        EXPECT_EQ(r.values[0], mu[a % 4]);
        EXPECT_EQ(r.values[1], ls[(a / 4) % 4]);
        EXPECT_EQ(r.values[2], alg[a / 16]);
        if (a >= 32) {
            EXPECT_EQ(a % 4, 0) << "a duplicate ran";
        }
    }
    EXPECT_EQ(seen.size(), 40u);
    // The reported best is an optimal run, none faster (to the printed
    // precision), and its objective is the instance's.
    const std::string marker = "The fastest locally optimal solution was found by Solve ";
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos);
    const long long best = std::stoll(text.substr(at + marker.size()));
    double fastest = 1e300;
    for (const CsvRow &r : rows)
        if (r.status == 0) fastest = std::min(fastest, r.realTime);
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const CsvRow &r) { return r.run == best; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->status, 0);
    EXPECT_LE(it->realTime, fastest + 1e-3);
    EXPECT_NEAR(it->obj, obj(), 1e-5 * std::fabs(obj()));
    // The summary log: its titles, the header cut to the option names, one
    // row per run; no per-run log at tuner_outsub 1.
    const std::string log = file("vorano_tuner_summary.log");
    EXPECT_EQ(log.rfind("Vorano Tuner Summary\n--------------------\n\n", 0), 0u) << log;
    EXPECT_TRUE(has(log,
                    "  Solve   Status   Objective      FeasError   OptError  #FuncEvals  Real Time |   bar_murule "
                    "   linsolver    algorithm \n"))
        << log;
    EXPECT_TRUE(logsNamed("vorano_tuner_1").empty());
    EXPECT_EQ(file("vorano_tuner_summary.csv").rfind("Vorano Tuner Summary\n\n", 0), 0u);
}

// A one-thread run repeats exactly (times aside); a four-thread run records
// the same rows.
TEST_F(RunModes, TunerRowsRepeatAcrossRunsAndThreadCounts)
{
    auto rowsOf = [&](int threads) {
        load(vrtest::hs035());
        set("tuner", VR_TUNER_ON);
        set("tuner_outsub", VR_TUNER_OUTSUB_SUMMARY);
        set("numthreads", threads);
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        EXPECT_NEAR(obj(), problem.fStar, 1e-6);
        std::vector<std::string> masked;
        for (const CsvRow &r : csvRows(file("vorano_tuner_summary.csv"))) masked.push_back(r.masked);
        std::filesystem::remove(dir.file("vorano_tuner_summary.csv"));
        return masked;
    };
    const std::vector<std::string> first = rowsOf(1);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(rowsOf(1), first);
    std::vector<std::string> four = rowsOf(4), sortedFirst = first;
    std::sort(four.begin(), four.end());
    std::sort(sortedFirst.begin(), sortedFirst.end());
    EXPECT_EQ(four, sortedFirst);
}

TEST_F(RunModes, TunerOutputFollowsOutlevAndTunerOutsub)
{
    load(vrtest::hs035());
    set("tuner", VR_TUNER_ON);
    set("tuner_outsub", VR_TUNER_OUTSUB_ALL);
    set("numthreads", 2);
    set("outlev", 0);
    EXPECT_EQ(VR_solve(vc), 0);
    EXPECT_EQ(out.text, "");
    EXPECT_TRUE(logsNamed("vorano_").empty());

    load(vrtest::hs035());
    set("tuner", VR_TUNER_ON);
    set("tuner_outsub", VR_TUNER_OUTSUB_ALL);
    set("numthreads", 2);
    set("outlev", 2);
    EXPECT_EQ(VR_solve(vc), 0);
    const std::vector<CsvRow> rows = csvRows(file("vorano_tuner_summary.csv"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(logsNamed("vorano_tuner_").size(), rows.size() + 2) << "one log per run beside the two summaries";
    for (const CsvRow &r : rows) {
        const std::string log = file(("vorano_tuner_" + std::to_string(r.run) + ".log").c_str());
        EXPECT_TRUE(has(log, "Solving with Tuner option settings " + std::to_string(r.run) + " <tuner>.\n")) << log;
    }
}

// A run's log that cannot be opened (a directory holds its name) is said
// once, and no run opens one after it; the summaries are still written and
// the option ends at 0.
TEST_F(RunModes, ARunLogThatCannotBeOpenedSwitchesRunLogsOff)
{
    for (const bool tuner : {true, false}) {
        SCOPED_TRACE(tuner ? "tuner" : "multi-algorithm");
        load(vrtest::hs035());
        std::filesystem::create_directory(dir.file(tuner ? "vorano_tuner_1.log" : "vorano_ma_1.log"));
        if (tuner) {
            set("tuner", VR_TUNER_ON);
            set("tuner_outsub", VR_TUNER_OUTSUB_ALL);
        } else {
            set("algorithm", VR_ALG_MULTI);
            set("ma_terminate", VR_MA_TERMINATE_ALL);
            set("ma_outsub", VR_MA_OUTSUB_YES);
        }
        set("numthreads", 1);
        set("outlev", 2);
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        const std::string line = tuner ? "*** Could not open 'vorano_tuner.log' for output.\n"
                                       : "*** Could not open 'vorano_ma.log' for output.\n";
        EXPECT_TRUE(has(out.text, line)) << out.text;
        EXPECT_EQ(out.text.find(line), out.text.rfind(line));
        EXPECT_EQ(logsNamed(tuner ? "vorano_tuner_2" : "vorano_ma_2").size(), 0u);
        int value = -1;
        EXPECT_EQ(VR_get_int_param_by_name(vc, tuner ? "tuner_outsub" : "ma_outsub", &value), 0);
        EXPECT_EQ(value, 0);
        if (tuner) {
            EXPECT_FALSE(csvRows(file("vorano_tuner_summary.csv")).empty());
        }
    }
}

// The stop rules of tuner_terminate, one thread: the first run (interior
// point, optimal) ends the tuner.
TEST_F(RunModes, TunerTerminateEndsWithItsLineAfterTheFirstRun)
{
    struct Case {
        int terminate;
        const char *line;
        const char *report;
    };
    const Case cases[] = {
        {VR_TUNER_TERMINATE_OPTIMAL, "Tuner stopping, found local optimal solution.\n",
         "\nThe first locally optimal solution was found by Solve 1\n"},
        {VR_TUNER_TERMINATE_FEASIBLE, "Tuner stopping, found feasible solution estimate.\n",
         "\nThe first feasible solution estimate was found by Solve 1\n"},
        {VR_TUNER_TERMINATE_ANY, "Tuner stopping after first completed solve.\n",
         "\nThe first completed optimization was performed by Solve 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        load(vrtest::hs071());
        set("tuner", VR_TUNER_ON);
        set("tuner_terminate", c.terminate);
        set("tuner_outsub", VR_TUNER_OUTSUB_SUMMARY);
        set("numthreads", 1);
        set("outlev", 2);
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        EXPECT_TRUE(has(out.text, c.line)) << out.text;
        EXPECT_TRUE(has(out.text, c.report)) << out.text;
        EXPECT_EQ(csvRows(file("vorano_tuner_summary.csv")).size(), 1u);
        EXPECT_NEAR(obj(), problem.fStar, 1e-6 * problem.fStar);
        std::filesystem::remove(dir.file("vorano_tuner_summary.csv"));
    }
}

// A tuner file whose second value is out of range: the combination with it
// is neither run nor credited, and the refusal is said once.
TEST_F(RunModes, TunerFileWithARefusedSecondValueRunsTheOthers)
{
    load(vrtest::hs071());
    const std::string path = dir.file("tuner.opt");
    std::ofstream(path) << "bar_murule 1 99\nalgorithm 1\n";
    ASSERT_EQ(VR_load_tuner_file(vc, path.c_str()), 0);
    set("tuner", VR_TUNER_ON);
    set("tuner_outsub", VR_TUNER_OUTSUB_SUMMARY);
    set("numthreads", 1);
    set("outlev", 1);
    EXPECT_EQ(VR_solve(vc), 0) << out.text;
    const std::vector<CsvRow> rows = csvRows(file("vorano_tuner_summary.csv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values[0], 1.0);
    EXPECT_TRUE(has(out.text, "Vorano Tuner using options file " + path + " to tune.\n")) << out.text;
    const std::string line = "WARNING: Tuner option bar_murule=99 was refused; combinations with it are not run.\n";
    EXPECT_TRUE(has(out.text, line));
    // The statistics credit only the value that ran.
    EXPECT_TRUE(has(out.text, "          bar_murule          99         0   ------")) << out.text;
}

// Names of more than 10 characters are cut to 12 in the summary log's
// header; shorter ones are right-aligned in 12 columns.
TEST_F(RunModes, TunerSummaryHeaderCutsLongOptionNames)
{
    load(vrtest::hs035());
    const std::string path = dir.file("tuner.opt");
    std::ofstream(path) << "mip_heuristic_strategy 1 2\nbar_murule 1 4\n";
    ASSERT_EQ(VR_load_tuner_file(vc, path.c_str()), 0);
    set("tuner", VR_TUNER_ON);
    set("tuner_outsub", VR_TUNER_OUTSUB_SUMMARY);
    set("numthreads", 1);
    EXPECT_EQ(VR_solve(vc), 0) << out.text;
    const std::string log = file("vorano_tuner_summary.log");
    EXPECT_TRUE(has(log, " Real Time | mip_heuristi   bar_murule \n")) << log;
    EXPECT_TRUE(has(log, " ---------- | ------------ ------------ \n")) << log;
    // Four combinations, the first value of each option first.
    const std::vector<CsvRow> rows = csvRows(file("vorano_tuner_summary.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].values, (std::vector<double>{1, 1}));
    EXPECT_EQ(rows[1].values, (std::vector<double>{2, 1}));
    EXPECT_EQ(rows[3].values, (std::vector<double>{2, 4}));
}

TEST_F(RunModes, TunerFileBeyondLongMaxCombinationsGives525)
{
    load(vrtest::hs035());
    const std::string text = vrtest::overflowingTunerFile();
    const std::string path = dir.file("tuner.opt");
    std::ofstream(path) << text;
    EXPECT_EQ(VR_load_tuner_file(vc, path.c_str()), VR_RC_TUNER_COMBINATIONS);
    set("tuner", VR_TUNER_ON);
    set("outlev", 1);
    out.text.clear();
    EXPECT_EQ(VR_solve(vc), VR_RC_TUNER_COMBINATIONS);
    EXPECT_TRUE(has(out.text,
                    "\nERROR: The number of tuner option combinations exceeds LONG_MAX=9223372036854775807.\n"
                    "       Please decrease the number of options for tuning.\n\n"))
        << out.text;
    EXPECT_FALSE(has(out.text, "Vorano running Tuner"));
}

// min (x - 1.4)^2 + (y - 2.6)^2, 0 <= x, y <= 5, y integer: optimum 0.16 at
// (1.4, 3), by hand.
NlpProblem nearestInteger()
{
    NlpProblem p;
    p.name = "nearest integer";
    p.n = 2;
    p.m = 0;
    p.xLo = {0.0, 0.0};
    p.xUp = {5.0, 5.0};
    p.x0 = {0.0, 0.0};
    p.fStar = 0.16;
    p.hessRow = {0, 1};
    p.hessCol = {0, 1};
    p.f = [](const double *x) { return (x[0] - 1.4) * (x[0] - 1.4) + (x[1] - 2.6) * (x[1] - 2.6); };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * (x[0] - 1.4);
        g[1] = 2 * (x[1] - 2.6);
    };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *, double sigma, const double *, double *h) { h[0] = h[1] = 2 * sigma; };
    return p;
}

// The mixed-integer set under the mixed-integer SQP method (which tunes with
// the continuous tables); it runs once the mixed-integer entry hands its
// solve to the tuner, and is skipped while integer models are refused.
TEST_F(RunModes, TunerOnAnIntegerModelUsesTheMixedIntegerSet)
{
    if (!tuneIntegerModel(VR_MIP_METHOD_MISQP, 2)) GTEST_SKIP() << "integer models are not solved by this build yet";
    // The mixed-integer SQP method ends a converged run with 0 or one of its
    // own convergence codes (-101 to -103), which the best run passes on.
    const int rc = VR_solve(vc);
    EXPECT_TRUE(rc == 0 || (rc <= VR_RC_FEAS_XTOL && rc >= VR_RC_FEAS_FTOL)) << rc << out.text;
    EXPECT_NEAR(obj(), 0.16, 1e-6);
    const std::vector<double> point = x();
    EXPECT_NEAR(point[1], 3.0, 1e-6);
    std::vector<std::string> header;
    const std::vector<CsvRow> rows = csvRows(file("vorano_tuner_summary.csv"), &header);
    const std::vector<std::string> expected = {"Solve",     "Status",      "Objective",
                                               "FeasError", "OptError",    "#FuncEvals",
                                               "Real Time", "mip_clique",  "mip_heuristic_strategy",
                                               "mip_mir",   "mip_nodealg", "mip_rootalg"};
    EXPECT_EQ(header, expected);
    EXPECT_EQ(rows.size(), 32u);
    EXPECT_TRUE(has(file("vorano_tuner_summary.log"), "mip_heuristi "));
}

// Branch and bound: its own tables and the mixed-integer report. Skipped
// while integer models are refused, or the cut options its tables try
// (mip_mir among them) are.
TEST_F(RunModes, TunerOnAnIntegerModelUnderBranchAndBoundUsesItsTables)
{
    if (!tuneIntegerModel(VR_MIP_METHOD_BB, 1)) GTEST_SKIP() << "integer models are not solved by this build yet";
    set("mip_mir", VR_MIP_MIR_ROOT);
    const bool cutsRefused = VR_solve(vc) == VR_RC_BAD_PARAMINPUT;
    set("mip_mir", VR_MIP_MIR_AUTO);
    if (cutsRefused) GTEST_SKIP() << "the cuts the tuner tries are not solved by this build yet";
    EXPECT_EQ(VR_solve(vc), 0) << out.text;
    EXPECT_NEAR(obj(), 0.16, 1e-6);
    EXPECT_TRUE(has(out.text, "  Solve   Status    Objective       Relaxation    Obj. gap    #Nodes    Real Time\n"))
        << out.text;
    EXPECT_TRUE(has(out.text, "\nThe fastest locally optimal solution was found by Solve "));
    EXPECT_TRUE(has(out.text,
                    "    Option Name          Value      #Runs   Optimal   Feasible      ObjGap      #Nodes"
                    "        Time\n"));
    std::vector<std::string> header;
    EXPECT_EQ(csvRows(file("vorano_tuner_summary.csv"), &header).size(), 32u);
    ASSERT_GE(header.size(), 7u);
    EXPECT_EQ(header[3], "Relaxation");
    EXPECT_TRUE(has(file("vorano_tuner_summary.csv"),
                    "OptionName,Value,#Runs,PercentOptimal,PercentFeasible,AveIntGap,AveNumNodes,AveTime\n"));
}

// ---- the multi-algorithm mode --------------------------------------------------

struct Single {
    int status;
    double obj;
    std::vector<double> x, lambda;
};

class MultiAlg : public RunModes {
protected:
    Single solveWith(int algorithm, int threads, int terminate = VR_MA_TERMINATE_OPTIMAL)
    {
        load(problem);
        set("algorithm", algorithm);
        set("numthreads", threads);
        set("ma_terminate", terminate);
        Single s;
        s.x.resize(static_cast<size_t>(problem.n));
        s.lambda.resize(static_cast<size_t>(problem.n + problem.m));
        VR_solve(vc);
        EXPECT_EQ(VR_get_solution(vc, &s.status, &s.obj, s.x.data(), s.lambda.data()), 0);
        return s;
    }
};

// The classic set: the mode returns the published optimum, with the point
// and the multipliers of the algorithm that found it (checked against that
// algorithm's own solve), also after a bound change and a second solve.
TEST_F(MultiAlg, ReturnsThePublishedOptimumWithTheSingleSolvesPointAndMultipliers)
{
    for (const NlpProblem &p : vrtest::classicSet()) {
        SCOPED_TRACE(p.name);
        problem = p;
        const Single single = solveWith(VR_ALG_BAR_DIRECT, 1);
        const Single multi = solveWith(VR_ALG_MULTI, 1);
        EXPECT_EQ(multi.status, 0) << out.text;
        EXPECT_NEAR(multi.obj, p.fStar, 1e-6 * std::max(1.0, std::fabs(p.fStar)));
        // One thread, ma_terminate 1: the first pass (algorithm 1) was optimal
        // and is the result; nothing after it ran.
        EXPECT_TRUE(has(out.text, "Vorano running multiple algorithms with 1 thread.\n")) << out.text;
        EXPECT_FALSE(has(out.text, "\n       2  ")) << out.text;
        for (int j = 0; j < p.n; ++j)
            EXPECT_NEAR(multi.x[j], single.x[j], 1e-7 * std::max(1.0, std::fabs(single.x[j])));
        for (int k = 0; k < p.n + p.m; ++k)
            EXPECT_NEAR(multi.lambda[k], single.lambda[k], 1e-6 * std::max(1.0, std::fabs(single.lambda[k])));
        // The getters agree with the solution.
        EXPECT_EQ(x(), multi.x);
        int iters = -1;
        EXPECT_EQ(VR_get_number_iters(vc, &iters), 0);
        EXPECT_GT(iters, 0);
        // A bound change and a second solve of the same instance: lower
        // bounds raised to one below the optimum where that is above them,
        // so the optimum stays.
        std::vector<double> lo = p.xLo;
        for (int j = 0; j < p.n; ++j) lo[j] = std::max(lo[j], multi.x[j] - 1.0);
        ASSERT_EQ(VR_set_var_lobnds_all(vc, lo.data()), 0);
        int status = -1;
        double f = 0.0;
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        EXPECT_EQ(VR_get_solution(vc, &status, &f, nullptr, nullptr), 0);
        EXPECT_NEAR(f, p.fStar, 1e-6 * std::max(1.0, std::fabs(p.fStar)));
    }
}

// min -(x - 0.3)^2 on [0, 1] from x = 0.25: two local minima at the bounds,
// f(0) = -0.09 and f(1) = -0.49 (by hand); the algorithms end at different
// ones. With ma_terminate 0 all four passes run and the best objective of
// the four single solves is returned, at 1, 2 and 4 threads.
NlpProblem twoBounds()
{
    NlpProblem p;
    p.name = "two bounds";
    p.n = 1;
    p.m = 0;
    p.xLo = {0.0};
    p.xUp = {1.0};
    p.x0 = {0.25};
    p.fStar = -0.49;
    p.hessRow = {0};
    p.hessCol = {0};
    p.f = [](const double *x) { return -(x[0] - 0.3) * (x[0] - 0.3); };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *g) { g[0] = -2 * (x[0] - 0.3); };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *, double sigma, const double *, double *h) { h[0] = -2 * sigma; };
    return p;
}

TEST_F(MultiAlg, AllPassesReturnTheBestOfTheFourSingleSolvesAtAnyThreadCount)
{
    std::vector<NlpProblem> problems = {twoBounds(), vrtest::hs071()};
    for (const NlpProblem &p : problems) {
        SCOPED_TRACE(p.name);
        problem = p;
        double best = 1e300, worst = -1e300;
        for (int alg = VR_ALG_BAR_DIRECT; alg <= VR_ALG_ACT_SQP; ++alg) {
            const Single s = solveWith(alg, 1);
            if (s.status != 0) continue;
            best = std::min(best, s.obj);
            worst = std::max(worst, s.obj);
        }
        if (p.name == "two bounds") {
            EXPECT_GT(worst - best, 0.3) << "the single solves end at different minima";
            EXPECT_NEAR(best, p.fStar, 1e-6);
            // By default one thread stops at the first optimal pass: the
            // interior point's minimum, the worse one here.
            const Single first = solveWith(VR_ALG_MULTI, 1);
            EXPECT_NEAR(first.obj, solveWith(VR_ALG_BAR_DIRECT, 1).obj, 1e-9);
        }
        for (int threads : {1, 2, 4}) {
            SCOPED_TRACE(threads);
            const Single multi = solveWith(VR_ALG_MULTI, threads, VR_MA_TERMINATE_ALL);
            EXPECT_EQ(multi.status, 0) << out.text;
            EXPECT_NEAR(multi.obj, best, 1e-9 * std::max(1.0, std::fabs(best))) << out.text;
            // Every pass printed its row.
            for (int pass = 1; pass <= 4; ++pass)
                EXPECT_TRUE(has(out.text, "\n       " + std::to_string(pass) + "  ")) << out.text;
        }
    }
}

// A short whole-run limit on a slow problem (every evaluation takes a
// millisecond; a full solve takes far longer) ends either mode promptly with
// the code of the limit and a finite point.
TEST_F(MultiAlg, ShortTimeLimitsEndBothModesPromptly)
{
    for (const bool tuner : {true, false}) {
        SCOPED_TRACE(tuner ? "tuner" : "multi-algorithm");
        problem = vrtest::chainedRosenbrock(200);
        load(problem);
        binding.hooks.beforeFC = [](const double *) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (std::chrono::steady_clock::now() < until) {
            }
            return 0;
        };
        if (tuner) {
            set("tuner", VR_TUNER_ON);
            setd("tuner_maxtime_real", 0.3);
        } else {
            set("algorithm", VR_ALG_MULTI);
            set("ma_terminate", VR_MA_TERMINATE_ALL);
            setd("ma_maxtime_real", 0.3);
        }
        set("numthreads", 2);
        set("outlev", 2);
        const auto start = std::chrono::steady_clock::now();
        const int rc = VR_solve(vc);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(rc == VR_RC_TIME_LIMIT_FEAS || rc == VR_RC_TIME_LIMIT_INFEAS) << rc << out.text;
        EXPECT_LT(seconds, 30.0);
        EXPECT_TRUE(has(out.text, tuner ? "Tuner stopping, reached time limit.\n"
                                        : "Multiple algorithms stopping, reached time limit.\n"))
            << out.text;
        for (double v : x()) EXPECT_TRUE(std::isfinite(v));
    }
}

// The other problem kinds, through the mode with all four passes: a
// maximisation (the larger objective wins), linear least squares through
// residuals (the residuals and the point come back) and a complementarity
// pair; each checked against its hand-worked optimum.
TEST_F(MultiAlg, MaximisationLeastSquaresAndComplementarityReachTheirOptima)
{
    // max -(hs071's objective): optimum -17.0140173.
    {
        NlpProblem p = vrtest::hs071();
        p.f = [f = p.f](const double *v) { return -f(v); };
        p.grad = [g = p.grad](const double *v, double *out) {
            g(v, out);
            for (int j = 0; j < 4; ++j) out[j] = -out[j];
        };
        p.hess = [h = p.hess](const double *v, double sigma, const double *l, double *out) {
            // sigma (-Hf) + sum l Hc: the problem's routine with -sigma, and
            // the constraints' part kept.
            h(v, -sigma, l, out);
        };
        load(p);
        ASSERT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
        set("algorithm", VR_ALG_MULTI);
        set("ma_terminate", VR_MA_TERMINATE_ALL);
        set("numthreads", 2);
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        EXPECT_NEAR(obj(), -17.0140173, 1e-5);
        // x1 sits at its lower bound 1: under maximisation its bound
        // multiplier is >= 0.
        std::vector<double> lambda(6);
        int status = 0;
        double f = 0;
        ASSERT_EQ(VR_get_solution(vc, &status, &f, nullptr, lambda.data()), 0);
        EXPECT_GE(lambda[2], -1e-8);
    }
    // Residuals x0 - 1, x1 - 2, x0 + x1 - 4: the normal equations give
    // (4/3, 7/3) with residuals (1/3, 1/3, -1/3).
    {
        if (vc != nullptr) VR_free(&vc);
        problem = NlpProblem{};
        problem.n = 2;
        ASSERT_EQ(VR_new(&vc), 0);
        ASSERT_EQ(VR_set_puts_callback(vc, &vrtest::Captured::puts, &out), 0);
        ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
        ASSERT_EQ(VR_add_rsds(vc, 3, nullptr), 0);
        const int rs[] = {0, 1, 2, 2};
        const int vs[] = {0, 1, 0, 1};
        const double cs[] = {1, 1, 1, 1};
        ASSERT_EQ(VR_add_rsd_linear_struct(vc, 4, rs, vs, cs), 0);
        const double consts[] = {-1, -2, -4};
        ASSERT_EQ(VR_add_rsd_constants_all(vc, consts), 0);
        set("algorithm", VR_ALG_MULTI);
        set("ma_terminate", VR_MA_TERMINATE_ALL);
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        std::vector<double> v(2), r(3);
        ASSERT_EQ(VR_get_var_primal_values_all(vc, v.data()), 0);
        ASSERT_EQ(VR_get_rsd_values_all(vc, r.data()), 0);
        EXPECT_NEAR(v[0], 4.0 / 3, 1e-6);
        EXPECT_NEAR(v[1], 7.0 / 3, 1e-6);
        EXPECT_NEAR(r[0], 1.0 / 3, 1e-6);
        EXPECT_NEAR(r[1], 1.0 / 3, 1e-6);
        EXPECT_NEAR(r[2], -1.0 / 3, 1e-6);
    }
    // min (x - 1)^2 + (y - 1)^2 with 0 <= x _|_ y >= 0 from (1, 0.5):
    // optimum 1 at (1, 0) or (0, 1).
    {
        NlpProblem p;
        p.name = "pair";
        p.n = 2;
        p.xLo = {0, 0};
        p.xUp = {vrtest::kNlpInf, vrtest::kNlpInf};
        p.x0 = {1, 0.5};
        p.hessRow = {0, 1};
        p.hessCol = {0, 1};
        p.f = [](const double *v) { return (v[0] - 1) * (v[0] - 1) + (v[1] - 1) * (v[1] - 1); };
        p.c = [](const double *, double *) {};
        p.grad = [](const double *v, double *g) {
            g[0] = 2 * (v[0] - 1);
            g[1] = 2 * (v[1] - 1);
        };
        p.jac = [](const double *, double *) {};
        p.hess = [](const double *, double sigma, const double *, double *h) { h[0] = h[1] = 2 * sigma; };
        load(p);
        const int types[] = {0}, first[] = {0}, second[] = {1};
        ASSERT_EQ(VR_set_compcons(vc, 1, types, first, second), 0);
        set("algorithm", VR_ALG_MULTI);
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        EXPECT_NEAR(obj(), 1.0, 1e-6);
        const std::vector<double> point = x();
        EXPECT_NEAR(std::min(point[0], point[1]), 0.0, 1e-6);
    }
}

// A mode whose time is used up before its first run (its whole-run timers
// were never started here) hands back the start point it began from, with
// the errors measured there, and the code of the limit.
TEST_F(MultiAlg, AModeOutOfTimeBeforeItsFirstRunKeepsTheStartPoint)
{
    for (const bool tuner : {true, false}) {
        SCOPED_TRACE(tuner ? "tuner" : "multi-algorithm");
        problem = vrtest::hs071();
        load(problem);
        ASSERT_EQ(VR_solve(vc), 0);
        // The instance as the solve's start leaves it for the mode.
        std::copy(problem.x0.begin(), problem.x0.end(), vc->app_x);
        vc->feas_error = 12.0;
        vc->s.return_code = 0;
        set("outlev", 2);
        out.text.clear();
        int rc = 0;
        if (tuner) {
            set("tuner", VR_TUNER_ON);
            rc = tunerSolve(vc, &vc->tuner_arg_block);
            EXPECT_TRUE(has(out.text, "Tuner stopping, reached time limit.\n")) << out.text;
            EXPECT_TRUE(has(out.text, "\nTuner was unable to find a locally optimal solution.\n"));
            EXPECT_EQ(vc->tuner_arg_block, nullptr);
        } else {
            rc = multiAlgSolve(vc, &vc->multialg_data);
            EXPECT_TRUE(has(out.text, "Multiple algorithms stopping, reached time limit.\n")) << out.text;
            EXPECT_EQ(vc->multialg_data, nullptr);
        }
        EXPECT_EQ(rc, VR_RC_TIME_LIMIT_INFEAS);
        EXPECT_EQ(std::vector<double>(vc->app_x, vc->app_x + problem.n), problem.x0);
        EXPECT_EQ(vc->feas_error, 12.0);
    }
}

// ma_outsub 1: each pass writes its sub-instance's output to its own log.
TEST_F(MultiAlg, EachPassWritesItsOwnLogWithMaOutsub)
{
    problem = vrtest::hs035();
    load(problem);
    set("algorithm", VR_ALG_MULTI);
    set("ma_terminate", VR_MA_TERMINATE_ALL);
    set("ma_outsub", VR_MA_OUTSUB_YES);
    set("numthreads", 2);
    set("outlev", 2);
    EXPECT_EQ(VR_solve(vc), 0) << out.text;
    for (int pass = 1; pass <= 4; ++pass) {
        const std::string log = file(("vorano_ma_" + std::to_string(pass) + ".log").c_str());
        EXPECT_TRUE(has(log, "Solving with algorithm " + std::to_string(pass) + " <multi algorithms>.\n")) << log;
        EXPECT_TRUE(has(log, "EXIT: Locally optimal solution found.\n")) << log;
    }
    EXPECT_TRUE(has(out.text, "Multiple algorithms stopping, all solves have completed.\n")) << out.text;
    EXPECT_TRUE(has(out.text, "Vorano running multiple algorithms in parallel with 2 threads.\n"));
}

TEST_F(MultiAlg, MultistartIsTurnedOffWithAWarning)
{
    problem = vrtest::hs035();
    load(problem);
    set("algorithm", VR_ALG_MULTI);
    set("ms_enable", VR_MULTISTART_YES);
    set("outlev", 1);
    EXPECT_EQ(VR_solve(vc), 0) << out.text;
    EXPECT_TRUE(has(out.text,
                    "WARNING: Option mutistart not valid when algorithm=5 (multi algorithms).\n"
                    "         Turning off multistart.\n"))
        << out.text;
    EXPECT_NEAR(obj(), problem.fStar, 1e-6);
}

}  // namespace
