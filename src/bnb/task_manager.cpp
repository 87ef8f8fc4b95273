#include "bnb/task_manager.h"

#include <utility>

#include "bnb/machine_data.h"
#include "bnb/task_base.h"

namespace vorano {

namespace {

// The interval, in requests, between two tasks of one slot.
constexpr long long kSlotInterval = 512;

const VoranoTask::TaskInfo *info_of(const treesearch::AbstractTask &task)
{
    return dynamic_cast<const VoranoTask::TaskInfo *>(task.get_task_info());
}

// A waiting task of a slot, when its interval has passed or nothing queues.
std::unique_ptr<treesearch::AbstractTask> take_slot(std::unique_ptr<treesearch::AbstractTask> &slot,
                                                    long long &last_pop, long long pop_count, bool queue_empty)
{
    if (!slot || !(pop_count > last_pop + kSlotInterval || queue_empty)) return {};
    last_pop = pop_count;
    return std::move(slot);
}

// Whether node a was made after node b, alike in every run: by the start
// position of the father, then, of one father, by the child number; tasks
// added without a father (before the search) by id.
bool made_later(const treesearch::AbstractTask::TaskNode &a, const treesearch::AbstractTask::TaskNode &b)
{
    if (a.father_position != b.father_position) return a.father_position > b.father_position;
    if (a.father_position >= 0) return a.child_number > b.child_number;
    return a.id > b.id;
}

// Puts `task` into a single slot: the newer of the two (the one made
// later) stays, the other is destroyed unrun. Tasks that became available
// in one time stamp are handed in in no particular order, so the order of
// the calls cannot tell which is newer.
void fill_slot(std::unique_ptr<treesearch::AbstractTask> &slot, std::unique_ptr<treesearch::AbstractTask> &&task)
{
    const auto &waiting = slot ? slot->get_node() : nullptr;
    const auto &coming = task->get_node();
    if (waiting && coming && made_later(*waiting, *coming)) {
        task.reset();  // the waiting one is newer
        return;
    }
    slot = std::move(task);
}

}  // namespace

MachineTaskManager::MachineTaskManager(MachineGlobalData &machine)
    : treesearch::AbstractMachineTaskManager(machine), queue_(machine)
{
}

MachineTaskManager::~MachineTaskManager()
{
    // The queue is destroyed by its own destructor after this body, that
    // is before the slots would be: empty it first to keep the order.
    while (queue_.get_number_of_tasks() > 0) queue_.pop_best_task();
    pending_rins.reset();
    pending_rens.reset();
}

long long MachineTaskManager::get_number_of_tasks()
{
    return queue_.get_number_of_tasks() + (pending_rens ? 1 : 0) + (pending_rins ? 1 : 0);
}

void MachineTaskManager::add_task(std::unique_ptr<treesearch::AbstractTask> &&task)
{
    const VoranoTask::TaskInfo *info = task ? info_of(*task) : nullptr;
    if (info != nullptr && info->is_rens) {
        fill_slot(pending_rens, std::move(task));
    } else if (info != nullptr && info->is_rins) {
        fill_slot(pending_rins, std::move(task));
    } else {
        queue_.add_task(std::move(task));
    }
}

std::unique_ptr<treesearch::AbstractTask> MachineTaskManager::pop_best_task()
{
    ++pop_count;
    const bool queue_empty = queue_.get_number_of_tasks() == 0;
    if (auto rens = take_slot(pending_rens, last_rens_pop, pop_count, queue_empty)) return rens;
    if (auto rins = take_slot(pending_rins, last_rins_pop, pop_count, queue_empty)) return rins;
    if (queue_empty) return {};
    const BnbTimeStampData *ts = static_cast<MachineGlobalData &>(get_machine()).get_current_time_stamp_data();
    const treesearch::AbstractTask *top = queue_.get_best_task();
    const VoranoTask::TaskInfo *info = info_of(*top);
    if (ts != nullptr && info != nullptr && ts->open_nodes != 0 && info->restart_id > ts->current_restart) return {};
    return queue_.pop_best_task();
}

}  // namespace vorano
