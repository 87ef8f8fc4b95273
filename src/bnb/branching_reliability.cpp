// Reliability branching (bnb/branching_reliability.h).
#include "bnb/branching_reliability.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "bnb/branching_decision.h"
#include "bnb/branching_variable.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/node_task_data.h"
#include "bnb/predicates.h"
#include "bnb/strong_branching.h"
#include "bnb/strong_branching_tasks.h"
#include "core/context.h"
#include "vorano.h"

namespace vorano {

namespace {

constexpr double kLowFractionality = 0.001;

// The result lies between 0 and 0.5: 2.3 gives min(0.3, 0.7) = 0.3, and an integral x gives 0.
double distance_to_integer(double x) { return std::min(x - std::floor(x), std::ceil(x) - x); }

// The zero record is static because a reference to it is returned and must outlive the call.
const VariablePseudoCostInformation &record(const std::vector<VariablePseudoCostInformation> &records, long long j)
{
    static const VariablePseudoCostInformation zero{};
    return j < static_cast<long long>(records.size()) ? records[static_cast<size_t>(j)] : zero;
}

// Keeps the candidates that pass `keep` when some do; throws `text` when
// none is left.
template <class Keep>
void filter(std::vector<long long> &candidates, bool apply, Keep keep, const char *text)
{
    // With apply false the list stays as it is and only the test for emptiness below runs.
    if (apply) {
        std::vector<long long> kept;
        for (long long j : candidates)
            if (keep(j)) kept.push_back(j);
        candidates = std::move(kept);
    }
    if (candidates.empty()) throw std::logic_error(text);
}

}  // namespace

// Each filter's flag is computed from the list the previous filter left, and it is set only if at
// least one of those candidates passes. Once the first check has found a candidate, the later
// filters therefore cannot empty the list. Keep each flag next to its filter and test the same
// condition in both.
ReliabilityCandidates select_reliability_candidates(const VR_context *vc,
                                                    const std::vector<VariablePseudoCostInformation> &stamp,
                                                    const std::vector<VariablePseudoCostInformation> &own,
                                                    long long candidate_limit, bool all_unreliable)
{
    const double *x = vc->app_x;
    const double *lo = vc->app_xLoBnds;
    const double *up = vc->app_xUpBnds;
    std::vector<long long> c;
    for (long long j = 0; j < vc->num_vars; ++j)
        if (is_binary_or_integer(vc, j) && !is_integral(vc, x, j)) c.push_back(j);
    filter(
        c, false, [](long long) { return true; }, "No candidates found to reliability branching.");

    const int *priority = vc->branch_priorities;
    // Starting from the smallest int lets negative priorities compete; with a start of 0, a list
    // holding only negative priorities would match nothing and be emptied.
    int top = std::numeric_limits<int>::min();
    if (priority != nullptr)
        for (long long j : c) top = std::max(top, priority[j]);
    filter(
        c, priority != nullptr, [&](long long j) { return priority[j] == top; },
        "No candidates after removing low priority candidates.");

    const bool some_inside = std::any_of(c.begin(), c.end(), [&](long long j) { return lo[j] < x[j] && x[j] < up[j]; });
    filter(
        c, some_inside, [&](long long j) { return lo[j] < x[j] && x[j] < up[j]; },
        "No candidates after removing outside bounds candidates.");

    // Example: a value of 3.0005 has distance 0.0005 and is dropped when another candidate has
    // 0.2. If no distance exceeds 0.001, the whole list stays.
    double largest = 0.0;
    for (long long j : c) largest = std::max(largest, distance_to_integer(x[j]));
    filter(
        c, largest > kLowFractionality, [&](long long j) { return distance_to_integer(x[j]) > kLowFractionality; },
        "No candidates after removing low fractionality candidates.");

    const bool some_binary = std::any_of(c.begin(), c.end(), [&](long long j) { return vc->var_types[j] == 2; });
    filter(
        c, some_binary, [&](long long j) { return vc->var_types[j] == 2; },
        "No candidates after removing integer candidates.");

    // The candidates were collected by index and the filters preserve that order, so a stable sort
    // is what makes the smaller index win a tie.
    std::stable_sort(c.begin(), c.end(),
                     [&](long long a, long long b) { return distance_to_integer(x[a]) > distance_to_integer(x[b]); });

    ReliabilityCandidates out;
    // Reliable candidates count towards the limit but are never refused by it, which is why the
    // walk continues instead of stopping. With a limit of 2 and the order 7 (unreliable), 3
    // (reliable), 9 (unreliable), 4 (reliable), 7 and 3 fill the limit, 9 is skipped and 4 is
    // still kept: evaluate is 1, 0, 0.
    for (long long j : c) {
        const bool reliable = !all_unreliable && VariablePseudoCostInformation::get_number_of_updates(
                                                     record(stamp, j), record(own, j)) >= 1.0;
        if (!reliable && static_cast<long long>(out.kept.size()) >= candidate_limit) continue;
        out.kept.push_back(j);
        out.evaluate.push_back(reliable ? 0 : 1);
    }
    // A limit of 0 with nothing reliable would leave a fractional node
    // without children: branch on the most fractional one, unmeasured.
    if (out.kept.empty()) {
        // The filters throw on an empty list, so c.front() exists here.
        out.kept.push_back(c.front());
        out.evaluate.push_back(0);
    }
    return out;
}

BranchingReliabilityOutput branching_reliability(NodeTaskDynamicData &data, VR_context *vc, bool all_unreliable)
{
    MachineGlobalData &machine = data.task->get_machine_data();
    // The candidate limit, the objective sense and the size of the result vector come from the
    // machine's template; the point and the bounds come from vc.
    const VR_context *tmpl = machine.get_template();
    const auto &stamp = static_cast<const BnbTimeStampData *>(data.time_stamp_data)->pseudo_costs;
    const ReliabilityCandidates chosen =
        select_reliability_candidates(vc, stamp, data.pseudo_costs, tmpl->opt.mip_strong_candlim, all_unreliable);
    const double *x = vc->app_x;

    BranchingReliabilityOutput out;
    // A single unreliable candidate sends the whole list through the tasks. Only when all gains
    // can be estimated is the decision made within this call.
    const bool measure = std::any_of(chosen.evaluate.begin(), chosen.evaluate.end(), [](char e) { return e != 0; });
    if (measure) {
        VoranoTask &task = *data.task;
        // The decision task is created first because each evaluation task takes a reference to it,
        // yet it is queued last. Moving its unique_ptr into out.tasks leaves the object at the
        // same address, so those references stay valid.
        auto decide = std::make_unique<StrongBranchingTask>(task, task.get_abstract_node(), task.cutting_plane_round,
                                                            vc, chosen.kept);
        for (size_t k = 0; k < chosen.kept.size(); ++k) {
            const long long j = chosen.kept[k];
            if (chosen.evaluate[k] == 0) {
                // A reliable candidate gets no task. Its estimated gains are written straight into
                // the decision task's results, at the variable's index and not at its position in
                // kept.
                StrongBranchingEvaluationResult &r = decide->results[j];
                estimate_gains(record(stamp, j), record(data.pseudo_costs, j), x[j], r.down_gain, r.up_gain);
                continue;
            }
            auto evaluation = std::make_unique<StrongBranchingEvaluationTask>(task, task.get_abstract_node(),
                                                                              task.cutting_plane_round, j, *decide);
            decide->add_predecessor(*evaluation);
            out.tasks.push_back(std::move(evaluation));
        }
        out.tasks.push_back(std::move(decide));
        return out;
    }

    // The results are indexed by variable, so they need an entry for each one and not just for
    // each kept candidate. The max keeps a negative count from turning into a huge size_t.
    const size_t n = static_cast<size_t>(std::max(tmpl->num_vars, 0));
    std::vector<StrongBranchingEvaluationResult> results(n);
    for (long long j : chosen.kept)
        estimate_gains(record(stamp, j), record(data.pseudo_costs, j), x[j], results[static_cast<size_t>(j)].down_gain,
                       results[static_cast<size_t>(j)].up_gain);
    // The copy stops at the shorter of the two variable counts and the rest is filled with zeros:
    // with n = 10 and 8 variables in vc, entries 8 and 9 are 0.
    std::vector<double> point(x, x + std::min<size_t>(n, static_cast<size_t>(vc->num_vars)));
    point.resize(n, 0.0);
    out.branching_decisions =
        on_demand_strong_branching(data, vc->app_xLoBnds, vc->app_xUpBnds, point.data(), chosen.kept, results.data());
    // No decision here means the node is closed. The bound is set to the worst value for the
    // objective sense: plus infinity when minimizing, minus infinity otherwise.
    if (out.branching_decisions.empty()) {
        const double infinity = std::numeric_limits<double>::infinity();
        data.task->get_node()->bound = tmpl->obj_goal == VR_OBJGOAL_MINIMIZE ? infinity : -infinity;
    }
    return out;
}

namespace {

// Ownership of each task passes to the node task in list order, so the evaluations are added
// before the decision task that refers to them.
BranchingDecisions hand_over(NodeTaskDynamicData &data, BranchingReliabilityOutput &&out)
{
    for (std::unique_ptr<treesearch::AbstractTask> &task : out.tasks) data.task->add_task(std::move(task));
    return std::move(out.branching_decisions);
}

// A node whose fractional values the filters cannot use (values outside
// their bounds only) still branches: on the most fractional variable.
BranchingDecisions branch_measured(NodeTaskDynamicData &data, VR_context *sub, bool all_unreliable)
{
    // The output is declared outside the try block so that hand_over runs after it. A logic_error
    // raised while tasks are being added is thus not mistaken for a lack of candidates, and when
    // the fallback runs no task of this output has been handed over.
    BranchingReliabilityOutput out;
    try {
        out = branching_reliability(data, sub, all_unreliable);
    } catch (const std::logic_error &) {
        return branching_most_fractional(sub);
    }
    return hand_over(data, std::move(out));
}

}  // namespace

BranchingDecisions branch_reliability(NodeTaskDynamicData &data, VR_context *sub)
{
    return branch_measured(data, sub, false);
}

BranchingDecisions branch_strong(NodeTaskDynamicData &data, VR_context *sub)
{
    // With every candidate unreliable, mip_strong_candlim becomes a plain cap: a limit of 5
    // measures at most the five most fractional candidates.
    return branch_measured(data, sub, true);
}

}  // namespace vorano
