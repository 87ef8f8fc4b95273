// The local search task (bnb/heur_local_search.h).
#include "bnb/heur_local_search.h"

#include <cjson/cJSON.h>

#include <cfloat>
#include <limits>
#include <memory>
#include <stdexcept>
#include <new>
#include <string>
#include <utility>

#include "bnb/machine_data.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "core/output.h"
#include "heuristics/ls_problem.h"
#include "heuristics/ls_solver.h"
#include "vorano.h"

namespace vorano {

namespace {

// The machine seen by the search: its stop flag, its clock, and the
// template's output routine for the lines the search prints at verbosity
// > 0 (the template writes where the user's instance writes).
class MachineCaller : public LocalSearchCaller {
public:
    // Only a reference is kept, so the caller must not outlive the machine; local_search creates
    // it on its own stack.
    explicit MachineCaller(MachineGlobalData &machine) : machine_(machine) {}
    bool needs_to_end() const override { return machine_.needs_to_end(); }
    double get_elapsed_time() const override { return machine_.get_elapsed_time(); }
    // The text is passed as an argument to "%s", so a percent sign in it is printed and not read
    // as a format.
    void print(const char *text) override { vrn_printf(machine_.get_template(), "%s", text); }

private:
    MachineGlobalData &machine_;
};

}  // namespace

// The base class is initialised before the member, so parameters.name is read while the argument
// is still whole; the move comes afterwards.
LocalSearchTask::LocalSearchTask(const VoranoTask &father, LocalSearchParameters parameters)
    : HeuristicTask(father, nullptr, -1, kLocalSearchTaskKind, parameters.name), parameters(std::move(parameters))
{
}

LocalSearchTask::~LocalSearchTask() = default;

LocalSearchOutput local_search(VoranoTask::DynamicData &data, VR_context *instance, LocalSearchParameters parameters,
                               std::shared_ptr<Solution> *judged)
{
    MachineGlobalData &machine = data.task->get_machine_data();
    VR_context *tmpl = machine.get_template();
    MachineCaller caller(machine);
    // The clock is read before the model is built, so the reported time covers building, searching
    // and judging the point.
    const double t0 = machine.get_elapsed_time();
    LocalSearchOutput output;

    // DBL_MAX means that no solution is known yet. It is replaced only when the pool of the start
    // record exists and is not empty.
    double incumbent = DBL_MAX;
    const auto &pool = data.time_stamp_data->solution_pool;
    if (pool && pool->size() > 0) incumbent = static_cast<const Solution &>(*pool->get_best_solution()).objective;

    // The objective's kind and goal come from the template, which is the
    // user's problem as the machine froze it.
    Problem problem;
    // The rows come from the instance with its node's changes, and the incumbent goes in here
    // because the model itself has to ask for something better.
    problem.copy_problem_from_vc(parameters, instance, tmpl, incumbent);
    LocalSearchSolver solver(problem, parameters);
    if (parameters.verbosity > 0) vrn_printf(tmpl, "Starting solve: %g\n", machine.get_elapsed_time());
    solver.solve(caller, t0, output);

    // The value -1 marks a run without a judged point; a real feasibility error replaces it below.
    output.feasibility_error = -1;
    output.time = machine.get_elapsed_time() - t0;
    std::shared_ptr<Solution> solution;
    if (!output.x.empty()) {
        // The point is judged against the template. If it is infeasible there, objective_value
        // keeps what the search stored, while the feasibility error shows the rejection.
        solution = std::make_shared<Solution>(tmpl, output.x.data(), "LS");
        // The solution is evaluated on the template but then refers to the user's own instance.
        solution->vc = machine.vc;
        output.feasibility_error = solution->feasibility_error;
        if (solution->feasible) output.objective_value = solution->objective;
    }
    // A caller that passes null gets only the output record, and the solution is destroyed on
    // return.
    if (judged != nullptr) *judged = std::move(solution);
    return output;
}

void write_local_search_json(VR_context *vc, const std::string &name, const LocalSearchOutput &output)
{
    if (vc->opt.out_jsoninfo == VR_OUT_JSONINFO_NO || vc->json_root == nullptr) return;
    cJSON *nlpbb = cJSON_GetObjectItem(vc->json_root, "NLPBB");
    cJSON *heuristics = nlpbb != nullptr ? cJSON_GetObjectItem(nlpbb, "Heuristics") : nullptr;
    cJSON *array = heuristics != nullptr ? cJSON_GetObjectItem(heuristics, "LocalSearch") : nullptr;
    // A missing level leaves array null, which cJSON_IsArray answers with false. The record is
    // then skipped; the tree is not extended to make room for it.
    if (!cJSON_IsArray(array)) return;
    // This reflects the search's own verdict, so a point later rejected on the user's problem is
    // still recorded as found.
    const bool found = !output.x.empty();
    cJSON *record = cJSON_CreateObject();
    cJSON_AddItemToObject(record, "Name", cJSON_CreateString(name.c_str()));
    cJSON_AddItemToObject(record, "Status",
                          cJSON_CreateString(found ? "Found feasible solution" : "No feasible solution"));
    // A record has either an objective value or a termination reason, so readers must not expect
    // both keys.
    if (found)
        cJSON_AddItemToObject(record, "ObjectiveValue", cJSON_CreateNumber(output.objective_value));
    else
        cJSON_AddItemToObject(record, "TerminationReason", cJSON_CreateString(output.termination_reason.c_str()));
    // JSON numbers are stored as doubles, so counts above 2^53 would lose their last digits.
    cJSON_AddItemToObject(record, "NumberOfIterations",
                          cJSON_CreateNumber(static_cast<double>(output.number_of_iterations)));
    cJSON_AddItemToObject(record, "TotalEffort", cJSON_CreateNumber(static_cast<double>(output.total_effort)));
    cJSON_AddItemToObject(record, "Time", cJSON_CreateNumber(output.time));
    cJSON_AddItemToObject(record, "InitialNumberViolatedConstraint",
                          cJSON_CreateNumber(output.initial_number_violated_constraints));
    cJSON_AddItemToObject(record, "FinalNumberViolatedConstraint",
                          cJSON_CreateNumber(output.final_number_violated_constraints));
    cJSON_AddItemToObject(record, "FeasibilityError", cJSON_CreateNumber(output.feasibility_error));
    // The array takes ownership of the record, which is why it is not deleted here.
    cJSON_AddItemToArray(array, record);
}

void LocalSearchTask::run_body()
{
    DynamicData &data = get_dynamic_data();
    VR_context *user = get_machine_data().vc;
    SubInstance sub = build_sub_instance(data);
    // The search reads the instance's data directly and does not go through VR_solve, so pending
    // changes are brought in explicitly first.
    const int rc = VR_update(sub.get());
    // Running out of memory gets its own exception type, so that callers can tell it from the
    // other update failures, which carry the code in their text.
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc != 0)
        throw std::runtime_error("Local search: 'VR_update'; vorano_return_code: '" + std::to_string(rc) + "'.");

    std::shared_ptr<Solution> solution;
    // The search works on a copy of the parameters, so the task's own stay as they were given.
    const LocalSearchOutput output = local_search(data, sub.get(), parameters, &solution);
    // A point the user's problem rejects (rows the model leaves out, the
    // user's tolerances, an integer at a fractional bound) is no solution;
    // the run counts as one that found nothing.
    if (solution && solution->feasible) data.solutions.push_back(std::move(solution));

    const std::string name = get_string_id();
    // The record is written inside the callback because write_local_search_json needs the
    // machine's lock. It goes to the user's instance, not to the sub-instance.
    publish(data, [&](BnbTimeStampData &) { write_local_search_json(user, name, output); });
    release(sub);
}

std::function<std::unique_ptr<VoranoTask>(const VoranoTask &, const LocalSearchParameters &)> local_search_task_maker()
{
    return [](const VoranoTask &father, const LocalSearchParameters &parameters) -> std::unique_ptr<VoranoTask> {
        // Each task gets its own copy of the parameters, so the caller's list of variants need not
        // outlive the call.
        return std::make_unique<LocalSearchTask>(father, parameters);
    };
}

}  // namespace vorano
