// build_context: the subproblem instance of a task, in a fixed order of
// steps, every one of them reading the machine's template of the user's
// instance (never the user's instance, which the clock thread writes).
#include "bnb/context.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/cut.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "core/timers.h"
#include "model/problem_copy.h"
#include "vorano.h"

namespace vorano {

namespace {

constexpr int kRunCpuSlot = 2;  // the mixed-integer run's CPU clock

bool clock_started(const VrnTimeStamp &t) { return t.sec != 0 || t.usec != 0; }

// An out-of-memory code is kept apart from every other failure, so that the
// task reports VR_RC_OUT_OF_MEMORY and not an internal error.
void check_call(int rc, const char *what)
{
    if (rc == 0) return;
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error(std::string(what) + "; vorano_return_code: '" + std::to_string(rc) + "'.");
}

// A fixing the instance refuses: the text names the call alone.
void fixing_applied(int rc, const char *text)
{
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc != 0) throw std::runtime_error(text);
}

void set_int(VR_context *sub, int id, int value) { check_call(VR_set_int_param(sub, id, value), "VR_set_int_param"); }

void set_double(VR_context *sub, int id, double value)
{
    check_call(VR_set_double_param(sub, id, value), "VR_set_double_param");
}

NodeNLPBB *father_of(const NodeNLPBB *node) { return static_cast<NodeNLPBB *>(node->father.get()); }

// A root whose relaxation instance is not stored yet: its subproblem is the
// user's problem itself, solved as the first relaxation of the run.
bool is_bare_root(const NodeNLPBB *node) { return node->father == nullptr && node->root_instance == nullptr; }

// The instance the node's problem is copied from, and the nodes below it
// (top down) whose decisions and bound changes the copy still lacks.
VR_context *problem_source(VR_context *tmpl, NodeNLPBB *node, std::vector<NodeNLPBB *> &path)
{
    if (node == nullptr) return tmpl;
    if (node->root_instance != nullptr) return node->root_instance;
    if (node->father == nullptr) return tmpl;
    NodeNLPBB *n = node;
    while (n != nullptr && n->root_instance == nullptr) {
        path.push_back(n);
        n = father_of(n);
    }
    // The node task stores an instance at the root before it branches, so
    // the walk ends at an ancestor with one; a chain without any still
    // starts from the user's problem.
    return n != nullptr ? n->root_instance : tmpl;
}

void apply_path(VR_context *sub, const std::vector<NodeNLPBB *> &path, const NodeNLPBB *node,
                const FrozenNodeFields *frozen)
{
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        NodeNLPBB *n = *it;
        const bool own = frozen != nullptr && n == node;
        if (n->branching_decision) n->branching_decision->apply(sub);
        for (const PresolveDeduction &d : own ? frozen->lower_bound_changes : n->lower_bound_changes)
            check_call(VR_set_var_lobnd(sub, static_cast<int>(d.variable_id), d.value),
                       "Failed to apply a bound change (VR_set_var_lobnd)");
        for (const PresolveDeduction &d : own ? frozen->upper_bound_changes : n->upper_bound_changes)
            check_call(VR_set_var_upbnd(sub, static_cast<int>(d.variable_id), d.value),
                       "Failed to apply a bound change (VR_set_var_upbnd)");
    }
}

// The lazy constraints known when the task started, the task's own, then
// the node's cuts of one cutting-plane round.
void apply_cuts(VR_context *sub, VoranoTask::DynamicData &data, NodeNLPBB *node, long long round,
                std::vector<std::shared_ptr<const Cut>> *applied, const FrozenNodeFields *frozen)
{
    if (data.time_stamp_data != nullptr)
        for (const std::shared_ptr<const Cut> &cut :
             static_cast<BnbTimeStampData *>(data.time_stamp_data)->lazy_constraints)
            cut->apply(sub);
    for (const std::shared_ptr<const Cut> &cut : data.lazy_constraints) cut->apply(sub);
    if (node == nullptr) return;
    const std::vector<std::shared_ptr<const Cut>> *selected = nullptr;
    if (round >= 0) {
        const auto &cuts = frozen != nullptr ? frozen->cuts : node->cuts;
        const long long rounds = static_cast<long long>(cuts.size());
        if (round >= rounds)
            throw std::logic_error(data.task->get_string_id() + ": cutting_plane_round " + std::to_string(round) +
                                   " >= (Counter)node->cuts.size() " + std::to_string(rounds) + ".");
        selected = &cuts[static_cast<size_t>(round)];
    } else if (NodeNLPBB *father = father_of(node); father != nullptr && !father->cuts.empty()) {
        selected = &father->cuts.back();
    }
    if (selected == nullptr) return;
    for (const std::shared_ptr<const Cut> &cut : *selected) {
        cut->apply(sub);
        if (applied != nullptr) applied->push_back(cut);
    }
}

void apply_reduced_cost_fixings(VR_context *sub, NodeNLPBB *node, const FrozenNodeFields *frozen)
{
    for (NodeNLPBB *n = node; n != nullptr; n = father_of(n)) {
        const bool own = frozen != nullptr && n == node;
        for (const auto &[index, value] : own ? frozen->reduced_cost_fixings : n->reduced_cost_fixings) {
            const int j = static_cast<int>(index);
            fixing_applied(VR_set_var_lobnd(sub, j, value), "Failed to apply reduced cost fixing (VR_set_var_lobnd)");
            fixing_applied(VR_set_var_upbnd(sub, j, value), "Failed to apply reduced cost fixing (VR_set_var_upbnd)");
        }
    }
}

// Both type arrays of the subproblem hold the user's variable types.
void copy_variable_types(VR_context *tmpl, VR_context *sub)
{
    const int64_t n = sub->num_vars;
    if (n == 0 || tmpl->var_types == nullptr) return;
    if (sub->var_types == nullptr) vrn_malloc_int(sub, &sub->var_types, n);
    if (sub->mip_var_types == nullptr) vrn_malloc_int(sub, &sub->mip_var_types, n);
    for (int64_t j = 0; j < n; ++j) {
        sub->var_types[j] = tmpl->var_types[j];
        sub->mip_var_types[j] = tmpl->var_types[j];
    }
}

void set_options(VR_context *tmpl, VR_context *sub, const MachineGlobalData &machine, const NodeNLPBB *node)
{
    const VrnParams &o = tmpl->opt;
    const bool lp = tmpl->is_lp != 0;
    if (lp) {
        set_int(sub, VR_PARAM_ALGORITHM, o.mip_lpalg);
        sub->sub_reuse_setup = 1;
        if (node != nullptr && !is_bare_root(node)) sub->warm_start_mode = 2;
        set_int(sub, VR_PARAM_MULTISTART, VR_MULTISTART_NO);
    } else {
        set_int(sub, VR_PARAM_ALGORITHM, o.mip_nodealg);
    }
    set_int(sub, VR_PARAM_BAR_REFINEMENT, VR_BAR_REFINEMENT_YES);
    set_int(sub, VR_PARAM_BAR_MAXCROSSIT, lp ? 5 : 1);
    set_double(sub, VR_PARAM_FTOL, 1e-8);
    if (tmpl->mip_var_types == nullptr && (node == nullptr || is_bare_root(node))) {
        set_double(sub, VR_PARAM_FTOL, 1e-15);
        set_int(sub, VR_PARAM_ALGORITHM, o.mip_rootalg);
        sub->sub_alg_forced = 1;
    }
    set_int(sub, VR_PARAM_CG_MAXIT, 10);
    set_int(sub, VR_PARAM_OUT_JSONINFO, VR_OUT_JSONINFO_NO);
    set_int(sub, VR_PARAM_NEWPOINT, VR_NEWPOINT_NONE);
    set_int(sub, VR_PARAM_MIP_NUMTHREADS, 1);
    set_int(sub, VR_PARAM_MS_NUMTHREADS, static_cast<int>(machine.parameters.node_multistart_threads));
    // A worker's sub-solve runs on one thread, BLAS included, so that it
    // gives the same bits whatever the machine's and the team's size (on
    // the caller's thread of a one-thread machine the solve would otherwise
    // take the whole OpenMP team).
    set_int(sub, VR_PARAM_NUMTHREADS, 1);
}

// What is left of the run's limits, at least a thousandth of a second.
void set_time_limits(VR_context *tmpl, VR_context *sub)
{
    const VrnParams &o = tmpl->opt;
    const TimerBlock *t = tmpl->timers;
    if (o.mip_maxtime_real > 0) {
        const double elapsed =
            t != nullptr && clock_started(t->wall_start[VRN_WT_MIP]) ? getElapsedTime(t, VRN_WT_MIP) : 0.0;
        const double remaining = o.mip_maxtime_real - elapsed;
        set_double(sub, VR_PARAM_MAXTIMEREAL, remaining > 0.001 ? remaining : 0.001);
    }
    if (o.mip_maxtime_cpu > 0) {
        const double elapsed =
            t != nullptr && clock_started(t->cpu_start[kRunCpuSlot]) ? getElapsedTimeCPU(t, kRunCpuSlot) : 0.0;
        const double remaining = o.mip_maxtime_cpu - elapsed;
        set_double(sub, VR_PARAM_MAXTIMECPU, remaining > 0.001 ? remaining : 0.001);
    }
}

void open_debug_output(VR_context *tmpl, VR_context *sub, VoranoTask::DynamicData &data)
{
    if (tmpl->opt.mip_outsub != VR_MIP_OUTSUB_YES) return;
    set_int(sub, VR_PARAM_OUTLEV, VR_OUTLEV_ALL);
    // A log that failed to open stays failed: its output is dropped, and it
    // is not tried again.
    if (data.log.is_open() || data.log.fail()) return;
    const long long position = data.task->get_machine().get_task_position(*data.task);
    data.log.open("vdbg_mip_" + std::to_string(position) + ".log", std::ios::out);
}

// LP subproblems of the active-set method count simplex events; every other
// subproblem counts at its new points.
void install_progress_hook(VR_context *tmpl, VR_context *sub, VoranoTask::DynamicData &data)
{
    if (tmpl->is_lp != 0 && sub->opt.algorithm == VR_ALG_ACT_CG) {
        sub->lp_solver_hook = context_lp_hook;
        sub->lp_solver_hook_user_data = &data;
        check_call(VR_set_newpt_callback(sub, nullptr, nullptr), "VR_set_newpt_callback");
    } else {
        check_call(VR_set_newpt_callback(sub, context_new_point, &data), "VR_set_newpt_callback");
        sub->lp_solver_hook = nullptr;
        sub->lp_solver_hook_user_data = nullptr;
    }
}

ContextPtr build(VoranoTask::DynamicData &data, const BuildContextOptionalParameters &parameters)
{
    VoranoTask &task = *data.task;
    MachineGlobalData &machine = task.get_machine_data();
    VR_context *tmpl = machine.get_template();
    NodeNLPBB *node = task.get_node();
    const long long round = task.cutting_plane_round;
    if (node != nullptr && round == -2)
        throw std::runtime_error("'build_context': 'parameters.cutting_plane_round' must be set");

    ContextPtr result(vrnNewSubproblem(tmpl, mipPuts, &data, parameters.eval_wrapper, VRN_SUB_NODE));
    if (!result) throw std::bad_alloc();
    VR_context *sub = result.get();

    std::vector<NodeNLPBB *> path;
    VR_context *source = problem_source(tmpl, node, path);
    const int rc = vr_copy_problem(source, sub, 1, tmpl->is_lp != 0 ? 1 : 0);
    check_call(rc, "Failed to copy the problem of the node");
    apply_path(sub, path, node, parameters.frozen);
    apply_cuts(sub, data, node, round, parameters.applied_cuts, parameters.frozen);
    apply_reduced_cost_fixings(sub, node, parameters.frozen);
    copy_variable_types(tmpl, sub);
    if (tmpl->is_lp == 0 && tmpl->var_types != nullptr) {
        for (int j = 0; j < sub->num_vars; ++j)
            if (tmpl->var_types[j] == 1 || tmpl->var_types[j] == 2)
                check_call(VR_set_var_feastol(sub, j, tmpl->opt.mip_integer_tol), "VR_set_var_feastol");
    }
    sub->sub_alg_forced = 0;
    sub->is_subproblem = 1;
    sub->sub_reuse_setup = 0;
    set_options(tmpl, sub, machine, node);
    if (tmpl->feas_scale_set == 0)
        throw std::logic_error("build_context: the feasibility error scale of the instance is not set.");
    sub->feas_error_scale = tmpl->feas_error_scale;
    sub->feas_scale_set = 1;
    set_time_limits(tmpl, sub);
    open_debug_output(tmpl, sub, data);
    install_progress_hook(tmpl, sub, data);
    set_int(sub, VR_PARAM_PRESOLVEOP_SUBSTITUTION, VR_PRESOLVEOP_SUBSTITUTION_NONE);
    set_int(sub, VR_PARAM_DEBUG, VR_DEBUG_NONE);
    set_int(sub, VR_PARAM_MIP_OUTSUB, VR_MIP_OUTSUB_NONE);
    return result;
}

}  // namespace

FrozenNodeFields freeze_node_fields(const NodeNLPBB &node)
{
    return {node.lower_bound_changes, node.upper_bound_changes, node.reduced_cost_fixings, node.cuts};
}

ContextPtr build_context(VoranoTask::DynamicData &data, BuildContextOptionalParameters parameters)
{
    try {
        return build(data, parameters);
    } catch (const VrnUnwind &unwind) {
        // An allocation of the instance's own arrays that failed.
        if (unwind.code == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
        throw std::runtime_error("build_context: vorano_return_code: '" + std::to_string(unwind.code) + "'.");
    }
}

}  // namespace vorano
