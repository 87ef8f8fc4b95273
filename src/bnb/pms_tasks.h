// The tasks of the parallel multistart (bnb/pms_machine.h).
//
//   - InitialTask: alone in the first stamp. Prepares the start point on a
//     sub-instance (a solve with algorithm initpt), keeps it as the
//     machine's initial_point, fixes the feasibility scale, chooses each
//     planned solve's strategy and adds the solve tasks.
//   - MultiStartSolveTask: one planned solve. Builds its sub-instance,
//     chooses the start point by its strategy (a random point is drawn from
//     an engine seeded by the task's start position, so solve i draws the
//     same points at every thread count; with clustering on, candidates
//     are tested against the population of the stamp the task started in,
//     evaluating on the task's own sub-instance), lets the user's
//     initial-point callback change it, solves, fills its record, lets the
//     user's process callback see the result, and publishes. A callback
//     result other than 0 asks the run to stop.
//
// Sub-instances are kind-2 copies of the machine's template; while they
// solve, a work-counting routine on their new-point hook moves the task's
// publication one stamp later per work quantum (never when the quantum is
// 0) and passes each point on to the user's new-point routine, if any.
#pragma once

#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bnb/pms_machine.h"
#include "bnb/task_stats.h"
#include "tasks/machine.h"
#include "vorano.h"

struct VR_context;

namespace vorano {
class Solution;
}

namespace vorano::multistart {

class VoranoTask : public treesearch::AbstractTask {
public:
    struct TaskInfo : treesearch::AbstractTask::AbstractTaskInfo {};

    struct DynamicData : treesearch::TaskDynamicData {
        explicit DynamicData(VoranoTask &task);
        ~DynamicData() override;

        // Adds the statistics of a solved sub-instance.
        void update_from(VR_context *sub);
        // Statistics summed; each solution offered to the stamp's pool.
        void merge_into(MachineGlobalData::TimeStampData &data) const;
        // The best objective of the run's solutions in the user's sense;
        // +infinity (minimising) or -infinity without one.
        double get_best_solution_value() const;
        // A solution of the run beats the best of the starting stamp's pool.
        bool has_improved_best_solution() const;
        double get_elapsed_time() const;

        VoranoTask *task;
        VoranoNlpStatistics statistics;
        std::array<char, 4096> log_buffer{};  // declared first: outlives the stream
        std::ofstream log;                    // "vorano_ms_<position>.log" under ms_outsub
        std::chrono::steady_clock::time_point start_time;
        double work = 0.0;
        std::vector<std::shared_ptr<Solution>> solutions;
        // The user's new-point routine that the sub-instance's copy carried;
        // the work count calls it in its place.
        VR_user_callback *user_newpt = nullptr;
        void *user_newpt_data = nullptr;
    };

    explicit VoranoTask(MachineGlobalData &machine);
    ~VoranoTask() override;

    std::unique_ptr<treesearch::TaskDynamicData> new_dynamic_data() override;
    std::unique_ptr<treesearch::AbstractTask::AbstractTaskInfo> new_task_info() override;

    MachineGlobalData &get_machine_data() const { return static_cast<MachineGlobalData &>(get_machine()); }
    // The running task's dynamic data (locks the machine).
    DynamicData &get_dynamic_data() const;
};

class InitialTask : public VoranoTask {
public:
    explicit InitialTask(MachineGlobalData &machine) : VoranoTask(machine) {}
    long long get_targeted_time_stamp() override { return 1; }
    std::string get_string_id() const override { return "initial"; }
    std::string get_extra_info(const treesearch::TaskDynamicData &) const override { return "{\"TYPE\":\"INITIAL\"}"; }
    // Throws std::logic_error when the preparation left no feasibility
    // scale, std::runtime_error when the sub-instance fails.
    void run() override;
};

class MultiStartSolveTask : public VoranoTask {
public:
    MultiStartSolveTask(const VoranoTask &father, long long solve_index);
    long long get_targeted_time_stamp() override { return 2; }
    std::string get_string_id() const override { return "multi_start_" + std::to_string(solve_index); }
    // {"SOLUTION_VALUE":"<best value>","TYPE":"MULTI_START_EVALUATION","MULTI_START_SOLVE_ID":<index>}
    std::string get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const override;
    void run() override;

    const long long solve_index;
};

// The sub-instance of a running task: a kind-2 copy of the template with
// multistart, JSON output and new-point files off and one thread for a
// mixed-integer search, the time left of ms_maxtime_real and ms_maxtime_cpu
// as its own limits, the task's log under ms_outsub, and the work-counting
// routine. Throws std::logic_error "build_context: vorano_context_orig->
// bHaveSetFeasScale is FALSE." when the feasibility scale is not fixed,
// std::bad_alloc or std::runtime_error when the copy fails.
SubInstance build_context(VoranoTask::DynamicData &data);
// The output routine of sub-instances: into the task's log under ms_outsub.
int mipPuts(const char *text, void *data);
// The planned solve whose task runs on `sub`, a sub-instance made by
// build_context above; -1 for any other instance. Lets a process routine,
// which the solves call in the order they end, put their results in
// planned order.
long long solve_index_of(const VR_context *sub);
// The start point of `sub` by strategy; a random point is also copied into
// start_point_out (num_vars values). *rejected_out: candidates rejected.
void set_initial_point(MachineGlobalData &machine, const MachineGlobalData::TimeStampData &data,
                       InitialPointStrategy strategy, double *start_point_out, int *rejected_out,
                       std::mt19937_64 &engine, VR_context *sub);
// One strategy per planned solve: the user's point (or the computed one
// without it), the four non-convex QCQP initializations for a QP or QCQP
// not known convex with ncvx_qcqp_init auto, then random points.
std::vector<InitialPointStrategy> get_initial_point_strategies(VR_context *vc);

}  // namespace vorano::multistart
