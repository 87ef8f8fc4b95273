// Gomory mixed-integer cuts after an interior-point solve (the direct
// algorithm) of a relaxation that is not an LP, and the active rows of the
// barrier solution that both these cuts and the lift-and-project cuts read
// (through eval/gmi_cuts.h, whose table row kBarrierCutAccess fills).
//
// The tableau rows come from a basis estimated at the interior solution:
// the active rows, and as basic the variables in them. For a candidate k
// the row multipliers y come from the unit solve of k with the factor of
// the last KKT matrix, corrected where the basic variables and the active
// rows do not balance (barrierComputeInverseBasisRow below); without a
// usable factor they come from the normal equations of the active linear
// rows on the variables away from their bounds, factored once (cdgefa) and
// solved per candidate (cdgesl). The identity y^T (A x - r) = 0 over the
// variables and the activities r of the active linear rows holds at every
// point whatever y is, so every cut made from it is valid, and one that
// does not cut off the barrier point is not kept.
#pragma once

#include <cstdint>

struct VR_context;
struct GmiColumns;
struct VrnBarrierCutAccess;
struct BarrierWork;

// The barrier work of the instance's last solve when it holds a solution of
// the instance's solver problem, else null.
BarrierWork *barrierSolvedWork(VR_context *vc);

// Active nonlinear rows of a problem not known convex that the Gomory
// derivation leaves out (listed by getActivities_GGMI in its mode 0):
// solver rows, `count` of them, in the instance's own block.
struct DependentRows {
    int32_t count = 0;
    int32_t *rows = nullptr;
};
void dependentRowsRelease(DependentRows *dep);

// The listed rows whose pivots in the factor of the last KKT matrix are
// tiny, for a basis with fewer basic variables than active rows: walks the
// pivot magnitudes of the factor (the magnitude of the inverse pivot) of
// the listed rows' matrix rows with a threshold that starts at 2^-52 and,
// while below 1e-6, marks every row whose magnitude times the threshold
// exceeds 1 (the largest first) and then rises to 1.1 over the largest
// magnitude left; it stops when `count` rows are found or the threshold no
// longer moves. Writes the solver rows found into out [count], takes them
// off dep's list and returns how many. 0 without a barrier solution, when
// the KKT system is not factored by the MA57 form in a KKT form, or when
// the factor cannot give its pivots.
int32_t determineDependentRows_GGMI(VR_context *vc, DependentRows *dep, int32_t *out, int32_t count);
// The walk over given magnitudes (one per listed row): chosen [listed] is
// set to 1 for each row found; returns how many (at most count).
int32_t dependentRowsByPivots(const double *magnitude, int32_t listed, int32_t *chosen, int32_t count);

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

// ---- The inverse-basis rows from the factor of the last KKT matrix ----
// The unit solve K r = e_k with the KKT matrix K of the last iteration gives
// over the rows (the part of r past the primal vector) the multipliers that
// make the active rows' combination the unit row of k on the basic columns:
// far from a bound a variable's weight in K is small, at one it is large,
// and likewise a row's slack weight, so K acts as the estimated basis. A
// correction takes positions out of it (basic variables made non-basic,
// dependent rows taken out): with V = K^-1 E the unit solves of the
// positions P and M = E^T V (factored once, cdgefa), every candidate's r
// becomes r - V M^-1 r[P] (cdgesl), which is 0 at P.

// How the basic variables (those in an active row) balance the active rows.
enum BasisBalanceKind : int32_t {
    GMI_BASIS_BALANCED = 1,
    GMI_BASIS_FEWER_BASIC = 2,  // active rows to take out
    GMI_BASIS_MORE_BASIC = 3,   // basic variables to make non-basic
};
// Corrections above this many positions are refused.
constexpr int32_t kGmiMaxCorrections = 1000;

struct BasisBalance {
    int32_t kind = 0;              // BasisBalanceKind
    int32_t missing = 0;           // |basic - active|: the columns or rows to correct
    int32_t numCorrect = 0;        // positions chosen
    int32_t *positions = nullptr;  // [numCorrect] positions in the solve vector
    int32_t length = 0;            // entries of a solve vector
    double *block = nullptr;       // [numCorrect x length] their unit solves
    double *matrix = nullptr;      // [numCorrect x numCorrect] M, then its LU factors
    int32_t *pivots = nullptr;     // [numCorrect]
    double *rhs = nullptr;         // [numCorrect] r[P], then M^-1 r[P]
    int32_t factored = 0;          // 0 not yet, 1 factored, -1 singular
};
void basisBalanceRelease(BasisBalance *bal);
// Adds a position to correct (before the first inverse-basis row).
void basisBalanceAdd(VR_context *vc, BasisBalance *bal, int32_t position);

// A solve with a factored symmetric matrix of `length` rows: r in place,
// 0 when solved.
struct GmiUnitSolve {
    int (*solve)(void *data, double *r) = nullptr;
    void *data = nullptr;
    int32_t length = 0;
};

// Results of an inverse-basis row.
enum : int {
    GMI_ROW_OK = 0,
    GMI_ROW_NO_FACTOR = 1,  // the solve was refused: no factor
    GMI_ROW_SINGULAR = -2,  // the correction matrix is singular, or above kGmiMaxCorrections
};
// The corrected unit solve of position k into r [solve.length]; the first
// call makes and factors the correction. GMI_ROW_*.
int gmiInverseBasisRow(VR_context *vc, const GmiUnitSolve &solve, int32_t k, BasisBalance *bal, double *r);
// The same with the instance's last KKT factor (r [dim + numConsTotal] of
// the barrier work): on the first use the listed rows of dep join the
// corrections. GMI_ROW_*.
int barrierComputeInverseBasisRow(VR_context *vc, int32_t k, BasisBalance *bal, double *r, DependentRows *dep);
// Whether the last KKT factor can serve the inverse-basis rows.
bool barrierInverseRowsReady(VR_context *vc);

// The balance of the barrier solution for the rows marked in active
// [pre_num_cons] (barrierActivities, mode 0) and the candidate flags
// candidate [pre_num_vars] (cleared for a candidate made non-basic): marks
// basic [pre_num_vars] (1 in an active row), sets the kind and, under kind
// 3, the surplus variables made non-basic (first the basic non-candidates,
// then basic variables within 0.1 of a bound) and, under kind 2, the active
// rows with tiny pivots (determineDependentRows_GGMI) as positions of bal.
// 0, or -2 when the difference exceeds 1000.
int barrierBasisBalance(VR_context *vc, const int32_t *active, int32_t *candidate, int32_t *basic, BasisBalance *bal);

// Derives and stores the cuts: the status of the last candidate examined
// (0 it stored a cut, 1 it gave none, 2 it could not be examined: a free
// candidate), -1 when there is no candidate or user scaling is in force, -2
// when the method does not apply (cone, relaxed, penalised or added barrier
// rows, no barrier solution, more than 1000 active rows, or a singular
// system).
int barrierPostprocess_GGMI(VR_context *vc);
