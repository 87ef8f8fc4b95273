// Removal, fixing and emptied-row primitives of the reductions.
#include "presolve/presolve_primitives.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_storage.h"

namespace {

// Does the shared bookkeeping of the presolve reductions on the removal flags, counters and
// working bounds held in the context. Fixing a variable marks it removed, closes its bounds on the
// value, walks its column for linear rows left without variables, and stores the column for the
// postsolve once those rows pass. An emptied row is either removed or reported as infeasible, and
// the error code travels back as the return value. Dropping a bound relies on two status arrays
// that tell which bounds are gone and which ones justify a drop.
constexpr int32_t kSideLower = 1;
constexpr int32_t kBoundLower = 1;
constexpr int32_t kBoundUpper = 2;
constexpr int32_t kBoundDropped = -1;
constexpr int32_t kBoundNeeded = 1;
constexpr int32_t kTypeInteger = 1;
constexpr int32_t kTypeBinary = 2;
constexpr int32_t kVarInNoCon = -1;       // in no constraint
constexpr int32_t kVarInLinearOnly = 1;  // in linear constraints only

bool removedAt(const int32_t *flags, int32_t i) { return flags != nullptr && flags[i] != 0; }

double constantOf(const VR_context *vc, int32_t con)
{
    return vc->con_constants != nullptr ? vc->con_constants[con] : 0.0;
}

// The value of a row whose variables are all gone: its constant plus the
// contributions of the variables a bound fixes.
double emptiedRowValue(const VR_context *vc, const Presolve *ps, int32_t con)
{
    const SparseStorage *R = ps->rowJac;
    double f = constantOf(vc, con);
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t v = R->indices[p];
        // A variable removed by one of the fixed kinds has its value in the lower presolve bound.
        // With constant 1 and a term 3 y where y was fixed at 2, the row value is 1 + 3 * 2 = 7.
        if (removedAt(vc->var_removed, v) && presolveVarFixedKind(vc->var_removed_how[v]))
            f += R->values[p] * vc->app_xLoPresolve[v];
    }
    return f;
}

bool rowEmpty(const VR_context *vc, const Presolve *ps, int32_t con)
{
    // A row without entries counts as empty too, because the loop then finds no variable that is
    // still present.
    const SparseStorage *R = ps->rowJac;
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p)
        if (!removedAt(vc->var_removed, R->indices[p])) return false;
    return true;
}

// Tests the emptied row against its working bounds and removes it (kind
// 5), or reports it infeasible.
int32_t settleEmptiedRow(VR_context *vc, Presolve *ps, int32_t con)
{
    const double f = emptiedRowValue(vc, ps, con);
    const double lo = vc->con_implied_bnds[con], up = vc->con_implied_upbnds[con];
    const double t = vc->opt.presolve_tol, range = vc->opt.bndrange;
    // A bound at or beyond bndrange is infinite and cannot be violated. With a tolerance of 1e-6
    // and lo = 3, a value of 2.9999995 still passes, while 2.99 is reported.
    const bool belowLo = lo > -range && f < lo - t;
    const bool aboveUp = up < range && f > up + t;
    if (!belowLo && !aboveUp) {
        if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
            vrn_printf(vc, "      Removing empty constraint %s: %g <= %g <= %g\n", psConLabel(vc, con).text, lo, f, up);
        presolveRemoveConstraint(vc, con, CON_REMOVED_NO_VARS);
        return 0;
    }
    return presolveReportInfeasibleRow(vc, ps, con, f, lo, up, belowLo);
}

PsLabel label(const char *const *names, int32_t i, char prefix)
{
    // The label is returned by value, so a caller may pass its text straight to a print call: the
    // temporary lives until that full expression ends.
    PsLabel l{};
    if (names != nullptr && names[i] != nullptr)
        std::snprintf(l.text, sizeof l.text, "%.15s", names[i]);
    else
        std::snprintf(l.text, sizeof l.text, "%c%d", prefix, i);
    return l;
}

}  // namespace

int32_t presolveReportInfeasibleRow(VR_context *vc, Presolve *ps, int32_t con, double value, double lo, double up,
                                    bool belowLower)
{
    vrn_printf(vc, "ERROR: Infeasible constraint deduced from presolve.\n");
    if (vc->con_names != nullptr && vc->con_names[con] != nullptr)
        vrn_printf(vc, "       Deduced constraint value: %s = %24.14e\n", vc->con_names[con], value);
    else
        vrn_printf(vc, "       Deduced constraint value: c[%d] = %24.14e\n", con, value);
    // The recorded violation is the positive distance to the broken bound: a value of 2 under a
    // lower bound of 5 gives 3. The caller chooses the side through belowLower, and it is not
    // tested again here.
    double violation;
    if (belowLower) {
        violation = lo - value;
        vrn_printf(vc, "       violates the constraint lower bound = %24.14e\n", lo);
    } else {
        violation = value - up;
        vrn_printf(vc, "       violates the constraint upper bound = %24.14e\n", up);
    }
    presolveSetError(ps, PSV_ERROR_CONSTRAINT, con, VR_RC_INFEAS_CON_BOUNDS, violation);
    return VR_RC_INFEAS_CON_BOUNDS;
}

void presolvePrintInfeasibleVar(VR_context *vc, int32_t x)
{
    vrn_printf(vc, "ERROR: Infeasible variable bound deduced from presolve.\n");
    if (vc->var_names != nullptr && vc->var_names[x] != nullptr)
        vrn_printf(vc, "       Variable: %s\n", vc->var_names[x]);
    else
        vrn_printf(vc, "       Variable: x[%d]\n", x);
}

int32_t presolveReportInfeasibleVarBound(VR_context *vc, Presolve *ps, int32_t x, double lower, double upper)
{
    presolvePrintInfeasibleVar(vc, x);
    vrn_printf(vc, "       deduced upper bound = %24.14e is less than\n", upper);
    vrn_printf(vc, "       deduced lower bound = %24.14e\n", lower);
    // The bounds cross, so lower - upper is the positive size of the gap, for example 4 - 1 = 3.
    presolveSetError(ps, PSV_ERROR_VARIABLE, x, VR_RC_INFEAS_VAR_BOUNDS, lower - upper);
    return VR_RC_INFEAS_VAR_BOUNDS;
}

int32_t presolveReportUnboundedVar(VR_context *vc, Presolve *ps, int32_t x, int32_t code)
{
    vrn_printf(vc, "ERROR: Unbounded variable deduced from presolve.\n");
    if (vc->var_names != nullptr && vc->var_names[x] != nullptr)
        vrn_printf(vc, "       Variable %s", vc->var_names[x]);
    else
        vrn_printf(vc, "       Variable x[%d]", x);
    vrn_printf(vc, " appearing linearly in the objective is unbounded.\n");
    if (code == VR_RC_UNBOUNDED_OR_INFEAS) vrn_printf(vc, "       Problem is unbounded if feasible.\n");
    // An unbounded variable has no distance to a bound, so the violation is recorded as 0.
    presolveSetError(ps, PSV_ERROR_VARIABLE, x, code, 0.0);
    return code;
}

int32_t presolveVarIsInteger(const VR_context *vc, int32_t var)
{
    return vc->mip_var_types != nullptr && (vc->mip_var_types[var] == kTypeInteger || vc->mip_var_types[var] == kTypeBinary)
               ? 1
               : 0;
}

int32_t presolveVarInPair(const VR_context *vc, int32_t var)
{
    // A negative partner index means that the variable belongs to no pair.
    return vc->num_compcons > 0 && vc->ccon_partner != nullptr && vc->ccon_partner[var] >= 0 ? 1 : 0;
}

int32_t presolveAnyLinearVariable(const VR_context *vc)
{
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (presolveVarIsLinear(vc, j)) return 1;
    return 0;
}

int32_t presolveStartMayShift(const VR_context *vc, int32_t var)
{
    // The tests run from the most general to the narrowest. The anyshift setting allows the move
    // at once, then a start value the user did not give is free to move, and a given one may move
    // only under linshift when the variable is in linear rows or in none.
    const int32_t setting = vc->presolve_initpt_work;
    if (setting == VR_PRESOLVE_INITPT_ANYSHIFT) return 1;
    if (vc->x_init_given == nullptr || vc->x_init_given[var] == 0) return 1;
    const int32_t kind = vc->var_con_kind != nullptr ? vc->var_con_kind[var] : kVarInNoCon;
    return setting == VR_PRESOLVE_INITPT_LINSHIFT && (kind == kVarInNoCon || kind == kVarInLinearOnly) ? 1 : 0;
}

PsLabel psVarLabel(const VR_context *vc, int32_t var) { return label(vc->var_names, var, 'x'); }
PsLabel psConLabel(const VR_context *vc, int32_t con) { return label(vc->con_names, con, 'c'); }

double presolveEqualityTol(const VR_context *vc)
{
    // The tolerance is held between 2^-51 and 1e-6: a presolve_tol of 1e-8 is used as it is, 1e-3
    // is cut to 1e-6, and 0 is raised to 2^-51.
    return std::min(1e-6, std::max(kPresolveEqualTol, vc->opt.presolve_tol));
}

PsTimer::PsTimer(VR_context *vc, int32_t slot) : vc_(vc), slot_(slot)
{
    // Without timers both ends of the scope do nothing, so callers need no test of their own.
    if (vc_->timers != nullptr) startTimer(vc_->timers, slot_);
}

PsTimer::~PsTimer()
{
    if (vc_->timers != nullptr) stopTimer(vc_->timers, slot_);
}

// Lowers the count of remaining variables without looking at the flag, so it must be called once
// per variable; a second call would make pre_num_vars too small.
void presolveRemoveVariable(VR_context *vc, int32_t var, int32_t how)
{
    vc->var_removed[var] = 1;
    vc->pre_num_vars -= 1;
    vc->var_removed_how[var] = how;
}

// As for variables, the row must still be present, because the count drops on each call.
void presolveRemoveConstraint(VR_context *vc, int32_t con, int32_t how)
{
    vc->con_removed[con] = 1;
    vc->pre_num_cons -= 1;
    vc->con_removed_how[con] = how;
}

int32_t presolveCheckForEmptyConstraint(VR_context *vc, Presolve *ps, int32_t var)
{
    // The column copy uses the same storage type as the row copy: rowRange is indexed by the
    // variable here, and indices holds constraints.
    const SparseStorage *C = ps->colJac;
    for (int64_t q = C->rowRange[var].start; q < C->rowRange[var].end; ++q) {
        const int32_t con = C->indices[q];
        if (removedAt(vc->con_removed, con) || vc->con_types == nullptr || vc->con_types[con] != VR_CONTYPE_LINEAR)
            continue;
        if (!rowEmpty(vc, ps, con)) continue;
        // The first infeasible row ends the walk. Rows of the column settled before it stay
        // removed.
        if (const int32_t rc = settleEmptiedRow(vc, ps, con)) return rc;
    }
    return 0;
}

int32_t presolveFixVariable(VR_context *vc, Presolve *ps, int32_t var, int32_t how, double value)
{
    // The removal flag and the bounds must be set before the rows are tested, because rowEmpty
    // reads the flag and emptiedRowValue reads the kind and the lower presolve bound. Fixing x at
    // 2 in 2 x + 3 y, with y already fixed at 1, empties the row with value 7.
    presolveRemoveVariable(vc, var, how);
    vc->app_xLoPresolve[var] = vc->app_xUpPresolve[var] = value;
    vc->app_xLoTight[var] = vc->app_xUpTight[var] = value;
    if (const int32_t rc = presolveCheckForEmptyConstraint(vc, ps, var)) return rc;
    postSolveStoreCol(vc, ps, var);
    return 0;
}

int32_t presolveRemoveEmptyConstraint(VR_context *vc, Presolve *ps, int32_t con)
{
    return settleEmptiedRow(vc, ps, con);
}

void updateBndStatus(VR_context *vc, const SparseStorage *S, int32_t row, int32_t var, const int32_t *boundKinds)
{
    for (int64_t p = S->rowRange[row].start; p < S->rowRange[row].end; ++p) {
        const int32_t v = S->indices[p];
        // The bound of var itself is the one being implied, so it does not support the
        // implication.
        if (v == var) continue;
        if (boundKinds[v] == kBoundLower)
            vc->presolve_arrays[v] = kBoundNeeded;
        else if (boundKinds[v] == kBoundUpper)
            vc->var_upbnd_status[v] = kBoundNeeded;
    }
}

// Guards against circular drops. If x's bound was dropped because y's bound implies it, y's bound
// must not then be dropped on the strength of x's. The row is read from plain arrays, so starts
// needs an entry at row + 1.
int32_t canRemoveBound(const VR_context *vc, int32_t row, int32_t var, const int32_t *indices, const int64_t *starts,
                       const int32_t *boundKinds)
{
    for (int64_t p = starts[row]; p < starts[row + 1]; ++p) {
        const int32_t v = indices[p];
        if (v == var) continue;
        if (boundKinds[v] == kBoundLower && vc->presolve_arrays[v] == kBoundDropped) return 0;
        if (boundKinds[v] == kBoundUpper && vc->var_upbnd_status[v] == kBoundDropped) return 0;
    }
    return 1;
}

int32_t presolveDropRedundantVarBndFromCon(VR_context *vc, Presolve *ps, int32_t side, int32_t var, int32_t con,
                                           int32_t conSide, const int32_t *boundKinds)
{
    // Does not check that the drop is sound; canRemoveBound gives that answer and has to be asked
    // beforehand. The trace comes before the change because it prints the bound that is about to
    // be lost.
    const bool lower = side == kSideLower;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "    ->From %s %s on %s: Drop redundant %s bound: %g -> %cinf\n", psConLabel(vc, con).text,
                   conSide == kSideLower ? "LO" : "UP", psVarLabel(vc, var).text, lower ? "lower" : "upper",
                   lower ? vc->app_xLoPresolve[var] : vc->app_xUpPresolve[var], lower ? '-' : '+');
    ps->nVarBndRedundant += 1;
    if (lower) {
        // The largest double stands for infinity, and the status entry records that this bound is
        // gone. The tight bound is left as it was.
        vc->app_xLoPresolve[var] = -DBL_MAX;
        vc->presolve_arrays[var] = kBoundDropped;
    } else {
        vc->app_xUpPresolve[var] = DBL_MAX;
        vc->var_upbnd_status[var] = kBoundDropped;
    }
    // The bounds of the row's other variables now carry the dropped one, so they are marked as
    // needed.
    updateBndStatus(vc, ps->rowJac, con, var, boundKinds);
    return 1;
}

namespace {

void traceBoundFromCon(VR_context *vc, const char *which, int32_t side, int32_t var, int32_t con, int32_t conSide,
                       double current, double bound)
{
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
        vrn_printf(vc, "    ->From %s %s on %s: %s%s: %g -> %g\n", psConLabel(vc, con).text,
                   conSide == kSideLower ? "LO" : "UP", psVarLabel(vc, var).text, which,
                   side == kSideLower ? "Inf raised" : "Sup lowered", current, bound);
}

}  // namespace

int32_t presolveUpdateTightVarBndFromCon(VR_context *vc, Presolve *ps, int32_t side, int32_t var, int32_t con,
                                         int32_t conSide, double bound, double extra)
{
    const bool lower = side == kSideLower;
    // Traced before the test below, so the verbose output also shows deductions that turn out to
    // be no tighter.
    traceBoundFromCon(vc, "tight ", side, var, con, conSide, lower ? vc->app_xLoTight[var] : vc->app_xUpTight[var],
                      bound);
    if (lower) {
        // Written as a negated comparison so that a NaN bound is rejected together with one that
        // is equal or weaker.
        if (!(bound > vc->app_xLoTight[var])) return 0;
        vc->app_xLoTight[var] = bound;
    } else {
        if (!(bound < vc->app_xUpTight[var])) return 0;
        vc->app_xUpTight[var] = bound;
    }
    ps->nVarBndTightened += 1;
    // The side is recorded as -1 for a lower bound and 1 for an upper bound.
    applyStrengthenVarBound(vc, ps, var, con, lower ? -1 : 1, bound, extra);
    return 1;
}

int32_t presolveUpdatePreVarBndFromCon(VR_context *vc, Presolve *ps, int32_t side, int32_t var, int32_t con,
                                       int32_t conSide, double bound, double extra)
{
    const bool lower = side == kSideLower;
    traceBoundFromCon(vc, "", side, var, con, conSide, lower ? vc->app_xLoPresolve[var] : vc->app_xUpPresolve[var],
                      bound);
    if (lower) {
        if (!(bound > vc->app_xLoPresolve[var])) return 0;
        vc->app_xLoPresolve[var] = bound;
        // Keeps the tight bound at least as narrow as the presolve bound. Raising the presolve
        // bound from 0 to 2 leaves a tight bound of 3 alone but lifts one of 1 to 2.
        vc->app_xLoTight[var] = std::max(vc->app_xLoTight[var], bound);
    } else {
        if (!(bound < vc->app_xUpPresolve[var])) return 0;
        vc->app_xUpPresolve[var] = bound;
        vc->app_xUpTight[var] = std::min(vc->app_xUpTight[var], bound);
    }
    applyStrengthenVarBound(vc, ps, var, con, lower ? -1 : 1, bound, extra);
    return 1;
}
