// The unit of work of the time-stamped task machine (tasks/machine.h).
//
// A task is written by a user of the machine: it says how many time stamps
// after its start its results become visible (get_targeted_time_stamp), how
// it ranks against the other tasks waiting to start (get_priority), and what
// it does (run). While it runs it may spawn children (add_task) and publish
// through the machine; before it is handed to the machine it may be told to
// wait for other tasks (add_predecessor).
//
// Ownership: the creator holds a task in a std::unique_ptr and hands it to
// the machine, which owns it from then on and destroys it once it has
// finished, under the machine's lock: a destructor must not call the machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace treesearch {

class AbstractMachineGlobalData;
struct TaskDynamicData;

class AbstractTask {
public:
    // A task's place in the tree of tasks. Shared with the task nodes of its
    // children (through `father`), so it outlives its task while a
    // descendant holds it. Only the machine writes it, under its lock;
    // everything but number_of_children is fixed once the node is made.
    struct TaskNode {
        // Unique within the machine, in order of add_task: for tasks added by
        // tasks running at once, that order varies from run to run.
        long long id = 0;
        std::shared_ptr<TaskNode> father;  // empty for a task added without a father
        long long depth = 0;               // 0 without a father, else the father's + 1
        long long child_number = 0;        // the father's number_of_children when this node was made
        long long number_of_children = 0;  // tasks added with this task as father
        // The father's start position (the same in every run, unlike the id
        // of a task added while several run); -1 without a father.
        long long father_position = -1;

        // "7" for a root with id 7; "7_1_2" for the third child of its second
        // child: the ids of non-root tasks do not appear.
        std::string get_string_id() const;
    };

    // Per-task record of the subclasses; the base has no members.
    struct AbstractTaskInfo {
        virtual ~AbstractTaskInfo() = default;
    };

    explicit AbstractTask(AbstractMachineGlobalData &machine);
    AbstractTask(const AbstractTask &) = delete;
    AbstractTask &operator=(const AbstractTask &) = delete;

    // Made when a worker starts the task; the machine points its
    // time_stamp_data at the record of the starting time stamp.
    virtual std::unique_ptr<TaskDynamicData> new_dynamic_data();
    virtual ~AbstractTask();
    // Derived constructors call this and store the result in task_info_.
    virtual std::unique_ptr<AbstractTaskInfo> new_task_info();
    // Rank among the startable tasks: the smaller vector (lexicographically)
    // starts first. Must be cheap, free of NaN, and must not change while the
    // task waits in a task manager.
    virtual std::vector<double> get_priority() const;
    virtual double get_depth() const;
    // After how many time stamps (at least 1) the task's results become
    // visible; asked when the task is added and again when it starts.
    virtual long long get_targeted_time_stamp() = 0;
    virtual std::string get_string_id() const;
    // A JSON text for the Gantt chart file; empty in the base.
    virtual std::string get_extra_info(const TaskDynamicData &dynamic_data) const;
    // The task body, called exactly once, on a worker, without the machine's
    // lock. An exception that leaves it stops the machine (tasks/machine.h).
    virtual void run() = 0;

    // Hands `task` to the machine with this task as its father. Only a
    // running task may be a father; the machine throws otherwise.
    void add_task(std::unique_ptr<AbstractTask> &&task);
    // This task starts only after `other` has finished. Called by the thread
    // that made both tasks, before either is handed to the machine; this task
    // must be handed to the machine before `other` finishes.
    void add_predecessor(AbstractTask &other);

    // True when a comes after b in the managers' order (a ranks lower): the
    // deeper node first; at equal depth, the node whose branch leaves the
    // common ancestor earlier (smaller child number); roots by increasing id.
    static bool compare(const std::shared_ptr<TaskNode> &a, const std::shared_ptr<TaskNode> &b);

    AbstractMachineGlobalData &get_machine() const { return *machine_; }
    const std::shared_ptr<TaskNode> &get_node() const { return task_node_; }
    AbstractTaskInfo *get_task_info() const { return task_info_.get(); }
    long long get_number_of_unfinished_predecessors() const { return number_of_unfinished_predecessors_; }
    const std::vector<AbstractTask *> &get_successors() const { return successors_; }

protected:
    AbstractMachineGlobalData *machine_;
    std::shared_ptr<TaskNode> task_node_;
    std::unique_ptr<AbstractTaskInfo> task_info_;
    long long number_of_unfinished_predecessors_ = 0;
    std::vector<AbstractTask *> successors_;

    friend class AbstractMachineGlobalData;
};

}  // namespace treesearch
