// Gomory mixed-integer cuts after an interior-point solve (the direct
// algorithm) of a relaxation that is not an LP, and the active rows of the
// barrier solution that both these cuts and the lift-and-project cuts read
// (through eval/gmi_cuts.h, whose table row kBarrierCutAccess fills).
//
// The tableau rows come from a basis estimated at the interior solution: the
// active linear rows, and as basic the variables that sit away from their
// bounds. For a candidate k the row multipliers y make y^T A equal the unit
// row of k on the basic columns (exactly when the estimate is a basis, in
// least squares otherwise); the identity y^T (A x - r) = 0 over the
// variables and the row activities r holds at every point whatever y is, so
// every cut made from it is valid, and one that does not cut off the
// barrier point is not kept. The dense system is factored once per
// derivation (cdgefa) and solved per candidate (cdgesl).
#pragma once

#include <cstdint>

struct VR_context;
struct GmiColumns;
struct VrnBarrierCutAccess;

// Active nonlinear rows of a problem not known convex that the Gomory
// derivation leaves out (listed by getActivities_GGMI in its mode 0):
// solver rows, `count` of them, in the instance's own block.
struct DependentRows {
    int32_t count = 0;
    int32_t *rows = nullptr;
};
void dependentRowsRelease(DependentRows *dep);

// The table row the solve driver installs (barrier_cut_access).
extern const VrnBarrierCutAccess kBarrierCutAccess;

// The active rows of the last barrier solution: active [pre_num_cons] per
// solver row, 0 inactive; returns how many are marked. A row is active when
// its distance from its bound (the residual of an equality row) over
// max(1, its scale factor) is below the feasibility tolerance tf and its
// multiplier's magnitude above tm: in mode 0 (Gomory) tf = feastol,
// tm = opttol, and a linear row, or a nonlinear one of a convex problem, is
// marked 1, another nonlinear one listed in dep (when given) and left
// unmarked; in mode 1 (lift-and-project) tf = 0.3 max(feastol, the largest
// distance of an inequality row), tm = 0, a linear row is marked 1, a
// nonlinear inequality of a convex problem 2 without the test, and other
// nonlinear rows are left unmarked. Cone rows are never active. Without a
// barrier solution nothing is marked.
int32_t barrierActivities(VR_context *vc, int32_t *active, DependentRows *dep, int32_t mode);

// The active linear rows of the estimated basis, dense over the solver
// variables.
struct GmiBarrierRows {
    int32_t count = 0;
    int32_t n = 0;
    const int32_t *row = nullptr;  // [count] solver row of each
    const double *coef = nullptr;  // [count x n]
};

// The barrier copy of the cut of one tableau row: t over the solver
// variables, then one activity column per active row; the activities are
// substituted by their rows. 0 when a cut was made, else 1.
int generateCutPre_GGMI(VR_context *vc, const GmiBarrierRows &rows, const double *row, const GmiColumns &columns,
                        double *cut, double basic_value, double *rhs);

// Derives and stores the cuts: the status of the last candidate examined
// (0 it stored a cut, 1 it gave none, 2 it could not be examined: a free
// candidate), -1 when there is no candidate or user scaling is in force, -2
// when the method does not apply (cone, relaxed, penalised or added barrier
// rows, no barrier solution, more than 1000 active rows, or a singular
// system).
int barrierPostprocess_GGMI(VR_context *vc);
