// The machine's construction, run, worker loop, add_task, queries and the
// report of internal errors. The clock advance and the publication
// operations are in machine_clock.cpp, the Gantt files in machine_gantt.cpp.
#include "tasks/machine.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tasks/interrupt.h"

namespace treesearch {

namespace {

// The difference is signed, so swapped arguments give a negative value. It is counted in whole
// nanoseconds before the division: 1500000000 ns gives 1.5.
double seconds_between(AbstractMachineGlobalData::Clock::time_point from,
                       AbstractMachineGlobalData::Clock::time_point to)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1e9;
}

// Used inside error texts, so a task that has no node yields a word here instead of a null
// dereference.
std::string id_text(const AbstractTask &task)
{
    return task.get_node() ? std::to_string(task.get_node()->id) : std::string("none");
}

}  // namespace

// The limit is read from the machine's parameters, which must therefore be set before the first
// record is built. A thread count of exactly 1 forces the limit to 1, whatever the parameter says;
// other counts take the parameter.
AbstractMachineGlobalData::AbstractTimeStampData::AbstractTimeStampData(AbstractMachineGlobalData &machine)
    : solution_pool(std::make_unique<SolutionPool>(machine, 10)),
      task_limit(
          machine.get_parameters().number_of_threads == 1 ? 1 : machine.get_parameters().number_of_tasks_per_time_stamp)
{
}

AbstractMachineGlobalData::AbstractMachineGlobalData(const Parameters &parameters)
    : parameters_(parameters), start_time_(Clock::now())
{
    install_sigint_handler();
}

// Members go in reverse order: running records (tasks and their dynamic
// data) before the current tasks, the manager, the waiting records and the
// time-stamp records the dynamic data point into.
AbstractMachineGlobalData::~AbstractMachineGlobalData() = default;

// Virtual, and called from run rather than from the constructor, where the call would not yet
// reach a subclass's override. The same holds for new_time_stamp_data.
std::unique_ptr<AbstractMachineTaskManager> AbstractMachineGlobalData::create_task_manager()
{
    return std::make_unique<BfsMachineTaskManager>(*this);
}

std::unique_ptr<AbstractMachineGlobalData::AbstractTimeStampData> AbstractMachineGlobalData::new_time_stamp_data()
{
    return std::make_unique<AbstractTimeStampData>(*this);
}

// May be called by several workers, with or without the mutex, since it touches only stderr and
// two atomics. status_ is stored before stop_, so a thread that sees the stop also sees status 1.
void AbstractMachineGlobalData::report_internal_error(const char *what) noexcept
{
    std::fprintf(stderr, "\nInternal error:\n===============\n%s\n\n", what);
    std::fflush(stderr);
    status_ = 1;
    stop_ = true;
}

// Sets up the manager and the first records, lets the workers search, then folds what is left. A
// failed setup skips both the workers and the final advances, but the Gantt files are still
// written if asked for.
int AbstractMachineGlobalData::run()
{
    const bool started = run_guarded([&] {
        task_manager_ = create_task_manager();
        // The clock stands at -1, and an advance merges record T into record T + 1, so both -1 and
        // 0 must exist before the first one.
        time_stamp_datas_[-1] = new_time_stamp_data();
        time_stamp_datas_[0] = new_time_stamp_data();
        // The first advance, to 0: the tasks added before run enter the
        // manager and the first batch is chosen. No callback for it.
        advance_clock(true, false, false);
    });
    if (started) {
        const long long threads = parameters_.number_of_threads;
        // A single worker runs directly on the caller's thread, without opening an OpenMP region.
        if (threads == 1) {
            start_new_thread(0);
        } else if (threads > 1) {
            // The runtime's default team, but no more threads than slots:
            // a thread without a slot would only wait at the region's end.
            // With fewer threads than slots the extra slots run after the
            // search has ended and return at once.
            const int team = static_cast<int>(std::min<long long>(threads, omp_get_max_threads()));
#pragma omp parallel for num_threads(team) schedule(static)
            // The static schedule deals out contiguous blocks: with 4 slots and a team of 2, one
            // thread gets slots 0 and 1, the other 2 and 3. Slots 0 and 2 do the searching; 1 and
            // 3 come after it.
            for (long long slot = 0; slot < threads; ++slot) start_new_thread(slot);
        }
        final_advances();
    }
    // Outside run_guarded, so an exception from the writing reaches the caller of run instead of
    // becoming an internal error.
    if (gantt_enabled()) write_gantt_chart_output();
    return status_;
}

// Validates the task, gives it an id and a node in the search tree, and files it as waiting. The
// whole body holds the mutex, because running tasks may add children from several threads at once.
void AbstractMachineGlobalData::add_task(const AbstractTask *father, std::unique_ptr<AbstractTask> &&task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!task) throw std::invalid_argument("Input task must not be 'nullptr'.");
    // This answer is only checked, not stored: take_next_task asks again at the start, and that
    // later value fixes the target. With one thread an offset below 1 is still refused here,
    // although the start then uses 1 without asking.
    const long long k = task->get_targeted_time_stamp();
    if (k < 1) {
        // The task has no node yet: name it by the string id it would get.
        const std::string name =
            father && father->get_node()
                ? father->get_node()->get_string_id() + "_" + std::to_string(father->get_node()->number_of_children)
                : std::to_string(next_task_id_);
        throw std::invalid_argument(
            "A task can only target time stamps greater or equal to its starting time stamp + 1. Added task " + name +
            " targets its starting time stamp + " + std::to_string(k) + ".");
    }
    const long long id = next_task_id_++;
    auto node = std::make_shared<AbstractTask::TaskNode>();
    node->id = id;
    if (father && father->get_node()) {
        node->father = father->get_node();
        node->depth = node->father->depth + 1;
        // The count is read before it is raised, so children are numbered from 0 in the order they
        // are added.
        node->child_number = node->father->number_of_children;
        ++node->father->number_of_children;
    }
    task->task_node_ = node;

    // A child may not start before its father's results are visible. If the father started in
    // stamp 3 and targets 5, the child waits for stamp 5; a task without a father can start in
    // stamp 0.
    long long startTimeStamp = 0;
    if (father) {
        auto running =
            father->get_node() ? running_task_datas_.find(father->get_node()->id) : running_task_datas_.end();
        // Also reached for a father without a node, which is mapped to end() above. The running
        // record is needed for the father's target and position.
        if (running == running_task_datas_.end()) {
            throw std::invalid_argument("The father of a task must be a currently running task. Task '" +
                                        task->get_string_id() + "', id: '" + std::to_string(id) + "'. Father: '" +
                                        father->get_string_id() + "' id '" + id_text(*father) + "'.");
        }
        startTimeStamp = running->second->targeted_time_stamp;
        node->father_position = running->second->position;
    }
    check_task_priority(*task);

    auto waiting = std::make_unique<NotYetAvailableTaskData>();
    waiting->time_stamp = startTimeStamp;
    waiting->number_of_unfinished_predecessors = task->get_number_of_unfinished_predecessors();
    // Tested before the move below, so on this throw the caller's pointer still owns the task.
    if (not_yet_available_tasks_.count(id))
        throw std::logic_error("'not_yet_available_tasks_' already contains id '" + std::to_string(id) + ".");
    waiting->task = std::move(task);
    not_yet_available_tasks_.emplace(id, std::move(waiting));
    // No worker is woken: a waiting task starts only after an advance.
}

// Waits until the current stamp has a chosen task, then turns it into a running one: target fixed,
// records created, counters raised. The mutex is held from the choice to the return, except while
// waiting, so positions follow the order in which tasks are taken from the vector.
AbstractTask *AbstractMachineGlobalData::take_next_task(long long thread_id)
{
    // Taken before the lock, so task_start_time_ also includes the time spent waiting for the
    // mutex and for other workers to move the clock.
    const Clock::time_point t0 = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Rechecked after each wake-up, which also covers spurious ones. Chosen tasks may still be
        // in the vector when a stop or finishing_ sends the worker away; they are not started.
        if (needs_to_end() || finishing_ || have_all_tasks_terminated()) {
            // Unlocked before the notification, so the woken worker does not run straight into a
            // mutex still held here.
            lock.unlock();
            // Each leaving worker wakes one more, so all leave in a chain.
            condition_variable_.notify_one();
            return nullptr;
        }
        if (!current_time_stamp_tasks_.empty()) break;
        // With nothing chosen and nothing running, no finish will ever move
        // the clock: the remaining tasks wait for predecessors that were
        // never handed to the machine, or the manager holds tasks it does
        // not give. Waiting would hang every worker.
        if (number_of_running_tasks_ == 0) {
            throw std::logic_error("The task machine cannot go on: no task is running or chosen in time stamp " +
                                   std::to_string(current_time_stamp_) + ", but " +
                                   std::to_string(get_number_of_remaining_tasks()) +
                                   " tasks remain (waiting for predecessors or in the task manager).");
        }
        condition_variable_.wait(lock);
    }

    // A reference into the vector: it is valid only until pop_back below. The checks and task
    // hooks run while the task is still in the vector, and ownership moves only after them.
    std::unique_ptr<AbstractTask> &last = current_time_stamp_tasks_.back();
    if (!last) throw std::logic_error("Get 'nullptr' from current_time_stamp_tasks_.");
    if (!last->get_node()) throw std::logic_error("Get 'nullptr' from task->get_node().");
    const long long id = last->get_node()->id;
    if (running_task_datas_.count(id))
        throw std::logic_error("'running_task_datas_' already contains id '" + std::to_string(id) + ".");
    const long long T = current_time_stamp_;
    const long long k = parameters_.number_of_threads == 1 ? 1 : last->get_targeted_time_stamp();
    if (k < 1) {
        throw std::invalid_argument(
            "A task can only target time stamps greater or equal to its starting time stamp + 1. Started task '" +
            last->get_string_id() + "' targets its starting time stamp + " + std::to_string(k) + ".");
    }

    auto record = std::make_unique<RunningTaskData>();
    record->time_stamp = T;
    record->targeted_time_stamp = T + k;
    // The counter is raised further down, so the first task has position 0. One Gantt row is
    // appended per start under the same lock, which keeps the row's index equal to this position.
    record->position = number_of_started_tasks_;
    record->thread_id = thread_id;
    record->dynamic_data = last->new_dynamic_data();
    if (!record->dynamic_data) throw std::logic_error("Get 'nullptr' from task->new_dynamic_data().");
    // The pointer survives the insertions below: the map holds unique_ptrs, so a rehash moves the
    // pointers but not the records.
    record->dynamic_data->time_stamp_data = &get_time_stamp_data(T);
    // The stamps in between are needed too, because the clock passes through them one by one. For
    // T = 4 and k = 3, records 5, 6 and 7 are created unless another task has already done so.
    for (long long s = T + 1; s <= T + k; ++s)
        if (!time_stamp_datas_.count(s)) time_stamp_datas_[s] = new_time_stamp_data();
    if (gantt_enabled()) {
        GanttTask row;
        row.task = last->get_string_id();
        row.position = record->position;
        row.thread_id = thread_id;
        row.time_stamp = T;
        row.node_id = last->get_node()->get_string_id();
        if (last->get_node()->father) row.father_node_id = last->get_node()->father->get_string_id();
        gantt_tasks_.push_back(std::move(row));
    }
    // The raw pointer is saved before ownership moves to the running record, which keeps the task
    // alive until it finishes.
    AbstractTask *task = last.get();
    record->task = std::move(last);
    current_time_stamp_tasks_.pop_back();
    RunningTaskData &running = *running_task_datas_.emplace(id, std::move(record)).first->second;

    AbstractTimeStampData &startRecord = get_time_stamp_data(T);
    ++startRecord.number_of_running_started_tasks;
    ++startRecord.number_of_started_tasks;
    // This count on the target's record is what holds the clock back: a task started in 4 and
    // targeting 7 keeps it from reaching 7.
    ++get_time_stamp_data(running.targeted_time_stamp).number_of_running_targeting_tasks;
    ++number_of_started_tasks_;
    ++number_of_running_tasks_;
    // Read last, so that the bookkeeping above counts as start overhead and not as the task's own
    // time.
    running.start_time = Clock::now();
    if (gantt_enabled()) gantt_tasks_[running.position].start_time = seconds_between(start_time_, running.start_time);
    task_start_time_ += seconds_between(t0, running.start_time);
    return task;
}

// Each step has its own guard, so a failing task body still gets its finish. The failure has set
// stop_, and the next take_next_task then returns null.
void AbstractMachineGlobalData::start_new_thread(long long thread_id) noexcept
{
    for (;;) {
        AbstractTask *task = nullptr;
        if (!run_guarded([&] { task = take_next_task(thread_id); })) {
            // The machine has stopped: wake every waiting worker to leave.
            condition_variable_.notify_all();
            return;
        }
        if (!task) return;
        run_guarded([&] { task->run(); });
        // The task is finished as usual also after a failure: its successors
        // are released and what it published before stays.
        run_guarded([&] { finish_targeted_time_stamp(*task, -1); });
    }
}

// The lock protects only the lookup in a map that other workers change. The returned reference is
// used without it and stays valid while the task is running.
TaskDynamicData &AbstractMachineGlobalData::get_task_dynamic_data(const AbstractTask &task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return *get_running_task_data(task).dynamic_data;
}

long long AbstractMachineGlobalData::get_task_position(const AbstractTask &task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return get_running_task_data(task).position;
}

long long AbstractMachineGlobalData::get_task_thread_id(const AbstractTask &task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return get_running_task_data(task).thread_id;
}

// Takes no lock itself: the callers hold the mutex, and locking a std::mutex twice on one thread
// is undefined behaviour.
AbstractMachineGlobalData::RunningTaskData &AbstractMachineGlobalData::get_running_task_data(
    const AbstractTask &task) const
{
    auto it = task.get_node() ? running_task_datas_.find(task.get_node()->id) : running_task_datas_.end();
    if (it == running_task_datas_.end()) {
        throw std::invalid_argument("'get_running_task_data' called for task with id '" + id_text(task) +
                                    "' and string id '" + task.get_string_id() + "' which is not running.");
    }
    return *it->second;
}

AbstractMachineGlobalData::NotYetAvailableTaskData &AbstractMachineGlobalData::get_not_yet_available_task_data(
    const AbstractTask &task) const
{
    auto it = task.get_node() ? not_yet_available_tasks_.find(task.get_node()->id) : not_yet_available_tasks_.end();
    if (it == not_yet_available_tasks_.end()) {
        throw std::invalid_argument("'get_not_yet_available_task_data' called for task with id '" + id_text(task) +
                                    "' and string id '" + task.get_string_id() + "' which is not waiting.");
    }
    return *it->second;
}

// Looks up with find, never with operator[], which would insert an empty entry.
// have_all_tasks_terminated reads the mere presence of an entry for T + 1 as work left to fold.
AbstractMachineGlobalData::AbstractTimeStampData &AbstractMachineGlobalData::get_time_stamp_data(
    long long time_stamp) const
{
    auto it = time_stamp_datas_.find(time_stamp);
    if (it == time_stamp_datas_.end()) {
        throw std::out_of_range("'get_time_stamp_data' called for time stamp '" + std::to_string(time_stamp) +
                                "' but doesn't contain it.");
    }
    return *it->second;
}

AbstractMachineGlobalData::AbstractTimeStampData &AbstractMachineGlobalData::get_current_time_stamp_data() const
{
    return get_time_stamp_data(current_time_stamp_);
}

AbstractMachineGlobalData::AbstractTimeStampData &AbstractMachineGlobalData::get_next_time_stamp_data() const
{
    return get_time_stamp_data(current_time_stamp_ + 1);
}

// Reads only atomics, so task bodies can poll it without the mutex. finishing_ is left out on
// purpose: it stops new starts but must not cut running tasks short.
bool AbstractMachineGlobalData::needs_to_end() const { return stop_ || sigint_flag() == 1; }

bool AbstractMachineGlobalData::terminated_by_sigint() const { return sigint_flag() != 0; }

double AbstractMachineGlobalData::get_elapsed_time() const { return seconds_between(start_time_, Clock::now()); }

double AbstractMachineGlobalData::get_total_time() const { return get_elapsed_time(); }

long long AbstractMachineGlobalData::get_number_of_remaining_tasks() const
{
    // The manager is created by run, so before that it counts as holding nothing.
    const long long managed = task_manager_ ? task_manager_->get_number_of_tasks() : 0;
    return static_cast<long long>(not_yet_available_tasks_.size()) + managed +
           static_cast<long long>(current_time_stamp_tasks_.size()) + number_of_running_tasks_;
}

// A record for T + 1 means results not yet folded in. If the last task started in 4 and targeted
// 6, this stays false after its finish until the clock has reached 6.
bool AbstractMachineGlobalData::have_all_tasks_terminated() const
{
    const long long managed = task_manager_ ? task_manager_->get_number_of_tasks() : 0;
    return not_yet_available_tasks_.empty() && managed == 0 && current_time_stamp_tasks_.empty() &&
           number_of_running_tasks_ == 0 && !time_stamp_datas_.count(current_time_stamp_ + 1);
}

}  // namespace treesearch
