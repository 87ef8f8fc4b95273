// The branching step of a node task (bnb/branching_step.h).
#include "bnb/branching_step.h"

#include <stdexcept>

namespace vorano {

BranchingDecisions compute_branching_decisions(NodeTaskDynamicData &, VR_context *, long long, const MinlpGubType *)
{
    throw std::logic_error("Branching found no decision at a fractional node.");
}

std::vector<std::shared_ptr<NodeNLPBB>> create_child_nodes(const std::shared_ptr<NodeNLPBB> &, BranchingDecisions &)
{
    return {};
}

}  // namespace vorano
