// The feasibility pump task: looks for an integer-feasible point of the
// user's mixed-integer problem by alternating two subproblems from a start
// point (a node's relaxation point, or the user's start point for the
// repair task):
//   - the fixed subproblem: every integer and binary variable fixed at the
//     rounded point x~; solved feasibly, its solution is the result;
//   - the continuous subproblem: the relaxation with the distance to x~ as
//     objective (the binaries' distance through the evaluation layer, the
//     general integers' through their distance rows, heuristics/
//     pump_steps.h); its solution is rounded (round_point_fractional) to
//     the next x~.
// A rounding equal to the previous one is flipped; one equal to any
// earlier one (cycling) ends the pump, except at the root node of the tree,
// where up to 100 restarts perturb it (a std::mt19937_64 seeded 0 per run,
// so the sequence of rounded points depends on the start point alone). At
// most 100 iterations; the last rounding is not tried.
//
// Frame values (bnb/heur_task.h): string id the father's and "_feaspump";
// targets two stamps on; priority {restart_id, -1.0}; NAME
// "FEASIBILITY_PUMP" with the key NUMBER_OF_ITERATIONS after it; tag "FP"
// with a node, "RFP" without (the repair task's pump); statistics
// kHeuristicFeasibilityPump; the JSON record goes to "NLPBB" / "Heuristics"
// / "FeasibilityPump".
//
// Time limits: a time-limit code or the machine's stop flag ends the pump
// at the next fixed step; a time limit in the continuous step still rounds
// its point.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bnb/heur_task.h"

struct EvalWrapperType;

namespace vorano {

class FeasibilityPumpTask : public HeuristicTask {
public:
    struct DynamicData : VoranoTask::DynamicData {
        using VoranoTask::DynamicData::DynamicData;
        long long number_of_iterations = 0;
        // The rounded points in order, the first from the start point.
        std::vector<std::vector<double>> history;
    };

    // x: num_vars values of the user's problem, copied.
    FeasibilityPumpTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                        long long cutting_plane_round, const double *x);
    ~FeasibilityPumpTask() override;

    std::unique_ptr<treesearch::TaskDynamicData> new_dynamic_data() override;
    void run_body() override;

    // The fixed subproblem for `point`: the task's subproblem with every
    // variable continuous, the integer and binary ones fixed at point, the
    // start point as initial values. A refused setter throws
    // std::runtime_error "Failed in feasibility pump (<setter>)".
    SubInstance build_fixed_context(VoranoTask::DynamicData &data, const std::vector<double> &point) const;
    // The continuous subproblem for `point`, with `wrapper` (filled here)
    // as its evaluation record: every variable continuous, kind 8,
    // minimising, the distance rows of the general integers, the start
    // point as initial values.
    SubInstance build_continuous_context(VoranoTask::DynamicData &data, const std::vector<double> &point,
                                         EvalWrapperType *wrapper) const;
    // point equals an entry of history in every integer and binary variable.
    bool is_cycling(const std::vector<std::vector<double>> &history, const std::vector<double> &point) const;

    const long long max_iterations = 100;
    const std::vector<double> start_point;

protected:
    std::string extra_keys(const VoranoTask::DynamicData &data) const override;
};

}  // namespace vorano
