/*
 * Gives task subclasses their default behaviour, links tasks that must wait for each other, and
 * derives string ids and a strict order from the tree of task nodes. Both the ids and the order
 * follow the father pointers upwards, so they rely on depths and child numbers staying fixed.
 */
#include "tasks/task.h"

#include "tasks/machine.h"

namespace treesearch {

std::string AbstractTask::TaskNode::get_string_id() const
{
    if (!father) return std::to_string(id);
    return father->get_string_id() + "_" + std::to_string(child_number);
}

AbstractTask::AbstractTask(AbstractMachineGlobalData &machine) : machine_(&machine) {}

AbstractTask::~AbstractTask() = default;

std::unique_ptr<TaskDynamicData> AbstractTask::new_dynamic_data() { return std::make_unique<TaskDynamicData>(); }

std::unique_ptr<AbstractTask::AbstractTaskInfo> AbstractTask::new_task_info()
{
    return std::make_unique<AbstractTaskInfo>();
}

std::vector<double> AbstractTask::get_priority() const { return {}; }

double AbstractTask::get_depth() const { return -1.0; }

std::string AbstractTask::get_string_id() const { return task_node_ ? task_node_->get_string_id() : std::string(); }

std::string AbstractTask::get_extra_info(const TaskDynamicData &) const { return {}; }

void AbstractTask::add_task(std::unique_ptr<AbstractTask> &&task) { machine_->add_task(this, std::move(task)); }

// The count here and the entry in the other task's list must change together: the machine lowers
// the count once per entry when that task finishes.
void AbstractTask::add_predecessor(AbstractTask &other)
{
    ++number_of_unfinished_predecessors_;
    other.successors_.push_back(this);
}

bool AbstractTask::compare(const std::shared_ptr<TaskNode> &a, const std::shared_ptr<TaskNode> &b)
{
    const TaskNode *x = a.get();
    const TaskNode *y = b.get();
    // Deeper first; at equal depth climb both branches in step until they
    // meet at two siblings (child numbers decide) or at two roots (ids decide).
    if (x->depth != y->depth) return x->depth < y->depth;
    // Equal depths make both sides reach their roots together, so neither pointer runs out first.
    // For 7_0_4 against 7_1_0 the climb stops at children 0 and 1 of 7, and the first ranks
    // higher.
    while (x->father != y->father) {
        x = x->father.get();
        y = y->father.get();
    }
    if (!x->father) return x->id > y->id;
    return x->child_number > y->child_number;
}

}  // namespace treesearch
