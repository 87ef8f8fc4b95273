// How a child node's subproblem differs from its father's. Every child node
// (bnb/node.h) owns the decision that made it; the subproblem builder
// applies the decisions of the path from the nearest stored instance down
// to the node, in order, each to an instance that already carries its
// ancestors' decisions. The kinds (bounds on one variable, a list of such,
// part of a generalized-upper-bound set fixed to zero) derive from this
// base.
#pragma once

#include <string>

struct VR_context;

namespace vorano {

class AbstractBranchingDecision {
public:
    virtual ~AbstractBranchingDecision() = default;
    // Changes vc as the decision says; throws when it cannot.
    virtual void apply(VR_context *vc) = 0;
    // A short text naming the decision, used in node ids and messages.
    virtual std::string to_string() const = 0;

    // The last element of the priority vector of the task that processes
    // the child: among siblings the smaller is explored first.
    double priority = 0.0;
};

}  // namespace vorano
