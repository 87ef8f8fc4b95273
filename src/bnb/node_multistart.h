// The multistart of a node relaxation under ms_enable: the node task
// installs the record's process routine on its relaxation instance, whose
// solve then runs as a multistart on the threads the search left it
// (bnb/bnb_solve.cpp gives the machine one).
//
// Rules:
//   - The routine runs on the multistart's workers, after each local solve,
//     in the order the solves end. Under the task's hook lock
//     (VoranoTask::DynamicData::hook_mutex) it keeps each solve's outcome,
//     keyed by the planned solve it came from (multistart::solve_index_of);
//     it asks the multistart to stop (VR_RC_USER_TERMINATION) when the
//     search has to end.
//   - After the relaxation's solve, `deliver` hands the outcomes over in
//     planned order: each feasible local solution joins the task's
//     solutions as an "MS" solution and, when the record was made to print
//     (the root's first relaxation), each solve's row is printed. Timing
//     therefore changes neither the rows' order nor which of two equal
//     solutions comes first; only the printed times vary.
//   - Something that fails inside the routine is kept in the task's
//     hook_failure (rethrown after the solve) and ends the multistart with
//     VR_RC_CALLBACK_ERR.
#pragma once

#include <memory>
#include <vector>

#include "bnb/context.h"

struct VR_context;

namespace vorano {

class MachineGlobalData;
class Solution;
struct NodeTaskDynamicData;

class NodeMultistartRecord {
public:
    NodeMultistartRecord(MachineGlobalData &machine, NodeTaskDynamicData &dd, bool print);
    NodeMultistartRecord(const NodeMultistartRecord &) = delete;
    NodeMultistartRecord &operator=(const NodeMultistartRecord &) = delete;

    // Makes sub's multistart report to this record, which must outlive
    // sub's solve.
    void install(VR_context *sub);
    // After sub's solve: the outcomes into the task, in planned order.
    void deliver();

private:
    struct Outcome {
        long long solve = -1;
        std::shared_ptr<Solution> solution;  // null when not feasible
        RelaxationRow row;
    };

    static int process(VR_context *inst, const double *x, const double *lambda, void *user) noexcept;

    MachineGlobalData &machine_;
    NodeTaskDynamicData &dd_;
    const bool print_;
    std::vector<Outcome> outcomes_;
};

}  // namespace vorano
