// The tasks of strong branching in the parallel branch and bound: one
// evaluation task per candidate to measure, and one decision task per node
// that waits for all of them, chooses the branching, queues the node's
// children and publishes what was learnt.
//
// Rules of the tasks:
//   - Reliability branching (bnb/branching_reliability.h) makes them
//     together and hands them to the machine in one batch, the evaluation
//     tasks first and the decision task last, each with the node task as
//     father; the decision task waits for every evaluation task.
//   - Ranks, within a restart r: the decision task {r, -3}, an evaluation
//     task {r, -0.5}, both before every node task ({r, 0, ...}).
//   - Targets: an evaluation task of the root 4 stamps ahead, of another
//     node 2; the decision task 1.
//   - Ids: "<restart>_<node id>_<cutting-plane round>_strong_branching" and
//     "..._strong_branching_<variable>" for an evaluation.
//   - Each evaluation task writes only its own variable's entry of the
//     decision task's results; the decision task reads them after all have
//     finished, so no lock guards them.
//   - An evaluation whose solves gave no verdict leaves its entry
//     unevaluated, with the pseudo-cost estimates of the stamp the task
//     started in (0 without observation) as gains.
//   - The observations of the decision task go into its target's
//     pseudo-costs folded in task-position order, like a node task's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bnb/strong_branching.h"
#include "bnb/task_base.h"

struct VR_context;

namespace vorano {

class StrongBranchingTask : public VoranoTask {
public:
    // Copies the candidates and vc's bounds and point (one value per
    // variable); every entry of results unevaluated.
    StrongBranchingTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                        long long cutting_plane_round, VR_context *vc, const std::vector<long long> &candidates);
    ~StrongBranchingTask() override;

    std::vector<double> get_priority() const override;
    long long get_targeted_time_stamp() override;
    std::string get_string_id() const override;
    std::string get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const override;
    void run() override;
    void run_body();

    std::vector<long long> candidates;  // in the order reliability branching sorted them
    std::unique_ptr<double[]> lower_bounds;
    std::unique_ptr<double[]> upper_bounds;
    std::unique_ptr<double[]> point;                             // the node's relaxation point
    std::unique_ptr<StrongBranchingEvaluationResult[]> results;  // one per variable
};

class StrongBranchingEvaluationTask : public VoranoTask {
public:
    StrongBranchingEvaluationTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                                  long long cutting_plane_round, long long variable_id,
                                  StrongBranchingTask &strong_branching_task);
    ~StrongBranchingEvaluationTask() override;

    std::vector<double> get_priority() const override;
    long long get_targeted_time_stamp() override;
    std::string get_string_id() const override;
    std::string get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const override;
    void run() override;
    void run_body();

    long long variable_id;
    StrongBranchingTask &strong_branching_task;
};

}  // namespace vorano
