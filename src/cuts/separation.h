// What node separation and the separators share: the row list read by a
// separation (built from the nearly active linear constraints and the
// pool's cuts), the projection of continuous variables out of its rows, the
// row filter, the hand-over of cuts to a pool or to the linear-constraints
// manager, the node-skipping rule, the per-family statistics, the cut sets
// and two greatest-common-divisor routines.
//
// Two instances take part: the options instance (the user's problem, its
// options, statistics and timers) and the node instance (the subproblem
// whose relaxation was just solved; its bounds and Jacobian hold at the
// node). Everything allocated here comes from the node instance, which
// belongs to the thread processing the node; the options instance is only
// read, except for the statistics, which are updated atomically.
//
// Rows are read as terms a·x in [lb, ub]: a constraint lo <= a·x + k <= up
// with constant k gives lb = lo - k and ub = up - k on its finite bounds,
// and a fixed variable's term moves into the bounds the same way.
//
// Out of memory throws VrnUnwind{-503} (cuts/cuts_alloc.h); a row list or
// cut set then holds what was filled and its free routine releases it; a
// pool or manager is as before the failed cut.
#pragma once

#include <cstdint>

#include "cuts/sep_stats.h"

struct VR_context;
struct MinlpCutPoolType;
struct MinlpLinConsType;

// ---- Statistics ----

// The statistics record of a family code (2 knapsack, 3 zero-half, 4
// Gomory, 5 clique, 6 mixed-integer rounding, 7 lift-and-project) in the
// options instance; null for any other code.
CutSepStats *cutSepStatsOf(VR_context *options, int family);
// Clears a record; its skip limit becomes mip_skipfactor, or 0 when that
// is -1 (automatic).
void initializeSeparationData(VR_context *options, CutSepStats *r);

// The mixed-integer time limits (mip_maxtime_real, mip_maxtime_cpu) against
// the clocks the mixed-integer solve starts (wall slot VRN_WT_MIP, CPU slot
// 2); a clock never started limits nothing.
bool cutsMipTimeUp(const VR_context *options);

// ---- Row list ----

struct SeparationRows {
    int32_t num_rows;  // rows filled
    int32_t slots;     // rows allocated
    int32_t *nnz;      // per row: terms
    int32_t **vars;    // per row: variable of each term
    double **vals;     // per row: coefficient of each term
    double *lbs;       // per row: lower bound (-bndrange when absent)
    double *ubs;       // per row: upper bound
    double **row_work_a;  // per row: attached by separators, released with the list
    double **row_work_b;
};

void initConstraintsMatrixPointers(SeparationRows *rows);
// Releases every row's arrays, then the tables; a partly filled list too.
void freeConstraintsMatrixPointers(SeparationRows *rows);

// Builds the row list. mode 1: constraint rows; 2: the pool's cuts; 3:
// both. Constraint rows: the linear constraints of the options instance,
// nearest to active first (by the node's bounds and the options instance's
// constraint values), while at most mip_maxsepcons slots are used; a
// two-sided row is followed by its mirror (-a·x <= -lb) when a slot
// follows; a row without finite upper bound is turned over. Returns 0, or
// -1 as soon as a mixed-integer time limit is reached (the caller frees the
// partly filled list). x is not consulted.
int getConstraintsAndCuts(VR_context *options, VR_context *node, SeparationRows *rows, MinlpCutPoolType *pool,
                          double *x, int mode);
// Projects variables out of every row with a finite bound: an integer
// variable fixed at the node with x at that value moves into the bounds; a
// continuous one relaxes the bounds by the term's extreme over its bounds
// in the options instance. The coefficient becomes 0. Returns 0.
int fixContinuousVariablesToBounds(VR_context *options, VR_context *node, SeparationRows *rows, double *x, int mode);
// 1 when row r may be used by a separator, 0 when it is to be skipped.
int filterConstraints(VR_context *vc, SeparationRows *rows, double *x, int r);
// Row i of vc, with its constant and fixed variables moved into the bounds
// (the rule of the constraint rows above, without mirror or turning over).
// vals and vars must hold the row's terms. Returns 0, or -1 for an index
// out of range.
int getConstraint(VR_context *vc, int i, int *nnz, double *vals, int *vars, double *lb, double *ub);

// ---- Cut sets ----

// A separator's cuts, rows of terms with a right-hand side and a sense
// ('L' at most, 'G' at least, 'E' equal); T is double or int.
template <class T>
struct CutSet {
    int32_t num_rows;
    int32_t num_terms;
    int32_t *nnz;      // per row
    int32_t *vars;     // per term
    int32_t *starts;   // per row: first term
    T *coefs;          // per term
    void *unused;      // released when set
    T *rhs;            // per row
    char *sense;       // per row
    double *work_a;    // work_length entries each
    double *work_b;
};
using ConstraintsArrays = CutSet<double>;
using ConstraintsIntArrays = CutSet<int32_t>;

void allocConstraintsArrayPointers(VR_context *vc, ConstraintsArrays *set, int rows, int terms, int work_length);
void allocConstraintsIntArrayPointers(VR_context *vc, ConstraintsIntArrays *set, int rows, int terms,
                                      int work_length);
void initConstraintsArrayPointers(ConstraintsArrays *set);
void initConstraintsIntArrayPointers(ConstraintsIntArrays *set);
void freeConstraintsArrayPointers(ConstraintsArrays *set);
void freeConstraintsIntArrayPointers(ConstraintsIntArrays *set);

// ---- Hand-over ----

// Adds every cut a·x <= rhs of the set that x violates by more than 0.001
// to the pool: scope 1, the family code, bounds (-DBL_MAX, rhs]; the
// family's tree count rises by one per cut added (a code outside 2..7 is
// stored but counted nowhere).
void addCuts(VR_context *options, VR_context *node, MinlpCutPoolType *pool, int family, ConstraintsArrays *cuts,
             double *x);
// Adds a·x <= rhs as a cut record of the manager with one row (-DBL_MAX,
// rhs] holding all its terms (relative row `row`) and its key; a cut whose
// coefficients all vanish is dropped.
void addCutToRootNode(VR_context *vc, MinlpLinConsType *manager, int tag, int nnz, int row, int *vars, double rhs,
                      double *vals);
void addCutsToRootNode(VR_context *vc, MinlpLinConsType *manager, int tag, ConstraintsArrays *cuts);

// ---- Skipping nodes ----

// Average over the pool's cuts of |ub - a·x| / ‖a‖₂ (norms below 1e-6 count
// as 1e-6); -1 for an empty pool.
double averageEuclidianDistancePointFromCuts(const MinlpCutPoolType *pool, const double *x);
// Skip limit 0..32 from the pool's distance d to x and the b integer
// variables of vc of which c are fractional at x: 32 when d <= 0 or b < 1,
// else min(32, |ceil(c / (15 d log10 b))|), 0 for 0/0.
int computeSkipFactor(VR_context *vc, const MinlpCutPoolType *pool, const double *x);

// ---- Greatest common divisors of doubles ----

// Of |a| and |b|: 1 when both are below 2^-52, the other one when one is,
// else Euclid's algorithm with fmod while the remainder is at least 2^-52.
double gcdPair(double a, double b);
// 1 for count 0; |v| (1 when below 2^-52) for count 1; else the divisor of
// the magnitudes above 2^-52, or 1 when there is none.
double findGCD(const double *values, int count);
