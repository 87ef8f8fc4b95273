// The work of the lift-and-project derivation (cuts/liftproject.h) and the
// steps its files share. Each candidate builds its CGLP rows into the row
// store and its Clp model from them; both go at the end of the candidate
// (clean_newLPstuff, clean_processLiftProject). The per-derivation arrays
// (rounded bounds, the solver Jacobian's row index, the cut, the disjunct
// points) live from liftProjectWorkMake to liftProjectWorkFree.
#pragma once

#include <cstdint>

struct VR_context;
namespace vrnclp {
struct Clp_Simplex;
}

// What a CGLP row comes from.
enum : int32_t { kCglpFromDisjunction = 0, kCglpFromRow = 1, kCglpFromBound = 2, kCglpFromOuter = 3 };

// CGLP rows, each the inequality g·x >= h over the solver variables on one
// side of the disjunction (cuts/liftproject_cglp.cpp tells how a row enters
// the LP). Rows 0 and 1 are the disjunction's.
struct CglpRows {
    int64_t count = 0, cap = 0;
    int64_t nnz = 0, cap_nnz = 0;
    int64_t *start = nullptr;  // [count + 1]
    int32_t *idx = nullptr;    // [nnz] solver variable of each term
    double *val = nullptr;     // [nnz] g_j
    double *h = nullptr;       // [count]
    int32_t *side = nullptr;   // [count] 0 first disjunct, 1 second
    int32_t *equal = nullptr;  // [count] 1: an equality (no t term)
    int32_t *from = nullptr;   // [count] kCglpFrom*
};

struct LiftProjectWork {
    // Per derivation.
    double *lo = nullptr, *up = nullptr;          // solver bounds, integer columns rounded inwards
    int64_t *row_start = nullptr;                 // [pre_num_cons + 1] entries of each solver row
    int64_t *row_entry = nullptr;                 // [pre_jac_nnz] their Jacobian positions
    double *alpha = nullptr;                      // [pre_num_vars] the cut
    double *alpha_first = nullptr;                // [pre_num_vars] the first side's coefficients
    double *point0 = nullptr, *point1 = nullptr;  // disjunct points
    // Per candidate.
    CglpRows rows;
    vrnclp::Clp_Simplex *model = nullptr;
    int64_t first_solve_iterations = 0;  // simplex iterations of the first LP solve
    int64_t *col_start = nullptr;
    int32_t *col_row = nullptr;
    double *col_val = nullptr, *col_lo = nullptr, *col_up = nullptr, *col_obj = nullptr;
};

void liftProjectWorkMake(VR_context *vc, LiftProjectWork &w, const int *types);
void liftProjectWorkFree(LiftProjectWork &w);
// Release the candidate's Clp model and its arrays, and with them its rows.
void clean_newLPstuff(LiftProjectWork &w);
void clean_processLiftProject(LiftProjectWork &w);

// The solver bounds with integer columns rounded inwards.
void liftProjectBounds(const VR_context *vc, const int *types, double *lo, double *up);
// The bound an at-bound variable sits at (its lower one when x̄_j is within
// 0.01 of it, else its upper one), with *sign +1 for a lower and -1 for an
// upper bound.
double liftProjectBoundValue(const VR_context *vc, const LiftProjectWork &w, int32_t j, const double *x, int32_t *sign);
// CGLP rows [first, count) of the store as Clp takes them, in compressed
// rows over the columns y_j (variables not at a bound), λ (column
// pre_num_vars) and t (pre_num_vars + 1), with their bounds.
struct ClpRowBlock {
    int32_t *start = nullptr;
    int32_t *col = nullptr;
    double *val = nullptr;
    double *lo = nullptr;
    double *up = nullptr;
};
void liftProjectLpRows(VR_context *vc, const LiftProjectWork &w, int64_t first, const double *x, const int *status,
                       ClpRowBlock &b);
void clpRowBlockFree(ClpRowBlock &b);
// The rows of candidate k before any outer approximation.
void liftProjectBuildRows(VR_context *vc, LiftProjectWork &w, int k, int c, const int *status, const int *row_marks);
// The cut alpha·x <= *beta over the solver variables from the row duals u.
void liftProjectCutFromDuals(const VR_context *vc, const LiftProjectWork &w, int k, const double *x, const int *status,
                             const int *types, const double *u, double *alpha, double *beta);
// One candidate with the derivation's work: as process_LiftProject.
int liftProjectCandidate(VR_context *vc, LiftProjectWork &w, int k, int c, const double *x, const int *types,
                         const int *status, int *row_basis, const int *row_marks);
