// The MPEC and MISQP tasks (bnb/heur_subsolve.h).
#include "bnb/heur_subsolve.h"

#include <cjson/cJSON.h>

#include <string>
#include <utility>

#include "bnb/machine_data.h"
#include "bnb/predicates.h"
#include "core/alloc.h"
#include "core/context.h"
#include "vorano.h"

namespace vorano {

// Solves the user's problem again from a node's relaxation point, once in complementarity form and
// once with the MISQP method. Both tasks copy the relaxation's primal values at construction, so
// the node's instance is not needed when they run. Each run hands solve_and_publish a function
// that prepares the sub-instance, a lazy-check mode, a test for success and a tag; the MPEC task
// also passes a callback that writes its JSON record.
MpecTask::MpecTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                   long long cutting_plane_round, VR_context *context)
    : HeuristicTask(father, std::move(node), cutting_plane_round, kMpecTaskKind),
      start_point(primal_values(father, context))
{
}

MpecTask::~MpecTask() = default;

void MpecTask::run_heuristic()
{
    DynamicData &data = get_dynamic_data();
    solve_and_publish(
        [&](VR_context *sub) {
            sub->warm_start_mode = 1;
            // An empty start point leaves the sub-instance's own initial values in place.
            if (!start_point.empty()) VR_set_var_primal_init_values_all(sub, start_point.data());
            // The complementarity form replaces the binaries' integrality.
            if (sub->mip_var_types != nullptr) vrn_free_int(&sub->mip_var_types);
            VR_set_int_param(sub, VR_PARAM_MIP_INTVAR_STRATEGY, VR_MIP_INTVAR_STRATEGY_MPEC);
            VR_set_int_param(sub, VR_PARAM_ALGORITHM, VR_ALG_BAR_DIRECT);
        },
        LazyCheck::ReturnCode, [](const VR_context *, int rc) { return is_feasible(rc); }, "MPEC",
        [&](BnbTimeStampData &) { write_json_output(data); });
}

// Called while the run is being published, since the record reports the elapsed time and whether
// the best solution improved.
void MpecTask::write_json_output(const VoranoTask::DynamicData &data) const
{
    cJSON *array = json_array("MPEC");
    // Without an array to write to, the record is left out and the run is otherwise unaffected.
    if (array == nullptr) return;
    cJSON *record = cJSON_CreateObject();
    cJSON_AddItemToObject(record, "Name", cJSON_CreateString(get_string_id().c_str()));
    cJSON_AddItemToObject(record, "Time", cJSON_CreateNumber(data.get_elapsed_time()));
    cJSON_AddItemToObject(record, "HasImprovedBestSolution",
                          cJSON_CreateNumber(data.has_improved_best_solution() ? 1 : 0));
    // The array takes ownership of the record, so it is not deleted here.
    cJSON_AddItemToArray(array, record);
}

MisqpTask::MisqpTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                     long long cutting_plane_round, VR_context *context)
    : HeuristicTask(father, std::move(node), cutting_plane_round, kMisqpTaskKind),
      start_point(primal_values(father, context))
{
}

MisqpTask::~MisqpTask() = default;

// Success is judged by the incumbent and not by the return code, so a solve that stops early with
// an incumbent still counts.
void MisqpTask::run_heuristic()
{
    solve_and_publish(
        [&](VR_context *sub) {
            sub->warm_start_mode = 1;
            if (!start_point.empty()) VR_set_var_primal_init_values_all(sub, start_point.data());
            VR_set_int_param(sub, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP);
            // Switched off so that the sub-solve does not start this same heuristic inside itself.
            VR_set_int_param(sub, VR_PARAM_MIP_HEUR_MISQP, VR_MIP_HEUR_MISQP_OFF);
        },
        LazyCheck::Incumbent, [](const VR_context *sub, int) { return sub->have_incumbent != 0; }, "MISQ");
}

std::function<std::unique_ptr<VoranoTask>(const VoranoTask &, const std::shared_ptr<treesearch::AbstractNode> &,
                                          long long, VR_context *)>
misqp_task_maker()
{
    // The lambda captures nothing, and instance is read only during construction, so the caller
    // may release it once the task is made.
    return [](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node, long long round,
              VR_context *instance) -> std::unique_ptr<VoranoTask> {
        return std::make_unique<MisqpTask>(father, node, round, instance);
    };
}

}  // namespace vorano
