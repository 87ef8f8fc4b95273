/*
 * Builds the text around a solve and sends it to the log through vrn_printf, except the build
 * line, which goes to a plain stream. Problems reach the counting code as views, which copy counts
 * and borrow array pointers, so the same counter serves both the user's problem and the presolved
 * one. The header step also stores the user's counts in the instance, which makes it more than a
 * printing step. The iteration log and the hints work from a small set of facts gathered from the
 * instance and its summary. Functions ending in For or With take those inputs explicitly; their
 * shorter namesakes collect them from the instance and forward.
 */
#include "core/solve_header.h"

#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "core/util_compare.h"

namespace {

// Twice the double-precision machine epsilon, so bounds that differ only by rounding in the last
// bits still count as equal.
constexpr double kEqualTol = 4.440892098500626e-16;  // 2^-51, relative

}  // namespace

// Copies no array: the pointers in the returned view belong to the instance or its summary, so the
// view must not outlive them or be kept across a solve.
VrnProblemView vrnApplicationProblem(const VR_context *vc)
{
    // Zeroing first means that a field added to the view later reads as 0 or null here until it
    // gets its own assignment.
    VrnProblemView v{};
    v.num_vars = vc->num_vars;
    v.var_lo = vc->app_xLoBnds;
    v.var_up = vc->app_xUpBnds;
    v.var_types = vc->var_types;
    // The one field taken from the summary: removal flags come from the presolve but are indexed
    // by user variable, so they belong with the user's view. Null means nothing was removed.
    v.var_removed = vc->summary.var_removed;
    v.var_names = vc->var_names;
    v.num_cons = vc->num_cons;
    v.con_lo = vc->con_lobnds;
    v.con_up = vc->con_upbnds;
    v.con_types = vc->con_types;
    v.con_names = vc->con_names;
    v.num_rsds = vc->num_rsds;
    v.num_compcons = vc->num_compcons;
    v.obj_type = vc->obj_type;
    v.jac_nnz = vc->jac_nnz;
    v.rsd_jac_nnz = vc->rsd_jac_nnz;
    v.hess_nnz = vc->hess_nnz;
    return v;
}

// Returns the view by value, but its arrays remain borrowed from the part that filled the summary.
VrnProblemView vrnSolverProblem(const VR_context *vc) { return vc->summary.solver; }

// Takes a snapshot: facts that change in the instance afterwards, such as the objective scale, are
// seen only by calling it again.
VrnProblemInfo vrnProblemInfo(const VR_context *vc)
{
    const VrnSolveSummary &s = vc->summary;
    VrnProblemInfo info{};
    info.is_lp = vc->is_lp;
    info.is_qp = s.is_qp;
    info.is_qcqp = s.is_qcqp;
    info.convexity = s.convexity;
    info.is_mpec = s.is_mpec;
    info.num_cones = s.num_cones;
    info.num_soc_cons_found = s.num_soc_cons_found;
    info.conic_barrier_built = s.conic_barrier_built;
    // The type comes from the solver problem, not from the user's, since presolve may change it.
    // It is -1 both for a constant objective and when no solver problem exists.
    info.pre_obj_type = s.solver.obj_type;
    info.pre_num_eq_cons = s.pre_num_eq_cons;
    info.pre_num_ineq_cons = s.pre_num_ineq_cons;
    info.obj_scale = s.obj_scale;
    return info;
}

// --- Counting -------------------------------------------------------------

void vrnCountProblem(const VrnProblemView &p, double bndrange, bool countIntegers, VrnProblemSummary *out)
{
    // Counts go into a local that is copied to the output at the end, so whatever the caller's
    // struct held before has no influence.
    VrnProblemSummary s{};
    // Both comparisons are strict, so a bound exactly at the range counts as absent. With bndrange
    // 1e20, bounds 0 and 1e20 give a variable bounded below only. A NaN fails the comparisons and
    // is treated as absent too.
    auto finite = [bndrange](double b) { return b > -bndrange && b < bndrange; };
    for (int32_t j = 0; j < p.num_vars; ++j) {
        const bool hasLo = p.var_lo != nullptr && finite(p.var_lo[j]);
        const bool hasUp = p.var_up != nullptr && finite(p.var_up[j]);
        if (hasLo && hasUp) {
            // Each variable lands in exactly one of the five bound classes, so those classes add
            // up to num_vars.
            if (equalFloats(p.var_lo[j], p.var_up[j], kEqualTol))
                ++s.num_vars_fixed;
            else
                ++s.num_vars_lo_up;
        } else if (hasLo) {
            ++s.num_vars_lo_only;
        } else if (hasUp) {
            ++s.num_vars_up_only;
        } else {
            ++s.num_vars_free;
        }
        // Type counts are independent of the bound classes: a binary variable with bounds 0 and 1
        // is counted here and also as bounded on both sides.
        if (countIntegers && p.var_types != nullptr) {
            if (p.var_types[j] == 2) ++s.num_bin_vars;
            if (p.var_types[j] == 1) ++s.num_int_vars;
        }
    }
    for (int32_t i = 0; i < p.num_cons; ++i) {
        const bool hasLo = p.con_lo != nullptr && finite(p.con_lo[i]);
        const bool hasUp = p.con_up != nullptr && finite(p.con_up[i]);
        // The finiteness flags come first so that short-circuiting keeps a null bound array from
        // being indexed.
        const bool equality = hasLo && hasUp && equalFloats(p.con_lo[i], p.con_up[i], kEqualTol);
        const bool twoSided = hasLo && hasUp && !equality;
        // Without a type array each row gets kind 0 and is therefore counted as general.
        const int32_t kind = p.con_types != nullptr ? p.con_types[i] : 0;
        if (kind == 1 || kind == -1) {
            // The conditional yields the counter itself, not a copy, so the increment acts on the
            // chosen field. A row without finite bounds is no equality and so counts as an
            // inequality.
            ++(equality ? s.num_lin_eq : s.num_var_kinds_a);
        } else if (kind == 2) {
            ++(equality ? s.num_quad_eq : s.num_quad_ineq);
            if (twoSided) ++s.num_quad_ranged;
        } else {
            // Takes kind 0 and also kind 3, the conic rows, so cones appear in the general
            // nonlinear lines of the table.
            ++(equality ? s.num_gen_eq : s.num_gen_ineq);
            if (twoSided) ++s.num_gen_ranged;
        }
        // Counts across the three kinds. There is no separate linear ranged counter; the table
        // derives it by subtracting the nonlinear ranged rows.
        if (twoSided) ++s.num_ranged_cons;
    }
    // The totals are derived once the loop is done, so they agree with the per-kind counters.
    // Linear rows enter num_eq_cons but none of the num_nl totals.
    s.num_nl_eq = s.num_quad_eq + s.num_gen_eq;
    s.num_nl_ineq = s.num_quad_ineq + s.num_gen_ineq;
    s.num_eq_cons = s.num_lin_eq + s.num_nl_eq;
    s.num_nl_ranged_cons = s.num_quad_ranged + s.num_gen_ranged;
    *out = s;
}

// --- Banner and problem characteristics -------------------------------------

void printBanner(VR_context *vc)
{
    char release[14];
    // The length passed must match the size of the buffer above; change both together.
    VRN_get_release(14, release);
    vrn_printf(vc, "\n");
    vrn_printf(vc, "=======================================\n");
    vrn_printf(vc, "         Pelmora %s\n", release);
    vrn_printf(vc, "=======================================\n");
    vrn_printf(vc, "\n");
}

void printHead(VR_context *vc) { printHeadFor(vc, vrnApplicationProblem(vc), vrnSolverProblem(vc)); }

// Counts first and prints second. The user's counts are written to the instance even when nothing
// is printed; the presolved counts stay local and serve only the table.
void printHeadFor(VR_context *vc, const VrnProblemView &user, const VrnProblemView &solver)
{
    const VrnParams &o = vc->opt;
    const bool mip = vc->is_mip == 1;

    VrnProblemSummary app{};
    vrnCountProblem(user, o.bndrange, mip, &app);
// Expands to one assignment per name in the counter list, so a counter added there is stored
// without a change here. The two ranged counts outside the list are not stored.
#define VRN_STORE_COUNTER(name) vc->name = app.name;
    VRN_PROBLEM_SUMMARY_COUNTERS(VRN_STORE_COUNTER)
#undef VRN_STORE_COUNTER

    const bool column = o.presolve != VR_PRESOLVE_NO &&
                        (!mip || o.mip_method == VR_MIP_METHOD_BB || o.mip_method == VR_MIP_METHOD_MISQP);
    // Remains all zero when there is no presolved column; the row printer then drops the second
    // value.
    VrnProblemSummary pre{};
    if (column) {
        // Integer counting is off because the solver view carries no variable types; the loop
        // below supplies those counts from the user's arrays.
        vrnCountProblem(solver, o.bndrange, false, &pre);
        // Integer counts of the presolved column: the user's variables that
        // the presolve kept.
        if (mip && user.var_types != nullptr) {
            for (int32_t j = 0; j < user.num_vars; ++j) {
                // With no removal array, each user variable counts as kept, and the presolved
                // integer counts equal the user's.
                if (user.var_removed != nullptr && user.var_removed[j] != 0) continue;
                if (user.var_types[j] == 2) ++pre.num_bin_vars;
                if (user.var_types[j] == 1) ++pre.num_int_vars;
            }
        }
    }

    // Must stay below the counter store: a re-solve or a silent run prints nothing, yet still
    // refreshes the counters in the instance.
    if (vc->is_resolve || o.outlev == VR_OUTLEV_NONE) return;

    // Takes 64-bit values because the nonzero counts are 64-bit; the casts to long long match the
    // %lld format on platforms where int64_t is a different type.
    auto line = [&](const char *label, int64_t value, int64_t presolved) {
        if (column)
            vrn_printf(vc, "%-43s%12lld (%12lld)\n", label, static_cast<long long>(value),
                       static_cast<long long>(presolved));
        else
            vrn_printf(vc, "%-43s%12lld\n", label, static_cast<long long>(value));
    };

    vrn_printf(vc, "\n");
    if (column)
        vrn_printf(vc, "Problem Characteristics                                 (   Presolved)\n");
    else
        vrn_printf(vc, "Problem Characteristics\n");
    vrn_printf(vc, "-----------------------\n");
    vrn_printf(vc, "%s", vc->obj_goal == 1 ? "Objective goal:  Maximize\n" : "Objective goal:  Minimize\n");
    // Describes the user's objective, not the presolved one; type 0 reaches the default.
    switch (user.obj_type) {
    case -1: vrn_printf(vc, "Objective type:  constant\n"); break;
    case 1: vrn_printf(vc, "Objective type:  linear\n"); break;
    case 2: vrn_printf(vc, "Objective type:  quadratic\n"); break;
    default: vrn_printf(vc, "Objective type:  general\n"); break;
    }

    line("Number of variables:", user.num_vars, solver.num_vars);
    line("    bounded below only:", app.num_vars_lo_only, pre.num_vars_lo_only);
    line("    bounded above only:", app.num_vars_up_only, pre.num_vars_up_only);
    line("    bounded below and above:", app.num_vars_lo_up, pre.num_vars_lo_up);
    line("    fixed:", app.num_vars_fixed, pre.num_vars_fixed);
    line("    free:", app.num_vars_free, pre.num_vars_free);
    if (mip) {
        line("Number of binary variables:", app.num_bin_vars, pre.num_bin_vars);
        line("Number of integer variables:", app.num_int_vars, pre.num_int_vars);
    }

    // Least-squares problems show residuals in place of the constraint rows, and the residual
    // Jacobian in place of the constraint Jacobian.
    if (vc->is_lsq) {
        line("Number of residuals:", user.num_rsds, solver.num_rsds);
        line("Number of nonzeros in Jacobian:", user.rsd_jac_nnz, solver.rsd_jac_nnz);
    } else {
        // Example: with 7 linear inequalities, and 5 ranged rows of which 2 are nonlinear, 5 - 2 =
        // 3 linear rows are two-sided and 7 - 3 = 4 are one-sided.
        auto linRanged = [](const VrnProblemSummary &s) { return s.num_ranged_cons - s.num_nl_ranged_cons; };
        line("Number of constraints:", user.num_cons, solver.num_cons);
        line("    linear equalities:", app.num_lin_eq, pre.num_lin_eq);
        line("    quadratic equalities:", app.num_quad_eq, pre.num_quad_eq);
        line("    gen. nonlinear equalities:", app.num_gen_eq, pre.num_gen_eq);
        line("    linear one-sided inequalities:", app.num_var_kinds_a - linRanged(app),
             pre.num_var_kinds_a - linRanged(pre));
        line("    quadratic one-sided inequalities:", app.num_quad_ineq - app.num_quad_ranged,
             pre.num_quad_ineq - pre.num_quad_ranged);
        line("    gen. nonlinear one-sided inequalities:", app.num_gen_ineq - app.num_gen_ranged,
             pre.num_gen_ineq - pre.num_gen_ranged);
        line("    linear two-sided inequalities:", linRanged(app), linRanged(pre));
        line("    quadratic two-sided inequalities:", app.num_quad_ranged, pre.num_quad_ranged);
        line("    gen. nonlinear two-sided inequalities:", app.num_gen_ranged, pre.num_gen_ranged);
        // The presolved count matters only if its column is printed, so pairs present just in the
        // solver problem show the line only then.
        const bool showPairs = column ? (user.num_compcons > 0 || solver.num_compcons > 0) : user.num_compcons > 0;
        if (showPairs) line("Number of complementarities:", user.num_compcons, solver.num_compcons);
        line("Number of nonzeros in Jacobian:", user.jac_nnz, solver.jac_nnz);
    }
    if (vc->is_lp && solver.hess_nnz < 1)
        line("Number of nonzeros in Hessian:", 0, 0);
    else
        line("Number of nonzeros in Hessian:", user.hess_nnz, solver.hess_nnz);

    // Uses the user's counts, with a fixed variable counting like an equality: 5 variables, 2 of
    // them fixed, and 4 equalities give 5 < 6 and a warning. The cast makes the sum 64-bit, so it
    // cannot overflow.
    if (static_cast<int64_t>(user.num_vars) < static_cast<int64_t>(app.num_vars_fixed) + app.num_eq_cons)
        vrn_printf(vc, "\nWARNING: Problem has more equality constraints than variables.\n");
}

// --- Iteration log ----------------------------------------------------------

namespace {

// The objective as the user stated it: unscaled, and with the user's sign.
double userObjective(const VR_context *vc, const VrnProblemInfo &info, double obj)
{
    // A zero or non-finite scale is ignored, which avoids dividing by it. When maximising with
    // scale 10, a solver value of -50 becomes -5 here and 5 after the sign change.
    if (vc->opt.scale != VR_SCALE_NEVER && info.obj_scale != 0.0 && std::isfinite(info.obj_scale))
        obj /= info.obj_scale;
    if (vc->obj_goal == 1) obj = -obj;
    return obj;
}

}  // namespace

void printIterHead(VR_context *vc, int level, int iter, double obj, double feasError)
{
    printIterHeadWith(vc, vrnProblemInfo(vc), level, iter, obj, feasError);
}

void printIterHeadWith(VR_context *vc, const VrnProblemInfo &info, int level, int iter, double obj,
                       double feasError)
{
    const double shown = userObjective(vc, info, obj);
    vrn_printf(vc, "\n");
    // The threshold matches the one in printIterWith, so pass the same level to both or the rows
    // will not line up with this heading.
    if (level > 3) {
        vrn_printf(vc, "  Iter     fCount     Objective      FeasError   OptError    ||Step||    CGits \n");
        vrn_printf(vc, "--------  --------  --------------  ----------  ----------  ----------  -------\n");
        // The first row ends after the feasibility error, as no step or optimality error is passed
        // in. The evaluation count comes from the instance here, while later rows take it from the
        // caller.
        vrn_printf(vc, "%8d  %8d  %14.6e %11.3e\n", iter, vc->num_fc_evals, shown, feasError);
    } else {
        vrn_printf(vc, "  Iter      Objective      FeasError   OptError    ||Step||    CGits \n");
        vrn_printf(vc, "--------  --------------  ----------  ----------  ----------  -------\n");
        vrn_printf(vc, "%8d  %14.6e %11.3e\n", iter, shown, feasError);
    }
}

void printIter(VR_context *vc, int level, const uint32_t counts[2], uint32_t cgIters, int stepCode,
               double obj, double feasError, double optimalityError, double stepNorm)
{
    // Gathers the facts anew for each row, so a changed objective scale takes effect from the next
    // row on.
    printIterWith(vc, vrnProblemInfo(vc), level, counts, cgIters, stepCode, obj, feasError,
                  optimalityError, stepNorm);
}

void printIterWith(VR_context *vc, const VrnProblemInfo &info, int level, const uint32_t counts[2],
                   uint32_t cgIters, int stepCode, double obj, double feasError,
                   double optimalityError, double stepNorm)
{
    const double shown = userObjective(vc, info, obj);
    // Other step codes, for example 2, print nothing unless the level is 2 and the solve is done.
    const bool fullRow = stepCode == 1 || stepCode == 4;
    if (fullRow && level > 3) {
        vrn_printf(vc, "%8u  %8u  %14.6e %11.3e %11.3e %11.3e  %7u\n", counts[0], counts[1], shown, feasError,
                   optimalityError, stepNorm, cgIters);
    } else if (fullRow || (level == 2 && vc->s.eval_state == VRN_STATE_DONE)) {
        vrn_printf(vc, "%8u  %14.6e %11.3e %11.3e %11.3e  %7u\n", counts[0], shown, feasError, optimalityError,
                   stepNorm, cgIters);
    }
}

// --- Hints ------------------------------------------------------------------

void printHints(VR_context *vc) { printHintsWith(vc, vrnProblemInfo(vc), vc->s.return_code); }

// The tests are independent, so one solve may print several hints or none. No output level is
// checked here, and the return code affects only the non-convex quadratic hint.
void printHintsWith(VR_context *vc, const VrnProblemInfo &info, int returnCode)
{
    const VrnParams &o = vc->opt;
    const bool quadratic = info.is_qp || info.is_qcqp;
    if (vc->fd_error_stop) {
        vrn_printf(vc, "\nHINT: Stopped because error in finite-difference gradient approximation exceeds\n");
        vrn_printf(vc, "      optimality tolerance.  Use findiff_terminate option to control\n");
        vrn_printf(vc, "      termination when using finite-differencing.\n");
    }
    if (vc->ms_stopped_early) {
        vrn_printf(vc, "\nHINT: Multi-start stopped because of a low estimated probability of finding\n");
        vrn_printf(vc, "      an unobserved solution. Set ms_terminate=0 to disable multi-start rule-based\n");
        vrn_printf(vc, "      termination procedure.\n");
    }
    if (info.num_soc_cons_found > 0 && o.bar_conic_enable == VR_BAR_CONIC_ENABLE_NONE && info.conic_barrier_built) {
        vrn_printf(vc, "\nHINT: Cone constraints were identified, but option bar_conic_enable=0.\n");
        vrn_printf(vc, "      Setting bar_conic_enable=1 may improve performance.\n");
    }
    // An objective type of -1 can also mean that no solver problem exists. Requiring at least one
    // equality row excludes that case, since the row counts are then 0.
    if (info.pre_obj_type == -1 && info.pre_num_ineq_cons == 0 && info.pre_num_eq_cons > 0 &&
        info.is_mpec == 0 && info.num_cones == 0 && info.num_soc_cons_found == 0) {
        vrn_printf(vc, "\nHINT: The problem seems to be a least-squares model (i.e. the objective\n");
        vrn_printf(vc, "      function is constant and there are no general inequality constraints).\n");
        vrn_printf(vc, "      Using the Vorano least-squares interface may improve performance.\n");
    }
    // The sum is formed in 64 bits to avoid int32 overflow. For example, 60000 variables and 40000
    // constraints just reach the limit.
    if (vc->linsolver_used < VR_LINSOLVER_MKLPARDISO && static_cast<int64_t>(vc->num_vars) + vc->num_cons >= 100000) {
        vrn_printf(vc, "\nHINT: For large problems, one of the parallel linear solvers available in \n");
        vrn_printf(vc, "      Vorano (e.g., linsolver=6, 7, or 8) may improve performance.\n");
    }
    // Asked only when the user left the convexity choice automatic, as the advice is to set it.
    // The null test guards the timer reads below.
    if (quadratic && o.convex == VR_CONVEX_AUTO && vc->timers != nullptr) {
        const float checkSecs = vc->timers->wall_sum[47];
        const float solveSecs = getElapsedTime(vc->timers, VRN_WT_SOLVE);
        // A solve that took no measurable time has no share to report.
        if (solveSecs > 0.0f) {
            // Example: 0.5 s of a 20 s solve is 2.5 percent and prints the hint; 0.1 s is 0.5
            // percent and stays quiet.
            const float percent = checkSecs / solveSecs * 100.0f;
            if (percent >= 1.0f) {
                vrn_printf(vc, "\nHINT: Vorano spent %5.1f%% of solution time (%f secs) checking model\n",
                           static_cast<double>(percent), static_cast<double>(checkSecs));
                vrn_printf(vc, "      convexity. To skip the automatic convexity checker for QPs and QCQPs,\n");
                vrn_printf(vc, "      explicity set the user option convex=0 or convex=1.\n");
            }
        }
    }
    // Convexity 0, not known, passes this test as well as -1, which is why the text says
    // "appears". A solve that returned 0 gets no such hint.
    if (quadratic && info.convexity != 1 && vc->auto_setting_a == 0 && returnCode != 0) {
        vrn_printf(vc, "\nHINT: The problem appears to be a non-convex QP or QCQP.  It is advised to\n");
        vrn_printf(vc, "      experiment with different initialization strategies via the user option\n");
        vrn_printf(vc, "      ncvx_qcqp_init to try to improve performance or the solution quality.\n");
    }
    // Not limited to quadratic models: a mixed-integer problem whose convexity was never
    // determined also qualifies.
    if (o.mip_method == VR_MIP_METHOD_BB && o.mip_multistart <= VR_MIP_MULTISTART_OFF && info.convexity != 1 &&
        vc->is_mip) {
        vrn_printf(vc, "\nHINT: The problem may be a non-convex mixed-integer problem.  Set\n");
        vrn_printf(vc, "      mip_multistart=1 to enable a mixed-integer multistart heuristic,\n");
        vrn_printf(vc, "      which may improve the chances of finding the global solution.\n");
    }
    // Convexity plays no part here, but an enabled continuous multistart suppresses the hint.
    if (o.mip_method == VR_MIP_METHOD_MISQP && o.mip_multistart <= VR_MIP_MULTISTART_OFF &&
        o.ms_enable <= VR_MULTISTART_NO && vc->is_mip) {
        vrn_printf(vc, "\nHINT: The MISQP algorithm is just a heuristic for mixed-integer problems.\n");
        vrn_printf(vc, "      Use mip_multistart=1 to enable a mixed-integer multistart heuristic,\n");
        vrn_printf(vc, "      which may improve the chances of finding the global solution.\n");
    }
}

// --- Build line -------------------------------------------------------------

void printBuildInfo(FILE *file)
{
    if (file == nullptr) return;
    // __DATE__ is fixed when this source is compiled, so rebuilding only other sources leaves the
    // printed date unchanged.
    std::fprintf(file, "Built %s", __DATE__);
#if defined(__linux__) && defined(__x86_64__)
    std::fprintf(file, " for Linux (x86 64-bit)");
#elif defined(__linux__) && defined(__aarch64__)
    std::fprintf(file, " for Linux (ARM 64-bit)");
#elif defined(__APPLE__) && defined(__x86_64__)
    std::fprintf(file, " for Mac OS X (x86 64-bit)");
#else
    std::fprintf(file, " for this platform");
#endif
#if defined(__GNUC__)
    std::fprintf(file, ", gcc %d.%d", __GNUC__, __GNUC_MINOR__);
#endif
    std::fprintf(file, "\n");
    std::fflush(file);
}
