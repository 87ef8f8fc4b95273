// KKT system: analysis with the offer to the user's routine, the
// factorisation with its regularisation retries and the switch to pivoting,
// and the inertia report.
#include <algorithm>

#include "core/alloc.h"
#include "core/context.h"
#include "interior/barrier.h"
#include "interior/kkt.h"
#include "interior/kkt_internal.h"

using namespace kktimpl;

namespace {

constexpr int64_t kMa57SmallPivot = -5;
constexpr int64_t kMa57SignChange = -6;

// No usable factor: the count reported exceeds what the caller accepts, so
// that an inertia test can never take the attempt for a good one.
int failed(BarrierWork *w, int32_t bound)
{
    w->kktFactorOk = 0;
    w->numNegEigs = std::max<int64_t>(bound, w->kktDim) + 1;
    return BAR_KKT_FACTOR_FAILED;
}

// Analysis. A registered user routine is offered the system first (unless
// it handed it back in this call); when it hands it back, the built-in
// back end of linsolver_used (hybrid: the MA57 form) takes the system for
// this call. VRN_LS_OK or VRN_LS_ANALYSIS_FAILED.
int analyse(VR_context *vc, BarrierWork *w, bool &declined)
{
    const DebugTimer timer(vc, kTimerAnalyse);
    if (vc->linsys_callback != nullptr && !declined) {
        if (w->kktLinsolver != VRN_LS_CALLBACK) useSolver(vc, w, VRN_LS_CALLBACK);
        const int rc = vrnLinsysAnalyse(vc, w->kktSolver, matrixOf(w));
        if (rc < 0) vrn_unwind(vc, rc);
        if (rc != VRN_LS_DECLINED) return rc;
        declined = true;
        useSolver(vc, w,
                  vrnLinsysResolve(vc->linsolver_used, false, false, int64_t(vc->pre_num_vars) + vc->pre_num_cons));
    }
    const int rc = vrnLinsysAnalyse(vc, w->kktSolver, matrixOf(w));
    if (rc < 0) vrn_unwind(vc, rc);
    return rc == VRN_LS_OK ? VRN_LS_OK : VRN_LS_ANALYSIS_FAILED;
}

// Whether a singular or pivot-failed factorisation gets another pass with
// new regularisation (n: passes of this call).
bool regularisationAllowed(const BarrierWork *w, int n)
{
    if (w->kktHoldsAug) return w->regularizeAug <= 2 && w->regPrimal <= 0.0 && n == 0;
    if (w->regularizeKkt > 2 && w->kktSingularRepeats > 2) return false;
    if (w->regDual > 0.0 && w->regDelta > 0.0) return false;
    return n <= 1;
}

void countRegularisation(VR_context *vc, BarrierWork *w, int &n)
{
    if (w->kktHoldsAug) {
        ++n;
        ++w->regularizeAug;
        w->augReform = 1;
        return;
    }
    if (vc->is_unconstrained || vc->is_bound_constrained) {
        ++w->regularizeKkt;
        ++n;
    }
    if (n > 0) {
        ++w->kktSingularRepeats;
        n = 0;
    } else {
        ++n;
        ++w->regularizeKkt;
    }
    w->kktState = 1;
}

}  // namespace

int barrierKKTfactor(VR_context *vc, BarrierWork *w, int32_t negEigBound)
{
    // No storage: the direct algorithm is not running or the dense QR
    // solver is in force.
    if (w->kktDim == 0) return BAR_KKT_OK;
    // Storage without a back end: structure time never ran.
    if (w->kktSolver == nullptr) return failed(w, negEigBound);
    const int32_t limit =
        vc->is_lp || vc->hessopt_used == BAR_HESS_BFGS ? w->kktDim + 1 : negEigBound;
    int n = 0;
    bool declined = false, pivotRetried = false;
    for (;;) {
        if (w->kktAnalysisNeeded) {
            w->kktScaled = 0;
            if (analyse(vc, w, declined) != VRN_LS_OK) return failed(w, negEigBound);
            w->kktAnalysisNeeded = 0;
        }
        int rc = 0;
        {
            const DebugTimer timer(vc, kTimerFactor);
            rc = vrnLinsysFactor(vc, w->kktSolver, matrixOf(w), limit);
        }
        if (rc < 0) vrn_unwind(vc, rc);
        if (rc != VRN_LS_OK) {
            // The back end's own analysis (after a control change) failed.
            w->kktAnalysisNeeded = 1;
            return failed(w, negEigBound);
        }
        if (vrnLinsysScalingOn(w->kktSolver)) w->kktScaled = 1;
        const VrnLinsysFactorInfo &fi = vrnLinsysInfo(w->kktSolver);
        if (vrnLinsysCode(w->kktSolver) == VRN_LS_CALLBACK) break;
        if ((fi.singular || fi.pivotFailure) && regularisationAllowed(w, n)) {
            countRegularisation(vc, w, n);
            if (vrnLinsysPivotThreshold(w->kktSolver) <= 0.0) vrnLinsysSetPivotThreshold(w->kktSolver, 1e-15);
            if (vrnLinsysPivotingOff(w->kktSolver)) {
                vrnLinsysEnablePivoting(w->kktSolver);
                w->kktAnalysisNeeded = 1;
            }
            barrierKKTform(vc, w, 1);
            if (w->kktHoldsAug)
                w->augReform = 0;
            else
                w->kktState = 0;
            continue;
        }
        // The MA57 form without pivoting met a tiny pivot or a sign change:
        // once per call, pivoting is switched on and the same values are
        // factorised again.
        if (vrnLinsysCode(w->kktSolver) == VRN_LS_MA57 && (fi.status == kMa57SmallPivot || fi.status == kMa57SignChange) &&
            !pivotRetried) {
            pivotRetried = true;
            if (vrnLinsysPivotingOff(w->kktSolver)) w->kktAnalysisNeeded = 1;
            vrnLinsysEnablePivoting(w->kktSolver);
            n = 0;
            if (w->kktHoldsAug)
                w->augReform = 0;
            else
                w->kktState = 0;
            continue;
        }
        break;
    }
    const VrnLinsysFactorInfo &fi = vrnLinsysInfo(w->kktSolver);
    // A singular matrix has zero eigenvalues: its count of negative ones is
    // no proof of the right inertia, and its factor does not solve.
    if (!fi.valid || fi.singular) return failed(w, negEigBound);
    w->numNegEigs = fi.negEigs;
    w->kktFactorOk = 1;
    return BAR_KKT_OK;
}
