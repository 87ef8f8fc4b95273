// The common base of every task of the branch and bound: the initial task,
// node tasks, strong branching and the heuristic tasks.
//
// It adds to the engine's task (tasks/task.h):
//   - a node of the search tree (empty for tasks that work on the whole
//     problem) and the cutting-plane round of that node whose cuts the
//     task's subproblem includes: -2 not set, -1 the father node's last
//     round, k >= 0 round k of this node;
//   - its task info (TaskInfo): the restart the task belongs to, copied from
//     the father at construction (-1 for the initial task and the tasks it
//     makes directly), and the RENS and RINS marks that the task manager
//     reads (bnb/task_manager.h);
//   - its per-run results (DynamicData): solve statistics, the solutions and
//     lazy constraints found, the deterministic work count, a debug log, and
//     how they fold into the data of the time stamp the task publishes into
//     (merge_into, called inside the update function a task hands to the
//     machine's update_next_targeted_time_stamp_data, under its lock).
// Concrete tasks give get_targeted_time_stamp and run.
//
// A task made with a node holds one reference to it for its whole life.
// TaskInfo is written only while the task is built and read afterwards;
// a DynamicData is touched by the one worker running the task.
#pragma once

#include <array>
#include <chrono>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/task_stats.h"
#include "core/alloc.h"
#include "tasks/machine.h"
#include "tasks/node_manager.h"
#include "vorano.h"

struct VR_context;

namespace vorano {

class BnbTimeStampData;
class Cut;
class MachineGlobalData;
class NodeNLPBB;
class Solution;

class VoranoTask : public treesearch::AbstractTask {
public:
    struct TaskInfo : treesearch::AbstractTask::AbstractTaskInfo {
        // 0 the tree before a restart, 1 the tree after it (or the only
        // tree), -1 the initial task and the tasks it makes directly.
        long long restart_id = -1;
        bool is_rens = false;  // set by the RENS task's constructor
        bool is_rins = false;  // set by the RINS task's constructor
    };

    struct DynamicData : treesearch::TaskDynamicData {
        explicit DynamicData(VoranoTask &task);
        ~DynamicData() override;

        // Adds the statistics of a solved subproblem; every task calls it
        // right after each VR_solve of one.
        void update_from(VR_context *sub);
        // Folds this run into a time stamp's data: the statistics summed,
        // each solution offered to the pool (bounded insertion), each lazy
        // constraint inserted unless an equal one is there, the callback
        // time summed.
        void merge_into(BnbTimeStampData &data) const;
        // The best objective among the run's solutions in the sense of the
        // user's instance; +infinity (minimising) or -infinity (maximising)
        // when there is none.
        double get_best_solution_value() const;
        // Whether a solution of this run is better than the best of the pool
        // of the time stamp the task started in (true against an empty pool,
        // false without solutions).
        bool has_improved_best_solution() const;
        // Seconds since the dynamic data was made.
        double get_elapsed_time() const;

        VoranoTask *task;
        VoranoNlpStatistics statistics;
        // Per-task debug log, opened by the subproblem builder under
        // mip_outsub; its buffer is declared first so that it outlives it.
        std::array<char, 4096> log_buffer{};
        std::ofstream log;
        std::vector<std::shared_ptr<const Cut>> lazy_constraints;  // in the order found
        double lazy_constraint_time = 0.0;                          // seconds in the user's callback
        std::chrono::steady_clock::time_point start_time;
        double work = 0.0;  // deterministic work count that moves the target
        bool print_iterations = false;
        bool work_delay_disabled = false;
        std::vector<std::shared_ptr<Solution>> solutions;  // in the order found
        // What failed inside a hook of the task's subproblem solve (the
        // new-point routine, the LP event handler): the hook stops the solve
        // instead of throwing through it, and the task rethrows this after
        // the solve (rethrow_hook_failure, bnb/context.h).
        std::exception_ptr hook_failure;
        // Held by those hooks while they run. A subproblem solved as a
        // multistart (ms_enable) calls them from each of its threads, and
        // they change this record.
        std::mutex hook_mutex;
    };

    // A task without a branch-and-bound father (the initial task): a fresh
    // TaskInfo with restart_id -1.
    VoranoTask(treesearch::AbstractMachineGlobalData &machine, std::shared_ptr<treesearch::AbstractNode> node,
               long long cutting_plane_round);
    // A task made by `father`: the father's machine, and its restart_id.
    VoranoTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
               long long cutting_plane_round);
    ~VoranoTask() override;

    std::unique_ptr<treesearch::TaskDynamicData> new_dynamic_data() override;
    std::unique_ptr<treesearch::AbstractTask::AbstractTaskInfo> new_task_info() override;

    // The branch-and-bound node (null when the task has none). This hides
    // the engine's get_node(), the task's place in the tree of tasks: reach
    // that as AbstractTask::get_node().
    NodeNLPBB *get_node() const;
    std::shared_ptr<treesearch::AbstractNode> get_abstract_node() const { return node; }
    TaskInfo &get_task_info() const { return static_cast<TaskInfo &>(*task_info_); }
    // The branch-and-bound machine that runs the task.
    MachineGlobalData &get_machine_data() const;
    // The running task's dynamic data (locks the machine).
    DynamicData &get_dynamic_data() const;

    std::shared_ptr<treesearch::AbstractNode> node;
    long long cutting_plane_round;

protected:
    // Runs body and tells whether memory ran out in it: std::bad_alloc, or
    // the library's own unwinding (core/alloc.h) with VR_RC_OUT_OF_MEMORY.
    // Any other unwinding becomes std::runtime_error naming `what` and the
    // code, which the engine reports as the internal error it is.
    template <class Body>
    static bool ran_out_of_memory(const char *what, Body &&body)
    {
        try {
            body();
            return false;
        } catch (const std::bad_alloc &) {
        } catch (const VrnUnwind &u) {
            if (u.code != VR_RC_OUT_OF_MEMORY)
                throw std::runtime_error(std::string(what) + ": unwound with code " + std::to_string(u.code) + ".");
        }
        return true;
    }
    // Marks the task's targeted record out of memory: the search then ends
    // with VR_RC_OUT_OF_MEMORY, as after any task that ran out.
    void mark_out_of_memory();
};

}  // namespace vorano
