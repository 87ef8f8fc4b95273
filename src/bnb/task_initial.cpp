#include "bnb/task_initial.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/machine_data.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "core/output.h"
#include "heuristics/ls_params.h"
#include "vorano.h"

namespace vorano {

namespace {

// The restart whose root node runs first.
long long first_restart(const VR_context *vc) { return vc->opt.mip_restart == VR_MIP_RESTART_ON ? 0 : 1; }

// A start point judged on the template; the solution belongs to the user's
// instance, as every solution of the search does.
std::shared_ptr<Solution> start_solution(VR_context *vc, VR_context *tmpl, const double *x)
{
    auto solution = std::make_shared<Solution>(tmpl, x, "INIT");
    solution->vc = vc;
    return solution;
}

// A maker may find its task not worth making (null).
void add_made(VoranoTask &father, std::unique_ptr<VoranoTask> task)
{
    if (task) father.add_task(std::move(task));
}

}  // namespace

InitialTask::InitialTask(MachineGlobalData &machine) : VoranoTask(machine, nullptr, -2) {}

std::string InitialTask::get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const
{
    const auto &data = static_cast<const DynamicData &>(dynamic_data);
    return "{\"SOLUTION_VALUE\":\"" + std::to_string(data.get_best_solution_value()) + "\",\"TYPE\":\"INITIAL\"}";
}

void InitialTask::run_body()
{
    MachineGlobalData &machine = get_machine_data();
    VR_context *vc = machine.vc;
    VR_context *tmpl = machine.get_template();
    const TaskMakers &makers = machine.get_task_makers();
    DynamicData &data = get_dynamic_data();
    vrn_printf(vc, "\nInitial points\n--------------\n");

    if (tmpl->no_init_x != 0) {
        vrn_printf(vc, "No initial point provided for the root node relaxation.\n");
    } else {
        auto start = start_solution(vc, tmpl, tmpl->app_x);
        if (start->feasible) {
            vrn_printf(vc,
                       "The initial point provided for the root node relaxation is feasible for the MIP and has "
                       "objective value %e.\n",
                       start->objective);
            data.solutions.push_back(std::move(start));
        } else {
            vrn_printf(vc, "The initial point provided for the root node relaxation is not feasible for the MIP.\n");
        }
    }

    if (tmpl->mip_init_x == nullptr) {
        vrn_printf(vc, "No primal point provided for the MIP.\n");
    } else {
        auto start = start_solution(vc, tmpl, tmpl->mip_init_x);
        if (start->feasible) {
            vrn_printf(vc,
                       "The primal point provided for the MIP is feasible for the MIP and has objective value %e.\n",
                       start->objective);
            data.solutions.push_back(std::move(start));
        } else if (makers.repair_task) {
            vrn_printf(vc, "The primal point provided for the MIP is not feasible.\nVorano will try to repair it.");
            add_made(*this, makers.repair_task(*this, tmpl->mip_init_x));
        } else {
            // A table without the repair task (a test's) leaves the point.
            vrn_printf(vc, "The primal point provided for the MIP is not feasible.\n");
        }
    }

    if (tmpl->opt.mip_heuristic_localsearch == VR_MIP_HEUR_LOCALSEARCH_ON) {
        if (!makers.local_search_task) {
            note_skipped_task(vc, VR_PARAM_MIP_HEUR_LOCALSEARCH);
        } else {
            for (const LocalSearchParameters &parameters : get_local_search_parameters_all(tmpl))
                add_made(*this, makers.local_search_task(*this, parameters));
        }
    }
    if (tmpl->opt.mip_heuristic_misqp == VR_MIP_HEUR_MISQP_ON) {
        if (!makers.misqp_task)
            note_skipped_task(vc, VR_PARAM_MIP_HEUR_MISQP);
        else
            add_made(*this, makers.misqp_task(*this, nullptr, 0, nullptr));
    }

    // The root node task of each search tree, tree 0 (before a restart)
    // first. The solve entry refuses a search without a node task.
    if (!makers.node_task) throw std::logic_error("No node task is registered: the search has no root node task.");
    const long long first = first_restart(tmpl);
    for (long long restart = first; restart <= 1; ++restart) {
        std::unique_ptr<VoranoTask> root = makers.node_task(*this, machine.create_root(restart), -1, nullptr, 0);
        if (!root) throw std::logic_error("The node task maker made no root node task.");
        root->get_task_info().restart_id = restart;
        add_task(std::move(root));
    }

    const int convexity = tmpl->convexity;
    machine.update_next_targeted_time_stamp_data(
        *this, [&](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &record) {
            auto &next = static_cast<BnbTimeStampData &>(record);
            data.merge_into(next);
            next.convexity = convexity;
            next.open_nodes += 1;
            next.current_restart = first;
        });
}

// Memory running out in the initial task ends the search out of memory, as
// in every other task, not with an internal error.
void InitialTask::run()
{
    if (ran_out_of_memory("Initial task", [this] { run_body(); })) mark_out_of_memory();
}

}  // namespace vorano
