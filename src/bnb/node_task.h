// The node task of the parallel branch and bound: it processes one node of
// the search tree. It builds the node's continuous relaxation as a fresh
// sub-instance (bnb/context.h), solves it, and decides what becomes of the
// node: pruned by bound, closed as infeasible, recorded as an integral leaf,
// solved again (a lazy constraint, another start point under
// mip_multistart), or branched into children. What it learns goes into its
// dynamic data (bnb/node_task_data.h) and is published into the record of
// its targeted time stamp when it finishes, so that later tasks see it and
// the search is the same whatever the number of threads.
//
// Rules of the task:
//   - Ranks: within a restart the root first ({restart_id, -3}), then the
//     best bound (ties: the deeper node) or, with depth-first selection,
//     the deeper node (ties: the better bound), then the decision's
//     priority.
//   - Target: depth 16 and deeper 4 stamps ahead; else with p = 2^depth
//     and t threads of the machine, p <= t gives 1, p <= 4t 2, p <= 8t 3,
//     else 4.
//   - Every normal end publishes exactly once (finish). The one exception
//     is a lazy constraint found on a feasible point: the node is queued
//     again for a new cutting-plane round holding the constraint, and this
//     task publishes with `counted` cleared so that the node is counted by
//     the task that finishes it.
//   - A relaxation that failed (not a valid result) closes its node only
//     when every integer variable is fixed; otherwise the node is branched
//     (bnb/branching_variable.h), since its point proves nothing. A point
//     with NaN or out-of-bound integer values is never integral.
//   - Running out of memory anywhere in the task marks the published record
//     out of memory (the solve ends VR_RC_OUT_OF_MEMORY); other failures
//     are exceptions that the machine reports as an internal error, except
//     a lazy constraint that the instance refuses, which ends the solve
//     with VR_RC_CALLBACK_ERR and the refusal's message.
//   - The cut rounds are bnb/cut_rounds.h's (steps of node_task_steps.h);
//     the rounding step is bnb/node_heur.h's and the heuristic tasks at a
//     node bnb/heur_schedule.h's.
//   - Under ms_enable each relaxation runs as a multistart; its feasible
//     local solutions join the task's solutions as "MS" solutions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bnb/node_task_data.h"
#include "bnb/task_base.h"
#include "bnb/task_makers.h"

struct VR_context;

namespace vorano {

class NodeNLPBB;
class Solution;

class NodeTask : public VoranoTask {
public:
    // The task of `node` for cutting-plane round cutting_plane_round (-1:
    // the node's first solve), starting from x (copied; null: from the
    // ancestors' points), attempt multi_start_solve_id (0 the first).
    NodeTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
             long long cutting_plane_round, const double *x, long long multi_start_solve_id);
    ~NodeTask() override;

    std::unique_ptr<treesearch::TaskDynamicData> new_dynamic_data() override;
    std::vector<double> get_priority() const override;
    long long get_targeted_time_stamp() override;
    // restart_id, the node's id, cutting_plane_round + 1 and
    // multi_start_solve_id joined by "_".
    std::string get_string_id() const override;
    // One JSON object on one line (RESTART_ID, SOLUTION_VALUE, TYPE NODE,
    // BOUND, BRANCHING_DECISION, DEPTH, CUTTING_PLANE_ROUND,
    // MULTI_START_SOLVE_ID).
    std::string get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const override;
    void run() override;

    bool is_root() const;
    NodeNLPBB *get_root_node() const;

    // +infinity (minimising) or -infinity, improved by best's objective
    // when best is feasible and by mip_cutoff when the user set one
    // (objrange > mip_cutoff).
    static double compute_cutoff(const VR_context *vc, const Solution *best);
    // Every integer or binary variable (types of vc) is finite, within its
    // bounds in sub and within sub's mip_integer_tol of an integer.
    static bool is_relaxation_solution_integral(const VR_context *vc, const VR_context *sub);
    // Throws std::logic_error naming the variable and its bounds when a
    // fractional integer variable of a feasible relaxation lies outside its
    // bounds in sub; prints nothing.
    static void check_feasible_solution_bounds(const VR_context *vc, const VR_context *sub);

    // Empty: the start point comes from the node's ancestors.
    std::unique_ptr<double[]> start_point;
    long long multi_start_solve_id;

private:
    // The steps of run after the dynamic data is known.
    void process(NodeTaskDynamicData &dd);
    // Publishes dd into the targeted time stamp.
    void finish(NodeTaskDynamicData &dd);
    // Queues the node again from a random point around sub's point.
    void retry(NodeTaskDynamicData &dd, VR_context *sub);
    // Queues the children of the node whose relaxation sub is: by the
    // branching step, or after a failed relaxation by the rule that does
    // not trust its point.
    void branch(NodeTaskDynamicData &dd, VR_context *sub, bool failed_relaxation);

    // The rank from the node as it is when the machine first asks (as the
    // task is queued), kept: a waiting task's rank must not change, and the
    // machine may ask again while it is being torn down. Asked under the
    // machine's lock only.
    std::vector<double> compute_priority() const;

    // Set once the task has handed its publication to the machine.
    bool finished_ = false;
    mutable std::vector<double> priority_;
};

// Registers the node task in the constructor table (bnb/task_makers.h).
TaskMakers::NodeTaskMaker node_task_maker();

}  // namespace vorano
