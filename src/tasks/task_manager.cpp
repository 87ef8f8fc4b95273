/*
 * Ranks waiting tasks and keeps them in a heap with the best at the front. Priorities are checked
 * on entry and computed again at each comparison, which is why they must not change while a task
 * waits.
 */
#include "tasks/task_manager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace treesearch {

bool PriorityTaskComparator::operator()(const std::unique_ptr<AbstractTask> &a,
                                        const std::unique_ptr<AbstractTask> &b) const
{
    const std::vector<double> pa = a->get_priority();
    const std::vector<double> pb = b->get_priority();
    // The arguments are swapped because true means that a ranks lower: {2} against {1, 5} gives
    // true, so b starts first. An empty vector ranks above any other.
    if (pa != pb) return std::lexicographical_compare(pb.begin(), pb.end(), pa.begin(), pa.end());
    return AbstractTask::compare(a->get_node(), b->get_node());
}

void check_task_priority(const AbstractTask &task)
{
    const std::vector<double> priority = task.get_priority();
    for (size_t i = 0; i < priority.size(); ++i) {
        if (std::isnan(priority[i])) {
            throw std::invalid_argument("A task priority must not be NaN. Task '" + task.get_string_id() +
                                        "' has NaN at position " + std::to_string(i) + " of its priority.");
        }
    }
}

void BfsMachineTaskManager::add_task(std::unique_ptr<AbstractTask> &&task)
{
    // Checked before the move, so a throw leaves both the heap and the caller's pointer untouched.
    check_task_priority(*task);
    tasks_.push_back(std::move(task));
    std::push_heap(tasks_.begin(), tasks_.end(), comparator_);
}

std::unique_ptr<AbstractTask> BfsMachineTaskManager::pop_best_task()
{
    if (tasks_.empty()) return {};
    // Moves the best task to the back and restores the heap over the rest.
    std::pop_heap(tasks_.begin(), tasks_.end(), comparator_);
    std::unique_ptr<AbstractTask> best = std::move(tasks_.back());
    tasks_.pop_back();
    return best;
}

AbstractTask *BfsMachineTaskManager::get_best_task() { return tasks_.empty() ? nullptr : tasks_.front().get(); }

}  // namespace treesearch
