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

// Scale factors of the symmetric scaling, written to scale[0..N-1] for the
// expanded matrix at the top of FACT and IFACT (row by row in pivot order;
// slot columns in IRNPRM, pivot positions in PERM, variables of positions
// in PPOS); FACT(1..) and IFACT(1..) below the matrix are free workspace.
// Writes RINFO(16) and RINFO(17).
void ma57_scale_factors(hslint n, hslint expne, const double *values, const hslint *irnprm,
                        const hslint *lrow, const hslint *perm, const hslint *ppos,
                        double *workspace, hslint *iworkspace, double *scale, double *rinfo);
