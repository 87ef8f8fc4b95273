// The deterministic time-stamped task machine.
//
// The machine runs tasks (tasks/task.h) on several worker threads so that
// what the search computes does not depend on the number of threads nor on
// their timing. It keeps a logical clock, the time stamp T. A task starts in
// some T, reads only the record of T (complete and frozen when T began) and
// publishes into the record of its targeted time stamp T + k (k >= 1, chosen
// by the task), which the clock cannot reach while the task runs. The clock
// moves to T + 1 once every task chosen for T has started and no running task
// targets T + 1; the records of T and T + 1 are then merged in a fixed order
// and the tasks of T + 1 are chosen from the task manager by priority, up to
// a per-stamp limit. Which tasks run, when, and what they see is fixed by the
// task code alone; only the assignment of tasks to threads varies. A machine
// with one thread starts one task per time stamp, so its search can differ
// from that of a machine with several; machines with two or more threads
// (whatever the OpenMP team size) search alike.
//
// Publications of tasks that finish in the same time stamp may arrive in any
// order, so the update functions of tasks must commute (sums, maxima,
// insertions into ordered sets and solution pools).
//
// Locking: one mutex and one condition variable. Everything that changes the
// machine's state runs under the mutex: the worker loop up to the start of a
// task, add_task, the finish and postponement of a task with the merges, the
// callback and the task manager calls they trigger, and the update functions
// of update_next_targeted_time_stamp_data. Task bodies run without it; the
// hooks must therefore not call the locking operations. stop_, status_ and
// the interrupt flag are atomics read without the lock (needs_to_end).
//
// Failures: wrong use and inner inconsistencies raise std::invalid_argument,
// std::out_of_range or std::logic_error with fixed texts, releasing the mutex.
// Any exception that leaves a task's run, the engine's bookkeeping around it,
// or a subclass hook (merges, callback, task manager) during an advance of
// the clock is caught by the machine: it writes an empty line,
// "Internal error:", "===============", the exception's text and an empty
// line to standard error, sets status_ to 1 and stop_, and run returns 1.
// Nothing is thrown out of the OpenMP region of the workers. The one
// exception that leaves run is the failure to open a Gantt chart file.
//
// Stopping (time limit, interrupt, internal error, or stop_ set by a
// subclass): workers leave between tasks; tasks see it through
// needs_to_end. After the workers have returned, the records of later time
// stamps are still folded into the current one in time-stamp order (without
// choosing tasks and without the callback), so solutions that tasks had
// published into stamps the clock never reached are in the final record;
// after an internal error the records are left as they were.
//
// A subclass whose stop follows from the records alone (a closed gap, a node
// limit, a verdict of the user's routine on what the callback showed) calls
// finish_at_current_time_stamp from its callback instead. No task starts any
// more and the clock stays in that stamp, but needs_to_end stays false: the
// tasks still running do their whole work, so what they publish, which the
// final folding brings in, is what they would publish without the stop, not
// what they had when they noticed it. A later stop_ (time limit, interrupt,
// failure) still ends them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tasks/solution_pool.h"
#include "tasks/task.h"
#include "tasks/task_manager.h"

namespace treesearch {

class AbstractMachineGlobalData {
public:
    using Clock = std::chrono::steady_clock;

    struct Parameters {
        // How many tasks may start in one time stamp (a machine with one
        // thread uses 1).
        long long number_of_tasks_per_time_stamp = 8;
        // Seconds since construction after which the machine stops.
        double time_limit = std::numeric_limits<double>::infinity();
        // Worker slots; 1 runs everything on the caller's thread, a
        // non-positive count starts no worker.
        long long number_of_threads = 1;
        // When not empty, the Gantt chart data is recorded and written to
        // <prefix>_tasks.csv and <prefix>_time_stamp_changes.csv by run.
        std::string gantt_chart_output_prefix;
    };

    // The data of one time stamp. Subclasses add their members and fold them
    // forward in merge_time_stamp_datas.
    class AbstractTimeStampData {
    public:
        explicit AbstractTimeStampData(AbstractMachineGlobalData &machine);
        virtual ~AbstractTimeStampData() = default;

        std::unique_ptr<SolutionPool> solution_pool;  // capacity 10
        long long number_of_processed_nodes = 0;      // summed forward
        long long number_of_created_nodes = 0;        // summed forward
        long long max_merged_count = 0;               // carried forward as the maximum
        double summed_amount = 0.0;                   // summed forward
        // Tasks that may start in this stamp; lowered by one for each running
        // task that postpones its target away from this stamp.
        long long task_limit = 1;
        long long number_of_running_started_tasks = 0;    // started here, still running
        long long number_of_running_targeting_tasks = 0;  // running, targeting this stamp
        long long number_of_started_tasks = 0;            // started here (never decreased)
    };

    struct RunningTaskData {
        std::unique_ptr<AbstractTask> task;
        long long time_stamp = 0;           // where it started
        long long targeted_time_stamp = 0;  // where its results go; grows when postponed
        long long position = 0;             // start order, the same in every run
        long long thread_id = 0;            // worker slot
        Clock::time_point start_time;
        std::unique_ptr<TaskDynamicData> dynamic_data;
    };

    struct NotYetAvailableTaskData {
        std::unique_ptr<AbstractTask> task;
        // Earliest stamp in which it may start: the father's target (0
        // without a father), raised to each predecessor's target as that
        // predecessor finishes.
        long long time_stamp = 0;
        long long number_of_unfinished_predecessors = 0;
    };

    // One row of the Gantt chart task file, at index = the task's position.
    struct GanttTask {
        std::string task;
        long long position = 0;
        double start_time = 0.0;  // seconds since the machine's start
        double end_time = 0.0;
        long long thread_id = 0;
        long long time_stamp = 0;
        long long targeted_time_stamp = 0;  // final, after postponements
        std::string node_id;
        std::string father_node_id;
        std::string extra;
    };

    // Copies the parameters, sets the clock to -1 and installs the interrupt
    // handler (tasks/interrupt.h).
    explicit AbstractMachineGlobalData(const Parameters &parameters);
    AbstractMachineGlobalData(const AbstractMachineGlobalData &) = delete;
    AbstractMachineGlobalData &operator=(const AbstractMachineGlobalData &) = delete;

    virtual std::unique_ptr<AbstractMachineTaskManager> create_task_manager();
    virtual ~AbstractMachineGlobalData();
    virtual std::unique_ptr<AbstractTimeStampData> new_time_stamp_data();
    // Subclass members of record T into record T + 1; base: nothing.
    virtual void merge_time_stamp_datas();
    // After each advance of the clock inside the search; base: the progress
    // lines, to the progress stream when one is set.
    virtual void time_stamp_change_callback();
    // Solutions and base counters of record T into record T + 1.
    virtual void merge_time_stamp_datas_0();
    // Ready waiting tasks to the task manager, then the tasks of the new T.
    virtual void merge_tasks();

    // Runs the search to its end; returns 0, or 1 after an internal error.
    // Called once.
    int run();
    // Adds a task: `father` is the running task that spawns it, or null for
    // a task added before run (which starts in time stamp 0). On a throw a
    // std::unique_ptr<AbstractTask> passed in still holds the task (one of a
    // derived type is converted to a temporary, which then destroys it).
    void add_task(const AbstractTask *father, std::unique_ptr<AbstractTask> &&task);
    // The worker loop of one slot; run calls it. Never throws.
    void start_new_thread(long long thread_id) noexcept;

    // Queries of a running task about itself (they lock).
    TaskDynamicData &get_task_dynamic_data(const AbstractTask &task);
    long long get_task_position(const AbstractTask &task);
    long long get_task_thread_id(const AbstractTask &task);
    // Records of a running or waiting task; the caller holds the lock.
    RunningTaskData &get_running_task_data(const AbstractTask &task) const;
    NotYetAvailableTaskData &get_not_yet_available_task_data(const AbstractTask &task) const;
    // Records of time stamps, without lock: the engine calls them under its
    // lock; a running task may read the record of its own starting stamp.
    AbstractTimeStampData &get_time_stamp_data(long long time_stamp) const;
    AbstractTimeStampData &get_current_time_stamp_data() const;
    AbstractTimeStampData &get_next_time_stamp_data() const;

    // Publishes: calls `update` on the record of the task's current target.
    void update_next_targeted_time_stamp_data(const AbstractTask &task,
                                              std::function<void(AbstractTimeStampData &)> update);
    // Postpones the running task's target by k >= 1 stamps; nothing with one
    // thread.
    void change_targeted_time_stamp(const AbstractTask &task, long long k);

    // Ends the search in the current stamp, letting the running tasks finish
    // their work (see the file comment). Called under the lock, from
    // time_stamp_change_callback.
    void finish_at_current_time_stamp();
    // stop_ is set or an interrupt has come; long task bodies poll it.
    bool needs_to_end() const;
    bool terminated_by_sigint() const;
    double get_elapsed_time() const;
    double get_total_time() const;
    // Waiting + in the manager + current + running; the caller holds the lock.
    long long get_number_of_remaining_tasks() const;
    // Nothing waits, nothing is chosen or running, no record for T + 1; the
    // caller holds the lock.
    bool have_all_tasks_terminated() const;
    // Writes the two Gantt chart files; throws std::runtime_error "Unable to
    // open file "<name>"." when one cannot be opened.
    void write_gantt_chart_output() const;

    const Parameters &get_parameters() const { return parameters_; }
    long long get_current_time_stamp() const { return current_time_stamp_; }
    int get_status() const { return status_.load(); }
    long long get_number_of_started_tasks() const { return number_of_started_tasks_; }
    long long get_number_of_finished_tasks() const { return number_of_finished_tasks_; }
    const std::vector<GanttTask> &get_gantt_tasks() const { return gantt_tasks_; }
    const std::vector<std::pair<long long, double>> &get_time_stamp_changes() const { return time_stamp_changes_; }
    // Where the base time_stamp_change_callback writes; none by default (the
    // library writes nothing to standard output on its own).
    void set_progress_stream(std::ostream *stream) { progress_stream_ = stream; }

protected:
    // k = -1 finishes the task (the worker after run); k >= 1 postpones its
    // target (change_targeted_time_stamp).
    void finish_targeted_time_stamp(const AbstractTask &task, long long k);
    // Reports an internal error (the block on standard error), sets status_
    // to 1 and stops the machine.
    void report_internal_error(const char *what) noexcept;
    // Runs `step`; whatever it throws is reported as an internal error.
    // Returns whether it completed.
    template <class Step>
    bool run_guarded(Step &&step) noexcept
    {
        try {
            step();
            return true;
        } catch (const std::exception &e) {
            report_internal_error(e.what());
        } catch (...) {
            report_internal_error("Unknown exception.");
        }
        return false;
    }

    Parameters parameters_;
    long long current_time_stamp_ = -1;
    Clock::time_point start_time_;
    std::unordered_map<long long, std::unique_ptr<AbstractTimeStampData>> time_stamp_datas_;
    long long next_task_id_ = 0;
    std::unordered_map<long long, std::unique_ptr<NotYetAvailableTaskData>> not_yet_available_tasks_;
    std::unique_ptr<AbstractMachineTaskManager> task_manager_;
    std::vector<std::unique_ptr<AbstractTask>> current_time_stamp_tasks_;  // workers take from the back
    std::unordered_map<long long, std::unique_ptr<RunningTaskData>> running_task_datas_;
    long long number_of_running_tasks_ = 0;
    long long number_of_finished_tasks_ = 0;
    long long number_of_started_tasks_ = 0;
    // The engine's own overhead, in seconds.
    double task_time_ = 0.0;            // finished tasks, start to finish
    double task_start_time_ = 0.0;      // workers from the top of their loop to a start
    double task_finish_time_ = 0.0;     // inside finish_targeted_time_stamp
    double merge_time_ = 0.0;           // merge_time_stamp_datas
    double solution_merge_time_ = 0.0;  // merge_time_stamp_datas_0
    double callback_time_ = 0.0;        // time_stamp_change_callback
    double task_merge_time_ = 0.0;      // merge_tasks
    double target_change_time_ = 0.0;   // postponements
    std::vector<GanttTask> gantt_tasks_;
    std::vector<std::pair<long long, double>> time_stamp_changes_;
    std::ostream *progress_stream_ = nullptr;
    std::condition_variable condition_variable_;
    std::atomic<bool> stop_{false};
    // Set by finish_at_current_time_stamp: workers leave, the clock stays.
    // Written and read under the lock.
    bool finishing_ = false;
    std::atomic<int> status_{0};
    mutable std::mutex mutex_;

private:
    // One advance from T to T + 1: merges, clock, and as asked the choice of
    // tasks, the Gantt change row and the callback.
    void advance_clock(bool choose_tasks, bool record_change, bool callback);
    // Under the lock: waits for a task of the current stamp and starts it;
    // null when the worker is to leave.
    AbstractTask *take_next_task(long long thread_id);
    // After the workers: the remaining records folded forward.
    void final_advances();
    bool gantt_enabled() const { return !parameters_.gantt_chart_output_prefix.empty(); }
};

// The per-run record of a task, made by its new_dynamic_data() when it
// starts and destroyed when it finishes. Subclasses add their results.
struct TaskDynamicData {
    virtual ~TaskDynamicData() = default;
    // The record of the stamp in which the task started (frozen while it runs).
    AbstractMachineGlobalData::AbstractTimeStampData *time_stamp_data = nullptr;
};

}  // namespace treesearch
