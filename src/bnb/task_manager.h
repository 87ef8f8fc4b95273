// The task manager of the branch-and-bound machine.
//
// Ordinary tasks queue best first as in the generic manager
// (treesearch::BfsMachineTaskManager). Two rules of its own:
//   - RENS and RINS tasks (the is_rens and is_rins marks of their TaskInfo)
//     do not queue: each waits in a slot of one task, a newer one replacing
//     (destroying) the waiting one. Newer means made later (the larger id
//     in the tree of tasks), not handed in later: the tasks that become
//     available in one time stamp arrive in no fixed order. A waiting task is handed out when more
//     than 512 requests have passed since the last one of its kind was, or
//     when the queue is empty; RENS is looked at before RINS, both before
//     the queue.
//   - No task of a later restart is handed out while nodes of the current
//     restart are open: with open nodes in the current time-stamp record, a
//     queue whose best task has a restart_id above the record's
//     current_restart gives nothing (the task stays queued).
// Called only by the engine under its lock.
#pragma once

#include <memory>

#include "tasks/task_manager.h"

namespace vorano {

class MachineGlobalData;

class MachineTaskManager : public treesearch::AbstractMachineTaskManager {
public:
    explicit MachineTaskManager(MachineGlobalData &machine);
    // The queued tasks first, then the waiting RINS task, then RENS.
    ~MachineTaskManager() override;

    // Queued tasks plus one per occupied slot.
    long long get_number_of_tasks() override;
    // Takes the task: a RENS or RINS task into its slot, any other into the
    // queue (a task with a NaN priority is refused and stays with the
    // caller, as in the generic manager).
    void add_task(std::unique_ptr<treesearch::AbstractTask> &&task) override;
    // The next task to start, or an empty pointer when none may start now.
    std::unique_ptr<treesearch::AbstractTask> pop_best_task() override;

    long long pop_count = 0;             // calls of pop_best_task
    long long last_rens_pop = -99999;    // pop_count when the last RENS task was handed out
    long long last_rins_pop = -99999;    // the same for RINS
    std::unique_ptr<treesearch::AbstractTask> pending_rens;
    std::unique_ptr<treesearch::AbstractTask> pending_rins;

private:
    // Declared last, destroyed first.
    treesearch::BfsMachineTaskManager queue_;
};

}  // namespace vorano
