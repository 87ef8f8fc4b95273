// The steps of a node task kept out of its body: the cut derivation and
// the cut rounds of a node, the counts of its cuts, the rounding step and
// the node heuristics. Each is called where the node task's order puts it.
// The cut rounds are bnb/cut_rounds.h's, the rounding step bnb/node_heur.h's,
// the heuristics bnb/heur_schedule.h's.
#pragma once

#include <memory>
#include <vector>

struct VR_context;

namespace vorano {

class Cut;
class Solution;
struct NodeTaskDynamicData;

// Before the solve of sub: whether sub derives Gomory and lift-and-project
// cuts after its solve (root_first_solve: the root's first relaxation).
void request_cut_derivation(NodeTaskDynamicData &dd, VR_context *sub, bool root_first_solve);
// After a feasible relaxation: the counts of the node's applied cuts (the
// active ones among them) in dd's cut statistics.
void count_node_cuts(NodeTaskDynamicData &dd, VR_context *sub, const std::vector<std::shared_ptr<const Cut>> &applied);
// The rounding step at a fractional point; best becomes a better solution
// it finds.
void run_node_rounding(NodeTaskDynamicData &dd, VR_context *sub, std::shared_ptr<Solution> &best);
// One cutting-plane round at a fractional point (round r of the node,
// old_value the relaxation value before this solve, derive: the node asked
// sub for derived cuts, which is where rounds run): none when the LP form
// of sub has no column, when sub scales or shifts its variables, or when
// the last round improved the value by less than 1e-4 relative; else the
// inactive cuts leave `applied` and the round runs. True when the node was
// pruned, or cuts were added and the node was queued again for its next
// round (the task then publishes with `counted` cleared), false to go on to
// branching.
bool run_node_cut_round(NodeTaskDynamicData &dd, VR_context *sub, std::vector<std::shared_ptr<const Cut>> &applied,
                        const std::shared_ptr<Solution> &best, long long r, double old_value, bool derive);
// The heuristic tasks due at a fractional node (bnb/heur_tasks.h).
void run_node_heuristics(NodeTaskDynamicData &dd, VR_context *sub, const std::shared_ptr<Solution> &best);

}  // namespace vorano
