// The neighbourhood searches of the branch and bound: heuristic tasks that
// solve a small sub-MIP of the user's problem with the branch and bound
// itself (one thread, a node limit), around a point:
//   - RensTask: the integer variables already within 0.01 of an integer at
//     a node's relaxation point fixed there; 2 nodes, stops at the first
//     feasible point;
//   - RinsTask: those on which the relaxation point and a reference point
//     (the incumbent, or the user's MIP start) agree fixed; 2 nodes, stops
//     at the first feasible point;
//   - LocalBranchingTask: a row that keeps the integer variables within a
//     distance of 1 to `radius` (10) of a reference point; 50 nodes;
//   - MutationTask: a random half of the integer variables fixed at a
//     solution's values (a generator seeded with the task's position, made
//     anew in every pass, so every pass and every run fixes the same ones);
//     256 nodes.
// Node processing makes RENS and RINS (bits 1 and 2 of mip_heuristic_lns);
// the repair task makes local branching and mutation (bits 4 and 8,
// bnb/heur_repair.h). The changes to each fresh sub-instance are
// heuristics/lns_changes.h, then the start point, the sub-MIP's options and
// the cutoff rule of the frame (bnb/heur_task.h).
//
// Rules:
//   - The cutoff comes from the best solution of the record the run started
//     from, and only from a feasible one: an infeasible point heading the
//     pool says nothing about the optimum.
//   - A sub-MIP starts from the mixed-integer options as the user set
//     them, not as the automatic rules resolved them for the user's
//     problem: its own solve resolves them for the sub-MIP (and would
//     refuse, as set by hand, a resolved value whose piece is not built).
//   - A sub-MIP does not carry the user's MIP start: the search around it
//     was started from the outer search, and its own search would repair it
//     again.
//   - Success is an incumbent of the sub-MIP whose point (its first
//     num_vars values) is feasible for the user's problem, evaluated on the
//     machine's template; only such a point becomes a solution of the run.
//   - The lazy-constraint check of a sub-MIP is told 0 (its point is taken
//     as it is).
//
// Frame values: string ids the father's and "_rens", "_rins",
// "_localbranching", "_mutation"; tags "RENS", "RINS", "LB", "MUT"; NAMEs
// "RENS", "RINS", "LOCAL_BRANCHING", "MUTATION"; two stamps on; priority
// {restart_id, -1.0}; statistics kHeuristicRens, kHeuristicRins,
// kHeuristicLocalBranching, kHeuristicMutation. RENS and RINS set is_rens
// and is_rins, which keep them in the task manager's single slots.
#pragma once

#include <memory>
#include <vector>

#include "bnb/heur_task.h"

struct VR_context;

namespace vorano {

class Solution;

// What the four tasks share: the run (solve the prepared sub-MIP, keep a
// feasible incumbent, publish) around the task's own changes.
class NeighbourhoodTask : public HeuristicTask {
public:
    using HeuristicTask::HeuristicTask;

    // The task's changes to a fresh sub-instance, in order: bounds or rows,
    // start point, options, cutoff from `best` (null: none). Public so that
    // what a run would solve can be looked at before the solve.
    virtual void prepare(VR_context *sub, const Solution *best) const = 0;
    void run_heuristic() override;

    // The best solution of the record the run started from, when feasible.
    std::shared_ptr<Solution> cutoff_solution(const DynamicData &data) const;

protected:
    virtual const char *tag() const = 0;
    // The first change of every sub-MIP: the mixed-integer options as the
    // user set them (the machine's asked options, when it has them), the
    // user's MIP start dropped, the start values set.
    void begin_sub_mip(VR_context *sub, const std::vector<double> &start) const;
};

class RensTask : public NeighbourhoodTask {
public:
    // context: the node's solved relaxation; its primal values are copied.
    RensTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node, long long cutting_plane_round,
             VR_context *context);
    ~RensTask() override;
    void prepare(VR_context *sub, const Solution *best) const override;

    const std::vector<double> start_point;
    const long long max_nodes = 2;

protected:
    const char *tag() const override { return "RENS"; }
};

class RinsTask : public NeighbourhoodTask {
public:
    // context: the node's solved relaxation (primal values copied);
    // incumbent: the reference point (num_vars values, copied).
    RinsTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node, long long cutting_plane_round,
             VR_context *context, const double *incumbent);
    ~RinsTask() override;
    void prepare(VR_context *sub, const Solution *best) const override;

    const std::vector<double> incumbent;
    const std::vector<double> relaxation_point;
    const long long max_nodes = 2;

protected:
    const char *tag() const override { return "RINS"; }
};

class LocalBranchingTask : public NeighbourhoodTask {
public:
    // x: the reference point, its first num_vars values copied.
    LocalBranchingTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                       long long cutting_plane_round, const double *x);
    ~LocalBranchingTask() override;
    void prepare(VR_context *sub, const Solution *best) const override;

    const std::vector<double> reference_point;
    const long long max_nodes = 50;
    const long long radius = 10;
    const bool include_integers = true;

protected:
    const char *tag() const override { return "LB"; }
};

class MutationTask : public NeighbourhoodTask {
public:
    // solution: a Solution whose point is mutated; no node, round -1.
    MutationTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractSolution> &solution);
    ~MutationTask() override;
    // Seeds the generator with the running task's position.
    void prepare(VR_context *sub, const Solution *best) const override;
    // The same with the seed given.
    void prepare(VR_context *sub, const Solution *best, unsigned long long seed) const;

    const std::shared_ptr<treesearch::AbstractSolution> solution;
    const long long max_nodes = 256;

protected:
    const char *tag() const override { return "MUT"; }
};

}  // namespace vorano
