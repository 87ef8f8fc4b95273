// Penalty-barrier variables: chosen constraints get non-negative penalty
// variables that absorb their violation. The barrier objective becomes
// w f + pi sum p; the loop raises pi (the penalty parameter, w->penParam)
// and lowers w (the objective weight, w->objWeight) while the penalties
// stay positive, and hands the objective its weight back once the point is
// feasible. When pi has reached its cap and w its floor the iteration only
// minimises infeasibility (bar_relax_active).
//
// Layout: the penalty variables follow the solver variables in the x block,
// one per penalised inequality, two (p, q) per penalised equality, in the
// order of the penalised constraints. A penalised row reads
//   lower or range side   c + p >= lower
//   upper side            c - p <= upper
//   equality              c - p + q  = rhs
// and every penalty variable has a bound row p >= 0.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// bar_penaltycons_used beyond the option's own values: penalise the
// constraints violated at the start point (chosen for subproblems).
constexpr int32_t BAR_PENCONS_VIOLATED = 4;

// Updates of pi kept in the history.
constexpr int32_t kPenaltyHistory = 100;

// The state of the scheme for one run, owned by the work (w->penalty).
struct BarrierPenalty {
    int32_t *cons = nullptr;  // [m] penalised solver constraints, the first numCons in use (bar_pen_cons)
    int32_t numCons = 0;
    int32_t numEq = 0;    // penalised equalities (two variables each)
    int32_t numIneq = 0;  // penalised inequalities (one each)
    double history[kPenaltyHistory] = {};  // penalty sums of the last updates, newest first
    int32_t saturatedCount = 0;            // consecutive updates that found pi and w at their limits
    double savedMeritPenalty = 0.0;        // merit penalty and mu when infeasibility-only mode began
    double savedMu = 0.0;
};

// Chooses the penalised constraints by bar_penaltycons_used (all,
// equalities, or the ones violated at the start beyond 1e-6 max(1, |b|)),
// under the interior-point algorithms only, from the constraint values
// vc->pre_con_values; sets w->numPenRows and w->penActive. Runs before the
// dimensions are computed. Cone rows are never penalised.
void penaltyBarSetup(VR_context *vc, BarrierWork *w);

// Start values of pi, w and the complementarity weight bar_obj_weight from
// the objective gradient vc->pre_objgrad; after penaltyBarSetup.
void penaltyBarInitParams(VR_context *vc, BarrierWork *w);

// Start values of the penalty variables of z. mode 0: every one 0.1;
// otherwise floor plus the violation of its row at the constraint values c.
void penaltyBarInitVars(VR_context *vc, BarrierWork *w, int mode, const double *c, double floor, double *z);

// Penalty variables and inequality slacks of the penalised constraints of z
// from the constraint values c (solver order), for barrier parameter t: the
// centred values (reset nonzero), or the values that keep each slack saved
// in z (reset 0). Every value is at least 5e-16.
void penaltyBarResetVars(VR_context *vc, BarrierWork *w, int reset, const double *c, double t, double *z);

// The update of pi and w after an accepted step, or when the stop test asks
// for it (w->stop.penaltyUpdateDue), at the iterate z. Enters or leaves
// infeasibility-only mode; a subproblem whose penalties stopped shrinking
// over more than 100 saturated updates ends with VR_RC_INFEASIBLE and
// BAR_STEP_ERROR.
void penaltyBarUpdatePi(VR_context *vc, BarrierWork *w, const double *z);

// Sum of the penalty variables of z (only their positive parts when
// positiveOnly), and max(0, largest penalty variable).
double penaltyErrorOneNorm(const BarrierWork *w, const double *z, int positiveOnly);
double penaltyErrorInfNorm(const BarrierWork *w, const double *z);

// The penalty terms of the rows: adds each penalised constraint's
// variables to its barrier row value cb (before the row is written against
// its bound), and their Jacobian entries, one value per variable in the
// order of the layout, into jac from position e on; returns the position
// after them. The structure (rows and columns) when jac is null and rows,
// cols are given.
void penaltyBarRows(const BarrierWork *w, const double *z, double *cb);
int64_t penaltyBarJacobian(const BarrierWork *w, int32_t *rows, int32_t *cols, double *jac, int64_t e);

// Releases the state; accepts a work without it.
void penaltyBarRelease(BarrierWork *w);
