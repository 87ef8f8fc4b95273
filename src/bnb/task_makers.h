// The constructor table of the branch and bound: how the initial task
// (bnb/task_initial.h) makes the tasks it starts, without this folder
// including the folders that build them.
//
// One entry per kind of task: the root node task, the repair, local-search
// and MISQP heuristic tasks of the initial task, and the heuristic tasks
// that node processing starts at a node (dichotomic rounding, feasibility
// pump, MPEC, diving, RENS, RINS). Node processing reaches the heuristic
// task classes only through this table: no node_task*, heur_schedule* or
// heur_tasks* file includes a task class's header (tests/
// check_layering.cmake). The folders that build a task register
// its maker here (before any solve that is to use it); a test installs its
// own makers for a scope (ScopedTaskMakers). A machine takes a copy of the
// table when it is made and uses that copy for its whole run, so a run sees
// one consistent table whatever happens to it meanwhile.
//
// An entry that nobody registered is a task that is not built:
//   - the node task is needed by every search: a solve without it is
//     refused before the machine runs (refuse_missing_tasks);
//   - a heuristic task that an option the user set asks for is refused the
//     same way, with the not-built message of the option;
//   - a heuristic task that an automatic option value asks for is skipped
//     by the initial task, with a note at outlev >= 1;
//   - a table without the repair task (a test's: the library builds it)
//     leaves an infeasible start point unrepaired (no option asks for it).
// Makers build a task only; they publish nothing. A maker that throws is a
// failure of the initial task's body (the machine reports it and stops).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "heuristics/ls_params.h"
#include "tasks/node_manager.h"

namespace treesearch {
struct TaskDynamicData;  // tasks/machine.h
}

struct VR_context;
struct VrnParams;

namespace vorano {

class VoranoTask;

struct TaskMakers {
    using TaskPointer = std::unique_ptr<VoranoTask>;
    // NodeTask(father, node, cutting_plane_round, start point or null,
    // multi_start_solve_id).
    using NodeTaskMaker =
        std::function<TaskPointer(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                                  long long cutting_plane_round, const double *x, long long multi_start_solve_id)>;
    // RepairTask(father, x): repairs the user's infeasible point x (copied).
    using RepairTaskMaker = std::function<TaskPointer(const VoranoTask &father, const double *x)>;
    // LocalSearchTask(father, parameters).
    using LocalSearchTaskMaker =
        std::function<TaskPointer(const VoranoTask &father, const LocalSearchParameters &parameters)>;
    // MisqpTask(father, node, cutting_plane_round, instance or null).
    using MisqpTaskMaker =
        std::function<TaskPointer(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                                  long long cutting_plane_round, VR_context *instance)>;

    // The heuristic tasks of node processing (bnb/heur_schedule.h), all
    // made with the node task as father, its node and its round + 1; sub is
    // the node's solved relaxation instance.
    // FeasibilityPumpTask(father, node, round, x) and RinsTask(father, node,
    // round, sub, reference point): a task started from a point.
    using PointTaskMaker =
        std::function<TaskPointer(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                                  long long cutting_plane_round, VR_context *sub, const double *x)>;
    // MpecTask and RensTask(father, node, round, sub).
    using SubTaskMaker =
        std::function<TaskPointer(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                                  long long cutting_plane_round, VR_context *sub)>;
    // DichotomicRoundingTask(father, node, round, sub, direction 0 or 1);
    // made only when its check (the node task's dynamic data, sub,
    // direction) says the direction is worth a task.
    using DichotomicTaskMaker =
        std::function<TaskPointer(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                                  long long cutting_plane_round, VR_context *sub, int direction)>;
    using DichotomicCheck = std::function<bool(treesearch::TaskDynamicData &data, VR_context *sub, int direction)>;
    // DivingTask(father, node, round, sub, diver kind 4 to 8, point or null).
    using DivingTaskMaker =
        std::function<TaskPointer(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                                  long long cutting_plane_round, VR_context *sub, int kind, const double *point)>;

    NodeTaskMaker node_task;
    RepairTaskMaker repair_task;
    LocalSearchTaskMaker local_search_task;
    MisqpTaskMaker misqp_task;
    PointTaskMaker feasibility_pump_task;
    SubTaskMaker mpec_task;
    DichotomicTaskMaker dichotomic_rounding_task;
    DichotomicCheck dichotomic_rounding_check;
    DivingTaskMaker diving_task;
    SubTaskMaker rens_task;
    PointTaskMaker rins_task;
};

// The makers of the tasks this library builds: the table holds them until
// something registers others (bnb/task_makers_built.cpp).
TaskMakers built_task_makers();
// A copy of the table as registered now.
TaskMakers registered_task_makers();
// Registers a maker (replacing any registered before); an empty function
// unregisters it.
void register_node_task(TaskMakers::NodeTaskMaker maker);
void register_repair_task(TaskMakers::RepairTaskMaker maker);
void register_local_search_task(TaskMakers::LocalSearchTaskMaker maker);
void register_misqp_task(TaskMakers::MisqpTaskMaker maker);

// Installs a whole table for its scope and puts the previous one back at
// its end. For tests; scopes nest, and no solve may run across the end of
// one.
class ScopedTaskMakers {
public:
    explicit ScopedTaskMakers(TaskMakers makers);
    ~ScopedTaskMakers();
    ScopedTaskMakers(const ScopedTaskMakers &) = delete;
    ScopedTaskMakers &operator=(const ScopedTaskMakers &) = delete;

private:
    TaskMakers previous_;
};

// The check of a solve against the table, before the machine runs. asked:
// the options as the user set them (before the automatic rules; vc->opt
// when no rule has run); vc->opt: the values in force. The first task that
// is needed and not built prints, through vc,
//   "ERROR: Option <name>=<value> (<keyword>) is not available: <task> is not built yet.\n"
//   "       Choose another value, or leave '<name>' at its default.\n"
// for a heuristic the user switched on, or for a missing node task
//   "ERROR: Option mip_method=<value> (<keyword>) is not available: the node task of the branch and bound is not
//   built yet.\n"
//   "       Choose another value, or leave 'mip_method' at its default.\n"
// and the result is VR_RC_BAD_PARAMINPUT (" (<keyword>)" only for an
// option with named values); otherwise 0. A heuristic of the
// initial task that only an automatic value switched on is the initial
// task's to skip (nothing printed here); one of node processing is noted
// here (note_not_built) and skipped at each node.
int refuse_missing_tasks(VR_context *vc, const TaskMakers &makers, const VrnParams &asked);

// The note of the initial task when it skips the heuristic that the option
// param_id (mip_heuristic_localsearch or mip_heuristic_misqp) switched on,
// its task not being built (printed at outlev >= 1):
//   "WARNING: Option <name> resolved to <value> (<keyword>), but <task> is not built yet;\n"
//   "         the search goes on without it.\n"
void note_skipped_task(VR_context *vc, int32_t param_id);

// The two texts above for any option value that needs a piece that is not
// built (what completes "... is not built yet"): the refusal (returns
// VR_RC_BAD_PARAMINPUT) and the note at outlev >= 1 (with the option's
// value in force).
int refuse_not_built(VR_context *vc, int32_t param_id, int32_t value, const char *what);
void note_not_built(VR_context *vc, int32_t param_id, const char *what);

}  // namespace vorano
