// The entries of the parallel multistart (bnb/bnb_solve.h).
#include <omp.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "bnb/bnb_solve.h"
#include "bnb/pms_machine.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "model/problem_arrays.h"
#include "tasks/interrupt.h"
#include "vorano.h"

namespace vorano::multistart {

namespace {

MachineGlobalData::Parameters machine_parameters(const VR_context *vc, long long threads)
{
    MachineGlobalData::Parameters p;
    p.number_of_threads = threads;
    p.number_of_tasks_per_time_stamp = threads == 1 ? 1 : 2 * threads;
    if (vc->opt.mip_debug == VR_MIP_DEBUG_ALL) p.gantt_chart_output_prefix = "vdbg_mip_gantt";
    return p;
}

// The multipliers of the solve whose point is the answer, into the user's
// instance (the solution itself carries none).
void store_multipliers(VR_context *vc, const MachineGlobalData &machine, const Solution &best)
{
    if (vc->lambda == nullptr) return;
    for (const MachineGlobalData::MultiStartSolveInfo &info : machine.solve_infos) {
        if (!is_feasible(info.return_code) || info.x != best.x) continue;
        const int64_t base = vrLambdaVarBase(vc);
        std::copy(info.con_duals.begin(), info.con_duals.end(), vc->lambda);
        std::copy(info.var_duals.begin(), info.var_duals.end(), vc->lambda + base);
        return;
    }
}

// The code of an exception that left the run, with its text printed.
int failure_code(VR_context *vc, const std::exception *e)
{
    if (dynamic_cast<const std::bad_alloc *>(e) != nullptr) return VR_RC_OUT_OF_MEMORY;
    vrn_printf(vc, "\n%s\n", e != nullptr ? e->what() : "Unknown exception.");
    return VR_RC_INTERNAL_ERROR;
}

// run_multistart with no exception leaving it.
int run_guarded(VR_context *vc, long long threads) noexcept
{
    try {
        return run_multistart(vc, threads);
    } catch (const VrnUnwind &unwind) {
        return unwind.code;
    } catch (const std::exception &e) {
        return failure_code(vc, &e);
    } catch (...) {
        return failure_code(vc, nullptr);
    }
}

}  // namespace

int run_multistart(VR_context *vc, long long threads)
{
    auto machine = std::make_unique<MachineGlobalData>(vc, machine_parameters(vc, threads));
    const int status = machine->run();
    MachineGlobalData::TimeStampData &ts = machine->get_current_ms_time_stamp_data();
    // Solutions published after the last callback were folded into this
    // record: the answer is its best, stored here whatever the callback
    // stored last.
    const auto best = std::dynamic_pointer_cast<Solution>(ts.solution_pool->get_best_solution());
    const bool feasible = best != nullptr && best->feasible;
    if (feasible) {
        best->store(vc, true);
        store_multipliers(vc, *machine, *best);
    }
    ts.statistics.write(vc);
    if (vc->opt.ms_terminate == VR_MSTERMINATE_RULEBASED && ts.population.successful_solves > 1 &&
        ts.population.terminationRuleHolds())
        vc->ms_stopped_early = 1;
    int result = VR_RC_INFEASIBLE;
    if (machine->terminated_by_sigint() || ts.stop_requested)
        result = VR_RC_USER_TERMINATION;
    else if (status != 0)
        result = VR_RC_INTERNAL_ERROR;
    else if (feasible)
        result = VR_RC_OPTIMAL;
    vc->time_limit_hit = 1;
    vc->s.eval_state = VRN_STATE_DONE;
    return result;
}

}  // namespace vorano::multistart

int VR_ms_solve(VR_context *vc)
{
    long long threads = 1;
#pragma omp parallel
    {
#pragma omp master
        threads = omp_get_num_threads();
    }
    return vorano::multistart::run_guarded(vc, std::max(threads, 1LL));
}

int VR_ms_solve_node(VR_context *node, long long threads)
{
    // The solve driver prepares the relaxation (start point, feasibility
    // scale, the multistart clock, the team of ms_numthreads threads) and
    // takes its multistart road to VR_ms_solve.
    VR_set_int_param(node, VR_PARAM_MULTISTART, VR_MULTISTART_YES);
    VR_set_int_param(node, VR_PARAM_MS_NUMTHREADS, static_cast<int>(std::max(threads, 1LL)));
    return VR_solve(node);
}
