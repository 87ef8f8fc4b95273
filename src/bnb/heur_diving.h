// The diving task: follows one path down the tree from a node. It copies the
// problem restricted to its node and solves that copy as a mixed-integer
// problem whose branching rule is a diver (mip_branchrule 4 to 8,
// heuristics/dive_divers.h), depth first, stopping at the first solution
// (mip_terminate heuristic), with cuts, restarts and the other heuristics
// off and at most 10000 nodes; it publishes the integer-feasible point that
// this nested search finds.
//
// The copy is marked as a dive's sub-MIP (mip_dive_submip), which lets the
// diving rule of its nested search fix batches of variables and drop
// subtrees (bnb/branching_diving.h); the main search never is. Rules 7 and 8
// take the guide point given at construction as the copy's stored start
// point, which every node instance of the nested search carries; without
// one they take each node's relaxation point.
//
// Node processing makes the tasks by the bits of mip_heuristic_diving
// (bnb/heur_tasks.h): 1 rule 4 "FDIV", 2 rule 5 "VDIV", 4 rule 6 "CDIV", 8
// rule 7 "GDIV" (guided by the best solution), 16 rule 8 "LDIV" (referred
// to the root relaxation's point).
//
// Frame values (bnb/heur_task.h): string id restart id, "_", the node's
// string id, "_", the cutting-plane round, "_", the tag; targets two stamps
// on; priority {restart_id, -1.0}; NAME the tag; statistics the rule's
// diving record (kHeuristicFractionalDiving ... kHeuristicLineSearchDiving).
// A diver value outside 4 to 8 gives an empty tag and counts into no
// record; its run is otherwise as written (the sub-MIP gets that value of
// mip_branchrule, which the option setter may refuse).
// Failures: a refused cutoff throws std::runtime_error "Failed to set
// cutoff in Diving."; a refused VR_free "Failed in VR_free".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bnb/heur_task.h"

struct VR_context;

namespace vorano {

class DivingTask : public HeuristicTask {
public:
    // ctx: the node's relaxation instance, whose point (app_x) is copied
    // as the start values; guide: num_vars values copied, or null.
    DivingTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
               long long cutting_plane_round, VR_context *ctx, int diver, const double *guide);
    ~DivingTask() override;

    void run_heuristic() override;

    // Makes sub the sub-MIP of this dive: marked, the guide stored (rules 7
    // and 8), the start values, the options below in this order, and the
    // cutoff of best (null: none).
    void prepare(VR_context *sub, const Solution *best) const;

    const std::string tag;
    const std::vector<double> start_point;
    const std::vector<double> guide_point;  // empty when none was given
    const int diver;
};

// The options of a dive's sub-MIP, in this order (return codes ignored):
// mip_maxnodes 10000, mip_restart off, the clique, knapsack, mixed-integer
// rounding, zero-half, Gomory, flow-cover and probing cuts off, the
// feasibility pump, MPEC, MISQP, large-neighbourhood and diving heuristics
// off, mip_rounding nlp_always, mip_branchrule diver, depth-first
// selection, mip_terminate heuristic, mip_rootalg rootalg (the user's
// mip_nodealg).
void set_dive_options(VR_context *sub, int diver, int32_t rootalg);

// The tag of a diver value: "FDIV", "VDIV", "CDIV", "GDIV", "LDIV" for 4 to
// 8, empty otherwise.
const char *diving_tag(int diver);

}  // namespace vorano
