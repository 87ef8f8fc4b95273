// Krylov solvers for symmetric, possibly indefinite, sparse systems.
#pragma once

#include <cstdint>

struct VR_context;

// MINRES (Paige and Saunders) for (H - shift I) x = b, H symmetric, one
// triangle in 0-based triplets (nnz, values, rowIdx, colIdx).
//
// Every scalar is passed by address and the instance comes last. Vectors of n
// doubles supplied by the caller: b (in), x (out), and the work vectors r1,
// r2, v, w, w1, w2, y. The four arguments after the matrix and the one after
// shift are accepted and never read.
//
// In: checkA (nonzero: test H for symmetry first), precon (must be 0),
// shift, itnlim (iteration limit), rtol (relative residual tolerance).
// Out: istop, itn (one above the number of completed Lanczos steps), Anorm,
// Acond, rnorm, ynorm, x.
//
// istop: -1 b is an eigenvector (x solves the system after one step); 0 b = 0
// and x = 0; 1 residual small relative to rtol; 2 residual small relative to
// machine precision; 3 x has converged to an eigenvector direction; 4 the
// condition estimate is too large; 5 iteration limit; 6 H failed the
// symmetry check.
//
// Returns 0; or -521 when precon is nonzero (no preconditioner is supported:
// a line says so, x is 0 and istop 0).
int minres_(int *n, double *b, double *r1, double *r2, double *v, double *w, double *w1,
            double *w2, double *x, double *y, int64_t *nnz, double *values, int *rowIdx,
            int *colIdx, const void *, const void *, const void *, const void *, int *checkA,
            int *precon, double *shift, const void *, int *itnlim, double *rtol, int *istop,
            int *itn, double *Anorm, double *Acond, double *rnorm, double *ynorm, VR_context *vc);

// Control and result record of sqmr_solve.
struct SqmrControl {
    int32_t print_level;         // trace output: 0 none, >0 breakdowns, >1 per iteration,
                                 // >3 iterates, >=5 initial residual entries
    int32_t max_iter;            // iteration limit
    double rnorm_tol;            // > 0: stop when ||b - A x|| < rnorm_tol
    double tnorm_tol;            // used when rnorm_tol <= 0: stop when the recurrence
                                 // residual norm < tnorm_tol
    double sigma_tiny;           // breakdown threshold for |sigma|
    double rho_tiny;             // breakdown threshold for |rho|
    int32_t max_sigma_restarts;  // sigma breakdowns allowed before giving up
    int32_t max_rho_restarts;    // rho breakdowns allowed before giving up
    int32_t iter;                // out: iterations performed (across restarts)
    int32_t sigma_breakdowns;    // out
    int32_t rho_breakdowns;      // out
    double rnorm;                // out: last true residual norm (0 when rnorm_tol <= 0)
    double tnorm;                // out: last recurrence residual norm
};

// Writes the eight input fields with their defaults (0, 1000, -1e-6, 1e-6,
// 1e-20, 1e-20, 3, 3); the output fields are left as they are.
void sqmr_set_defaults(SqmrControl *control);

// Symmetric QMR without preconditioning for A x = b, A symmetric and stored
// whole (both triangles) in 0-based compressed rows: rowStart[n + 1], colIdx,
// values. x holds the start point on entry and the last iterate on exit.
// Returns 0 converged, -1 iteration limit, -10 sigma breakdown with the
// restarts used up, -11 rho breakdown likewise. Work vectors come from the
// instance allocator (failure unwinds with -503).
int sqmr_solve(VR_context *vc, SqmrControl *control, int n, const double *values,
               const int32_t *colIdx, const int64_t *rowStart, const double *b, double *x);
