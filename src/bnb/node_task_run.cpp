// The processing of one node by a node task (bnb/node_task.h): the
// relaxation loop, the verdict on the node, retries and branching, and the
// publication of what the task learnt.
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/branching_step.h"
#include "bnb/branching_variable.h"
#include "bnb/callback_update.h"
#include "bnb/context.h"
#include "bnb/cut.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/node_multistart.h"
#include "bnb/node_task.h"
#include "bnb/node_task_steps.h"
#include "bnb/predicates.h"
#include "bnb/reduced_cost_fixing.h"
#include "bnb/solution.h"
#include "bnb/task_stats.h"
#include "core/context.h"
#include "core/instance.h"
#include "model/problem_copy.h"
#include "vorano.h"

namespace vorano {

namespace {

constexpr long long kDefaultMaxSolves = 200;
// The relative and absolute change of a relaxation value that betrays a
// non-convex problem (another start point, or a child below its father).
constexpr double kConvexityTolerance = 0.001;

bool minimising(const VR_context *vc) { return vc->obj_goal == VR_OBJGOAL_MINIMIZE; }

double closed_bound(const VR_context *vc)
{
    const double infinity = std::numeric_limits<double>::infinity();
    return minimising(vc) ? infinity : -infinity;
}

bool is_integer_type(const VR_context *vc, long long j)
{
    return vc->var_types != nullptr && (vc->var_types[j] == 1 || vc->var_types[j] == 2);
}

bool is_power_of_two(long long d) { return d > 0 && (d & (d - 1)) == 0; }

constexpr const char *kLazyCallback = "lazy-constraint";

// The root instance is only copied from; it prints nothing.
int quiet_puts(const char *, void *) { return 0; }

// The solution of a relaxation point, judged on the template and belonging
// to the user's instance like every solution of the search.
std::shared_ptr<Solution> leaf_solution(MachineGlobalData &machine, VR_context *sub)
{
    auto solution = std::make_shared<Solution>(machine.get_template(), sub, "LEAF");
    solution->vc = machine.vc;
    return solution;
}

void keep_best(std::shared_ptr<Solution> &best, const std::shared_ptr<Solution> &candidate)
{
    if (!best || *candidate < *best) best = candidate;
}

// The first lazy-constraint call, after each relaxation solve: true when
// the point stands (bnb/predicates.h), with the refusal of an added
// constraint turned into CallbackRefused.
bool lazy_point_stands(VR_context *vc, VR_context *sub, int rc, NodeTaskDynamicData &dd)
{
    CapturedOutput output(sub);
    try {
        return check_lazy_constraints(vc, sub, rc, dd);
    } catch (const std::runtime_error &e) {
        const std::string what = e.what();
        if (what.rfind("check_lazy_constraints: 'VR_update'", 0) != 0) throw;
        const size_t at = what.find("return code: ");
        const int code = at == std::string::npos ? VR_RC_CALLBACK_ERR : std::atoi(what.c_str() + at + 13);
        if (code == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
        throw CallbackRefused(kLazyCallback, code, output.errors());
    }
}

// Step 11: the bounds that the relaxation's presolve tightened become the
// node's, for its subtree.
void tighten_bounds(const VR_context *tmpl, VR_context *sub, NodeNLPBB &node)
{
    if (sub->app_xLoTight == nullptr || sub->app_xLoPresolve == nullptr || sub->app_xUpTight == nullptr ||
        sub->app_xUpPresolve == nullptr)
        return;
    for (long long i = 0; i < sub->num_vars; ++i) {
        const double x = sub->app_x[i];
        double lo = sub->app_xLoTight[i];
        double up = sub->app_xUpTight[i];
        if (!is_integer_type(tmpl, i)) {
            if (x < lo) lo = sub->app_xLoPresolve[i];
            if (up < x) up = sub->app_xUpPresolve[i];
        } else {
            if (x < lo) lo = sub->app_xLoPresolve[i];
            if (x < lo) lo = sub->app_xLoBnds[i];
            if (std::fabs(lo - vr_round(lo)) > 0)
                throw std::logic_error("Variable '" + std::to_string(i) + "' has non integral xLoTight '" +
                                       std::to_string(lo) + "'.");
            if (up < x) up = sub->app_xUpPresolve[i];
            if (up < x) up = sub->app_xUpBnds[i];
            if (std::fabs(up - vr_round(up)) > 0)
                throw std::logic_error("Variable '" + std::to_string(i) + "' has non integral xUpTight '" +
                                       std::to_string(up) + "'.");
        }
        if (lo > sub->app_xLoBnds[i]) {
            sub->app_xLoBnds[i] = lo;
            node.lower_bound_changes.push_back({i, lo});
        }
        if (up < sub->app_xUpBnds[i]) {
            sub->app_xUpBnds[i] = up;
            node.upper_bound_changes.push_back({i, up});
        }
    }
}

}  // namespace

void NodeTask::run()
{
    auto &dd = static_cast<NodeTaskDynamicData &>(get_dynamic_data());
    dd.position = get_machine().get_task_position(*this);
    try {
        if (!ran_out_of_memory("Node task", [&] { process(dd); })) return;
        // Anywhere in the task (a copy, a getter, a container): the solve
        // ends out of memory, not with an internal error; once the task has
        // finished, its record is no longer its own to mark.
        if (finished_) throw std::bad_alloc();
        dd.out_of_memory = true;
    } catch (const CallbackRefused &refused) {
        if (finished_) throw;
        dd.callback_error = VR_RC_CALLBACK_ERR;
        dd.callback_error_message = refused.report();
    }
    finish(dd);
}

void NodeTask::finish(NodeTaskDynamicData &dd)
{
    finished_ = true;
    get_machine().update_next_targeted_time_stamp_data(
        *this, [&dd](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &record) {
            publish_node_task_data(dd, static_cast<BnbTimeStampData &>(record));
        });
}

void NodeTask::retry(NodeTaskDynamicData &dd, VR_context *sub)
{
    std::mt19937_64 engine(static_cast<std::mt19937_64::result_type>(dd.position));
    std::unique_ptr<double[]> x = generate_initial_point(sub, sub->app_x, engine);
    add_task(std::make_unique<NodeTask>(*this, node, cutting_plane_round, x.get(), multi_start_solve_id + 1));
    dd.children_created += 1;
}

void NodeTask::branch(NodeTaskDynamicData &dd, VR_context *sub, bool failed_relaxation)
{
    MachineGlobalData &machine = get_machine_data();
    BranchingDecisions decisions = failed_relaxation
                                       ? branching_failed_relaxation(sub)
                                       : compute_branching_decisions(dd, sub, get_task_info().restart_id,
                                                                     machine.get_template()->gub_table);
    auto father = std::static_pointer_cast<NodeNLPBB>(node);
    const std::vector<std::shared_ptr<NodeNLPBB>> children = create_child_nodes(father, decisions);
    for (const std::shared_ptr<NodeNLPBB> &child : children) {
        add_task(std::make_unique<NodeTask>(*this, child, -1, nullptr, 0));
        dd.children_created += 1;
    }
}

void NodeTask::process(NodeTaskDynamicData &dd)
{
    // 1. What the task starts from.
    MachineGlobalData &machine = get_machine_data();
    auto &tsd = *static_cast<BnbTimeStampData *>(dd.time_stamp_data);
    VR_context *vc = machine.vc;
    VR_context *tmpl = machine.get_template();
    const VrnParams &o = tmpl->opt;
    std::shared_ptr<Solution> best = std::dynamic_pointer_cast<Solution>(tsd.solution_pool->get_best_solution());
    const long long maxsolves = o.ms_maxsolves > 0 ? o.ms_maxsolves : kDefaultMaxSolves;
    dd.pseudo_costs.assign(static_cast<size_t>(std::max(tmpl->num_vars, 0)), VariablePseudoCostInformation{});
    NodeNLPBB &n = *get_node();
    const long long restart_id = get_task_info().restart_id;
    const bool minimise = minimising(tmpl);

    // 2. Restart when the tree before a restart grows while the root left
    // few integer variables fractional.
    if (tsd.convexity != -1 && restart_id == 0 && tsd.open_nodes > 100) {
        const NodeNLPBB *root = get_root_node();
        if (root != nullptr && root->root_instance != nullptr) {
            long long fractional = 0;
            for (long long j = 0; j < tmpl->num_vars; ++j)
                if (is_binary_or_integer(tmpl, j) && !is_integral(root->root_instance, j)) ++fractional;
            if (4 * fractional < tsd.processed_nodes) dd.restart_requested = true;
        }
    }
    // 3.-4. Tests that need no instance.
    if (o.mip_terminate == VR_MIP_TERMINATE_HEURISTIC && tsd.max_depth > n.depth) return finish(dd);
    if (restart_id != tsd.current_restart) {
        // The root of a restart that never came was never an open node.
        if (is_root() && restart_id > tsd.current_restart) dd.counted = false;
        return finish(dd);
    }
    // 5.-6. Pruning by bound.
    const double cutoff = compute_cutoff(tmpl, best.get());
    const bool gate = o.mip_multistart == VR_MIP_MULTISTART_OFF || restart_id > 0 || tsd.convexity == 1;
    if (gate && (minimise ? cutoff <= n.bound : n.bound <= cutoff)) return finish(dd);

    // 7.-8. The kind of solve.
    const double old_value = n.relaxation_value;
    dd.work_delay_disabled = is_root();
    const bool first_tree = (restart_id == 0 && o.mip_restart == VR_MIP_RESTART_ON) ||
                            (restart_id == 1 && o.mip_restart == VR_MIP_RESTART_OFF);
    const long long r = cutting_plane_round + 1;
    bool allow = r != 99;
    if (is_root() && r == 0) {
        allow = true;
        if (multi_start_solve_id == 0 && first_tree) dd.print_iterations = true;
    }
    bool derive = allow && (n.depth == 0 || is_power_of_two(n.depth));
    if (r == 1 && (o.mip_cutting_plane == VR_MIP_CUTTINGPLANE_NONE ||
                   (o.mip_cutting_plane == VR_MIP_CUTTINGPLANE_ROOT && !is_root())))
        derive = false;
    if (tmpl->is_lp != 0 && (o.act_lpsolver & ~1) == 2) derive = false;

    // 9. The relaxation, solved again while lazy constraints come in.
    std::vector<std::shared_ptr<const Cut>> applied;
    ContextPtr sub;
    int rc = 0;
    for (long long i = 0;; ++i) {
        applied.clear();
        sub.reset();
        sub = build_context(dd, {nullptr, &applied});
        set_variables_type_continuous(sub.get());
        if (r > 0 || i > 0) {
            const int alg = tmpl->is_lp != 0 ? o.mip_lpalg : o.mip_nodealg;
            if (VR_set_int_param(sub.get(), VR_PARAM_ALGORITHM, alg) != 0)
                throw std::runtime_error("Failed to set the algorithm of a node relaxation.");
            if (tmpl->is_lp != 0) sub->warm_start_mode = 2;
        }
        if (start_point) {
            VR_set_var_primal_init_values_all(sub.get(), start_point.get());
        } else if (n.father != nullptr) {
            for (NodeNLPBB *a = &n; a != nullptr; a = static_cast<NodeNLPBB *>(a->father.get())) {
                const double *x = a->start_x ? a->start_x.get()
                                  : a->root_instance != nullptr ? a->root_instance->app_x
                                                                : nullptr;
                if (x == nullptr) continue;
                std::unique_ptr<double[]> start = copy(sub.get(), x);
                VR_set_var_primal_init_values_all(sub.get(), start.get());
                break;
            }
        }
        if (derive) request_cut_derivation(dd, sub.get(), is_root() && r == 0);
        // Under ms_enable the relaxation runs as a multistart (its instance
        // inherits the option and the thread count of the split).
        NodeMultistartRecord multistart(machine, dd, dd.print_iterations);
        if (o.ms_enable == VR_MULTISTART_YES) multistart.install(sub.get());
        rc = VR_solve(sub.get());
        rethrow_hook_failure(dd);
        multistart.deliver();
        dd.update_from(sub.get());
        dd.node_time += VoranoNlpStatistics(sub.get()).solve_time;
        if (r == 0 && tsd.root_work == -1.0 && dd.root_work == -1.0 &&
            !(tmpl->is_lp == 1 && sub->algorithm_used == VR_ALG_ACT_CG))
            dd.root_work = dd.work;
        dd.print_iterations = false;
        if (lazy_point_stands(vc, sub.get(), rc, dd)) break;
    }

    // 10.-11. The relaxation's value and the bounds its presolve found.
    set_variables_type_orig(sub.get());
    double value = 0.0;
    VR_get_obj_value(sub.get(), &value);
    n.relaxation_value = value;
    tighten_bounds(tmpl, sub.get(), n);

    // 12. Ends without a verdict.
    if (rc == VR_RC_OUT_OF_MEMORY) {
        dd.out_of_memory = true;
        return finish(dd);
    }
    if (rc == VR_RC_USER_TERMINATION || rc == VR_RC_TIME_LIMIT_INFEAS || rc == VR_RC_TIME_LIMIT_FEAS)
        return finish(dd);

    // 13. What the relaxation tells.
    bool valid = is_valid(rc);
    const bool feasible = is_feasible(rc);
    if (tmpl->is_lp != 0 && valid && !reduced_costs_lp_check(sub.get())) valid = false;
    if (feasible && sub->is_lp == 0) check_feasible_solution_bounds(tmpl, sub.get());
    const bool integral = is_relaxation_solution_integral(tmpl, sub.get());
    const bool retries = o.mip_multistart == VR_MIP_MULTISTART_ON && restart_id == 0 && tsd.convexity != 1 &&
                         multi_start_solve_id + 1 < maxsolves;

    // 14. Infeasible.
    if (valid && !feasible) {
        store_bound(n, closed_bound(tmpl));
        if (retries) retry(dd, sub.get());
        return finish(dd);
    }
    // 15. The root's relaxation, kept for the subtree.
    if (is_root() && n.root_instance == nullptr) {
        VR_context *root = vrnNewSubproblem(tmpl, quiet_puts, nullptr, nullptr, VRN_SUB_NODE);
        if (root == nullptr) throw std::bad_alloc();
        n.root_instance = root;
        const int copied = vr_copy_problem(sub.get(), root, 1, tmpl->is_lp != 0 ? 1 : 0);
        if (copied == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
        if (copied != 0)
            throw std::runtime_error("Failed to copy the root relaxation; vorano_return_code: '" +
                                     std::to_string(copied) + "'.");
    }
    // 16. A failed solve proves nothing about the node: its point may be a
    // solution, but only a node without a free integer variable closes.
    if (!valid) {
        if (integral && feasible) {
            std::shared_ptr<Solution> leaf = leaf_solution(machine, sub.get());
            dd.solutions.push_back(leaf);
            keep_best(best, leaf);
        }
        if (integer_variables_all_fixed(sub.get())) {
            store_bound(n, closed_bound(tmpl));
            return finish(dd);
        }
        n.cuts.push_back(applied);
        branch(dd, sub.get(), true);
        return finish(dd);
    }

    // 17. A relaxation value that another start point or the father
    // contradicts: the problem is not convex.
    if (o.mip_multistart == VR_MIP_MULTISTART_ON && tsd.convexity == 0) {
        const double change = std::fabs(old_value - value);
        if (multi_start_solve_id > 0 && change > kConvexityTolerance && change / std::fabs(value) > kConvexityTolerance)
            dd.convexity = -1;
        if (n.father != nullptr) {
            double d = value - static_cast<NodeNLPBB *>(n.father.get())->relaxation_value;
            if (sub->obj_goal != VR_OBJGOAL_MINIMIZE) d = -d;
            if (d < -kConvexityTolerance && d / std::fabs(value) < -kConvexityTolerance) dd.convexity = -1;
        }
    }

    // 18. The lazy constraints of the feasible point: the node is solved
    // again in a new round that holds this one's cuts, and the new
    // constraints reach every later task through the record.
    if (vc->mip_lazyconstraints_callback != nullptr) {
        const int n0 = sub->num_cons;
        std::vector<double> x(sub->app_x, sub->app_x + sub->num_vars);
        std::vector<double> lambda(static_cast<size_t>(sub->num_cons + sub->num_vars), 0.0);
        if (sub->lambda != nullptr) std::copy(sub->lambda, sub->lambda + lambda.size(), lambda.begin());
        const auto start = std::chrono::steady_clock::now();
        vc->mip_lazyconstraints_callback(sub.get(), x.data(), lambda.data(), vc->mip_lazyconstraints_user_data);
        dd.lazy_callback_time += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (sub->num_cons != n0) {
            update_after_callback(sub.get(), kLazyCallback);
            for (int k = n0; k < sub->num_cons; ++k)
                dd.lazy_cuts.push_back(std::make_shared<const Cut>(sub.get(), k, CutType::LazyConstraint));
            while (static_cast<long long>(n.cuts.size()) < cutting_plane_round + 2) n.cuts.push_back(applied);
            // The same node stays open: its next task is no new node.
            add_task(std::make_unique<NodeTask>(*this, node, cutting_plane_round + 1, x.data(), 0));
            dd.counted = false;
            return finish(dd);
        }
    }

    // 19.-20. The node's bound, and the pseudo-cost of the decision that
    // made it.
    count_node_cuts(dd, sub.get(), applied);
    store_bound(n, minimise ? std::fmax(n.bound, value) : std::fmin(n.bound, value));
    if (r == 0 && n.father != nullptr) {
        if (const auto *decision = dynamic_cast<const BranchingDecisionVariable *>(n.branching_decision.get())) {
            const BranchingDirection direction =
                decision->upper_bound >= decision->value ? BranchingDirection::up : BranchingDirection::down;
            dd.pseudo_costs[static_cast<size_t>(decision->variable_id)].update(
                static_cast<NodeNLPBB *>(n.father.get())->relaxation_value, sub->obj_value, decision->value,
                direction);
        }
    }
    // 21. Pruned by the incumbent.
    if (gate && (minimise ? cutoff <= value : value <= cutoff)) return finish(dd);

    // 22. An integral point: a solution, and the node is done unless the
    // multistart looks for a better point from elsewhere.
    if (integral) {
        std::shared_ptr<Solution> leaf = leaf_solution(machine, sub.get());
        dd.solutions.push_back(leaf);
        keep_best(best, leaf);
        if (retries) {
            // Move the bound a tenth of its magnitude towards the worse
            // side, whatever its sign.
            store_bound(n, n.bound + (minimise ? 0.1 : -0.1) * std::fabs(n.bound));
            retry(dd, sub.get());
        }
        return finish(dd);
    }

    // 23. Fractional: rounding, fixing, cut rounds, heuristics, children.
    run_node_rounding(dd, sub.get(), best);
    if (tmpl->is_lp != 0 && rc == 0) reduced_costs_fixing_lp(sub.get(), cutoff, n.reduced_cost_fixings);
    if (run_node_cut_round(dd, sub.get(), applied, best, r, old_value, derive)) return finish(dd);
    if (r > 0 && is_root() && !n.cuts.empty())
        for (const std::shared_ptr<const Cut> &cut : n.cuts.back())
            dd.cut_info[static_cast<size_t>(cut->type)].root_active_end += 1;
    n.cuts.push_back(applied);
    if (multi_start_solve_id > 0) n.start_x = copy(sub.get(), sub->app_x);
    run_node_heuristics(dd, sub.get(), best);
    branch(dd, sub.get(), false);
    finish(dd);
}

}  // namespace vorano
