// Internal routines of the MA57-form numerical factorisation: the
// multifrontal kernel called by vrn_ma57bd_, its block move and final pass,
// and the scale factors of the driver.
#pragma once

#include "factor/ma57.h"

namespace ma57 {

// HOLD(26): tiny rows taken out of the front whose stacking was interrupted.
inline constexpr int kHoldTinyRows = 26;
inline constexpr int kHoldInfo32 = 37;
inline constexpr int kHoldInfo33 = 38;
inline constexpr int kHoldInfo34 = 39;
inline constexpr int kHoldStaticPivots = 40;

}  // namespace ma57

// Multifrontal factorisation of the expanded matrix laid out at the top of
// FACT(1..LLFACT) and IFACT(1..LIFACT) (see vrn_ma57bd_). Arrays are C
// pointers to the first (1-based) entry. Returns 0; the outcome is in INFO.
int ma57od_(const hslint *n, const hslint *expne, double *fact, const hslint *llfact,
            hslint *ifact, const hslint *lifact, const hslint *lrow, const hslint *ppos,
            const hslint *nsteps, const hslint *nstk, const hslint *node, double *diag,
            double *schnab, hslint *perm, const double *cntl, const hslint *icntl, hslint *info,
            double *rinfo, hslint *hold, const double *biga, VR_context *instance);

// Moves the words J1+1..J2-1 of A (REAL non-zero) or IW (REAL zero) up so
// that they end at ITOP-1; afterwards J1 and J2 describe the moved range.
void ma57pd_(double *a, hslint *iw, hslint *j1, hslint *j2, hslint *itop, const int32_t *real);

// Final pass over the NBLK block records: moves the 2x2 off-diagonal entries
// of D^-1 to a list after FACT(NEXT) and makes the triangle multipliers +l.
void ma57wd_(double *fact, const hslint *llfact, const hslint *ifact, const hslint *lifact,
             hslint *next);

// Scale factors of the symmetric scaling, written to scale[0..N-1], for the
// expanded matrix whose slot values are `values` (row by row in pivot order;
// slot columns IRNPRM and row lengths LROW as in KEEP). PERM (variable to
// position) and PPOS (position to variable) are used as scratch and hold
// their values again on return. RWORK needs 3N + 2 EXPNE reals, IWORK
// 6N + 2 EXPNE + 1 integers. Writes RINFO(16) and RINFO(17): the extremes
// of the factors before any clipping.
void ma57_scale_factors(hslint n, hslint expne, const double *values, const hslint *irnprm,
                        const hslint *lrow, hslint *perm, hslint *ppos, double *rwork,
                        hslint *iwork, double *scale, double *rinfo);

// Expands a symmetric matrix held as one triangle by compressed columns
// (JCOLST(1..N+1), IRN, A; at most one diagonal entry a column) to both
// triangles in place: each column then holds the mirror images first, in
// increasing order of their own column, then its own entries. YESA = 0
// leaves A alone. IW: N words.
void mc34ad_(const hslint *n, hslint *irn, hslint *jcolst, const int32_t *yesa, double *a,
             hslint *iw);

// Minimum-cost matching of largest cardinality on an N x N matrix of costs
// A >= 0 by compressed columns (IP(1..N+1), IRN); NE is not read.
// IPERM(i) = column of row i (NUM matched); an unmatched row gets minus an
// unmatched column, both in increasing order. U (rows) and D (columns) are
// the duals: A(i,j) - U(i) - D(j) >= 0, equality on the matched entries,
// zero on the unmatched rows and columns. JPERM, OUT, PR, Q, L: N words each.
void mc64wd_(const hslint *n, const hslint *ne, const hslint *ip, const hslint *irn,
             const double *a, hslint *iperm, hslint *num, hslint *jperm, hslint *out, hslint *pr,
             hslint *q, hslint *l, double *u, double *d);

// Deletes the entry at position POS0 of the binary heap Q(1..QLEN) of rows
// keyed by D (L(i): position of row i); IWAY = 1 keeps the largest key on
// top, any other value the smallest.
void mc64fd_(const hslint *pos0, hslint *qlen, const hslint *n, hslint *q, const double *d,
             hslint *l, const hslint *iway);

// Hager's 1-norm estimator by reverse communication: start with KASE = 0;
// while it returns KASE = 1 replace Z by B Z, while KASE = 2 by B^T Z, and
// call again; KASE = 0 on return leaves the estimate (a lower bound of
// |B|_1) in EST and the vector that produced it in V; KASE = -1 means N < 1.
// V, ISGN and KEEP71(1..4) carry its state between calls and must not be
// touched by the caller's products.
void mc71ad_(const hslint *n, hslint *kase, double *z, double *est, double *v, hslint *isgn,
             hslint *keep71, VR_context *instance);
