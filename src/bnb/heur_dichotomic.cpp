// The dichotomic rounding task (bnb/heur_dichotomic.h).
#include "bnb/heur_dichotomic.h"

#include <string>

#include "bnb/context.h"
#include "bnb/machine_data.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "heuristics/dive_bisection.h"
#include "vorano.h"

namespace vorano {

namespace {

// clang-format off
//                                                  suffix after  NAME     stamp  empty  restart  statistics
const HeuristicTaskKind kDichotomicUpKind   {"", false, " DURD", 2, false, true, kNoHeuristicStatistics};
const HeuristicTaskKind kDichotomicDownKind {"", false, " DDRD", 2, false, true, kNoHeuristicStatistics};
// clang-format on

bool up(int direction) { return direction == kDichotomicUp; }

// A null node leaves its part empty instead of failing: restart 0, no node, round 3 and direction
// up give "0__3_dichotomic_up_rounding".
std::string id_of(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node, long long round,
                  int direction)
{
    return std::to_string(father.get_task_info().restart_id) + "_" + (node ? node->get_string_id() : "") + "_" +
           std::to_string(round) + "_" + (up(direction) ? "dichotomic_up_rounding" : "dichotomic_down_rounding");
}

std::vector<double> point_of(const VoranoTask &father, const VR_context *instance)
{
    // An instance without a point gives an empty vector, which run_heuristic reads as "nothing to
    // search".
    if (instance == nullptr || instance->app_x == nullptr) return {};
    // The length comes from the template, not from the instance, so app_x must hold at least that
    // many values.
    const int n = father.get_machine_data().get_template()->num_vars;
    return std::vector<double>(instance->app_x, instance->app_x + n);
}

// Fixes the integer and binary variables at point and relaxes the types.
void fix_at(VR_context *sub, const std::vector<double> &point)
{
    // The bounds go first: the fixing has to tell integer variables from continuous ones, and the
    // next call wipes out that distinction.
    fix_binary_and_integer_variable_bounds(sub, point.data());
    set_variables_type_continuous(sub);
}

}  // namespace

DichotomicRoundingTask::DichotomicRoundingTask(const VoranoTask &father,
                                               const std::shared_ptr<treesearch::AbstractNode> &node,
                                               long long cutting_plane_round, VR_context *instance, int direction)
    : HeuristicTask(father, node, cutting_plane_round, up(direction) ? kDichotomicUpKind : kDichotomicDownKind,
                    id_of(father, node, cutting_plane_round, direction)),
      start_point(point_of(father, instance)),
      direction(direction)
{
}

DichotomicRoundingTask::~DichotomicRoundingTask() = default;

// Needs an instance with a point: unlike the constructor, it reads app_x without a null test.
bool DichotomicRoundingTask::check(VoranoTask::DynamicData &data, VR_context *instance, int direction)
{
    const VR_context *tmpl = data.task->get_machine_data().get_template();
    SubInstance sub = build_context(data);
    fix_at(sub.get(), dichotomic_round(tmpl, instance->app_x, direction, 0.0));
    VR_set_int_param(sub.get(), VR_PARAM_ALGORITHM, VR_ALG_PRESOLVE);
    const int rc = VR_solve(sub.get());
    // A failure raised inside a hook is thrown on before the return code is judged, so an aborted
    // presolve does not pass for a verdict.
    rethrow_hook_failure(data);
    release(sub);
    return worth_a_task(rc);
}

bool DichotomicRoundingTask::worth_a_task(int return_code)
{
    // Only a proof of infeasibility drops the task. An undecided or failed presolve also returns
    // true, because the full solve may still succeed.
    return return_code != VR_RC_INFEASIBLE && return_code != VR_RC_INFEAS_CON_BOUNDS &&
           return_code != VR_RC_INFEAS_VAR_BOUNDS;
}

bool DichotomicRoundingTask::solve(VoranoTask::DynamicData &data, const std::vector<double> &point)
{
    std::shared_ptr<Solution> found;
    const char *tag = up(direction) ? "DURD" : "DDRD";
    // The second callback overwrites found on every call, so a point accepted before the
    // lazy-constraint check added rows does not survive a later infeasible solve.
    SolvedSubInstance solved = solve_sub_instance(
        data, [&](VR_context *sub) { fix_at(sub, point); }, LazyCheck::ReturnCode,
        [&](VR_context *sub, int rc) { found = is_feasible(rc) ? solution_from(sub, tag) : nullptr; });
    // The subproblem is released on both outcomes; found was built beforehand and is what remains
    // of the solve.
    release(solved.sub);
    if (!found) return false;
    data.solutions.push_back(std::move(found));
    return true;
}

void DichotomicRoundingTask::run_heuristic()
{
    // The result of solve is the answer the bisection gets for each point it tries, while the
    // solutions themselves collect in data. Publishing happens even without a start point, so the
    // task still reports its end.
    DynamicData &data = get_dynamic_data();
    if (!start_point.empty())
        dichotomic_search(get_machine_data().get_template(), start_point.data(), direction,
                          [&](const std::vector<double> &point) { return solve(data, point); });
    publish(data);
}

}  // namespace vorano
