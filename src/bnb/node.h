// A node of the branch-and-bound tree: what its subproblem differs by from
// its father's, the bound of its subtree and its relaxation value, and
// what its descendants reuse.
//
// Rules of the record:
//   - Nodes form a tree through the shared father pointer of the base
//     (tasks/node_manager.h); a node lives while a task, a time-stamp
//     record or a descendant holds it.
//   - A node is made once (the root by the machine data, children by their
//     father's task) and then changed only by the tasks that process it,
//     one after another in the engine's time-stamp order, so it needs no
//     lock.
//   - bound only moves towards the worse side of the objective, or to the
//     closed value (+infinity minimising, -infinity maximising).
//   - The node owns its decision, its start point and, at the root, the
//     copy of the root relaxation instance, which its destructor frees
//     with VR_free.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bnb/branching_decision.h"
#include "bnb/cut.h"
#include "tasks/node_manager.h"

struct VR_context;

namespace vorano {

// A bound tightened at a node: the variable of the user's problem and its
// new bound. Lists keep every entry in the order found; a later entry on
// the same variable is applied after an earlier one.
struct PresolveDeduction {
    long long variable_id;
    double value;
};

class NodeNLPBB : public treesearch::AbstractNode {
public:
    NodeNLPBB() = default;
    NodeNLPBB(const NodeNLPBB &) = delete;
    NodeNLPBB &operator=(const NodeNLPBB &) = delete;
    ~NodeNLPBB() override;

    // 0.0.
    double get_priority() const override;
    // "root" at the root; a child of the root: its decision's text; deeper:
    // the father's id, "_", the decision's text.
    std::string get_string_id() const override;

    // The decision that made the node; empty at the root.
    std::unique_ptr<AbstractBranchingDecision> branching_decision;
    // Bound of the subtree in the objective's sense.
    double bound = 0.0;
    // Objective of the node's latest relaxation.
    double relaxation_value = 0.0;
    // One per child made, the child's bound at creation.
    std::vector<double> children_bounds;
    std::vector<PresolveDeduction> lower_bound_changes;
    std::vector<PresolveDeduction> upper_bound_changes;
    // The cuts of each cutting-plane round, round k at index k.
    std::vector<std::vector<std::shared_ptr<const Cut>>> cuts;
    // (variable, value) fixed by reduced costs: both bounds set to value.
    std::vector<std::pair<long long, double>> reduced_cost_fixings;
    // Root only: copy of the root relaxation instance after its first
    // solve; owned.
    VR_context *root_instance = nullptr;
    // num_vars values: the relaxation point stored as start for the
    // descendants; empty when none.
    std::unique_ptr<double[]> start_x;
};

// A task sets its node's bound while other threads run. What the progress
// callback shows of the roots' bounds comes from the records
// (BnbTimeStampData::root_views), taken by the merges when no task writes
// them; the writes stay atomic all the same.
inline void store_bound(NodeNLPBB &node, double value)
{
    std::atomic_ref<double>(node.bound).store(value, std::memory_order_relaxed);
}

}  // namespace vorano
