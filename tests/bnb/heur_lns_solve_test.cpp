// The neighbourhood searches and the repair of the user's MIP start in whole
// searches through VR_solve, read back from the Gantt task file: which
// tasks a repaired and an unrepairable start lead to, on a MILP and a
// MINLP; that nothing follows with the searches and the pump off; that
// every point these tasks find is feasible for the user's problem (checked
// here by evaluating the model's rows and bounds ourselves); that results
// and the task chart repeat exactly; and, in a scripted tree, that a RENS
// task replaced while it waits never runs.
//
// The MILP (worked by hand, confirmed by enumeration below): minimise
// 3 x0 + 2 x1 + 5 y, x0 + x1 + y >= 7.5, integers x0, x1 in [0, 10], y in
// [0, 100]; `guarded` adds x0 + x1 >= 1. Its optimum is 16 at (0, 8, 0).
// From the start (1.4, 2.6, 0) the rounding (1, 3) leaves y = 3.5: the
// repaired point costs 3 + 6 + 17.5 = 26.5. From (0.2, 0.2, 7.1) the
// rounding (0, 0) breaks the guard row, and the repair fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "bnb/heur_neighbourhood.h"
#include "bnb/heur_task.h"
#include "bnb/machine_data.h"
#include "bnb/solution.h"
#include "bnb/task_makers.h"
#include "bnb_fixture.h"
#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "common/temp_dir.h"
#include "heur_fixture.h"
#include "mip/support/minlp_fixtures.h"
#include "scripted_search.h"
#include "vorano.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct GanttRow {
    std::string task;
    long long position = 0, time_stamp = 0, targeted = 0;
    std::string extra;
    bool operator==(const GanttRow &o) const
    {
        return task == o.task && position == o.position && time_stamp == o.time_stamp && targeted == o.targeted &&
               extra == o.extra;
    }
};

std::vector<GanttRow> readGantt(const std::string &file)
{
    std::ifstream in(file);
    std::vector<GanttRow> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (int k = 0; k < 9; ++k) {
            const size_t end = line.find(';', start);
            if (end == std::string::npos) break;
            f.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        if (f.size() != 9) continue;
        rows.push_back({f[0], std::stoll(f[1]), std::stoll(f[5]), std::stoll(f[6]), line.substr(start)});
    }
    return rows;
}

// The SOLUTION_VALUE of a task's extra text.
double solutionValue(const std::string &extra)
{
    const std::string key = "\"SOLUTION_VALUE\": \"";
    const size_t at = extra.find(key);
    if (at == std::string::npos) return std::nan("");
    return std::stod(extra.substr(at + key.size()));
}

const GanttRow *findRow(const std::vector<GanttRow> &rows, const std::string &task)
{
    for (const GanttRow &r : rows)
        if (r.task == task) return &r;
    return nullptr;
}

struct SolveRun {
    int rc = -1;
    double objective = NAN;
    std::vector<double> x;
    int nodes = -1;
    std::string text;
    std::vector<GanttRow> gantt;
    bool operator==(const SolveRun &o) const
    {
        return rc == o.rc && std::memcmp(&objective, &o.objective, sizeof objective) == 0 && x == o.x &&
               nodes == o.nodes && gantt == o.gantt;
    }
};

// Solves vc in a folder of its own with the debug files on, which include
// the Gantt task file, and reads the chart back.
SolveRun solveWithChart(VR_context *vc, vrtest::Captured &out)
{
    vrtest::TempDir dir;
    char old[PATH_MAX];
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_DEBUG, VR_MIP_DEBUG_ALL), 0);
    SolveRun r;
    r.rc = VR_solve(vc);
    int n = 0;
    VR_get_number_vars(vc, &n);
    r.x.assign(static_cast<size_t>(n), NAN);
    VR_get_obj_value(vc, &r.objective);
    VR_get_var_primal_values_all(vc, r.x.data());
    VR_get_mip_number_nodes(vc, &r.nodes);
    r.gantt = readGantt("vdbg_mip_gantt_tasks.csv");
    r.text = out.text;
    EXPECT_EQ(chdir(old), 0);
    return r;
}

// ---- the MILP ------------------------------------------------------------

struct Milp {
    bool guarded = false;
    static constexpr int n = 3;
    double cost(const std::vector<double> &x) const { return 3 * x[0] + 2 * x[1] + 5 * x[2]; }
    // The largest violation of a bound, a row or integrality at x.
    double violation(const std::vector<double> &x) const
    {
        double v = std::max({0.0, 7.5 - (x[0] + x[1] + x[2]), -x[2], x[2] - 100});
        if (guarded) v = std::max(v, 1 - (x[0] + x[1]));
        for (int j = 0; j < 2; ++j) v = std::max({v, -x[j], x[j] - 10, std::fabs(x[j] - std::round(x[j]))});
        return v;
    }
    // The optimum over the 121 integer pairs, y as small as the row allows.
    double optimum() const
    {
        double best = kInf;
        for (int a = 0; a <= 10; ++a)
            for (int b = 0; b <= 10; ++b) {
                const std::vector<double> x = {double(a), double(b), std::max(0.0, 7.5 - a - b)};
                if (violation(x) <= 1e-9) best = std::min(best, cost(x));
            }
        return best;
    }
    void load(VR_context *vc) const
    {
        ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
        const double lo[n] = {0, 0, 0}, up[n] = {10, 10, 100}, c[n] = {3, 2, 5};
        const int types[n] = {1, 1, 0};
        ASSERT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
        ASSERT_EQ(VR_set_var_upbnds_all(vc, up), 0);
        ASSERT_EQ(VR_set_var_types_all(vc, types), 0);
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(VR_add_obj_linear_term(vc, j, c[j]), 0);
        }
        int row = -1;
        ASSERT_EQ(VR_add_con(vc, &row), 0);
        ASSERT_EQ(VR_set_con_lobnd(vc, row, 7.5), 0);
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(VR_add_con_linear_term(vc, row, j, 1.0), 0);
        }
        if (!guarded) return;
        ASSERT_EQ(VR_add_con(vc, &row), 0);
        ASSERT_EQ(VR_set_con_lobnd(vc, row, 1.0), 0);
        for (int j = 0; j < 2; ++j) {
            ASSERT_EQ(VR_add_con_linear_term(vc, row, j, 1.0), 0);
        }
    }
};

struct Options {
    int lns = 0;
    int feaspump = VR_MIP_HEUR_FEASPUMP_OFF;
    int threads = 1;
};

void setOptions(VR_context *vc, const Options &o)
{
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, o.threads), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_LNS, o.lns), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_FEASPUMP, o.feaspump), 0);
}

SolveRun solveMilp(const Milp &m, const std::vector<double> &start, const Options &o)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    m.load(vc);
    setOptions(vc, o);
    EXPECT_EQ(VR_set_mip_var_primal_init_values_all(vc, start.data()), 0);
    SolveRun r = solveWithChart(vc, out);
    VR_free(&vc);
    return r;
}

SolveRun solveMinlp(const vrtest::MinlpFixture &f, const std::vector<double> &start, const Options &o)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    vrtest::NlpBinding b;
    EXPECT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    setOptions(vc, o);
    EXPECT_EQ(VR_set_mip_var_primal_init_values_all(vc, start.data()), 0);
    SolveRun r = solveWithChart(vc, out);
    VR_free(&vc);
    return r;
}

// The children of the repair task in the chart, in order.
std::vector<std::string> repairChildren(const SolveRun &r)
{
    std::vector<std::string> children;
    for (const GanttRow &g : r.gantt)
        if (g.task.rfind("repair_", 0) == 0) children.push_back(g.task);
    return children;
}

TEST(RepairInTheTree, AStartThatCanBeRepairedStartsTheImprovementSearches)
{
    struct Case {
        const char *what;
        int lns;
        std::vector<std::string> children;
    };
    const Case cases[] = {
        {"searches off", 0, {}},
        {"RENS and RINS only", 3, {}},
        {"local branching", 4, {"repair_localbranching"}},
        {"local branching and mutation", 12, {"repair_localbranching", "repair_mutation"}},
    };
    const Milp milp;
    const double optimum = milp.optimum();
    EXPECT_EQ(optimum, 16.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SolveRun r = solveMilp(milp, {1.4, 2.6, 0.0}, {c.lns});
        ASSERT_EQ(r.rc, 0) << r.text;
        EXPECT_NE(r.text.find("The primal point provided for the MIP is not feasible.\nVorano will try to repair it."),
                  std::string::npos);
        const GanttRow *repair = findRow(r.gantt, "repair");
        ASSERT_NE(repair, nullptr) << r.text;
        EXPECT_NEAR(solutionValue(repair->extra), 26.5, 1e-5);
        EXPECT_EQ(repair->extra.find("RESTART_ID"), std::string::npos);
        EXPECT_NE(repair->extra.find("\"NAME\": \"REPAIR\""), std::string::npos);
        EXPECT_EQ(repairChildren(r), c.children);
        EXPECT_NEAR(r.objective, optimum, 1e-6);
        EXPECT_LE(milp.violation(r.x), 1e-6);
    }
}

TEST(RepairInTheTree, AStartThatCannotBeRepairedStartsThePumpAndLocalBranching)
{
    struct Case {
        const char *what;
        int lns, feaspump;
        std::vector<std::string> children;
    };
    const Case cases[] = {
        {"nothing on", 0, VR_MIP_HEUR_FEASPUMP_OFF, {}},
        {"the pump", 0, VR_MIP_HEUR_FEASPUMP_ON, {"repair_feaspump"}},
        {"local branching", 4, VR_MIP_HEUR_FEASPUMP_OFF, {"repair_localbranching"}},
        {"both", 12, VR_MIP_HEUR_FEASPUMP_ON, {"repair_feaspump", "repair_localbranching"}},
    };
    Milp milp;
    milp.guarded = true;
    const double optimum = milp.optimum();
    EXPECT_EQ(optimum, 16.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SolveRun r = solveMilp(milp, {0.2, 0.2, 7.1}, {c.lns, c.feaspump});
        ASSERT_EQ(r.rc, 0) << r.text;
        const GanttRow *repair = findRow(r.gantt, "repair");
        ASSERT_NE(repair, nullptr);
        EXPECT_EQ(solutionValue(repair->extra), kInf);  // nothing repaired
        std::vector<std::string> children = repairChildren(r);
        std::sort(children.begin(), children.end());
        std::vector<std::string> expected = c.children;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(children, expected);
        if (const GanttRow *pump = findRow(r.gantt, "repair_feaspump")) {
            EXPECT_NE(pump->extra.find("FEASIBILITY_PUMP"), std::string::npos);
        }
        EXPECT_NEAR(r.objective, optimum, 1e-6);
        EXPECT_LE(milp.violation(r.x), 1e-6);
    }
}

// Every incumbent the search stores, as the MIP node callback sees it at
// each time stamp, judged by the model's own rows and bounds.
struct IncumbentCheck {
    const Milp *milp = nullptr;
    int seen = 0;
    double worst = 0.0;
};

int checkIncumbent(VR_context *vc, const double *, const double *, void *user)
{
    auto *c = static_cast<IncumbentCheck *>(user);
    if (vc->have_incumbent == 0 || vc->incumbent_x == nullptr) return 0;
    c->seen += 1;
    c->worst = std::max(c->worst, c->milp->violation(std::vector<double>(vc->incumbent_x, vc->incumbent_x + 3)));
    return 0;
}

TEST(RepairInTheTree, AStartOutsideTheBoundsOrFarOffFallsBackAndTheSearchGoesOn)
{
    // Rounding keeps a value outside its bounds outside them, so the fixed
    // solve, with those bounds, may well succeed: its point is still not
    // feasible for the user's problem, and the repair counts as failed.
    const Milp milp;
    const std::vector<std::vector<double>> starts = {{1.4, 25.0, 0.0}, {-3.7, 2.0, 0.0}, {1e6, 2.0, 0.0}};
    for (const std::vector<double> &start : starts) {
        SCOPED_TRACE(start[0]);
        vrtest::Captured out;
        VR_context *vc = vrtest::newCapturedInstance(&out);
        milp.load(vc);
        setOptions(vc, {4, VR_MIP_HEUR_FEASPUMP_ON});
        ASSERT_EQ(VR_set_mip_var_primal_init_values_all(vc, start.data()), 0);
        IncumbentCheck check{&milp};
        ASSERT_EQ(VR_set_mip_node_callback(vc, checkIncumbent, &check), 0);
        const SolveRun r = solveWithChart(vc, out);
        VR_free(&vc);
        ASSERT_EQ(r.rc, 0) << r.text;
        const GanttRow *repair = findRow(r.gantt, "repair");
        ASSERT_NE(repair, nullptr);
        EXPECT_EQ(solutionValue(repair->extra), kInf);
        std::vector<std::string> children = repairChildren(r);
        std::sort(children.begin(), children.end());
        EXPECT_EQ(children, (std::vector<std::string>{"repair_feaspump", "repair_localbranching"}));
        EXPECT_GT(check.seen, 0);
        EXPECT_LE(check.worst, 1e-6);
        EXPECT_NEAR(r.objective, milp.optimum(), 1e-6);
        EXPECT_LE(milp.violation(r.x), 1e-6);
    }
}

TEST(RepairInTheTree, TheSameOnAMinlp)
{
    // synthes1: y3 + y4 <= 1 among its rows. The start y = (0.6, 0.4, 0.2)
    // rounds to (1, 0, 0), whose continuous remainder is feasible (x = 0);
    // y = (0.6, 0.6, 0) rounds to (1, 1, 0), which breaks that row.
    const vrtest::MinlpFixture &f = vrtest::minlpFixture("synthes1");
    struct Case {
        const char *what;
        std::vector<double> start;
        int lns, feaspump;
        bool repaired;
        std::vector<std::string> children;
    };
    const Case cases[] = {
        {"repaired",
         {0, 0, 0, 0.6, 0.4, 0.2},
         12,
         VR_MIP_HEUR_FEASPUMP_ON,
         true,
         {"repair_localbranching", "repair_mutation"}},
        {"not repaired",
         {0, 0, 0, 0.6, 0.6, 0.0},
         4,
         VR_MIP_HEUR_FEASPUMP_ON,
         false,
         {"repair_feaspump", "repair_localbranching"}},
        {"not repaired, nothing on", {0, 0, 0, 0.6, 0.6, 0.0}, 0, VR_MIP_HEUR_FEASPUMP_OFF, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SolveRun r = solveMinlp(f, c.start, {c.lns, c.feaspump});
        ASSERT_EQ(r.rc, 0) << r.text;
        const GanttRow *repair = findRow(r.gantt, "repair");
        ASSERT_NE(repair, nullptr);
        EXPECT_EQ(std::isfinite(solutionValue(repair->extra)), c.repaired) << repair->extra;
        std::vector<std::string> children = repairChildren(r);
        std::sort(children.begin(), children.end());
        EXPECT_EQ(children, c.children);
        EXPECT_NEAR(r.objective, f.p.fStar, 1e-5);
        const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, r.x);
        EXPECT_LE(check.violation, 1e-6);
        EXPECT_LE(check.integrality, 1e-6);
    }
}

// ---- what the tasks find ---------------------------------------------------

// Points found by the recorded tasks, by tag. The sub-MIPs of RENS and
// RINS search with the same table and record theirs too: they only narrow
// bounds, so their points must be feasible for the user's problem as well.
struct Found {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::vector<double>>> points;
    void add(const vorano::VoranoTask &task)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &s : task.get_dynamic_data().solutions) points.emplace_back(s->tag, s->x);
    }
};

template <class Task>
class Recorded : public Task {
public:
    template <class... Args>
    explicit Recorded(Found *found, Args &&...args) : Task(std::forward<Args>(args)...), found_(found)
    {
    }
    void run_heuristic() override
    {
        Task::run_heuristic();
        found_->add(*this);
    }

private:
    Found *found_;
};

// The library's tasks, RENS and RINS recorded; the repair entry makes the
// task `first` names around the user's start instead of a repair, which
// puts local branching and mutation at the start of the search.
vorano::TaskMakers recordingMakers(Found *found, const std::string &first)
{
    vorano::TaskMakers m = vorano::built_task_makers();
    m.rens_task = [found](const vorano::VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                          long long round, VR_context *sub) -> vorano::TaskMakers::TaskPointer {
        return std::make_unique<Recorded<vorano::RensTask>>(found, father, node, round, sub);
    };
    m.rins_task = [found](const vorano::VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                          long long round, VR_context *sub, const double *x) -> vorano::TaskMakers::TaskPointer {
        return std::make_unique<Recorded<vorano::RinsTask>>(found, father, node, round, sub, x);
    };
    m.repair_task = [found, first](const vorano::VoranoTask &father,
                                   const double *x) -> vorano::TaskMakers::TaskPointer {
        if (first == "lb") return std::make_unique<Recorded<vorano::LocalBranchingTask>>(found, father, nullptr, 0, x);
        auto solution = vorano::evaluate_point(father.get_machine_data(), x, "T");
        return std::make_unique<Recorded<vorano::MutationTask>>(found, father, solution);
    };
    return m;
}

TEST(NeighbourhoodSearchesInTheTree, EveryPointTheyFindIsFeasibleForTheUsersProblem)
{
    // knapsack (binaries), a general-integer maximisation, a MINLP with
    // continuous variables: RENS and RINS at the nodes, local branching or
    // mutation around a start that is fractional in its last variable
    // only, whose rounding (ties to even) is feasible: (1, 0, 1, 1, 0),
    // (2, 2, 0) and y = (1, 0, 0), so every mutation of it has a feasible
    // completion.
    struct Case {
        const char *fixture;
        std::vector<double> start;
        const char *first;
    };
    const Case cases[] = {
        {"milp_knapsack", {1, 0, 1, 1, 0.5}, "lb"}, {"milp_knapsack", {1, 0, 1, 1, 0.5}, "mutation"},
        {"milp_max_general", {2, 2, 0.5}, "lb"},    {"milp_max_general", {2, 2, 0.5}, "mutation"},
        {"synthes1", {0, 0, 0, 1, 0, 0.4}, "lb"},   {"synthes1", {0, 0, 0, 1, 0, 0.4}, "mutation"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.first);
        const vrtest::MinlpFixture &f = vrtest::minlpFixture(c.fixture);
        Found found;
        vorano::ScopedTaskMakers scope(recordingMakers(&found, c.first));
        vrtest::Captured out;
        VR_context *vc = vrtest::newCapturedInstance(&out);
        vrtest::NlpBinding b;
        ASSERT_EQ(vrtest::loadMinlp(vc, b, f), 0);
        setOptions(vc, {15, VR_MIP_HEUR_FEASPUMP_OFF, 2});
        ASSERT_EQ(VR_set_mip_var_primal_init_values_all(vc, c.start.data()), 0);
        const int rc = VR_solve(vc);
        ASSERT_EQ(rc, 0) << out.text;
        double objective = NAN;
        VR_get_obj_value(vc, &objective);
        EXPECT_NEAR(objective, f.p.fStar, 1e-5);
        VR_free(&vc);
        for (const auto &[tag, x] : found.points) {
            SCOPED_TRACE(tag);
            const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, x);
            EXPECT_LE(check.violation, 1e-6);
            EXPECT_LE(check.integrality, 1e-6);
            // The task's own objective is the model's at the point.
            EXPECT_TRUE(std::isfinite(check.objective));
        }
        bool from_start = false;
        for (const auto &p : found.points) from_start = from_start || p.first == "LB" || p.first == "MUT";
        EXPECT_TRUE(from_start) << "the search around the start found nothing";
    }
}

TEST(NeighbourhoodSearchesInTheTree, ResultsAndTheChartRepeatExactly)
{
    const Milp milp;
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        const Options o{15, VR_MIP_HEUR_FEASPUMP_ON, threads};
        const SolveRun first = solveMilp(milp, {1.4, 2.6, 0.0}, o);
        ASSERT_EQ(first.rc, 0) << first.text;
        EXPECT_NE(findRow(first.gantt, "repair_localbranching"), nullptr);
        for (int repeat = 1; repeat < 10; ++repeat) {
            const SolveRun again = solveMilp(milp, {1.4, 2.6, 0.0}, o);
            ASSERT_TRUE(again == first) << "repeat " << repeat;
        }
    }
}

// ---- a RENS task replaced while it waits -----------------------------------

TEST(NeighbourhoodSearchesInTheTree, AWaitingRensTaskReplacedByANewerOneNeverRuns)
{
    // The scripted root adds two RENS tasks in a row; the task manager keeps
    // the newer in its single slot and destroys the older unrun.
    vrtest::Captured out;
    VR_context *vc = bnbtest::buildProgram(&out);
    vc->opt.mip_restart = VR_MIP_RESTART_OFF;
    vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_OFF;
    vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_OFF;
    vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
    VR_context *relaxation = vrtest::newCapturedInstance(&out);
    ASSERT_EQ(VR_add_vars(relaxation, 2, nullptr), 0);
    relaxation->app_x[0] = 1.0;
    relaxation->app_x[1] = 0.0;
    bnbtest::Script script;
    script.depth = 1;
    script.root_bound = -1e10;
    script.priority = {1.0, 0.0};
    std::vector<long long> ran;
    std::mutex mutex;
    struct CountedRens : vorano::RensTask {
        CountedRens(const vorano::VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                    VR_context *sub, long long id, std::vector<long long> *ran, std::mutex *mutex)
            : RensTask(father, node, -1, sub), id_(id), ran_(ran), mutex_(mutex)
        {
        }
        void run_heuristic() override
        {
            {
                std::lock_guard<std::mutex> lock(*mutex_);
                ran_->push_back(id_);
            }
            RensTask::run_heuristic();
        }
        long long id_;
        std::vector<long long> *ran_;
        std::mutex *mutex_;
    };
    // Only the outermost root starts them: the RENS sub-MIP's own search
    // runs the same scripted table.
    std::atomic<int> started{0};
    const std::function<void(vorano::VoranoTask &)> start = [&](vorano::VoranoTask &root) {
        if (started++ > 0) return;
        root.add_task(std::make_unique<CountedRens>(root, root.get_abstract_node(), relaxation, 1, &ran, &mutex));
        root.add_task(std::make_unique<CountedRens>(root, root.get_abstract_node(), relaxation, 2, &ran, &mutex));
    };
    struct StartingRoot : bnbtest::ScriptedNodeTask {
        StartingRoot(const vorano::VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node, long long round,
                     const bnbtest::Script &script, const std::function<void(vorano::VoranoTask &)> *start)
            : ScriptedNodeTask(father, std::move(node), round, script), start_(start)
        {
        }
        void run() override
        {
            if (get_node()->father == nullptr) (*start_)(*this);
            ScriptedNodeTask::run();
        }
        const std::function<void(vorano::VoranoTask &)> *start_;
    };
    vorano::TaskMakers makers;
    makers.node_task = [&](const vorano::VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                           long long round, const double *, long long) -> vorano::TaskMakers::TaskPointer {
        return std::make_unique<StartingRoot>(father, node, round, script, &start);
    };
    const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, 1);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ran, (std::vector<long long>{2}));
    EXPECT_EQ(r.statistics[vorano::kHeuristicRens].calls, 1);
    long long rows = 0;
    for (const auto &g : r.gantt) rows += g.task.size() >= 5 && g.task.compare(g.task.size() - 5, 5, "_rens") == 0;
    EXPECT_EQ(rows, 1);
    VR_free(&relaxation);
    VR_free(&vc);
}

}  // namespace
