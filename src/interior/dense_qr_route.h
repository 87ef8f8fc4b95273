// The dense QR route of the barrier systems (linsolver "qr"): no sparse
// system is built. The transposed barrier Jacobian J^T (dim x M) is factored
// with column pivoting, J^T P = Q R, at every Jacobian evaluation; with rho
// its numerical rank, Y = Q(:, 0..rho) spans the constraint gradients and
// Z = Q(:, rho..dim) their null space.
//
// Every solve of the route is a null-space solve of
//
//   [ W  J^T ] [ x ]   [ r_x ]
//   [ J  0   ] [ l ] = [ r_c ]
//
// with W = I for the augmented system (projections, minimum-norm steps,
// least-squares multipliers) and W = the barrier Hessian plus the
// accumulated shift for the KKT system of the direct step, whose inertia
// test is the positive definiteness of the reduced Hessian Z^T W Z (dense
// Cholesky). Dependent rows (rank below M) are solved in the least-squares
// sense: their multipliers are 0.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

struct BarrierDenseQr {
    int32_t rows = 0;          // dim the part was made for
    int32_t cols = 0;          // numConsTotal
    double *jacT = nullptr;    // [rows x cols] J^T, column-major; after factoring R and the reflectors
    double *q = nullptr;       // [rows x rows] the orthogonal factor
    int32_t *jpvt = nullptr;   // [cols] column pivots, 1-based
    int32_t *perm = nullptr;   // [cols] their inverse, 0-based
    double *tau = nullptr;     // [min(rows, cols)] reflector factors
    double *work = nullptr;    // [lwork]
    int32_t lwork = 0;
    int32_t rank = 0;          // numerical rank of J
    double rankTol = 0.0;      // the tolerance it was decided with
    int32_t factored = 0;      // J^T of the current Jacobian values is factored
    // Reduced Hessian Z^T (W + shift I) Z of the direct step.
    int32_t rhCapacity = 0;    // order both buffers hold
    double *rhWork = nullptr;  // [rhCapacity^2] unfactored, shifts accumulate here
    double *rh = nullptr;      // [rhCapacity^2] the copy that is factored
    int32_t nred = 0;          // order of the last formed matrix
    double shift = 0.0;        // shift added to its diagonal so far
    // Work vectors of the solves.
    double *col = nullptr, *wcol = nullptr, *xy = nullptr, *g = nullptr;  // [rows]
    double *t = nullptr;                                                  // [max(rows, cols)]
};

// Makes the part under linsolver "qr" for the sizes of the work (an older
// part is released first); nothing under other solvers.
void barrierDenseQrMake(VR_context *vc, BarrierWork *w);
void barrierDenseQrRelease(BarrierWork *w);

// Factors J^T of the work's current Jacobian values. The rank tolerance is
// min(1e-8, 1e-8 e) with e = max(feas_error, opt_error), lowered to mu
// when mu > 0, and never below the rounding level of R. Invalidates the
// reduced Hessian. Nothing without rows.
void barrierDenseQrFactor(VR_context *vc, BarrierWork *w);

// The augmented-system solve of the route: [I J^T; J 0] [v; u] = [rv; ru]
// (v: dim, u: numConsTotal). 0, or 1 when no factor of the current
// Jacobian exists.
int barrierDenseQrAugSolve(VR_context *vc, BarrierWork *w, double *v, double *u, const double *rv, const double *ru);

// The reduced Hessian Z^T W Z into rhWork (shift reset to 0), its columns
// from the barrier Hessian product (under the limited-memory Hessian that
// is B v of the pairs, so its solves need no correction). False when a
// Hessian product failed.
bool formReducedHess(VR_context *vc, BarrierWork *w);
// Adds delta to the n diagonal entries of the n x n matrix RH.
void updateReducedHess(VR_context *vc, int32_t n, double *RH, double delta);
// Cholesky (upper triangle) of the n x n matrix A in place; the LAPACK
// INFO: 0 on success, > 0 when A is not positive definite. 0 for n <= 0.
int factorReducedHess(VR_context *vc, int32_t n, double *A);

// One attempt of the direct step's inertia correction with shift delta
// (attempt 0 forms the reduced Hessian, later ones add delta - the shift
// so far is kept, the shifts add up). True when the reduced Hessian of the
// attempt is positive definite; w->kkt.factorOk tells the KKT solve.
bool barrierReducedHessAttempt(VR_context *vc, BarrierWork *w, int k, double delta);

// The KKT solve of the route with the factor of the last successful
// attempt: x [dim] and the row part l [numConsTotal] of the solution for
// (r_x, r_c) (r of dim + numConsTotal entries). 0, or 1 without a factor.
int solveKKTnullSpace(VR_context *vc, BarrierWork *w, const double *r, double *x, double *l);

// The augmented-system solve of the run, whichever route it takes:
// [I J^T; J -D] [v; u] = [rv; ru] with maxrefine refinement steps (sparse
// route). 0, a positive code when there is no usable factor, or a fatal
// (negative) code.
int barrierRowSolve(VR_context *vc, BarrierWork *w, double *v, double *u, const double *rv, const double *ru,
                    int32_t maxrefine);
// Whether barrierRowSolve has a factor of the current iterate to use.
bool barrierRowSolveReady(VR_context *vc, const BarrierWork *w);
