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

bool qualityRule(const VR_context *vc)
{
    return vc->bar_murule_used == VR_BAR_MURULE_QUALITY || vc->bar_murule_used == VR_BAR_MURULE_QUALITYFC;
}

// The sigma search's Hessian products: under the quality rules, and kept
// once made (a restart in the restoration phase runs another rule, and the
// phase after it the quality rule again).
bool sigmaProducts(const VR_context *vc, const BarrierWork *w)
{
    return qualityRule(vc) || w->direct.sigmaHessAff != nullptr;
}

// Places in the stage pool, handed out one after the other; each at least
// one entry, so that no two share an address.
struct PoolCursor {
    double *at;
    double *take(int64_t n)
    {
        double *p = at;
        if (at != nullptr) at += std::max<int64_t>(n, 1);
        return p;
    }
    void take(BarrierScratch &s, int64_t n)
    {
        barrierScratchFree(s);
        s.len = std::max<int64_t>(n, 1);
        s.p = take(n);
        s.pooled = 1;
    }
    // In the pool when there is one, else an array of the scratch's own.
    void place(VR_context *vc, BarrierScratch &s, int64_t n)
    {
        if (at != nullptr)
            take(s, n);
        else
            barrierScratch(vc, s, n);
    }
};

// The pool's share of each of its stages (see BarrierWork::stagePool).
int64_t poolLength(int64_t n) { return std::max<int64_t>(n, 1); }

// The direct step's vectors that live through the step; after them the
// arrays of single calls inside it, A^T lambda of the right-hand side and
// the barrier-parameter rule's affine point, which share their place.
int64_t directVectorsLength(const VR_context *vc, const BarrierWork *w)
{
    if (vc->algorithm_used != VR_ALG_BAR_DIRECT) return 0;
    const int64_t D = poolLength(w->dim), M = poolLength(w->numConsTotal);
    return 3 * D + 3 * M + (sigmaProducts(vc, w) ? 2 * D : 0);
}

int64_t directStageLength(const VR_context *vc, const BarrierWork *w)
{
    return directVectorsLength(vc, w) + poolLength(w->dim) + poolLength(w->numConsTotal);
}

// The trial slack reset of the line search.
int64_t slackResetLength(const BarrierWork *w)
{
    return static_cast<int64_t>(w->numS) + w->numConeVars + w->numConsTotal;
}

// The line search's: the trial slack reset's copies, then the trial step.
int64_t searchStageLength(const BarrierWork *w) { return poolLength(slackResetLength(w)) + poolLength(w->dim); }

int64_t stopStageLength(const VR_context *vc, const BarrierWork *w)
{
    const int64_t D = poolLength(w->dim), M = poolLength(w->numConsTotal);
    const int64_t solverLen = static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars;
    return poolLength(w->n) + 3 * M + 2 * D + poolLength(solverLen) + poolLength(vc->pre_num_vars);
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
    vrn_free_double(&w->stagePool);
    // Borrowed by the complementarity terms; theirs to read, ours to free.
    if (vc->bar_var_flags == w->varFlags) vc->bar_var_flags = nullptr;
    vrn_free_nnzint(&vc->bar_hess_start);
    vrn_free_int(&vc->init_p1);
    vrnReleaseAugSystem(vc);
    w->~BarrierWork();
    void *raw = w;
    vrn_free(&raw);
}

// The direct step's vectors but the solve's: freed, or let go when they lie
// in the stage pool.
void releaseDirectVectors(BarrierDirect &d)
{
    double **vectors[] = {&d.predStep,  &d.predLambdaStep,  &d.corrStep,     &d.corrLambdaStep, &d.atLambda,
                          &d.trialStep, &d.trialLambdaStep, &d.sigmaHessAff, &d.sigmaHessCen};
    for (double **p : vectors) {
        if (d.pooled)
            *p = nullptr;
        else
            vrn_free_double(p);
    }
    d.pooled = 0;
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
    if (s.pooled && n > s.len) barrierScratchFree(s);
    double *p = vrnKeptWork(vc, &s.p, &s.len, n);
    std::fill(p, p + n, 0.0);
    return p;
}

void barrierScratchFree(BarrierScratch &s)
{
    if (s.pooled)
        s.p = nullptr;
    else
        vrn_free_double(&s.p);
    s.len = 0;
    s.pooled = 0;
}

void barrierStagePoolMake(VR_context *vc, BarrierWork *w)
{
    const int64_t len = std::max(
        {directStageLength(vc, w), stopStageLength(vc, w), barrierEstimateWorkLength(w), searchStageLength(w)});
    // Cleared once here; each stage writes its arrays before it reads them.
    vrn_free_double(&w->stagePool);
    vrn_malloc_double(vc, &w->stagePool, len);
    w->stagePoolLen = len;
    PoolCursor{w->stagePool}.take(w->mapEstimateWork, barrierEstimateWorkLength(w));
    PoolCursor{w->stagePool}.take(w->mapResetWork, w->dim);
}

void barrierSearchMake(VR_context *vc, BarrierWork *w)
{
    BarrierSearch &s = w->search;
    const int64_t D = w->dim, M = w->numConsTotal;
    vrn_malloc_double(vc, &s.wdStep, D);
    if (w->stagePool != nullptr) {
        // Written by each trial before the trial reads it.
        if (!s.stepPooled) vrn_free_double(&s.step);
        s.step = w->stagePool + poolLength(slackResetLength(w));
        s.stepPooled = 1;
    } else {
        if (s.stepPooled) s.step = nullptr;
        s.stepPooled = 0;
        vrn_malloc_double(vc, &s.step, D);
    }
    vrn_malloc_double(vc, &s.wdLambdaStep, M);
    if (w->numS + w->numConeVars > 0) {
        vrn_malloc_double(vc, &s.consTrialSaved, M);
        PoolCursor{w->stagePool}.place(vc, s.slackResetWork, slackResetLength(w));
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
    if (s.stepPooled) s.step = nullptr;
    s.stepPooled = 0;
    freeAll({&s.consTrialSaved, &s.step, &s.wolfeKeep, &s.wdX, &s.wdGrad, &s.wdVec, &s.wdLambda, &s.wdCons, &s.wdStep,
             &s.wdLambdaStep});
    barrierScratchFree(s.slackResetWork);
}

void barrierMuRuleMake(VR_context *vc, BarrierWork *w)
{
    // After the direct step's vectors, on A^T lambda's place: the step
    // computes the rule, but not while it forms its right-hand side.
    PoolCursor at{w->stagePool != nullptr ? w->stagePool + directVectorsLength(vc, w) : nullptr};
    at.place(vc, w->muRule.muAffZ, w->dim);
    at.place(vc, w->muRule.muAffLambda, w->numConsTotal);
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
    PoolCursor at{w->stagePool};
    at.place(vc, t.objGrad, w->n);
    at.place(vc, t.lambdaTry, M);
    at.place(vc, t.lambdaLs, M);
    at.place(vc, t.gradWork, D);
    at.place(vc, t.rowWork, M);
    at.place(vc, t.dimWork, D);
    at.place(vc, t.mapped, solverLen);
    at.place(vc, t.preWork, vc->pre_num_vars);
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
    if (w->stagePool != nullptr) {
        // The vectors live in the direct step only: the stage pool.
        const bool sigma = sigmaProducts(vc, w);
        if (!d.pooled) releaseDirectVectors(d);
        d.pooled = 1;
        PoolCursor at{w->stagePool};
        for (double **p : {&d.predStep, &d.corrStep, &d.trialStep}) *p = at.take(D);
        for (double **p : {&d.predLambdaStep, &d.corrLambdaStep, &d.trialLambdaStep}) *p = at.take(M);
        if (sigma)
            for (double **p : {&d.sigmaHessAff, &d.sigmaHessCen}) *p = at.take(D);
        // Written and read within the right-hand side only: where the rule's
        // affine point goes (barrierMuRuleMake).
        d.atLambda = at.take(D);
    } else {
        if (d.pooled) releaseDirectVectors(d);
        for (double **p : {&d.predStep, &d.corrStep, &d.atLambda, &d.trialStep}) vrn_malloc_double(vc, p, D);
        for (double **p : {&d.predLambdaStep, &d.corrLambdaStep, &d.trialLambdaStep}) vrn_malloc_double(vc, p, M);
        if (qualityRule(vc))
            for (double **p : {&d.sigmaHessAff, &d.sigmaHessCen}) vrn_malloc_double(vc, p, D);
    }
    vrn_malloc_double(vc, &d.kktRhs, D + M);
}

void barrierDirectRelease(BarrierDirect &d)
{
    releaseDirectVectors(d);
    freeAll({&d.kktResid, &d.kktRhs, &d.kktCompact, &d.kktBest, &d.kktSolveWork});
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
