// The limited-memory BFGS matrix in compact form
//
//   B = theta I - W K^-1 W^T,   W = [Y, theta S],
//   K = [ -D   L^T       ]
//       [  L   theta S^T S ]
//
// from the last k <= m correction pairs (s_i, y_i): S and Y hold the steps
// and gradient changes, D the diagonal of S^T Y and L its strictly lower
// triangle (L_ij = s_i^T y_j, i > j), all in pair order, oldest first.
//
// The pairs sit in a ring of m slots (S and Y stored by variable: entry
// (i, slot) at i * m + slot). K is kept factored as K = R^T E R with
//   R = [ D^1/2   -D^-1/2 L^T ]     E = diag(-I_k, I_k),
//       [ 0        J^T        ]     J J^T = theta S^T S + L D^-1 L^T,
// R upper triangular of order 2k (column-major, leading dimension 2m), so
// K^-1 v costs two triangular solves.
//
// Flagged variables (flags[i] != 0; flags may be null) take no part: their
// entries of S, Y and B v are 0.
//
// Everything is sized at make time; an update allocates nothing. A pair
// whose middle matrix would not be positive definite is refused with the
// state left exactly as it was.
#pragma once

#include <cstdint>

struct VR_context;

struct QnLbfgs {
    int32_t n = 0;         // length of a pair
    int32_t m = 0;         // slots (lmsize)
    int32_t k = 0;         // stored pairs
    int32_t head = 0;      // slot of the oldest pair (0-based)
    int32_t tail = 0;      // slot of the newest pair
    int32_t updates = 0;   // pairs added since the last reset
    double theta = 1.0;    // scaling of the identity part
    double *S = nullptr;   // [n * m] steps
    double *Y = nullptr;   // [n * m] gradient changes
    double *R = nullptr;   // [(2m)^2] factor of the middle matrix
    double *D = nullptr;   // [m] s_i^T y_i
    double *SS = nullptr;  // [m * m] S^T S, row-major
    double *L = nullptr;   // [m * m] strictly lower part of S^T Y, row-major
    double *T = nullptr;   // [m * m] work: the matrix J is the factor of
    double *w = nullptr;   // [2m] work of the product
    // Copies for the rollback of a refused pair.
    double *savedR = nullptr, *savedD = nullptr, *savedSS = nullptr, *savedL = nullptr;
    double *savedS = nullptr, *savedY = nullptr;  // [n] the slot columns overwritten
};

// Outcome of an update.
enum QnLbfgsOutcome : int32_t {
    QN_LBFGS_ADDED = 0,
    QN_LBFGS_IGNORED = -1,  // s or y is zero: nothing changed
    // Positive values: the Cholesky failure index of the middle matrix; the
    // pair was refused and nothing changed.
};

// Makes the arrays for pairs of length n and m slots (1 <= m <= 100 by the
// option limits; other values are clamped) and resets. Unwinds when out of
// memory; a half-made record is released by qnLbfgsRelease.
void qnLbfgsMake(VR_context *vc, QnLbfgs *lb, int32_t n, int32_t m);
// Releases every array; accepts a record never made.
void qnLbfgsRelease(QnLbfgs *lb);
// Empty ring: k = 0, theta = 1, S = Y = 0.
void qnLbfgsReset(QnLbfgs *lb);

// Adds the pair (s, y) [n], without the entries of flagged variables
// (s^T y, y^T y and s^T s are taken over the others). numIters is the iteration count of the run (the
// scaling of theta: initial rule while numIters <= m, then the rule of
// bfgsScaling, VR_BFGS_SCALING_*). Returns QN_LBFGS_ADDED, QN_LBFGS_IGNORED
// (s or y zero outside the flagged entries), or the positive Cholesky index of a refused pair.
int qnLbfgsUpdate(VR_context *vc, QnLbfgs *lb, const double *s, const double *y, int32_t numIters, int32_t bfgsScaling,
                  const int32_t *flags);

// The pair step given s^T y, y^T y and s^T s (the caller has checked
// ||s||, ||y|| > 0). 0 or the Cholesky index (state restored).
int updateb(VR_context *vc, QnLbfgs *lb, double sy, double yy, double ss, const double *s, const double *y,
            int32_t numIters, int32_t bfgsScaling, const int32_t *flags);

// v = K^-1 v for v of length 2k, in place (k >= 1).
void mmv(VR_context *vc, const QnLbfgs *lb, double *v);
// The same for cols vectors of length 2k at once, vector j at v + j ldv
// (ldv >= 2k).
void mmvColumns(VR_context *vc, const QnLbfgs *lb, double *v, int32_t ldv, int32_t cols);

// out = B v, v and out [n] distinct. With k = 0, out = v (no masking).
void getbv(VR_context *vc, QnLbfgs *lb, const double *v, double *out, const int32_t *flags);

// The flags of the solver variables left out of the pairs (variables that
// enter the problem only linearly), or null.
const int32_t *qnLbfgsFlags(const VR_context *vc);

// Slot of the i-th stored pair in pair order (0 the oldest).
inline int32_t qnLbfgsSlot(const QnLbfgs *lb, int32_t i) { return (lb->head + i) % lb->m; }
