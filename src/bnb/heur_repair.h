// The repair of the user's mixed-integer start point: the initial task
// makes a RepairTask when the point given with
// VR_set_mip_var_primal_init_values* is not feasible. The task rounds the
// integer and binary variables of the point (the fractional rounding rule),
// fixes them there, and solves the continuous remainder with every
// variable continuous.
//   - Repaired: the solve ends feasible and its point is feasible for the
//     user's problem (judged on the machine's template). The point becomes
//     the run's solution "IRRD"; when the pool of the record the run
//     started from is empty, or the point beats its best, the improvement
//     tasks around it follow (create_improvement_heuristic_tasks).
//   - Not repaired (the solve failed, or its point is not feasible for the
//     user's problem, as for a start outside the bounds): the feasibility
//     pump (mip_heuristic_feaspump on, tag "RFP") and local branching (bit
//     4 of mip_heuristic_lns) start from the unrounded start point, and the
//     search goes on. A failed repair is no error.
//
// Frame values (bnb/heur_task.h): string id "repair"; NAME "REPAIR", the
// Gantt text without RESTART_ID; two stamps on; priority {restart_id,
// -1.0}; no statistics record; the result function only merges the run.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bnb/heur_task.h"

namespace vorano {

class RepairTask : public HeuristicTask {
public:
    // x: the user's start point (num_vars values, copied); no node, round -1.
    RepairTask(const VoranoTask &father, const double *x);
    ~RepairTask() override;
    void run_heuristic() override;

    const std::vector<double> start_point;
};

// The improvement tasks around a new solution (a Solution), by bits of the
// resolved mip_heuristic_lns of the user's problem: a local branching task
// around its point (bit 4, no node, round 0), then a mutation task (bit 8).
// The caller adds them, in order, with itself as father.
std::vector<std::unique_ptr<treesearch::AbstractTask>> create_improvement_heuristic_tasks(
    const VoranoTask &father, const std::shared_ptr<treesearch::AbstractSolution> &solution);

// The maker of the repair task for the constructor table (bnb/task_makers.h).
std::function<std::unique_ptr<VoranoTask>(const VoranoTask &, const double *)> repair_task_maker();

}  // namespace vorano
