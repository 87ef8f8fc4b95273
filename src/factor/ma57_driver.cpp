// Numerical factorisation entry of the MA57 form: argument and space checks,
// layout of the values in FACT/IFACT in the order of the analysis, the
// optional symmetric scaling, the kernel call and the space report.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "factor/ma57_factor.h"

namespace {

// Split of FACT: the kernel works in the first LLFACT words, and the NTOP words above them hold
// data that must outlive it.
struct Layout {
    hslint ntop = 0;
    hslint llfact = 0;
    bool scaling = false;
    bool modify = false;
};

// Space the scaling's workspace needs below the expanded matrix.
hslint scalingReal(hslint n, hslint expne, hslint ntop) { return 3 * (n + expne) + ntop; }
// Has no NTOP term because nothing is reserved at the top of IFACT: n = 10 and expne = 40 give
// 171.
hslint scalingInt(hslint n, hslint expne) { return 5 * n + 3 * expne + 1; }

}  // namespace

int vrn_ma57bd_(const hslint *n_, const hslint *ne_, const double *a, double *fact,
                const hslint *lfact_, hslint *ifact, const hslint *lifact_, const hslint *lkeep_,
                hslint *keep, hslint *iwork, const hslint *icntl, const double *cntl, hslint *info,
                double *rinfo, VR_context *instance)
{
    using namespace ma57;
    const hslint n = *n_, ne = *ne_, lfact = *lfact_, lifact = *lifact_;
    // The space needs are cleared first, so that an early argument error does not show those of a
    // previous call.
    info[16] = info[17] = 0;
    if (n < 1) {
        info[0] = kErrN;
        info[1] = n;
        return 0;
    }
    if (ne < 0) {
        info[0] = kErrNE;
        info[1] = ne;
        return 0;
    }
    if (*lkeep_ < min_lkeep(n, ne)) {
        info[0] = kErrLkeep;
        info[1] = *lkeep_;
        return 0;
    }
    const hslint mode = icntl[kIcntlPivoting - 1];
    if (mode < kPivotThreshold || mode > kPivotNoneModifyDiagonal) {
        info[0] = kErrPivotMode;
        info[1] = mode;
        return 0;
    }
    const hslint nsteps = keep[keep_nsteps(n)];
    const hslint expne = keep[keep_expne(n)];
    Layout lay;
    lay.scaling = icntl[kIcntlScaling - 1] == 1;
    lay.modify = mode == kPivotNoneModifyDiagonal;
    // One word for the largest entry, n + 5 for the diagonal modification and n for the scale
    // factors: n = 100 with both options gives 206.
    lay.ntop = 1 + (lay.modify ? n + 5 : 0) + (lay.scaling ? n : 0);
    lay.llfact = lfact - lay.ntop;
    const hslint minLifact = n + expne + 5;
    auto realShort = [&](hslint need) {
        info[0] = kErrRealSpace;
        info[1] = lfact;
        info[16] = need;
        return 0;
    };
    auto intShort = [&](hslint need) {
        info[0] = kErrIntSpace;
        info[1] = lifact;
        info[17] = need;
        return 0;
    };
    const hslint minLfact = expne + 1 + lay.ntop;
    // At least one word must stay free below the values. The need reported already includes the
    // scaling, so one enlargement satisfies both tests.
    if (expne >= lay.llfact)
        return realShort(lay.scaling ? std::max(minLfact, scalingReal(n, expne, lay.ntop)) : minLfact);
    if (lifact < minLifact)
        return intShort(lay.scaling ? std::max(minLifact, scalingInt(n, expne)) : minLifact);
    if (lay.scaling && lfact < scalingReal(n, expne, lay.ntop))
        return realShort(std::max(minLfact, scalingReal(n, expne, lay.ntop)));
    if (lay.scaling && lifact < scalingInt(n, expne))
        return intShort(std::max(minLifact, scalingInt(n, expne)));

    hslint *perm = keep + keep_perm(n);
    hslint *hold = keep + keep_hold(n, 1);
    const hslint *lrow = keep + keep_lrow(n);
    const hslint *node = keep + keep_node(n);
    const hslint *nstk = keep + keep_nstk(n);
    const hslint *map = keep + keep_map(n);
    const hslint *irnprm = keep + keep_irnprm(n, ne);
    double *biga = fact + lfact - 1;
    double *scale = fact + lfact - 1 - n;  // s(v) = scale[v - 1]
    double *diag = fact;
    double *schnab = fact;
    // From LLFACT upwards lie five control words, the n diagonal values, the scale factors if
    // used, and the largest entry in the last word.
    if (lay.modify) {
        schnab = fact + lay.llfact;
        diag = schnab + 5;
    }

    // A resumed call must skip this: the stack and the remaining input are already in place, and
    // IWORK still has to hold the order built by the first call.
    if (hold[kHoldState - 1] <= 0) {
        double *values = fact + lay.llfact - expne;  // slot t at values[t - 1]
        // Reserved diagonal slots without an input entry keep this zero.
        std::fill(values, values + expne, 0.0);
        double big = 0.0;
        for (hslint k = 0; k < ne; ++k) {
            big = std::max(big, std::fabs(a[k]));
            // Plain assignment is enough, since duplicates have their own slots and are summed
            // when the front is assembled.
            if (map[k] > 0) values[map[k] - 1] = a[k];
        }
        *biga = big;
        rinfo[kRinfoMaxAbsEntry - 1] = big;
        // Inverts PERM: IWORK lists the variables in pivot order.
        for (hslint v = 1; v <= n; ++v) iwork[perm[v - 1] - 1] = v;
        // The scaling works in the whole of IFACT: the column indices are
        // copied in after it.
        const bool computeScale =
            lay.scaling && (instance == nullptr || instance->s.ma57_reuse_scaling == 0);
        if (computeScale) {
            ma57_scale_factors(n, expne, values, irnprm, lrow, perm, iwork, fact, ifact, scale,
                               rinfo);
            // Limits the factors to 1e-6..1e6; without computeScale the values already stored
            // above the factor are used as they stand.
            for (hslint v = 0; v < n; ++v) scale[v] = std::min(std::max(scale[v], 1e-6), 1e6);
        }
        hslint *cols = ifact + lifact - expne;
        for (hslint t = 0; t < expne; ++t) cols[t] = irnprm[t];
        if (!lay.scaling) {
            rinfo[kRinfoMinScale - 1] = rinfo[kRinfoMaxScale - 1] = 1.0;
        } else {
            big = 0.0;
            hslint t = 0;
            for (hslint i = 1; i <= n; ++i) {
                const double si = scale[iwork[i - 1] - 1];
                for (hslint r = 0; r < lrow[i - 1]; ++r, ++t) {
                    // Multiplies by the factors of both row and column, which keeps the matrix
                    // symmetric. The largest entry is then taken again, because the kernel sizes
                    // its static pivots by it.
                    values[t] *= si * scale[cols[t] - 1];
                    big = std::max(big, std::fabs(values[t]));
                }
            }
            *biga = big;
        }
    }

    ma57od_(&n, &expne, fact, &lay.llfact, ifact, &lifact, lrow, iwork, &nsteps, nstk, node, diag,
            schnab, perm, cntl, icntl, info, rinfo, hold, biga, instance);
    // Returns with PERM still holding the kernel's front positions, which the resumed call goes on
    // using.
    if (info[0] == kWarnRealSpaceRestart || info[0] == kWarnIntSpaceRestart) return 0;
    // The kernel used PERM as scratch; IWORK restores the order for the next factorisation.
    for (hslint k = 1; k <= n; ++k) perm[iwork[k - 1] - 1] = k;
    // The kernel counts from the start of FACT to LLFACT, so the reserved top has to be added.
    info[16] += lay.ntop;
    info[18] += lay.ntop;
    if (lay.scaling) {
        info[16] = std::max(info[16], scalingReal(n, expne, lay.ntop));
        info[18] = std::max(info[18], scalingReal(n, expne, lay.ntop));
        info[17] = std::max(info[17], scalingInt(n, expne));
        info[19] = std::max(info[19], scalingInt(n, expne));
    }
    // Replaces the kernel's LLFACT by the length that the caller passed.
    if (info[0] == kErrRealSpace) {
        info[1] = lfact;
        info[16] = std::max(info[16], minLfact);
        if (lay.scaling) info[16] = std::max(info[16], scalingReal(n, expne, lay.ntop));
    } else if (info[0] == kErrIntSpace) {
        info[1] = lifact;
        info[17] = std::max(info[17], minLifact);
        if (lay.scaling) info[17] = std::max(info[17], scalingInt(n, expne));
    }
    return 0;
}
