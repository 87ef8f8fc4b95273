// The barrier work record: its making, its parts' arrays and its release.
#include "interior/barrier_work.h"

#include <algorithm>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "interior/agtag.h"
#include "interior/augsys.h"
#include "interior/barrier_debug.h"
#include "interior/barrier_mu.h"
#include "interior/composite.h"
#include "interior/cones.h"
#include "interior/kkt.h"
#include "interior/linesearch.h"
#include "interior/penalty_barrier.h"
#include "interior/dense_qr_route.h"
#include "interior/quasi_newton.h"

namespace {

// Entries of the filter: one per iteration the limit allows and a margin,
// at most 100000; the iteration limit may be as large as INT_MAX, so the
// sum is taken in 64 bits.
int32_t filterCapacity(const VR_context *vc)
{
    if (vc->bar_murule_used == VR_BAR_MURULE_MONOTONE) return 1;
    return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(vc->maxit_used) + 10, 100000));
}

void freeAll(std::initializer_list<double **> arrays)
{
    for (double **p : arrays) vrn_free_double(p);
}

void destroyBarrierWork(VR_context *vc, VrnAlgorithmWork *base)
{
    BarrierWork *w = static_cast<BarrierWork *>(base);
    barrierKKTfree(vc, w);
    // Files still open when the work goes (an unwinding error, a restart)
    // are closed here.
    barrierDebugFilesRelease(vc, w);
    barrierSearchRelease(w->search);
    barrierMuRuleRelease(w->muRule);
    barrierStopRelease(w->stop);
    barrierDirectRelease(w->direct);
    barrierConesDestroy(vc, &w->cones);
    barrierCgRelease(w);
    barrierQuasiNewtonRelease(w);
    penaltyBarRelease(w);
    barrierDenseQrRelease(w);
    barrierAgTAgRelease(w);
    freeAll({&w->varLo,      &w->varUp,      &w->rowLo,      &w->rowUp,      &w->fixedValue, &w->boundValue,
             &w->z,          &w->zTrial,     &w->grad,       &w->jacValues,  &w->consValues, &w->consTrial,
             &w->boundDiff,  &w->lambda,     &w->lambdaWork, &w->lambdaStep, &w->rowNorms2,  &w->slackSigma,
             &w->slackRatio, &w->slackSteps, &w->hessStep,   &w->gradSaved,  &w->gradWork,   &w->consSq,
             &w->lambdaEst,  &w->vecResid,   &w->pairGrad});
    int32_t **ints[] = {&w->colMap,   &w->rowCon, &w->rowSide, &w->fixedVar, &w->boundVar,    &w->boundIsLower,
                        &w->varFlags, &w->jacRow, &w->jacCol,  &w->colCount, &w->hessColCount};
    for (int32_t **p : ints) vrn_free_int(p);
    vrn_free_long(&w->colStart);
    vrn_free_long(&w->hessColStart);
    for (BarrierScratch *s : {&w->mapRows, &w->mapResetWork, &w->mapEstimateWork, &w->lowMemWork, &w->curvatureWork})
        barrierScratchFree(*s);
    // Borrowed by the complementarity terms; theirs to read, ours to free.
    if (vc->bar_var_flags == w->varFlags) vc->bar_var_flags = nullptr;
    vrn_free_nnzint(&vc->bar_hess_start);
    vrn_free_int(&vc->init_p1);
    vrnReleaseAugSystem(vc);
    w->~BarrierWork();
    void *raw = w;
    vrn_free(&raw);
}

// The outside linear solvers of both systems go at the end of a solve.
void releaseBarrierOutside(VR_context *vc, VrnAlgorithmWork *base)
{
    barrierKKTreleaseOutside(vc, static_cast<BarrierWork *>(base));
    vrnAugReleaseOutside(vc, vc->aug_system);
}

}  // namespace

double *barrierScratch(VR_context *vc, BarrierScratch &s, int64_t n)
{
    n = std::max<int64_t>(n, 1);
    double *p = vrnKeptWork(vc, &s.p, &s.len, n);
    std::fill(p, p + n, 0.0);
    return p;
}

void barrierScratchFree(BarrierScratch &s)
{
    vrn_free_double(&s.p);
    s.len = 0;
}

void barrierSearchMake(VR_context *vc, BarrierWork *w)
{
    BarrierSearch &s = w->search;
    const int64_t D = w->dim, M = w->numConsTotal;
    vrn_malloc_double(vc, &s.wdStep, D);
    vrn_malloc_double(vc, &s.step, D);
    vrn_malloc_double(vc, &s.wdLambdaStep, M);
    if (w->numS + w->numConeVars > 0) {
        vrn_malloc_double(vc, &s.consTrialSaved, M);
        barrierScratch(vc, s.slackResetWork, static_cast<int64_t>(w->numS) + w->numConeVars + M);
    }
    if (vc->linesearch_used == VR_LINESEARCH_WEAKWOLFE)
        vrn_malloc_double(vc, &s.wolfeKeep, barrierKeptTrialLength(vc, w));
    if (vc->opt.bar_watchdog == VR_BAR_WATCHDOG_YES) {
        vrn_malloc_double(vc, &s.wdX, D);
        vrn_malloc_double(vc, &s.wdGrad, D);
        vrn_malloc_double(vc, &s.wdVec, D);
        vrn_malloc_double(vc, &s.wdLambda, M);
        vrn_malloc_double(vc, &s.wdCons, M);
    }
}

void barrierSearchRelease(BarrierSearch &s)
{
    freeAll({&s.consTrialSaved, &s.step, &s.wolfeKeep, &s.wdX, &s.wdGrad, &s.wdVec, &s.wdLambda, &s.wdCons, &s.wdStep,
             &s.wdLambdaStep});
    barrierScratchFree(s.slackResetWork);
}

void barrierMuRuleMake(VR_context *vc, BarrierWork *w)
{
    barrierScratch(vc, w->muRule.muAffZ, w->dim);
    barrierScratch(vc, w->muRule.muAffLambda, w->numConsTotal);
}

void barrierMuRuleRelease(BarrierMuRuleState &r)
{
    barrierScratchFree(r.muAffZ);
    barrierScratchFree(r.muAffLambda);
}

void barrierStopMake(VR_context *vc, BarrierWork *w)
{
    BarrierStopTest &t = w->stop;
    const int64_t D = w->dim, M = w->numConsTotal;
    const int64_t solverLen = static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars;
    // Multiplier vectors, solver multipliers and, under the filter rule, the filter.
    vrn_malloc_double(vc, &t.lambdaBest, M);
    vrn_malloc_double(vc, &t.solverLambda, solverLen);
    t.filterCapacity = filterCapacity(vc);
    if (vc->opt.bar_globalize == VR_BAR_GLOBALIZE_FILTER) {
        vrn_malloc_double(vc, &t.filterObj, t.filterCapacity);
        vrn_malloc_double(vc, &t.filterFeas, t.filterCapacity);
    }
    // Work arrays of the test, which runs in every iteration.
    barrierScratch(vc, t.objGrad, w->n);
    barrierScratch(vc, t.lambdaTry, M);
    barrierScratch(vc, t.lambdaLs, M);
    barrierScratch(vc, t.gradWork, D);
    barrierScratch(vc, t.rowWork, M);
    barrierScratch(vc, t.dimWork, D);
    barrierScratch(vc, t.mapped, solverLen);
    barrierScratch(vc, t.preWork, vc->pre_num_vars);
}

void barrierStopRelease(BarrierStopTest &t)
{
    freeAll({&t.lambdaBest, &t.solverLambda, &t.filterObj, &t.filterFeas, &t.rowWeights});
    for (BarrierScratch *s :
         {&t.objGrad, &t.lambdaTry, &t.lambdaLs, &t.gradWork, &t.rowWork, &t.dimWork, &t.mapped, &t.preWork})
        barrierScratchFree(*s);
}

void barrierDirectMake(VR_context *vc, BarrierWork *w)
{
    BarrierDirect &d = w->direct;
    const int64_t D = w->dim, M = w->numConsTotal;
    for (double **p : {&d.predStep, &d.corrStep, &d.kktResid, &d.atLambda, &d.trialStep}) vrn_malloc_double(vc, p, D);
    for (double **p : {&d.predLambdaStep, &d.corrLambdaStep, &d.trialLambdaStep}) vrn_malloc_double(vc, p, M);
    vrn_malloc_double(vc, &d.kktRhs, D + M);
    if (vc->bar_murule_used == VR_BAR_MURULE_QUALITY || vc->bar_murule_used == VR_BAR_MURULE_QUALITYFC)
        for (double **p : {&d.sigmaHessAff, &d.sigmaHessCen}) vrn_malloc_double(vc, p, D);
}

void barrierDirectRelease(BarrierDirect &d)
{
    freeAll({&d.predStep, &d.predLambdaStep, &d.corrStep, &d.corrLambdaStep, &d.kktResid, &d.atLambda, &d.trialStep,
             &d.trialLambdaStep, &d.kktRhs, &d.kktCompact, &d.kktBest, &d.kktSolveWork, &d.sigmaHessAff,
             &d.sigmaHessCen});
}

BarrierWork *barrierWork(VR_context *vc)
{
    if (vc->barrier_work == nullptr) {
        void *raw = nullptr;
        vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierWork)));
        BarrierWork *w = new (raw) BarrierWork{};
        w->destroy = &destroyBarrierWork;
        w->releaseOutside = &releaseBarrierOutside;
        vc->barrier_work = w;
    }
    return static_cast<BarrierWork *>(vc->barrier_work);
}
