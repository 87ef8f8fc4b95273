// Dense quasi-Newton updates of a symmetric matrix B from one correction
// pair (s, y): BFGS, which keeps B positive definite, and the symmetric
// rank-one (SR1) update, which may leave it indefinite.
//
// B is packed as its upper triangle row by row: (0,0), (0,1) .. (0,n-1),
// (1,1), ... Flagged variables (flags[i] != 0; flags may be null) take no
// part: after every reset and update their rows and columns hold 0 off the
// diagonal and 1e-15 on it.
//
// An update that goes ahead satisfies the secant condition B s = y, except
// for the BFGS fallback when s^T y is not positive (below).
#pragma once

#include <cstdint>

struct VR_context;

// Position of entry (i, j), i <= j, in the packed triangle of order n.
inline int64_t qnPackedPos(int32_t n, int32_t i, int32_t j)
{
    const int64_t ii = i;
    return ii * n - ii * (ii - 1) / 2 + (j - i);
}

// What an update did.
enum QnDenseOutcome : int32_t {
    QN_DENSE_UPDATED = 0,
    QN_DENSE_SKIPPED = 1,  // the pair was refused; B is as before (flag reset aside)
};

// B = identity (1e-15 on the diagonal of flagged variables).
void qnDenseReset(int32_t n, double *B, const int32_t *flags);

// out = B v, v and out [n] distinct.
void qnDenseMul(VR_context *vc, int32_t n, const double *B, const double *v, double *out);

// BFGS: B - (B s)(B s)^T / (s^T B s) + y y^T / c with c = s^T y, or y^T y
// when s^T y <= eps ||y|| ||s|| (the update then keeps B positive definite
// without the secant condition). On the first update of a run (first != 0)
// and s^T y > 1e-8 ||s|| ||y||, B is first replaced by gamma I, gamma =
// min(1, s^T y / s^T s), or min(1, y^T y / s^T y) under
// VR_BFGS_SCALING_INVHESS. Skipped when s or y is zero. Entries whose new
// value would not be finite keep their old value.
// bs [n] is work and receives B s of the matrix before the rank-two step.
int qnDenseBfgs(VR_context *vc, int32_t n, double *B, const double *s, const double *y, int first, int32_t scaling,
                const int32_t *flags, double *bs);

// SR1: B + r r^T / (r^T s), r = y - B s. Skipped when |r^T s| < 1e-4 ||r||
// ||s|| (the update would be huge and badly determined) or below 1e-15.
// Entries whose new value would not be finite keep their old value.
// bs, r [n] are work (B s and r before the update).
int qnDenseSr1(VR_context *vc, int32_t n, double *B, const double *s, const double *y, const int32_t *flags,
               double *bs, double *r);
