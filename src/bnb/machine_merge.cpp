// How the record of one time stamp folds into the next when the clock
// advances, and the order of the cut sets. Runs under the machine's lock,
// while no task that could write either record runs.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "bnb/cut.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "core/context.h"

namespace vorano {

namespace {

// Writes each explored node's bound into its father's children_bounds and
// moves the father's bound to the best of its children's while that
// changes it, up to the root.
void propagate_bounds(const std::vector<std::shared_ptr<treesearch::AbstractNode>> &explored, bool minimise)
{
    for (const std::shared_ptr<treesearch::AbstractNode> &explored_node : explored) {
        auto *node = dynamic_cast<NodeNLPBB *>(explored_node.get());
        while (node != nullptr && node->father) {
            auto *father = dynamic_cast<NodeNLPBB *>(node->father.get());
            if (father == nullptr) break;
            const auto at = static_cast<size_t>(node->child_number);
            if (node->child_number < 0 || at >= father->children_bounds.size()) {
                throw std::out_of_range("Bound propagation: node '" + node->get_string_id() + "' is child number " +
                                        std::to_string(node->child_number) + " of a father with " +
                                        std::to_string(father->children_bounds.size()) + " children bounds.");
            }
            father->children_bounds[at] = node->bound;
            const auto &bounds = father->children_bounds;
            const double candidate = minimise ? *std::min_element(bounds.begin(), bounds.end())
                                              : *std::max_element(bounds.begin(), bounds.end());
            if (candidate == father->bound) break;
            father->bound = candidate;
            node = father;
        }
    }
}

// The root above a node (the node itself at a root).
const NodeNLPBB *root_of(const treesearch::AbstractNode &node)
{
    const treesearch::AbstractNode *at = &node;
    while (at->father) at = at->father.get();
    return dynamic_cast<const NodeNLPBB *>(at);
}

}  // namespace

const CutSet::Elements &CutSet::elements() const
{
    static const Elements none;
    return elements_ != nullptr ? *elements_ : none;
}

void CutSet::insert(std::shared_ptr<const Cut> cut)
{
    if (elements_ == nullptr)
        elements_ = std::make_shared<Elements>();
    else if (elements_.use_count() > 1)
        elements_ = std::make_shared<Elements>(*elements_);
    elements_->insert(std::move(cut));
}

void CutSet::fold_in(const CutSet &earlier)
{
    if (earlier.empty() || elements_ == earlier.elements_) return;
    if (empty()) {
        elements_ = earlier.elements_;
        return;
    }
    auto merged = std::make_shared<Elements>(*earlier.elements_);
    for (const std::shared_ptr<const Cut> &cut : *elements_) {
        auto [at, added] = merged->insert(cut);
        if (!added) merged->insert(merged->erase(at), cut);
    }
    elements_ = std::move(merged);
}

CutInfo &CutInfo::operator+=(const CutInfo &other)
{
    root_generated += other.root_generated;
    root_added += other.root_added;
    root_in += other.root_in;
    root_active += other.root_active;
    root_active_end += other.root_active_end;
    tree_generated += other.tree_generated;
    tree_added += other.tree_added;
    tree_in += other.tree_in;
    tree_active += other.tree_active;
    time += other.time;
    return *this;
}

HeuristicInfo &HeuristicInfo::operator+=(const HeuristicInfo &other)
{
    time += other.time;
    calls += other.calls;
    successes += other.successes;
    return *this;
}

bool CutCompare::operator()(const std::shared_ptr<const Cut> &a, const std::shared_ptr<const Cut> &b) const
{
    const Cut &x = *a;
    const Cut &y = *b;
    if (x.variable_indices.size() != y.variable_indices.size())
        return x.variable_indices.size() > y.variable_indices.size();
    if (x.lower_bound != y.lower_bound) return x.lower_bound < y.lower_bound;
    if (x.upper_bound != y.upper_bound) return x.upper_bound < y.upper_bound;
    for (size_t k = 0; k < x.variable_indices.size(); ++k) {
        if (x.variable_indices[k] != y.variable_indices[k]) return x.variable_indices[k] < y.variable_indices[k];
        if (x.values[k] != y.values[k]) return x.values[k] < y.values[k];
    }
    return false;
}

void MachineGlobalData::merge_time_stamp_datas()
{
    const long long now = get_current_time_stamp();
    TimeStampData &cur = get_bnb_time_stamp_data(now);
    TimeStampData &next = get_bnb_time_stamp_data(now + 1);

    if (next.convexity == 0 && cur.convexity != 0) next.convexity = cur.convexity;
    next.out_of_memory = next.out_of_memory || cur.out_of_memory;
    if (cur.callback_error != 0) {
        next.callback_error = cur.callback_error;
        next.callback_error_message = cur.callback_error_message;
        next.callback_error_position = cur.callback_error_position;
    }
    propagate_bounds(next.explored_nodes, vc->obj_goal == 0);
    // Each explored node leads to a root whose fields no task is writing now:
    // the root itself, whose task has finished and whose next one (a new
    // round, a retry) starts in the new stamp at the earliest; or a root with
    // children, none of whose tasks is left.
    next.root_views = cur.root_views;
    for (const std::shared_ptr<treesearch::AbstractNode> &explored : next.explored_nodes) {
        const NodeNLPBB *root = explored ? root_of(*explored) : nullptr;
        if (root == nullptr) continue;
        for (size_t i = 0; i < roots.size(); ++i) {
            if (roots[i].get() != root) continue;
            TimeStampData::RootView &view = next.root_views[static_cast<long long>(i)];
            view.bound = root->bound;
            view.last_round_cuts = root->cuts.empty() ? 0 : static_cast<long long>(root->cuts.back().size());
        }
    }
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (vc->var_types[j] == 1 || vc->var_types[j] == 2) next.pseudo_costs[j] += cur.pseudo_costs[j];
    next.cuts.fold_in(cur.cuts);
    next.lazy_constraints.fold_in(cur.lazy_constraints);
    next.lazy_constraint_time += cur.lazy_constraint_time;
    next.root_work = std::max(next.root_work, cur.root_work);
    if (!next.node_published) next.last_node_objective = cur.last_node_objective;
    next.statistics += cur.statistics;
    next.root_cut_rounds += cur.root_cut_rounds;
    next.root_cut_samples += cur.root_cut_samples;
    next.tree_cut_samples += cur.tree_cut_samples;
    next.node_time += cur.node_time;
    next.strong_branching_time += cur.strong_branching_time;
    next.strong_branching_evaluations += cur.strong_branching_evaluations;
    next.processed_nodes += cur.processed_nodes;
    next.open_nodes += cur.open_nodes;
    for (int t = 0; t < kNumberOfCutTypes; ++t) next.cut_info[t] += cur.cut_info[t];
    for (int h = 0; h < kNumberOfHeuristics; ++h) next.heuristic_info[h] += cur.heuristic_info[h];
    next.max_depth = std::max(next.max_depth, cur.max_depth);
    next.current_restart = std::max(next.current_restart, cur.current_restart);
}

}  // namespace vorano
