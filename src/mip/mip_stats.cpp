/*
 * Prints the log of a mixed-integer solve from options, counters and timers that the context and
 * its run already hold, deriving just ratios, sums and the optimality gap. printFinalStats drives
 * the end of the log: exit text, statistics, times and vectors, then the debug timing block and
 * the CSV row. The MISQP method has its own headings, exit texts and statistics. The gap travels
 * from the statistics block to the CSV row through two local values that start at DBL_MAX and stay
 * there when no incumbent exists.
 */
#include "mip/mip_stats.h"

#include <cfloat>
#include <cmath>
#include <mutex>

#include "core/output.h"
#include "core/params.h"
#include "core/report_csv.h"
#include "core/return_codes.h"
#include "core/solve_header.h"
#include "core/timers.h"
#include "cuts/sep_stats.h"
#include "mip/mip_run.h"

namespace {

// Timer slots of the mixed-integer solve.
enum : int {
    // kCpuTotal is passed to the CPU time lookup, while the kWall slots index wall_sum directly. A
    // number must therefore match the slot that the solve adds its time to.
    kCpuTotal = 2,
    kWallNodes = 24,
    kWallRoot = 25,
    kWallRelaxed = 26,
    kWallFixedInt = 27,
    kWallHqgMaster = 28,
    kWallHqgFeasibility = 29,
    kWallHeuristics = 30,
    kWallRounding = 31,
    kWallStrong = 32,
};

// Families of the separation statistics, in their set's order.
enum : int { kKnapsack, kZeroHalf, kClique, kMir, kLiftProject, kGomory };

bool misqpMethod(const VR_context *vc) { return vc->opt.mip_method == VR_MIP_METHOD_MISQP; }

// Each text goes through "%s", so a percent sign in it is printed as it stands and never read as a
// format.
void lines(VR_context *vc, std::initializer_list<const char *> text)
{
    for (const char *t : text) vrn_printf(vc, "%s", t);
}

// For code 0 the MISQP text quotes the fstopval option, not the objective reached, and the goal
// picks the direction of the inequality. The other methods claim optimality outright only with
// convexity 1; 0 adds the assumption, and any other value withdraws the claim.
void printSuccessExit(VR_context *vc)
{
    if (misqpMethod(vc)) {
        vrn_printf(vc, "EXIT: Satisfactory solution found.\n");
        vrn_printf(vc,
                   vc->obj_goal == VR_OBJGOAL_MAXIMIZE
                       ? "      The solution estimate is feasible with objective >= %e\n"
                       : "      The solution estimate is feasible with objective <= %e\n",
                   vc->opt.fstopval);
    } else if (vc->convexity == 1) {
        vrn_printf(vc, "EXIT: Optimal solution found.\n");
    } else if (vc->convexity == 0) {
        vrn_printf(vc, "EXIT: Optimal solution found (assuming convexity).\n");
    } else {
        lines(vc, {"EXIT: Satisfactory solution found.\n",
                   "      The solution estimate is feasible and satisfies the optimality gap\n",
                   "      tolerance. Optimality not verified since model is non-convex.\n"});
    }
}

// A total of zero or less gives 0 instead of a division by zero; 2.5 of 10 seconds gives 25.
double share(double part, double total) { return total > 0.0 ? 100.0 * part / total : 0.0; }

// Needs an open file and existing timers, as neither is tested here. Every percentage is taken of
// the total wall time, also in the indented rows, so a part and the row above it can cover the
// same seconds and the column need not add up to 100.
void debugTiming(VR_context *vc, std::FILE *f)
{
    const TimerBlock *t = vc->timers;
    const double total = getElapsedTime(t, VRN_WT_MIP);
    auto row = [&](const char *label, int slot) {
        const double s = t->wall_sum[slot];
        std::fprintf(f, "%s=  %12.5f ( %4.1f%% )\n", label, s, share(s, total));
    };
    std::fprintf(f, "\nTiming information for MINLP\n----------------------------\n");
    std::fprintf(f, "Total program time (secs)           =  %12.5f (%10.3f CPU time)\n", total,
                 static_cast<double>(getElapsedTimeCPU(t, kCpuTotal)));
    row("Time spent in all node subproblems  ", kWallNodes);
    row("  Root node subproblem              ", kWallRoot);
    const int32_t method = vc->opt.mip_method;
    // The rows for relaxed, master and feasibility subproblems depend on the method. Both families
    // read the same slot for fixed-integer subproblems, and a method outside them gets just the
    // common rows.
    if (method == VR_MIP_METHOD_BB || method == VRN_MIP_METHOD_SERIAL_BB) {
        row("  Relaxed subproblems               ", kWallRelaxed);
        row("  Fixed int subproblems             ", kWallFixedInt);
    } else if (method == VR_MIP_METHOD_HQG) {
        row("  HQG master subproblems            ", kWallHqgMaster);
        row("  HQG fixed int subproblems         ", kWallFixedInt);
        row("  HQG feasibility subproblems       ", kWallHqgFeasibility);
    }
    row("Time spent in heuristic search      ", kWallHeuristics);
    row("Time spent in rounding              ", kWallRounding);
    row("Time spent in strong branching      ", kWallStrong);
    std::fprintf(f, "\n");
    std::fflush(f);
}

// The gap line and the counts of the branching methods.
void printGapAndCounts(VR_context *vc, const MinlpType *run, double obj, double *absGap, double *relGap)
{
    // The line is left open here; either the numbers or "Infinity" completes it.
    vrn_printf(vc, "Final optimality gap (abs / rel)   =");
    // Without a run or an incumbent the two outputs keep the caller's values. With incumbent and
    // objective 105 and bound 100, the absolute gap is 5 and the relative gap 5 / 105, printed as
    // 4.76%. The divisor is at least 1, so an objective near zero does not blow up the ratio.
    if (run != nullptr && MINLPBhaveIncumbent(run)) {
        *absGap = std::fabs(MINLPBgetIncumbentObj(run) - MINLPBgetIncumbentBound(run));
        *relGap = *absGap / std::fmax(1.0, std::fabs(obj));
        vrn_printf(vc, "%10.2e / %10.2e", *absGap, *relGap);
        const double pct = 100.0 * *relGap;
        // Beyond a million percent the fixed format would outgrow its column, so the exponent form
        // takes over.
        vrn_printf(vc, std::fabs(pct) <= 1000000.0 ? " (%5.2f%%)\n" : " (%10.2e%%)\n", pct);
    } else {
        vrn_printf(vc, "   Infinity\n");
    }
    vrn_printf(vc, "# of nodes processed                = %8d\n", MINLPgetNumberNodesProcessed(run));
    vrn_printf(vc, "# of subproblems processed          = %8d\n", MINLPgetNumberVoranos(run));
    if (run != nullptr && MINLPisProblemMILP(run))
        vrn_printf(vc, "# of LP iterations                  = %8d\n", MINLPgetNumberLPiters(run));
    const CutSepStatsSet *set = vc->cut_sep_stats;
    // No statistics set means no cut lines at all; the node and subproblem counts above are
    // already printed.
    if (set == nullptr) return;
    const VrnParams &o = vc->opt;
    auto both = [&](int k) { return set->records[k].root_cuts + set->records[k].tree_cuts; };
    auto tree = [&](int k) { return set->records[k].tree_cuts; };
    const bool gomory = o.mip_gomory == VR_MIP_GOMORY_ROOT || o.mip_gomory == VR_MIP_GOMORY_TREE;
    // The total appears when at least one family has the setting that also prints its own line.
    if (o.mip_knapsack == 2 || o.mip_zerohalf == 2 || o.mip_clique == 2 || o.mip_mir == 2 || gomory ||
        o.mip_liftproject == 1) {
        vrn_printf(vc, "# of cuts                           = %8d\n",
                   both(kKnapsack) + both(kZeroHalf) + both(kClique) + tree(kMir) + tree(kLiftProject) + tree(kGomory));
        if (o.mip_knapsack == 2) vrn_printf(vc, "  # of knapsack cuts                = %8d\n", both(kKnapsack));
        if (o.mip_zerohalf == 2) vrn_printf(vc, "  # of zerohalf cuts                = %8d\n", both(kZeroHalf));
    }
    if (o.mip_clique == 2) vrn_printf(vc, "  # of clique cuts                  = %8d\n", both(kClique));
    if (o.mip_mir == 2) vrn_printf(vc, "  # of mixed integer rounding cuts  = %8d\n", tree(kMir));
    if (o.mip_liftproject == 1) vrn_printf(vc, "  # of lift and project cuts        = %8d\n", tree(kLiftProject));
    if (gomory) vrn_printf(vc, "  # of gomory mixed-integer cuts        = %8d\n", tree(kGomory));
}

void printVectors(VR_context *vc, const double *x, const double *c)
{
    const int32_t outlev = vc->opt.outlev;
    // Level 5 prints the solution alone and level 6 puts the constraints before it. x must hold
    // num_vars values at both levels, while a null c just drops the constraint part.
    if (outlev != 5 && outlev != 6) return;
    vrn_printf(vc, "\n");
    if (outlev == 6 && vc->num_cons > 0 && c != nullptr) {
        vrn_printf(vc, "Constraint Vector\n-----------------\n");
        for (int32_t i = 0; i < vc->num_cons; ++i) {
            // The name table may be missing as a whole or for a single entry; either way the
            // zero-based index stands in for the name.
            if (vc->con_names != nullptr && vc->con_names[i] != nullptr)
                vrn_printf(vc, "%25s = %19.11e\n", vc->con_names[i], c[i]);
            else
                vrn_printf(vc, "c[%8d] = %19.11e\n", i, c[i]);
        }
        vrn_printf(vc, "\n");
    }
    vrn_printf(vc, "Solution Vector\n---------------\n");
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        const int32_t t = vc->var_types[j];
        const char *kind = t == 1 ? "  (integer variable)\n" : t == 2 ? "  (binary variable)\n" : "\n";
        if (vc->var_names != nullptr && vc->var_names[j] != nullptr)
            vrn_printf(vc, "%25s = %19.11e%s", vc->var_names[j], x[j], kind);
        else
            vrn_printf(vc, "x[%8d] = %19.11e%s", j, x[j], kind);
    }
}

}  // namespace

// The two tables gain their time column at different levels: at level 2 the MISQP heading still
// lacks it, while the node heading already has it.
void printNodeIterHeading(VR_context *vc, int outlevel)
{
    if (outlevel == VR_MIP_OUTLEVEL_NONE) return;
    vrn_printf(vc, "\n");
    if (misqpMethod(vc) && (outlevel == 1 || outlevel == 2)) {
        lines(vc, {"                                              Best\n",
                   "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||\n",
                   "  ------  --------  ----------  ---------  ----------  --------  ---------\n"});
    } else if (misqpMethod(vc)) {
        lines(vc, {"                                              Best                          Cumulative\n",
                   "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||   Real Time\n",
                   "  ------  --------  ----------  ---------  ----------  --------  ---------  ----------\n"});
    } else if (outlevel == 1) {
        lines(vc, {"   Node    Left    Iinf     Objective         Best Relaxatn  Best Incumbent\n",
                   "  ------  ------  ------  --------------     --------------  --------------\n"});
    } else {
        lines(vc, {"                                            Best        Best     Cumulative\n",
                   "   Node    Left    Iinf    Objective     Relaxation   Incumbent   Real Time\n",
                   "  ------  ------  ------  ----------     ----------  ----------  ----------\n"});
    }
}

// The first match wins, so the order matters: success, the fixed texts, the single codes, then the
// ranges of infeasible codes, and last the text with the bare number.
void printMipExitMessage(VR_context *vc, int code)
{
    const bool misqp = misqpMethod(vc);
    if (code == 0) return printSuccessExit(vc);
    // A null answer means the code has no fixed text, and the search goes on below.
    if (const char *line = vrnMipFixedExitLine(code)) return lines(vc, {line});
    if (code == VR_RC_FEAS_NO_IMPROVE)
        return lines(vc, {"EXIT: MISQP feasible solution estimate cannot be improved.\n"});
    switch (code) {
    case VR_RC_MIP_EXH_INFEAS:
        return lines(vc, {misqp ? "EXIT: MISQP algorithm completed. No integer feasible point found.\n"
                                : "EXIT: All nodes have been explored. No integer feasible point found.\n"});
    case VR_RC_MIP_EXH_FEAS:
        return lines(vc, {misqp ? "EXIT: MISQP algorithm completed. Integer feasible point found.\n"
                                : "EXIT: All nodes have been explored. Integer feasible point found.\n"});
    case VR_RC_FEAS_FTOL:
        vrn_printf(vc, "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n");
        vrn_printf(vc, "      relative change in the objective function < %e for %d consecutive\n", vc->opt.ftol,
                   vc->opt.ftol_iters);
        return lines(vc, {"      feasible iterations.\n"});
    case VR_RC_FEAS_XTOL:
        vrn_printf(vc, "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n");
        // One iteration gets its own wording, since the general text speaks of a number of
        // consecutive iterations.
        if (vc->opt.xtol_iters == 1) return lines(vc, {"      relative change in solution estimate < xtol.\n"});
        vrn_printf(vc, "      relative change in solution estimate < xtol for %d consecutive iterations.\n",
                   vc->opt.xtol_iters);
        return;
    default: break;
    }
    // The infeasible codes count downward, so VR_RC_INFEASIBLE is the upper end of both ranges.
    // The MISQP test comes first, because the general test would otherwise claim the codes that
    // the ranges share.
    if (code <= VR_RC_INFEASIBLE && code >= VR_RC_INFEAS_NO_IMPROVE && misqp)
        return lines(vc, {"EXIT: MISQP algorithm completed. No integer feasible point found.\n"});
    if (code <= VR_RC_INFEASIBLE && code >= VR_RC_INFEAS_VAR_BOUNDS)
        return lines(vc, {"EXIT: Problem appears to be infeasible.\n"});
    vrn_printf(vc, "EXIT: Termination code %d.\n", code);
    vrn_printf(vc, "      Vorano could not solve the problem.\n");
}

// Expects vc->timers to exist, since the evaluation time is read from it directly. The multipliers
// are accepted but not used.
void printFinalStats(VR_context *vc, int code, const double *x, const double * /*lambda*/, const double *c, double obj)
{
    const MinlpType *run = vc->s.minlp_run;
    const bool misqp = misqpMethod(vc);
    vrn_printf(vc, "\n");
    printMipExitMessage(vc, code);
    if (vc->opt.out_hints == VR_OUT_HINTS_YES) printHints(vc);
    vrn_printf(vc, "\n");
    vrn_printf(vc, "Final Statistics for MIP\n------------------------\n");
    vrn_printf(vc, "Final objective value               = %22.14e\n", obj);
    // DBL_MAX stands for "no gap known". The MISQP branch never changes it, so its CSV row carries
    // DBL_MAX in both places.
    double absGap = DBL_MAX, relGap = DBL_MAX;
    if (misqp) {
        // The relative error divides by the scale only when that is positive: an error of 1e-6
        // with scale 100 gives 1e-8, and with scale 0 it stays 1e-6.
        const double rel = vc->feas_error_scale > 0.0 ? vc->feas_error / vc->feas_error_scale : vc->feas_error;
        vrn_printf(vc, "Final feasibility error (abs / rel) =   %8.2e / %8.2e\n", vc->feas_error, rel);
        vrn_printf(vc, "# of iterations                     = %10d\n", vc->num_iters);
        vrn_printf(vc, "# of function evaluations           = %10d\n", vc->num_fc_evals);
    } else {
        printGapAndCounts(vc, run, obj, &absGap, &relGap);
    }
    vrn_printf(vc, "Total program time (secs)           =  %12.5f (%10.3f CPU time)\n",
               static_cast<double>(getElapsedTime(vc->timers, VRN_WT_MIP)),
               static_cast<double>(getElapsedTimeCPU(vc->timers, kCpuTotal)));
    vrn_printf(vc, "Time spent in evaluations (secs)    =  %12.5f\n",
               static_cast<double>(vc->timers->wall_sum[VRN_WT_EVAL_ALL]));
    printVectors(vc, x, c);
    vrn_printf(vc, "\n===========================================================================\n\n");
    // The file is tested here because debugTiming writes to it without a check.
    if (vc->opt.mip_debug == VR_MIP_DEBUG_ALL && run != nullptr && MINLPBgetDebugFilePtr(run) != nullptr)
        debugTiming(vc, MINLPBgetDebugFilePtr(run));
    if (vc->opt.out_csvinfo) {
        // The lock is held from opening to closing the file, so the header and row of one solve
        // are not mixed with those of another thread that takes the same lock. It is released at
        // the end of the block, even when an exception leaves it.
        const std::lock_guard<std::recursive_mutex> hold(csvPrintLock());
        openCSVfile(vc);
        printCSVheader(vc);
        printCSVsolveInfo(vc, vc, 1, code, obj, DBL_MAX, DBL_MAX, absGap, relGap);
        closeCSVfile(vc);
    }
}
