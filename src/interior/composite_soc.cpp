// Second-order corrections of the line search (interior/composite.h).
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "interior/barrier.h"
#include "linalg/barrier_vec.h"
#include "interior/barrier_work.h"
#include "interior/composite.h"
#include "interior/direct_step.h"
#include "interior/kkt.h"

namespace {

// 0.8 squared in double arithmetic: the normal step's share of the radius.
constexpr double kNormalShare = 0.6400000000000001;

// The rows must keep their honoured bounds (or feasible mode, the penalty
// scheme or complementarity pairs ask for it).
bool boundsHonoured(const VR_context *vc, const BarrierWork *w)
{
    return vc->honorbnds_used == 1 || (w->feasible.wanted && w->feasible.started) || w->penActive ||
           vc->pre_num_compcons > 0;
}

// The correction of a direct step: the KKT factor of the step solved for
// -(grad + H d - A^T lambda_trial; c_trial) into (dSoc, dlSoc).
bool directCorrection(VR_context *vc, BarrierWork *w, double *dSoc, double *dlSoc)
{
    BarrierDirect &dr = w->direct;
    if (dr.kktRhs == nullptr || !w->kkt.factorOk || w->kkt.holdsAug) return false;
    const int32_t D = w->dim, M = w->numConsTotal;
    double *rhs = dr.kktRhs;
    barrierMulAT(vc, w, w->lambdaWork, w->cg->dimWork);
    for (int32_t j = 0; j < D; ++j) rhs[j] = -(w->grad[j] + w->hessStep[j] - w->cg->dimWork[j]);
    for (int32_t i = 0; i < M; ++i) rhs[D + i] = -w->consTrial[i];
    return barrierKKTsolve(vc, w, dr.kktSolveWork, dSoc, dlSoc, rhs, dr.kktCompact, dr.kktBest, dr.kktSolveWork, 0,
                           0) == BAR_KKT_OK;
}

void zeroHonouredFixed(const VR_context *vc, const BarrierWork *w, double *d)
{
    if (vc->pre_var_honorbnds == nullptr) return;
    for (int32_t f = 0; f < w->numExtraRows; ++f)
        if (vc->pre_var_honorbnds[w->fixedVar[f]] == 1) d[w->fixedVar[f]] = 0.0;
}

}  // namespace

void barrierTestForSOC(VR_context *vc, BarrierWork *w)
{
    BarrierSearch &s = w->search;
    s.soc.taken = 0;
    if (w->numConsTotal <= 0 || vc->all_cons_linear || vc->s.eval_error == 0 || w->cg == nullptr) return;
    if (vc->opt.soc >= VR_SOC_YES) {
        s.soc.taken = 1;
        return;
    }
    if (w->directOk) {
        // The merit function rose although the barrier objective did not.
        if (s.merit.ared < 0.0 && w->fvalTrial <= w->fval) s.soc.taken = 1;
        return;
    }
    const double vNorm = std::sqrt(s.normalNorm2);
    if (!vc->has_mpec_pairs && vNorm <= 0.1 * barrierNorm2(w->cg->tangential, w->dim))
        s.soc.taken = 1;
    else if (w->dim <= w->numConsTotal && vNorm <= kNormalShare * s.trust.radius)
        s.soc.taken = 1;
}

bool barrierComputeSOC(VR_context *vc, BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    BarrierSearch &s = w->search;
    const int32_t D = w->dim, M = w->numConsTotal;
    const double *dx = vc->bar_vec_trial;
    double *dSoc = cg->a, *dlSoc = cg->rowWork, *d = s.watchdog.step;
    const bool direct = w->directOk != 0;
    if (direct) {
        if (!directCorrection(vc, w, dSoc, dlSoc)) return false;
    } else {
        // The minimum-norm step that undoes the trial rows: A dSoc = -c_trial.
        if (!barrierMinNormSolve(vc, w, w->consTrial, dSoc)) return false;
        for (int32_t j = 0; j < D; ++j) dSoc[j] = -dSoc[j];
    }
    for (int32_t j = 0; j < D; ++j)
        if (!std::isfinite(dSoc[j])) return false;
    s.soc.norm = barrierNorm2(dSoc, D);
    if (s.soc.norm > 2.0 * barrierNorm2(dx, D)) return false;
    for (int32_t j = 0; j < D; ++j) d[j] = dx[j] + dSoc[j];
    zeroHonouredFixed(vc, w, d);

    double alphaP = 1.0, alphaD = 1.0;
    double *dl = s.watchdog.lambdaStep;
    if (direct) {
        for (int32_t i = 0; i < M; ++i) dl[i] = w->lambdaStep[i] + dlSoc[i];
        double alpha = 1.0;
        barrierStepLengths(vc, w, w->z, d, w->lambda, dl, &alpha, &alphaP, &alphaD, nullptr, nullptr, w->tau);
    } else {
        for (int32_t j = w->numX; j < D; ++j)
            if (d[j] < -w->tau) alphaP = std::min(alphaP, -w->tau / d[j]);
    }
    for (int32_t j = 0; j < D; ++j) d[j] *= alphaP;
    std::copy(w->z, w->z + D, w->zTrial);
    barrierUpdateIterate(vc, w, d, w->zTrial);
    if (direct) {
        for (int32_t i = 0; i < M; ++i) {
            dl[i] *= alphaD;
            w->lambdaWork[i] = w->lambda[i] + dl[i];
        }
    } else if (w->kktTangential) {
        // A composite step from the KKT factor keeps its multiplier step.
        for (int32_t i = 0; i < M; ++i) {
            dl[i] = w->lambdaStep[i];
            w->lambdaWork[i] = w->lambda[i] + dl[i];
        }
    }
    if (boundsHonoured(vc, w)) {
        int32_t ok1 = 1, ok2 = 1;
        checkBounds(vc, w, w->zTrial, w->varLo, w->varUp, 0.0, &ok1, &ok2);
        if (!w->feasible.honoredBoundsOk) return false;
    }
    return true;
}
