#include "tasks/solution_pool.h"

namespace treesearch {

SolutionPool::SolutionPool(AbstractMachineGlobalData &machine, long long capacity)
    : machine_(&machine), capacity_(capacity), solutions_(comparator_)
{
}

std::shared_ptr<AbstractSolution> SolutionPool::get_best_solution() const
{
    if (solutions_.empty()) return {};
    return *solutions_.begin();
}

void SolutionPool::add_solution(const std::shared_ptr<AbstractSolution> &solution)
{
    if (!solution) return;
    if (size() >= capacity_) {
        // A solution no better than the worst of a full pool stays out, also
        // when it is equivalent to it: the pool never grows past capacity.
        if (solutions_.empty() || !(*solution < **solutions_.rbegin())) return;
    }
    solutions_.insert(solution);
    while (size() > capacity_) solutions_.erase(std::prev(solutions_.end()));
}

}  // namespace treesearch
