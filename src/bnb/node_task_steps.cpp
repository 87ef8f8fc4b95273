// The node task's cut steps (bnb/node_task_steps.h) over the rounds of
// bnb/cut_rounds.h; the rounding step is in node_heur.cpp, the heuristics
// in heur_schedule.cpp.
#include "bnb/node_task_steps.h"

#include <ClpSimplex.hpp>

#include <cmath>

#include "bnb/cut_rounds.h"
#include "bnb/lp_relax.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/node_task.h"
#include "bnb/node_task_data.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "vorano.h"

namespace vorano {

namespace {

// A round that moved the relaxation value by less than this (relative to
// the value before it) ends the rounds.
constexpr double kLeastImprovement = 1e-4;
constexpr double kLeastMagnitude = 1e-6;
constexpr size_t kReservedRounds = 100;

NodeTask &node_task(NodeTaskDynamicData &dd) { return *static_cast<NodeTask *>(dd.task); }

}  // namespace

void request_cut_derivation(NodeTaskDynamicData &dd, VR_context *sub, bool root_first_solve)
{
    const VrnParams &o = dd.task->get_machine_data().get_template()->opt;
    const bool root = node_task(dd).is_root();
    sub->liftproject_cuts_wanted = o.mip_liftproject != VR_MIP_LIFTPROJECT_NONE && root_first_solve ? 1 : 0;
    sub->gmi_cuts_wanted = (root && o.mip_gomory == VR_MIP_GOMORY_ROOT) || o.mip_gomory == VR_MIP_GOMORY_TREE ? 1 : 0;
}

void count_node_cuts(NodeTaskDynamicData &dd, VR_context *sub, const std::vector<std::shared_ptr<const Cut>> &applied)
{
    count_cuts(dd, sub, applied);
}

bool run_node_cut_round(NodeTaskDynamicData &dd, VR_context *sub, std::vector<std::shared_ptr<const Cut>> &applied,
                        const std::shared_ptr<Solution> &best, long long r, double old_value, bool derive)
{
    const VR_context *tmpl = dd.task->get_machine_data().get_template();
    OsiSolver osi = build_osi_solver(sub, tmpl);
    const bool round = derive && osi.solver->getNumCols() != 0;
    // Cuts over scaled or shifted variables would not be the user's.
    if (!round || sub->var_scale_factors != nullptr || sub->var_scale_centers != nullptr) return false;
    NodeNLPBB &node = *node_task(dd).get_node();
    if (r > 0) {
        const double value = node.relaxation_value;
        const double gain = tmpl->obj_goal == VR_OBJGOAL_MINIMIZE ? value - old_value : old_value - value;
        if (gain / std::fmax(std::fabs(old_value), kLeastMagnitude) < kLeastImprovement) return false;
    } else {
        node.cuts.reserve(kReservedRounds);
    }
    remove_inactive_cuts(sub, applied);
    return run_cutting_planes(dd, sub, osi.solver.get(), osi.uses_relaxation_lp, applied, best.get());
}

}  // namespace vorano
