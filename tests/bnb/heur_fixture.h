// A branch-and-bound machine run for the heuristic task tests: the given
// task makers installed for the run, JSON output and the Gantt chart on,
// and what the tests read afterwards (status, Gantt rows, the heuristics'
// statistics and solutions of the final record, the JSON arrays).
#pragma once

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bnb/machine_data.h"
#include "bnb_fixture.h"
#include "bnb/solution.h"
#include "bnb/task_makers.h"
#include "common/temp_dir.h"
#include "scripted_search.h"
#include "core/context.h"
#include "vorano.h"

namespace bnbtest {

// The scripted node task that, at the root, first starts the task that
// `start` makes with it as father, as node processing starts heuristics
// after the root relaxation.
using RootStart = std::function<std::unique_ptr<vorano::VoranoTask>(vorano::VoranoTask &root)>;

class RootStarterNodeTask : public ScriptedNodeTask {
public:
    RootStarterNodeTask(const vorano::VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                        long long round, const Script &script, const RootStart *start)
        : ScriptedNodeTask(father, std::move(node), round, script), start_(start)
    {
    }
    void run() override
    {
        if (get_node()->father == nullptr && start_ != nullptr && *start_) add_task((*start_)(*this));
        ScriptedNodeTask::run();
    }

private:
    const RootStart *start_;
};

// The maker of that node task; script and start must outlive the run.
inline vorano::TaskMakers::NodeTaskMaker rootStarterMaker(const Script &script, const RootStart &start)
{
    return [&script, &start](const vorano::VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                             long long round, const double *, long long) -> vorano::TaskMakers::TaskPointer {
        return std::make_unique<RootStarterNodeTask>(father, node, round, script, &start);
    };
}

struct HeuristicRun {
    int status = -1;
    std::vector<vorano::MachineGlobalData::GanttTask> gantt;
    std::array<vorano::HeuristicInfo, vorano::kNumberOfHeuristics> statistics{};
    std::vector<std::shared_ptr<vorano::Solution>> pool;
};

// The array "NLPBB" / "Heuristics" / name of vc's JSON tree, or null.
inline cJSON *heuristicsArray(VR_context *vc, const char *name)
{
    return cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(vc->json_root, "NLPBB"), "Heuristics"), name);
}

// Runs a machine on vc with `makers`, a fresh JSON tree (out_jsoninfo on,
// unless json is false) and the Gantt chart in a temporary folder. The
// scale of the feasibility error is 1 unless set, as the solve entry's
// start-point evaluation leaves it for a program of small numbers.
inline HeuristicRun runHeuristics(VR_context *vc, const vorano::TaskMakers &makers, long long threads, bool json = true)
{
    vorano::ScopedTaskMakers scope(makers);
    if (vc->feas_scale_set == 0) {
        vc->feas_error_scale = 1.0;
        vc->feas_scale_set = 1;
    }
    if (vc->opt_error_scale == 0) vc->opt_error_scale = 1.0;
    if (vc->json_root != nullptr) cJSON_Delete(vc->json_root);
    vc->json_root = json ? cJSON_CreateObject() : nullptr;
    vc->opt.out_jsoninfo = json ? VR_OUT_JSONINFO_YES : VR_OUT_JSONINFO_NO;
    vrtest::TempDir dir;
    vorano::MachineGlobalData::Parameters p;
    p.number_of_threads = threads;
    p.gantt_chart_output_prefix = dir.file("gantt");
    vorano::MachineGlobalData machine(vc, p);
    HeuristicRun r;
    r.status = machine.run();
    r.gantt = machine.get_gantt_tasks();
    const auto &record = *machine.get_current_time_stamp_data();
    r.statistics = record.heuristic_info;
    for (const auto &s : record.solution_pool->get_solutions())
        r.pool.push_back(std::static_pointer_cast<vorano::Solution>(s));
    return r;
}

// The Gantt row of the run's task whose id ends with suffix; null when none.
inline const vorano::MachineGlobalData::GanttTask *ganttRowEndingWith(const HeuristicRun &r, const std::string &suffix)
{
    for (const auto &g : r.gantt)
        if (g.task.size() >= suffix.size() && g.task.compare(g.task.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &g;
    return nullptr;
}

// A task started at the scripted root of a search of the two-variable
// program (bnb_fixture.h: minimise x0 + 2 x1 over integers in [0, 3] with
// x0 + x1 >= 1), quiet and without restarts, with a relaxation instance of
// two variables at the point (0.5, 0.25) for the task to start from.
class RootTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script.depth = 1;
        script.root_bound = -1e10;
        script.priority = {1.0, 0.0};
        vc = buildProgram(&out);
        vc->opt.mip_restart = VR_MIP_RESTART_OFF;
        vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_OFF;
        vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_OFF;
        vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
        vc->feas_error_scale = 1.0;
        vc->feas_scale_set = 1;
        relaxation = vrtest::newCapturedInstance(&out);
        EXPECT_EQ(VR_add_vars(relaxation, 2, nullptr), 0);
        relaxation->app_x[0] = 0.5;
        relaxation->app_x[1] = 0.25;
    }
    void TearDown() override
    {
        VR_free(&vc);
        VR_free(&relaxation);
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    VR_context *relaxation = nullptr;
    Script script;
};

}  // namespace bnbtest
