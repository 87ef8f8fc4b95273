// The schedule of the heuristic tasks at a node (bnb/heur_schedule.h) and
// the node task's heuristics hook (bnb/node_task_steps.h).
#include "bnb/heur_schedule.h"

#include <cstdint>

#include "bnb/heur_tasks.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/node_task_data.h"
#include "bnb/node_task_steps.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "core/params.h"
#include "vorano.h"

namespace vorano {

namespace {

// Within this distance of an integer a free variable counts as near.
constexpr double kNearIntegral = 0.01;

// Reads an option by its parameter id through the byte offset in the parameter table. The id must
// belong to an int32_t option, since the type is not checked here; an unknown id reads as 0.
int32_t option_value(const VrnParams &options, int32_t param_id)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, param_id);
    if (spec == nullptr) return 0;
    return *reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(&options) + spec->offset);
}

// Follows the father links up to the node that has none; a null node gives null.
const NodeNLPBB *root_of(const NodeNLPBB *node)
{
    while (node != nullptr && node->father != nullptr) node = static_cast<const NodeNLPBB *>(node->father.get());
    return node;
}

}  // namespace

// With restart_id 0 and convexity 0, a child node gets nothing and the root still does. A
// convexity of -1 or a later restart_id opens all nodes. A task without a node counts as the root.
bool heuristics_run_here(NodeTaskDynamicData &dd)
{
    const auto &tsd = *static_cast<const BnbTimeStampData *>(dd.time_stamp_data);
    const NodeNLPBB *node = dd.task->get_node();
    const bool is_root = node == nullptr || node->father == nullptr;
    return !(dd.task->get_task_info().restart_id == 0 && tsd.convexity != -1 && !is_root);
}

// The view borrows its pointers, so it is valid only while sub, best and the root's instance live.
// Its counts are nested: n_int >= n_free >= n_near >= n_agree.
NodeHeuristicView make_heuristic_view(NodeTaskDynamicData &dd, VR_context *sub, const Solution *best, bool final_round)
{
    MachineGlobalData &machine = dd.task->get_machine_data();
    const VR_context *tmpl = machine.get_template();
    const NodeNLPBB *node = dd.task->get_node();
    NodeHeuristicView view;
    view.options = &tmpl->opt;
    view.sub = sub;
    view.x = sub->app_x;
    view.best = best;
    view.round = dd.task->cutting_plane_round;
    view.is_root = node == nullptr || node->father == nullptr;
    view.at_root = view.is_root && (view.round == -1 || final_round);
    // This overrides final_round as well: while the round is still -1 in the first restart,
    // at_root stays false.
    if (tmpl->opt.mip_restart == VR_MIP_RESTART_ON && view.round == -1 && dd.task->get_task_info().restart_id == 1)
        view.at_root = false;
    const NodeNLPBB *root = root_of(node);
    if (root != nullptr && root->root_instance != nullptr) view.root_x = root->root_instance->app_x;
    view.init_x = tmpl->mip_init_x;
    const double tol = tmpl->opt.mip_integer_tol;
    // The two instances may differ in size, so the loop stops at the smaller count and reads
    // neither past its end.
    for (long long i = 0; i < tmpl->num_vars && i < sub->num_vars; ++i) {
        if (!is_binary_or_integer(tmpl, i)) continue;
        view.n_int += 1;
        if (tmpl->var_types[i] == 1) view.general_integers = true;
        const double xi = vr_round(sub->app_x[i]);
        // Counted before the fixed test, so fixed variables are included and n_init_agree can
        // exceed n_free. The user's integer tolerance applies here, not 0.01: a value of 0.995
        // against a start of 1 is near, but agrees only if the tolerance is at least 0.005.
        if (view.init_x != nullptr && fractionality(sub, i) <= tol && vr_round(view.init_x[i]) == xi)
            view.n_init_agree += 1;
        if (is_fixed(sub, i)) continue;
        view.n_free += 1;
        // A value of 2.995 passes and 2.98 does not. The negated comparison also skips a NaN
        // distance.
        if (!(fractionality(sub, i) <= kNearIntegral)) continue;
        view.n_near += 1;
        if (best != nullptr && vr_round(best->x[static_cast<size_t>(i)]) == xi) view.n_agree += 1;
    }
    return view;
}

void run_heuristics(NodeTaskDynamicData &dd, VR_context *sub, const Solution *best, bool final_round)
{
    if (!heuristics_run_here(dd)) return;
    const NodeHeuristicView view = make_heuristic_view(dd, sub, best, final_round);
    for (const HeuristicTaskRow &row : heuristic_task_rows()) {
        // The cheap option test comes first, then the row's own rule for this node and position.
        // Only then is a task made, and a null result adds nothing.
        if (!heuristic_switch_on(row.option, option_value(*view.options, row.option.param_id))) continue;
        if (!row.due(view, dd.position)) continue;
        if (std::unique_ptr<treesearch::AbstractTask> task = row.make(dd, view)) dd.task->add_task(std::move(task));
    }
}

// Passing true makes this the final round, so at the root the root rules apply whatever the
// cutting-plane round, save for the restart exception in make_heuristic_view.
void run_node_heuristics(NodeTaskDynamicData &dd, VR_context *sub, const std::shared_ptr<Solution> &best)
{
    run_heuristics(dd, sub, best.get(), true);
}

}  // namespace vorano
