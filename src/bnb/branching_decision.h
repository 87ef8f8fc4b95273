// How a child node's subproblem differs from its father's. Every child node
// (bnb/node.h) owns the decision that made it; the subproblem builder
// applies the decisions of the path from the nearest stored instance down
// to the node, in order, each to an instance that already carries its
// ancestors' decisions. The kinds (bounds on one variable, a list of such,
// part of a generalized-upper-bound set fixed to zero) derive from this
// base.
#pragma once

#include <string>
#include <vector>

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

// New bounds [lower_bound, upper_bound] on one variable of the user's
// problem, branched at value (the variable's value in the father's
// relaxation). apply checks, in this order, that the index is in range
// (std::out_of_range), that both bounds are integers within mip_integer_tol,
// that neither widens the instance's bounds or tightened bounds, and that
// the decision changes some bound (std::logic_error each), then sets the
// lower and the upper bound (std::runtime_error when a setter refuses).
// Texts: "(" id "," lower "," upper ")" in the default stream format, for
// example (3,2,5).
class BranchingDecisionVariable : public AbstractBranchingDecision {
public:
    BranchingDecisionVariable() = default;
    BranchingDecisionVariable(long long variable_id, double value, double lower_bound, double upper_bound,
                              double priority = 0.0);
    BranchingDecisionVariable(const BranchingDecisionVariable &) = default;
    BranchingDecisionVariable &operator=(const BranchingDecisionVariable &) = default;
    ~BranchingDecisionVariable() override = default;

    void apply(VR_context *vc) override;
    std::string to_string() const override;

    long long variable_id = 0;
    double value = 0.0;
    double lower_bound = 0.0;
    double upper_bound = 0.0;
};

// Several one-variable decisions applied together, in order; the first
// failure stops the list (the earlier ones stay applied). Text: "(" the
// elements' texts back to back ")", for example ((1,0,0)(4,1,1)).
class BranchingDecisionVariables : public AbstractBranchingDecision {
public:
    BranchingDecisionVariables() = default;
    explicit BranchingDecisionVariables(std::vector<BranchingDecisionVariable> decisions);
    ~BranchingDecisionVariables() override = default;

    void apply(VR_context *vc) override;
    std::string to_string() const override;

    std::vector<BranchingDecisionVariable> decisions;
};

// Part of a generalized-upper-bound set fixed to zero: every listed variable
// gets upper bound 0, in order (std::runtime_error when the setter refuses;
// the earlier ones stay fixed). Text: "()".
class BranchingDecisionGub : public AbstractBranchingDecision {
public:
    BranchingDecisionGub() = default;
    explicit BranchingDecisionGub(std::vector<long long> variable_ids);
    ~BranchingDecisionGub() override = default;

    void apply(VR_context *vc) override;
    std::string to_string() const override;

    std::vector<long long> variable_ids;
};

}  // namespace vorano
