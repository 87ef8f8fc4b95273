// The local search task in a branch-and-bound run whose node task is
// scripted (scripted_search.h): the four start-up searches of the initial
// task with their ids, targets, Gantt text, statistics and JSON records;
// searches that find nothing; a point the user's problem rejects; and the
// same result at every thread count.
//
// The program (bnb_fixture.h): minimise x0 + 2 x1 over integers x0, x1 in
// [0, 3] with x0 + x1 >= 1. Its feasible points are known by enumeration
// (feasibleHere below); its optimum is (1, 0) with objective 1.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "bnb/heur_local_search.h"
#include "bnb/heur_task.h"
#include "bnb_fixture.h"
#include "heur_fixture.h"
#include "scripted_search.h"

namespace {

using bnbtest::MachineGlobalData;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The program's own test: integers in the box that satisfy the row.
bool feasibleHere(const std::vector<double> &x)
{
    if (x.size() != 2) return false;
    for (double v : x)
        if (v != std::round(v) || v < 0 || v > 3) return false;
    return x[0] + x[1] >= 1;
}

struct SearchRun {
    std::vector<MachineGlobalData::GanttTask> gantt;
    vorano::HeuristicInfo statistics;
    std::vector<std::shared_ptr<vorano::Solution>> pool;
    std::map<std::string, std::map<std::string, std::string>> json;  // by Name: key -> printed value
    int status = -1;
};

class LocalSearchTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = bnbtest::buildProgram(&out);
        vc->opt.mip_restart = VR_MIP_RESTART_OFF;
        vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_ON;
        vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_OFF;
        vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
        script.depth = 0;
        script.root_bound = 1.0;
        // Ranked after the heuristics, as the real node tasks are, so that
        // one thread meets the searches before the tree closes.
        script.priority = {1.0, 0.0};
    }
    void TearDown() override { VR_free(&vc); }

    // One run with the scripted node task and the local search maker of the
    // library, its parameters changed by `change`.
    SearchRun run(long long threads = 1, void (*change)(vorano::LocalSearchParameters &) = nullptr)
    {
        vorano::TaskMakers makers;
        makers.node_task = bnbtest::ScriptedSearch::node_task_maker(script);
        const auto built = vorano::local_search_task_maker();
        makers.local_search_task = [built, change](const vorano::VoranoTask &father,
                                                   const vorano::LocalSearchParameters &p) {
            vorano::LocalSearchParameters q = p;
            if (change != nullptr) change(q);
            return built(father, q);
        };
        const bnbtest::HeuristicRun h = bnbtest::runHeuristics(vc, makers, threads);
        SearchRun r;
        r.status = h.status;
        r.gantt = h.gantt;
        r.statistics = h.statistics[vorano::kHeuristicLocalSearch];
        r.pool = h.pool;
        const cJSON *array = bnbtest::heuristicsArray(vc, "LocalSearch");
        const cJSON *item = nullptr;
        cJSON_ArrayForEach(item, array)
        {
            std::map<std::string, std::string> fields;
            const cJSON *field = nullptr;
            cJSON_ArrayForEach(field, item)
            {
                char *printed = cJSON_PrintUnformatted(field);
                fields[field->string] = printed;
                cJSON_free(printed);
            }
            std::string keys;
            for (const cJSON *f = item->child; f != nullptr; f = f->next) keys += std::string(f->string) + ",";
            fields["#keys"] = keys;
            r.json[cJSON_GetObjectItem(item, "Name")->valuestring] = fields;
        }
        return r;
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    bnbtest::Script script;
};

const std::vector<std::string> kNames = {"initial_local_search_lb", "initial_local_search_ub",
                                         "initial_local_search_random1", "initial_local_search_random2"};

TEST_F(LocalSearchTaskTest, TheInitialTaskStartsFourSearchesThatFindFeasiblePoints)
{
    // At two threads the four searches start in the same stamp from an empty
    // pool: no objective row, finite bounds, so each ends on a point of the
    // row, which the program accepts, and each improves on the empty pool.
    const SearchRun r = run(2);
    ASSERT_EQ(r.status, 0);
    std::map<std::string, const MachineGlobalData::GanttTask *> rows;
    for (const auto &g : r.gantt) rows[g.task] = &g;
    for (const std::string &name : kNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(rows.count(name));
        const MachineGlobalData::GanttTask &g = *rows[name];
        EXPECT_EQ(g.time_stamp, rows["initial"]->targeted_time_stamp);
        EXPECT_EQ(g.targeted_time_stamp, g.time_stamp + 1);
        ASSERT_TRUE(r.json.count(name));
        const auto &j = r.json.at(name);
        EXPECT_EQ(j.at("Status"), "\"Found feasible solution\"");
        EXPECT_EQ(j.at("FeasibilityError"), "0");
        EXPECT_EQ(j.at("FinalNumberViolatedConstraint"), "0");
        EXPECT_EQ(j.at("#keys"),
                  "Name,Status,ObjectiveValue,NumberOfIterations,TotalEffort,Time,InitialNumberViolatedConstraint,"
                  "FinalNumberViolatedConstraint,FeasibilityError,");
        // The Gantt text carries the record's value.
        const double value = std::stod(j.at("ObjectiveValue"));
        EXPECT_EQ(g.extra, "{\"RESTART_ID\": -1, \"SOLUTION_VALUE\": \"" + std::to_string(value) +
                               "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"LOCAL_SEARCH\"}");
    }
    // From the lower bounds (0, 0) the row is violated; from the upper
    // bounds (3, 3) it holds.
    EXPECT_EQ(r.json.at("initial_local_search_lb").at("InitialNumberViolatedConstraint"), "1");
    EXPECT_EQ(r.json.at("initial_local_search_ub").at("InitialNumberViolatedConstraint"), "0");
    EXPECT_EQ(r.json.at("initial_local_search_ub").at("NumberOfIterations"), "0");
    EXPECT_EQ(r.json.at("initial_local_search_ub").at("ObjectiveValue"), "9");

    EXPECT_EQ(r.statistics.calls, 4);
    EXPECT_EQ(r.statistics.successes, 4);
    ASSERT_FALSE(r.pool.empty());
    for (const auto &s : r.pool) {
        EXPECT_EQ(s->tag, "LS");
        EXPECT_TRUE(s->feasible);
        EXPECT_TRUE(feasibleHere(s->x));
        EXPECT_EQ(s->objective, s->x[0] + 2 * s->x[1]);
    }
}

TEST_F(LocalSearchTaskTest, LaterSearchesMustBeatTheIncumbent)
{
    // At one thread the searches run one per stamp, each seeing the best
    // point of those before it: a later search finds a point only with a
    // better objective, by the margin of the objective row.
    const SearchRun r = run(1);
    ASSERT_EQ(r.status, 0);
    std::vector<const MachineGlobalData::GanttTask *> order;
    for (const auto &g : r.gantt)
        if (g.task.rfind("initial_local_search_", 0) == 0) order.push_back(&g);
    ASSERT_EQ(order.size(), 4u);
    double best = kInfinity;
    long long found = 0;
    for (const auto *g : order) {
        SCOPED_TRACE(g->task);
        const auto &j = r.json.at(g->task);
        if (j.at("Status") == "\"Found feasible solution\"") {
            const double value = std::stod(j.at("ObjectiveValue"));
            if (found > 0) {
                EXPECT_LE(value, best - 0.02 * std::max(1.0, std::fabs(best)));
            }
            best = value;
            ++found;
        }
    }
    EXPECT_GE(found, 1);
    EXPECT_EQ(r.statistics.successes, found);
    ASSERT_FALSE(r.pool.empty());
    EXPECT_EQ(r.pool.front()->objective, best);
    EXPECT_TRUE(feasibleHere(r.pool.front()->x));
}

TEST_F(LocalSearchTaskTest, SearchesThatFindNothingShowInfinityAndStillCount)
{
    for (int goal : {VR_OBJGOAL_MINIMIZE, VR_OBJGOAL_MAXIMIZE}) {
        SCOPED_TRACE(goal);
        vc->obj_goal = goal;
        const SearchRun r = run(1, [](vorano::LocalSearchParameters &p) { p.max_iterations = 0; });
        ASSERT_EQ(r.status, 0);
        const std::string value = goal == VR_OBJGOAL_MINIMIZE ? "inf" : "-inf";
        int seen = 0;
        for (const auto &g : r.gantt) {
            if (g.task.rfind("initial_local_search_", 0) != 0) continue;
            ++seen;
            EXPECT_EQ(g.extra, "{\"RESTART_ID\": -1, \"SOLUTION_VALUE\": \"" + value +
                                   "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"LOCAL_SEARCH\"}");
            const auto &j = r.json.at(g.task);
            EXPECT_EQ(j.at("Status"), "\"No feasible solution\"");
            EXPECT_EQ(j.at("TerminationReason"), "\"The solve was not started.\"");
            EXPECT_EQ(j.at("NumberOfIterations"), "-1");
            EXPECT_EQ(j.at("FinalNumberViolatedConstraint"), "0");
            EXPECT_EQ(j.at("FeasibilityError"), "-1");
            EXPECT_EQ(j.count("ObjectiveValue"), 0u);
        }
        EXPECT_EQ(seen, 4);
        EXPECT_EQ(r.statistics.calls, 4);
        EXPECT_EQ(r.statistics.successes, 0);
        EXPECT_TRUE(r.pool.empty());
    }
}

TEST_F(LocalSearchTaskTest, WithoutJsonOutputTheStatisticsStillCount)
{
    vorano::TaskMakers makers;
    makers.node_task = bnbtest::ScriptedSearch::node_task_maker(script);
    makers.local_search_task = vorano::local_search_task_maker();
    const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, 1, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.statistics[vorano::kHeuristicLocalSearch].calls, 4);
}

// The searches' results by name, without the times.
std::map<std::string, std::map<std::string, std::string>> untimed(const SearchRun &r)
{
    auto json = r.json;
    for (auto &[name, fields] : json) fields.erase("Time");
    return json;
}

std::vector<std::vector<double>> points(const SearchRun &r)
{
    std::vector<std::vector<double>> x;
    for (const auto &s : r.pool) x.push_back(s->x);
    return x;
}

TEST_F(LocalSearchTaskTest, TheSameResultsOverRepeatsAndAcrossThreadCounts)
{
    // One thread runs one task per stamp, so it may differ from two or more
    // threads, which all search alike; repeats agree at every count.
    const SearchRun one = run(1), two = run(2);
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(two.status, 0);
    for (long long threads : {1, 1, 2, 8}) {
        SCOPED_TRACE(threads);
        const SearchRun &want = threads == 1 ? one : two;
        const SearchRun r = run(threads);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(points(r), points(want));
        EXPECT_EQ(r.statistics.calls, want.statistics.calls);
        EXPECT_EQ(r.statistics.successes, want.statistics.successes);
        // The records of one stamp arrive in any order; by name they agree.
        EXPECT_EQ(untimed(r), untimed(want));
    }
}

}  // namespace

namespace {

// The user's problem judges a point of the search's rows again, and may
// reject it: minimise x over an integer x bounded [0.5, 3.5] with the row
// x >= 1.4, the search's rows tolerating 0.5 (feastol) while the user's
// problem tolerates 1e-9 (feastol_abs). The search from the lower bound
// stops at once at x = 1 (violation 0.4); the user's problem rejects it.
// The optimum x = 2, objective 2, is published by the scripted root.
class FractionalBoundTest : public LocalSearchTaskTest {
protected:
    void SetUp() override
    {
        LocalSearchTaskTest::SetUp();
        VR_free(&vc);
        vc = vrtest::newCapturedInstance(&out);
        ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
        const int type = bnbtest::kInteger;
        ASSERT_EQ(VR_set_var_types_all(vc, &type), 0);
        ASSERT_EQ(VR_set_var_lobnd(vc, 0, 0.5), 0);
        ASSERT_EQ(VR_set_var_upbnd(vc, 0, 3.5), 0);
        ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
        ASSERT_EQ(VR_set_con_lobnd(vc, 0, 1.4), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
        ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_FEASTOL, 0.5), 0);
        ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_FEASTOLABS, 1e-9), 0);
        ASSERT_EQ(VR_update(vc), 0);
        vc->no_init_x = 1;
        // A linear problem, as the solve entry's analysis marks it.
        vc->is_lp = 1;
        vc->opt.mip_restart = VR_MIP_RESTART_OFF;
        vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_ON;
        vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_OFF;
        vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
        script.points["0"] = bnbtest::ScriptedPoint{2.0, {2.0}, {2.0}, "NODE"};
    }
};

TEST_F(FractionalBoundTest, ARejectedPointIsDroppedAndTheSearchGoesOn)
{
    for (long long threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const SearchRun r = run(threads);
        // The run ends normally (no internal error) at the optimum.
        ASSERT_EQ(r.status, 0);
        ASSERT_FALSE(r.pool.empty());
        EXPECT_EQ(r.pool.front()->x, std::vector<double>{2.0});
        EXPECT_EQ(r.pool.front()->objective, 2.0);
        for (const auto &s : r.pool) {
            EXPECT_TRUE(s->feasible);
            EXPECT_GE(s->x[0], 1.4);
        }
        EXPECT_EQ(r.statistics.calls, 4);
        // The record tells what the search found: a point, with the user's
        // objective left at the largest double and its violation.
        const auto &lb = r.json.at("initial_local_search_lb");
        EXPECT_EQ(lb.at("Status"), "\"Found feasible solution\"");
        // cJSON prints the largest double with 15 digits.
        EXPECT_EQ(lb.at("ObjectiveValue"), "1.79769313486232e+308");
        EXPECT_NEAR(std::stod(lb.at("FeasibilityError")), 0.4, 1e-12);
    }
}

}  // namespace
