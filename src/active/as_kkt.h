// The KKT system of the working set,
//
//   M = [ H + s I   A_W^T    ]    order N = n + W,
//       [ A_W       -delta I ]
//
// with H the stored Hessian of the Lagrangian of the solver problem
// (pre_hess_*, zero-based pairs), s >= 0 a diagonal shift of the caller, A_W
// the working-set matrix of the work record (one-based coordinates, ws.entries
// entries, W = act_lp_stats[0]) and delta the regularisation. The direct EQP
// step and the second-order correction solve with it; the inertia of its
// factorisation tells whether H + s I is positive definite on the null space
// of A_W. The same form builds H + s I alone (with zero-based indices if
// asked) for the quadratic model of the QP subproblem.
//
// M is stored as its upper triangle by rows, columns ascending inside each
// row, one-based (rows[] holds the row of every entry, so the entries read
// as triplets too). Of its nnz entries, hessNnz belong to H + s I (the
// stored entries and one diagonal s for every variable without one under the
// exact and Gauss-Newton options), the rest to A_W^T and -delta I; -delta is
// always present so that the pattern does not change with the regularisation.
// The sparse factorisation goes through the back-end table (factor/linsys.h).
#pragma once

#include <cstdint>

struct VR_context;
struct VrnLinsys;

struct AsKktSystem {
    int32_t n = 0, W = 0, N = 0;
    int64_t nnz = 0, hessNnz = 0;
    int64_t capNnz = 0, capN = 0;
    bool hessianOnly = false, zeroBased = false;
    double shift = 0.0;
    int64_t *rowStart = nullptr;  // N + 1, one-based
    int32_t *rows = nullptr, *cols = nullptr;
    double *values = nullptr;
    // Entries before they are placed by rows, and the column buckets of the sort.
    int32_t *tRows = nullptr, *tCols = nullptr;
    double *tValues = nullptr;
    int64_t *bucket = nullptr;  // N + 1
    int64_t *order = nullptr;   // nnz
    VrnLinsys *solver = nullptr;
    int32_t solverCode = 0;
    int64_t negEigs = 0;
    bool valid = false;  // the last factorisation left a usable factor
    double *saved = nullptr, *accum = nullptr, *best = nullptr, *resid = nullptr;  // N each
};

// Releases the system and its solver; accepts null and leaves *kkt null.
void asKktSystemDestroy(VR_context *vc, AsKktSystem **kkt);

// The system of the work record (made on first use), or null before.
AsKktSystem *slqpKKTsystem(VR_context *vc);

// The regularisation delta of the next form: as for the augmented system,
// once three regularisations were counted (sys.kktRegularizations) or a reform is
// asked for (sys.kktReform), else 0.
double slqpKKTregValue(VR_context *vc);

// Forms M (hessianOnly 0) or H + s I alone (hessianOnly 1; zeroBased 1 makes
// its row and column indices zero-based, the row starts staying one-based).
// With the dense QR solver nothing is formed and the count is 0.
void slqpKKTform(VR_context *vc, int hessianOnly, int zeroBased, double s);

// Analyses and factors the matrix of the last full form. A singular matrix
// is formed again once with the regularisation (sys.kktRegularizations counts it)
// and factored once more. Returns the number of negative eigenvalues of the
// last factorisation (also in sys.kktNegEigs), or a negative public code
// when the factorisation failed fatally. With the dense QR solver it factors
// the working set (slqpFactorJac) and returns 0.
int slqpKKTfactor(VR_context *vc);

// Solves M x = rhs in place (rhs[N]) on the factor of the last
// slqpKKTfactor; up to maxRefine refinement steps, the best iterate kept
// when they do not reach a relative residual of 1e-6. tag names the caller
// and changes nothing. 0, or a negative public code.
int slqpKKTsolve(VR_context *vc, double *rhs, int maxRefine, int tag);
