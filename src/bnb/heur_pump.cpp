// The feasibility pump task (bnb/heur_pump.h).
#include "bnb/heur_pump.h"

#include <cjson/cJSON.h>

#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "eval/eval.h"
#include "heuristics/pump_steps.h"
#include "heuristics/rounding_rules.h"
#include "vorano.h"

namespace vorano {

namespace {

// Drives the pump as one loop in run_body: a rounded point is tried with its integers fixed, and
// if that gives no solution, the relaxation nearest to it is solved and rounded into the next
// point. The two build functions assemble the subproblems and throw when a setter refuses. The
// rounded points collect in the task's dynamic data, where is_cycling looks for repeats. The start
// point is copied at construction, so the caller's array need not outlive the task.
std::vector<double> copy_point(const VR_context *tmpl, const double *x)
{
    if (x == nullptr) return {};
    return std::vector<double>(x, x + tmpl->num_vars);
}

bool is_time_limit(int rc) { return rc == VR_RC_TIME_LIMIT_FEAS || rc == VR_RC_TIME_LIMIT_INFEAS; }

void check_setter(int rc, const char *setter)
{
    // Memory exhaustion keeps its own exception type, so a handler can tell it from a refused
    // value.
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc != 0) throw std::runtime_error(std::string("Failed in feasibility pump (") + setter + ")");
}

void check_build(int rc, const char *prefix)
{
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc != 0) throw std::runtime_error(std::string(prefix) + std::to_string(rc) + "'.'");
}

}  // namespace

FeasibilityPumpTask::FeasibilityPumpTask(const VoranoTask &father,
                                         const std::shared_ptr<treesearch::AbstractNode> &node,
                                         long long cutting_plane_round, const double *x)
    : HeuristicTask(father, node, cutting_plane_round, kFeasibilityPumpTaskKind),
      start_point(copy_point(father.get_machine_data().get_template(), x))
{
}

FeasibilityPumpTask::~FeasibilityPumpTask() = default;

// run_body and extra_keys cast the dynamic data to this type without a check, so it must be
// created here and not by the base class.
std::unique_ptr<treesearch::TaskDynamicData> FeasibilityPumpTask::new_dynamic_data()
{
    return std::make_unique<DynamicData>(*this);
}

std::string FeasibilityPumpTask::extra_keys(const VoranoTask::DynamicData &data) const
{
    return ", \"NUMBER_OF_ITERATIONS\": " + std::to_string(static_cast<const DynamicData &>(data).number_of_iterations);
}

bool FeasibilityPumpTask::is_cycling(const std::vector<std::vector<double>> &history,
                                     const std::vector<double> &point) const
{
    VR_context *tmpl = get_machine_data().get_template();
    // Continuous variables do not count: two points with the same integers and different
    // continuous values are the same entry. The cost grows with the history, which max_iterations
    // keeps short.
    for (const auto &entry : history)
        if (integer_equal(tmpl, entry, point)) return true;
    return false;
}

SubInstance FeasibilityPumpTask::build_fixed_context(VoranoTask::DynamicData &data,
                                                     const std::vector<double> &point) const
{
    const VR_context *tmpl = get_machine_data().get_template();
    SubInstance sub = build_sub_instance(data);
    VR_context *s = sub.get();
    // From here on the sub-instance no longer knows which variables were integer, so the loop
    // below has to ask the template.
    set_variables_type_continuous(s);
    s->warm_start_mode = 1;
    for (int j = 0; j < tmpl->num_vars; ++j) {
        if (!is_binary_or_integer(tmpl, j)) continue;
        // Equal bounds pin the variable: a rounded value of 3 gives [3, 3]. Only the user's
        // continuous variables stay free for the solver.
        check_setter(VR_set_var_lobnd(s, j, point[static_cast<size_t>(j)]), "VR_set_var_lobnd");
        check_setter(VR_set_var_upbnd(s, j, point[static_cast<size_t>(j)]), "VR_set_var_upbnd");
    }
    if (!start_point.empty())
        check_setter(VR_set_var_primal_init_values_all(s, start_point.data()), "VR_set_var_primal_init_values_all");
    return sub;
}

// The wrapper is handed to the sub-instance by address and is written again after the build, so it
// must outlive the instance. run_body declares it ahead of the instance for this reason.
SubInstance FeasibilityPumpTask::build_continuous_context(VoranoTask::DynamicData &data,
                                                          const std::vector<double> &point,
                                                          EvalWrapperType *wrapper) const
{
    VR_context *tmpl = get_machine_data().get_template();
    *wrapper = EvalWrapperType{};
    wrapper->is_nlp = 1;
    wrapper->is_feaspump = 1;
    wrapper->parent_num_vars = tmpl->num_vars;
    wrapper->parent_num_cons = tmpl->num_cons;
    wrapper->parent_jac_nnz = tmpl->jac_nnz;
    wrapper->parent_hess_nnz = tmpl->hess_nnz;
    // The number of distance rows is not known before the instance exists, so the sizes start with
    // zero rows and are set again once the rows are added.
    pump_distance_sizes(*wrapper, 0);
    wrapper->parent_vc = tmpl;
    // Only a pointer into the caller's vector is kept. The point must be neither changed nor
    // destroyed while this sub-instance is in use.
    wrapper->ref_point = point.data();

    SubInstance sub = build_sub_instance(data, wrapper);
    VR_context *s = sub.get();
    set_variables_type_continuous(s);
    s->warm_start_mode = 1;
    s->subproblem_type = VRN_SUB_FEASPUMP;
    // The objective is now a distance, so the goal must be minimise even when the user's problem
    // maximises.
    check_build(VR_set_obj_goal(s, VR_OBJGOAL_MINIMIZE),
                "Failed to set Feasibility Pump objective goal; function: 'VR_set_obj_goal'; vorano_return_code: '");
    // The types come from the template because those of s were made continuous above. k is the
    // count that the wrapper's sizes need next.
    const int32_t k = add_pump_distance_rows(s, tmpl->var_types, tmpl->num_vars, point);
    pump_distance_sizes(*wrapper, k);
    for (int j = 0; j < tmpl->num_vars && !start_point.empty(); ++j)
        check_setter(VR_set_var_primal_init_value(s, j, start_point[static_cast<size_t>(j)]),
                     "VR_set_var_primal_init_value");
    return sub;
}

void FeasibilityPumpTask::run_body()
{
    auto &data = static_cast<DynamicData &>(get_dynamic_data());
    MachineGlobalData &machine = get_machine_data();
    VR_context *tmpl = machine.get_template();
    std::mt19937_64 generator(0);
    const NodeNLPBB *node = get_node();
    // A pump without a node, as the repair task makes it, counts as not at the root and so gets no
    // restarts.
    const bool at_root = node != nullptr && node->father == nullptr;

    std::vector<double> point = round_point_fractional(tmpl, start_point.data());
    // The start's own rounding is the first entry, so coming back to it later is recognised as a
    // cycle.
    data.history = {point};
    data.number_of_iterations = 0;
    const size_t n = static_cast<size_t>(tmpl->num_vars);
    const char *tag = get_node() != nullptr ? "FP" : "RFP";
    std::shared_ptr<Solution> found;
    for (;;) {
        // The solution is taken in the callback, while the sub-instance still exists; an
        // infeasible code leaves found null and the pump goes on.
        SolvedSubInstance fixed = solve_built(
            data, [&] { return build_fixed_context(data, point); }, {}, LazyCheck::ReturnCode,
            [&](VR_context *sub, int rc) { found = is_feasible(rc) ? solution_from(sub, tag) : nullptr; });
        release(fixed.sub);
        // A solution is checked for first, but all three conditions leave the loop the same way;
        // whatever was found is still stored below.
        if (found || machine.needs_to_end() || is_time_limit(fixed.return_code)) break;

        EvalWrapperType wrapper{};
        std::vector<double> relaxed;
        SubInstance continuous =
            solve_built(
                data, [&] { return build_continuous_context(data, point, &wrapper); },
                [&](int rc) { return machine.needs_to_end() || is_time_limit(rc); }, LazyCheck::ReturnCode,
                [&](VR_context *sub, int) { relaxed.assign(sub->app_x, sub->app_x + n); })
                .sub;
        std::vector<double> next = round_point_fractional(tmpl, relaxed.data());
        // The first pass skips these tests, so its rounding is accepted even if it equals the
        // start's. Repeats are looked for from the second pass on.
        if (data.number_of_iterations > 0) {
            // The flip changes next in place, before the cycle test. If the history is A, B and
            // next is B, the flipped point is compared with both, so a flip that lands on A is
            // still caught.
            if (integer_equal(tmpl, next, data.history.back()))
                pump_flip(continuous.get(), tmpl->var_types, relaxed.data(), next);
            if (is_cycling(data.history, next)) {
                bool escaped = false;
                // Away from the root the condition fails at once, escaped stays false and the pump
                // ends. At the root the first unseen point stops the attempts, and the generator
                // carries its state over to later restarts.
                for (int attempt = 0; at_root && attempt < 100 && !escaped; ++attempt) {
                    pump_restart(continuous.get(), tmpl->var_types, relaxed.data(), generator, next);
                    escaped = !is_cycling(data.history, next);
                }
                if (!escaped) {
                    // This break skips the release after the block, so the instance is released
                    // here.
                    release(continuous);
                    break;
                }
            }
        }
        release(continuous);
        // This must come after the release: the wrapper's ref_point refers to the old contents of
        // point, which the move replaces.
        point = std::move(next);
        data.history.push_back(point);
        data.number_of_iterations += 1;
        // With the limit at 100 there are at most 100 fixed solves: the start's rounding and 99
        // later ones. The hundredth new rounding enters the history only.
        if (data.number_of_iterations >= max_iterations) break;
    }

    if (found) data.solutions.push_back(std::move(found));
    const std::string name = get_string_id();
    publish(data, [&](BnbTimeStampData &) {
        cJSON *array = json_array("FeasibilityPump");
        if (array == nullptr) return;
        cJSON *record = cJSON_CreateObject();
        cJSON_AddItemToObject(record, "Name", cJSON_CreateString(name.c_str()));
        cJSON_AddItemToObject(record, "Time", cJSON_CreateNumber(data.get_elapsed_time()));
        cJSON_AddItemToObject(record, "NumberOfIterations",
                              cJSON_CreateNumber(static_cast<double>(data.number_of_iterations)));
        cJSON_AddItemToObject(record, "HasImprovedBestSolution",
                              cJSON_CreateNumber(data.has_improved_best_solution() ? 1 : 0));
        cJSON_AddItemToArray(array, record);
    });
}

}  // namespace vorano
