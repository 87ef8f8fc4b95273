// The heuristic tasks that node processing may start at a node, one table
// row each: a name, the option that switches it, when it is due, and how
// it is made. Node processing walks the rows in table order after a node's
// relaxation is solved and, for each row whose option is on and which is
// due, makes the task and hands it to the machine with the node task as
// father. Rules of the table:
//   - due is a pure function of the node view and the task position (the
//     start order of the node task, the same in every run): no clock, no
//     thread, no random number. So which tasks a node starts, and in which
//     order, is fixed by the search alone (tasks/machine.h).
//   - Tasks are made in table order; the order of the rows is part of the
//     search (it fixes the ids and child numbers of the tasks) and changes
//     only with intent.
//   - make only builds the task: it publishes nothing and changes no shared
//     record; what the task finds it publishes itself when it runs.
//   - due throws nothing. make returns null when the task is not worth
//     making after all; an exception out of make is a failure of the node
//     task's body and is handled there (nothing leaves a task body).
//   - Names are unique; the option is an integer option of the option table
//     (VR_PARAM_*), on when its value equals on_value or, for a bit mask,
//     when it has the bit on_value.
// Adding a heuristic task is adding its file and its row in kHeuristicTasks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace treesearch {
class AbstractTask;  // tasks/task.h
}

namespace vorano {

// What node processing knows of a node when it runs heuristics there: the
// node (NodeNLPBB) and whether it counts as the root for the heuristics,
// its solved relaxation instance and point, the counts over the integer
// variables (not fixed, near integral, agreeing with the best solution),
// and the best solution known to the time stamp. Read only.
struct NodeHeuristicView;
// The running node task's dynamic data, through which a factory reaches the
// task (the father of what it makes), its node and cutting-plane round, the
// machine and the user's instance.
struct NodeTaskDynamicData;

struct HeuristicSwitch {
    int32_t param_id;  // VR_PARAM_* of an integer option
    int32_t on_value;  // the value that switches the task on, or its bit
    bool bit_mask;     // the option is a bit mask and on_value one of its bits
};

struct HeuristicTaskRow {
    const char *name;  // unique, lower case, for messages and tests
    HeuristicSwitch option;
    // Whether the task is due at this node; position: the node task's
    // position in the tree search.
    bool (*due)(const NodeHeuristicView &node, long long position);
    // The task, made with the node task as father; null: none after all.
    std::unique_ptr<treesearch::AbstractTask> (*make)(NodeTaskDynamicData &data, const NodeHeuristicView &node);
};

// Every row, in the order node processing makes the tasks.
std::span<const HeuristicTaskRow> heuristic_task_rows();
// The row named `name`; null when there is none (or name is null).
const HeuristicTaskRow *find_heuristic_task(const char *name);
// Whether the switch is on for the option value `value`.
bool heuristic_switch_on(const HeuristicSwitch &option, int32_t value);

}  // namespace vorano
