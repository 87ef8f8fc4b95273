// What one node task (bnb/node_task.h) collects while it runs, and how it
// folds into the record of its targeted time stamp when it finishes.
//
// Rules of the record:
//   - It is made by the node task's new_dynamic_data when a worker starts
//     the task and is touched only by that worker, and by the hooks of
//     its subproblems under the task's hook lock (bnb/task_base.h), which
//     a multistart calls from its threads.
//   - Publication (publish_node_task_data) runs inside the update function
//     the task hands to the machine, under its lock. Several tasks may
//     publish into one record in any order, so every fold commutes: sums
//     of counts, maxima, ordered-set insertions, the bounded pool. Where a
//     floating-point sum of three or more terms would depend on that order
//     (pseudo-costs), each task's terms are kept under its start position
//     and the record's sum is rebuilt in position order; where "the last"
//     is asked for (the last node's objective), the publication with the
//     largest start position stands.
//   - A task whose `counted` is cleared (a re-queue of the same node) adds
//     the tasks it queued as open nodes without counting its node as
//     processed.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bnb/machine_data.h"
#include "bnb/pseudo_costs.h"
#include "bnb/task_base.h"

namespace vorano {

class Cut;

struct NodeTaskDynamicData : VoranoTask::DynamicData {
    explicit NodeTaskDynamicData(VoranoTask &task);
    ~NodeTaskDynamicData() override;

    int convexity = 0;  // -1: the task found the problem non-convex
    bool out_of_memory = false;
    // The work count after the first root relaxation; -1.0 when not
    // measured.
    double root_work = -1.0;
    long long cut_rounds = 0;                // cutting-plane rounds at the root
    long long counted_root_relaxations = 0;  // root relaxations whose cuts were counted
    long long counted_relaxations = 0;       // relaxations whose cuts were counted
    double node_time = 0.0;                  // seconds in relaxation solves
    long long rounding_nlp_solves = 0;
    long long improving_roundings = 0;
    double rounding_time = 0.0;  // seconds
    // Node tasks queued as children or retries of the node.
    long long children_created = 0;
    // The node counts as processed when published.
    bool counted = true;
    bool restart_requested = false;
    std::array<CutInfo, kNumberOfCutTypes> cut_info{};
    std::vector<std::shared_ptr<const Cut>> global_cuts;  // into the record's cuts
    // Lazy constraints of the callback run on a feasible relaxation point.
    std::vector<std::shared_ptr<const Cut>> lazy_cuts;
    double lazy_callback_time = 0.0;  // seconds
    // The task's own observations, one record per variable of the user's
    // problem (empty until the task starts processing).
    std::vector<VariablePseudoCostInformation> pseudo_costs;
    // The task's start position in the machine (the same in every run),
    // read when the task starts; it orders the folds above.
    long long position = -1;
    // VR_RC_CALLBACK_ERR when a constraint of the user's lazy-constraint
    // callback was refused, with the refusal's text (0 and empty otherwise).
    int callback_error = 0;
    std::string callback_error_message;
};

// Folds dd into the record of the task's target, in this order: convexity
// (to -1) and the out-of-memory flag; the solutions into the pool (bounded,
// no duplicates); the processed and open node counts; the restart; the
// maximal depth and the node into explored_nodes; the pseudo-costs of the
// integer and binary variables; the root work (maximum); the global cuts and
// lazy cuts (set insertion); the lazy callback time and node_published with
// the node's relaxation value as the last node objective; the base's
// statistics, solutions and lazy constraints (merge_into); the cut-round
// samples, node time, the rounding record of heuristic_info and the cut
// counts per type. The node is dd's task's node (may be null).
void publish_node_task_data(const NodeTaskDynamicData &dd, BnbTimeStampData &tsd);

// Adds the records (one per variable) of the task that started at
// `position` into tsd's pseudo-costs, for the integer and binary variables
// of vc (all when vc is null): kept as that task's terms, and each record
// rebuilt from its terms in position order.
void add_pseudo_cost_observations(BnbTimeStampData &tsd, const std::vector<VariablePseudoCostInformation> &records,
                                  long long position, const VR_context *vc);

}  // namespace vorano
