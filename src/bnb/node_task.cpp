// The node task: its rank, target, names and the tests it applies to a
// relaxation (bnb/node_task.h). The processing itself is in
// node_task_run.cpp.
#include "bnb/node_task.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "bnb/task_makers.h"
#include "core/context.h"
#include "vorano.h"

namespace vorano {

namespace {

// mip_selectrule has no keyword for it in the header.
constexpr int32_t kSelectDepthFirst = 1;

// x with 15 significant digits, so that the text shows how far outside
// its bound the value lies.
std::string digits15(double x)
{
    // The longest text, such as -1.23456789012345e-308, has 22 characters, so 40 leaves room for
    // the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", x);
    return text;
}

bool minimising(const VR_context *vc) { return vc->obj_goal == VR_OBJGOAL_MINIMIZE; }

// Without var_types no variable counts as integer, and both relaxation tests below then pass
// without looking at a value.
bool is_integer_type(const VR_context *vc, long long j)
{
    return vc->var_types != nullptr && (vc->var_types[j] == 1 || vc->var_types[j] == 2);
}

}  // namespace

NodeTask::NodeTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                   long long cutting_plane_round, const double *x, long long multi_start_solve_id)
    : VoranoTask(father, node, cutting_plane_round),
      start_point(copy(father.get_machine_data().get_template(), x)),
      multi_start_solve_id(multi_start_solve_id)
{
}

NodeTask::~NodeTask() = default;

std::unique_ptr<treesearch::TaskDynamicData> NodeTask::new_dynamic_data()
{
    return std::make_unique<NodeTaskDynamicData>(*this);
}

// A task without a node counts as root too, which is why compute_priority may dereference the node
// once this test has failed.
bool NodeTask::is_root() const
{
    const NodeNLPBB *n = get_node();
    return n == nullptr || n->father == nullptr;
}

// Climbs the father links to the node that has none; null when the task has no node.
NodeNLPBB *NodeTask::get_root_node() const
{
    NodeNLPBB *n = get_node();
    while (n != nullptr && n->father != nullptr) n = static_cast<NodeNLPBB *>(n->father.get());
    return n;
}

std::vector<double> NodeTask::get_priority() const
{
    // An empty vector means "not computed yet": compute_priority returns at least two entries, so
    // it runs once per task.
    if (priority_.empty()) priority_ = compute_priority();
    return priority_;
}

// The smaller entry ranks first, from left to right, so quantities where more is better are
// negated. When maximising, a node with bound 12 at depth 3 gives {restart, 0, -12, -3, p} and
// comes before one with bound 10, whose third entry is -10. The root's -3 puts it before the 0 of
// the other nodes of its restart.
std::vector<double> NodeTask::compute_priority() const
{
    const auto restart = static_cast<double>(get_task_info().restart_id);
    if (is_root()) return {restart, -3.0};
    const NodeNLPBB *n = get_node();
    const VR_context *vc = get_machine_data().get_template();
    const double bound = minimising(vc) ? n->bound : -n->bound;
    const double depth = static_cast<double>(n->depth);
    const double p = n->branching_decision ? n->branching_decision->priority : 0.0;
    if (vc->opt.mip_selectrule == kSelectDepthFirst) return {restart, 0.0, -depth, bound, p};
    return {restart, 0.0, bound, -depth, p};
}

long long NodeTask::get_targeted_time_stamp()
{
    const NodeNLPBB *n = get_node();
    const long long depth = n != nullptr ? n->depth : 0;
    // This test has to come before the shift, which it keeps within 32 bits. With 4 threads, depth
    // 2 (p = 4) gives 1, depth 4 (p = 16) gives 2, depth 5 (p = 32) gives 3 and depth 6 (p = 64)
    // gives 4.
    if (depth >= 16) return 4;
    const long long threads = get_machine().get_parameters().number_of_threads;
    const long long p = static_cast<long long>(static_cast<int32_t>(1) << depth);
    if (p <= threads) return 1;
    if (p <= 4 * threads) return 2;
    if (p <= 8 * threads) return 3;
    return 4;
}

std::string NodeTask::get_string_id() const
{
    const NodeNLPBB *n = get_node();
    // The round is shifted by one so that the first solve, round -1, shows as 0: in restart 0 the
    // first attempt at a node with id N is "0_N_0_0".
    return std::to_string(get_task_info().restart_id) + "_" + (n != nullptr ? n->get_string_id() : "") + "_" +
           std::to_string(cutting_plane_round + 1) + "_" + std::to_string(multi_start_solve_id);
}

std::string NodeTask::get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const
{
    // The cast is unchecked, so the caller must pass the dynamic data of a VoranoTask. The attempt
    // is printed from 1 here, whereas get_string_id writes it from 0.
    const auto &dd = static_cast<const DynamicData &>(dynamic_data);
    const NodeNLPBB *n = get_node();
    const std::string decision =
        n != nullptr && n->branching_decision ? n->branching_decision->to_string() : std::string("NONE");
    return "{\"RESTART_ID\": " + std::to_string(get_task_info().restart_id) + ", \"SOLUTION_VALUE\": \"" +
           std::to_string(dd.get_best_solution_value()) + "\", \"TYPE\": \"NODE\", \"BOUND\": " +
           std::to_string(n != nullptr ? n->bound : 0.0) + ", \"BRANCHING_DECISION\": \"" + decision +
           "\", \"DEPTH\": " + std::to_string(n != nullptr ? n->depth : 0) +
           ", \"CUTTING_PLANE_ROUND\": " + std::to_string(cutting_plane_round + 1) +
           ",\"MULTI_START_SOLVE_ID\": " + std::to_string(multi_start_solve_id + 1) + "}";
}

double NodeTask::compute_cutoff(const VR_context *vc, const Solution *best)
{
    const bool minimise = minimising(vc);
    const double infinity = std::numeric_limits<double>::infinity();
    double cutoff = minimise ? infinity : -infinity;
    // fmin and fmax return the other operand when one is NaN, so a NaN objective leaves the cutoff
    // as it was. With a feasible best of 10 and a mip_cutoff of 8, minimising gives 8 and
    // maximising gives 10.
    const auto better = [minimise](double a, double b) { return minimise ? std::fmin(a, b) : std::fmax(a, b); };
    if (best != nullptr && best->feasible) cutoff = better(cutoff, best->objective);
    if (vc->opt.objrange > vc->opt.mip_cutoff) cutoff = better(cutoff, vc->opt.mip_cutoff);
    return cutoff;
}

bool NodeTask::is_relaxation_solution_integral(const VR_context *vc, const VR_context *sub)
{
    // A point that is not a number, or that lies outside the node's
    // bounds, proves nothing about integrality: a failed solve can leave
    // either, and treating it as integral would close the node on garbage.
    std::fesetround(FE_TONEAREST);
    for (long long i = 0; i < sub->num_vars; ++i) {
        if (!is_integer_type(vc, i)) continue;
        const double x = sub->app_x[i];
        // This test must stay first: comparisons with NaN are false, so a NaN would slip through
        // both tests below and count as integral.
        if (!std::isfinite(x)) return false;
        // The bounds get the same tolerance as integrality, so a value of -1e-9 against a lower
        // bound of 0 is still accepted when the tolerance is 1e-6.
        if (x < sub->app_xLoBnds[i] - sub->opt.mip_integer_tol || x > sub->app_xUpBnds[i] + sub->opt.mip_integer_tol)
            return false;
        // nearbyint follows the current rounding mode, hence the fesetround above: in upward mode
        // 2.0000001 would become 3 and look fractional.
        if (std::fabs(x - std::nearbyint(x)) > sub->opt.mip_integer_tol) return false;
    }
    return true;
}

void NodeTask::check_feasible_solution_bounds(const VR_context *vc, const VR_context *sub)
{
    // The presolve and tightened bound arrays may be null; the message then says "none" instead of
    // reading them.
    const auto value = [](const double *a, long long i) { return a != nullptr ? std::to_string(a[i]) : "none"; };
    for (long long i = 0; i < sub->num_vars; ++i) {
        if (!is_integer_type(vc, i)) continue;
        const double x = sub->app_x[i];
        // Values within the tolerance of an integer are passed over before their bounds are looked
        // at. For bounds 0 and 1, 0.4 passes the bound test below and 1.2 throws.
        if (std::fabs(x - vr_round(x)) <= vc->opt.mip_integer_tol) continue;
        const bool below = x < sub->app_xLoBnds[i];
        const bool above = x > sub->app_xUpBnds[i];
        // A NaN is neither below nor above, so it does not throw here.
        if (!below && !above) continue;
        const char *side = below ? "Lo" : "Up";
        const std::string s = side;
        // std::to_string keeps six decimals, so 0.5000001 above a bound of 0.5 would read as
        // 0.500000 > 0.500000; the closing 15-digit value tells them apart.
        throw std::logic_error(
            "variable_id: " + std::to_string(i) + "; vorano_context_orig->app_xLoBnds[variable_id]: " +
            std::to_string(vc->app_xLoBnds[i]) + "; vorano_context_orig->app_xUpBnds[variable_id]: " +
            std::to_string(vc->app_xUpBnds[i]) + "; vorano_context->app_x" + s +
            "Presolve[variable_id]: " + value(below ? sub->app_xLoPresolve : sub->app_xUpPresolve, i) +
            "; vorano_context->app_x" + s + "Tight[variable_id]: " +
            value(below ? sub->app_xLoTight : sub->app_xUpTight, i) + "; vorano_context->app_x[variable_id] = " +
            std::to_string(x) + (below ? " < " : " > ") + "vorano_context->app_x" + s +
            "Bnds[variable_id] = " + std::to_string(below ? sub->app_xLoBnds[i] : sub->app_xUpBnds[i]) +
            " (x = " + digits15(x) + ").");
    }
}

TaskMakers::NodeTaskMaker node_task_maker()
{
    // The lambda captures nothing, so copies of it stay valid after this function returns. Its
    // last argument becomes the task's multi_start_solve_id.
    return [](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node, long long round,
              const double *x, long long attempt) -> TaskMakers::TaskPointer {
        return std::make_unique<NodeTask>(father, node, round, x, attempt);
    };
}

}  // namespace vorano
