// Augmented system: analysis with the offer to the user's routine, the
// factorisation with its singular-matrix and pivoting retries, solves with
// iterative refinement, and the form switch.
#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/time_limit.h"
#include "interior/augsys_internal.h"
#include "interior/barrier_debug.h"
#include "linalg/barrier_vec.h"
#include "model/user_hooks.h"

namespace {

// Adapts the solve's time test to the int-returning, void-pointer form that VrnLinsysStop carries;
// the pointer must be the VR_context stored beside it.
int timeUp(void *vc) { return vrnSolveTimeUp(static_cast<const VR_context *>(vc)) ? 1 : 0; }

}  // namespace

// The record keeps a bare pointer to the context, so the context must outlive any solver opened
// with it. The const_cast only suits the field's type: timeUp reads the context as const.
VrnLinsysStop vrnBarrierFactorStop(const VR_context *vc)
{
    VrnLinsysStop stop;
    stop.asked = &timeUp;
    stop.data = const_cast<VR_context *>(vc);
    return stop;
}

VrnLinsysSettings vrnBarrierLinsysSettings(const VR_context *vc, int32_t linsysID, bool augmented)
{
    VrnLinsysSettings s;
    s.linsysID = linsysID;
    s.pivotTol = vc->opt.linsolver_pivottol;
    s.nodeAmalg = vc->opt.linsolver_nodeamalg;
    s.scaling = vc->opt.linsolver_scaling == VR_LINSOLVER_SCALING_ALWAYS;
    s.ordering = vc->opt.linsolver_ordering;
    s.outOfCore = vc->opt.linsolver_ooc;
    s.inexact = vc->opt.linsolver_inexact == VR_LINSOLVER_INEXACT_YES;
    s.inexactTol = vc->opt.linsolver_inexacttol;
    s.perturbExp = augmented ? 12 : 8;
    s.numThreads = vc->num_threads;
    s.bridge = &VRCBlinsolver;
    s.stop = vrnBarrierFactorStop(vc);
    // The back end's nonzero statuses become lines of the summary file.
    s.rawCodes.words = augmented ? barrierDebugAugStatus : barrierDebugKktStatus;
    s.rawCodes.data = const_cast<VR_context *>(vc);
    s.profiled = true;
    return s;
}

// Constructs and initialises a solver. code is read and written: a back end that cannot address
// the matrix is replaced by MA57, and the caller sees the code really in use. On any failure the
// solver is destroyed before the status is returned.
int vrnBarrierLinsysOpen(VR_context *vc, int32_t *code, const VrnLinsysSettings &settings, const VrnLinsysMatrix &m,
                         VrnLinsys **ls)
{
    int rc = vrnLinsysConstruct(vc, *code, settings, ls);
    if (rc == VRN_LS_OK) rc = vrnLinsysInit(vc, *ls, m);
    if (rc == VRN_LS_TOO_LARGE) {
        vrnLinsysDestroy(vc, ls);
        vrn_printf(vc, "WARNING: linsolver=%d cannot address a matrix of %lld entries; using linsolver=%d.\n",
                   *code, static_cast<long long>(m.nnz), VR_LINSOLVER_MA57);
        *code = VR_LINSOLVER_MA57;
        rc = vrnLinsysConstruct(vc, *code, settings, ls);
        if (rc == VRN_LS_OK) rc = vrnLinsysInit(vc, *ls, m);
    }
    // Also covers a failed MA57 attempt, which is not repeated.
    if (rc != VRN_LS_OK) vrnLinsysDestroy(vc, ls);
    return rc;
}

namespace {

// Replaces the solver by one of `code` on the present storage.
int switchSolver(VR_context *vc, VrnAugSystem *aug, int32_t code)
{
    vrnLinsysDestroy(vc, &aug->solver);
    aug->code = code;
    // Passing the address of aug->code lets a fallback to MA57 reach the later tests on that
    // field.
    return vrnBarrierLinsysOpen(vc, &aug->code, aug->choice.settings, vrnAugMatrix(aug), &aug->solver);
}

// Analysis. A registered user routine is offered the system first (unless
// it declined in this call); when it declines, the built-in solver of the
// hybrid rule or of linsolver_used takes the system for this call.
int analyse(VR_context *vc, VrnAugSystem *aug, bool &declined)
{
    const BarrierProfileTimer timer(vc, BAR_PROF_AUG_ANALYSE);
    const VrnLinsysMatrix mat = vrnAugMatrix(aug);
    // declined belongs to factorize, so a repeated analysis within one call does not offer the
    // system again, while the next call starts with a fresh offer.
    if (aug->choice.callbackRegistered && !declined) {
        // A decline in an earlier call left a built-in solver here, so the callback solver has to
        // be put back before the offer.
        if (aug->code != VRN_LS_CALLBACK) {
            if (const int rc = switchSolver(vc, aug, VRN_LS_CALLBACK)) return rc;
        }
        const int rc = vrnLinsysAnalyse(vc, aug->solver, mat);
        if (rc != VRN_LS_DECLINED) return rc;
        declined = true;
        const int32_t internal = vrnLinsysResolve(aug->choice.linsolverUsed, false, true, aug->choice.varsPlusCons);
        if (const int rc2 = switchSolver(vc, aug, internal)) return rc2;
    }
    return vrnLinsysAnalyse(vc, aug->solver, mat);
}

// y = K x for the stored upper triangle (one-based).
void multiplyStored(const VrnAugSystem *aug, const double *x, double *y)
{
    std::fill(y, y + aug->dim, 0.0);
    for (int32_t r = 0; r < aug->dim; ++r)
        for (int64_t k = aug->rowStart[r] - 1; k < aug->rowStart[r + 1] - 1; ++k) {
            const int32_t c = aug->cols[k] - 1;
            const double v = aug->values[k];
            y[r] += v * x[c];
            // Each stored off-diagonal entry stands for two. With 3 stored at (1,2) and x = (1,2),
            // y1 gains 6 and y2 gains 3; a diagonal entry is counted once.
            if (r != c) y[c] += v * x[r];
        }
}

// Expects the values to be placed already. Each of the three retries has its own flag, so one call
// makes at most four factorisations. Negative statuses are passed through; other failures become
// VRN_AUG_NOT_FACTORED.
int factorize(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, const VrnAugIterate &it)
{
    // Released at the end of the last solve: made again.
    if (aug->solver == nullptr) {
        if (const int rc = switchSolver(vc, aug, aug->code)) return rc;
        // The new solver holds no analysis yet, so one must run before the factorisation.
        aug->firstFactor = true;
    }
    // The tolerance follows the larger error but is capped at 1e-12: an error of 1e-2 gives the
    // cap, an error of 1e-6 gives 1e-14.
    if (aug->code == VR_LINSOLVER_MA57)
        vrnLinsysSetZeroPivotTol(aug->solver, std::min(1e-8 * std::max(it.feasError, it.optError), 1e-12));
    // Remembers whether this call began with an analysis, because the flag itself is cleared
    // below; the regularised retry then repeats that analysis.
    const bool began = aug->firstFactor;
    bool declined = false, regRetried = false, pivotRetried = false, forcedRetried = false;
    for (;;) {
        if (aug->firstFactor) {
            const int rc = analyse(vc, aug, declined);
            // A failed analysis has had its line with the back end's own
            // status; other outcomes (a stop, a fatal code) have theirs here.
            if (rc != VRN_LS_OK && rc != VRN_LS_ANALYSIS_FAILED)
                barrierDebugSummary(vc, "*** AUG analyze failed with status %d (factoraug)\n", rc);
            if (rc < 0) return rc;
            if (rc != VRN_LS_OK) return VRN_AUG_NOT_FACTORED;
            aug->firstFactor = false;
        }
        int rc = 0;
        {
            const BarrierProfileTimer timer(vc, BAR_PROF_AUG_FACTOR);
            // A matrix of order dim cannot have dim + 1 negative eigenvalues, so this count asks
            // for no particular inertia.
            rc = vrnLinsysFactor(vc, aug->solver, vrnAugMatrix(aug), aug->dim + 1);
        }
        if (rc < 0) return rc;
        // Stopped by the time limit: no retry, the stop test ends the run.
        if (rc == VRN_LS_INTERRUPTED) break;
        const VrnLinsysFactorInfo &fi = vrnLinsysInfo(aug->solver);
        // A user routine's factor gets none of the retries below; its valid flag alone decides.
        if (aug->code == VRN_LS_CALLBACK) break;
        const bool singular = fi.singular || fi.pivotFailure;
        // First remedy: place the values again with reform set, provided the equality rows carry
        // no delta yet. The count lives in the record and so limits these retries across calls,
        // not just in this one.
        if (singular && aug->regularizeCount < 3 && aug->regPrimal <= 0.0 && !regRetried) {
            ++aug->regularizeCount;
            aug->reform = true;
            if (vrnLinsysPivotThreshold(aug->solver) <= 0.0) vrnLinsysSetPivotThreshold(aug->solver, 1e-15);
            vrnAugPlaceValues(vc, aug, lay, it);
            aug->reform = false;
            regRetried = true;
            if (began) aug->firstFactor = true;
            continue;
        }
        // Second remedy, for MA57 only: factor the same values again with pivoting enabled.
        if (aug->code == VR_LINSOLVER_MA57 && (fi.signChange || fi.pivotFailure) && !pivotRetried) {
            vrnLinsysEnablePivoting(aug->solver);
            aug->reform = false;
            pivotRetried = true;
            continue;
        }
        // A factor that is still unusable gets one strongly regularised try.
        if (!fi.valid && !forcedRetried) {
            ++aug->regularizeCount;
            aug->forceReg = true;
            vrnAugPlaceValues(vc, aug, lay, it);
            aug->forceReg = false;
            forcedRetried = true;
            continue;
        }
        // A factor reported singular but still valid gets here once its retries are spent, and is
        // accepted.
        break;
    }
    aug->factored = vrnLinsysInfo(aug->solver).valid;
    return aug->factored ? VRN_AUG_OK : VRN_AUG_NOT_FACTORED;
}

}  // namespace

// Rebuilds the system in another form. An unwind during the rebuild is turned into a return code
// with factored cleared, so vrnAugSolve refuses the half-made system.
int vrnAugSwitchForm(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, int32_t form)
{
    try {
        vrnAugReleaseStorage(aug);
        // Set between release and build, since the build lays out the current form.
        aug->form = vrnAugFormKept(form, lay);
        vrnAugBuild(vc, aug, lay);
    } catch (const VrnUnwind &u) {
        aug->factored = false;
        return u.code;
    }
    if (vrnLinsysPivotingOff(aug->solver)) vrnLinsysEnablePivoting(aug->solver);
    // The old analysis and factor describe the previous structure. Clearing refinePoor lets the
    // new form be judged by its own solves.
    aug->firstFactor = true;
    aug->factored = false;
    aug->refinePoor = false;
    return aug->m > 0 ? vrnLinsysInit(vc, aug->solver, vrnAugMatrix(aug)) : VRN_AUG_OK;
}

int vrnAugFormAndFactor(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, const VrnAugIterate &it)
{
    if (aug->m == 0) {
        aug->factored = true;
        return VRN_AUG_OK;
    }
    // refinePoor is raised by an earlier vrnAugSolve, so the form changes here, before new values
    // are placed, and never in the middle of a solve.
    if (aug->form == BAR_FORM_BOUNDS && (aug->refinePoor || it.projInaccurate)) {
        if (const int rc = vrnAugSwitchForm(vc, aug, lay, 1)) return rc;
        barrierDebugSummary(vc, "***Updated AUG linear system...\n");
    }
    vrnAugPlaceValues(vc, aug, lay, it);
    return factorize(vc, aug, lay, it);
}

int vrnAugSolve(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, double *outV, double *outW,
                const double *rv, const double *rw, int32_t maxrefine)
{
    if (!aug->factored) return VRN_LS_NO_FACTOR;
    // Without rows the system is just the identity block, so the solution is rv; outW is left
    // alone.
    if (aug->m == 0) {
        std::copy(rv, rv + lay.dim(), outV);
        return VRN_AUG_OK;
    }
    const int32_t n = aug->dim;
    const VrnLinsysMatrix mat = vrnAugMatrix(aug);
    // Inexact solves of the PARDISO form are not refined.
    if (vrnLinsysInexact(aug->solver)) maxrefine = 0;
    vrnAugFormCompactRHS(aug, lay, rv, rw, aug->rhsWork);
    // rhsWork keeps the right-hand side for the residuals.
    const double norm0 = maxrefine >= 1 ? std::max(1.0, barrierNorm2(aug->rhsWork, n)) : 1.0;
    // The solver works in place: resid goes in as a right-hand side and comes out as the solution
    // or, on later passes, as a correction.
    std::copy(aug->rhsWork, aug->rhsWork + n, aug->resid);
    int32_t passes = 0;
    double bestRel = 1e20;
    bool converged = maxrefine < 1;
    for (;;) {
        int rc = 0;
        {
            const BarrierProfileTimer timer(vc, BAR_PROF_AUG_SOLVE);
            rc = vrnLinsysSolve(vc, aug->solver, mat, aug->resid);
        }
        ++passes;
        // The outputs are written only by vrnAugRecover below, so a failed solve leaves them
        // untouched.
        if (rc != VRN_LS_OK) return rc;
        if (maxrefine < 1) {
            std::copy(aug->resid, aug->resid + n, aug->acc);
            break;
        }
        if (passes == 1)
            std::copy(aug->resid, aug->resid + n, aug->acc);
        else
            for (int32_t i = 0; i < n; ++i) aug->acc[i] += aug->resid[i];
        multiplyStored(aug, aug->acc, aug->resid);
        // The residual is taken against the stored matrix, including any regularisation placed in
        // it.
        for (int32_t i = 0; i < n; ++i) aug->resid[i] = aug->rhsWork[i] - aug->resid[i];
        // norm0 is at least 1, so a small right-hand side is tested by absolute error: with norm
        // 0.01 the residual itself must be at most 1e-6.
        const double rel = barrierNorm2(aug->resid, n) / norm0;
        if (rel <= 1e-6) {
            converged = true;
            break;
        }
        // A correction can make the residual worse, so the best solution so far is kept apart.
        if (passes == 1 || rel < bestRel) {
            std::copy(aug->acc, aug->acc + n, aug->best);
            bestRel = rel;
        }
        // The first solve is not counted as a refinement: maxrefine 2 allows three solves.
        if (passes <= maxrefine) continue;
        std::copy(aug->best, aug->best + n, aug->acc);
        break;
    }
    vrnAugRecover(aug, lay, aug->acc, rv, rw, outV, outW);
    // A best residual between 1e-6 and 1e-4 misses the target but does not condemn the form. Above
    // that the solution is still returned as a success, and the next vrnAugFormAndFactor changes
    // the form.
    if (passes > 1 && !converged && bestRel > 1e-4 && aug->form == BAR_FORM_BOUNDS) aug->refinePoor = true;
    return VRN_AUG_OK;
}
