// The evaluation of one candidate and the decision step of strong branching
// (bnb/strong_branching.h).
#include "bnb/strong_branching.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "bnb/branching_decision.h"
#include "bnb/branching_variable.h"
#include "bnb/context.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "vorano.h"

namespace vorano {

namespace {

bool minimising(int obj_goal) { return obj_goal == VR_OBJGOAL_MINIMIZE; }

// Every integer variable whose value lies within its bounds is integral.
bool integral_inside_bounds(const VR_context *tmpl, const VR_context *sub)
{
    // The types are asked of tmpl and the values of sub, so both must number their variables
    // alike.
    for (long long j = 0; j < tmpl->num_vars; ++j)
        if (is_binary_or_integer(tmpl, j) && !is_integral(sub, j)) return false;
    return true;
}

// none means that the solve gave no usable answer, which must not be mistaken for infeasible: an
// infeasible side lets the decision step cut off part of the domain.
enum class SideVerdict { feasible, infeasible, none };

// One child of variable j: its bound moved to `bound` (the upper bound for
// the down side), solved from x until no lazy constraint comes.
SideVerdict solve_side(VoranoTask::DynamicData &data, const double *x, long long j, BranchingDirection side,
                       double &objective, double &gain)
{
    MachineGlobalData &machine = data.task->get_machine_data();
    VR_context *tmpl = machine.get_template();
    const double node_value = data.task->get_node()->relaxation_value;
    const bool down = side == BranchingDirection::down;
    // When check_lazy_constraints returns false, the next pass builds a fresh context from data.
    // Nothing set on the previous sub carries over, so the relaxation, the bound and the start
    // point are set again each time.
    for (;;) {
        ContextPtr sub = build_context(data);
        set_variables_type_continuous(sub.get());
        const int idx = static_cast<int>(j);
        // For x[j] = 2.6 the down side gets upper bound 2 and the up side lower bound 3. An
        // integral x[j] would remain allowed on both sides, so the split only excludes a
        // fractional value.
        const int set = down ? VR_set_var_upbnd(sub.get(), idx, std::floor(x[j]))
                             : VR_set_var_lobnd(sub.get(), idx, std::ceil(x[j]));
        if (set != 0)
            throw std::runtime_error(down ? "Failed in strong branching (VR_set_var_upbnd)"
                                          : "Failed in strong branching (VR_set_var_lobnd)");
        sub->no_init_x = 0;
        if (VR_set_var_primal_init_values_all(sub.get(), x) != 0)
            throw std::runtime_error("Failed in strong branching (VR_set_var_primal_init_values_all)");
        const int rc = VR_solve(sub.get());
        rethrow_hook_failure(data);
        // Placed ahead of the returns below, so that data is updated from every solve that gets
        // this far, whatever its outcome.
        data.update_from(sub.get());
        if (machine.needs_to_end()) return SideVerdict::none;
        if (!check_lazy_constraints(machine.vc, sub.get(), rc, data)) continue;
        // A failed solve or a limit proves nothing about the child.
        if (!is_valid(rc)) return SideVerdict::none;
        if (!is_feasible(rc)) {
            // The objective becomes the worst value of the sense, while the gain still comes from
            // the value that the failed child stopped at.
            objective = minimising(tmpl->obj_goal) ? tmpl->opt.objrange : -tmpl->opt.objrange;
            gain = sub->obj_value - node_value;
            return SideVerdict::infeasible;
        }
        objective = sub->obj_value;
        // Child minus node, so a worse child gives a positive gain when minimising and a negative
        // one when maximising. compute_score and the choice of the best candidate depend on this
        // sign.
        gain = sub->obj_value - node_value;
        set_variables_type_orig(sub.get());
        if (integral_inside_bounds(tmpl, sub.get())) {
            auto solution = std::make_shared<Solution>(tmpl, sub.get(), "SB");
            // Feasibility has been judged against tmpl in the constructor. The owner is then
            // switched to the user's instance without a new judgement, and before the solution is
            // shared through data.
            solution->vc = machine.vc;
            data.solutions.push_back(std::move(solution));
        }
        return SideVerdict::feasible;
    }
}

}  // namespace

// evaluated is set only when both sides gave a verdict. If the up side gives none, the down values
// are already filled in, so a reader must look at evaluated before trusting the verdict flags.
StrongBranchingEvaluationResult strong_branching(VoranoTask::DynamicData &data, const double *x, long long j)
{
    StrongBranchingEvaluationResult r;
    const SideVerdict down = solve_side(data, x, j, BranchingDirection::down, r.down_objective, r.down_gain);
    if (down == SideVerdict::none) return r;
    const SideVerdict up = solve_side(data, x, j, BranchingDirection::up, r.up_objective, r.up_gain);
    if (up == SideVerdict::none) return r;
    r.down_infeasible = down == SideVerdict::infeasible;
    r.up_infeasible = up == SideVerdict::infeasible;
    r.evaluated = true;
    return r;
}

// Gives weight 0.9 to the gain of smaller size, so a variable scores well only if both children
// move the bound. Minimising, gains 2 and 10 give 1.8 + 1 = 2.8; maximising, -2 and -10 give -2.8.
double compute_score(int obj_goal, double a, double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    return minimising(obj_goal) ? 0.9 * lo + 0.1 * hi : 0.9 * hi + 0.1 * lo;
}

double compute_score(MachineGlobalData &machine, double a, double b)
{
    return compute_score(machine.get_template()->obj_goal, a, b);
}

void estimate_gains(const VariablePseudoCostInformation &a, const VariablePseudoCostInformation &b, double x,
                    double &down_gain, double &up_gain)
{
    // Merged in a copy, so that neither input changes.
    VariablePseudoCostInformation s = a;
    s += b;
    // The distance down is negative, so a positive gain needs a negative down_sum. For x = 2.5,
    // down_sum -8 and down_count 2, the gain is -0.5 * -8 / 2 = 2. Without observations the gain
    // is 0, which also avoids a division by zero.
    down_gain = s.down_count > 0 ? (std::floor(x) - x) * s.down_sum / s.down_count : 0.0;
    up_gain = s.up_count > 0 ? (std::ceil(x) - x) * s.up_sum / s.up_count : 0.0;
}

// Tries four outcomes in order: no decision when some variable has two infeasible children, one
// decision that tightens bounds, a plain split of a lone candidate, and a split of the best-scored
// one. results is indexed by variable number, not by position in candidates.
BranchingDecisions on_demand_strong_branching(int obj_goal, const double *lo, const double *up, const double *x,
                                              const std::vector<long long> &candidates,
                                              const StrongBranchingEvaluationResult *results)
{
    if (candidates.empty()) throw std::logic_error("No candidates given to reliability branching.");
    BranchingDecisions decisions;
    // A separate pass over all candidates, so that a tightening from an earlier one cannot hide a
    // later one that closes the node.
    for (long long j : candidates) {
        const StrongBranchingEvaluationResult &r = results[j];
        if (r.evaluated && r.down_infeasible && r.up_infeasible) return decisions;
    }
    std::vector<BranchingDecisionVariable> tightenings;
    for (long long j : candidates) {
        const StrongBranchingEvaluationResult &r = results[j];
        if (!r.evaluated) continue;
        // An infeasible down side leaves only the part above: with x = 2.6 in [0, 5] the variable
        // is confined to [3, 5]. All tightenings go into a single decision because they hold
        // together and are not alternatives.
        if (r.down_infeasible) tightenings.emplace_back(j, x[j], std::ceil(x[j]), up[j], 0.0);
        if (r.up_infeasible) tightenings.emplace_back(j, x[j], lo[j], std::floor(x[j]), 0.0);
    }
    if (!tightenings.empty()) {
        decisions.push_back(std::make_unique<BranchingDecisionVariables>(std::move(tightenings)));
        return decisions;
    }
    // With one candidate there is nothing to compare, so its gains are not read. A side whose
    // interval would be empty gets no decision.
    if (candidates.size() == 1) {
        const long long j = candidates.front();
        if (std::floor(x[j]) >= lo[j])
            decisions.push_back(std::make_unique<BranchingDecisionVariable>(j, x[j], lo[j], std::floor(x[j]), 0.0));
        if (up[j] >= std::ceil(x[j]))
            decisions.push_back(std::make_unique<BranchingDecisionVariable>(j, x[j], std::ceil(x[j]), up[j], 0.0));
        return decisions;
    }
    long long best = -1;
    double best_score = 0.0;
    for (long long j : candidates) {
        // Scores are taken whether or not evaluated is set, so the gains of every candidate must
        // hold meaningful values by now.
        const double score = compute_score(obj_goal, results[j].down_gain, results[j].up_gain);
        // The strict comparison keeps the earlier candidate on a tie, so the order of candidates
        // can decide the branching.
        if (best < 0 || (minimising(obj_goal) ? score > best_score : score < best_score)) {
            best = j;
            best_score = score;
        }
    }
    if (best < 0) throw std::logic_error("No variable found to branch on in reliability branching.");
    for (BranchingDecisionVariable &d : branch_variable_domain(best, lo[best], up[best], x[best]))
        decisions.push_back(std::make_unique<BranchingDecisionVariable>(d));
    return decisions;
}

// Takes only the objective sense from the template; the bounds, the point and the results are the
// caller's and are passed on unchanged.
BranchingDecisions on_demand_strong_branching(VoranoTask::DynamicData &data, const double *lower_bounds,
                                              const double *upper_bounds, const double *x,
                                              const std::vector<long long> &candidates,
                                              const StrongBranchingEvaluationResult *results)
{
    return on_demand_strong_branching(data.task->get_machine_data().get_template()->obj_goal, lower_bounds,
                                      upper_bounds, x, candidates, results);
}

}  // namespace vorano
