// The MPEC and MISQP tasks in a scripted search: the MISQP task of the
// initial task and an MPEC task started at the scripted root, with their
// ids, priorities, Gantt text, statistics, JSON records and solutions,
// checked against the programs' optima found by enumeration.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bnb/heur_subsolve.h"
#include "bnb_fixture.h"
#include "heur_fixture.h"

namespace {

const vorano::MachineGlobalData::GanttTask *row(const bnbtest::HeuristicRun &r, const std::string &suffix)
{
    for (const auto &g : r.gantt)
        if (g.task.size() >= suffix.size() && g.task.compare(g.task.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &g;
    return nullptr;
}

std::string printed(cJSON *item)
{
    char *text = cJSON_PrintUnformatted(item);
    std::string s = text != nullptr ? text : "";
    cJSON_free(text);
    return s;
}

class SubsolveTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script.depth = 2;
        script.root_bound = -1e10;
        script.priority = {1.0, 0.0};
    }
    void TearDown() override
    {
        VR_free(&vc);
        VR_free(&relaxation);
    }
    void quiet()
    {
        vc->opt.mip_restart = VR_MIP_RESTART_OFF;
        vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_OFF;
        vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_OFF;
        vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    VR_context *relaxation = nullptr;
    bnbtest::Script script;
};

TEST_F(SubsolveTaskTest, TheMisqpTaskOfTheInitialTaskFindsTheOptimum)
{
    // Minimise x0 + 2 x1 over integers in [0, 3] with x0 + x1 >= 1: by
    // enumeration the optimum is (1, 0) with objective 1.
    vc = bnbtest::buildProgram(&out);
    quiet();
    vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_ON;
    vorano::TaskMakers makers;
    makers.node_task = bnbtest::ScriptedSearch::node_task_maker(script);
    makers.misqp_task = vorano::misqp_task_maker();
    for (long long threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, threads);
        ASSERT_EQ(r.status, 0);
        const auto *g = row(r, "_misqp");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->task, "initial_misqp");
        // Its empty priority puts it before the root node task, which waits
        // in the same stamp.
        EXPECT_EQ(g->time_stamp, 1);
        // A machine of one thread targets the next stamp with every task.
        EXPECT_EQ(g->targeted_time_stamp, threads == 1 ? 2 : 3);
        ASSERT_FALSE(r.pool.empty());
        EXPECT_EQ(r.pool.front()->tag, "MISQ");
        EXPECT_EQ(r.pool.front()->x, (std::vector<double>{1, 0}));
        EXPECT_NEAR(r.pool.front()->objective, 1.0, 1e-9);
        EXPECT_EQ(g->extra, "{\"RESTART_ID\": -1, \"SOLUTION_VALUE\": \"" + std::to_string(r.pool.front()->objective) +
                                "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"MISQP\"}");
        EXPECT_EQ(r.statistics[vorano::kHeuristicMisqp].calls, 1);
        EXPECT_EQ(r.statistics[vorano::kHeuristicMisqp].successes, 1);
        // MISQP writes no JSON record; the MPEC array stays empty.
        EXPECT_EQ(printed(bnbtest::heuristicsArray(vc, "MPEC")), "[]");
    }
}

// A lazy-constraint callback that asks for x0 >= 2 whenever x0 is below it,
// counting its calls.
int requireTwo(VR_context *sub, const double *x, const double *, void *user)
{
    ++*static_cast<int *>(user);
    if (x[0] >= 2 - 1e-6) return 0;
    int i = -1;
    if (VR_add_con(sub, &i) != 0 || VR_set_con_lobnd(sub, i, 2.0) != 0 || VR_add_con_linear_term(sub, i, 0, 1.0) != 0)
        return -1;
    return 0;
}

TEST_F(SubsolveTaskTest, ASubInstanceIsRebuiltUntilTheLazyConstraintsHold)
{
    // With x0 >= 2 added lazily the optimum of the program moves from
    // (1, 0) to (2, 0), objective 2: the first sub-solve's point is refused,
    // the sub-instance is rebuilt with the row and solved again, and the
    // second point stands.
    vc = bnbtest::buildProgram(&out);
    quiet();
    vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_ON;
    int calls = 0;
    ASSERT_EQ(VR_set_mip_lazyconstraints_callback(vc, requireTwo, &calls), 0);
    vorano::TaskMakers makers;
    makers.node_task = bnbtest::ScriptedSearch::node_task_maker(script);
    makers.misqp_task = vorano::misqp_task_maker();
    const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, 1);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(calls, 2);
    ASSERT_FALSE(r.pool.empty());
    EXPECT_EQ(r.pool.front()->tag, "MISQ");
    EXPECT_EQ(r.pool.front()->x, (std::vector<double>{2, 0}));
    EXPECT_EQ(r.statistics[vorano::kHeuristicMisqp].calls, 1);
}

TEST_F(SubsolveTaskTest, AnMpecTaskAtTheRootSolvesTheComplementarityForm)
{
    // Binaries x0, x1, x2 minimising x0 + x1 + x2 with x0 + x1 >= 1 and
    // x1 + x2 >= 1: by enumeration the feasible points are (0,1,0) with 1,
    // (1,1,0), (0,1,1), (1,0,1) with 2 and (1,1,1) with 3.
    vc = vrtest::newCapturedInstance(&out);
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    for (int j = 0; j < 3; ++j) {
        ASSERT_EQ(VR_set_var_type(vc, j, 2), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, j, 1.0), 0);
    }
    ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(VR_set_con_lobnd(vc, i, 1.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, i, i, 1.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, i, i + 1, 1.0), 0);
    }
    ASSERT_EQ(VR_update(vc), 0);
    vc->no_init_x = 1;
    quiet();
    // The root relaxation's point, as the node's solved instance holds it.
    relaxation = vrtest::newCapturedInstance(&out);
    ASSERT_EQ(VR_add_vars(relaxation, 3, nullptr), 0);
    for (int j = 0; j < 3; ++j) relaxation->app_x[j] = 0.5;

    const bnbtest::RootStart mpec = [&](vorano::VoranoTask &root) -> std::unique_ptr<vorano::VoranoTask> {
        return std::make_unique<vorano::MpecTask>(root, root.get_abstract_node(), -1, relaxation);
    };
    vorano::TaskMakers makers;
    makers.node_task = bnbtest::rootStarterMaker(script, mpec);
    for (long long threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, threads);
        ASSERT_EQ(r.status, 0);
        const auto *g = row(r, "_mpec");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->targeted_time_stamp, g->time_stamp + (threads == 1 ? 1 : 2));
        EXPECT_EQ(r.statistics[vorano::kHeuristicMpec].calls, 1);

        cJSON *array = bnbtest::heuristicsArray(vc, "MPEC");
        ASSERT_EQ(cJSON_GetArraySize(array), 1);
        cJSON *record = cJSON_GetArrayItem(array, 0);
        EXPECT_EQ(std::string(cJSON_GetObjectItem(record, "Name")->valuestring), g->task);
        EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItem(record, "Time")));
        cJSON_DeleteItemFromObject(record, "Time");
        const bool found = !r.pool.empty();
        EXPECT_EQ(printed(record),
                  "{\"Name\":\"" + g->task + "\",\"HasImprovedBestSolution\":" + (found ? "1" : "0") + "}");
        EXPECT_EQ(r.statistics[vorano::kHeuristicMpec].successes, found ? 1 : 0);
        const double value = found ? r.pool.front()->objective : std::numeric_limits<double>::infinity();
        EXPECT_EQ(g->extra, "{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"" + std::to_string(value) +
                                "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"MPEC\"}");
        if (found) {
            const std::vector<double> &x = r.pool.front()->x;
            EXPECT_EQ(r.pool.front()->tag, "MPEC");
            for (double v : x) EXPECT_NEAR(v, std::round(v), 1e-6);
            EXPECT_GE(x[0] + x[1], 1 - 1e-6);
            EXPECT_GE(x[1] + x[2], 1 - 1e-6);
        }
    }
}

}  // namespace
