// The evaluation and decision tasks of strong branching
// (bnb/strong_branching_tasks.h).
#include "bnb/strong_branching_tasks.h"

#include <string>
#include <stdexcept>
#include <new>
#include <cmath>
#include <limits>
#include <utility>

#include "bnb/branching_step.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/node_task.h"
#include "bnb/node_task_data.h"
#include "bnb/predicates.h"
#include "core/context.h"
#include "vorano.h"

namespace vorano {

namespace {

// The object is left open: callers append their own fields and the closing brace. The value is
// quoted because a run without solutions reports an infinity, for which JSON has no number.
std::string json_head(const VoranoTask &task, const treesearch::TaskDynamicData &dynamic_data, const char *type)
{
    const auto &dd = static_cast<const VoranoTask::DynamicData &>(dynamic_data);
    return "{\"RESTART_ID\": " + std::to_string(task.get_task_info().restart_id) + ", \"SOLUTION_VALUE\": \"" +
           std::to_string(dd.get_best_solution_value()) + "\", \"TYPE\": \"" + type + "\"";
}

// Without a node the place between the underscores stays empty: restart 1 and round 2 give
// 1__2_strong_branching.
std::string id_prefix(const VoranoTask &task)
{
    const NodeNLPBB *n = task.get_node();
    return std::to_string(task.get_task_info().restart_id) + "_" + (n != nullptr ? n->get_string_id() : "") + "_" +
           std::to_string(task.cutting_plane_round) + "_strong_branching";
}

}  // namespace

// The bounds and the point are copied because the task runs later, when vc may hold other values.
// The results are indexed by variable, not by position among the candidates, so they need num_vars
// entries even for two candidates; make_unique value-initialises them, which leaves evaluated
// false at the start.
StrongBranchingTask::StrongBranchingTask(const VoranoTask &father,
                                         const std::shared_ptr<treesearch::AbstractNode> &node,
                                         long long cutting_plane_round, VR_context *vc,
                                         const std::vector<long long> &candidates)
    : VoranoTask(father, node, cutting_plane_round),
      candidates(candidates),
      lower_bounds(copy(vc, vc->app_xLoBnds)),
      upper_bounds(copy(vc, vc->app_xUpBnds)),
      point(copy(vc, vc->app_x)),
      results(std::make_unique<StrongBranchingEvaluationResult[]>(
          static_cast<size_t>(std::max(father.get_machine_data().get_template()->num_vars, 0))))
{
}

StrongBranchingTask::~StrongBranchingTask() = default;

std::vector<double> StrongBranchingTask::get_priority() const
{
    return {static_cast<double>(get_task_info().restart_id), -3.0};
}

long long StrongBranchingTask::get_targeted_time_stamp() { return 1; }

std::string StrongBranchingTask::get_string_id() const { return id_prefix(*this); }

std::string StrongBranchingTask::get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const
{
    return json_head(*this, dynamic_data, "STRONG_BRANCHING") + "}";
}

void StrongBranchingTask::run_body()
{
    // Returning here queues no children and publishes nothing, so the node stays undecided.
    if (get_machine().needs_to_end()) return;
    DynamicData &dd = get_dynamic_data();
    MachineGlobalData &machine = get_machine_data();
    const VR_context *tmpl = machine.get_template();
    BranchingDecisions decisions =
        on_demand_strong_branching(dd, lower_bounds.get(), upper_bounds.get(), point.get(), candidates, results.get());

    auto n = std::static_pointer_cast<NodeNLPBB>(node);
    std::vector<VariablePseudoCostInformation> observed(static_cast<size_t>(std::max(tmpl->num_vars, 0)));
    for (long long c : candidates) {
        const StrongBranchingEvaluationResult &r = results[c];
        // Only a candidate with two measured sides teaches the pseudo-costs. An infeasible side
        // carries objrange or -objrange as its objective, which would enter as a huge false
        // change, and an unevaluated entry has objectives of 0 that no solve gave. With one side
        // infeasible, the other side's measurement is dropped too.
        if (!r.evaluated || r.down_infeasible || r.up_infeasible) continue;
        observed[static_cast<size_t>(c)].update(n->relaxation_value, r.down_objective, point[c],
                                                BranchingDirection::down);
        observed[static_cast<size_t>(c)].update(n->relaxation_value, r.up_objective, point[c], BranchingDirection::up);
    }
    // No decision means that some candidate has both children infeasible, so the node holds no
    // solution. Its bound becomes the worst value for the sense, +infinity when minimising, and
    // the child count below is 0.
    if (decisions.empty()) {
        const double infinity = std::numeric_limits<double>::infinity();
        n->bound = tmpl->obj_goal == VR_OBJGOAL_MINIMIZE ? infinity : -infinity;
    }
    const long long children = static_cast<long long>(decisions.size());
    // Round -1 stands for the cuts of the father node's last round, here those of n.
    for (const std::shared_ptr<NodeNLPBB> &child : create_child_nodes(n, decisions))
        add_task(std::make_unique<NodeTask>(*this, child, -1, nullptr, 0));

    // The position orders these observations among those of other tasks, so the folded
    // pseudo-costs follow task order and not the order of finishing.
    const long long position = get_machine().get_task_position(*this);
    get_machine().update_next_targeted_time_stamp_data(
        *this, [&](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &record) {
            auto &tsd = static_cast<BnbTimeStampData &>(record);
            dd.merge_into(tsd);
            tsd.explored_nodes.push_back(node);
            tsd.open_nodes += children;
            add_pseudo_cost_observations(tsd, observed, position, tmpl);
        });
}

StrongBranchingEvaluationTask::StrongBranchingEvaluationTask(const VoranoTask &father,
                                                             const std::shared_ptr<treesearch::AbstractNode> &node,
                                                             long long cutting_plane_round, long long variable_id,
                                                             StrongBranchingTask &strong_branching_task)
    : VoranoTask(father, node, cutting_plane_round),
      variable_id(variable_id),
      strong_branching_task(strong_branching_task)
{
}

StrongBranchingEvaluationTask::~StrongBranchingEvaluationTask() = default;

std::vector<double> StrongBranchingEvaluationTask::get_priority() const
{
    return {static_cast<double>(get_task_info().restart_id), -0.5};
}

long long StrongBranchingEvaluationTask::get_targeted_time_stamp()
{
    const NodeNLPBB *n = get_node();
    // The condition groups as (node present and depth 0) ? 4 : 2, so a task without a node also
    // gets 2.
    return n != nullptr && n->depth == 0 ? 4 : 2;
}

std::string StrongBranchingEvaluationTask::get_string_id() const
{
    return id_prefix(*this) + "_" + std::to_string(variable_id);
}

std::string StrongBranchingEvaluationTask::get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const
{
    return json_head(*this, dynamic_data, "STRONG_BRANCHING_EVALUATION") +
           ", \"VARIABLE_ID\": " + std::to_string(variable_id) + "}";
}

void StrongBranchingEvaluationTask::run_body()
{
    DynamicData &dd = get_dynamic_data();
    // The point belongs to the decision task, held by reference: that task must outlive this run,
    // which its waiting for the evaluation tasks ensures.
    const double *x = strong_branching_task.point.get();
    StrongBranchingEvaluationResult result = strong_branching(dd, x, variable_id);
    if (!result.evaluated) {
        // Nothing measured: the candidate is scored like one without
        // evaluation, from the observations of the stamp the task started in.
        const auto &tsd = *static_cast<const BnbTimeStampData *>(dd.time_stamp_data);
        // The reset drops whatever a single side may have left in the result, so both gains come
        // from the estimate. A variable beyond the end of pseudo_costs keeps 0 for both.
        result = StrongBranchingEvaluationResult{};
        const size_t j = static_cast<size_t>(variable_id);
        if (j < tsd.pseudo_costs.size())
            estimate_gains(tsd.pseudo_costs[j], VariablePseudoCostInformation{}, x[variable_id], result.down_gain,
                           result.up_gain);
    }
    strong_branching_task.results[variable_id] = result;
    // Unlike the decision task, this one publishes even without a verdict: its statistics,
    // solutions and time are kept, and the evaluation is counted either way.
    get_machine().update_next_targeted_time_stamp_data(
        *this, [&dd](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &record) {
            auto &tsd = static_cast<BnbTimeStampData &>(record);
            dd.merge_into(tsd);
            tsd.strong_branching_time += dd.get_elapsed_time();
            tsd.strong_branching_evaluations += 1;
        });
}


// Memory running out in a strong-branching task ends the search out of
// memory, as in every other task, not with an internal error.
void StrongBranchingTask::run()
{
    if (ran_out_of_memory("Strong branching", [this] { run_body(); })) mark_out_of_memory();
}

void StrongBranchingEvaluationTask::run()
{
    // If memory runs out before the result is stored, the entry keeps its initial state:
    // unevaluated, with both gains 0.
    if (ran_out_of_memory("Strong branching", [this] { run_body(); })) mark_out_of_memory();
}

}  // namespace vorano
