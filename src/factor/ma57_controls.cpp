// Defaults of the controls, the expansion into larger arrays and the status
// descriptions of the sparse symmetric factorisation.
#include "factor/ma57.h"

#include <cstring>

int vrn_ma57id_(double *cntl, hslint *icntl)
{
    cntl[0] = 0.01;   // pivot threshold u
    cntl[1] = 1e-20;  // zero-pivot tolerance
    cntl[2] = 0.5;    // required backward-error decrease per refinement step
    cntl[3] = 0.0;    // static pivoting off
    cntl[4] = 0.0;
    static constexpr hslint defaults[ma57::kLenIcntl] = {
        6, 6, 6, -1, 2,  // streams and print level (nothing is printed)
        5,               // automatic ordering
        1,               // threshold pivoting with 1x1 and 2x2 pivots
        0,               // space shortage is an error, not a restart
        10, 0,           // refinement steps, no error estimates
        16, 16,          // block size, node amalgamation
        10, 100,         // dense solve width, dense-row percentage
        1, 0,            // scaling on, tiny rows kept
        0, 0, 0, 0};
    std::memcpy(icntl, defaults, sizeof defaults);
    return 0;
}

// Moves the top of one factor array, old[HOLD(stack)..oldlen) (0-based), to
// the end of the new array of newlen words and shifts the three HOLD
// pointers into it. The new array may be the old one enlarged in place, so
// the copy goes from the last word down (memmove). False, with INFO set,
// when the new length is not larger.
template <class T>
static bool expand_top(const T *old, hslint oldlen, T *nw, hslint newlen,
                       hslint *hold, int stack, int input, int unread,
                       hslint *info)
{
    if (newlen <= oldlen) {
        info[0] = ma57::kErrExpandLength;
        info[1] = newlen;
        return false;
    }
    const hslint from = hold[stack];
    if (from < oldlen)
        std::memmove(nw + (newlen - (oldlen - from)), old + from,
                     static_cast<size_t>(oldlen - from) * sizeof(T));
    const hslint d = newlen - oldlen;
    hold[stack] += d;
    hold[input] += d;
    hold[unread] += d;
    return true;
}

int vrn_ma57ed_(const hslint *n, const hslint *ic, hslint *keep,
                const double *fact, const hslint *lfact, double *newfac,
                const hslint *lnew, const hslint *ifact, const hslint *lifact,
                hslint *newifc, const hslint *linew, hslint *info)
{
    using namespace ma57;
    info[0] = 0;
    info[1] = 0;
    hslint *hold = keep + keep_hold(*n, 1) - 1;  // hold[k] = HOLD(k)
    if (*ic >= 1) {
        if (!expand_top(ifact, *lifact, newifc, *linew, hold, kHoldIstk,
                        kHoldIinput, kHoldPtrirn, info) ||
            *ic == 1)
            return 0;
    }
    expand_top(fact, *lfact, newfac, *lnew, hold, kHoldAstk, kHoldAinput,
               kHoldPtra, info);
    return 0;
}

const char *vrn_ma57_status_text(hslint status)
{
    using namespace ma57;
    switch (status) {
    case kOk: return "Success.";
    case kWarnOutOfRange: return "Entries with an index out of range were ignored.";
    case kWarnDuplicates: return "Duplicated entries were found and summed.";
    case kWarnOutOfRangeAndDuplicates:
        return "Entries out of range were ignored and duplicated entries summed.";
    case kWarnRankDeficient: return "The matrix is rank deficient.";
    case kWarnRealSpaceRestart:
        return "The real factor array is too small; enlarge it and continue.";
    case kWarnIntSpaceRestart:
        return "The integer factor array is too small; enlarge it and continue.";
    case kErrN: return "The order N is less than 1.";
    case kErrNE: return "The number of entries NE is negative.";
    case kErrRealSpace: return "The real factor array is too small.";
    case kErrIntSpace: return "The integer factor array is too small.";
    case kErrSmallPivot: return "A zero or too small pivot was met without pivoting.";
    case kErrSignChange: return "The pivots changed sign although one sign was required.";
    case kErrExpandLength: return "The new array length is not larger than the old one.";
    case kErrNoConvergence: return "Iterative refinement did not converge.";
    case kErrBadPerm: return "The given pivot order is not a permutation.";
    case kErrPivotMode: return "The pivoting mode ICNTL(7) is out of range.";
    case kErrLrhs: return "The leading dimension LRHS is less than N.";
    case kErrJob: return "The value of JOB is not allowed with this ICNTL(9).";
    case kErrRefineSteps: return "The number of refinement steps ICNTL(9) is less than 1.";
    case kErrNormEstimate: return "The norm estimator did not finish.";
    case kErrLkeep: return "The array KEEP is too short.";
    case kErrNrhs: return "The number of right-hand sides NRHS is less than 1.";
    case kErrLwork: return "The work array is too short.";
    case kErrNestedDissection: return "Nested dissection ordering is not available.";
    case kErrNegEigLimit:
        return "More negative eigenvalues than the instance's limit; the factorisation stopped.";
    default: return "Unknown status.";
    }
}
