// The entry of the parallel branch and bound (bnb/bnb_solve.h).
#include "bnb/bnb_solve.h"

#include <omp.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "bnb/bnb_exit.h"
#include "bnb/bnb_report.h"
#include "bnb/machine_data.h"
#include "bnb/reference.h"
#include "bnb/solution.h"
#include "bnb/task_makers.h"
#include "core/context.h"
#include "core/output.h"
#include "core/solve_header.h"

namespace vorano {

namespace {

// The text with which the engine reports a Gantt chart file it could not
// open.
constexpr char kUnableToOpenFile[] = "Unable to open file";

MachineGlobalData::Parameters machineParameters(const VR_context *vc, const BnbThreadCounts &counts,
                                                const VrnParams &asked)
{
    MachineGlobalData::Parameters p;
    p.asked_options = &asked;
    if (vc->opt.mip_debug == VR_MIP_DEBUG_ALL) p.gantt_chart_output_prefix = "vdbg_mip_gantt";
    p.time_limit = vc->opt.mip_maxtime_real - bnb_total_real_time(vc);
    p.number_of_tasks_per_time_stamp = counts.tasks_per_time_stamp;
    p.number_of_threads = counts.threads;
    p.node_multistart_threads = counts.node_multistart_threads;
    return p;
}

// The code of an exception that left the machine's construction or run,
// with its text printed.
int failureCode(VR_context *vc, const std::exception *e)
{
    const char *what = e != nullptr ? e->what() : "Unknown exception.";
    if (dynamic_cast<const std::bad_alloc *>(e) != nullptr) return VR_RC_OUT_OF_MEMORY;
    vrn_printf(vc, "\n%s\n", what);
    if (const auto *reference = dynamic_cast<const ReferenceFileError *>(e)) return reference->return_code();
    // The engine's Gantt chart files.
    if (std::strncmp(what, kUnableToOpenFile, sizeof kUnableToOpenFile - 1) == 0) return VR_RC_OPEN_FILE_ERR;
    return VR_RC_INTERNAL_ERROR;
}

// The report of a solve that failed before the machine could report.
int endFailed(VR_context *vc, int code)
{
    vrn_printf(vc, "\n");
    print_bnb_exit(vc, code, 0);
    vrn_printf(vc, "\n");
    return code;
}

BnbFinalFigures finalFigures(const VR_context *vc, const MachineGlobalData::TimeStampData &ts, int code)
{
    BnbFinalFigures f;
    f.code = code;
    f.restarts = vc->opt.mip_restart == VR_MIP_RESTART_ON ? ts.current_restart : 0;
    f.root_cut_rounds = ts.root_cut_rounds;
    f.root_cut_samples = ts.root_cut_samples;
    f.tree_cut_samples = ts.tree_cut_samples;
    f.max_depth = ts.max_depth;
    f.node_time = ts.node_time;
    f.strong_branching_evaluations = ts.strong_branching_evaluations;
    f.strong_branching_time = ts.strong_branching_time;
    f.lazy_constraints = static_cast<long long>(ts.lazy_constraints.size());
    f.lazy_constraint_time = ts.lazy_constraint_time;
    f.lp_subproblems = ts.statistics.number_of_lp_solves;
    f.cut_info = ts.cut_info.data();
    f.heuristic_info = ts.heuristic_info.data();
    return f;
}

int solve(VR_context *vc, const VrnParams &asked)
{
    if (const int rc = refuse_missing_tasks(vc, registered_task_makers(), asked)) return rc;
    const BnbThreadCounts counts = choose_bnb_threads(vc, omp_get_num_procs());
    const long long shown = bnb_banner_threads(counts);
    if (shown == 1)
        vrn_printf(vc, "Vorano using Branch and Bound method with 1 thread.\n");
    else
        vrn_printf(vc, "Vorano using Branch and Bound method with %lli threads.\n", shown);

    std::unique_ptr<MachineGlobalData> machine;
    int runResult = 0;
    try {
        machine = std::make_unique<MachineGlobalData>(vc, machineParameters(vc, counts, asked));
        vc->have_incumbent = 0;
        runResult = machine->run();
    } catch (const std::exception &e) {
        machine.reset();
        return endFailed(vc, failureCode(vc, &e));
    } catch (...) {
        machine.reset();
        return endFailed(vc, failureCode(vc, nullptr));
    }

    const MachineGlobalData::TimeStampData &ts = *machine->get_current_time_stamp_data();
    // The final answer first: the engine folds late solutions into the last
    // record without the progress callback, so the code is decided from
    // what is stored here, not from what the callback last saw.
    const auto best = std::dynamic_pointer_cast<Solution>(ts.solution_pool->get_best_solution());
    if (best != nullptr) best->store(vc, true);
    if (best != nullptr && best->feasible && best != machine->best_solution) {
        // Found after the last callback: its gaps against the last bound.
        vc->mip_abs_gap = compute_absolute_gap(vc, best.get(), machine->last_bound);
        vc->mip_rel_gap = compute_relative_gap(vc, best.get(), machine->last_bound);
    }
    // Nodes folded in after the last callback count too; after an internal
    // error or running out of memory the counts stay as last published.
    if (runResult == 0 && !ts.out_of_memory) vc->mip_num_nodes = static_cast<int32_t>(ts.processed_nodes);
    BnbOutcome outcome;
    outcome.run_result = runResult;
    outcome.interrupted = machine->terminated_by_sigint();
    outcome.termination_status = machine->termination_status;
    if (runResult == 0 && ts.callback_error != 0) {
        // A user's callback gave what the solve cannot take; its message
        // says what.
        vrn_printf(vc, "\nERROR: %s", ts.callback_error_message.c_str());
        outcome.termination_status = ts.callback_error;
    }
    outcome.out_of_memory = ts.out_of_memory;
    outcome.have_incumbent = best != nullptr && best->feasible;
    outcome.processed_nodes = ts.processed_nodes;
    outcome.cpu_seconds = bnb_total_cpu_time(vc);
    outcome.real_seconds = bnb_total_real_time(vc);
    const int code = decide_bnb_return_code(vc, outcome);
    if (!outcome.have_incumbent) vc->have_incumbent = 0;

    const BnbFinalFigures figures = finalFigures(vc, ts, code);
    write_bnb_json_summary(vc, figures);
    vrn_printf(vc, "\n");
    print_bnb_exit(vc, code, ts.convexity);
    // The hints read the code from the instance.
    vc->s.return_code = code;
    if (vc->opt.out_hints == VR_OUT_HINTS_YES) printHints(vc);
    vrn_printf(vc, "\n");
    print_bnb_final_report(vc, figures);
    return code;
}

}  // namespace

}  // namespace vorano

int VR_mip_solve(VR_context *vc) { return VR_mip_solve_asked(vc, vc->opt); }

int VR_mip_solve_asked(VR_context *vc, const VrnParams &asked)
{
    try {
        return vorano::solve(vc, asked);
    } catch (const std::bad_alloc &) {
        return VR_RC_OUT_OF_MEMORY;
    } catch (...) {
        return VR_RC_INTERNAL_ERROR;
    }
}
