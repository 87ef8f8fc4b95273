// Lift-and-project cuts from the interior-point solution of a node
// relaxation. For every integer variable x_k fractional at the relaxation
// point x̄, the disjunction x_k <= c or x_k >= c + 1 is convexified in a
// lifted space: a cut-generating LP (CGLP) on Clp measures how far x̄ lies
// from the convex hull of the two disjuncts over the active rows of the
// relaxation (linear rows exactly, nonlinear rows by outer approximations
// added in up to two refinement passes), and its dual solution gives a cut
// a·x <= b. The cuts are stored in the instance's stored-cut block
// (lift-and-project half) and moved into a node's pool by the reader
// VR_cuts_callback_LiftProjectF (cuts/sep_driver.h).
//
// Everything here works in the solver space (the instance's pre_* words):
// the cut is mapped to the user's variables only when it is stored.
#pragma once

#include <cstdint>

struct VR_context;

// Status of a solver variable during the derivation.
enum LiftProjectVarStatus : int32_t {
    LP_VAR_AT_BOUND = 0,   // within 0.01 of a bound: fixed there in the CGLP
    LP_VAR_CANDIDATE = 1,  // integer or binary and fractional at x̄
    LP_VAR_INTERIOR = 2,   // neither: its bounds become CGLP rows
};

// Mark of a solver row: not used, active linear, active nonlinear (outer
// approximations only).
enum LiftProjectRowMark : int32_t { LP_ROW_UNUSED = 0, LP_ROW_LINEAR = 1, LP_ROW_NONLINEAR = 2 };

// Results of the derivation (postprocess_LiftProjectF) and of one candidate.
constexpr int kLiftProjectDone = 0;            // every candidate produced its cut
constexpr int kLiftProjectFailed = 1;          // a candidate failed, or no row is active
constexpr int kLiftProjectNoCandidate = -1;    // no fractional candidate, or user scaling in force
constexpr int kLiftProjectNotApplicable = -3;  // cones, relaxed, penalised or added rows, or a removal kind

// What the relaxation solve hands over (the solve driver gathers it from the
// interior point, which this folder does not include). applies 0 when the
// method does not apply to the barrier problem (second-order cone rows,
// relaxed, penalised or added barrier rows); x the barrier point over the
// solver variables [pre_num_vars]; row_marks [pre_num_cons] the marks of the
// solver rows (LiftProjectRowMark), null when no row is active.
struct LiftProjectRelaxation {
    int32_t applies;
    const double *x;
    const int32_t *row_marks;
};

// The derivation after a successful interior-point direct solve of vc. The
// instance's point, constraint values, gradient, Jacobian and objective
// (user's and solver's) are what they were before when it returns.
// Returns one of the kLiftProject* results; only kLiftProjectDone lets the
// reader take the stored cuts.
int postprocess_LiftProjectF(VR_context *vc, const LiftProjectRelaxation &rel);

// One candidate k (solver index) with c its disjunction's floor (0 for a
// binary): builds its CGLP, solves it (at most three LP solves), and stores
// the cut when its clean-up succeeds. x̄ = x; row_values the solver rows'
// values at x̄; types the solver variables' mixed-integer types; status the
// LiftProjectVarStatus of each solver variable; row_basis the CGLP basis
// kept from the previous candidate's first solve, all 0 for none (read,
// then overwritten; liftProjectBasisLength entries); row_marks as above. 0
// when the candidate ended normally (cut stored or cleaned away), 1 when an
// LP solve was not optimal.
int process_LiftProject(VR_context *vc, int k, int c, const double *x, const double *row_values, const int *types,
                        const int *status, int *row_basis, const int *row_marks);

// The basis kept between candidates: one status per CGLP row the
// derivation can build before outer approximations (liftProjectBasisRows of
// them), then one per CGLP column.
int64_t liftProjectBasisRows(const VR_context *vc);
int64_t liftProjectBasisLength(const VR_context *vc);
