// The feasibility pump task at the root of a scripted search: the scripted
// root node task starts one pump with a given relaxation point, as node
// processing does, and the tests read the pump's rounded points, its
// solution, its Gantt text, statistics and JSON record.
//
// Programs (each small enough to enumerate by hand):
//   - roundable: minimise x0 + 2 x1, integers in [0, 3], x0 + x1 >= 1;
//     from (1.2, 0.1) the nearest rounding (1, 0) is feasible at once;
//   - generals: integers x, y in [0, 10] with x + y = 5 and x - y >= 1.5;
//     the feasible points are (4, 1) and (5, 0); from (2.5, 2.5) the
//     rounding (2, 2) is not, and the pump has to move.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bnb/heur_pump.h"
#include "bnb_fixture.h"
#include "heur_fixture.h"
#include "core/context.h"
#include "eval/eval.h"
#include "scripted_search.h"

namespace {

using bnbtest::MachineGlobalData;

// What the pumps of one run recorded.
struct PumpRecord {
    std::vector<std::vector<double>> history;
    long long iterations = -1;
};

// The pump, keeping its rounded points for the test once it has run.
class RecordedPump : public vorano::FeasibilityPumpTask {
public:
    RecordedPump(const vorano::VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                 long long round, const double *x, PumpRecord *record)
        : FeasibilityPumpTask(father, node, round, x), record_(record)
    {
    }
    void run() override
    {
        FeasibilityPumpTask::run();
        const auto &data = static_cast<const DynamicData &>(get_dynamic_data());
        record_->history = data.history;
        record_->iterations = data.number_of_iterations;
    }

private:
    PumpRecord *record_;
};

// A pump that, instead of pumping, solves one continuous subproblem for a
// given rounded point and keeps its objective and point.
struct ContinuousRecord {
    std::vector<double> point;  // the rounded point asked for
    int return_code = 1;
    double objective = -1.0;
    std::vector<double> x;
};

class ContinuousProbe : public vorano::FeasibilityPumpTask {
public:
    ContinuousProbe(const vorano::VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                    long long round, const double *x, ContinuousRecord *record)
        : FeasibilityPumpTask(father, node, round, x), record_(record)
    {
    }
    void run() override
    {
        EvalWrapperType wrapper{};
        vorano::SubInstance sub = build_continuous_context(get_dynamic_data(), record_->point, &wrapper);
        record_->return_code = VR_solve(sub.get());
        VR_get_obj_value(sub.get(), &record_->objective);
        record_->x.assign(sub->app_x, sub->app_x + get_machine_data().vc->num_vars);
        release(sub);
    }

private:
    ContinuousRecord *record_;
};

struct PumpRun {
    int status = -1;
    PumpRecord pump;
    std::string extra;
    std::string task;
    vorano::HeuristicInfo statistics;
    std::vector<std::shared_ptr<vorano::Solution>> pool;
    std::string json;  // the FeasibilityPump array, printed without the times
};

class PumpTaskTest : public ::testing::Test {
protected:
    void TearDown() override { VR_free(&vc); }

    // Integer variables with bounds, linear rows, a linear objective.
    struct Row {
        double lo, up;
        std::vector<std::pair<int, double>> terms;
    };
    void build(const std::vector<std::pair<double, double>> &bounds, const std::vector<Row> &rows,
               const std::vector<double> &objective, int goal = VR_OBJGOAL_MINIMIZE)
    {
        vc = vrtest::newCapturedInstance(&out);
        const int n = static_cast<int>(bounds.size());
        ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, bounds[static_cast<size_t>(j)].first), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, bounds[static_cast<size_t>(j)].second), 0);
            ASSERT_EQ(VR_set_var_type(vc, j, bnbtest::kInteger), 0);
            ASSERT_EQ(VR_add_obj_linear_term(vc, j, objective[static_cast<size_t>(j)]), 0);
        }
        for (const Row &r : rows) {
            int i = -1;
            ASSERT_EQ(VR_add_con(vc, &i), 0);
            ASSERT_EQ(VR_set_con_lobnd(vc, i, r.lo), 0);
            ASSERT_EQ(VR_set_con_upbnd(vc, i, r.up), 0);
            for (const auto &[j, a] : r.terms) ASSERT_EQ(VR_add_con_linear_term(vc, i, j, a), 0);
        }
        ASSERT_EQ(VR_set_obj_goal(vc, goal), 0);
        ASSERT_EQ(VR_update(vc), 0);
        vc->no_init_x = 1;
        vc->opt.mip_restart = VR_MIP_RESTART_OFF;
        vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_OFF;
        vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_OFF;
        vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
        vc->opt.outlev = VR_OUTLEV_NONE;
        // A tree that outlives the pump: two generations below the root.
        script.depth = 2;
        script.root_bound = -1e10;
        script.priority = {1.0, 0.0};
    }

    PumpRun run(const std::vector<double> &start, long long threads = 1, ContinuousRecord *probe = nullptr)
    {
        PumpRun r;
        vorano::TaskMakers makers;
        const bnbtest::RootStart pump = [&](vorano::VoranoTask &root) -> std::unique_ptr<vorano::VoranoTask> {
            // The scripted root records no cutting-plane round: the
            // heuristics take the node as it is.
            const long long round = -1;
            if (probe != nullptr)
                return std::make_unique<ContinuousProbe>(root, root.get_abstract_node(), round, start.data(), probe);
            return std::make_unique<RecordedPump>(root, root.get_abstract_node(), round, start.data(), &r.pump);
        };
        makers.node_task = bnbtest::rootStarterMaker(script, pump);
        const bnbtest::HeuristicRun h = bnbtest::runHeuristics(vc, makers, threads);
        r.status = h.status;
        for (const auto &g : h.gantt)
            if (g.task.size() > 9 && g.task.compare(g.task.size() - 9, 9, "_feaspump") == 0) {
                r.task = g.task;
                r.extra = g.extra;
            }
        r.statistics = h.statistics[vorano::kHeuristicFeasibilityPump];
        r.pool = h.pool;
        cJSON *array = bnbtest::heuristicsArray(vc, "FeasibilityPump");
        cJSON *item = nullptr;
        cJSON_ArrayForEach(item, array) cJSON_DeleteItemFromObject(item, "Time");
        char *printed = cJSON_PrintUnformatted(array);
        r.json = printed != nullptr ? printed : "";
        cJSON_free(printed);
        return r;
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    bnbtest::Script script;
};

TEST_F(PumpTaskTest, ARoundableStartEndsAfterOneFixedSolve)
{
    build({{0, 3}, {0, 3}}, {{1, 1e30, {{0, 1}, {1, 1}}}}, {1, 2});
    const PumpRun r = run({1.2, 0.1});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.pump.iterations, 0);
    EXPECT_EQ(r.pump.history, (std::vector<std::vector<double>>{{1, 0}}));
    ASSERT_EQ(r.pool.size(), 1u);
    EXPECT_EQ(r.pool[0]->tag, "FP");
    EXPECT_EQ(r.pool[0]->x, (std::vector<double>{1, 0}));
    EXPECT_NEAR(r.pool[0]->objective, 1.0, 1e-9);
    EXPECT_EQ(r.task, "0_0_feaspump");
    EXPECT_EQ(r.extra, "{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"" + std::to_string(r.pool[0]->objective) +
                           "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"FEASIBILITY_PUMP\", \"NUMBER_OF_ITERATIONS\": 0}");
    EXPECT_EQ(r.statistics.calls, 1);
    EXPECT_EQ(r.statistics.successes, 1);
    EXPECT_EQ(r.json, "[{\"Name\":\"0_0_feaspump\",\"NumberOfIterations\":0,\"HasImprovedBestSolution\":1}]");
}

TEST_F(PumpTaskTest, GeneralIntegersEnterTheDistanceAndThePumpMoves)
{
    build({{0, 10}, {0, 10}}, {{5, 5, {{0, 1}, {1, 1}}}, {1.5, 1e30, {{0, 1}, {1, -1}}}}, {1, 1});
    const PumpRun r = run({2.5, 2.5});
    ASSERT_EQ(r.status, 0);
    ASSERT_GE(r.pump.history.size(), 2u);
    EXPECT_EQ(r.pump.history[0], (std::vector<double>{2, 2}));
    EXPECT_NE(r.pump.history[1], r.pump.history[0]) << "the distance moved the continuous point";
    ASSERT_EQ(r.pool.size(), 1u);
    const std::vector<double> &x = r.pool[0]->x;
    EXPECT_TRUE(x == (std::vector<double>{4, 1}) || x == (std::vector<double>{5, 0})) << x[0] << " " << x[1];
    EXPECT_EQ(r.pump.history.back(), x);
    EXPECT_EQ(r.pump.iterations, static_cast<long long>(r.pump.history.size()) - 1);
}

TEST_F(PumpTaskTest, TheContinuousStepMinimisesTheDistanceOfEveryIntegerKind)
{
    // Integer x, y in [0, 20] and binary z with x - y in [0.9, 1.1] and
    // z <= 0.8 + y: the point of the rows nearest (L1) to the rounded point
    // (6, 6, 1) lies at distance 0.9 (x = 6.9 or y = 5.1; z = 1 costs
    // nothing there). Without the general integers in the distance it would
    // be the binary's alone, and any x, y would do.
    build({{0, 20}, {0, 20}, {0, 1}}, {{0.9, 1.1, {{0, 1}, {1, -1}}}, {-1e30, 0.8, {{2, 1}, {1, -1}}}}, {1, 1, 1});
    ASSERT_EQ(VR_set_var_type(vc, 2, 2), 0);
    ASSERT_EQ(VR_update(vc), 0);
    ContinuousRecord probe;
    probe.point = {6, 6, 1};
    const PumpRun r = run({3.5, 2.5, 0.5}, 1, &probe);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(probe.return_code, 0);
    ASSERT_EQ(probe.x.size(), 3u);
    const std::vector<double> &x = probe.x;
    EXPECT_NEAR(probe.objective, 0.9, 1e-6) << x[0] << " " << x[1] << " " << x[2];
    EXPECT_NEAR(std::fabs(x[0] - 6) + std::fabs(x[1] - 6) + (1 - x[2]), 0.9, 1e-6);
    EXPECT_GE(x[0] - x[1], 0.9 - 1e-6);
    EXPECT_LE(x[0] - x[1], 1.1 + 1e-6);
}

TEST_F(PumpTaskTest, ThePumpThatFindsNothingShowsInfinityAndCountsARun)
{
    // x + y = 5 with x - y in [0.5, 0.9]: no integer point; the rounded
    // points cycle and the pump gives up.
    for (int goal : {VR_OBJGOAL_MINIMIZE, VR_OBJGOAL_MAXIMIZE}) {
        SCOPED_TRACE(goal);
        build({{0, 10}, {0, 10}}, {{5, 5, {{0, 1}, {1, 1}}}, {0.5, 0.9, {{0, 1}, {1, -1}}}}, {1, 1}, goal);
        script.root_bound = goal == VR_OBJGOAL_MINIMIZE ? -1e10 : 1e10;
        const PumpRun r = run({2.7, 2.3});
        ASSERT_EQ(r.status, 0);
        EXPECT_TRUE(r.pool.empty());
        EXPECT_EQ(r.statistics.calls, 1);
        EXPECT_EQ(r.statistics.successes, 0);
        EXPECT_LE(r.pump.iterations, 100);
        const std::string value = goal == VR_OBJGOAL_MINIMIZE ? "inf" : "-inf";
        EXPECT_EQ(r.extra,
                  "{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"" + value +
                      "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"FEASIBILITY_PUMP\", \"NUMBER_OF_ITERATIONS\": " +
                      std::to_string(r.pump.iterations) + "}");
        EXPECT_EQ(r.json, "[{\"Name\":\"0_0_feaspump\",\"NumberOfIterations\":" + std::to_string(r.pump.iterations) +
                              ",\"HasImprovedBestSolution\":0}]");
        VR_free(&vc);
    }
}

TEST_F(PumpTaskTest, ARefusedSetterEndsTheSearchWithAnInternalError)
{
    // A start value that is not a number rounds to NaN, which the bound
    // setter of the fixed subproblem refuses: the pump throws, the machine
    // reports it and stops; the sub-instance is freed while the exception
    // unwinds (the sanitizer build finds a leak otherwise).
    build({{0, 3}, {0, 3}}, {{1, 1e30, {{0, 1}, {1, 1}}}}, {1, 2});
    testing::internal::CaptureStderr();
    const PumpRun r = run({std::nan(""), 0.0});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(err.find("\nInternal error:\n===============\nFailed in feasibility pump (VR_set_var_lobnd)\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(r.pool.empty());
}

TEST_F(PumpTaskTest, TheRoundedSequenceIsTheSameOverRepeatsAndThreadCounts)
{
    build({{0, 10}, {0, 10}}, {{5, 5, {{0, 1}, {1, 1}}}, {1.5, 1e30, {{0, 1}, {1, -1}}}}, {1, 1});
    const PumpRun first = run({2.5, 2.5});
    ASSERT_EQ(first.status, 0);
    for (long long threads : {1, 1, 2, 8}) {
        SCOPED_TRACE(threads);
        const PumpRun r = run({2.5, 2.5}, threads);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.pump.history, first.pump.history);
        EXPECT_EQ(r.json, first.json);
        ASSERT_EQ(r.pool.size(), first.pool.size());
        for (size_t k = 0; k < r.pool.size(); ++k) EXPECT_EQ(r.pool[k]->x, first.pool[k]->x);
    }
}

}  // namespace
