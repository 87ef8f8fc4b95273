// The node task's steps that are still empty (bnb/node_task_steps.h); the
// rounding step is in node_heur.cpp, the heuristics in heur_schedule.cpp.
#include "bnb/node_task_steps.h"

namespace vorano {

// Cut rounds are not run yet, so no subproblem is asked for cuts that no
// round would read.
void request_cut_derivation(NodeTaskDynamicData &, VR_context *, bool) {}

void count_node_cuts(NodeTaskDynamicData &, VR_context *, const std::vector<std::shared_ptr<const Cut>> &) {}

bool run_node_cut_round(NodeTaskDynamicData &, VR_context *, std::vector<std::shared_ptr<const Cut>> &,
                        const std::shared_ptr<Solution> &, long long, double)
{
    return false;
}

}  // namespace vorano
