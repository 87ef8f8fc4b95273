// Reliability branching: the branching variable of a node is chosen from
// estimates of how far each child's objective moves. A candidate whose
// pseudo-costs (bnb/pseudo_costs.h) hold at least one observation in each
// direction is reliable and scored from them at once; an unreliable one is
// first measured by strong branching (bnb/strong_branching_tasks.h).
//
// Candidates, in order, each filter applied only when it leaves someone
// (an empty result throws std::logic_error with its text):
//   1. integer or binary variables with a fractional value inside their
//      bounds ("No candidates found to reliability branching.");
//   2. with branching priorities, those of the largest priority;
//   3. those strictly inside their bounds, when there are some;
//   4. those of fractionality above 0.001, when the largest is;
//   5. the binary ones, when there are some;
//   then sorted by decreasing fractionality (ties in index order), and
//   walked: a reliable candidate is kept, an unreliable one only while
//   fewer than mip_strong_candlim are kept. When that keeps nothing (a
//   limit of 0 and no reliable candidate) the most fractional candidate is
//   kept and branched on without evaluation.
// Full strong branching (mip_branchrule 3) treats every candidate as
// unreliable.
#pragma once

#include <memory>
#include <vector>

#include "bnb/branch_rules.h"
#include "bnb/pseudo_costs.h"
#include "tasks/task.h"

struct VR_context;

namespace vorano {

struct NodeTaskDynamicData;

struct ReliabilityCandidates {
    std::vector<long long> kept;  // in the sorted order
    std::vector<char> evaluate;   // per kept candidate: measure it by strong branching
};

// The candidates of the node whose relaxation vc is, with the pseudo-costs
// of the stamp the task started in and the task's own (one record per
// variable; shorter vectors count as zero records).
ReliabilityCandidates select_reliability_candidates(const VR_context *vc,
                                                    const std::vector<VariablePseudoCostInformation> &stamp,
                                                    const std::vector<VariablePseudoCostInformation> &own,
                                                    long long candidate_limit, bool all_unreliable);

struct BranchingReliabilityOutput {
    BranchingReliabilityOutput() = default;
    BranchingReliabilityOutput(BranchingReliabilityOutput &&) = default;
    BranchingReliabilityOutput &operator=(BranchingReliabilityOutput &&) = default;
    // The tasks first: they may refer to nothing here, but the order is kept
    // fixed.
    ~BranchingReliabilityOutput()
    {
        tasks.clear();
        branching_decisions.clear();
    }
    BranchingDecisions branching_decisions;
    // The evaluation tasks then the decision task, to hand to the machine
    // in this order.
    std::vector<std::unique_ptr<treesearch::AbstractTask>> tasks;
};

// The rule at the node of the running node task whose solved relaxation
// is vc. Exactly one of the two lists is filled, except when the node was
// found infeasible: then its bound is closed and both are empty.
BranchingReliabilityOutput branching_reliability(NodeTaskDynamicData &data, VR_context *vc,
                                                 bool all_unreliable = false);

// The rows of mip_branchrule 2 (reliability) and 3 (full strong
// branching): the tasks are handed to the machine with the node task as
// father and the decisions returned.
BranchingDecisions branch_reliability(NodeTaskDynamicData &data, VR_context *sub);
BranchingDecisions branch_strong(NodeTaskDynamicData &data, VR_context *sub);

}  // namespace vorano
