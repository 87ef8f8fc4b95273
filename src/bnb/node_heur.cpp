// The rounding step of a node task (bnb/node_heur.h) and the node task's
// rounding hook (bnb/node_task_steps.h).
#include "bnb/node_heur.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "bnb/context.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/node_task_data.h"
#include "bnb/node_task_steps.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "heuristics/rounding_rules.h"
#include "vorano.h"

namespace vorano {

namespace {

constexpr const char *kTags[] = {"TRV0", "TRV1", "TRVL", "TRVU", "DRDG", "URDG", "FRDG", "CRDG",
                                 "LRDG", "PRDG", "GRDG", "RRDG", "FCRD", "FRRD", "LFCR"};
// heur_only accepts a point within this violation of every bound and row.
constexpr double kAcceptedViolation = 1e-8;
// nlp_sometimes solves no NLP away from the root beyond this row violation.
constexpr double kSkippedViolation = 1e-4;

bool needs_root_point(RoundingRule rule) { return rule == RoundingRule::LRDG || rule == RoundingRule::LFCR; }

// The largest violation of a finite row bound (bounds beyond bndrange are
// none) by the values c.
double row_violation(const VR_context *sub, const std::vector<double> &c)
{
    double v = 0.0;
    const double range = sub->opt.bndrange;
    for (size_t i = 0; i < c.size(); ++i) {
        if (sub->con_upbnds != nullptr && sub->con_upbnds[i] < range) v = std::max(v, c[i] - sub->con_upbnds[i]);
        if (sub->con_lobnds != nullptr && sub->con_lobnds[i] > -range) v = std::max(v, sub->con_lobnds[i] - c[i]);
    }
    return v;
}

// The root relaxation's point of the task's tree, or null.
const double *root_point(const NodeNLPBB *node)
{
    while (node != nullptr && node->father != nullptr) node = static_cast<const NodeNLPBB *>(node->father.get());
    return node != nullptr && node->root_instance != nullptr ? node->root_instance->app_x : nullptr;
}

// A solution found by the task belongs to the user's instance.
std::shared_ptr<Solution> owned_by_user(MachineGlobalData &machine, std::shared_ptr<Solution> solution)
{
    solution->vc = machine.vc;
    return solution;
}

}  // namespace

const char *rounding_rule_tag(RoundingRule rule)
{
    const auto k = static_cast<size_t>(rule);
    return k < std::size(kTags) ? kTags[k] : "";
}

std::vector<double> rounded_point(VR_context *sub, RoundingRule rule, const double *root)
{
    if (sub == nullptr || sub->num_vars <= 0 || sub->app_x == nullptr) return {};
    if (needs_root_point(rule) && root == nullptr) return {};
    // The coefficient passes evaluate through sub: they read a copy, so that
    // nothing they do to sub's point can move the point being rounded.
    const std::vector<double> x(sub->app_x, sub->app_x + sub->num_vars);
    return round_point_by_tag(sub, rounding_rule_tag(rule), x.data(), root);
}

std::shared_ptr<Solution> heuristic_rounding(NodeTaskDynamicData &dd, VR_context *sub, RoundingRule rule)
{
    MachineGlobalData &machine = dd.task->get_machine_data();
    VR_context *tmpl = machine.get_template();
    const NodeNLPBB *node = dd.task->get_node();
    const std::string tag = rounding_rule_tag(rule);
    // 1. The rounded point.
    const std::vector<double> r = rounded_point(sub, rule, root_point(node));
    if (r.empty()) return nullptr;
    // 2. Its evaluation; a failed one leaves values that judge nothing.
    std::vector<double> c(static_cast<size_t>(std::max(sub->num_cons, 0)), 0.0);
    double f = 0.0;
    if (callbackForFC(sub, 1, r.data(), nullptr, &f, c.data(), nullptr, nullptr, nullptr, nullptr, sub->user_params) !=
        0)
        return nullptr;
    // 3. Accepted as it is, or nothing.
    if (sub->opt.mip_rounding == VR_MIP_ROUND_HEURISTIC) {
        const double e = getFeasErrApp(sub, r.data(), c.data(), nullptr, nullptr, nullptr);
        if (!(e <= kAcceptedViolation)) return nullptr;
        auto s = owned_by_user(machine, std::make_shared<Solution>(tmpl, r.data(), c.data(), f, e, 0.0, 1.0, tag));
        dd.solutions.push_back(s);
        return s;
    }
    // 4.-5. Too far from feasible to be worth an NLP away from the root.
    const bool root = node == nullptr || node->father == nullptr;
    if (sub->opt.mip_rounding == VR_MIP_ROUND_NLP_SOME && !root && row_violation(sub, c) > kSkippedViolation)
        return nullptr;
    // 6. The NLP with the integers fixed at r, again while lazy constraints
    // are added.
    ContextPtr s;
    int rc = 0;
    for (;;) {
        ContextPtr fresh = build_context(dd);
        s = std::move(fresh);
        fix_binary_and_integer_variable_bounds(s.get(), r.data());
        set_variables_type_continuous(s.get());
        rc = VR_solve(s.get());
        rethrow_hook_failure(dd);
        dd.update_from(s.get());
        if (check_lazy_constraints(machine.vc, s.get(), rc, dd)) break;
    }
    // 7.
    dd.rounding_nlp_solves += 1;
    if (!is_feasible(rc)) return nullptr;
    auto solution = owned_by_user(machine, std::make_shared<Solution>(tmpl, s.get(), tag));
    dd.solutions.push_back(solution);
    return solution;
}

void run_node_rounding(NodeTaskDynamicData &dd, VR_context *sub, std::shared_ptr<Solution> &best)
{
    if (dd.task->get_machine_data().get_template()->opt.mip_rounding == VR_MIP_ROUND_NONE) return;
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<Solution> s = heuristic_rounding(dd, sub, RoundingRule::FCRD);
    if (s && (!best || *s < *best)) {
        best = s;
        dd.improving_roundings += 1;
    }
    dd.rounding_time += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vorano
