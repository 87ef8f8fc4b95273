// The first task of a branch-and-bound run: the machine adds it before it
// runs (bnb/machine_data.h).
//
// It reports on the user's start points and keeps those feasible for the
// mixed-integer problem as the first solutions (tag "INIT"), starts the
// start-up heuristics (repair of an infeasible mixed-integer start point,
// the local searches, the MISQP heuristic) and the root node task of each
// search tree through the machine's task makers (bnb/task_makers.h), and
// publishes into the next time stamp: its solutions, the instance's
// convexity, one open node, and the restart whose nodes are processed
// first (0 with mip_restart on, so the tree-0 root runs first; else 1, the
// only tree). Tasks it makes directly keep its restart_id -1; the root node
// tasks get the restart of their tree.
//
// Points are built and judged on the machine's template of the user's
// instance; messages go through the user's instance (the task runs alone in
// its time stamp, before the clock thread writes anything there).
#pragma once

#include <string>

#include "bnb/task_base.h"

namespace vorano {

class InitialTask : public VoranoTask {
public:
    // Empty node, cutting-plane round -2, restart_id -1.
    explicit InitialTask(MachineGlobalData &machine);

    long long get_targeted_time_stamp() override { return 1; }
    std::string get_string_id() const override { return "initial"; }
    // {"SOLUTION_VALUE":"<best value of the run, std::to_string>","TYPE":"INITIAL"}
    std::string get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const override;
    void run() override;

private:
    void run_body();

public:
};

}  // namespace vorano
