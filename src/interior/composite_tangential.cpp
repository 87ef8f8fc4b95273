// The tangential step of the composite step: projected conjugate gradients
// on the model g.t + 1/2 t.H t (g = grad + H v) in the null space of A,
// inside the radius left after the normal step, then cut so that v + t
// keeps every slack at or above -tau, choosing between cut candidates by
// their model values.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "core/time_limit.h"
#include "interior/augsys.h"
#include "interior/barrier.h"
#include "linalg/barrier_vec.h"
#include "interior/barrier_work.h"
#include "interior/dense_qr_route.h"
#include "interior/composite.h"
#include "interior/kkt.h"
#include "interior/multipliers.h"

namespace {

struct CgContext {
    VR_context *vc;
    BarrierWork *w;
};

int hvAtIterate(void *ctx, const double *p, double *out)
{
    auto *c = static_cast<CgContext *>(ctx);
    return barrierComputeHv(c->vc, c->w, c->w->z, c->w->lambda, p, out) != 0 ? 1 : 0;
}

int augSolve(void *ctx, const double *rv, const double *rw, double *g, double *v)
{
    auto *c = static_cast<CgContext *>(ctx);
    return barrierRowSolve(c->vc, c->w, g, v, rv, rw, 0) != 0 ? 1 : 0;
}

void mulA(void *ctx, const double *x, double *y)
{
    auto *c = static_cast<CgContext *>(ctx);
    barrierMulA(c->vc, c->w, x, y);
}

void mulAT(void *ctx, const double *v, double *y)
{
    auto *c = static_cast<CgContext *>(ctx);
    barrierMulAT(c->vc, c->w, v, y);
}

bool timeUp(void *ctx) { return vrnSolveTimeUp(static_cast<CgContext *>(ctx)->vc); }

void debugLine(void *ctx, const char *text) { vrn_printf(static_cast<CgContext *>(ctx)->vc, "%s", text); }

void precondProject(void *ctx, const double *r, double *g, double *v)
{
    auto *c = static_cast<CgContext *>(ctx);
    barrierCgPrecondApply(c->vc, c->w, r, g, v);
}

bool initialPointMode(const VR_context *vc, const BarrierWork *w) { return w->firstUpdate && vc->bar_initpt_used == 1; }

// min(1, min over slacks with v_j + y_j < -tau of -(v_j + tau) / y_j).
double tangentialCut(const BarrierWork *w, const double *v, const double *y)
{
    double theta = 1.0;
    for (int32_t j = w->numX; j < w->dim; ++j)
        if (v[j] + y[j] < -w->tau && y[j] < 0.0) theta = std::min(theta, -(v[j] + w->tau) / y[j]);
    return std::max(theta, 0.0);
}

// q(y) = g.y + 1/2 y.(H y); false when the product failed.
bool modelValue(VR_context *vc, BarrierWork *w, const double *y, double *q)
{
    BarrierCg *cg = w->cg;
    if (barrierComputeHv(vc, w, w->z, w->lambda, y, cg->hv) != 0) return false;
    *q = barrierDot(cg->modelGrad, y, w->dim) + 0.5 * barrierDot(y, cg->hv, w->dim);
    return true;
}

// The slack restriction of v + t. false when a model product failed.
// singleCut: t is the first CG iterate itself (plain route).
bool restrictToSlacks(VR_context *vc, BarrierWork *w, bool singleCut)
{
    BarrierCg *cg = w->cg;
    const int32_t D = w->dim;
    double *t = cg->tangential, *v = cg->normal, *x1 = cg->cgFirst;
    cg->cutStatus = 0;
    if (w->freeNormal || w->numS == 0 || cg->pcg.status == PCG_ZERO) return true;
    if (singleCut) {
        const double theta = tangentialCut(w, v, t);
        if (theta < 1.0) {
            for (int32_t j = 0; j < D; ++j) t[j] *= theta;
            cg->cutStatus = 1;
        }
        return true;
    }
    const double thetaT = tangentialCut(w, v, t);
    if (thetaT >= 1.0) return true;
    const double thetaW = tangentialCut(w, v, x1);
    if (thetaW >= 1.0) {
        // Bend from the admissible first iterate towards t as far as the
        // slacks allow, and compare with t cut back.
        double *u = cg->u, *d = cg->dimWork;
        double z = 1.0;
        for (int32_t j = 0; j < D; ++j) d[j] = t[j] - x1[j];
        for (int32_t j = w->numX; j < D; ++j)
            if (v[j] + t[j] < -w->tau && d[j] < 0.0) z = std::min(z, (-(v[j] + w->tau) - x1[j]) / d[j]);
        for (int32_t j = 0; j < D; ++j) u[j] = x1[j] + std::max(0.0, z) * d[j];
        double qU = 0.0, qT = 0.0;
        if (!modelValue(vc, w, u, &qU)) return false;
        for (int32_t j = 0; j < D; ++j) t[j] *= thetaT;
        if (!modelValue(vc, w, t, &qT)) return false;
        if (qT <= qU) {
            cg->cutStatus = 2;
        } else {
            std::copy(u, u + D, t);
            cg->cutStatus = 3;
        }
        return true;
    }
    for (int32_t j = 0; j < D; ++j) x1[j] *= thetaW;
    double qW = 0.0, qT = 0.0;
    if (!modelValue(vc, w, x1, &qW)) return false;
    for (int32_t j = 0; j < D; ++j) t[j] *= thetaT;
    if (!modelValue(vc, w, t, &qT)) return false;
    if (qT > qW) {
        std::copy(x1, x1 + D, t);
        cg->cutStatus = 1;
    } else {
        cg->cutStatus = 2;
    }
    return true;
}

int32_t zeroNonFinite(double *v, int64_t n)
{
    int32_t bad = 0;
    for (int64_t j = 0; j < n; ++j)
        if (!std::isfinite(v[j])) {
            v[j] = 0.0;
            ++bad;
        }
    return bad;
}

struct Run {
    CgContext ctx;
    PcgOps ops;
    PcgSettings s;
};

void prepareRun(VR_context *vc, BarrierWork *w, Run &run)
{
    const int32_t D = w->dim, M = w->numConsTotal;
    run.ctx = CgContext{vc, w};
    run.ops.ctx = &run.ctx;
    run.ops.hv = hvAtIterate;
    run.ops.augSolve = augSolve;
    run.ops.mulA = mulA;
    run.ops.mulAT = mulAT;
    run.ops.timeUp = timeUp;
    if (barrierCgPrecondReady(vc, w)) run.ops.precond = precondProject;
    if (vc->opt.debug == VR_DEBUG_PROBLEM) run.ops.debugLine = debugLine;
    run.s.n = D;
    run.s.m = M;
    run.s.limit =
        pcgIterationLimit(vc->algorithm_used == VR_ALG_BAR_DIRECT, vc->convexity == 1, vc->opt.cg_maxit, D, M);
    run.s.stoptol = vc->opt.cg_stoptol;
    run.s.initialMode = initialPointMode(vc, w);
    run.s.rowNorms2 = barrierRowNorms2(w);
}

// One CG run into cg->tangential (x1 into cg->cgFirst). The first residual
// carries A^T lambda (left in cg->u) outside the initial-point shift.
int runCg(VR_context *vc, BarrierWork *w, Run &run, double r2)
{
    BarrierCg *cg = w->cg;
    const double *atLambda = nullptr;
    if (!run.s.initialMode && w->numConsTotal > 0) {
        barrierMulAT(vc, w, w->lambda, cg->u);
        atLambda = cg->u;
    }
    const int rc =
        projectedCG(run.ops, run.s, cg->pcgWork, cg->modelGrad, atLambda, r2, cg->tangential, cg->projMult, cg->pcg);
    std::copy(cg->pcgWork.x1, cg->pcgWork.x1 + w->dim, cg->cgFirst);
    w->tangentialCgIters += cg->pcg.iter;
    if (cg->pcg.projInaccurate) w->projInaccurate = 1;
    if (cg->pcg.needRefactor) cg->needRefactor = 1;
    if (rc == PCG_TIME_UP) {
        vc->s.return_code = vc->s.obj_term_active ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
        return 1;
    }
    return rc == PCG_OK ? 0 : 1;
}

// The plain route: CG alone. 0 ready, 1 stop.
int plainRoute(VR_context *vc, BarrierWork *w, double r2)
{
    BarrierCg *cg = w->cg;
    Run run;
    prepareRun(vc, w, run);
    if (runCg(vc, w, run, r2) != 0) return 1;
    if (run.s.initialMode)
        for (int32_t i = 0; i < w->numConsTotal; ++i) w->lambdaStep[i] = -(w->lambda[i] + cg->projMult[i]);
    const int32_t bad = zeroNonFinite(cg->tangential, w->dim);
    if (bad > 0 && vc->opt.debug == VR_DEBUG_PROBLEM)
        vrn_printf(vc, "WARNING: Zustep undefined (%d components)\n", bad);
    const bool singleCut = cg->pcg.iter == 1 || cg->pcg.status == PCG_DIVERGED;
    return restrictToSlacks(vc, w, singleCut) ? 0 : 1;
}

// The KKT route: the step of one solve with the direct step's factor,
//   [W A^T; A -D] [t; -dl] = [-(g - A^T lambda); 0],
// after a single CG step that gives the first iterate. 0 ready, 1 stop, 2
// no usable factor (the caller takes the plain route).
int kktRoute(VR_context *vc, BarrierWork *w, double r2)
{
    BarrierCg *cg = w->cg;
    BarrierDirect &dr = w->direct;
    const int32_t D = w->dim, M = w->numConsTotal;
    double *t = cg->tangential;
    if (dr.kktRhs == nullptr || !w->kkt.factorOk || w->kkt.holdsAug) return 2;
    w->kktTangentialUsed = 1;
    if (!w->normalReused) {
        Run run;
        prepareRun(vc, w, run);
        run.s.singleStep = true;
        if (runCg(vc, w, run, r2) != 0) return 1;
        if (cg->pcg.status == PCG_ZERO) {
            std::fill(t, t + D, 0.0);
            std::fill(w->lambdaStep, w->lambdaStep + M, 0.0);
        } else {
            double *rhs = dr.kktRhs;
            for (int32_t j = 0; j < D; ++j) rhs[j] = -(cg->modelGrad[j] - (M > 0 ? cg->u[j] : 0.0));
            for (int32_t i = 0; i < M; ++i) rhs[D + i] = 0.0;
            if (barrierKKTsolve(vc, w, dr.kktSolveWork, t, w->lambdaStep, rhs, dr.kktCompact, dr.kktBest,
                                dr.kktSolveWork, 0, 0) != BAR_KKT_OK)
                return 2;
            std::copy(t, t + D, cg->tanSaved);
            zeroNonFinite(t, D);
            zeroNonFinite(cg->cgFirst, D);
            zeroNonFinite(w->lambdaStep, M);
        }
    } else {
        const double n1 = barrierDot(cg->cgFirst, cg->cgFirst, D);
        if (n1 > r2) {
            const double f = std::min(1.0, std::max(0.0, std::sqrt(r2 / n1)));
            for (int32_t j = 0; j < D; ++j) cg->cgFirst[j] *= f;
        }
        std::copy(cg->tanSaved, cg->tanSaved + D, t);
    }
    // Inside the radius: the dogleg from the first iterate towards t.
    if (barrierDot(t, t, D) > r2) {
        const double *x1 = cg->cgFirst;
        double *d = cg->dimWork;
        for (int32_t j = 0; j < D; ++j) d[j] = t[j] - x1[j];
        const double dd = barrierDot(d, d, D), wd = barrierDot(x1, d, D), ww = barrierDot(x1, x1, D);
        const double sFrac = dd > 0.0 ? (std::sqrt(std::max(0.0, (r2 - ww) * dd + wd * wd)) - wd) / dd : 0.0;
        if (std::isfinite(sFrac) && sFrac < 1.0)
            for (int32_t j = 0; j < D; ++j) t[j] = x1[j] + sFrac * d[j];
    }
    return 0;
}

// The multiplier step of the KKT route cut so that no slack row's
// multiplier loses more than the fraction tau.
void cutMultiplierStep(BarrierWork *w)
{
    const int32_t M = w->numConsTotal;
    double *dl = w->lambdaStep;
    zeroNonFinite(dl, M);
    double alpha = 1.0;
    auto rowCut = [&](int32_t i) {
        if (dl[i] < 0.0) alpha = std::min(alpha, -w->tau * w->lambda[i] / dl[i]);
    };
    for (int32_t i = w->numEq; i < w->numEq + w->numSlacks; ++i) rowCut(i);
    for (int32_t i = M - w->numExtraVars; i < M; ++i) rowCut(i);
    if (alpha < 1.0)
        for (int32_t i = 0; i < M; ++i) dl[i] *= alpha;
}

}  // namespace

int tangentialStep(VR_context *vc, BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    const int32_t D = w->dim, M = w->numConsTotal;
    double r2 = w->search.trust.radius * w->search.trust.radius - w->search.normalNorm2;
    if (r2 < 0.0) {
        if (vc->opt.debug == VR_DEBUG_PROBLEM)
            vrn_printf(vc, "ERROR: negative trust region radius for tangential step!\n");
        r2 = 0.0;
    }
    cg->tanRadius2 = r2;
    w->kktTangentialUsed = 0;
    w->tangentialCgIters = 0;
    if (w->kktTangential) {
        const double normalPred = w->search.merit.predCons;
        const int rc = kktRoute(vc, w, r2);
        if (rc == 1) return 1;
        if (rc == 0) {
            const int32_t bad = zeroNonFinite(cg->tangential, D);
            if (bad > 0 && vc->opt.debug == VR_DEBUG_PROBLEM)
                vrn_printf(vc, "WARNING: Zustep undefined (%d components)\n", bad);
            const bool productsOk = restrictToSlacks(vc, w, false);
            // The combined step must not raise the linearised row norm.
            bool keep = true;
            if (w->kkt.regDual > 1e-15) {
                double *sum = cg->dimWork, *r = cg->rowWork;
                for (int32_t j = 0; j < D; ++j) sum[j] = cg->normal[j] + cg->tangential[j];
                barrierMulA(vc, w, sum, r);
                for (int32_t i = 0; i < M; ++i) r[i] += w->consValues[i];
                const double vpred = w->consNorm - barrierNorm2(r, M);
                w->search.merit.predCons = vpred;
                keep = vpred >= 0.0;
            }
            if (keep) {
                if (!w->normalReused) cutMultiplierStep(w);
                return productsOk ? 0 : 1;
            }
        }
        // No usable factor, or the step raised the row norm: plain CG, with
        // multipliers from the next least-squares estimate.
        w->kktTangential = 0;
        w->kktTangentialUsed = 0;
        w->search.merit.predCons = normalPred;
    }
    return plainRoute(vc, w, r2);
}
