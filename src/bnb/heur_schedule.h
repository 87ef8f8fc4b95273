// The heuristic tasks a node task starts at a fractional node
// (run_heuristics): what it knows of the node (NodeHeuristicView), and the
// walk over the rows of bnb/heur_tasks.h that makes each task due there.
//
// Rules of the schedule:
//   - Nothing at all away from the root of the tree before a restart while
//     the problem is not known to be non-convex.
//   - at_root: the node is the root and this is its first solve or its
//     final round; never on the first solve of the root after a restart.
//   - Away from the root a kind runs where the task position is a multiple
//     of its own number (503, 53, 1009, ...), so the choice is the same in
//     every run and two kinds rarely meet on one node.
//   - Every task gets this task as father, its node and round + 1, except
//     the local search, which takes its parameters alone.
//   - Tasks come only from the run's constructor table; an empty entry is
//     skipped (the solve noted or refused it before the search).
#pragma once

#include <cstdint>
#include <memory>

struct VR_context;
struct VrnParams;

namespace vorano {

class NodeNLPBB;
class Solution;
struct NodeTaskDynamicData;

struct NodeHeuristicView {
    const VrnParams *options = nullptr;  // the run's options in force
    VR_context *sub = nullptr;           // the node's solved relaxation
    const double *x = nullptr;           // sub's point
    const double *root_x = nullptr;      // the root relaxation's point, or null
    const Solution *best = nullptr;      // the best solution known, or null
    const double *init_x = nullptr;      // the user's mip_init_x, or null
    long long round = -1;                // the task's cutting-plane round
    bool is_root = false;
    bool at_root = false;
    bool general_integers = false;  // some variable has type integer
    long long n_int = 0;            // integer and binary variables
    long long n_free = 0;           // of those, not fixed in sub
    long long n_near = 0;           // of those, within 0.01 of an integer
    long long n_agree = 0;          // of those, rounding as best does
    long long n_init_agree = 0;     // integral and rounding as init_x does
};

// The view of sub for dd's node task (final_round: the last call at this
// node, before branching).
NodeHeuristicView make_heuristic_view(NodeTaskDynamicData &dd, VR_context *sub, const Solution *best, bool final_round);
// Whether the schedule runs at all (its first rule).
bool heuristics_run_here(NodeTaskDynamicData &dd);
// Adds the due tasks of dd's node task, in the order of the table.
void run_heuristics(NodeTaskDynamicData &dd, VR_context *sub, const Solution *best, bool final_round);

}  // namespace vorano
