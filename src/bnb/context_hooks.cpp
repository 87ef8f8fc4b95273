// The hooks a subproblem instance carries: its output routine, the
// new-point routine and the Clp event handler that count the task's work,
// and the LP-solver hook that attaches the handler.
//
// The work count keeps the machine deterministic: a task whose subproblems
// take long (in work, not in seconds) publishes later, so what it publishes
// lands in the same time stamp whatever the speed of the thread it ran on.
#include "bnb/context.h"

#include <ClpSimplex.hpp>

#include <cstdio>
#include <exception>
#include <mutex>
#include <ostream>

#include "bnb/machine_data.h"
#include "bnb/predicates.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "linalg/clp_layer.h"
#include "vorano.h"

namespace vorano {

namespace {

VoranoTask::DynamicData &data_of(void *user) { return *static_cast<VoranoTask::DynamicData *>(user); }

MachineGlobalData &machine_of(const VoranoTask::DynamicData &data) { return data.task->get_machine_data(); }

const BnbTimeStampData *start_record(const VoranoTask::DynamicData &data)
{
    return static_cast<const BnbTimeStampData *>(data.time_stamp_data);
}

bool must_end(const VoranoTask::DynamicData &data) { return machine_of(data).needs_to_end(); }

// The user's own new-point routine, called as for a point of the user's
// problem but without the point.
void call_user_new_point(const VoranoTask::DynamicData &data)
{
    MachineGlobalData &machine = machine_of(data);
    const VR_context *tmpl = machine.get_template();
    if (tmpl->newpt_callback != nullptr) tmpl->newpt_callback(machine.vc, nullptr, nullptr, tmpl->newpt_user_data);
}

// A hook must not throw through the solver: the failure is kept for the
// task, and the solve is stopped. Hooks of one task run one at a time,
// whatever threads of a multistart call them.
template <class Body>
int guarded(VoranoTask::DynamicData &data, int stop, Body &&body) noexcept
{
    try {
        std::lock_guard<std::mutex> lock(data.hook_mutex);
        try {
            return body();
        } catch (...) {
            if (!data.hook_failure) data.hook_failure = std::current_exception();
            return stop;
        }
    } catch (...) {
        // The lock itself failed: nothing of the record was touched.
        return stop;
    }
}

void print_iteration_row(const VoranoTask::DynamicData &data, const VR_context *sub)
{
    MachineGlobalData &machine = machine_of(data);
    if (!data.print_iterations || machine.get_template()->opt.ms_enable != VR_MULTISTART_NO) return;
    print_relaxation_row(machine, relaxation_row(machine, sub));
}

}  // namespace

RelaxationRow relaxation_row(MachineGlobalData &machine, const VR_context *sub)
{
    RelaxationRow row;
    row.iterations = static_cast<unsigned>(sub->num_iters);
    row.objective = sub->obj_value;
    row.feasibility_error = sub->feas_error;
    row.optimality_error = sub->opt_error;
    const TimerBlock *t = machine.get_template()->timers;
    const bool started = t != nullptr && (t->wall_start[VRN_WT_MIP].sec != 0 || t->wall_start[VRN_WT_MIP].usec != 0);
    if (started) row.time = static_cast<double>(getElapsedTime(t, VRN_WT_MIP));
    return row;
}

void print_relaxation_row(MachineGlobalData &machine, const RelaxationRow &row)
{
    const int level = machine.get_template()->opt.mip_outlevel;
    if (level < 1 || level > 3) return;
    char objective[100], feasibility[100], optimality[100];
    get_buffer(row.objective, &objective);
    get_buffer(row.feasibility_error, &feasibility);
    get_buffer(row.optimality_error, &optimality);
    vrn_printf(machine.vc, "%5u   %12s     %12s      %12s", row.iterations, objective, feasibility, optimality);
    if (level >= 2) vrn_printf(machine.vc, "  %10.3f", row.time);
    vrn_printf(machine.vc, "\n");
}

void add_work(VoranoTask::DynamicData &data, double amount)
{
    double w = amount + data.work;
    const BnbTimeStampData *record = start_record(data);
    const double unit = record != nullptr ? record->root_work : -1.0;
    // Only a positive unit postpones: a root relaxation solved without any
    // work would otherwise postpone for ever.
    if (data.work_delay_disabled || !(unit > 0.0)) {
        data.work = w;
        return;
    }
    while (w > unit) {
        data.work = w - unit;
        machine_of(data).change_targeted_time_stamp(*data.task, 1);
        w = data.work;
    }
    data.work = w;
}

void rethrow_hook_failure(VoranoTask::DynamicData &data)
{
    if (!data.hook_failure) return;
    std::exception_ptr failure = data.hook_failure;
    data.hook_failure = nullptr;
    std::rethrow_exception(failure);
}

int mipPuts(const char *text, void *user)
{
    if (user == nullptr) return 0;
    VoranoTask::DynamicData &data = data_of(user);
    return guarded(data, 0, [&] {
        if (text != nullptr && machine_of(data).get_template()->opt.mip_outsub == VR_MIP_OUTSUB_YES && data.log)
            data.log << text;
        return 0;
    });
}

int context_new_point(VR_context *sub, const double *, const double *, void *user)
{
    VoranoTask::DynamicData &data = data_of(user);
    return guarded(data, VR_RC_USER_TERMINATION, [&] {
        if (must_end(data)) return VR_RC_USER_TERMINATION;
        print_iteration_row(data, sub);
        const double size = static_cast<double>(sub->pre_num_vars) + static_cast<double>(sub->pre_jac_nnz) +
                            2.0 * static_cast<double>(sub->pre_num_compcons);
        add_work(data, size);
        call_user_new_point(data);
        return 0;
    });
}

int context_lp_hook(VR_context *sub, void *, void *, void *user)
{
    VoranoTask::DynamicData &data = data_of(user);
    return guarded(data, 0, [&] {
        if (sub->clp_model != nullptr && sub->clp_model->model != nullptr) {
            EventHandler handler(&data, &data.work);
            sub->clp_model->model->passInEventHandler(&handler);
        }
        return 0;
    });
}

EventHandler::EventHandler(VoranoTask::DynamicData *data, double *counter) : data(data), counter(counter) {}

EventHandler::EventHandler(const EventHandler &other) : ClpEventHandler(other), data(other.data), counter(other.counter)
{
}

EventHandler &EventHandler::operator=(const EventHandler &other)
{
    if (this != &other) {
        ClpEventHandler::operator=(other);
        data = other.data;
        counter = other.counter;
    }
    return *this;
}

EventHandler::~EventHandler() = default;

int EventHandler::event(Event)
{
    // 0 stops the simplex, -1 lets it go on.
    return guarded(*data, 0, [&] {
        if (must_end(*data)) return 0;
        *counter += 1.0;
        const BnbTimeStampData *record = start_record(*data);
        const long long solves = record != nullptr ? record->statistics.number_of_lp_solves : 0;
        if (solves > 0) {
            const auto per_solve = static_cast<int32_t>(record->statistics.number_of_lp_iterations / solves);
            const auto count = static_cast<long long>(*counter);
            if (per_solve == 0 || count % (2LL * per_solve) == 0)
                machine_of(*data).change_targeted_time_stamp(*data->task, 1);
        }
        call_user_new_point(*data);
        return -1;
    });
}

ClpEventHandler *EventHandler::clone() const { return new EventHandler(*this); }

}  // namespace vorano
