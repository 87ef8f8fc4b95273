// A synthetic workload for the task machine: an exact 0-1 knapsack branch
// and bound written as tasks, with the task shapes the real searches use.
//
// Items are sorted by value per weight. A node task fixes the items before
// its level; it reads the incumbent of the time stamp it started in, prunes
// on the fractional (Dantzig) bound, publishes the greedy completion as a
// solution, and branches on the item at its level (take it when it fits,
// leave it) into two child tasks. Node tasks target 1 to 3 stamps ahead by a
// hash of their path; every fifth level postpones its target by two after
// publishing its greedy solution; every node at level 3 adds a check task
// that has its children as predecessors and verifies, from the record of the
// stamp it starts in, that all of them have finished and published.
//
// With `trace` set, the machine's callback writes one line per time stamp.
// The incumbent each node started from goes to its Gantt row (extra info).
// Everything in both is independent of timing. `work` spins that many rounds per node (for the benchmark);
// `jitter` adds a random spin per task, so runs meet different timings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tasks/machine.h"

namespace knapsack {

using treesearch::AbstractMachineGlobalData;
using treesearch::AbstractSolution;
using treesearch::AbstractTask;

struct Instance {
    std::vector<long long> weight;  // sorted by value per weight, best first
    std::vector<long long> value;
    long long capacity = 0;
    int size() const { return static_cast<int>(weight.size()); }
};

// n items with weights 10..59 and values of weight + 10 (strongly
// correlated: the bound prunes slowly), capacity half the total weight.
inline Instance make_instance(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::pair<long long, long long>> items;
    long long total = 0;
    for (int i = 0; i < n; ++i) {
        const long long w = 10 + static_cast<long long>(rng() % 50);
        items.emplace_back(w, w + 10);
        total += w;
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return a.second * b.first > b.second * a.first; });
    Instance inst;
    for (const auto &item : items) {
        inst.weight.push_back(item.first);
        inst.value.push_back(item.second);
    }
    inst.capacity = total / 2;
    return inst;
}

// The optimum by dynamic programming over the capacity: the independent truth.
inline long long optimum_by_dp(const Instance &inst)
{
    std::vector<long long> best(static_cast<size_t>(inst.capacity) + 1, 0);
    for (int i = 0; i < inst.size(); ++i)
        for (long long c = inst.capacity; c >= inst.weight[i]; --c)
            best[c] = std::max(best[c], best[c - inst.weight[i]] + inst.value[i]);
    return best[inst.capacity];
}

struct Settings {
    long long threads = 2;
    long long tasks_per_time_stamp = 8;
    bool trace = true;
    long long work = 0;
    bool jitter = false;
    std::string gantt_prefix;
};

class Solution : public AbstractSolution {
public:
    Solution(long long value, uint64_t mask) : value(value), mask(mask) {}
    // Larger value first; equal values by the smaller item mask.
    bool operator<(const AbstractSolution &other) const override
    {
        const auto &o = static_cast<const Solution &>(other);
        return value != o.value ? value > o.value : mask < o.mask;
    }
    long long value;
    uint64_t mask;
};

inline long long spin(long long rounds)
{
    volatile long long sink = 0;
    for (long long r = 0; r < rounds; ++r) sink = sink + r * r;
    return sink;
}

class Machine : public AbstractMachineGlobalData {
public:
    struct Record : AbstractTimeStampData {
        using AbstractTimeStampData::AbstractTimeStampData;
        std::map<std::string, long long> arrivals;  // check key -> children whose results are visible
        long long checks = 0;                       // check tasks that ran
        long long check_failures = 0;               // predecessors not visible to a check
        long long postponements = 0;
    };

    Machine(const Instance &inst, const Settings &settings)
        : AbstractMachineGlobalData(parameters_for(settings)), instance(inst), settings(settings)
    {
    }

    std::unique_ptr<AbstractTimeStampData> new_time_stamp_data() override { return std::make_unique<Record>(*this); }

    void merge_time_stamp_datas() override
    {
        auto &cur = static_cast<Record &>(get_current_time_stamp_data());
        auto &next = static_cast<Record &>(get_next_time_stamp_data());
        for (const auto &[key, count] : cur.arrivals) next.arrivals[key] += count;
        next.checks += cur.checks;
        next.check_failures += cur.check_failures;
        next.postponements += cur.postponements;
    }

    void time_stamp_change_callback() override
    {
        if (!settings.trace) return;
        const auto &cur = static_cast<const Record &>(get_current_time_stamp_data());
        std::ostringstream line;
        line << "T=" << current_time_stamp_ << " chosen=";
        for (auto it = current_time_stamp_tasks_.rbegin(); it != current_time_stamp_tasks_.rend(); ++it)
            line << (*it)->get_string_id() << ',';
        line << " manager=" << task_manager_->get_number_of_tasks() << " pool=";
        for (const auto &s : cur.solution_pool->get_solutions()) line << static_cast<const Solution &>(*s).value << ',';
        line << " created=" << cur.number_of_created_nodes << " processed=" << cur.number_of_processed_nodes
             << " amount=" << cur.summed_amount << " max=" << cur.max_merged_count
             << " arrivals=" << cur.arrivals.size() << " checks=" << cur.checks << '/' << cur.check_failures
             << " postponed=" << cur.postponements;
        trace.push_back(line.str());
    }

    static Parameters parameters_for(const Settings &settings)
    {
        Parameters p;
        p.number_of_threads = settings.threads;
        p.number_of_tasks_per_time_stamp = settings.tasks_per_time_stamp;
        p.gantt_chart_output_prefix = settings.gantt_prefix;
        return p;
    }

    const Record &final_record() const { return static_cast<const Record &>(get_current_time_stamp_data()); }

    const Instance &instance;
    Settings settings;
    std::vector<std::string> trace;
};

inline long long incumbent_of(const Machine::Record &record)
{
    const auto best = record.solution_pool->get_best_solution();
    return best ? static_cast<const Solution &>(*best).value : 0;
}

class CheckTask : public AbstractTask {
public:
    explicit CheckTask(Machine &machine) : AbstractTask(machine) {}
    long long get_targeted_time_stamp() override { return 1; }
    void run() override
    {
        auto &m = static_cast<Machine &>(get_machine());
        const auto &start = static_cast<const Machine::Record &>(*m.get_task_dynamic_data(*this).time_stamp_data);
        const auto arrived = start.arrivals.find(key);
        const long long missing = predecessors - (arrived == start.arrivals.end() ? 0 : arrived->second);
        m.update_next_targeted_time_stamp_data(*this, [&](AbstractMachineGlobalData::AbstractTimeStampData &r) {
            auto &record = static_cast<Machine::Record &>(r);
            ++record.checks;
            record.check_failures += missing;
        });
    }
    std::string key;             // the string id of the node whose children it checks
    long long predecessors = 0;  // how many children
};

class NodeTask : public AbstractTask {
public:
    struct Data : treesearch::TaskDynamicData {
        long long incumbent = -1;  // the incumbent of the starting stamp
    };

    NodeTask(Machine &machine, int level, long long weight, long long value, uint64_t mask)
        : AbstractTask(machine), level_(level), weight_(weight), value_(value), mask_(mask)
    {
        bound_ = fractional_bound();
    }

    std::unique_ptr<treesearch::TaskDynamicData> new_dynamic_data() override { return std::make_unique<Data>(); }
    std::vector<double> get_priority() const override { return {-bound_}; }
    std::string get_extra_info(const treesearch::TaskDynamicData &data) const override
    {
        return "{\"incumbent\":" + std::to_string(static_cast<const Data &>(data).incumbent) + "}";
    }
    long long get_targeted_time_stamp() override
    {
        const uint64_t h = (mask_ * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(level_);
        return 1 + static_cast<long long>((h >> 29) % 3);
    }

    void run() override
    {
        auto &m = static_cast<Machine &>(get_machine());
        const Instance &inst = m.instance;
        auto &data = static_cast<Data &>(m.get_task_dynamic_data(*this));
        const long long incumbent = incumbent_of(static_cast<const Machine::Record &>(*data.time_stamp_data));
        data.incumbent = incumbent;
        if (m.settings.jitter) spin(static_cast<long long>(std::random_device{}() % 20000));
        spin(m.settings.work);

        const bool prune = static_cast<long long>(bound_) <= incumbent && level_ > 0;
        const bool leaf = level_ == inst.size();
        std::shared_ptr<Solution> greedy;
        if (!prune) greedy = greedy_completion();
        if (!prune && !leaf && level_ % 5 == 2) {
            // Part of the results go to the first target, the rest later.
            publish(m, greedy, 0, true);
            greedy.reset();
            m.change_targeted_time_stamp(*this, 2);
        }
        long long created = 0;
        if (!prune && !leaf) created = branch(m);
        publish(m, greedy, created, false);
    }

private:
    double fractional_bound() const
    {
        const Instance &inst = static_cast<Machine &>(get_machine()).instance;
        double bound = static_cast<double>(value_);
        long long room = inst.capacity - weight_;
        for (int i = level_; i < inst.size() && room > 0; ++i) {
            if (inst.weight[i] <= room) {
                room -= inst.weight[i];
                bound += static_cast<double>(inst.value[i]);
            } else {
                bound += static_cast<double>(inst.value[i]) * static_cast<double>(room) / inst.weight[i];
                room = 0;
            }
        }
        return bound;
    }

    std::shared_ptr<Solution> greedy_completion() const
    {
        const Instance &inst = static_cast<Machine &>(get_machine()).instance;
        long long weight = weight_, value = value_;
        uint64_t mask = mask_;
        for (int i = level_; i < inst.size(); ++i) {
            if (weight + inst.weight[i] <= inst.capacity) {
                weight += inst.weight[i];
                value += inst.value[i];
                mask |= uint64_t{1} << i;
            }
        }
        return std::make_shared<Solution>(value, mask);
    }

    long long branch(Machine &m)
    {
        const Instance &inst = m.instance;
        std::vector<std::unique_ptr<NodeTask>> children;
        if (weight_ + inst.weight[level_] <= inst.capacity) {
            children.push_back(std::make_unique<NodeTask>(m, level_ + 1, weight_ + inst.weight[level_],
                                                          value_ + inst.value[level_], mask_ | uint64_t{1} << level_));
        }
        children.push_back(std::make_unique<NodeTask>(m, level_ + 1, weight_, value_, mask_));
        const long long created = static_cast<long long>(children.size());
        std::unique_ptr<CheckTask> check;
        if (level_ == 3) {
            check = std::make_unique<CheckTask>(m);
            check->key = get_string_id();
            check->predecessors = created;
            for (auto &child : children) {
                check->add_predecessor(*child);
                child->check_key_ = check->key;
            }
        }
        for (auto &child : children) add_task(std::move(child));
        if (check) add_task(std::move(check));
        return created;
    }

    void publish(Machine &m, const std::shared_ptr<Solution> &solution, long long created, bool partial)
    {
        m.update_next_targeted_time_stamp_data(*this, [&](AbstractMachineGlobalData::AbstractTimeStampData &r) {
            auto &record = static_cast<Machine::Record &>(r);
            record.solution_pool->add_solution(solution);
            if (partial) {
                ++record.postponements;
                return;
            }
            ++record.number_of_processed_nodes;
            record.number_of_created_nodes += created;
            record.summed_amount += static_cast<double>(value_);
            record.max_merged_count = std::max<long long>(record.max_merged_count, level_);
            if (!check_key_.empty()) ++record.arrivals[check_key_];
        });
    }

    std::string check_key_;  // set when a check task waits for this node
    int level_;
    long long weight_;
    long long value_;
    uint64_t mask_;
    double bound_ = 0.0;
};

// Builds the machine with the root node task and runs it.
struct Run {
    std::unique_ptr<Machine> machine;
    int status = -1;
};

inline Run run_search(const Instance &inst, const Settings &settings)
{
    Run r;
    r.machine = std::make_unique<Machine>(inst, settings);
    r.machine->add_task(nullptr, std::make_unique<NodeTask>(*r.machine, 0, 0, 0, 0));
    r.status = r.machine->run();
    return r;
}

}  // namespace knapsack
