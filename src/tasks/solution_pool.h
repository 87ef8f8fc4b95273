// A small ordered pool of the best solutions known in one time stamp.
//
// Every time-stamp record of the machine holds one. Tasks read the pool of
// the stamp they started in and publish into the pool of their target; the
// clock advance offers each pool's solutions to the next one. The bounded
// insertion keeps the up to `capacity` best distinct solutions whatever the
// order they were offered in, which is what makes publications of tasks that
// finish in any order merge to the same pool.
//
// No lock: pools that can still change are written only under the machine's
// lock; a task reads the pool of its starting time stamp, which is frozen.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

namespace treesearch {

class AbstractMachineGlobalData;

class AbstractSolution {
public:
    virtual ~AbstractSolution() = default;
    // True when this solution is strictly better than `other`. Must be a
    // strict weak order; the pool keeps one of two equivalent solutions.
    virtual bool operator<(const AbstractSolution &other) const = 0;
};

// Orders shared solutions by their own operator<, best first.
struct SolutionPoolComparator {
    virtual bool operator()(const std::shared_ptr<AbstractSolution> &a,
                            const std::shared_ptr<AbstractSolution> &b) const
    {
        return *a < *b;
    }
};

class SolutionPool {
public:
    using Solutions = std::set<std::shared_ptr<AbstractSolution>, SolutionPoolComparator>;

    SolutionPool(AbstractMachineGlobalData &machine, long long capacity);
    virtual ~SolutionPool() = default;

    // The best solution, or an empty pointer when the pool is empty.
    std::shared_ptr<AbstractSolution> get_best_solution() const;
    // Bounded insertion: an empty pointer is ignored; a full pool takes only
    // a solution strictly better than its worst, which then leaves; a
    // solution equivalent to one already held changes nothing.
    void add_solution(const std::shared_ptr<AbstractSolution> &solution);

    const Solutions &get_solutions() const { return solutions_; }
    long long size() const { return static_cast<long long>(solutions_.size()); }
    long long get_capacity() const { return capacity_; }
    AbstractMachineGlobalData &get_machine() const { return *machine_; }

private:
    AbstractMachineGlobalData *machine_;
    long long capacity_;
    SolutionPoolComparator comparator_;
    Solutions solutions_;
};

}  // namespace treesearch
