// Projected conjugate gradients: an approximate solution of
//
//   minimise c^T x + 1/2 x^T H x   subject to  A x = 0,  ||x|| <= Delta,
//
// by CG on the null space of A, every residual projected onto that null
// space. The method reaches H, the projection and the clock only through
// PcgOps, so the interior point's tangential step and (later) the active
// set's equality-constrained QP step share it, and a test can run it on a
// hand-worked problem.
#pragma once

#include <cstdint>

// How a run ended (the caller's status word).
enum PcgStatus : int32_t {
    PCG_SINGLE_STEP = 0,    // one step asked for and taken
    PCG_ZERO = 1,           // initial projected residual negligible or unusable: x = 0
    PCG_CONVERGED = 2,      // sqrt(r^T g) <= stop tolerance
    PCG_NEG_CURVATURE = 3,  // p^T H p <= 0
    PCG_BOUNDARY = 4,       // the step reached the trust-region boundary
    PCG_ITER_LIMIT = 5,
    PCG_DIVERGED = 6,  // r^T g reached 1e20: x reset to the first iterate
    PCG_TIME_LIMIT = 8,
};

// Results of projectedCG.
enum PcgResultCode : int32_t {
    PCG_OK = 0,
    PCG_HV_FAILED = 1,  // the Hessian-vector product failed; x is the last iterate
    PCG_TIME_UP = -1,   // status PCG_TIME_LIMIT
};

struct PcgOps {
    void *ctx = nullptr;
    // out[n] = H p. 0 on success.
    int (*hv)(void *ctx, const double *p, double *out) = nullptr;
    // Solves [I A^T; A -D] [g; v] = [rv; rw] (D a small regularisation or
    // zero). 0 on success; a failure leaves g = rv, v = 0.
    int (*augSolve)(void *ctx, const double *rv, const double *rw, double *g, double *v) = nullptr;
    // y[m] = A x; y[n] = A^T v.
    void (*mulA)(void *ctx, const double *x, double *y) = nullptr;
    void (*mulAT)(void *ctx, const double *v, double *y) = nullptr;
    // The solve's time limit has passed.
    bool (*timeUp)(void *ctx) = nullptr;
    // A preconditioned projection (null: none): g and v for r in one
    // application, with no refinement. A preconditioned run keeps its
    // residual unprojected, measures steps by r^T g and starts from -c (the
    // projection removes every A^T lambda part by itself).
    void (*precond)(void *ctx, const double *r, double *g, double *v) = nullptr;
    // A debug trace of the run (null: none), such as a negative discriminant
    // met on the way to the trust-region boundary.
    void (*debugLine)(void *ctx, const char *text) = nullptr;
};

struct PcgSettings {
    int32_t n = 0, m = 0;
    int32_t limit = 0;            // iteration limit L (pcgIterationLimit)
    double stoptol = 0.0;         // relative stop tolerance (option cg_stoptol)
    bool initialMode = false;     // initial-point shift: unprojected residuals, no boundary move on negative curvature
    bool singleStep = false;      // end after the first step (status PCG_SINGLE_STEP)
    bool pivotAdjustable = true;  // the factor's pivot threshold can still be raised (need_refactor may be set)
    const double *rowNorms2 = nullptr;  // [m] squared two-norm of every row of A
};

// Work arrays: n-vectors r, g, p, hp, x1, d, t and m-vectors ag, dv, zero
// (zero must hold zeros). All owned by the caller.
struct PcgWork {
    double *r, *g, *p, *hp, *x1, *d, *t;
    double *ag, *dv, *zero;
};

struct PcgOutcome {
    int32_t status = 0;
    int32_t iter = 0;          // Hessian-vector products taken
    int32_t needRefactor = 0;  // the factor should be made again with a larger pivot threshold
    int32_t projInaccurate = 0;
    double rg = 0.0, rgPrev = 0.0, stopTol = 0.0;
};

// Iteration limit: with cgMaxit < 1, d = n - m, min(d, 10) (convex) or
// min(d, 100) under the direct algorithm and 2d otherwise; with cgMaxit >= 1,
// min(d, cgMaxit - 1) under the direct algorithm, else min(2d, cgMaxit - 1).
int32_t pcgIterationLimit(bool directAlgorithm, bool convex, int32_t cgMaxit, int32_t n, int32_t m);

// g = P r with the projection multipliers v, refined up to seven times when
// A g is not small relative to the row norms or r^T g < 0; marks the
// outcome inaccurate (and asks for a refactorisation) when the projection
// stays poor.
void pcgProject(const PcgOps &ops, const PcgSettings &s, PcgWork &wk, const double *r, double *g, double *v,
                PcgOutcome &out);

// One run from x = 0. atLambda (n, may be null) adds A^T lambda to the first
// residual, r = -(c - A^T lambda). delta2: squared radius. Writes x[n] (the
// step), x1 (wk.x1, the first iterate), v[m] (projection multipliers) and
// out. Result PcgResultCode.
int projectedCG(const PcgOps &ops, const PcgSettings &s, PcgWork &wk, const double *c, const double *atLambda,
                double delta2, double *x, double *v, PcgOutcome &out);

// x += tau p with tau >= 0 chosen so that ||x + tau p||^2 = delta2 (tau = 0
// when p = 0; a negative discriminant counts as 0). True when the
// discriminant was negative (x lay outside the region already).
bool pcgToBoundary(double *x, const double *p, int32_t n, double delta2);
