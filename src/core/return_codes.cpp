/*
 * Maps a solve's return code to the words of its final message. One static table holds a row per
 * known code, and printExitMessage looks the row up and follows its kind: print the stored lines,
 * call the row's function, or print a shared fatal, unknown or internal-error text. The row
 * functions choose their wording from options, the solve state and the problem information, so
 * those must be final before the message is printed. A second, smaller table serves mixed-integer
 * solves, whose wording differs for the same codes.
 */
#include "core/return_codes.h"

#include <cmath>

#include "core/context.h"
#include "core/output.h"

// The support contact is a setting of the deployment.
#ifndef VORANO_SUPPORT_CONTACT
#define VORANO_SUPPORT_CONTACT "support@vorano.example"
#endif

namespace {

// --- Lines that depend on the solve's state ---------------------------------

void exitSuccess(VR_context *vc, const VrnProblemInfo &info, int)
{
    // The tests below run from the most specific reason for stopping to the general one, and the
    // first match decides the wording. Changing their order changes the message.
    const VrnParams &o = vc->opt;
    // A stop value counts as given only when its magnitude is strictly below objrange. With an
    // objrange of 1e20, for instance, an fstopval of -5 is given and one of 1e20 is not.
    const bool stopValueGiven = o.objrange > std::fabs(o.fstopval);
    // Multistart with a stop value gets wording that covers both outcomes, and it takes precedence
    // over satisfactory_exit.
    if (o.ms_enable == VR_MULTISTART_YES && stopValueGiven) {
        vrn_printf(vc, "EXIT: Optimal or satisfactory solution found.\n");
    } else if (vc->satisfactory_exit) {
        vrn_printf(vc, "EXIT: Satisfactory solution found.\n");
        // The direction of the inequality follows the goal: a maximisation is satisfied from above
        // the stop value, a minimisation from below.
        if (vc->obj_goal == 1)
            vrn_printf(vc, "      The solution estimate is feasible with objective >= %e\n", o.fstopval);
        else
            vrn_printf(vc, "      The solution estimate is feasible with objective <= %e\n", o.fstopval);
    } else if (o.algorithm == VR_ALG_PRESOLVE) {
        // The presolve and initial-point choices are matched by value before the range test on
        // VR_ALG_AUTOMATIC, so that test cannot catch them.
        vrn_printf(vc, "EXIT: Termination after presolve.\n");
    } else if (o.algorithm == VR_ALG_INITPT) {
        vrn_printf(vc, "EXIT: Termination after initial point.\n");
    } else if (o.algorithm < VR_ALG_AUTOMATIC) {
        vrn_printf(vc, "EXIT: Unknown termination.\n");
    } else if (info.convexity == 1) {
        // For a convex problem a local optimum is also a global one, so the word "locally" is
        // dropped. Any convexity value other than 1 gets the cautious wording.
        vrn_printf(vc, "EXIT: Optimal solution found.\n");
    } else {
        vrn_printf(vc, "EXIT: Locally optimal solution found.\n");
    }
}

// Picks between singular and plural wording by xtol_iters. severalIterations is itself the format
// string and must contain exactly one %d, while oneIteration is printed through "%s" and takes no
// arguments. Any count other than 1 uses the plural text.
void exitXtolLine(VR_context *vc, const char *oneIteration, const char *severalIterations)
{
    if (vc->opt.xtol_iters == 1)
        vrn_printf(vc, "%s", oneIteration);
    else
        vrn_printf(vc, severalIterations, vc->opt.xtol_iters);
}

// The first line is common to both wordings; exitXtolLine finishes the sentence it starts, so the
// two calls have to stay together and in this order.
void exitFeasXtol(VR_context *vc, const VrnProblemInfo &, int)
{
    vrn_printf(vc, "EXIT: Primal feasible solution; terminate because the relative change in\n");
    exitXtolLine(vc, "      solution estimate < xtol.\n",
                 "      solution estimate < xtol for %d consecutive iterations.\n");
}

// Unlike the xtol messages, this one has a single wording and prints the iteration count even when
// it is 1. Both numbers are the option values, not measurements from the solve.
void exitFeasFtol(VR_context *vc, const VrnProblemInfo &, int)
{
    vrn_printf(vc, "EXIT: Primal feasible solution; terminate because the relative change in\n");
    vrn_printf(vc, "      the objective function < %e for %d consecutive feasible iterations.\n", vc->opt.ftol,
               vc->opt.ftol_iters);
    vrn_printf(vc, "      Decrease ftol or increase ftol_iters to try for more accuracy.\n");
}

void exitInfeasible(VR_context *vc, const VrnProblemInfo &info, int)
{
    // While presolve_done is 0 the message says nothing of convergence and gives the verdict
    // alone, whatever the convexity.
    if (vc->presolve_done == 0) {
        vrn_printf(vc, "EXIT: The problem is determined to be infeasible.\n");
    } else if (info.convexity == 1) {
        // In a convex problem a point that locally minimises infeasibility does so globally, which
        // allows the firm statement. Otherwise the point proves nothing about other regions, hence
        // the advice to try multistart.
        vrn_printf(vc, "EXIT: Convergence to an infeasible point. The problem is determined\n");
        vrn_printf(vc, "      to be infeasible.\n");
    } else {
        vrn_printf(vc, "EXIT: Convergence to an infeasible point. Problem appears to be locally\n");
        vrn_printf(vc, "      infeasible. If problem is believed to be feasible, try multistart \n");
        vrn_printf(vc, "      to search for feasible points, or decrease infeastol.\n");
    }
}

void exitInfeasXtol(VR_context *vc, const VrnProblemInfo &, int)
{
    vrn_printf(vc, "EXIT: Terminate at infeasible point because the relative change in solution\n");
    exitXtolLine(vc, "      estimate < xtol.\n", "      estimate < xtol for %d consecutive iterations.\n");
}

// As in exitInfeasible, convexity decides how much is claimed. The advice on multistart is left
// out for a convex problem, where other starting points would not lead to a better local minimum
// of infeasibility.
void exitInfeasNoImprove(VR_context *vc, const VrnProblemInfo &info, int)
{
    if (info.convexity == 1) {
        vrn_printf(vc, "EXIT: Current infeasible solution estimate cannot be improved.\n");
    } else {
        vrn_printf(vc, "EXIT: Current infeasible solution estimate cannot be improved. Problem may\n");
        vrn_printf(vc, "      be locally infeasible. If problem is believed to be feasible, try\n");
        vrn_printf(vc, "      multistart to search for feasible points.\n");
    }
}

void exitUnbounded(VR_context *vc, const VrnProblemInfo &info, int)
{
    // The test uses the algorithm that actually ran, algorithm_used, and not the requested option.
    // For a linear problem under these two algorithms the text makes no claim about a feasible
    // iterate or about objrange.
    if (info.is_lp && (vc->algorithm_used == VR_ALG_ACT_CG || vc->algorithm_used == VR_ALG_ACT_SQP)) {
        vrn_printf(vc, "EXIT: Problem appears to be unbounded.\n");
    } else {
        vrn_printf(vc, "EXIT: Problem appears to be unbounded. Iterate is feasible and objective\n");
        vrn_printf(vc, "      magnitude > objrange.\n");
    }
}

// --- The table ----------------------------------------------------------------

using K = VrnExitKind;

// Rows are positional, so a new one must follow the field order of VrnReturnCode. Two rules are
// not checked by the compiler: a Variant row needs a function, because printExitMessage calls it
// without a test, and a Fixed row needs at least one line, or nothing is printed. Empty braces
// leave all three lines null. Keep the codes unique and in decreasing order: the lookup returns
// the first match, and vrnReturnCodes exposes the order to its readers. The fatal rows end at
// -521; from -522 on, rows before -600 use the unknown-code text.
constexpr VrnReturnCode kReturnCodes[] = {
    {0, "VR_RC_OPTIMAL", "success", K::Variant, {}, exitSuccess},
    {-100, "VR_RC_NEAR_OPT",
     "feasible and optimal as far as can be told; dual feasibility accuracy not reached", K::Fixed,
     {"EXIT: Primal feasible solution estimate cannot be improved. It appears to be\n",
      "      optimal, but desired accuracy in dual feasibility could not be achieved.\n"},
     nullptr},
    {-101, "VR_RC_FEAS_XTOL", "feasible; relative change of the solution estimate below xtol", K::Variant, {},
     exitFeasXtol},
    {-102, "VR_RC_FEAS_NO_IMPROVE", "feasible; cannot be improved, dual accuracy not reached", K::Fixed,
     {"EXIT: Primal feasible solution estimate cannot be improved; desired accuracy\n",
      "      in dual feasibility could not be achieved.\n"},
     nullptr},
    {-103, "VR_RC_FEAS_FTOL",
     "feasible; relative change of the objective below ftol for ftol_iters feasible iterations", K::Variant, {},
     exitFeasFtol},
    {-200, "VR_RC_INFEASIBLE", "converged to an infeasible point", K::Variant, {}, exitInfeasible},
    {-201, "VR_RC_INFEAS_XTOL", "infeasible; relative change of the solution estimate below xtol", K::Variant,
     {}, exitInfeasXtol},
    {-202, "VR_RC_INFEAS_NO_IMPROVE", "infeasible point cannot be improved", K::Variant, {},
     exitInfeasNoImprove},
    {-203, "VR_RC_INFEAS_MULTISTART", "multistart found no primal feasible point", K::Fixed,
     {"MULTISTART: No primal feasible point found.\n"}, nullptr},
    {-204, "VR_RC_INFEAS_CON_BOUNDS", "infeasible constraint bounds", K::Fixed,
     {"EXIT: Problem determined to be infeasible with respect to constraint bounds.\n"}, nullptr},
    {-205, "VR_RC_INFEAS_VAR_BOUNDS", "infeasible variable bounds", K::Fixed,
     {"EXIT: Problem determined to be infeasible with respect to variable bounds.\n"}, nullptr},
    {-300, "VR_RC_UNBOUNDED", "unbounded", K::Variant, {}, exitUnbounded},
    {-301, "VR_RC_UNBOUNDED_OR_INFEAS", "unbounded or infeasible", K::Fixed,
     {"EXIT: Problem is unbounded or infeasible.\n"}, nullptr},
    {-400, "VR_RC_ITER_LIMIT_FEAS", "iteration limit, feasible point", K::Fixed,
     {"EXIT: Iteration limit reached. Current point is feasible.\n"}, nullptr},
    {-401, "VR_RC_TIME_LIMIT_FEAS", "time limit, feasible point", K::Fixed,
     {"EXIT: Time limit reached. Current point is feasible.\n"}, nullptr},
    {-402, "VR_RC_FEVAL_LIMIT_FEAS", "evaluation limit, feasible point", K::Fixed,
     {"EXIT: Function evaluation limit reached. Current point is feasible.\n"}, nullptr},
    {-403, "VR_RC_MIP_EXH_FEAS", "mixed-integer: all nodes explored, integer feasible point found",
     K::MixedInteger, {}, nullptr},
    {-404, "VR_RC_MIP_TERM_FEAS", "mixed-integer: stop at the first integer feasible point", K::MixedInteger, {},
     nullptr},
    {-405, "VR_RC_MIP_SOLVE_LIMIT_FEAS", "mixed-integer: subproblem solve limit, integer feasible point found",
     K::MixedInteger, {}, nullptr},
    {-406, "VR_RC_MIP_NODE_LIMIT_FEAS", "mixed-integer: node limit, integer feasible point found",
     K::MixedInteger, {}, nullptr},
    {-410, "VR_RC_ITER_LIMIT_INFEAS", "iteration limit, infeasible point", K::Fixed,
     {"EXIT: Iteration limit reached. Current point is infeasible.\n"}, nullptr},
    {-411, "VR_RC_TIME_LIMIT_INFEAS", "time limit, infeasible point", K::Fixed,
     {"EXIT: Time limit reached. Current point is infeasible.\n"}, nullptr},
    {-412, "VR_RC_FEVAL_LIMIT_INFEAS", "evaluation limit, infeasible point", K::Fixed,
     {"EXIT: Function evaluation limit reached. Current point is infeasible.\n"}, nullptr},
    {-413, "VR_RC_MIP_EXH_INFEAS", "mixed-integer: all nodes explored, no integer feasible point",
     K::MixedInteger, {}, nullptr},
    {-415, "VR_RC_MIP_SOLVE_LIMIT_INFEAS", "mixed-integer: subproblem solve limit, no integer feasible point",
     K::MixedInteger, {}, nullptr},
    {-416, "VR_RC_MIP_NODE_LIMIT_INFEAS", "mixed-integer: node limit, no integer feasible point",
     K::MixedInteger, {}, nullptr},
    {-500, "VR_RC_CALLBACK_ERR", "a user callback failed", K::Fixed, {"EXIT: Callback function error.\n"},
     nullptr},
    {-501, "VR_RC_LP_SOLVER_ERR", "LP solver error", K::Fixed, {"EXIT: LP solver error.\n"}, nullptr},
    {-502, "VR_RC_EVAL_ERR", "evaluation error (undefined value)", K::Fixed, {"EXIT: Evaluation error.\n"},
     nullptr},
    {-503, "VR_RC_OUT_OF_MEMORY", "out of memory", K::Fixed,
     {"EXIT: Not enough memory available to solve problem.\n"}, nullptr},
    {-504, "VR_RC_USER_TERMINATION", "stop requested by the user", K::Fixed, {"EXIT: Termination by user.\n"},
     nullptr},
    {-505, "VR_RC_OPEN_FILE_ERR", "a file could not be opened (option, tuner or debug files)", K::Fatal, {},
     nullptr},
    {-506, "VR_RC_BAD_N_OR_F", "bad objective type or goal; bad problem size in the older interface", K::Fatal,
     {}, nullptr},
    {-507, "VR_RC_BAD_CONSTRAINT",
     "bad model data: undefined constant or coefficient, bad property value, L2-norm structure on a "
     "constraint that does not allow it, residuals together with constraints",
     K::Fatal, {}, nullptr},
    {-508, "VR_RC_BAD_JACOBIAN", "Jacobian entry given twice (older interface)", K::Fatal, {}, nullptr},
    {-509, "VR_RC_BAD_HESSIAN", "Hessian entry given twice (older interface)", K::Fatal, {}, nullptr},
    {-510, "VR_RC_BAD_CON_INDEX", "constraint index out of range", K::Fatal, {}, nullptr},
    {-511, "VR_RC_BAD_JAC_INDEX", "illegal Jacobian index (older interface)", K::Fatal, {}, nullptr},
    {-512, "VR_RC_BAD_HESS_INDEX", "illegal Hessian index (older interface)", K::Fatal, {}, nullptr},
    {-513, "VR_RC_BAD_CON_BOUNDS", "undefined (NaN) constraint bound", K::Fatal, {}, nullptr},
    {-514, "VR_RC_BAD_VAR_BOUNDS", "undefined (NaN) variable bound", K::Fatal, {}, nullptr},
    {-515, "VR_RC_ILLEGAL_CALL", "call out of order, or any call after an earlier input error", K::Fatal, {},
     nullptr},
    {-516, "VR_RC_BAD_VRPTR", "invalid instance", K::Fatal, {}, nullptr},
    {-517, "VR_RC_NULL_POINTER", "null array argument", K::Fatal, {}, nullptr},
    {-521, "VR_RC_BAD_PARAMINPUT", "bad argument value (gradopt, relative step sizes, a missing derivative routine)",
     K::Fatal, {}, nullptr},
    {-522, "VR_RC_LINEAR_SOLVER_ERR", "failure of the linear solver (PARDISO or the user's linear-solver callback)",
     K::Unknown, {}, nullptr},
    {-523, "VR_RC_DERIV_CHECK_FAILED", "derivative check failed", K::Unknown, {}, nullptr},
    {-524, "VR_RC_DERIV_CHECK_TERMINATE", "derivative check finished and derivcheck_terminate asks to stop",
     K::Unknown, {}, nullptr},
    {-525, "VR_RC_TUNER_COMBINATIONS", "tuner combination count too large", K::Unknown, {}, nullptr},
    {-526, "VR_RC_BAD_SIZE", "bad count (negative size, no complementarity constraints)", K::Unknown, {}, nullptr},
    {-527, "VR_RC_BAD_VAR_TYPE", "bad variable type", K::Unknown, {}, nullptr},
    {-528, "VR_RC_BAD_VAR_INDEX", "variable index out of range or repeated", K::Unknown, {}, nullptr},
    {-529, "VR_RC_BAD_OBJECTIVE",
     "bad objective data (coefficient, constant, property), residuals together with an objective", K::Unknown,
     {}, nullptr},
    {-531, "VR_RC_BAD_RSD", "bad residual data", K::Unknown, {}, nullptr},
    {-532, "VR_RC_BAD_RSD_INDEX", "residual index out of range or repeated", K::Unknown, {}, nullptr},
    {-600, "VR_RC_INTERNAL_ERROR", "internal error", K::Internal, {}, nullptr},
};

// Shared by the Fatal rows and by codes without a row that lie in the fatal range, so both read
// the same.
void printFatal(VR_context *vc, int code)
{
    vrn_printf(vc, "EXIT: Fatal Error, VRN_RC = %d.  Please check the User Manual.\n", code);
}

// Also serves mixed-integer codes that turn up in a continuous solve, where they have no wording
// of their own.
void printUnknown(VR_context *vc, int code)
{
    vrn_printf(vc, "EXIT: Unknown termination code %d.\n", code);
    vrn_printf(vc, "      Please notify %s.\n", vrnSupportContact());
}

}  // namespace

// The span views the static table, so it and the rows in it stay valid for the whole run.
std::span<const VrnReturnCode> vrnReturnCodes() { return kReturnCodes; }

// A linear scan is enough for a table of this size read once per message. The returned pointer
// refers to static storage and must not be freed.
const VrnReturnCode *vrnFindReturnCode(int code)
{
    // The loop variable has to be a reference: with a copy, the address returned would dangle.
    for (const VrnReturnCode &row : kReturnCodes)
        if (row.code == code) return &row;
    return nullptr;
}

const char *vrnSupportContact() { return VORANO_SUPPORT_CONTACT; }

void printExitMessage(VR_context *vc, const VrnProblemInfo &info, int returnCode)
{
    const VrnReturnCode *row = vrnFindReturnCode(returnCode);
    if (row == nullptr) {
        // Gaps in the table are sorted here by range alone. Code -519 has no row but lies between
        // -521 and -505, so it prints the fatal line; -414 and -530 lie outside and print the
        // unknown-code text.
        if (returnCode <= -505 && returnCode >= -521)
            printFatal(vc, returnCode);
        else
            printUnknown(vc, returnCode);
        return;
    }
    // Every kind has its own case and there is no default, so a new VrnExitKind prints nothing
    // until a case is added here.
    switch (row->exit) {
    case K::Fixed:
        // Rows with fewer than three lines leave the rest null, and those are skipped. The text
        // goes through "%s" so that a percent sign in a row would print as it stands.
        for (const char *line : row->lines)
            if (line) vrn_printf(vc, "%s", line);
        break;
    // info is used only on this path; the other kinds depend on the code or the row alone.
    case K::Variant: row->variant(vc, info, returnCode); break;
    case K::Fatal: printFatal(vc, returnCode); break;
    case K::Unknown:
    case K::MixedInteger: printUnknown(vc, returnCode); break;
    case K::Internal: vrn_printf(vc, "EXIT: Internal Error.  Please notify %s.\n", vrnSupportContact()); break;
    }
}

// For callers that have no problem information at hand: it is worked out from the instance first.
void printExitMessage(VR_context *vc, int returnCode) { printExitMessage(vc, vrnProblemInfo(vc), returnCode); }

// Returns the code so that a caller can leave its solve with a single return statement. The
// instance must not be null, since its state is written before anything is printed.
int vrnEndWithInternalError(VR_context *vc)
{
    // The state is set before the message, so the instance already counts as finished with -600
    // when the text is printed.
    vc->s.return_code = -600;
    vc->s.eval_state = VRN_STATE_DONE;
    vrn_printf(vc, "\n");
    printExitMessage(vc, -600);
    return -600;
}

namespace {

struct MipExitLine {
    int code;
    const char *text;
};

// Lines for codes that read alike in every mixed-integer method. They differ from the main table
// on purpose: for -400 a continuous solve prints "Current point is feasible", while this table
// speaks of an integer feasible point. Codes 0, -403 and -413 are among those with no entry. Each
// line ends in a newline of its own.
constexpr MipExitLine kMipFixedExitLines[] = {
    {VR_RC_UNBOUNDED, "EXIT: Problem appears to be unbounded.\n"},
    {VR_RC_ITER_LIMIT_FEAS, "EXIT: Iteration limit reached. Integer feasible point found.\n"},
    {VR_RC_TIME_LIMIT_FEAS, "EXIT: Time limit reached. Integer feasible point found.\n"},
    {VR_RC_FEVAL_LIMIT_FEAS, "EXIT: Function evaluation limit reached. Integer feasible point found.\n"},
    {VR_RC_MIP_TERM_FEAS, "EXIT: Terminating at first integer feasible point.\n"},
    {VR_RC_MIP_SOLVE_LIMIT_FEAS, "EXIT: Subproblem solve limit reached. Integer feasible point found.\n"},
    {VR_RC_MIP_NODE_LIMIT_FEAS, "EXIT: Node limit reached. Integer feasible point found.\n"},
    {VR_RC_ITER_LIMIT_INFEAS, "EXIT: Iteration limit reached. No integer feasible point found.\n"},
    {VR_RC_TIME_LIMIT_INFEAS, "EXIT: Time limit reached. No integer feasible point found.\n"},
    {VR_RC_FEVAL_LIMIT_INFEAS, "EXIT: Function evaluation limit reached. No integer feasible point found.\n"},
    {VR_RC_MIP_SOLVE_LIMIT_INFEAS, "EXIT: Subproblem solve limit reached. No integer feasible point found.\n"},
    {VR_RC_MIP_NODE_LIMIT_INFEAS, "EXIT: Node limit reached. No integer feasible point found.\n"},
    {VR_RC_CALLBACK_ERR, "EXIT: Callback function error.\n"},
    {VR_RC_LP_SOLVER_ERR, "EXIT: LP solver error.\n"},
    {VR_RC_EVAL_ERR, "EXIT: Evaluation error.\n"},
    {VR_RC_OUT_OF_MEMORY, "EXIT: Not enough memory available to solve problem.\n"},
    {VR_RC_USER_TERMINATION, "EXIT: Termination by user.\n"},
};

}  // namespace

// Null is a normal answer here and means that the caller has to supply the wording, so the result
// must be tested before it is printed. The text is a string literal and is not to be freed.
const char *vrnMipFixedExitLine(int code)
{
    for (const MipExitLine &line : kMipFixedExitLines)
        if (line.code == code) return line.text;
    return nullptr;
}
