/*
 * Runs the work of the multistart as tasks: one initial solve, then one independent local solve
 * per planned start. InitialTask fixes the reference point, the feasibility scale and the strategy
 * of each record before it adds the solve tasks, which depend on them. A solve task builds a
 * private sub-instance from the template, gives it a start point, solves it, fills its own record
 * and only then publishes. The sub-instance's output and new-point hooks both point at the task's
 * DynamicData, which therefore has to outlive it. User routines run inside the solve tasks, and a
 * non-zero result from the start-point or process routine travels as a stop request with the
 * publication.
 */
#include "bnb/pms_tasks.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "core/instance.h"
#include "core/timers.h"
#include "model/problem_copy.h"
#include "vorano.h"

namespace vorano::multistart {

namespace {

constexpr int kCpuMultistart = 1;

// A negative size becomes 0 here; cast directly it would turn into a huge unsigned count.
size_t countOf(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

using TimeStampData = MachineGlobalData::TimeStampData;

// The per-iteration routine of a sub-instance (its new-point hook): counts
// the task's work and postpones its publication by one stamp per quantum,
// then hands the point to the user's own new-point routine. After a stop
// or an interrupt it counts nothing: the task runs to its end and its
// target no longer matters.
int count_work(VR_context *sub, const double *x, const double *lambda, void *user)
{
    // The pointer is the one build_context registers together with this hook, so it has to be a
    // DynamicData.
    auto &data = *static_cast<VoranoTask::DynamicData *>(user);
    VoranoTask &task = *data.task;
    MachineGlobalData &machine = task.get_machine_data();
    if (!machine.needs_to_end()) {
        data.work += static_cast<double>(sub->pre_num_vars) + static_cast<double>(sub->pre_jac_nnz) +
                     2.0 * static_cast<double>(sub->pre_num_compcons);
        const double quantum = machine.get_work_quantum();
        // A problem of size 0 has no quantum: nothing to postpone by.
        if (quantum > 0.0) {
            // One call may pass several quanta: with a quantum of 2000, work of 4500 moves the
            // target two stamps on and leaves 500 for the next call. Work equal to the quantum
            // moves nothing yet.
            while (data.work > quantum) {
                data.work -= quantum;
                machine.change_targeted_time_stamp(task, 1);
            }
        }
    }
    // The user's result is returned as the hook's own, so the user's routine keeps its say over
    // the solve.
    if (data.user_newpt == nullptr) return 0;
    return data.user_newpt(sub, x, lambda, data.user_newpt_data);
}

// Remaining seconds of a multistart limit, at least a millisecond.
double remaining(double limit, double elapsed) { return std::max(limit - elapsed, 0.001); }

// Frees a sub-instance at the end of a run, where a failure is the task's.
void free_sub(SubInstance &sub)
{
    // Ownership leaves the smart pointer before the call. When the throw below unwinds, the
    // deleter finds nothing to free and the instance is not freed twice.
    VR_context *raw = sub.release();
    if (VR_free(&raw) != 0) throw std::runtime_error("Failed in VR_free");
}

// The sub-instance's multipliers (constraints, then variables), zeros
// when it holds none yet.
std::vector<double> multipliers_of(const VR_context *sub)
{
    const size_t count = countOf(sub->num_cons) + countOf(sub->num_vars);
    if (sub->lambda == nullptr) return std::vector<double>(count, 0.0);
    return std::vector<double>(sub->lambda, sub->lambda + count);
}

// A user routine's result; a routine that throws has failed.
template <class Call>
int call_user(Call &&call)
{
    // An exception that passed through here would end the task's run before it publishes. As a
    // code it lets the task finish its record.
    try {
        return call();
    } catch (...) {
        return VR_RC_CALLBACK_ERR;
    }
}

}  // namespace

// ---- the task base ----------------------------------------------------------

VoranoTask::DynamicData::DynamicData(VoranoTask &task) : task(&task), start_time(std::chrono::steady_clock::now())
{
    // The buffer is handed over before build_context opens the file, since a standard library may
    // ignore a buffer given to an open stream.
    log.rdbuf()->pubsetbuf(log_buffer.data(), static_cast<std::streamsize>(log_buffer.size()));
}

VoranoTask::DynamicData::~DynamicData()
{
    solutions.clear();
    try {
        // Closing in the destructor body flushes while log_buffer still exists; the members are
        // destroyed only after the body.
        if (log.is_open()) log.close();
    } catch (...) {
        // A log that cannot be flushed loses its tail, nothing else.
    }
}

// The statistics are added up, so a second call for the same solve would count it twice.
void VoranoTask::DynamicData::update_from(VR_context *sub) { statistics += VoranoNlpStatistics(sub); }

// Called from the publication routines on the record of the targeted stamp. The pool receives the
// shared pointers, so the solutions live on after this task's data is gone.
void VoranoTask::DynamicData::merge_into(TimeStampData &data) const
{
    data.statistics += statistics;
    for (const std::shared_ptr<Solution> &solution : solutions) data.solution_pool->add_solution(solution);
}

double VoranoTask::DynamicData::get_best_solution_value() const
{
    const bool maximise = task->get_machine_data().get_template()->obj_goal != 0;
    // Without solutions the result is the worst value for the goal: minus infinity when
    // maximising, plus infinity when minimising.
    double best = maximise ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (const std::shared_ptr<Solution> &solution : solutions) {
        const double value = solution->objective;
        if (maximise ? value > best : value < best) best = value;
    }
    return best;
}

bool VoranoTask::DynamicData::has_improved_best_solution() const
{
    if (solutions.empty()) return false;
    // The comparison uses the data of the stamp the task started in, so solutions that other tasks
    // have published since do not count.
    const std::shared_ptr<treesearch::AbstractSolution> best =
        time_stamp_data != nullptr ? time_stamp_data->solution_pool->get_best_solution() : nullptr;
    // With no earlier best, a first solution counts as an improvement.
    if (!best) return true;
    return std::any_of(solutions.begin(), solutions.end(),
                       [&](const std::shared_ptr<Solution> &solution) { return *solution < *best; });
}

// Counts from the construction of this record, on a clock that changes of the system time do not
// move.
double VoranoTask::DynamicData::get_elapsed_time() const
{
    const auto elapsed = std::chrono::steady_clock::now() - start_time;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

VoranoTask::VoranoTask(MachineGlobalData &machine) : treesearch::AbstractTask(machine)
{
    // The qualified call picks this class's version whatever a derived task provides; the derived
    // part does not exist yet at this point.
    task_info_ = VoranoTask::new_task_info();
}

VoranoTask::~VoranoTask() = default;

std::unique_ptr<treesearch::TaskDynamicData> VoranoTask::new_dynamic_data()
{
    return std::make_unique<DynamicData>(*this);
}

std::unique_ptr<treesearch::AbstractTask::AbstractTaskInfo> VoranoTask::new_task_info()
{
    return std::make_unique<TaskInfo>();
}

VoranoTask::DynamicData &VoranoTask::get_dynamic_data() const
{
    // The cast relies on new_dynamic_data creating a DynamicData. An override that returns an
    // unrelated type would break this and the hooks.
    return static_cast<DynamicData &>(get_machine().get_task_dynamic_data(*this));
}

// ---- sub-instances ----------------------------------------------------------

int mipPuts(const char *text, void *data)
{
    // Text is dropped unless ms_outsub is on and the log is open. The address of this routine also
    // marks a sub-instance for solve_index_of, so giving a sub-instance another output routine
    // makes that function return -1.
    auto &d = *static_cast<VoranoTask::DynamicData *>(data);
    if (d.task->get_machine_data().context->opt.ms_outsub == VR_MS_OUTSUB_YES && d.log.is_open()) d.log << text;
    return 0;
}

long long solve_index_of(const VR_context *sub)
{
    // build_context gives every sub-instance the task's record as its
    // output routine's data.
    if (sub == nullptr || sub->puts_callback != mipPuts || sub->puts_user_data == nullptr) return -1;
    // The cast is valid only after the test above has shown that mipPuts is the output routine.
    const auto *data = static_cast<const VoranoTask::DynamicData *>(sub->puts_user_data);
    const auto *task = dynamic_cast<const MultiStartSolveTask *>(data->task);
    // A sub-instance of the initial task gets this far as well and yields -1 through the failed
    // dynamic_cast.
    return task != nullptr ? task->solve_index : -1;
}

SubInstance build_context(VoranoTask::DynamicData &data)
{
    MachineGlobalData &machine = data.task->get_machine_data();
    VR_context *tmpl = machine.get_template();
    const VR_context *user = machine.context;
    // From here on the smart pointer owns the instance, so each throw below frees it.
    SubInstance sub(vrnNewSubproblem(tmpl, mipPuts, &data, nullptr, VRN_SUB_MS_MIP));
    if (!sub) throw std::bad_alloc();
    const int rc = vr_copy_problem(tmpl, sub.get(), 0, 0);
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc != 0)
        throw std::runtime_error("build_context: 'vr_copy_problem'; vorano_return_code: '" + std::to_string(rc) + "'.");
    VR_context *s = sub.get();
    // With the multistart option left on, solving the sub-instance could start a multistart of its
    // own.
    VR_set_int_param(s, VR_PARAM_MULTISTART, VR_MULTISTART_NO);
    VR_set_int_param(s, VR_PARAM_OUT_JSONINFO, VR_OUT_JSONINFO_NO);
    VR_set_int_param(s, VR_PARAM_NEWPOINT, VR_NEWPOINT_NONE);
    VR_set_int_param(s, VR_PARAM_MIP_NUMTHREADS, 1);
    if (tmpl->feas_scale_set == 0)
        throw std::logic_error("build_context: vorano_context_orig->bHaveSetFeasScale is FALSE.");
    // InitialTask replaces the template's scale before the solve tasks run, so their sub-instances
    // share one scale for feasibility errors.
    s->feas_error_scale = tmpl->feas_error_scale;
    s->feas_scale_set = 1;
    // The user's timers are only read here; the clock thread does not
    // write their start stamps.
    if (user->opt.ms_maxtime_real > 0.0) {
        // The sub-instance gets what is left of the whole run's limit: 60 seconds with 45 elapsed
        // leave 15, and an overrun leaves 0.001. Without timers nothing counts as elapsed.
        const double elapsed = user->timers != nullptr ? getElapsedTime(user->timers, VRN_WT_MULTISTART) : 0.0;
        VR_set_double_param(s, VR_PARAM_MAXTIMEREAL, remaining(user->opt.ms_maxtime_real, elapsed));
    }
    if (user->opt.ms_maxtime_cpu > 0.0) {
        const double elapsed = user->timers != nullptr ? getElapsedTimeCPU(user->timers, kCpuMultistart) : 0.0;
        VR_set_double_param(s, VR_PARAM_MAXTIMECPU, remaining(user->opt.ms_maxtime_cpu, elapsed));
    }
    if (user->opt.ms_outsub == VR_MS_OUTSUB_YES) {
        VR_set_int_param(s, VR_PARAM_OUTLEV, VR_OUTLEV_ALL);
        // The file is named after the task's position, so solve 0 writes vorano_ms_1.log. If it
        // cannot be opened, is_open stays false and mipPuts drops the text.
        if (!data.log.is_open()) {
            const long long position = machine.get_task_position(*data.task);
            data.log.open("vorano_ms_" + std::to_string(position) + ".log");
        }
    }
    // The copy carried the user's new-point routine; the work count runs in
    // its place and passes every point on to it.
    data.user_newpt = s->newpt_callback;
    data.user_newpt_data = s->newpt_user_data;
    // The user's routine has to be saved before this call replaces it. Read afterwards, the saved
    // pointer would be count_work itself, which would then call itself without end.
    VR_set_newpt_callback(s, count_work, &data);
    return sub;
}

// ---- start points -----------------------------------------------------------

void set_initial_point(MachineGlobalData &machine, const TimeStampData &data, InitialPointStrategy strategy,
                       double *start_point_out, int *rejected_out, std::mt19937_64 &engine, VR_context *sub)
{
    VR_context *tmpl = machine.get_template();
    const size_t n = countOf(tmpl->num_vars);
    *rejected_out = 0;
    switch (strategy) {
    case computed:
        // When the initial task found no point, the sub-instance keeps the start it was copied
        // with.
        if (!machine.initial_point.empty()) VR_set_var_primal_init_values_all(sub, machine.initial_point.data());
        return;
    case user:
        if (tmpl->app_x != nullptr) VR_set_var_primal_init_values_all(sub, tmpl->app_x);
        return;
    case random: {
        const double *centre = machine.initial_point.empty() ? tmpl->app_x : machine.initial_point.data();
        int rejected = 0;
        std::unique_ptr<double[]> x;
        const bool clustering = machine.context->opt.ms_initpt_cluster >= VR_MS_INITPT_CLUSTER_SL;
        std::unique_ptr<multistartPopulationData> population;
        // The copy comes from the stamp the task started in, so the filter does not depend on what
        // other tasks publish meanwhile.
        if (clustering) population = std::make_unique<multistartPopulationData>(data.population);
        for (;;) {
            x = generate_initial_point(tmpl, centre, engine);
            // Bounds the search: with a period of 10, the candidate after 11 rejections is taken
            // untested. The clustering test comes first because population is null without it.
            if (!clustering || rejected > population->cluster.update_period) break;
            bool reject = false;
            // The sub-instance serves as evaluator since it belongs to this task alone; its own
            // start point is set only after the loop.
            population->applySLClustering(x.get(), &reject, sub);
            if (!reject) break;
            rejected += 1;
        }
        VR_set_var_primal_init_values_all(sub, x.get());
        // The record keeps the point because the population later refers to it. The output must
        // have room for n values.
        std::copy_n(x.get(), n, start_point_out);
        *rejected_out = rejected;
        return;
    }
    // The qcqp strategies set an option and no point, so start_point_out keeps its zeros.
    case qcqp_linear: VR_set_int_param(sub, VR_PARAM_NCVX_QCQP_INIT, VR_NCVX_QCQP_INIT_LINEAR); return;
    case qcqp_hybrid: VR_set_int_param(sub, VR_PARAM_NCVX_QCQP_INIT, VR_NCVX_QCQP_INIT_HYBRID); return;
    case qcqp_penalty: VR_set_int_param(sub, VR_PARAM_NCVX_QCQP_INIT, VR_NCVX_QCQP_INIT_PENALTY); return;
    case qcqp_cvxquad: VR_set_int_param(sub, VR_PARAM_NCVX_QCQP_INIT, VR_NCVX_QCQP_INIT_CVXQUAD); return;
    }
}

std::vector<InitialPointStrategy> get_initial_point_strategies(VR_context *vc)
{
    const auto n = static_cast<size_t>(number_of_multi_start_solves(vc));
    std::vector<InitialPointStrategy> strategies;
    strategies.reserve(n);
    if (n == 0) return strategies;
    strategies.push_back(vc->no_init_x == 0 ? user : computed);
    const bool quadratic = vc->is_qp != 0 || vc->is_qcqp != 0;
    // The qcqp starts are added only when the problem is not marked convex and the user's option
    // is negative; a value of 0 or more switches them off.
    if (quadratic && vc->convexity != 1 && vc->opt.ncvx_qcqp_init < 0) {
        // The list is cut at the planned number: without a user point, 3 solves get computed,
        // qcqp_linear and qcqp_hybrid, while 10 solves get computed, the four qcqp strategies and
        // five random ones.
        for (const InitialPointStrategy s : {qcqp_linear, qcqp_hybrid, qcqp_penalty, qcqp_cvxquad})
            if (strategies.size() < n) strategies.push_back(s);
    }
    while (strategies.size() < n) strategies.push_back(random);
    return strategies;
}

// ---- the tasks --------------------------------------------------------------

void InitialTask::run()
{
    MachineGlobalData &machine = get_machine_data();
    VR_context *vc = machine.context;
    VR_context *tmpl = machine.get_template();
    DynamicData &data = get_dynamic_data();
    SubInstance sub = build_context(data);
    VR_set_int_param(sub.get(), VR_PARAM_ALGORITHM, VR_ALG_INITPT);
    VR_solve(sub.get());
    // The return code of the solve is not consulted. Without a point initial_point stays empty,
    // and random starts are then centred on the template's own point.
    if (sub->app_x != nullptr) machine.set_initial_point(sub->app_x);
    if (sub->feas_scale_set == 0) throw std::logic_error("build_context: vorano_context->bHaveSetFeasScale is FALSE.");
    // This task runs alone, before any solve task starts and before the
    // clock thread writes the user's instance.
    vc->feas_error_scale = sub->feas_error_scale;
    vc->feas_scale_set = 1;
    // The template is otherwise read-only while tasks run. It can be written here because
    // build_context copies this scale into the solve tasks' sub-instances later.
    tmpl->feas_error_scale = sub->feas_error_scale;
    const std::vector<InitialPointStrategy> strategies = get_initial_point_strategies(vc);
    for (size_t i = 0; i < strategies.size() && i < machine.solve_infos.size(); ++i) {
        // The strategy must be in the record before the task is added, since the task reads it
        // when it runs.
        machine.solve_infos[i].strategy = strategies[i];
        // The order of creation fixes each task's position, and with it the random seed and the
        // log name.
        add_task(std::make_unique<MultiStartSolveTask>(*this, static_cast<long long>(i)));
    }
    machine.update_next_targeted_time_stamp_data(
        *this, [&](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &record) {
            data.merge_into(static_cast<TimeStampData &>(record));
        });
    free_sub(sub);
}

// The father only supplies the machine; no reference to it is kept.
MultiStartSolveTask::MultiStartSolveTask(const VoranoTask &father, long long solve_index)
    : VoranoTask(father.get_machine_data()), solve_index(solve_index)
{
}

std::string MultiStartSolveTask::get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const
{
    const auto &data = static_cast<const DynamicData &>(dynamic_data);
    // The value is quoted because a task without a solution reports an infinity, which JSON cannot
    // hold as a number.
    return "{\"SOLUTION_VALUE\":\"" + std::to_string(data.get_best_solution_value()) +
           "\",\"TYPE\":\"MULTI_START_EVALUATION\",\"MULTI_START_SOLVE_ID\":" + std::to_string(solve_index) + "}";
}

void MultiStartSolveTask::run()
{
    MachineGlobalData &machine = get_machine_data();
    const VR_context *vc = machine.context;
    VR_context *tmpl = machine.get_template();
    MachineGlobalData::MultiStartSolveInfo &info = machine.solve_infos[static_cast<size_t>(solve_index)];
    DynamicData &data = get_dynamic_data();
    const auto &started = static_cast<const TimeStampData &>(*data.time_stamp_data);
    SubInstance sub = build_context(data);
    VR_context *s = sub.get();
    const size_t n = countOf(tmpl->num_vars), m = countOf(tmpl->num_cons);
    // Sized before its data pointer is handed out, and zeroed because only the random strategy
    // writes to it.
    info.start_point.assign(n, 0.0);

    // Seeding with the position gives solve 4 the seed 5 at each thread count, so its sequence of
    // candidates is the same; which one is accepted can still depend on the population.
    std::mt19937_64 engine(static_cast<std::mt19937_64::result_type>(machine.get_task_position(*this)));
    int rejected = 0;
    set_initial_point(machine, started, info.strategy, info.start_point.data(), &rejected, engine, s);

    int initpt_result = 0;
    if (vc->ms_initpt_callback != nullptr) {
        std::vector<double> x(s->app_x, s->app_x + n);
        std::vector<double> lambda = multipliers_of(s);
        // Kept from before the call, because the callback may have overwritten x by the time it
        // fails.
        const std::vector<double> generated = x;
        // The callback is told the solve number, 1 for the first solve.
        initpt_result = call_user([&] {
            return vc->ms_initpt_callback(s, static_cast<int>(solve_index) + 1, x.data(), lambda.data(),
                                          vc->ms_initpt_user_data);
        });
        // A routine that failed leaves the generated point in force.
        VR_set_var_primal_init_values_all(s, initpt_result < 0 ? generated.data() : x.data());
    }
    info.rejected_points = rejected;
    const int rc = VR_solve(s);
    // A solve without a feasible result adds no solution, but its record and statistics are still
    // filled and published.
    if (is_feasible(rc)) {
        // Judged on the template, owned by the user's problem.
        auto solution = std::make_shared<Solution>(tmpl, s, "MS");
        solution->vc = machine.context;
        data.solutions.push_back(std::move(solution));
    }
    data.update_from(s);
    info.thread_id = static_cast<int32_t>(machine.get_task_thread_id(*this));
    info.return_code = rc;
    // A failed solve still reports what the getters hold.
    info.x.assign(n, 0.0);
    info.var_duals.assign(n, 0.0);
    info.con_duals.assign(m, 0.0);
    VR_get_var_primal_values_all(s, info.x.data());
    VR_get_var_dual_values_all(s, info.var_duals.data());
    // Without constraints con_duals is empty and there is no buffer to pass.
    if (m > 0) VR_get_con_dual_values_all(s, info.con_duals.data());
    VR_get_obj_value(s, &info.objective);
    VR_get_abs_feas_error(s, &info.feas_error);
    VR_get_abs_opt_error(s, &info.opt_error);
    VR_get_solve_time_real(s, &info.solve_time);

    int process_result = 0;
    if (vc->ms_process_callback_user != nullptr) {
        std::vector<double> lambda = multipliers_of(s);
        process_result = call_user(
            [&] { return vc->ms_process_callback_user(s, s->app_x, lambda.data(), vc->ms_process_user_data_user); });
    }
    const long long index = solve_index;
    // A non-zero result of either routine counts, failures included. The stop travels with the
    // publication, so this solve's own result is not lost.
    const bool stop = initpt_result != 0 || process_result != 0;
    // Every write to info has to come before this call, because the clock thread may read the
    // record once the task has published.
    machine.update_next_targeted_time_stamp_data(
        *this, [&](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &record) {
            auto &ts = static_cast<TimeStampData &>(record);
            data.merge_into(ts);
            // Publications of one stamp arrive in any order; the stamp keeps
            // its solves in index order.
            ts.finished_solves.insert(std::lower_bound(ts.finished_solves.begin(), ts.finished_solves.end(), index),
                                      index);
            if (stop) ts.stop_requested = true;
        });
    // Freed after the publication: a failure here fails the task, but its results are already in
    // the stamp.
    free_sub(sub);
}

}  // namespace vorano::multistart
