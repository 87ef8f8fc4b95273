// The repair task (bnb/heur_repair.h).
#include "bnb/heur_repair.h"

#include <stdexcept>
#include <utility>

#include "bnb/heur_neighbourhood.h"
#include "bnb/heur_pump.h"
#include "bnb/machine_data.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "heuristics/rounding_rules.h"
#include "vorano.h"

namespace vorano {

namespace {

// Solves the problem once with the start point's rounded integers held fixed, then chooses
// follow-up tasks by the outcome. A repaired point becomes a solution and may get improvement
// tasks around it; otherwise the pump and local branching start from the original point, if their
// options are on. The children are collected first and added in that order before the run is
// published. The two bits below select tasks within mip_heuristic_lns.
constexpr int32_t kLocalBranchingBit = 4;
constexpr int32_t kMutationBit = 8;

// The sign test matters because a negative option such as -1 has all its bits set and would switch
// on both tasks. A value of 12 contains bits 4 and 8, a value of 8 only the second.
bool has_bit(int32_t option, int32_t bit) { return option > 0 && (option & bit) != 0; }

// Called from the constructor's initialiser list, so a null start throws before the task exists.
std::vector<double> start_of(const VoranoTask &father, const double *x)
{
    if (x == nullptr) throw std::logic_error("RepairTask: the start point is missing.");
    return point_values(father, x);
}

}  // namespace

RepairTask::RepairTask(const VoranoTask &father, const double *x)
    : HeuristicTask(father, nullptr, -1, kRepairTaskKind), start_point(start_of(father, x))
{
}

RepairTask::~RepairTask() = default;

void RepairTask::run_heuristic()
{
    DynamicData &data = get_dynamic_data();
    MachineGlobalData &machine = get_machine_data();
    const VrnParams &options = machine.get_template()->opt;
    std::shared_ptr<Solution> repaired;
    SolvedSubInstance solved = solve_sub_instance(
        data,
        [&](VR_context *sub) {
            // Rounding and fixing both work on the integer and binary variables, so they must run
            // before the types are made continuous.
            const std::vector<double> p = round_point_fractional(sub, start_point.data());
            fix_binary_and_integer_variable_bounds(sub, p.data());
            set_variables_type_continuous(sub);
        },
        LazyCheck::ReturnCode,
        [&](VR_context *sub, int rc) { repaired = is_feasible(rc) ? solution_from(sub, "IRRD") : nullptr; });

    std::vector<std::unique_ptr<treesearch::AbstractTask>> children;
    if (repaired && repaired->feasible) {
        data.solutions.push_back(repaired);
        const std::shared_ptr<Solution> best = best_known_solution(data);
        // The repaired point is stored in either case. Improvement tasks follow only if no best is
        // known or this point ranks strictly ahead of it, so a tie starts none.
        if (!best || *repaired < *best) children = create_improvement_heuristic_tasks(*this, repaired);
    } else {
        // The null node gives this pump the tag RFP and rules out restarts, so a cycle ends it.
        if (options.mip_heuristic_feaspump == VR_MIP_HEUR_FEASPUMP_ON)
            children.push_back(std::make_unique<FeasibilityPumpTask>(*this, nullptr, 0, start_point.data()));
        if (has_bit(options.mip_heuristic_lns, kLocalBranchingBit))
            children.push_back(std::make_unique<LocalBranchingTask>(*this, nullptr, 0, start_point.data()));
    }
    for (auto &child : children) add_task(std::move(child));
    publish(data);
    release(solved.sub);
}

std::vector<std::unique_ptr<treesearch::AbstractTask>> create_improvement_heuristic_tasks(
    const VoranoTask &father, const std::shared_ptr<treesearch::AbstractSolution> &solution)
{
    // The cast gives null both for a missing solution and for one of another class, so one test
    // covers both.
    const auto *s = dynamic_cast<const Solution *>(solution.get());
    if (s == nullptr) throw std::logic_error("create_improvement_heuristic_tasks: the solution is missing.");
    const int32_t lns = father.get_machine_data().get_template()->opt.mip_heuristic_lns;
    std::vector<std::unique_ptr<treesearch::AbstractTask>> tasks;
    if (has_bit(lns, kLocalBranchingBit))
        tasks.push_back(std::make_unique<LocalBranchingTask>(father, nullptr, 0, s->x.data()));
    // The mutation task shares ownership of the solution, while the local branching task above
    // copies the values of x.
    if (has_bit(lns, kMutationBit)) tasks.push_back(std::make_unique<MutationTask>(father, solution));
    return tasks;
}

std::function<std::unique_ptr<VoranoTask>(const VoranoTask &, const double *)> repair_task_maker()
{
    return [](const VoranoTask &father, const double *x) -> std::unique_ptr<VoranoTask> {
        return std::make_unique<RepairTask>(father, x);
    };
}

}  // namespace vorano
