/*
 * Holds the open nodes of a subtree on two stacks: the main one drives the search and the stopping
 * rules, the other takes nodes beyond the depth or sibling limits. Adding picks the stack, popping
 * serves the main one first and updates the counters that stop reads. A caller that halts as soon
 * as stop returns true never pops a set-aside node, because an empty main stack already means
 * stop.
 */
#include "tasks/node_manager.h"

#include <algorithm>
#include <stdexcept>

namespace treesearch {

double AbstractNode::get_priority() const { return 0.0; }

std::string AbstractNode::get_string_id() const
{
    if (!father) return "0";
    return father->get_string_id() + "," + std::to_string(child_number);
}

DfsLocalNodeManager::DfsLocalNodeManager(std::shared_ptr<AbstractNode> root, const Parameters &parameters)
    : AbstractLocalNodeManager(std::move(root)), parameters_(parameters)
{
}

void DfsLocalNodeManager::add_node(const std::shared_ptr<AbstractNode> &node)
{
    const long long rootDepth = root_ ? root_->depth : 0;
    if (parameters_.maximum_relative_depth != -1 && rootDepth + parameters_.maximum_relative_depth < node->depth) {
        set_aside_nodes_.push_back(node);
        return;
    }
    if (parameters_.maximum_younger_siblings != -1 && node != root_ &&
        node->younger_siblings > parameters_.maximum_younger_siblings) {
        set_aside_nodes_.push_back(node);
        return;
    }
    nodes_.push_back(node);
    // With priorities 1 and 5 on the stack at one depth, a new node of priority 2 swaps past 5 and
    // rests on 1. On a tie the newer node stays on top.
    for (size_t k = nodes_.size() - 1; k > 0; --k) {
        const AbstractNode &below = *nodes_[k - 1];
        const AbstractNode &here = *nodes_[k];
        if (below.depth < here.depth || below.get_priority() <= here.get_priority()) break;
        std::swap(nodes_[k - 1], nodes_[k]);
    }
    maximum_depth_ = std::max(maximum_depth_, node->depth);
}

std::shared_ptr<AbstractNode> DfsLocalNodeManager::pop_best_node()
{
    if (!nodes_.empty()) {
        std::shared_ptr<AbstractNode> node = std::move(nodes_.back());
        nodes_.pop_back();
        ++number_of_popped_nodes_;
        // Popped depths 1, 2, 2, 1 count two backtracks: the second 2 and the last 1.
        if (last_popped_depth_ != -1 && node->depth <= last_popped_depth_) ++number_of_backtracks_;
        last_popped_depth_ = node->depth;
        return node;
    }
    if (set_aside_nodes_.empty()) throw std::logic_error("'pop_best_node' called on a node manager without nodes.");
    std::shared_ptr<AbstractNode> node = std::move(set_aside_nodes_.back());
    set_aside_nodes_.pop_back();
    return node;
}

long long DfsLocalNodeManager::get_number_of_nodes()
{
    return static_cast<long long>(nodes_.size() + set_aside_nodes_.size());
}

bool DfsLocalNodeManager::stop()
{
    if (nodes_.empty()) return true;
    if (parameters_.maximum_number_of_nodes != -1 && number_of_popped_nodes_ >= parameters_.maximum_number_of_nodes)
        return true;
    // Tested after the empty stack and the maximum, so those two stop the search even below the
    // minimum; the depth and backtrack rules wait for it.
    if (parameters_.minimum_number_of_nodes != -1 && number_of_popped_nodes_ < parameters_.minimum_number_of_nodes)
        return false;
    const long long nextDepth = nodes_.back()->depth;
    // With a deepest node of 10 and a gap of 3, depth 7 goes on and depth 6 stops.
    if (parameters_.maximum_depth_gap != -1 && nextDepth < maximum_depth_ - parameters_.maximum_depth_gap) return true;
    if (parameters_.maximum_number_of_backtracks != -1 && last_popped_depth_ != -1 && last_popped_depth_ >= nextDepth &&
        number_of_backtracks_ >= parameters_.maximum_number_of_backtracks)
        return true;
    return false;
}

}  // namespace treesearch
