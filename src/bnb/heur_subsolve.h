// The heuristic tasks that hand a whole mixed-integer subproblem to another
// method of the solver and keep what it finds:
//   - MpecTask: the problem of a node with its binaries written as
//     complementarity constraints (mip_intvar_strategy mpec), solved by the
//     direct interior-point method from the node's relaxation point; made by
//     node processing for pure-binary problems (at the root, and where the
//     node task's position is a multiple of 53);
//   - MisqpTask: the user's problem solved by the mixed-integer SQP method
//     (mip_method MISQP, its own MISQP heuristic off); made by the initial
//     task when mip_heuristic_misqp is on, without a start point (the
//     sub-instance keeps the user's initial values).
// Both follow the frame (bnb/heur_task.h): a fresh sub-instance per pass of
// the lazy-constraint loop, whose check gets the solve's return code.
// Success: MPEC a feasible return code, MISQP an incumbent of the sub-solve.
//
// Frame values: string ids the father's and "_mpec" / "_misqp"; both
// target two stamps on; MPEC's priority {restart_id, -1.0}, MISQP's the
// empty one; NAMEs "MPEC" and "MISQP"; tags "MPEC" and "MISQ"; statistics
// kHeuristicMpec and kHeuristicMisqp; MPEC alone writes a JSON record, to
// "NLPBB" / "Heuristics" / "MPEC": Name, Time, HasImprovedBestSolution.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bnb/heur_task.h"

struct VR_context;

namespace vorano {

class MpecTask : public HeuristicTask {
public:
    // context: the node's solved relaxation instance; its primal values
    // (app_x) are copied now and nothing else of it is read.
    MpecTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node, long long cutting_plane_round,
             VR_context *context);
    ~MpecTask() override;
    void run_body() override;
    // Appends the run's record to the MPEC array; call it under the
    // machine's lock.
    void write_json_output(const VoranoTask::DynamicData &data) const;

    const std::vector<double> start_point;
};

class MisqpTask : public HeuristicTask {
public:
    // context: null, or an instance whose primal values become the start
    // point.
    MisqpTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node, long long cutting_plane_round,
              VR_context *context);
    ~MisqpTask() override;
    void run_body() override;

    const std::vector<double> start_point;  // empty without a context
};

// The maker of the MISQP task for the constructor table (bnb/task_makers.h).
std::function<std::unique_ptr<VoranoTask>(const VoranoTask &, const std::shared_ptr<treesearch::AbstractNode> &,
                                          long long, VR_context *)>
misqp_task_maker();

}  // namespace vorano
