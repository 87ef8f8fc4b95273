// The return-code table of the solve step.
#include "link/solve_status.h"

namespace {

// Codes of the table that the public header does not name.
constexpr int kRcLastInputError = -518;
// Codes are negative and ranges run downward, so -520 is the high end of its range while -518
// above is the low end of another; -519 lies in neither of these two.
constexpr int kRcFirstSetupError = -520;

// Both ends belong to the range. An entry whose high is below its low would match nothing.
struct Range {
    int high, low;  // codes low .. high
    VrlStatus status;
};

// One flag fills both the write and the fixer field, so a written point goes through the fixer.
// Entries that write without it have to be spelled out in the table.
constexpr VrlStatus plain(int solveStat, int modelStat, bool written)
{
    return {VrlStatusKind::Plain, solveStat, modelStat, written, written};
}

// For the kinds Optimal, Infeasible and Exhausted the model status given here is provisional: the
// solve step replaces it once it knows whether the model is nonlinear or discrete, or whether an
// incumbent exists. Plain entries are used as they stand.
constexpr Range kTable[] = {
    {VR_RC_OPTIMAL, VR_RC_OPTIMAL, {VrlStatusKind::Optimal, 1, 1, true, false}},
    {VR_RC_NEAR_OPT, VR_RC_FEAS_FTOL, plain(4, 7, true)},
    {VR_RC_INFEASIBLE, VR_RC_INFEAS_XTOL, {VrlStatusKind::Infeasible, 1, 4, true, true}},
    {VR_RC_INFEAS_NO_IMPROVE, VR_RC_INFEAS_NO_IMPROVE, plain(4, 6, true)},
    {VR_RC_INFEAS_MULTISTART, VR_RC_INFEAS_VAR_BOUNDS, {VrlStatusKind::Infeasible, 1, 4, true, true}},
    {VR_RC_UNBOUNDED, VR_RC_UNBOUNDED_OR_INFEAS, plain(1, 18, false)},
    {VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_FEAS, plain(2, 7, true)},
    {VR_RC_TIME_LIMIT_FEAS, VR_RC_TIME_LIMIT_FEAS, plain(3, 7, true)},
    {VR_RC_FEVAL_LIMIT_FEAS, VR_RC_FEVAL_LIMIT_FEAS, plain(4, 7, true)},
    {VR_RC_MIP_EXH_FEAS, VR_RC_MIP_EXH_FEAS, {VrlStatusKind::Exhausted, 1, 8, true, false}},
    {VR_RC_MIP_TERM_FEAS, VR_RC_MIP_NODE_LIMIT_FEAS, plain(4, 7, true)},
    {VR_RC_ITER_LIMIT_INFEAS, VR_RC_ITER_LIMIT_INFEAS, plain(2, 6, true)},
    {VR_RC_TIME_LIMIT_INFEAS, VR_RC_TIME_LIMIT_INFEAS, plain(3, 6, true)},
    {VR_RC_FEVAL_LIMIT_INFEAS, VR_RC_FEVAL_LIMIT_INFEAS, plain(4, 6, true)},
    {VR_RC_MIP_EXH_INFEAS, VR_RC_MIP_EXH_INFEAS, plain(1, 10, false)},
    {VR_RC_MIP_SOLVE_LIMIT_INFEAS, VR_RC_MIP_NODE_LIMIT_INFEAS, plain(4, 6, true)},
    {VR_RC_CALLBACK_ERR, VR_RC_LP_SOLVER_ERR, plain(10, 13, false)},
    {VR_RC_EVAL_ERR, VR_RC_OUT_OF_MEMORY, plain(4, 14, false)},
    {VR_RC_USER_TERMINATION, VR_RC_USER_TERMINATION, plain(8, 6, true)},
    {VR_RC_OPEN_FILE_ERR, kRcLastInputError, plain(10, 13, false)},
    {kRcFirstSetupError, VR_RC_LINEAR_SOLVER_ERR, plain(10, 13, false)},
    {VR_RC_DERIV_CHECK_FAILED, VR_RC_DERIV_CHECK_TERMINATE, plain(1, 14, false)},
    {VR_RC_TUNER_COMBINATIONS, VR_RC_BAD_RSD_INDEX, plain(10, 13, false)},
    {VR_RC_INTERNAL_ERROR, VR_RC_INTERNAL_ERROR, plain(10, 13, false)},
};

}  // namespace

// The first matching range wins, so a new entry must not overlap an earlier one. When nothing
// matches, *status is left untouched and the caller raises the error.
bool vrlStatusOf(int returnCode, VrlStatus *status)
{
    for (const Range &r : kTable)
        if (returnCode <= r.high && returnCode >= r.low) {
            *status = r.status;
            return true;
        }
    return false;
}
