// The node-task results and their publication (bnb/node_task_data.h).
#include "bnb/node_task_data.h"

#include <algorithm>
#include <utility>

#include "bnb/cut.h"
#include "bnb/node.h"
#include "core/context.h"

namespace vorano {

namespace {

// Rebuilds record j of the stamp's pseudo-costs from its terms, in the
// start order of the tasks that published them.
void rebuild_pseudo_cost(BnbTimeStampData &tsd, long long j)
{
    // Summed from zero each time, because adding to the old sum would follow publication order:
    // 1e16, 1, -1e16 adds up to 0 in doubles, but 1e16, -1e16, 1 gives 1.
    VariablePseudoCostInformation sum;
    // Terms are keyed by variable, then start position. -1 sorts before the position of a started
    // task, so the scan begins at j's first term and stops at the next variable.
    const auto first = tsd.pseudo_cost_terms.lower_bound({j, -1});
    for (auto it = first; it != tsd.pseudo_cost_terms.end() && it->first.first == j; ++it) sum += it->second;
    tsd.pseudo_costs[static_cast<size_t>(j)] = sum;
}

// The counts are tested as well as the sums, since an observation with a gain of zero still has to
// count.
bool has_observation(const VariablePseudoCostInformation &p)
{
    return p.down_count != 0 || p.up_count != 0 || p.down_sum != 0.0 || p.up_sum != 0.0;
}

}  // namespace

void add_pseudo_cost_observations(BnbTimeStampData &tsd, const std::vector<VariablePseudoCostInformation> &records,
                                  long long position, const VR_context *vc)
{
    // A task that ended before it filled its records has an empty vector and adds nothing.
    const long long n =
        std::min<long long>(static_cast<long long>(records.size()), static_cast<long long>(tsd.pseudo_costs.size()));
    for (long long j = 0; j < n; ++j) {
        const VariablePseudoCostInformation &p = records[static_cast<size_t>(j)];
        // Skipping here also keeps operator[] below from creating empty terms in the map.
        if (!has_observation(p)) continue;
        if (vc != nullptr && vc->var_types[j] != 1 && vc->var_types[j] != 2) continue;
        // This adds to the task's term instead of replacing it, so a second call with the same
        // position would double its observations.
        tsd.pseudo_cost_terms[{j, position}] += p;
        rebuild_pseudo_cost(tsd, j);
    }
}

NodeTaskDynamicData::NodeTaskDynamicData(VoranoTask &task) : DynamicData(task) {}

NodeTaskDynamicData::~NodeTaskDynamicData() = default;

void publish_node_task_data(const NodeTaskDynamicData &dd, BnbTimeStampData &tsd)
{
    if (tsd.convexity == 0 && dd.convexity == -1) tsd.convexity = -1;
    tsd.out_of_memory = tsd.out_of_memory || dd.out_of_memory;
    // The error of the earliest started task stands: from positions 7 and 3 the record keeps that
    // of 3, whichever publishes first.
    if (dd.callback_error != 0 && (tsd.callback_error == 0 || dd.position < tsd.callback_error_position)) {
        tsd.callback_error = dd.callback_error;
        tsd.callback_error_message = dd.callback_error_message;
        tsd.callback_error_position = dd.position;
    }

    // The solutions go in through the base's merge below (bounded pool, no
    // duplicates).
    const long long open = dd.children_created + tsd.open_nodes;
    // A counted node leaves the open ones as its children join them: two children raise the count
    // by one, a closed node lowers it by one.
    if (dd.counted) {
        tsd.processed_nodes += 1;
        tsd.open_nodes = open - 1;
    } else {
        tsd.open_nodes = open;
    }
    if (dd.restart_requested) tsd.current_restart = 1;

    NodeNLPBB *node = dd.task != nullptr ? dd.task->get_node() : nullptr;
    if (node != nullptr) {
        tsd.max_depth = std::max(tsd.max_depth, node->depth);
        tsd.explored_nodes.push_back(dd.task->get_abstract_node());
    }

    // Without a task there is no template, and the observations are then added for variables of
    // every type.
    const VR_context *vc = dd.task != nullptr ? dd.task->get_machine_data().get_template() : nullptr;
    add_pseudo_cost_observations(tsd, dd.pseudo_costs, dd.position, vc);

    // The unmeasured value -1.0 cannot displace a measured work count under the maximum.
    tsd.root_work = std::max(tsd.root_work, dd.root_work);
    for (const std::shared_ptr<const Cut> &cut : dd.global_cuts) tsd.cuts.insert(cut);
    for (const std::shared_ptr<const Cut> &cut : dd.lazy_cuts) tsd.lazy_constraints.insert(cut);
    tsd.lazy_constraint_time += dd.lazy_callback_time;
    if (node != nullptr && dd.position > tsd.last_node_position) {
        tsd.last_node_position = dd.position;
        tsd.last_node_objective = node->relaxation_value;
    }
    tsd.node_published = true;

    dd.merge_into(tsd);

    // From here on the folds are plain sums, so publishing a task twice would count it twice.
    tsd.root_cut_rounds += dd.cut_rounds;
    tsd.root_cut_samples += dd.counted_root_relaxations;
    tsd.tree_cut_samples += dd.counted_relaxations;
    tsd.node_time += dd.node_time;
    HeuristicInfo &rounding = tsd.heuristic_info[kHeuristicRounding];
    rounding.calls += dd.rounding_nlp_solves;
    rounding.successes += dd.improving_roundings;
    rounding.time += dd.rounding_time;
    for (int t = 0; t < kNumberOfCutTypes; ++t) tsd.cut_info[static_cast<size_t>(t)] += dd.cut_info[static_cast<size_t>(t)];
}

}  // namespace vorano
