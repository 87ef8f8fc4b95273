// Strong branching: a candidate variable of a node is judged by solving the
// relaxations of both of its children, and the node branches on the
// candidate whose children move the objective most (scored as below).
//
// Rules:
//   - A side is infeasible only when its solve proves it (a valid result
//     that is not feasible). A side whose solve failed or stopped at a
//     limit proves nothing: the candidate stays unevaluated and is scored
//     like a candidate without measurement (its pseudo-cost estimate).
//   - The score of gains a and b: minimising 0.9 min + 0.1 max, maximising
//     0.9 max + 0.1 min; the best is the largest (minimising) or the
//     smallest (maximising) score, ties to the earlier candidate.
//   - A side proven infeasible tightens the node: all such tightenings of
//     the candidates go into one child (the node again with the bounds
//     moved); both sides infeasible close the node (no decision).
// The evaluation and decision tasks that run these steps in the parallel
// search are in bnb/strong_branching_tasks.h.
#pragma once

#include <memory>
#include <vector>

#include "bnb/branch_rules.h"
#include "bnb/pseudo_costs.h"
#include "bnb/task_base.h"

struct VR_context;

namespace vorano {

class MachineGlobalData;

// One per variable; arrays of them are indexed by variable.
struct StrongBranchingEvaluationResult {
    bool evaluated = false;  // both child solves ended with a verdict
    // The down child's objective; objrange (minimising) or -objrange when
    // the child is infeasible.
    double down_objective = 0.0;
    // Down child's objective minus the node's relaxation value (or the
    // pseudo-cost estimate of that change).
    double down_gain = 0.0;
    bool down_infeasible = false;  // proven infeasible
    double up_objective = 0.0;
    double up_gain = 0.0;
    bool up_infeasible = false;
};

// The two child solves of variable j at the point x, with the running
// task's dynamic data (its node's subproblem). evaluated is false when the
// machine must end or when a side's solve gave no verdict. A feasible child
// whose integer values within their bounds are all integral adds a solution
// tagged "SB" to data. Throws std::runtime_error "Failed in strong branching
// (<setter>)" when a setter refuses.
StrongBranchingEvaluationResult strong_branching(VoranoTask::DynamicData &data, const double *x, long long j);

// The score of gains a and b for the objective sense obj_goal
// (VR_OBJGOAL_*).
double compute_score(int obj_goal, double a, double b);
double compute_score(MachineGlobalData &machine, double a, double b);

// The pseudo-cost estimates of the down and up gains of variable j at
// value x from the sum of two records; a direction without observation
// estimates 0.
void estimate_gains(const VariablePseudoCostInformation &a, const VariablePseudoCostInformation &b, double x,
                    double &down_gain, double &up_gain);

// The children's decisions from the candidates' results (indexed by
// variable): empty when some evaluated candidate has both sides
// infeasible; one child with every proven tightening when there is one;
// for a single candidate its non-empty sides (down first, priority 0);
// else the domain split of the best-scored candidate. Throws
// std::logic_error "No candidates given to reliability branching." for no
// candidate.
BranchingDecisions on_demand_strong_branching(int obj_goal, const double *lower_bounds, const double *upper_bounds,
                                              const double *x, const std::vector<long long> &candidates,
                                              const StrongBranchingEvaluationResult *results);
BranchingDecisions on_demand_strong_branching(VoranoTask::DynamicData &data, const double *lower_bounds,
                                              const double *upper_bounds, const double *x,
                                              const std::vector<long long> &candidates,
                                              const StrongBranchingEvaluationResult *results);

}  // namespace vorano
