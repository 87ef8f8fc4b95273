// The heuristic-task rows (bnb/heur_tasks.h).
#include "bnb/heur_tasks.h"

#include <array>
#include <cstring>

namespace vorano {

namespace {

// No heuristic task is built yet. Rows go here in the order node
// processing makes them (a plain array once there is one).
constexpr std::array<HeuristicTaskRow, 0> kHeuristicTasks{};

}  // namespace

std::span<const HeuristicTaskRow> heuristic_task_rows() { return kHeuristicTasks; }

const HeuristicTaskRow *find_heuristic_task(const char *name)
{
    if (name == nullptr) return nullptr;
    for (const HeuristicTaskRow &row : kHeuristicTasks)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

bool heuristic_switch_on(const HeuristicSwitch &option, int32_t value)
{
    return option.bit_mask ? (value & option.on_value) != 0 : value == option.on_value;
}

}  // namespace vorano
