// Search-tree nodes and the local node manager: a depth-first store of
// nodes with stopping rules, for exploring a subtree inside one task. The
// manager shares its nodes with whoever else holds them and does no locking
// (it lives inside one task).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace treesearch {

class AbstractNode {
public:
    virtual ~AbstractNode() = default;
    // Base 0.0; the local node manager pops larger values first among nodes
    // of equal depth.
    virtual double get_priority() const;
    // "0" at the root; else the father's string id, ",", the child number.
    virtual std::string get_string_id() const;

    // Filled by the node's creator.
    std::shared_ptr<AbstractNode> father;  // empty at the root
    long long depth = 0;                   // 0 at the root, the father's + 1
    long long child_number = 0;            // index among the father's children, in creation order
    long long younger_siblings = 0;        // children of the same father created after this one
};

class AbstractLocalNodeManager {
public:
    explicit AbstractLocalNodeManager(std::shared_ptr<AbstractNode> root) : root_(std::move(root)) {}
    virtual ~AbstractLocalNodeManager() = default;
    virtual void add_node(const std::shared_ptr<AbstractNode> &node) = 0;
    virtual std::shared_ptr<AbstractNode> pop_best_node() = 0;
    virtual long long get_number_of_nodes() = 0;
    virtual long long get_number_of_popped_nodes() = 0;
    virtual bool stop() = 0;

    const std::shared_ptr<AbstractNode> &get_root() const { return root_; }

protected:
    std::shared_ptr<AbstractNode> root_;
};

class DfsLocalNodeManager : public AbstractLocalNodeManager {
public:
    // Each -1 for "no limit".
    struct Parameters {
        long long maximum_relative_depth = -1;    // deeper than root + this: set aside
        long long maximum_younger_siblings = -1;  // more younger siblings than this: set aside
        long long maximum_number_of_nodes = -1;   // stop once this many were popped
        long long minimum_number_of_nodes = -1;   // never stop before this many were popped
        long long maximum_depth_gap = -1;  // stop when the next node is this much shallower than the deepest seen
        long long maximum_number_of_backtracks = -1;  // stop when the next pop would be one backtrack too many
    };

    DfsLocalNodeManager(std::shared_ptr<AbstractNode> root, const Parameters &parameters);

    // Nodes beyond the depth or sibling limits go to the set-aside stack.
    // Otherwise the node is pushed and sinks below the nodes of the same or
    // greater depth on top whose priority is larger, so among those the
    // larger priority is popped first, while a node deeper than the one
    // below it stays on top.
    void add_node(const std::shared_ptr<AbstractNode> &node) override;
    // The top of the main stack (counting pops and backtracks), or, when it
    // is empty, the top of the set-aside stack (counting nothing). The
    // manager must hold a node.
    std::shared_ptr<AbstractNode> pop_best_node() override;
    long long get_number_of_nodes() override;
    long long get_number_of_popped_nodes() override { return number_of_popped_nodes_; }
    bool stop() override;

    Parameters get_parameters() const { return parameters_; }
    long long get_number_of_backtracks() const { return number_of_backtracks_; }

private:
    Parameters parameters_;
    std::vector<std::shared_ptr<AbstractNode>> nodes_;            // a stack, top at the back
    std::vector<std::shared_ptr<AbstractNode>> set_aside_nodes_;  // a stack
    long long number_of_popped_nodes_ = 0;
    long long number_of_backtracks_ = 0;
    long long last_popped_depth_ = -1;
    long long maximum_depth_ = 0;
};

}  // namespace treesearch
