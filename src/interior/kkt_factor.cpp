// KKT system: analysis with the offer to the user's routine, the
// factorisation with its regularisation retries and the switch to pivoting,
// and the inertia report.
#include <algorithm>

#include "core/alloc.h"
#include "core/context.h"
#include "interior/augsys.h"
#include "interior/barrier.h"
#include "interior/kkt.h"
#include "interior/kkt_internal.h"
#include "interior/quasi_newton_kkt.h"

using namespace kktimpl;

namespace {

constexpr int64_t kMa57SmallPivot = -5;
constexpr int64_t kMa57SignChange = -6;

// No usable factor: the count reported exceeds what the caller accepts, so
// that an inertia test can never take the attempt for a good one.
int failed(BarrierWork *w, int32_t bound)
{
    w->kkt.factorOk = 0;
    w->kkt.numNegEigs = std::max<int64_t>(bound, w->kkt.dim) + 1;
    return BAR_KKT_FACTOR_FAILED;
}

// Analysis. A registered user routine is offered the system first (unless
// it handed it back in this call); when it hands it back, the built-in
// back end of linsolver_used (hybrid: the MA57 form) takes the system for
// this call. VRN_LS_OK or VRN_LS_ANALYSIS_FAILED.
int analyse(VR_context *vc, BarrierWork *w, bool &declined)
{
    const DebugTimer timer(vc, phaseSlot(w, kTimerAnalyse));
    if (vc->linsys_callback != nullptr && !declined) {
        if (w->kkt.linsolver != VRN_LS_CALLBACK) useSolver(vc, w, VRN_LS_CALLBACK);
        const int rc = vrnLinsysAnalyse(vc, w->kkt.solver, matrixOf(w));
        if (rc < 0) vrn_unwind(vc, rc);
        if (rc != VRN_LS_DECLINED) return rc;
        declined = true;
        useSolver(vc, w,
                  vrnLinsysResolve(vc->linsolver_used, false, false, int64_t(vc->pre_num_vars) + vc->pre_num_cons));
    }
    // Where the augmented matrix has the KKT matrix's structure (a diagonal
    // Hessian, say), its analysis is the KKT system's too: one KEEP serves
    // both.
    const bool likeAug = w->lowMem == 0 && !w->kkt.holdsAug && vc->aug_system != nullptr;
    const int rc = likeAug ? vrnLinsysAnalyseLike(vc, w->kkt.solver, matrixOf(w), vrnAugSolver(vc->aug_system),
                                                  vrnAugMatrix(vc->aug_system))
                           : vrnLinsysAnalyse(vc, w->kkt.solver, matrixOf(w));
    if (rc < 0) vrn_unwind(vc, rc);
    return rc == VRN_LS_OK ? VRN_LS_OK : VRN_LS_ANALYSIS_FAILED;
}

// Whether a singular or pivot-failed factorisation gets another pass with
// new regularisation (n: passes of this call).
bool regularisationAllowed(const BarrierWork *w, int n)
{
    if (w->kkt.holdsAug) return w->kkt.regularizeAug <= 2 && w->kkt.regPrimal <= 0.0 && n == 0;
    if (w->kkt.regularize > 2 && w->kkt.singularRepeats > 2) return false;
    if (w->kkt.regDual > 0.0 && w->kkt.regDelta > 0.0) return false;
    return n <= 1;
}

void countRegularisation(VR_context *vc, BarrierWork *w, int &n)
{
    if (w->kkt.holdsAug) {
        ++n;
        ++w->kkt.regularizeAug;
        w->kkt.augReform = 1;
        return;
    }
    if (vc->is_unconstrained || vc->is_bound_constrained) {
        ++w->kkt.regularize;
        ++n;
    }
    if (n > 0) {
        ++w->kkt.singularRepeats;
        n = 0;
    } else {
        ++n;
        ++w->kkt.regularize;
    }
    w->kkt.state = 1;
}

}  // namespace

int barrierKKTfactor(VR_context *vc, BarrierWork *w, int32_t negEigBound)
{
    // No storage: the direct algorithm is not running or the dense QR
    // solver is in force.
    if (w->kkt.dim == 0) return BAR_KKT_OK;
    // Storage without a back end: structure time never ran.
    if (w->kkt.solver == nullptr && w->kkt.outsideReleased) {
        // Released at the end of the last solve: made again.
        w->kkt.outsideReleased = 0;
        useSolver(vc, w, w->kkt.linsolver);
    }
    const bool limitedMemory = vc->hessopt_used == VR_HESSOPT_LBFGS && w->quasiNewton != nullptr && !w->kkt.holdsAug;
    if (limitedMemory && lmKKTdiagonalOnly(vc, w)) {
        // theta I alone: solved by division, corrected for the pairs.
        w->kkt.numNegEigs = 0;
        w->kkt.factorOk = 1;
        if (!lmKKTupdate(vc, w)) return failed(w, negEigBound);
        return BAR_KKT_OK;
    }
    if (w->kkt.solver == nullptr) return failed(w, negEigBound);
    // The augmented factor is read only now and then once the KKT factor is
    // made: one block holds both, and a factor overwritten is made again
    // where it is read.
    if (w->lowMem == 0 && !w->kkt.holdsAug && vc->aug_system != nullptr)
        vrnLinsysShareFactorStorage(vrnAugSolver(vc->aug_system), w->kkt.solver);
    const int32_t limit = vc->is_lp || vc->hessopt_used == VR_HESSOPT_BFGS ? w->kkt.dim + 1 : negEigBound;
    int n = 0;
    bool declined = false, pivotRetried = false;
    for (;;) {
        if (w->kkt.analysisNeeded) {
            w->kkt.scaled = 0;
            if (analyse(vc, w, declined) != VRN_LS_OK) return failed(w, negEigBound);
            w->kkt.analysisNeeded = 0;
        }
        int rc = 0;
        vrnLinsysSetPerturbation(w->kkt.solver, w->kkt.pertTol);
        {
            const DebugTimer timer(vc, phaseSlot(w, kTimerFactor));
            rc = vrnLinsysFactor(vc, w->kkt.solver, matrixOf(w), limit);
        }
        if (rc < 0) vrn_unwind(vc, rc);
        if (rc != VRN_LS_OK) {
            // The back end's own analysis (after a control change) failed.
            w->kkt.analysisNeeded = 1;
            return failed(w, negEigBound);
        }
        if (vrnLinsysScalingOn(w->kkt.solver)) w->kkt.scaled = 1;
        const VrnLinsysFactorInfo &fi = vrnLinsysInfo(w->kkt.solver);
        if (vrnLinsysCode(w->kkt.solver) == VRN_LS_CALLBACK) break;
        if ((fi.singular || fi.pivotFailure) && regularisationAllowed(w, n)) {
            countRegularisation(vc, w, n);
            if (vrnLinsysPivotThreshold(w->kkt.solver) <= 0.0) vrnLinsysSetPivotThreshold(w->kkt.solver, 1e-15);
            if (vrnLinsysPivotingOff(w->kkt.solver)) {
                vrnLinsysEnablePivoting(w->kkt.solver);
                w->kkt.analysisNeeded = 1;
            }
            barrierKKTform(vc, w, 1);
            if (w->kkt.holdsAug)
                w->kkt.augReform = 0;
            else
                w->kkt.state = 0;
            continue;
        }
        // The MA57 form without pivoting met a tiny pivot or a sign change:
        // once per call, pivoting is switched on and the same values are
        // factorised again.
        if (vrnLinsysCode(w->kkt.solver) == VR_LINSOLVER_MA57 &&
            (fi.status == kMa57SmallPivot || fi.status == kMa57SignChange) && !pivotRetried) {
            pivotRetried = true;
            if (vrnLinsysPivotingOff(w->kkt.solver)) w->kkt.analysisNeeded = 1;
            vrnLinsysEnablePivoting(w->kkt.solver);
            n = 0;
            if (w->kkt.holdsAug)
                w->kkt.augReform = 0;
            else
                w->kkt.state = 0;
            continue;
        }
        break;
    }
    const VrnLinsysFactorInfo &fi = vrnLinsysInfo(w->kkt.solver);
    // A singular matrix has zero eigenvalues: its count of negative ones is
    // no proof of the right inertia, and its factor does not solve.
    if (!fi.valid || fi.singular) return failed(w, negEigBound);
    w->kkt.numNegEigs = fi.negEigs;
    w->kkt.factorOk = 1;
    // The correction for the pairs is built with the new factor; without it
    // the factor does not solve the system wanted.
    if (limitedMemory && !lmKKTupdate(vc, w)) return failed(w, negEigBound);
    return BAR_KKT_OK;
}
