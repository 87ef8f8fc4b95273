// Reliability (mip_branchrule 2) and full strong branching (3) in both
// trees where they choose from the root on: the only tree of a search
// without restarts (mip_restart 0), and the tree after a restart. The
// search restarts when the tree before it grows past a hundred open nodes,
// more than the small fixture models ever open, so here the node tasks of
// the tree before the restart ask for it at once (a node-task maker of the
// constructor table, bnb/task_makers.h): the tree-0 root is solved and
// branched most fractionally, its children are dropped, and the search
// goes on in tree 1. Every fixture model must then end as its known
// optimum says (published MINLPLib values, hand-worked optima checked by
// enumeration, linear models confirmed by Cbc: minlp_fixtures.h) with the
// code and EXIT text of the search without restarts; and the Gantt file
// of a measured search lists its evaluation and decision tasks by their
// ids with their targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "bnb/node_task.h"
#include "bnb/node_task_data.h"
#include "bnb/task_makers.h"
#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "common/temp_dir.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::MinlpFixture;

constexpr double kTol = 1e-5;

// A node task of the tree before a restart that asks for the restart as
// soon as it publishes.
class RestartingNodeTask : public vorano::NodeTask {
public:
    using vorano::NodeTask::NodeTask;
    std::unique_ptr<treesearch::TaskDynamicData> new_dynamic_data() override
    {
        std::unique_ptr<treesearch::TaskDynamicData> data = vorano::NodeTask::new_dynamic_data();
        if (get_task_info().restart_id == 0) static_cast<vorano::NodeTaskDynamicData &>(*data).restart_requested = true;
        return data;
    }
};

vorano::TaskMakers restartingMakers()
{
    vorano::TaskMakers makers = vorano::registered_task_makers();
    makers.node_task = [](const vorano::VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                          long long round, const double *x, long long attempt) -> vorano::TaskMakers::TaskPointer {
        return std::make_unique<RestartingNodeTask>(father, node, round, x, attempt);
    };
    return makers;
}

enum class Tree { OnlyTree, AfterRestart };

const char *nameOf(Tree tree) { return tree == Tree::OnlyTree ? "mip_restart 0" : "forced restart"; }

struct IntOption {
    int id;
    int value;
};

struct Outcome {
    int rc = 0;
    int convexity = 0;
    double objective = NAN;
    std::vector<double> x;
    std::string text;
};

struct SolveSetup {
    bool linear = false;
    std::vector<IntOption> options;
    const std::vector<double> *start = nullptr;  // a start point for the integer model
    double maxTimeReal = 0.0;                    // mip_maxtime_real when positive
};

Outcome solve(const MinlpFixture &f, int rule, Tree tree, const SolveSetup &setup = {})
{
    std::unique_ptr<vorano::ScopedTaskMakers> scope;
    if (tree == Tree::AfterRestart) scope = std::make_unique<vorano::ScopedTaskMakers>(restartingMakers());
    vrtest::Captured sink;
    VR_context *vc = vrtest::newCapturedInstance(&sink);
    vrtest::NlpBinding b;
    EXPECT_EQ(setup.linear ? vrtest::loadMilp(vc, f) : vrtest::loadMinlp(vc, b, f), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, rule), 0);
    EXPECT_EQ(
        VR_set_int_param(vc, VR_PARAM_MIP_RESTART, tree == Tree::OnlyTree ? VR_MIP_RESTART_OFF : VR_MIP_RESTART_ON), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 1), 0);
    for (const IntOption &o : setup.options) EXPECT_EQ(VR_set_int_param(vc, o.id, o.value), 0);
    if (setup.start != nullptr) {
        EXPECT_EQ(VR_set_mip_var_primal_init_values_all(vc, setup.start->data()), 0);
    }
    if (setup.maxTimeReal > 0.0) {
        EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_MAXTIMEREAL, setup.maxTimeReal), 0);
    }
    Outcome out;
    out.rc = VR_solve(vc);
    out.x.assign(static_cast<size_t>(f.p.n), NAN);
    int status = 0;
    EXPECT_EQ(VR_get_solution(vc, &status, &out.objective, out.x.data(), nullptr), 0);
    out.convexity = vc->convexity;
    out.text = sink.text;
    VR_free(&vc);
    return out;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The EXIT line of the text, newline included; empty without one.
std::string exitLine(const std::string &text)
{
    const size_t at = text.find("EXIT: ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) + 1 - at);
}

// The count after a line's head in the final block; -1 when the line is
// missing.
long long printedCount(const std::string &text, const std::string &head)
{
    const size_t at = text.find(head);
    return at == std::string::npos ? -1 : std::strtoll(text.c_str() + at + head.size(), nullptr, 10);
}

const char kEvaluationsLine[] = "# of strong branching evaluations   =  ";
const char kRestartsLine[] = "# of restarts                       =  ";

bool betterThan(const MinlpFixture &f, double a, double b)
{
    return f.maximize ? a > b + kTol * std::max(1.0, std::fabs(b)) : a < b - kTol * std::max(1.0, std::fabs(b));
}

// What the known optimum of the fixture says about a finished search:
// the code, the EXIT line of the convexity the search determined, the
// objective and the point.
void expectKnownEnd(const MinlpFixture &f, const Outcome &run)
{
    if (f.integerInfeasible()) {
        EXPECT_EQ(run.rc, VR_RC_INFEASIBLE) << run.text;
        EXPECT_EQ(exitLine(run.text), run.convexity == 1
                                          ? "EXIT: Problem appears to be infeasible.\n"
                                          : "EXIT: Problem appears to be infeasible (assuming convexity).\n")
            << run.text;
        return;
    }
    const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, run.x);
    EXPECT_LE(check.violation, 1e-6);
    EXPECT_LE(check.integrality, 1e-6);
    if (f.convex) {
        EXPECT_EQ(run.rc, 0) << run.text;
        EXPECT_NEAR(run.objective, f.p.fStar, kTol * std::max(1.0, std::fabs(f.p.fStar)));
        EXPECT_EQ(exitLine(run.text), run.convexity == 1 ? "EXIT: Optimal solution found.\n"
                                                         : "EXIT: Optimal solution found (assuming convexity).\n")
            << run.text;
    } else {
        EXPECT_EQ(run.rc, 0) << run.text;
        EXPECT_FALSE(betterThan(f, run.objective, f.p.fStar)) << run.objective << " vs " << f.p.fStar;
        EXPECT_NE(exitLine(run.text), "EXIT: Optimal solution found.\n") << run.text;
    }
}

class BothTrees : public ::testing::TestWithParam<int> {};

TEST_P(BothTrees, FixturesEndAsTheirKnownOptimaSayWithAndWithoutARestart)
{
    const int rule = GetParam();
    std::vector<std::pair<const MinlpFixture *, bool>> all;
    for (const MinlpFixture &f : vrtest::minlpFixtures()) all.emplace_back(&f, false);
    for (const MinlpFixture &f : vrtest::milpFixtures()) all.emplace_back(&f, true);
    long long evaluationsAfterRestart = 0;
    for (const auto &[fp, linear] : all) {
        const MinlpFixture &f = *fp;
        SCOPED_TRACE(f.p.name);
        SolveSetup setup;
        setup.linear = linear;
        const Outcome only = solve(f, rule, Tree::OnlyTree, setup);
        const Outcome restarted = solve(f, rule, Tree::AfterRestart, setup);
        for (const Outcome *run : {&only, &restarted}) {
            SCOPED_TRACE(run == &only ? nameOf(Tree::OnlyTree) : nameOf(Tree::AfterRestart));
            expectKnownEnd(f, *run);
            EXPECT_GE(printedCount(run->text, kEvaluationsLine), 0) << run->text;
        }
        EXPECT_EQ(printedCount(only.text, kRestartsLine), 0) << only.text;
        EXPECT_EQ(printedCount(restarted.text, kRestartsLine), 1) << restarted.text;
        evaluationsAfterRestart += std::max(printedCount(restarted.text, kEvaluationsLine), 0LL);
        // The same verdict in both trees.
        EXPECT_EQ(restarted.rc, only.rc);
        EXPECT_EQ(exitLine(restarted.text), exitLine(only.text));
        if (f.convex && !f.integerInfeasible()) {
            EXPECT_NEAR(restarted.objective, only.objective, kTol * std::max(1.0, std::fabs(f.p.fStar)));
        }
    }
    // The rule measured candidates in the tree after the restart.
    EXPECT_GT(evaluationsAfterRestart, 0);
}

// The limits end with the code and text of whether a feasible point is
// known, in both trees. nvs03's root relaxation is fractional, so one node
// proves nothing; (3, 1) is feasible, objective 26 above the optimum 16.
// Without a start, the rounding step and the heuristics are off (they find
// a point of their own at the root).
TEST_P(BothTrees, LimitsEndWithTheCodeAndTextOfTheKnownPoint)
{
    const int rule = GetParam();
    const MinlpFixture &f = vrtest::minlpFixture("nvs03");
    ASSERT_TRUE(f.p.f);
    const std::vector<double> start = {3, 1};
    ASSERT_LE(vrtest::checkMinlpPoint(f, start).violation, 0.0);
    const std::vector<IntOption> alone = {{VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NONE},
                                          {VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_OFF},
                                          {VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_OFF},
                                          {VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_OFF}};
    std::vector<IntOption> nodeLimitAlone = alone;
    nodeLimitAlone.push_back({VR_PARAM_MIP_MAXNODES, 1});
    const struct {
        const char *what;
        SolveSetup setup;
        int code;
        const char *exit;
    } cases[] = {
        {"node limit, no start",
         {false, nodeLimitAlone, nullptr, 0.0},
         VR_RC_MIP_NODE_LIMIT_INFEAS,
         "EXIT: Node limit reached. No integer feasible point found.\n"},
        {"node limit, feasible start",
         {false, {{VR_PARAM_MIP_MAXNODES, 1}}, &start, 0.0},
         VR_RC_MIP_NODE_LIMIT_FEAS,
         "EXIT: Node limit reached. Integer feasible point found.\n"},
        {"time limit, no start",
         {false, alone, nullptr, 1e-6},
         VR_RC_TIME_LIMIT_INFEAS,
         "EXIT: Time limit reached. No integer feasible point found.\n"},
        {"time limit, feasible start",
         {false, {}, &start, 1e-6},
         VR_RC_TIME_LIMIT_FEAS,
         "EXIT: Time limit reached. Integer feasible point found.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const Tree tree : {Tree::OnlyTree, Tree::AfterRestart}) {
            SCOPED_TRACE(nameOf(tree));
            const Outcome run = solve(f, rule, tree, c.setup);
            EXPECT_EQ(run.rc, c.code) << run.text;
            EXPECT_EQ(exitLine(run.text), c.exit) << run.text;
            if (c.setup.start != nullptr) {
                // The best point known is at least as good as the start.
                EXPECT_LE(vrtest::checkMinlpPoint(f, run.x).violation, 1e-6);
                EXPECT_FALSE(betterThan(f, f.p.f(start.data()), run.objective)) << run.text;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, BothTrees, ::testing::Values(VR_MIP_BRANCH_PSEUDOCOST, VR_MIP_BRANCH_STRONG));

// ---- the Gantt file ------------------------------------------------------------

struct GanttRow {
    std::string task;
    long long position = -1;
    long long timeStamp = -1;
    long long target = -1;
    std::string extra;
};

// The rows of the task file; `header` receives its first line.
std::vector<GanttRow> readGantt(const std::string &path, std::string *header)
{
    std::vector<GanttRow> rows;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, *header)) return rows;
    while (std::getline(in, line)) {
        // TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA,
        // the extra text last and free to hold ';'.
        std::vector<std::string> fields;
        size_t at = 0;
        for (int k = 0; k < 9; ++k) {
            const size_t semi = line.find(';', at);
            fields.push_back(line.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
            at = semi == std::string::npos ? line.size() : semi + 1;
        }
        GanttRow row;
        row.task = fields[0];
        row.position = std::atoll(fields[1].c_str());
        row.timeStamp = std::atoll(fields[5].c_str());
        row.target = std::atoll(fields[6].c_str());
        row.extra = line.substr(at);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Full strong branching on nvs03 without restarts, at two threads, with
// the debug files on (in a folder of its own): every evaluation task is
// named <restart>_<node>_<round>_strong_branching_<variable> and every
// decision task <restart>_<node>_<round>_strong_branching, the restart
// being 1 (the only tree) and the round -1 (no cut rounds re-solve the
// node); the extra text names the kind, the restart and the variable. An
// evaluation targets at least four stamps past its start at the root and
// two elsewhere (more only when the work of its solves postpones it), a
// decision, which solves nothing, exactly one; a decision starts only once
// every evaluation of its node has published, and each node's evaluations
// name distinct variables. The evaluations counted equal the final block's line.
TEST(StrongBranchingGantt, TheFileListsEvaluationAndDecisionTasksWithTheirIdsAndTargets)
{
    const MinlpFixture &f = vrtest::minlpFixture("nvs03");
    ASSERT_TRUE(f.p.f);
    vrtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    vrtest::Captured sink;
    VR_context *vc = vrtest::newCapturedInstance(&sink);
    vrtest::NlpBinding b;
    EXPECT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_STRONG), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_RESTART, VR_MIP_RESTART_OFF), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 2), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_DEBUG, VR_MIP_DEBUG_ALL), 0);
    const int rc = VR_solve(vc);
    double objective = NAN;
    VR_get_obj_value(vc, &objective);
    VR_free(&vc);
    std::string header;
    const std::vector<GanttRow> rows = readGantt("vdbg_mip_gantt_tasks.csv", &header);
    std::filesystem::current_path(home);

    EXPECT_EQ(rc, 0) << sink.text;
    EXPECT_NEAR(objective, f.p.fStar, kTol * std::max(1.0, std::fabs(f.p.fStar)));
    EXPECT_EQ(header, "TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA");

    const std::regex evaluationId("1_(.+)_(-1)_strong_branching_([0-9]+)");
    const std::regex decisionId("1_(.+)_(-1)_strong_branching");
    const std::regex evaluationExtra(
        "\\{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"[^\"]*\", \"TYPE\": \"STRONG_BRANCHING_EVALUATION\", "
        "\"VARIABLE_ID\": ([0-9]+)\\}");
    const std::regex decisionExtra(
        "\\{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"[^\"]*\", \"TYPE\": \"STRONG_BRANCHING\"\\}");
    struct Node {
        std::vector<const GanttRow *> evaluations;
        std::vector<std::string> variables;
        const GanttRow *decision = nullptr;
    };
    std::map<std::string, Node> nodes;  // by the id shared by a node's tasks
    long long evaluations = 0;
    for (const GanttRow &row : rows) {
        std::smatch m, e;
        if (has(row.extra, "\"STRONG_BRANCHING_EVALUATION\"")) {
            SCOPED_TRACE(row.task);
            ++evaluations;
            ASSERT_TRUE(std::regex_match(row.task, m, evaluationId));
            ASSERT_TRUE(std::regex_match(row.extra, e, evaluationExtra)) << row.extra;
            EXPECT_EQ(e[1].str(), m[3].str());
            EXPECT_GE(row.target - row.timeStamp, m[1].str() == "root" ? 4 : 2);
            Node &node = nodes[row.task.substr(0, row.task.rfind('_'))];
            node.evaluations.push_back(&row);
            node.variables.push_back(m[3].str());
        } else if (has(row.extra, "\"STRONG_BRANCHING\"")) {
            SCOPED_TRACE(row.task);
            EXPECT_TRUE(std::regex_match(row.task, m, decisionId));
            EXPECT_TRUE(std::regex_match(row.extra, decisionExtra)) << row.extra;
            EXPECT_EQ(row.target - row.timeStamp, 1);
            Node &node = nodes[row.task];
            EXPECT_EQ(node.decision, nullptr) << "one decision per node";
            node.decision = &row;
        }
    }
    EXPECT_GT(evaluations, 0);
    EXPECT_EQ(evaluations, printedCount(sink.text, kEvaluationsLine)) << sink.text;
    ASSERT_TRUE(nodes.count("1_root_-1_strong_branching")) << "the root is measured";
    for (const auto &[id, node] : nodes) {
        SCOPED_TRACE(id);
        ASSERT_NE(node.decision, nullptr);
        EXPECT_FALSE(node.evaluations.empty());
        std::vector<std::string> variables = node.variables;
        std::sort(variables.begin(), variables.end());
        EXPECT_EQ(std::unique(variables.begin(), variables.end()), variables.end());
        for (const GanttRow *evaluation : node.evaluations) {
            EXPECT_GE(node.decision->timeStamp, evaluation->target);
            EXPECT_GT(node.decision->position, evaluation->position);
        }
    }
}

}  // namespace
