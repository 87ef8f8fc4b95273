/*
 * Ties a search task to its node, its restart and the record of its current run. A run gathers
 * statistics, solutions and lazy constraints in its own DynamicData without sharing them, and
 * merge_into then folds them into the targeted time stamp inside the machine's update function.
 * The sums are added anew on each call, so a run should be merged once.
 */
#include "bnb/task_base.h"

#include <limits>
#include <utility>

#include "bnb/cut.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/solution.h"
#include "core/context.h"

namespace vorano {

VoranoTask::DynamicData::DynamicData(VoranoTask &task) : task(&task), start_time(std::chrono::steady_clock::now())
{
    // The buffer is handed over before the log is opened, since a file stream may ignore one given
    // later.
    log.rdbuf()->pubsetbuf(log_buffer.data(), static_cast<std::streamsize>(log_buffer.size()));
}

VoranoTask::DynamicData::~DynamicData()
{
    solutions.clear();
    lazy_constraints.clear();
    // An exception leaving a destructor would terminate the program.
    try {
        if (log.is_open()) log.close();
    } catch (...) {
        // A log that cannot be flushed loses its tail, nothing else.
    }
}

void VoranoTask::DynamicData::update_from(VR_context *sub) { statistics += VoranoNlpStatistics(sub); }

void VoranoTask::DynamicData::merge_into(BnbTimeStampData &data) const
{
    data.statistics += statistics;
    for (const std::shared_ptr<Solution> &solution : solutions) data.solution_pool->add_solution(solution);
    for (const std::shared_ptr<const Cut> &cut : lazy_constraints) data.lazy_constraints.insert(cut);
    data.lazy_constraint_time += lazy_constraint_time;
}

double VoranoTask::DynamicData::get_best_solution_value() const
{
    const bool maximise = task->get_machine_data().vc->obj_goal != 0;
    double best = maximise ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (const std::shared_ptr<Solution> &solution : solutions) {
        const double value = solution->objective;
        // The strict comparison lets any finite first value replace the starting infinity:
        // minimising over 5, 3 and 4 gives 3.
        if (maximise ? value > best : value < best) best = value;
    }
    return best;
}

bool VoranoTask::DynamicData::has_improved_best_solution() const
{
    if (solutions.empty()) return false;
    // A missing time stamp counts as an empty pool, so any solution is then an improvement.
    const std::shared_ptr<treesearch::AbstractSolution> best =
        time_stamp_data != nullptr ? time_stamp_data->solution_pool->get_best_solution() : nullptr;
    if (!best) return true;
    for (const std::shared_ptr<Solution> &solution : solutions)
        if (*solution < *best) return true;
    return false;
}

void VoranoTask::mark_out_of_memory()
{
    get_machine().update_next_targeted_time_stamp_data(
        *this, [](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &record) {
            static_cast<BnbTimeStampData &>(record).out_of_memory = true;
        });
}

double VoranoTask::DynamicData::get_elapsed_time() const
{
    const auto elapsed = std::chrono::steady_clock::now() - start_time;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

VoranoTask::VoranoTask(treesearch::AbstractMachineGlobalData &machine, std::shared_ptr<treesearch::AbstractNode> node,
                       long long cutting_plane_round)
    : treesearch::AbstractTask(machine), node(std::move(node)), cutting_plane_round(cutting_plane_round)
{
    // A virtual call in a constructor does not reach derived overrides; the qualified name shows
    // that the info is a plain TaskInfo, as get_task_info's cast requires.
    task_info_ = VoranoTask::new_task_info();
}

VoranoTask::VoranoTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                       long long cutting_plane_round)
    : VoranoTask(father.get_machine(), std::move(node), cutting_plane_round)
{
    // Only the restart is inherited; the RENS and RINS marks start false whatever the father's
    // are.
    get_task_info().restart_id = father.get_task_info().restart_id;
}

VoranoTask::~VoranoTask() { node.reset(); }

std::unique_ptr<treesearch::TaskDynamicData> VoranoTask::new_dynamic_data()
{
    return std::make_unique<DynamicData>(*this);
}

std::unique_ptr<treesearch::AbstractTask::AbstractTaskInfo> VoranoTask::new_task_info()
{
    return std::make_unique<TaskInfo>();
}

// The result is null for an empty node and for one of another type.
NodeNLPBB *VoranoTask::get_node() const { return dynamic_cast<NodeNLPBB *>(node.get()); }

MachineGlobalData &VoranoTask::get_machine_data() const { return static_cast<MachineGlobalData &>(get_machine()); }

VoranoTask::DynamicData &VoranoTask::get_dynamic_data() const
{
    // The cast is unchecked and relies on new_dynamic_data having made the record.
    return static_cast<DynamicData &>(get_machine().get_task_dynamic_data(*this));
}

}  // namespace vorano
