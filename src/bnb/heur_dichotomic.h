// The dichotomic rounding task: at the root of the tree, looks for a
// rounding of the root relaxation's solution whose integer assignment leaves
// a feasible continuous problem. It bisects the threshold of
// round_point_fractional_up (direction up) or round_point_fractional_down
// (direction down) between 0 and 0.5 (heuristics/dive_bisection.h), fixes the
// integer and binary variables of a fresh subproblem at each rounded point
// it has to try, solves the continuous rest, and keeps every feasible result
// as a solution tagged "DURD" (up) or "DDRD" (down).
//
// Node processing makes it at the root under mip_rounding nlp_sometimes,
// for the up and then the down direction, each only when `check` says the
// threshold-0 rounding is not proven infeasible by the presolve.
//
// Frame values (bnb/heur_task.h): string id restart id, "_", the node's
// string id, "_", the cutting-plane round, "_", then
// "dichotomic_up_rounding" or "dichotomic_down_rounding"; targets two
// stamps on; priority {restart_id, -1.0}; NAME a blank and the tag (" DURD",
// " DDRD"); no statistics record: the run publishes its solutions and the
// statistics of its solves only. Roundings are taken on the machine's
// template of the user's problem (its types, bounds and mip_integer_tol).
// Failures: a refused VR_free throws std::runtime_error "Failed in VR_free";
// the exceptions of build_context, the lazy-constraint check and is_feasible
// pass through.
#pragma once

#include <memory>
#include <vector>

#include "bnb/heur_task.h"

struct VR_context;

namespace vorano {

class DichotomicRoundingTask : public HeuristicTask {
public:
    // instance: the node's solved relaxation, whose point (app_x) is copied;
    // direction 0 up, any other value down.
    DichotomicRoundingTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                           long long cutting_plane_round, VR_context *instance, int direction);
    ~DichotomicRoundingTask() override;

    // The cheap test before the task is made, on the node task's dynamic
    // data: a fresh subproblem of data's node with the integer variables
    // fixed at the threshold-0 rounding of instance's point, every variable
    // continuous, solved by the presolve alone (algorithm presolve). False
    // only for the codes -200, -204 and -205. Adds nothing to data.
    static bool check(VoranoTask::DynamicData &data, VR_context *instance, int direction);
    // Whether a check that ended with return_code leaves the task worth
    // making: every code but -200, -204 and -205.
    static bool worth_a_task(int return_code);

    // The fixed-integer solve of point, repeated while the lazy-constraint
    // check adds constraints; a feasible result becomes a solution of data.
    bool solve(VoranoTask::DynamicData &data, const std::vector<double> &point);

    void run_heuristic() override;

    const std::vector<double> start_point;
    const int direction;
};

}  // namespace vorano
