// The KKT system of the barrier problem: the primal-dual Newton system
//
//   [ W   A^T ] [ dz ]   [ r_z ]          W = diag(H + delta I, sigma)
//   [ A   -R  ] [ u  ] = [ r_c ],         R = row regularisation
//
// (H the Hessian of the barrier Lagrangian on the x block, sigma the slack
// weights, A the barrier Jacobian), stored in a compact form (kkt.form):
//   1: the slacks are eliminated (x block, then every row);
//   2: the bound rows are eliminated as well (x block, then every row but
//      the bound rows);
//   3: the sparse inequality rows and the bound rows are eliminated (x block
//      holding H + A_g^T D A_g, D = lambda/s of those rows, then the other
//      rows; the rows and A_g are w->agtag, interior/agtag.h). The x block
// also carries the cross terms of complementarity pairs and the
// restoration's proximal terms (interior/restoration_prox.h); the outside
// back ends (codes 6 to 8) sit behind the same linear-system interface,
// while the dense QR null-space solve builds no sparse system
// (interior/dense_qr_route.h). Under the limited-memory Hessian the x block
// holds theta I and every solve is corrected to the system with B
// (interior/quasi_newton_kkt.h).
//
// The storage is the work's KKT record (BarrierKkt, w->kkt): the upper triangle
// with its diagonal by rows, one-based, 64-bit row starts (rowStart), 32-bit
// column and row indices, values in values; the back end behind the one
// linear-system interface (factor/linsys.h) in solver. With holdsAug
// set the same storage carries the augmented system [I A^T; A -R].
//
// Regularisation inputs the caller drives: regDelta (the Hessian shift,
// set by the direct step before every barrierKKTform), and the counters
// regularize, singularRepeats, state, regularizeAug, augReform.
// barrierKKTform(vc, w, 1) computes regDual (or regPrimal for the augmented
// system) and augRegvalue from them and from feas_error, opt_error and mu.
//
// Allocation failures and fatal linear-solver failures unwind (VrnUnwind)
// with VR_RC_OUT_OF_MEMORY or VR_RC_LINEAR_SOLVER_ERR, like the allocators.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// Outcomes of the factorisation and of a solve.
enum BarrierKktRc : int32_t {
    BAR_KKT_OK = 0,
    // The analysis or the factorisation failed, or the matrix is singular:
    // no usable factor. numNegEigs then exceeds the caller's bound, so an
    // inertia test rejects the attempt; solves are refused until a
    // factorisation succeeds.
    BAR_KKT_FACTOR_FAILED = 1,
    BAR_KKT_NO_FACTOR = 2,  // solve refused: no valid factor of the current values
};

// Dimension and entry count of the current form, and the storage. Nothing
// is allocated (kkt.dim = kkt.nnz = 0) unless algorithm_used is 1 (direct)
// and linsolver_used is not 3 (dense QR). Reads the barrier layout, the
// Jacobian structure (jacRow, jacCol) and the Hessian pattern
// (pre_hess_index_vars1/2, pre_hess_nnz).
void barrierKKTalloc(VR_context *vc, BarrierWork *w);
// Back end (kkt.linsolver: -1 user routine, 1/4 MA27 form, 5 MA57 form; 0 or 2
// resolved from linsolver_used by the hybrid rule) with its controls, and
// the structure of the current form; the next factorisation analyses.
void barrierKKTinit(VR_context *vc, BarrierWork *w);
// Values of the stored matrix from the iterate (z, lambda, jacValues,
// slackSigma, pre_hess_values) with the shift regDelta. flag 1 computes the
// regularisation values anew, flag 0 reuses the stored ones; flag 2 is flag
// 1 for an iterate whose matrix was formed last with another shift only
// (an inertia retry): where only the x diagonal can differ, only it is
// written again, to the same values a complete forming gives.
void barrierKKTform(VR_context *vc, BarrierWork *w, int flag);
// Releases the storage, sets kkt.form to form, builds the new storage and
// structure; pivoting on for the MA57 form, kkt.analysisNeeded = 1,
// kkt.refinePoor = 0. The values must be formed again.
void barrierKKTswitchForm(VR_context *vc, BarrierWork *w, int form);
// Releases the back end and every array of the storage; accepts a work
// object without storage. Called by the release of the barrier work.
void barrierKKTfree(VR_context *vc, BarrierWork *w);
// Negative eigenvalues a correct factor has beyond one per stored row: one
// per cone when the cone blocks are expanded (their second added variable).
int32_t barrierKKTconeNegEigs(const BarrierWork *w);
// Releases the back end when it is an outside one (codes 6 to 8), keeping
// the storage; the next factorisation makes it again and analyses.
void barrierKKTreleaseOutside(VR_context *vc, BarrierWork *w);

// Factorises the formed values with the regularisation retries of singular
// matrices and the switch to pivoting of the MA57 form. negEigBound is the
// number of negative eigenvalues the caller accepts (the direct step: the
// rows of the form; the composite step: kkt.dim + 1). Afterwards numNegEigs
// holds the back end's count and kkt.factorOk says whether a usable factor
// exists. BAR_KKT_OK, or BAR_KKT_FACTOR_FAILED (see above).
int barrierKKTfactor(VR_context *vc, BarrierWork *w, int32_t negEigBound);

// Solves the full system for r[dim + numConsTotal] (primal part first) with
// the last factor: r becomes the full solution, x[dim] its primal part and
// y[numConsTotal] its row part negated. c, b, v are work vectors of kkt.dim
// entries (compact right-hand side, best refinement iterate, back-solve),
// or null for the solve scratch the two systems share; unused is ignored. k: refinement steps asked for (option
// linsolver_maxitref and the state may raise it); f = 1 skips the
// limited-memory correction (the solve with the plain factor). A poor refinement sets
// kkt.refinePoor in form 2 or switches scaling on for the next
// factorisation (linsolver_scaling dynamic). BAR_KKT_OK or
// BAR_KKT_NO_FACTOR (outputs untouched).
int barrierKKTsolve(VR_context *vc, BarrierWork *w, double *unused, double *x, double *y, double *r, double *c,
                    double *b, double *v, int k, int f);

// One solve with the plain factor that may run beside others on the same
// factor (the column solves of the limited-memory correction): no
// refinement, no correction, no timer, and no write to the instance or the
// work record. r[dim + numConsTotal] holds the right-hand side and becomes
// the full solution. The caller's vectors: saved [dim] (the primal part of
// the right-hand side, all the recovery reads), compact [kkt.dim], elimRhs [numExtraVars], and the back end's own work
// (backendReals/backendInts of vrnLinsysSharedSolveWork), which selects the
// concurrent back-end solve; without it the ordinary one runs, which must
// then be the only solve running. BAR_KKT_OK or BAR_KKT_NO_FACTOR.
struct BarrierKktPlainWork {
    double *saved = nullptr;
    double *compact = nullptr;
    double *elimRhs = nullptr;
    double *backendReals = nullptr;
    int64_t *backendInts = nullptr;
};
int barrierKKTsolvePlain(VR_context *vc, const BarrierWork *w, double *r, const BarrierKktPlainWork &pw);

// Low-memory storage: the augmented system in the KKT storage. The factor
// forms and factors it there (VRN_AUG_OK or VRN_AUG_NOT_FACTORED); Ready
// says the storage holds its factor; the solve answers the full system as
// vrnAugSolve does (0 or VRN_LS_NO_FACTOR), forming and factoring the
// augmented matrix first when the storage holds the KKT system.
int barrierLowMemAugFactor(VR_context *vc, BarrierWork *w);
bool barrierLowMemAugReady(const BarrierWork *w);
int barrierLowMemAugSolve(VR_context *vc, BarrierWork *w, double *outV, double *outW, const double *rv,
                          const double *rw, int32_t maxrefine);

// The compact right-hand side c[kkt.dim] of the current form for the full
// right-hand side r; in form 2 it keeps the bound rows' parts in kkt.elimRhs.
void formCompactRHS(VR_context *vc, BarrierWork *w, const double *r, double *c);
// From the compact solution in sol[0 .. kkt.dim) and the saved primal part
// of the right-hand side rSaved[dim], the full solution in sol (length dim +
// numConsTotal); x[dim] is used as work.
void recoverFullSolution(VR_context *vc, BarrierWork *w, double *x, const double *rSaved, double *sol);
// residual[n] = rhs - K sol for the stored matrix (mode 0; n = kkt.dim).
void computeResidual(VR_context *vc, BarrierWork *w, int mode, int32_t n, const double *rhs, const double *sol,
                     double *residual);
