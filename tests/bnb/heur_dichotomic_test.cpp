// The dichotomic rounding task in a scripted search: its check at the root,
// the solutions of its bisection with their tags, its ids, Gantt text and
// the return codes its check counts as infeasible; every rounded point and
// every feasibility is worked out by hand.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bnb/heur_dichotomic.h"
#include "bnb/predicates.h"
#include "bnb_fixture.h"
#include "heur_fixture.h"
#include "heuristics/dive_bisection.h"

namespace {

using DichotomicTaskTest = bnbtest::RootTaskTest;

TEST_F(DichotomicTaskTest, TheRootBisectionPublishesItsFeasibleRoundings)
{
    // The relaxation point (0.5, 0.25). Up: threshold 0 gives (1, 1),
    // feasible with objective 3; 0.5 gives the nearest (0, 0) (0.5 ties to
    // even), infeasible; 0.25 gives (1, 0), feasible with objective 1; every
    // later midpoint gives (1, 0) again. Down: threshold 0 gives (0, 0),
    // which the presolve proves infeasible, so the check makes no task.
    relaxation->app_x[0] = 0.5;
    relaxation->app_x[1] = 0.25;
    std::vector<bool> checked;
    const bnbtest::RootStart start = [&](vorano::VoranoTask &root) -> std::unique_ptr<vorano::VoranoTask> {
        checked.clear();
        for (int direction : {vorano::kDichotomicUp, vorano::kDichotomicDown})
            checked.push_back(vorano::DichotomicRoundingTask::check(root.get_dynamic_data(), relaxation, direction));
        return std::make_unique<vorano::DichotomicRoundingTask>(root, root.get_abstract_node(), -1, relaxation,
                                                                vorano::kDichotomicUp);
    };
    vorano::TaskMakers makers;
    makers.node_task = bnbtest::rootStarterMaker(script, start);
    for (long long threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, threads);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(checked, (std::vector<bool>{true, false}));
        const auto *g = bnbtest::ganttRowEndingWith(r, "_dichotomic_up_rounding");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->task, "1_root_-1_dichotomic_up_rounding");
        EXPECT_EQ(g->extra, "{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"" + std::to_string(1.0) +
                                "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \" DURD\"}");
        std::vector<std::vector<double>> found;
        for (const auto &s : r.pool)
            if (s->tag == "DURD") found.push_back(s->x);
        EXPECT_EQ(found, (std::vector<std::vector<double>>{{1, 0}, {1, 1}}));
        ASSERT_FALSE(r.pool.empty());
        EXPECT_NEAR(r.pool.front()->objective, 1.0, 1e-9);
    }
}

TEST_F(DichotomicTaskTest, ATaskOfTheDownDirectionThatFindsNothingShowsInf)
{
    // Down from (0.5, 0.25): threshold 0 gives (0, 0), infeasible: one solve
    // and no solution.
    relaxation->app_x[0] = 0.5;
    relaxation->app_x[1] = 0.25;
    const bnbtest::RootStart start = [&](vorano::VoranoTask &root) -> std::unique_ptr<vorano::VoranoTask> {
        return std::make_unique<vorano::DichotomicRoundingTask>(root, root.get_abstract_node(), -1, relaxation,
                                                                vorano::kDichotomicDown);
    };
    vorano::TaskMakers makers;
    makers.node_task = bnbtest::rootStarterMaker(script, start);
    const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, 1);
    ASSERT_EQ(r.status, 0);
    const auto *g = bnbtest::ganttRowEndingWith(r, "_dichotomic_down_rounding");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->task, "1_root_-1_dichotomic_down_rounding");
    EXPECT_EQ(g->extra,
              "{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"inf\", \"TYPE\": \"HEURISTIC\", \"NAME\": \" DDRD\"}");
    for (const auto &s : r.pool) EXPECT_NE(s->tag, "DDRD");
    // No statistics record counts the task.
    for (const vorano::HeuristicInfo &h : r.statistics) EXPECT_EQ(h.calls, 0);
}

TEST(DichotomicCheck, OnlyProvenInfeasibilityStopsTheTask)
{
    const struct {
        int rc;
        bool worth;
    } codes[] = {
        {0, true},
        {VR_RC_INFEASIBLE, false},
        {VR_RC_INFEAS_XTOL, true},
        {VR_RC_INFEAS_NO_IMPROVE, true},
        {VR_RC_INFEAS_MULTISTART, true},
        {VR_RC_INFEAS_CON_BOUNDS, false},
        {VR_RC_INFEAS_VAR_BOUNDS, false},
        {-400, true},
        {-100, true},
    };
    for (const auto &c : codes) {
        SCOPED_TRACE(c.rc);
        EXPECT_EQ(vorano::DichotomicRoundingTask::worth_a_task(c.rc), c.worth);
    }
}

}  // namespace
