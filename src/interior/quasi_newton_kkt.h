// The KKT system with the limited-memory Hessian, solved through the
// Sherman-Morrison-Woodbury formula.
//
// The stored KKT matrix A0 holds theta I (plus the Hessian shift) in its
// Hessian block; the system wanted has B = theta I - W K^-1 W^T there
// (linalg/quasi_newton_lbfgs.h). With W embedded in the rows of the
// solver variables, A = A0 + W V^T, V = -W K^-1, and
//   A^-1 r = x - U C^-1 V^T x,   x = A0^-1 r,  U = A0^-1 W,  C = I + V^T U.
// lmKKTupdate builds U (2k solves with the plain factor, one per column of
// W), V and the LU factors of C after every factorisation; lmKKTsolve turns
// a solution x of the stored system into the solution with B.
//
// The column solves may run on several threads when the back end can solve
// concurrently on one factor (the MA27 and MA57 forms): each thread then
// works on its own block of vectors and its own back-end work, asks for no
// refinement and writes no word of the instance or the work record but its
// own columns of U; failures are collected per column and looked at after
// the loop. Other back ends solve the columns one after another.
//
// A problem without constraints, bounds and complementarity pairs has
// A0 = (theta + shift) I: nothing is factorised and U = W / (theta + shift).
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

struct QnKktCorrection {
    int32_t ld = 0;             // columns of U and V: 2 lmsize
    int32_t rows = 0;           // rows of U: dim + numConsTotal of the barrier problem
    int32_t k = 0;              // pairs the factors were built for; 0: no correction
    double *U = nullptr;        // [rows * ld] by row
    double *V = nullptr;        // [rows * ld] by row (rows of the solver variables only)
    double *C = nullptr;        // [ld * ld] LU factors of I + V^T U (row addressing)
    int32_t *pivots = nullptr;  // [ld]
    double *t = nullptr;        // [ld] work of a correction
    int32_t *status = nullptr;  // [ld] outcome of each column solve
    // Blocks of the column solves, one per thread: a full vector, the saved
    // right-hand side, a compact vector, the eliminated rows' parts, and
    // the back end's own work.
    int32_t blocks = 0;
    int64_t blockLen = 0, intLen = 0, backendReals = 0, backendInts = 0;
    double *blockReals = nullptr;
    int64_t *blockInts = nullptr;
};

// Sizes the correction for `rows` and `ld` (nothing when ld <= 1, that is
// outside the direct algorithm). Unwinds when out of memory.
void lmKKTmake(VR_context *vc, QnKktCorrection *kc, int32_t rows, int32_t ld);
// Releases every array; accepts a record never made.
void lmKKTrelease(QnKktCorrection *kc);

// Whether the stored system is theta I alone (no constraints, bounds or
// complementarity pairs): then nothing is factorised or back-solved.
bool lmKKTdiagonalOnly(const VR_context *vc, const BarrierWork *w);

// The diagonal of x-block variable i in the stored KKT system: 1 for the
// augmented system; otherwise theta plus the Hessian shift, the shift alone
// on the penalty and relaxation variables, and 1e-15 plus the shift on the
// solver variables left out of the pairs.
double lmKKTxDiagonal(const VR_context *vc, const BarrierWork *w, int32_t i);

// Builds U, V and C for the current factor and pairs (after every
// factorisation under the limited-memory Hessian). Nothing with no pairs.
// False when a column solve failed: there is then no correction, and the
// caller must not use the factor.
bool lmKKTupdate(VR_context *vc, BarrierWork *w);
// Corrects the full solution x [rows] of the stored system into the
// solution with B. Nothing without a correction.
void lmKKTsolve(VR_context *vc, BarrierWork *w, double *x);
