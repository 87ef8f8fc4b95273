// The branching step of a node task (bnb/branching_step.h).
#include "bnb/branching_step.h"

#include <cstddef>
#include <stdexcept>
#include <utility>

#include "bnb/branching_gub.h"
#include "bnb/branching_variable.h"
#include "core/context.h"
#include "vorano.h"

namespace vorano {

BranchingDecisions choose_branching_decisions(VR_context *sub, long long restart_id, const MinlpGubType *gub_table,
                                              const BranchingRowCall &call_row)
{
    // Before a restart the tree branches on the most fractional variable
    // whatever the options say. Otherwise the GUB rule first when asked
    // for, then the row of mip_branchrule.
    if (restart_id != 0) {
        if (sub->opt.mip_gub_branch == VR_MIP_GUB_BRANCH_YES) {
            BranchingDecisions gub = branching_gub(sub, gub_table);
            if (!gub.empty()) return gub;
        }
        if (const BranchingRuleRow *row = find_branching_rule(sub->opt.mip_branchrule)) {
            BranchingDecisions decisions = call_row(*row);
            if (!decisions.empty()) return decisions;
        }
    }
    // A fractional node left without children would count as processed and
    // take its subtree with it: most fractional branching instead.
    try {
        return branching_most_fractional(sub);
    } catch (const std::logic_error &) {
        throw std::logic_error("Branching found no decision at a fractional node.");
    }
}

BranchingDecisions compute_branching_decisions(NodeTaskDynamicData &dd, VR_context *sub, long long restart_id,
                                               const MinlpGubType *gub_table)
{
    return choose_branching_decisions(sub, restart_id, gub_table,
                                      [&](const BranchingRuleRow &row) { return row.branch(dd, sub); });
}

std::vector<std::shared_ptr<NodeNLPBB>> create_child_nodes(const std::shared_ptr<NodeNLPBB> &father,
                                                           BranchingDecisions &decisions)
{
    std::vector<std::shared_ptr<NodeNLPBB>> children;
    children.reserve(decisions.size());
    const std::size_t n = decisions.size();
    for (std::size_t k = 0; k < n; ++k) {
        auto child = std::make_shared<NodeNLPBB>();
        child->father = father;
        child->depth = father->depth + 1;
        child->child_number = static_cast<long long>(k);
        child->younger_siblings = static_cast<long long>(n - 1 - k);
        child->bound = father->bound;
        child->branching_decision = std::move(decisions[k]);
        father->children_bounds.push_back(child->bound);
        children.push_back(std::move(child));
    }
    return children;
}

}  // namespace vorano
