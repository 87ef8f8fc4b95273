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
#include "interior/barrier_vec.h"
#include "interior/barrier_work.h"
#include "interior/composite.h"
#include "interior/multipliers.h"

namespace {

struct CgContext {
    VR_context *vc;
    BarrierWork *w;
};

int hvAtIterate(void *ctx, const double *p, double *out)
{
    auto *c = static_cast<CgContext *>(ctx);
    const int rc = barrierComputeHv(c->vc, c->w, c->w->z, c->w->lambda, p, out);
    // An undefined product value ends the step like a failed one.
    return rc != 0 || c->vc->s.return_code == VR_RC_EVAL_ERR ? 1 : 0;
}

int augSolve(void *ctx, const double *rv, const double *rw, double *g, double *v)
{
    auto *c = static_cast<CgContext *>(ctx);
    if (c->vc->aug_system == nullptr) return 1;
    return vrnAugSolve(c->vc, c->vc->aug_system, barrierAugLayout(c->vc, c->w), g, v, rv, rw, 0) != 0 ? 1 : 0;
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
    if (barrierComputeHv(vc, w, w->z, w->lambda, y, cg->hv) != 0 || vc->s.return_code == VR_RC_EVAL_ERR) return false;
    *q = barrierDot(cg->modelGrad, y, w->dim) + 0.5 * barrierDot(y, cg->hv, w->dim);
    return true;
}

// The slack restriction of v + t. false when a model product failed.
bool restrictToSlacks(VR_context *vc, BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    const int32_t D = w->dim;
    double *t = cg->tangential, *v = cg->normal, *x1 = cg->cgFirst;
    cg->cutStatus = 0;
    if (w->freeNormal || w->numS == 0 || cg->pcg.status == PCG_ZERO) return true;
    if (cg->pcg.iter == 1 || cg->pcg.status == PCG_DIVERGED) {
        // t is the first iterate itself: one cut.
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

}  // namespace

int tangentialStep(VR_context *vc, BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    const int32_t D = w->dim, M = w->numConsTotal;
    double r2 = w->search.trustRadius * w->search.trustRadius - w->search.normalNorm2;
    if (r2 < 0.0) {
        if (vc->opt.debug == 1) vrn_printf(vc, "ERROR: negative trust region radius for tangential step!\n");
        r2 = 0.0;
    }
    cg->tanRadius2 = r2;
    w->kktTangentialUsed = 0;

    CgContext ctx{vc, w};
    PcgOps ops;
    ops.ctx = &ctx;
    ops.hv = hvAtIterate;
    ops.augSolve = augSolve;
    ops.mulA = mulA;
    ops.mulAT = mulAT;
    ops.timeUp = timeUp;
    PcgSettings s;
    s.n = D;
    s.m = M;
    s.limit = pcgIterationLimit(vc->algorithm_used == VR_ALG_BAR_DIRECT, vc->convexity == 1, vc->opt.cg_maxit, D, M);
    s.stoptol = vc->opt.cg_stoptol;
    s.initialMode = initialPointMode(vc, w);
    s.rowNorms2 = w->rowNorms2;
    // The first residual carries A^T lambda outside the initial-point shift.
    const double *atLambda = nullptr;
    if (!s.initialMode && M > 0) {
        barrierMulAT(vc, w, w->lambda, cg->u);
        atLambda = cg->u;
    }
    const int rc = projectedCG(ops, s, cg->pcgWork, cg->modelGrad, atLambda, r2, cg->tangential, cg->projMult, cg->pcg);
    std::copy(cg->pcgWork.x1, cg->pcgWork.x1 + D, cg->cgFirst);
    w->tangentialCgIters = cg->pcg.iter;
    if (cg->pcg.projInaccurate) w->projInaccurate = 1;
    if (cg->pcg.needRefactor) cg->needRefactor = 1;
    if (rc == PCG_TIME_UP) {
        vc->s.return_code = vc->s.obj_term_active ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
        return 1;
    }
    if (rc != PCG_OK) return 1;
    if (s.initialMode)
        for (int32_t i = 0; i < M; ++i) w->lambdaStep[i] = -(w->lambda[i] + cg->projMult[i]);

    int32_t bad = 0;
    for (int32_t j = 0; j < D; ++j)
        if (!std::isfinite(cg->tangential[j])) {
            cg->tangential[j] = 0.0;
            ++bad;
        }
    if (bad > 0 && vc->opt.debug == 1) vrn_printf(vc, "WARNING: Zustep undefined (%d components)\n", bad);
    return restrictToSlacks(vc, w) ? 0 : 1;
}
