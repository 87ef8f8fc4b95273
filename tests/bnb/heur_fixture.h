// A branch-and-bound machine run for the heuristic task tests: the given
// task makers installed for the run, JSON output and the Gantt chart on,
// and what the tests read afterwards (status, Gantt rows, the heuristics'
// statistics and solutions of the final record, the JSON arrays).
#pragma once

#include <cjson/cJSON.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bnb/machine_data.h"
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

}  // namespace bnbtest
