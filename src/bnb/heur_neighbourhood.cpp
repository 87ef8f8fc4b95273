// The neighbourhood search tasks (bnb/heur_neighbourhood.h).
#include "bnb/heur_neighbourhood.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

#include "bnb/machine_data.h"
#include "bnb/solution.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/mip_asked.h"
#include "heuristics/lns_changes.h"
#include "vorano.h"

namespace vorano {

namespace {

// The template supplies types, sizes and options to every task here, because the sub-instance is
// changed during preparation.
const VR_context *user_problem(const VoranoTask &task) { return task.get_machine_data().get_template(); }

// A point of the wrong length is a fault of the maker, not of the user.
void require_points(const VR_context *tmpl, std::initializer_list<const std::vector<double> *> points, const char *task)
{
    // An empty vector also fails here as soon as the problem has variables: with 5 variables, a
    // point of length 0 or 6 throws.
    for (const std::vector<double> *p : points)
        if (p->size() != static_cast<size_t>(tmpl->num_vars))
            throw std::logic_error(std::string(task) + ": a point of the user's problem is missing.");
}

}  // namespace

// An infeasible best solution gives no cutoff: its objective may be better than any feasible one,
// and cutting there could remove every real solution.
std::shared_ptr<Solution> NeighbourhoodTask::cutoff_solution(const DynamicData &data) const
{
    std::shared_ptr<Solution> best = best_known_solution(data);
    return best && best->feasible ? best : nullptr;
}

// Has to run before the search options are set, since copying the asked options afterwards could
// overwrite them. The start needs one value for each variable sub has by now, including added
// ones.
void NeighbourhoodTask::begin_sub_mip(VR_context *sub, const std::vector<double> &start) const
{
    if (const VrnParams *asked = get_machine_data().parameters.asked_options) vrnCopyMipAskedOptions(sub->opt, *asked);
    // A start point already stored in the copy is dropped first, so that the one set below
    // replaces it.
    if (sub->mip_init_x != nullptr) vrn_free_double(&sub->mip_init_x);
    VR_set_var_primal_init_values_all(sub, start.data());
}

void NeighbourhoodTask::run_heuristic()
{
    DynamicData &data = get_dynamic_data();
    MachineGlobalData &machine = get_machine_data();
    // Held until the end of the run, so the raw pointer handed to prepare stays valid during the
    // solve.
    const std::shared_ptr<Solution> best = cutoff_solution(data);
    const size_t n = static_cast<size_t>(machine.get_template()->num_vars);
    std::shared_ptr<Solution> found;
    SolvedSubInstance solved = solve_sub_instance(
        data, [&](VR_context *sub) { prepare(sub, best.get()); }, LazyCheck::Always,
        [&](VR_context *sub, int) {
            // Clears the result of an earlier call, so a point found before lazy constraints were
            // added is not published when the repeated solve finds nothing.
            found = nullptr;
            // The decision rests on the incumbent and not on the return code, which is left
            // unnamed: a search stopped early may still have a point.
            if (sub->have_incumbent == 0 || sub->app_x == nullptr) return;
            // The sub-MIP's point on the user's problem (local branching
            // added variables after the user's).
            std::vector<double> x(sub->app_x, sub->app_x + n);
            found = evaluate_point(machine, x.data(), tag());
        });
    // A point can satisfy the sub-MIP and still fail on the user's problem, so only the second
    // verdict lets it into data.
    if (found && found->feasible) data.solutions.push_back(std::move(found));
    publish(data);
    release(solved.sub);
}

RensTask::RensTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                   long long cutting_plane_round, VR_context *context)
    : NeighbourhoodTask(father, std::move(node), cutting_plane_round, kRensTaskKind),
      start_point(primal_values(father, context))
{
    // Checked at construction, so prepare can index the point by the template's variable count
    // without testing it again.
    require_points(user_problem(father), {&start_point}, "RensTask");
    get_task_info().is_rens = true;
}

RensTask::~RensTask() = default;

void RensTask::prepare(VR_context *sub, const Solution *best) const
{
    const VR_context *tmpl = user_problem(*this);
    // Bounds are narrowed around the relaxation point, and the types are read from the template.
    // The same point then serves as the start.
    rens_fix_bounds(sub, tmpl->var_types, tmpl->num_vars, start_point.data());
    begin_sub_mip(sub, start_point);
    set_relaxation_search_options(sub, max_nodes, tmpl->opt.mip_nodealg);
    apply_cutoff(sub, best, "Failed to set cutoff in RENS.");
}

RinsTask::RinsTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                   long long cutting_plane_round, VR_context *context, const double *incumbent)
    : NeighbourhoodTask(father, std::move(node), cutting_plane_round, kRinsTaskKind),
      incumbent(point_values(father, incumbent)),
      relaxation_point(primal_values(father, context))
{
    // The parameter incumbent hides the member of the same name, so this-> is needed to test the
    // copied vector and not the raw pointer.
    require_points(user_problem(father), {&this->incumbent, &relaxation_point}, "RinsTask");
    get_task_info().is_rins = true;
}

RinsTask::~RinsTask() = default;

void RinsTask::prepare(VR_context *sub, const Solution *best) const
{
    const VR_context *tmpl = user_problem(*this);
    // RINS fixes the integer variables on which both points agree: a value of 1 in both is fixed,
    // while 0.4 against 0 stays free.
    rins_fix_bounds(sub, tmpl->var_types, tmpl->num_vars, relaxation_point.data(), incumbent.data());
    begin_sub_mip(sub, relaxation_point);
    set_relaxation_search_options(sub, max_nodes, tmpl->opt.mip_nodealg);
    apply_cutoff(sub, best, "Failed to set cutoff in RINS.");
}

LocalBranchingTask::LocalBranchingTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                                       long long cutting_plane_round, const double *x)
    : NeighbourhoodTask(father, std::move(node), cutting_plane_round, kLocalBranchingTaskKind),
      reference_point(point_values(father, x))
{
    require_points(user_problem(father), {&reference_point}, "LocalBranchingTask");
}

LocalBranchingTask::~LocalBranchingTask() = default;

void LocalBranchingTask::prepare(VR_context *sub, const Solution *best) const
{
    const VR_context *tmpl = user_problem(*this);
    // This step comes first because it appends variables to sub; the number it returns is needed
    // to size the start point.
    const LocalBranchingRow row = add_local_branching_row(sub, tmpl->var_types, tmpl->num_vars, reference_point, radius,
                                                          include_integers, tmpl->opt.mip_integer_tol);
    // The reference, then 0 for every deviation variable.
    std::vector<double> start = reference_point;
    // With 10 user variables and 3 deviations the start has 13 values, the last 3 being 0. That
    // fits the reference, which is at distance 0 from itself.
    start.resize(reference_point.size() + static_cast<size_t>(row.deviations), 0.0);
    begin_sub_mip(sub, start);
    set_improvement_search_options(sub, max_nodes);
    apply_cutoff(sub, best, "Failed to set cutoff in Local Branching.");
}

MutationTask::MutationTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractSolution> &solution)
    : NeighbourhoodTask(father, nullptr, -1, kMutationTaskKind), solution(solution)
{
    // The cast gives null both for a missing solution and for one of another type, so one test
    // covers the two cases.
    const auto *s = dynamic_cast<const Solution *>(solution.get());
    if (s == nullptr) throw std::logic_error("MutationTask: the solution to mutate is missing.");
    require_points(user_problem(father), {&s->x}, "MutationTask");
}

MutationTask::~MutationTask() = default;

void MutationTask::prepare(VR_context *sub, const Solution *best) const
{
    // The seed is the task's position in the machine, so the same position repeats the same
    // choice, while tasks at different positions get different seeds. The overload below takes the
    // seed directly.
    prepare(sub, best, static_cast<unsigned long long>(get_machine().get_task_position(*this)));
}

void MutationTask::prepare(VR_context *sub, const Solution *best, unsigned long long seed) const
{
    const VR_context *tmpl = user_problem(*this);
    // The unchecked cast relies on the constructor, which has already tested the type. The shared
    // pointer held by the task keeps x alive.
    const std::vector<double> &x = static_cast<const Solution &>(*solution).x;
    // The mutated solution supplies both the values for the fixed variables and the start point,
    // so the start agrees with the fixings.
    mutation_fix_bounds(sub, tmpl->var_types, tmpl->num_vars, x.data(), seed);
    begin_sub_mip(sub, x);
    set_improvement_search_options(sub, max_nodes);
    apply_cutoff(sub, best, "Failed to set cutoff in Mutation.");
}

}  // namespace vorano
