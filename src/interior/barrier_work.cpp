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

// The direct step's vectors in the pool: the predictor, the corrector and
// the trial, each followed by its multiplier part, then under the quality
// rules the sigma search's Hessian products. Three arrays have no place of
// their own:
// - A^T lambda of the right-hand side lies on the corrector, which the
//   step's solves write only after the right-hand side is formed;
// - the right-hand side of each solve lies on the trial, which is formed
//   from a solve's result and used up (taken into the step or dropped)
//   before the next right-hand side is written; the sigma search, which
//   forms trials again, solves nothing. The other solves on the step's
//   factor, the second-order correction and the tangential step, run in
//   the line search's and the composite step's stages, whose arrays lie
//   before the trial;
// - the barrier-parameter rule's affine point lies on the corrector where
//   the Mehrotra target takes it (after the predictor, before any
//   corrector), and on the Hessian products where there are some: the
//   sigma search reads the point only for the quality kinds that take no
//   products, while the predictor, corrector and trial are all live.
int64_t directVectorsLength(const VR_context *vc, const BarrierWork *w)
{
    if (vc->algorithm_used != VR_ALG_BAR_DIRECT) return 0;
    const int64_t D = poolLength(w->dim), M = poolLength(w->numConsTotal);
    return 3 * D + 3 * M;
}

int64_t sigmaProductsLength(const VR_context *vc, const BarrierWork *w)
{
    if (vc->algorithm_used != VR_ALG_BAR_DIRECT || !sigmaProducts(vc, w)) return 0;
    const int64_t D = poolLength(w->dim), M = poolLength(w->numConsTotal);
    return std::max(2 * D, D + M);
}

int64_t directStageLength(const VR_context *vc, const BarrierWork *w)
{
    return directVectorsLength(vc, w) + sigmaProductsLength(vc, w);
}

// The trial slack reset of the line search.
int64_t slackResetLength(const BarrierWork *w)
{
    return static_cast<int64_t>(w->numS) + w->numConeVars + w->numConsTotal;
}

// The line search's: the trial slack reset's copies, then the trial step.
int64_t searchStageLength(const BarrierWork *w) { return poolLength(slackResetLength(w)) + poolLength(w->dim); }

// The stop test's: the objective gradient and the two multiplier vectors
// live through the test; after them the least-squares solve's arrays and,
// once they are done with, the measures' residual and the solver-space
// multipliers share one place.
int64_t stopSolverLength(const VR_context *vc) { return static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars; }

int64_t stopSolveLength(const BarrierWork *w) { return 2 * poolLength(w->dim) + poolLength(w->numConsTotal); }

int64_t stopMeasureLength(const VR_context *vc, const BarrierWork *w)
{
    return 2 * poolLength(stopSolverLength(vc)) + poolLength(vc->pre_num_vars) + poolLength(w->dim);
}

int64_t stopStageLength(const VR_context *vc, const BarrierWork *w)
{
    return poolLength(w->n) + 2 * poolLength(w->numConsTotal) + std::max(stopSolveLength(w), stopMeasureLength(vc, w));
}

// An array of the pool at `at`, or one of its own when there is no pool;
// `pooled` tells a later set-up and the release which it is.
void placeOwned(VR_context *vc, double **p, int32_t *pooled, double *at, int64_t n)
{
    if (at != nullptr) {
        if (!*pooled) vrn_free_double(p);
        *p = at;
        *pooled = 1;
    } else {
        if (*pooled) *p = nullptr;
        *pooled = 0;
        vrn_malloc_double(vc, p, n);
    }
}

void releaseOwned(double **p, int32_t *pooled)
{
    if (*pooled)
        *p = nullptr;
    else
        vrn_free_double(p);
    *pooled = 0;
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
    freeAll({&w->varLo,
             &w->varUp,
             &w->rowLo,
             &w->rowUp,
             &w->fixedValue,
             &w->boundValue,
             &w->z,
             &w->zTrial,
             &w->grad,
             &w->jacValues,
             &w->consValues,
             &w->consTrial,
             &w->boundDiff,
             &w->lambda,
             &w->lambdaWork,
             &w->lambdaStep,
             &w->rowNorms2,
             &w->slackSigma,
             &w->slackRatio,
             &w->slackSteps,
             &w->hessStep,
             &w->fdProduct.gradSaved,
             &w->fdProduct.gradWork,
             &w->consSq,
             &w->lambdaEst,
             &w->pairs.grad});
    releaseOwned(&w->vecResid, &w->vecResidPooled);
    int32_t **ints[] = {&w->colMap,   &w->rowCon, &w->rowSide, &w->fixedVar, &w->boundVar,    &w->boundIsLower,
                        &w->varFlags, &w->jacRow, &w->jacCol,  &w->colCount, &w->hessColCount};
    for (int32_t **p : ints) vrn_free_int(p);
    vrn_free_long(&w->colStart);
    vrn_free_long(&w->hessColStart);
    for (BarrierScratch *s :
         {&w->maps.rows, &w->maps.resetWork, &w->maps.estimateWork, &w->lowMemWork, &w->curvatureWork})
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

// The direct step's vectors but the solves' right-hand side: freed, or let
// go when they lie in the stage pool.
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
    PoolCursor{w->stagePool}.take(w->maps.estimateWork, barrierEstimateWorkLength(w));
    PoolCursor{w->stagePool}.take(w->maps.resetWork, w->dim);
}

void barrierSearchMake(VR_context *vc, BarrierWork *w)
{
    BarrierSearch &s = w->search;
    const int64_t D = w->dim, M = w->numConsTotal;
    vrn_malloc_double(vc, &s.watchdog.step, D);
    // Written by each trial before the trial reads it.
    placeOwned(vc, &s.step, &s.stepPooled,
               w->stagePool != nullptr ? w->stagePool + poolLength(slackResetLength(w)) : nullptr, D);
    vrn_malloc_double(vc, &s.watchdog.lambdaStep, M);
    if (w->numS + w->numConeVars > 0) {
        vrn_malloc_double(vc, &s.consTrialSaved, M);
        PoolCursor{w->stagePool}.place(vc, s.slackResetWork, slackResetLength(w));
    }
    if (vc->linesearch_used == VR_LINESEARCH_WEAKWOLFE)
        vrn_malloc_double(vc, &s.wolfeKeep, barrierKeptTrialLength(vc, w));
    if (vc->opt.bar_watchdog == VR_BAR_WATCHDOG_YES) {
        vrn_malloc_double(vc, &s.watchdog.x, D);
        vrn_malloc_double(vc, &s.watchdog.grad, D);
        vrn_malloc_double(vc, &s.watchdog.vec, D);
        vrn_malloc_double(vc, &s.watchdog.lambda, M);
        vrn_malloc_double(vc, &s.watchdog.cons, M);
    }
}

void barrierSearchRelease(BarrierSearch &s)
{
    releaseOwned(&s.step, &s.stepPooled);
    freeAll({&s.consTrialSaved, &s.wolfeKeep, &s.watchdog.x, &s.watchdog.grad, &s.watchdog.vec, &s.watchdog.lambda,
             &s.watchdog.cons, &s.watchdog.step, &s.watchdog.lambdaStep});
    barrierScratchFree(s.slackResetWork);
}

void barrierMuRuleMake(VR_context *vc, BarrierWork *w)
{
    // Under the direct step on the Hessian products or else the corrector
    // (see directVectorsLength); ahead of the stop test's, which never runs
    // inside the rule, under the cg algorithm.
    double *z = w->stagePool, *lambda = nullptr;
    if (z != nullptr && vc->algorithm_used == VR_ALG_BAR_DIRECT) {
        const int64_t D = poolLength(w->dim), M = poolLength(w->numConsTotal);
        const bool products = sigmaProductsLength(vc, w) > 0;
        z = w->stagePool + (products ? directVectorsLength(vc, w) : D + M);
        lambda = z + D;
    }
    PoolCursor at{z};
    at.place(vc, w->muRule.muAffZ, w->dim);
    if (lambda != nullptr) at.at = lambda;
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
    const int64_t solverLen = stopSolverLength(vc);
    // Multiplier vectors and, under the filter rule, the filter.
    vrn_malloc_double(vc, &t.lambdaBest, M);
    t.safeguard.filterCapacity = filterCapacity(vc);
    if (vc->opt.bar_globalize == VR_BAR_GLOBALIZE_FILTER) {
        vrn_malloc_double(vc, &t.safeguard.filterObj, t.safeguard.filterCapacity);
        vrn_malloc_double(vc, &t.safeguard.filterFeas, t.safeguard.filterCapacity);
    }
    // Work arrays of the test, which runs in every iteration.
    PoolCursor at{w->stagePool};
    at.place(vc, t.objGrad, w->n);
    at.place(vc, t.lambdaTry, M);
    at.place(vc, t.lambdaLs, M);
    // The least-squares solve and the relaxed measure.
    PoolCursor solve = at;
    solve.place(vc, t.gradWork, D);
    solve.place(vc, t.rowWork, M);
    solve.place(vc, t.dimWork, D);
    // The barrier residual and the solver optimality, after them. Without
    // rows the test writes only the objective gradient and the residual
    // (the infeasibility measures), and no other stage writes the pool past
    // one primal vector: there the residual keeps an array of its own, as
    // in the pool it would bring one more of the block's pages, which may
    // be huge ones, into use.
    PoolCursor measure = at;
    placeOwned(vc, &w->vecResid, &w->vecResidPooled, M > 0 ? measure.take(D) : nullptr, D);
    measure.place(vc, t.mapped, solverLen);
    measure.place(vc, t.preWork, vc->pre_num_vars);
    placeOwned(vc, &t.solverLambda, &t.solverLambdaPooled, measure.take(solverLen), solverLen);
}

void barrierStopRelease(BarrierStopTest &t)
{
    freeAll({&t.lambdaBest, &t.safeguard.filterObj, &t.safeguard.filterFeas, &t.rowWeights});
    releaseOwned(&t.solverLambda, &t.solverLambdaPooled);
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
        d.predStep = at.take(D);
        d.predLambdaStep = at.take(M);
        d.corrStep = at.take(D);
        d.corrLambdaStep = at.take(M);
        d.trialStep = at.take(D);
        d.trialLambdaStep = at.take(M);
        if (sigma)
            for (double **p : {&d.sigmaHessAff, &d.sigmaHessCen}) *p = at.take(D);
        // See directVectorsLength. A step without pairs (no slacks, no
        // cones) forms no predictor and no trial: there the right-hand side
        // keeps an array of its own rather than bring the trial's pages, which
        // may be huge ones, into use.
        d.atLambda = d.corrStep;
        placeOwned(vc, &d.kktRhs, &d.kktRhsPooled, w->numS + w->numConeVars > 0 ? d.trialStep : nullptr, D + M);
    } else {
        if (d.pooled) releaseDirectVectors(d);
        for (double **p : {&d.predStep, &d.corrStep, &d.atLambda, &d.trialStep}) vrn_malloc_double(vc, p, D);
        for (double **p : {&d.predLambdaStep, &d.corrLambdaStep, &d.trialLambdaStep}) vrn_malloc_double(vc, p, M);
        if (qualityRule(vc))
            for (double **p : {&d.sigmaHessAff, &d.sigmaHessCen}) vrn_malloc_double(vc, p, D);
        placeOwned(vc, &d.kktRhs, &d.kktRhsPooled, nullptr, D + M);
    }
}

void barrierDirectRelease(BarrierDirect &d)
{
    releaseDirectVectors(d);
    releaseOwned(&d.kktRhs, &d.kktRhsPooled);
    freeAll({&d.kktResid, &d.kktCompact, &d.kktBest, &d.kktSolveWork});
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
