// The end-of-solve report of a continuous solve (printFinal).
#include <cmath>

#include "core/return_codes.h"
#include "core/context.h"
#include "core/output.h"
#include "core/report_csv.h"
#include "core/timers.h"

namespace {

double relative(double absolute, double scale)
{
    // A zero scale would turn the relative error into inf or NaN in the
    // report; the absolute error is the meaningful value then.
    return scale != 0.0 ? absolute / scale : absolute;
}

// Says which of the multistart points is handed back. A return code of 0 selects one of the two
// optimal wordings, by whether |fstopval| lies below objrange; any other code is worded by whether
// a feasible point was found.
void printMultistartLine(VR_context *vc, int returnCode)
{
    const VrnParams &o = vc->opt;
    if (returnCode == 0) {
        if (o.objrange > std::fabs(o.fstopval))
            vrn_printf(vc, "MULTISTART: Best optimal or satisfactory solution is returned.\n");
        else
            vrn_printf(vc, "MULTISTART: Best locally optimal solution is returned.\n");
    } else if (vc->ms_feasible_found) {
        vrn_printf(vc, "MULTISTART: Best feasible solution estimate is returned.\n");
    } else {
        vrn_printf(vc, "MULTISTART: Least infeasible point is returned.\n");
    }
}

// Gives null for a missing table, for an index outside it and for an entry that is itself null.
// Callers then print the plain index form, such as x[ 4 ], so a partly named problem still prints
// in full.
const char *nameOf(char *const *names, int count, int k)
{
    if (names == nullptr || k < 0 || k >= count) return nullptr;
    return names[k];
}

// Prints the statistics block, then as much of the solution as outlev and the supplied arrays
// allow. x holds n values, c holds m, and lambda holds m + n: the constraint multipliers first,
// then one per variable.
void printStatistics(VR_context *vc, int n, int m, const double *x, double obj, double feasErrAbs,
                     double feasErrRel, double optErrAbs, double optErrRel, const double *c, const double *lambda)
{
    const VrnParams &o = vc->opt;
    vrn_printf(vc, "\n");
    vrn_printf(vc, "Final Statistics\n");
    vrn_printf(vc, "----------------\n");
    vrn_printf(vc, "Final objective value               = %22.14e\n", obj);
    vrn_printf(vc, "Final feasibility error (abs / rel) =   %8.2e / %8.2e\n", feasErrAbs, feasErrRel);
    vrn_printf(vc, "Final optimality error  (abs / rel) =   %8.2e / %8.2e\n", optErrAbs, optErrRel);
    vrn_printf(vc, "# of iterations                     = %10d \n", vc->num_iters);
    vrn_printf(vc, "# of CG iterations                  = %10d \n", vc->num_cg_iters);
    // A least-squares problem uses the same two counters; only the wording changes, to residuals
    // and Jacobians.
    if (vc->is_lsq == 1) {
        vrn_printf(vc, "# of residual evaluations           = %10d\n", vc->num_fc_evals);
        vrn_printf(vc, "# of Jacobian evaluations           = %10d\n", vc->num_ga_evals);
    } else {
        vrn_printf(vc, "# of function evaluations           = %10d\n", vc->num_fc_evals);
        vrn_printf(vc, "# of gradient evaluations           = %10d\n", vc->num_ga_evals);
    }
    // Only the row matching the Hessian option in force is printed; the other choices,
    // Gauss-Newton among them, get neither row.
    if (vc->hessopt_used == VR_HESSOPT_EXACT)
        vrn_printf(vc, "# of Hessian evaluations            = %10d\n", vc->num_h_evals);
    if (vc->hessopt_used == VR_HESSOPT_PRODUCT)
        vrn_printf(vc, "# of Hessian-vector product evals   = %10d\n", vc->num_hv_evals);

    const TimerBlock *t = vc->timers;
    // The wall and CPU slots are chosen as a pair and must name the same span of work. Multistart
    // is tested first, so a multistart run with the multi-algorithm method reports the multistart
    // time.
    int wall = VRN_WT_SOLVE, cpu = 0;
    if (o.ms_enable == VR_MULTISTART_YES) {
        wall = VRN_WT_MULTISTART;
        cpu = 1;
    } else if (vc->algorithm_used == VR_ALG_MULTI) {
        wall = VRN_WT_MULTIALG;
        cpu = 3;
    }
    vrn_printf(vc, "Total program time (secs)           =  %12.5f (%10.3f CPU time)\n",
               static_cast<double>(getElapsedTime(t, wall)), static_cast<double>(getElapsedTimeCPU(t, cpu)));
    // Evaluation time is given only beside the plain solve time, not beside a multistart or
    // multi-algorithm total.
    if (wall == VRN_WT_SOLVE)
        vrn_printf(vc, "Time spent in evaluations (secs)    =  %12.5f\n",
                   static_cast<double>(t->wall_sum[VRN_WT_EVAL_ALL]));

    // The vectors need their arrays; a caller without them gets the
    // statistics alone.
    char *const *varNames = vc->var_names;
    char *const *conNames = vc->con_names;
    // At exactly this level only x is printed. Higher levels print constraints and variables with
    // their multipliers, so without lambda they print no vectors at all.
    if (o.outlev == VR_OUTLEV_ITER_X && x != nullptr) {
        vrn_printf(vc, "\n");
        vrn_printf(vc, "Solution Vector\n");
        vrn_printf(vc, "---------------\n");
        for (int j = 0; j < n; ++j) {
            if (const char *name = nameOf(varNames, vc->num_vars, j))
                vrn_printf(vc, "%15s = %19.11e\n", name, x[j]);
            else
                vrn_printf(vc, "x[%8d] = %19.11e\n", j, x[j]);
        }
    } else if (o.outlev > VR_OUTLEV_ITER_X && lambda != nullptr) {
        // An unconstrained problem skips this table but still gets the variables below.
        if (m > 0 && c != nullptr) {
            vrn_printf(vc, "\n");
            vrn_printf(vc, "Constraint Vector \t\t     Lagrange Multipliers\n");
            vrn_printf(vc, "----------------- \t\t     ---------------------\n");
            for (int i = 0; i < m; ++i) {
                if (const char *name = nameOf(conNames, vc->num_cons, i))
                    vrn_printf(vc, "%15s = %19.11e,  lambda[%8d] = %19.11e\n", name, c[i], i, lambda[i]);
                else
                    vrn_printf(vc, "c[%8d] = %19.11e,   lambda[%8d] = %19.11e\n", i, c[i], i, lambda[i]);
            }
        }
        if (x != nullptr) {
            vrn_printf(vc, "\n");
            vrn_printf(vc, "Solution Vector\n");
            vrn_printf(vc, "---------------\n");
            for (int j = 0; j < n; ++j) {
                // Variable multipliers follow the m constraint multipliers: with m = 3, variable 0
                // has lambda[3].
                const int k = m + j;
                if (const char *name = nameOf(varNames, vc->num_vars, j))
                    vrn_printf(vc, "%15s = %19.11e,  lambda[%8d] = %19.11e\n", name, x[j], k, lambda[k]);
                else
                    vrn_printf(vc, "x[%8d] = %19.11e,   lambda[%8d] = %19.11e\n", j, x[j], k, lambda[k]);
            }
        }
    }
}

}  // namespace

// Finds the instance whose CSV options govern the report for vc. Sub-instances of multi-algorithm,
// multistart and tuner runs report to the parent of their run, or failing that to the root; an
// ordinary instance is its own owner. The result is null only if vc is.
VR_context *finalReportCsvOwner(VR_context *vc)
{
    if (vc->sub_multialg || vc->sub_multistart || vc->sub_tuner) {
        if (vc->run_parent) return vc->run_parent;
        if (vc->root_context) return vc->root_context;
        return vc;
    }
    // This kind goes straight to the root, without looking at run_parent.
    if (vc->sub_ms_mip && vc->root_context) return vc->root_context;
    return vc;
}

void printFinal(VR_context *vc, int csvFlag, int returnCode, int n, int m, const double *x, double obj,
                double feasErrAbs, double feasErrScale, double optimalityErrAbs, double optimalityErrScale,
                const double *c, const double *lambda, int statsFlag)
{
    // An absolute error of 1e-6 with scale 100 gives 1e-8; with scale 0 it stays 1e-6.
    const double feasErrRel = relative(feasErrAbs, feasErrScale);
    const double optErrRel = relative(optimalityErrAbs, optimalityErrScale);
    // Comes before the outlev test, so silencing the printed output does not suppress the CSV row.
    // The owner's option decides whether a row is written, while vc is passed along as the
    // instance that was solved.
    if (csvFlag) {
        VR_context *owner = finalReportCsvOwner(vc);
        if (owner->opt.out_csvinfo)
            printCSVsolveInfo(owner, vc, csvFlag, returnCode, obj, feasErrAbs, feasErrRel, optimalityErrAbs,
                              optErrRel);
    }
    const VrnParams &o = vc->opt;
    if (o.outlev == VR_OUTLEV_NONE) return;
    vrn_printf(vc, "\n");
    if (o.ms_enable == VR_MULTISTART_YES) printMultistartLine(vc, returnCode);
    // A mixed-integer instance stops here, after its CSV row and any multistart line; the exit
    // message, hints, statistics and closing rule are for continuous solves.
    if (vc->is_mip) return;

    // Built once, so that the exit message and the hints describe the same problem data.
    const VrnProblemInfo info = vrnProblemInfo(vc);
    printExitMessage(vc, info, returnCode);
    if (o.out_hints == VR_OUT_HINTS_YES) printHintsWith(vc, info, returnCode);
    // Runs that ask only for presolve or the initial point print no statistics, even when the
    // caller sets statsFlag.
    if (statsFlag && o.algorithm != VR_ALG_PRESOLVE && o.algorithm != VR_ALG_INITPT)
        printStatistics(vc, n, m, x, obj, feasErrAbs, feasErrRel, optimalityErrAbs, optErrRel, c, lambda);

    vrn_printf(vc, "\n");
    vrn_printf(vc, "===============================================================================\n");
    vrn_printf(vc, "\n");
}
