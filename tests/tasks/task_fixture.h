// Small tasks and a recording machine for the task-engine tests.
#pragma once

#include <omp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tasks/machine.h"

namespace tasktest {

using treesearch::AbstractMachineGlobalData;
using treesearch::AbstractSolution;
using treesearch::AbstractTask;

using Parameters = AbstractMachineGlobalData::Parameters;
using Record = AbstractMachineGlobalData::AbstractTimeStampData;

inline Parameters threads(long long n, long long per_stamp = 8)
{
    Parameters p;
    p.number_of_threads = n;
    p.number_of_tasks_per_time_stamp = per_stamp;
    return p;
}

// Larger value is better; equal values by the smaller tag.
class ValueSolution : public AbstractSolution {
public:
    explicit ValueSolution(long long value, long long tag = 0) : value(value), tag(tag) {}
    bool operator<(const AbstractSolution &other) const override
    {
        const auto &o = static_cast<const ValueSolution &>(other);
        return value != o.value ? value > o.value : tag < o.tag;
    }
    long long value;
    long long tag;
};

inline std::shared_ptr<ValueSolution> solution(long long value, long long tag = 0)
{
    return std::make_shared<ValueSolution>(value, tag);
}

inline long long value_of(const std::shared_ptr<AbstractSolution> &s)
{
    return s ? static_cast<const ValueSolution &>(*s).value : -1;
}

inline std::vector<long long> pool_values(const treesearch::SolutionPool &pool)
{
    std::vector<long long> values;
    for (const auto &s : pool.get_solutions()) values.push_back(value_of(s));
    return values;
}

// A task node as add_task makes it: a root for an empty father, else the
// father's next child.
inline std::shared_ptr<AbstractTask::TaskNode> make_node(long long id,
                                                         const std::shared_ptr<AbstractTask::TaskNode> &father = {})
{
    auto n = std::make_shared<AbstractTask::TaskNode>();
    n->id = id;
    if (father) {
        n->father = father;
        n->depth = father->depth + 1;
        n->child_number = father->number_of_children++;
    }
    return n;
}

// A task with a fixed target offset and priority whose body is a function.
class ScriptedTask : public AbstractTask {
public:
    using Body = std::function<void(ScriptedTask &)>;
    ScriptedTask(AbstractMachineGlobalData &machine, long long target, Body body = {},
                 std::vector<double> priority = {})
        : AbstractTask(machine), target_(target), body_(std::move(body)), priority_(std::move(priority))
    {
    }
    long long get_targeted_time_stamp() override { return target_; }
    std::vector<double> get_priority() const override { return priority_; }
    void run() override
    {
        if (body_) body_(*this);
    }
    // Publishes a solution into the task's current target.
    void publish(long long value, long long tag = 0)
    {
        get_machine().update_next_targeted_time_stamp_data(
            *this, [&](Record &r) { r.solution_pool->add_solution(solution(value, tag)); });
    }

    long long target_;

private:
    Body body_;
    std::vector<double> priority_;
};

inline std::unique_ptr<ScriptedTask> task(AbstractMachineGlobalData &m, long long target, ScriptedTask::Body body = {},
                                          std::vector<double> priority = {})
{
    return std::make_unique<ScriptedTask>(m, target, std::move(body), std::move(priority));
}

// Sets the OpenMP team size for the life of the guard: tests in which one
// task waits for another's progress need two threads really running.
class OmpThreads {
public:
    explicit OmpThreads(int n) : saved_(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~OmpThreads() { omp_set_num_threads(saved_); }
    OmpThreads(const OmpThreads &) = delete;
    OmpThreads &operator=(const OmpThreads &) = delete;

private:
    int saved_;
};

// Records, at each callback, the new time stamp and the string ids of the
// tasks chosen for it (in start order); lets tests reach the engine's state.
class RecordingMachine : public AbstractMachineGlobalData {
public:
    using AbstractMachineGlobalData::AbstractMachineGlobalData;

    void time_stamp_change_callback() override
    {
        callbacks.push_back(current_time_stamp_);
        reached = current_time_stamp_;
        std::vector<std::string> ids;
        for (auto it = current_time_stamp_tasks_.rbegin(); it != current_time_stamp_tasks_.rend(); ++it)
            ids.push_back((*it)->get_string_id());
        chosen.push_back(ids);
        if (on_callback) on_callback(*this);
    }

    bool has_record(long long time_stamp) const { return time_stamp_datas_.count(time_stamp) != 0; }
    void stop() { stop_ = true; }

    // Waits (from a task) until a callback has been made for `time_stamp`;
    // false when that takes unreasonably long.
    bool wait_for_stamp(long long time_stamp) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (reached.load() < time_stamp) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    std::atomic<long long> reached{-1};
    std::vector<long long> callbacks;
    std::vector<std::vector<std::string>> chosen;
    std::function<void(RecordingMachine &)> on_callback;
};

// A search that is stopped at stamp 1 while a task that targets 3 still
// runs. The task that targets 1 calls `first` (which may stop the machine),
// publishes 5 and adds two children; the one that targets 3 starts first
// (so the other is left for the second worker), waits until the clock has
// reached 1 and then publishes 9. The run needs two OpenMP threads.
struct StoppedSearch {
    std::atomic<int> children{0};
    bool reached = false;

    void add_to(RecordingMachine &m, std::function<void()> first)
    {
        m.add_task(nullptr, task(m, 1,
                                 [this, &m, first](ScriptedTask &self) {
                                     first();
                                     self.publish(5);
                                     for (int i = 0; i < 2; ++i)
                                         self.add_task(task(m, 1, [this](ScriptedTask &) { ++children; }));
                                 },
                                 {1.0}));
        m.add_task(nullptr, task(m, 3,
                                 [this, &m](ScriptedTask &self) {
                                     reached = m.wait_for_stamp(1);
                                     self.publish(9);
                                 },
                                 {0.0}));
    }
};

}  // namespace tasktest
