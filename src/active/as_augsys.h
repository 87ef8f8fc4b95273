// The augmented system of the working set,
//
//   K = [ I    A_W^T    ]    order N = n + W,
//       [ A_W  -delta I ]
//
// with A_W the working-set matrix (one-based coordinates: row r of the
// working set, variable j, value a). Solving K [x; y] = [g; h] gives null-space
// projections, minimum-norm steps and least-squares multipliers. K is stored
// as its upper triangle by rows, one-based: row j holds its unit diagonal and
// its A_W^T entries, row n + r only -delta, which is always present (also at
// delta = 0) so that the pattern never changes with the regularisation. The
// sparse factorisation goes through the back-end table (factor/linsys.h).
#pragma once

#include <cstdint>

struct VR_context;
struct VrnLinsys;
struct VrnLinsysMatrix;

struct AsAugSystem {
    int32_t n = 0, W = 0, N = 0;
    int64_t nnz = 0, capNnz = 0, capN = 0;
    int64_t *rowStart = nullptr;  // N + 1
    int32_t *rows = nullptr, *cols = nullptr;
    double *values = nullptr;
    // The working-set matrix the last form read, for the reform.
    int64_t wsNnz = 0;
    const double *wsValues = nullptr;
    const int32_t *wsRows = nullptr, *wsCols = nullptr;
    VrnLinsys *solver = nullptr;
    int32_t solverCode = 0;
    double *saved = nullptr, *accum = nullptr, *best = nullptr, *resid = nullptr;  // N each
    // Dense QR of A_W^T (n x W, column-major, leading dimension n) when the
    // linear solver is dense QR: factors, pivots, rank and work.
    double *qrA = nullptr, *qrQ = nullptr, *qrTau = nullptr, *qrWork = nullptr;
    int32_t *qrJpvt = nullptr, *qrPerm = nullptr;
    int64_t qrCapA = 0, qrCapQ = 0, qrCapW = 0, qrCapWork = 0;
    int32_t qrLwork = 0, qrRank = 0;
};

// Releases the system and its solver; accepts null and leaves *aug null.
void asAugSystemDestroy(VR_context *vc, AsAugSystem **aug);

// The regularisation delta for the next form: min(1e-8, 1e-8 max(feas_error,
// opt_error)) once the matrix had to be regularised three times or a reform
// is asked for (at the first pass a product <= 1e-15 counts as 1e-8), else 0.
double slqpAUGregValue(VR_context *vc);

// Forms K for n variables and a working set of W rows with wsNnz entries
// (sys.augOrder must be n + W). With the dense QR solver no matrix is formed;
// only the working set is kept for slqpFactorJac.
void slqpAUGform(VR_context *vc, int32_t n, int32_t W, int64_t wsNnz, const double *wsValues, const int32_t *wsRows,
                 const int32_t *wsCols);

// Analyses and factors K. A singular matrix is formed again once with the
// regularisation (sys.augRegularizations counts it, at most three times in all) and
// factored once more; that second outcome stands. 0, or a fatal public code.
// With the dense QR solver it factors the working set instead (slqpFactorJac).
int slqpAUGfactor(VR_context *vc);

// Column-pivoted QR of A_W^T (dense n x W) with the rank tolerance
// min(1e-8, 1e-8 max(feas_error, opt_error)); the rank goes to shape.qrRank (0
// and nothing else for an empty working set). 0, or VR_RC_LINEAR_SOLVER_ERR
// when LAPACK refuses.
int slqpFactorJac(VR_context *vc);

// Least-squares multipliers from the QR factors: y [W] minimises
// norm2(A_W^T y - g). 0, or VR_RC_LINEAR_SOLVER_ERR when LAPACK refuses.
int slqpQRleastSquares(VR_context *vc, const double *g, double *y);

// Solves K x = rhs in place (rhs[sys.augOrder]); up to maxRefine steps of
// iterative refinement, returning the best iterate when they do not reach a
// relative residual of 1e-6. tag names the caller and changes nothing.
int slqpAUGsolve(VR_context *vc, double *rhs, int maxRefine, int tag);

// Shared by the augmented and the KKT systems.
// min(1e-8, 1e-8 max(feas_error, opt_error)), 1e-8 at the first pass when
// that product is at most 1e-15: the delta of a regularised form.
double slqpRegularisation(VR_context *vc);
// Makes (or keeps) the sparse solver of the code in shape.linsolver (the
// internal one read as MA27) for the augmented (linsysID 0) or the KKT (1)
// system. 0, or a fatal public code.
int slqpLinsysEnsure(VR_context *vc, int32_t linsysID, VrnLinsys **solver, int32_t *solverCode);
// Structure time, analysis and factorisation of m; *singular when the
// factor is rank deficient, failed or PARDISO perturbed pivots. 0, or a
// fatal public code. With a profile and debug 1 the analysis and the
// factorisation are timed in its wall-clock slots.
struct AsPhaseProfile {
    int analyseSlot, factorSlot;
};
int slqpLinsysFactor(VR_context *vc, VrnLinsys *solver, const VrnLinsysMatrix &m, bool *singular,
                     const AsPhaseProfile *profile = nullptr);
// Work vectors of a refined solve, m.n entries each.
struct AsRefineWork {
    double *saved, *accum, *best, *resid;
};
// Solves m x = rhs in place with up to maxRefine refinement steps (residual
// on the one-based triplets of m), returning the best iterate when they do
// not reach a relative residual of 1e-6; non-finite entries become 0.
int slqpRefinedSolve(VR_context *vc, VrnLinsys *solver, const VrnLinsysMatrix &m, const AsRefineWork &wk, double *rhs,
                     int maxRefine);
