// Task managers: the containers from which the machine picks the tasks that
// start in a new time stamp.
//
// The order of a manager must be a strict total order, so that the tasks
// chosen do not depend on the order in which they were handed in. The
// machine calls its manager only under its lock; managers do no locking.
#pragma once

#include <memory>
#include <vector>

#include "tasks/task.h"

namespace treesearch {

class AbstractMachineTaskManager {
public:
    explicit AbstractMachineTaskManager(AbstractMachineGlobalData &machine) : machine_(&machine) {}
    virtual ~AbstractMachineTaskManager() = default;
    virtual long long get_number_of_tasks() = 0;
    virtual void add_task(std::unique_ptr<AbstractTask> &&task) = 0;
    // The best task, or an empty pointer to say that none is to start now.
    virtual std::unique_ptr<AbstractTask> pop_best_task() = 0;

    AbstractMachineGlobalData &get_machine() const { return *machine_; }

protected:
    AbstractMachineGlobalData *machine_;
};

// True when a ranks below b: the smaller priority vector ranks higher
// (lexicographically, a proper prefix being smaller); equal vectors fall
// back on AbstractTask::compare of the task nodes.
struct PriorityTaskComparator {
    bool operator()(const std::unique_ptr<AbstractTask> &a, const std::unique_ptr<AbstractTask> &b) const;
};

// Throws std::invalid_argument naming the task when its priority holds a
// NaN: a NaN compares unequal to everything and would break the strict order
// of every manager the task enters.
void check_task_priority(const AbstractTask &task);

// Best-first manager: a binary heap under PriorityTaskComparator.
class BfsMachineTaskManager : public AbstractMachineTaskManager {
public:
    explicit BfsMachineTaskManager(AbstractMachineGlobalData &machine) : AbstractMachineTaskManager(machine) {}
    long long get_number_of_tasks() override { return static_cast<long long>(tasks_.size()); }
    // Refuses a task with a NaN priority (check_task_priority); the task then
    // stays with the caller.
    void add_task(std::unique_ptr<AbstractTask> &&task) override;
    std::unique_ptr<AbstractTask> pop_best_task() override;
    // The top of the heap without removing it; null when empty.
    virtual AbstractTask *get_best_task();

private:
    PriorityTaskComparator comparator_;
    std::vector<std::unique_ptr<AbstractTask>> tasks_;
};

}  // namespace treesearch
