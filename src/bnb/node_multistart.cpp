/*
 * Collects what each local solve of a node's multistart found and hands it to the node task in a
 * fixed order. `install` passes `this` as the user pointer, which is how the static `process`
 * finds its record. Each call of `process` builds its outcome on its own and takes the lock just
 * to append it. `deliver` then sorts the outcomes, moves the solutions into the task and empties
 * the list, so a second call adds nothing.
 */
#include "bnb/node_multistart.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include "bnb/machine_data.h"
#include "bnb/node_task_data.h"
#include "bnb/pms_tasks.h"
#include "bnb/solution.h"
#include "vorano.h"

namespace vorano {

NodeMultistartRecord::NodeMultistartRecord(MachineGlobalData &machine, NodeTaskDynamicData &dd, bool print)
    : machine_(machine), dd_(dd), print_(print)
{
}

void NodeMultistartRecord::install(VR_context *sub) { VR_set_ms_process_callback(sub, &process, this); }

int NodeMultistartRecord::process(VR_context *inst, const double *, const double *, void *user) noexcept
{
    auto &record = *static_cast<NodeMultistartRecord *>(user);
    try {
        // Judged from the solve's own instance, which no other thread
        // touches, against the read-only template.
        Outcome outcome;
        outcome.solve = multistart::solve_index_of(inst);
        auto solution = std::make_shared<Solution>(record.machine_.get_template(), inst, "MS");
        solution->vc = record.machine_.vc;
        // A point that is not feasible still leaves an outcome, with a null solution, so that its
        // row can be printed.
        if (solution->feasible) outcome.solution = std::move(solution);
        if (record.print_) outcome.row = relaxation_row(record.machine_, inst);
        {
            std::lock_guard<std::mutex> lock(record.dd_.hook_mutex);
            record.outcomes_.push_back(std::move(outcome));
        }
        // Asked after the outcome is stored, so a stop loses nothing of the solve that has just
        // ended.
        if (record.machine_.needs_to_end() || record.machine_.terminated_by_sigint()) return VR_RC_USER_TERMINATION;
        return 0;
    } catch (...) {
        try {
            std::lock_guard<std::mutex> lock(record.dd_.hook_mutex);
            // The first failure stands; a later one from another worker still returns the error
            // code.
            if (!record.dd_.hook_failure) record.dd_.hook_failure = std::current_exception();
        } catch (...) {
            // Without the lock the failure cannot be kept; the code says it.
        }
        return VR_RC_CALLBACK_ERR;
    }
}

void NodeMultistartRecord::deliver()
{
    // The multistart's workers have all returned: no lock is needed.
    std::stable_sort(outcomes_.begin(), outcomes_.end(),
                     [](const Outcome &a, const Outcome &b) { return a.solve < b.solve; });
    for (Outcome &outcome : outcomes_) {
        if (outcome.solution) dd_.solutions.push_back(std::move(outcome.solution));
        if (print_) print_relaxation_row(machine_, outcome.row);
    }
    outcomes_.clear();
}

}  // namespace vorano
