/*
 * Runs a multistart search in time stamps: tasks record their results per stamp, and this code
 * turns those records into printed rows, a stored solution and a decision to stop. The shared
 * state is the table of solve records, indexed by solve number, and one data record per stamp
 * holding the finished solves, statistics, population and stop request. The stamp-change callback
 * marks the solves of the current stamp as done, and the merge then skips solves without that
 * mark. Statistics, population and stop request flow from each stamp into the next, so the later
 * record speaks for the run so far.
 */
#include "bnb/pms_machine.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "bnb/pms_tasks.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "tasks/task_manager.h"
#include "vorano.h"

namespace vorano::multistart {

namespace {

// The CPU timer slot of the multistart (its wall slot is VRN_WT_MULTISTART).
constexpr int kCpuMultistart = 1;

// A negative count becomes 0 here; cast directly, -1 would turn into a huge unsigned size.
size_t countOf(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

// The size of an instance's solver problem, the unit of the work count.
double problem_size(const VR_context *vc)
{
    // Each term is converted before the addition, so large counts cannot overflow an integer. With
    // 10 variables, 30 Jacobian nonzeros and 5 complementarity constraints the size is 10 + 30 + 2
    // * 5 = 50.
    return static_cast<double>(vc->pre_num_vars) + static_cast<double>(vc->pre_jac_nnz) +
           2.0 * static_cast<double>(vc->pre_num_compcons);
}

}  // namespace

// Being noexcept, the deleter can only report a failed release on stderr. VR_free receives the
// address of the local parameter, so the owner's pointer is not changed through it.
void VcDeleter::operator()(VR_context *vc) const noexcept
{
    if (vc == nullptr) return;
    if (VR_free(&vc) != 0) std::fputs("Failed in VR_free\n", stderr);
}

MachineGlobalData::TimeStampData::TimeStampData(MachineGlobalData &machine)
    : AbstractTimeStampData(machine), population(machine.context, cluster_update_period(machine.context))
{
}

MachineGlobalData::MachineGlobalData(VR_context *vc, const Parameters &parameters)
    : treesearch::AbstractMachineGlobalData(parameters),
      parameters(parameters),
      context(vc),
      solve_infos(static_cast<size_t>(number_of_multi_start_solves(vc))),
      template_(make_instance_template(vc)),
      mip_table_(vc->is_mip != 0 || (vc->root_context != nullptr && vc->root_context->is_mip != 0))
{
    // The template judges points as the user's instance does, and the
    // scale of the feasibility error stays fixed in every copy of it.
    template_->feas_scale_set = vc->feas_scale_set;
    // Continuing the example of problem_size, a size of 50 gives a quantum of 1000.
    work_quantum_ = 20.0 * problem_size(vc);
    if (parameters.number_of_threads == 1)
        vrn_printf(vc, "\nVorano multistart will run with 1 thread.\n\n");
    else
        vrn_printf(vc, "\nVorano parallel multistart will run with %i threads.\n\n",
                   static_cast<int>(parameters.number_of_threads));
    // A continuous instance also gets the mixed-integer table when its root context is
    // mixed-integer. The rows printed later test the same flag, so heading and row must change
    // together.
    if (mip_table_) {
        vrn_printf(vc, " Solve #  ThreadID  Status     Objective      FeasError    Real Time \n");
        vrn_printf(vc, "--------  --------  ------  --------------   ----------   ----------\n");
    } else {
        vrn_printf(vc, " Solve #  ThreadID  Status     Objective      FeasError    OptError    Real Time \n");
        vrn_printf(vc, "--------  --------  ------  --------------   ----------   ----------  ----------\n");
    }
    // Queued last, because the task receives this object and needs the solve records and the
    // template in place.
    add_task(nullptr, std::make_unique<InitialTask>(*this));
}

MachineGlobalData::~MachineGlobalData() = default;

std::unique_ptr<treesearch::AbstractMachineTaskManager> MachineGlobalData::create_task_manager()
{
    return std::make_unique<treesearch::BfsMachineTaskManager>(*this);
}

// Every record made here is a TimeStampData, which is what makes the static casts of the two
// getters below valid.
std::unique_ptr<treesearch::AbstractMachineGlobalData::AbstractTimeStampData> MachineGlobalData::new_time_stamp_data()
{
    return std::make_unique<TimeStampData>(*this);
}

void MachineGlobalData::merge_time_stamp_datas()
{
    TimeStampData &cur = get_ms_time_stamp_data(current_time_stamp_);
    TimeStampData &next = get_ms_time_stamp_data(current_time_stamp_ + 1);
    // Statistics are added to what the next record already holds, whereas the population is
    // overwritten. The list of finished solves is not carried over, so a solve is not printed or
    // added to the population again.
    next.statistics += cur.statistics;
    // The population of the next stamp continues this one's; the update
    // period is the run's, the same in every record.
    next.population = cur.population;
    for (const long long index : cur.finished_solves) {
        const MultiStartSolveInfo &info = solve_infos[static_cast<size_t>(index)];
        // Solves started by another strategy stay out of the population, yet they still count for
        // the termination rules that scan the solve records.
        if (!info.done || info.strategy != random) continue;
        next.population.addSolveInfoToPopulation(info.objective, info.feas_error, info.return_code,
                                                 info.start_point.data(), info.x.data(), info.rejected_points);
    }
    // Clusters are updated once per merge, after all solves of the stamp have joined the
    // population.
    if (context->opt.ms_initpt_cluster > VR_MS_INITPT_CLUSTER_NONE) next.population.updateSLClusterData();
    next.stop_requested = next.stop_requested || cur.stop_requested;
}

bool MachineGlobalData::terminate_rule_holds(const TimeStampData &data) const
{
    // The scan covers the solves of the whole run, not just those of this stamp, and ignores
    // records not yet marked done.
    const auto anyDone = [&](auto &&accept) {
        return std::any_of(solve_infos.begin(), solve_infos.end(),
                           [&](const MultiStartSolveInfo &info) { return info.done && accept(info.return_code); });
    };
    switch (context->opt.ms_terminate) {
    case VR_MSTERMINATE_OPTIMAL: return anyDone([](int rc) { return rc == VR_RC_OPTIMAL; });
    case VR_MSTERMINATE_FEASIBLE: return anyDone([](int rc) { return is_feasible(rc); });
    case VR_MSTERMINATE_ANY: return anyDone([](int) { return true; });
    case VR_MSTERMINATE_RULEBASED:
        // With zero or one successful solve the statistical rule is not even evaluated. The
        // population seen here holds the solves merged from earlier stamps, not those that
        // finished in this one.
        return data.population.successful_solves > 1 && data.population.terminationRuleHolds();
    default: return false;
    }
}

void MachineGlobalData::time_stamp_change_callback()
{
    VR_context *vc = context;
    // Without timers both times read 0.0, so a positive time limit cannot end the run.
    const double real = vc->timers != nullptr ? getElapsedTime(vc->timers, VRN_WT_MULTISTART) : 0.0;
    const double cpu = vc->timers != nullptr ? getElapsedTimeCPU(vc->timers, kCpuMultistart) : 0.0;
    TimeStampData &cur = get_current_ms_time_stamp_data();
    const int32_t outlevel = vc->opt.mip_outlevel;
    const bool rows = outlevel >= VR_MIP_OUTLEVEL_ITERS && outlevel <= VR_MIP_OUTLEVEL_ROOT;
    for (const long long index : cur.finished_solves) {
        MultiStartSolveInfo &info = solve_infos[static_cast<size_t>(index)];
        // Set before the output level is tested, since the termination rules and the merge depend
        // on it even when no row is printed.
        info.done = true;
        if (!rows) continue;
        char objective[100], feas[100], opt[100], time[100];
        get_buffer(info.objective, &objective);
        get_buffer(info.feas_error, &feas);
        get_buffer(info.opt_error, &opt);
        get_buffer(info.solve_time, &time);
        // The row of a mixed-integer run has no optimality error, as its
        // heading has none.
        if (mip_table_)
            vrn_printf(vc, "%7u   %8i %7i    %12s %12s %12s\n", static_cast<unsigned>(index), info.thread_id,
                       info.return_code, objective, feas, time);
        else
            vrn_printf(vc, "%7u   %8i %7i    %12s %12s %12s %12s\n", static_cast<unsigned>(index), info.thread_id,
                       info.return_code, objective, feas, opt, time);
    }
    // A null result of the cast leaves the user's instance as it was.
    if (const auto best = std::dynamic_pointer_cast<Solution>(cur.solution_pool->get_best_solution()))
        best->store(vc, true);
    cur.statistics.write(vc);
    // Tested after the loop above, so that solves finished in this stamp already count. The flag
    // is only raised here, never lowered; reaching a limit exactly is enough.
    if (cur.stop_requested || cpu >= vc->opt.ms_maxtime_cpu || real >= vc->opt.ms_maxtime_real ||
        terminate_rule_holds(cur))
        stop_ = true;
}

// Copies num_vars values, so the caller's array need not outlive the call; a count of zero or less
// leaves the point empty.
void MachineGlobalData::set_initial_point(const double *x) { initial_point.assign(x, x + countOf(context->num_vars)); }

MachineGlobalData::TimeStampData &MachineGlobalData::get_ms_time_stamp_data(long long time_stamp) const
{
    return static_cast<TimeStampData &>(get_time_stamp_data(time_stamp));
}

MachineGlobalData::TimeStampData &MachineGlobalData::get_current_ms_time_stamp_data() const
{
    return static_cast<TimeStampData &>(treesearch::AbstractMachineGlobalData::get_current_time_stamp_data());
}

}  // namespace vorano::multistart
