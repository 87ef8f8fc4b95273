// The small operations every reduction shares: removing a variable or a
// constraint with its removal kind, fixing a variable (which may empty
// linear rows, which are then tested against their bounds and removed or
// reported infeasible), testing one emptied row, dropping a variable bound
// that a row makes redundant together with the marks that keep such drops
// sound, and the names the presolve messages print.
#pragma once

#include <cstdint>

struct VR_context;
struct Presolve;
struct SparseStorage;

// 2^-51: the relative tolerance of "the same value" in the presolve tests.
constexpr double kPresolveEqualTol = 4.440892098500626e-16;

// A name as the presolve messages print it: the user's name cut to 15
// characters, or "x%d" / "c%d" when the model has no names.
struct PsLabel {
    char text[48];
};
PsLabel psVarLabel(const VR_context *vc, int32_t var);
PsLabel psConLabel(const VR_context *vc, int32_t con);

// Prints the report of a linear row whose value, with every variable gone,
// violates its lower (belowLower) or upper bound, fills the error report and
// returns -204.
int32_t presolveReportInfeasibleRow(VR_context *vc, Presolve *presolve, int32_t con, double value, double lo,
                                    double up, bool belowLower);
// The first two lines of the report of a variable whose bounds cannot hold.
void presolvePrintInfeasibleVar(VR_context *vc, int32_t x);
// Prints the report of variable x whose deduced bounds cross (upper below
// lower), fills the error report and returns -205.
int32_t presolveReportInfeasibleVarBound(VR_context *vc, Presolve *presolve, int32_t x, double lower, double upper);
// Prints the report of linear variable x whose cost improves without end,
// fills the error report and returns code (-300, or -301 with the line that
// the problem is unbounded if feasible).
int32_t presolveReportUnboundedVar(VR_context *vc, Presolve *presolve, int32_t x, int32_t code);
// 1 when the instance solves a relaxation in which var is integer or binary.
int32_t presolveVarIsInteger(const VR_context *vc, int32_t var);
// 1 when var belongs to a complementarity pair of the application problem.
int32_t presolveVarInPair(const VR_context *vc, int32_t var);
// 1 when some application variable occurs only linearly (0 without
// variables).
int32_t presolveAnyLinearVariable(const VR_context *vc);

// 1 when fixing var may move its start value: the user gave none, or the
// start-point setting (presolve_initpt) allows shifting it (anyshift; or
// linshift for a variable of linear constraints only).
int32_t presolveStartMayShift(const VR_context *vc, int32_t var);

// The deduction tolerance of the equality tests: min(1e-6, max(2^-51,
// presolve_tol)).
double presolveEqualityTol(const VR_context *vc);

// Starts a wall timer slot and stops it when the scope ends (every exit of
// a reduction stops its timer).
class PsTimer {
public:
    PsTimer(VR_context *vc, int32_t slot);
    ~PsTimer();
    PsTimer(const PsTimer &) = delete;
    PsTimer &operator=(const PsTimer &) = delete;

private:
    VR_context *vc_;
    int32_t slot_;
};

void presolveRemoveVariable(VR_context *vc, int32_t var, int32_t how);
void presolveRemoveConstraint(VR_context *vc, int32_t con, int32_t how);

// Removes var with removal kind `how` at `value` (all four working bounds
// become value), removes the linear rows that lose their last variable
// (kind 5) after testing their remaining constant against their bounds, and
// stores var's column for the postsolve. 0, or -204 when an emptied row is
// infeasible (the error report is filled; the column is then not stored).
int32_t presolveFixVariable(VR_context *vc, Presolve *presolve, int32_t var, int32_t how, double value);
// For a linear row whose variables the caller knows to be all removed: the
// same test and removal. 0 or -204.
int32_t presolveRemoveEmptyConstraint(VR_context *vc, Presolve *presolve, int32_t con);
// The emptied-row test of presolveFixVariable on its own, for every linear
// row of var's column. 0 or -204.
int32_t presolveCheckForEmptyConstraint(VR_context *vc, Presolve *presolve, int32_t var);

// Drops the lower (side 1) or upper bound of var as implied by row con
// (conSide 1: by its lower bound), marking the bounds of the row's other
// variables that the implication used (boundKinds[v]: 1 lower, 2 upper,
// 0 none) as needed. Returns 1.
int32_t presolveDropRedundantVarBndFromCon(VR_context *vc, Presolve *presolve, int32_t side, int32_t var,
                                           int32_t con, int32_t conSide, const int32_t *boundKinds);
// Raises the presolve lower bound (side 1) or lowers the upper bound of var
// to `bound` as implied by row con (conSide 1: by its lower bound), the
// tight bound following, and records the deduction with the variable's
// coefficient `extra` in the row. 1 when it changed, else 0.
int32_t presolveUpdatePreVarBndFromCon(VR_context *vc, Presolve *presolve, int32_t side, int32_t var, int32_t con,
                                       int32_t conSide, double bound, double extra);
// The same for the tight bound alone (the presolve bound stays); counts it
// in nVarBndTightened.
int32_t presolveUpdateTightVarBndFromCon(VR_context *vc, Presolve *presolve, int32_t side, int32_t var, int32_t con,
                                         int32_t conSide, double bound, double extra);
// Marks as needed the bound of kind boundKinds[v] of every variable v of the
// row other than var.
void updateBndStatus(VR_context *vc, const SparseStorage *storage, int32_t row, int32_t var,
                     const int32_t *boundKinds);
// 1 when no other variable of the row relies on a bound dropped earlier.
int32_t canRemoveBound(const VR_context *vc, int32_t row, int32_t var, const int32_t *indices,
                       const int64_t *starts, const int32_t *boundKinds);
