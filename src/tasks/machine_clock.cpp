// The clock advance: how a running task publishes and postpones its target,
// what the end of a task releases, when the clock moves, the fixed order of
// the merges and callbacks at each advance, and which old records are freed.
// Everything here runs with the machine's mutex held (or, in run, before the
// workers start and after they have returned).
#include <algorithm>
#include <stdexcept>

#include "tasks/interrupt.h"
#include "tasks/machine.h"

namespace treesearch {

namespace {

double seconds_since(AbstractMachineGlobalData::Clock::time_point from)
{
    const auto elapsed = AbstractMachineGlobalData::Clock::now() - from;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

}  // namespace

void AbstractMachineGlobalData::update_next_targeted_time_stamp_data(
    const AbstractTask &task, std::function<void(AbstractTimeStampData &)> update)
{
    std::lock_guard<std::mutex> lock(mutex_);
    RunningTaskData &running = get_running_task_data(task);
    update(get_time_stamp_data(running.targeted_time_stamp));
}

void AbstractMachineGlobalData::change_targeted_time_stamp(const AbstractTask &task, long long k)
{
    if (k < 1) {
        const std::string id = task.get_node() ? std::to_string(task.get_node()->id) : std::string("none");
        throw std::invalid_argument(
            "A task can only change for a targeted time stamps greater or equal to its current targeted time stamp + "
            "1. Task " +
            id + " changed its targeted time stamp to its current time stamp + " + std::to_string(k) + ".");
    }
    // With one thread every task targets the next stamp: nothing to postpone.
    if (parameters_.number_of_threads == 1) return;
    finish_targeted_time_stamp(task, k);
}

void AbstractMachineGlobalData::finish_targeted_time_stamp(const AbstractTask &task, long long k)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point t1 = Clock::now();
        RunningTaskData &running = get_running_task_data(task);
        AbstractTimeStampData &oldTarget = get_time_stamp_data(running.targeted_time_stamp);

        if (k == -1) {
            // Check everything that can fail before changing anything.
            std::vector<NotYetAvailableTaskData *> successors;
            for (AbstractTask *successor : task.get_successors()) {
                if (!successor) throw std::logic_error("A task successor cannot be 'nullptr'.");
                successors.push_back(&get_not_yet_available_task_data(*successor));
            }
            std::string extra;
            if (gantt_enabled()) extra = task.get_extra_info(*running.dynamic_data);
            AbstractTimeStampData &startRecord = get_time_stamp_data(running.time_stamp);

            --oldTarget.number_of_running_targeting_tasks;
            task_time_ += seconds_since(running.start_time);
            if (gantt_enabled()) {
                GanttTask &row = gantt_tasks_[running.position];
                row.targeted_time_stamp = running.targeted_time_stamp;
                row.extra = std::move(extra);
                row.end_time = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - start_time_).count() / 1e9;
            }
            // A successor starts no earlier than the stamp in which this
            // task's results become visible.
            for (NotYetAvailableTaskData *waiting : successors) {
                --waiting->number_of_unfinished_predecessors;
                waiting->time_stamp = std::max(waiting->time_stamp, running.targeted_time_stamp);
            }
            --startRecord.number_of_running_started_tasks;
            --number_of_running_tasks_;
            ++number_of_finished_tasks_;
            // Destroys the dynamic data, then the task.
            running_task_datas_.erase(task.get_node()->id);
        } else {
            const Clock::time_point t2 = Clock::now();
            const long long old = running.targeted_time_stamp;
            for (long long s = current_time_stamp_ + 1; s <= old + k; ++s)
                if (!time_stamp_datas_.count(s)) time_stamp_datas_[s] = new_time_stamp_data();
            --oldTarget.number_of_running_targeting_tasks;
            // One task fewer will start in the stamp the task leaves.
            --oldTarget.task_limit;
            running.targeted_time_stamp = old + k;
            ++get_time_stamp_data(old + k).number_of_running_targeting_tasks;
            target_change_time_ += seconds_since(t2);
        }

        // Advance while every task chosen for T has started and no running
        // task targets T + 1. A hook that fails here leaves the clock where
        // it stood and stops the machine; the task whose finish or
        // postponement triggered the advance is not blamed for it.
        run_guarded([&] {
            for (;;) {
                if (finishing_ || !current_time_stamp_tasks_.empty()) break;
                auto next = time_stamp_datas_.find(current_time_stamp_ + 1);
                if (next == time_stamp_datas_.end() || next->second->number_of_running_targeting_tasks != 0) break;
                advance_clock(true, true, true);
                wake = true;
            }
        });

        if (sigint_flag() == 1 || get_elapsed_time() > parameters_.time_limit) {
            stop_ = true;
        } else if (!stop_ && !finishing_) {
            for (auto it = time_stamp_datas_.begin(); it != time_stamp_datas_.end();) {
                if (it->first < current_time_stamp_ && it->second->number_of_running_started_tasks == 0)
                    it = time_stamp_datas_.erase(it);
                else
                    ++it;
            }
        }
        if (stop_ || finishing_) wake = true;
        task_finish_time_ += seconds_since(t1);
    }
    if (wake) condition_variable_.notify_all();
}

void AbstractMachineGlobalData::advance_clock(bool choose_tasks, bool record_change, bool callback)
{
    merge_time_stamp_datas_0();
    const Clock::time_point t0 = Clock::now();
    merge_time_stamp_datas();
    merge_time_ += seconds_since(t0);
    ++current_time_stamp_;
    if (choose_tasks) merge_tasks();
    if (record_change && gantt_enabled()) time_stamp_changes_.emplace_back(current_time_stamp_, get_elapsed_time());
    if (callback) {
        const Clock::time_point t1 = Clock::now();
        time_stamp_change_callback();
        callback_time_ += seconds_since(t1);
    }
}

void AbstractMachineGlobalData::final_advances()
{
    // Results published into later stamps are carried forward to the last
    // one. After a stop no task is chosen and no callback is made, but the
    // records are still folded in time-stamp order: a stop must not lose a
    // solution that a finished task had published. After an internal error
    // the records stay as they are: the hooks that fold them may be what
    // failed.
    if (status_ != 0) return;
    run_guarded([&] {
        while (time_stamp_datas_.count(current_time_stamp_ + 1)) {
            const bool stopped = stop_ || finishing_;
            advance_clock(!stopped, false, !stopped);
        }
    });
}

void AbstractMachineGlobalData::finish_at_current_time_stamp() { finishing_ = true; }

void AbstractMachineGlobalData::merge_time_stamp_datas_0()
{
    const Clock::time_point t0 = Clock::now();
    AbstractTimeStampData &cur = get_time_stamp_data(current_time_stamp_);
    AbstractTimeStampData &next = get_time_stamp_data(current_time_stamp_ + 1);
    for (const std::shared_ptr<AbstractSolution> &solution : cur.solution_pool->get_solutions())
        next.solution_pool->add_solution(solution);
    next.max_merged_count = std::max(next.max_merged_count, cur.max_merged_count);
    next.number_of_created_nodes += cur.number_of_created_nodes;
    next.number_of_processed_nodes += cur.number_of_processed_nodes;
    next.summed_amount += cur.summed_amount;
    solution_merge_time_ += seconds_since(t0);
}

void AbstractMachineGlobalData::merge_time_stamp_datas() {}

void AbstractMachineGlobalData::merge_tasks()
{
    const Clock::time_point t0 = Clock::now();
    std::vector<std::unique_ptr<AbstractTask>> ready;
    for (auto it = not_yet_available_tasks_.begin(); it != not_yet_available_tasks_.end();) {
        NotYetAvailableTaskData &waiting = *it->second;
        if (waiting.number_of_unfinished_predecessors == 0 && waiting.time_stamp <= current_time_stamp_) {
            ready.push_back(std::move(waiting.task));
            it = not_yet_available_tasks_.erase(it);
        } else {
            ++it;
        }
    }
    // The order of handing in does not matter: managers order by a strict
    // total order.
    for (std::unique_ptr<AbstractTask> &task : ready) task_manager_->add_task(std::move(task));

    const long long limit = get_current_time_stamp_data().task_limit;
    while (static_cast<long long>(current_time_stamp_tasks_.size()) < limit) {
        if (task_manager_->get_number_of_tasks() < 1) break;
        std::unique_ptr<AbstractTask> best = task_manager_->pop_best_task();
        if (!best) break;  // the manager gives no task for this stamp
        current_time_stamp_tasks_.push_back(std::move(best));
    }
    // Workers take from the back: the best task starts first.
    std::reverse(current_time_stamp_tasks_.begin(), current_time_stamp_tasks_.end());
    task_merge_time_ += seconds_since(t0);
}

void AbstractMachineGlobalData::time_stamp_change_callback()
{
    if (!progress_stream_) return;
    const AbstractTimeStampData &cur = get_current_time_stamp_data();
    std::ostream &out = *progress_stream_;
    out << "Pass to time stamp " << current_time_stamp_ << "; Time: " << get_elapsed_time() << ".\n";
    out << "Tasks - Not yet: " << not_yet_available_tasks_.size()
        << "; Task manager: " << task_manager_->get_number_of_tasks()
        << "; Current: " << current_time_stamp_tasks_.size() << "; Running: " << number_of_running_tasks_
        << "; Finished: " << number_of_finished_tasks_ << "\n";
    out << "Nodes - Created nodes: " << cur.number_of_created_nodes
        << "; Processed nodes: " << cur.number_of_processed_nodes
        << "; Unprocessed nodes: " << cur.number_of_created_nodes - cur.number_of_processed_nodes << ".\n";
}

}  // namespace treesearch
