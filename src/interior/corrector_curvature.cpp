#include "interior/corrector_curvature.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/context.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cones.h"
#include "interior/direct_step_pairs.h"
#include "linalg/sparse_products.h"
#include "vorano.h"

namespace {

std::atomic<int> testMode{0};
std::atomic<long> testCount{0};
std::atomic<void (*)(VR_context *, int)> testObserver{nullptr};

// Tells the test observer that a correction ends, however it ends.
struct ObserverExit {
    VR_context *vc;
    ~ObserverExit()
    {
        if (auto *f = testObserver.load()) f(vc, 1);
    }
};

// What an evaluation at a trial point overwrites: the points and values of
// both spaces and the barrier values of the trial. Taken before the
// evaluation, put back when it fails.
class EvaluatedArrays {
public:
    // Entries of the space the copies take.
    static int64_t length(const VR_context *vc, const BarrierWork *w)
    {
        return int64_t(w->n) + vc->num_vars + userConsCount(vc) + vc->pre_num_cons + w->numConsTotal;
    }
    // space: length(vc, w) entries, kept by the caller.
    EvaluatedArrays(VR_context *vc, BarrierWork *w, double *space)
        : vc_(vc),
          w_(w),
          userCons_(vc->is_lsq && vc->num_rsds > 0 ? vc->rsd_values : vc->con_values),
          nUserCons_(userConsCount(vc)),
          preX_(space),
          appX_(preX_ + w->n),
          appCons_(appX_ + vc->num_vars),
          preCons_(appCons_ + nUserCons_),
          boundDiff_(preCons_ + vc->pre_num_cons)
    {
        copy(vc->pre_x, preX_, w->n);
        copy(vc->app_x, appX_, vc->num_vars);
        copy(userCons_, appCons_, nUserCons_);
        copy(vc->pre_con_values, preCons_, vc->pre_num_cons);
        copy(w->boundDiff, boundDiff_, w->numConsTotal);
        objValue_ = vc->obj_value;
        preObjValue_ = vc->pre_obj_value;
        fobjTrial_ = w->fobjTrial;
        numAtBound_ = w->numAtBound;
        trialFeasible_ = w->feasible.trialFeasible;
        trialInBounds_ = w->feasible.trialInBounds;
        honorbndsUsed_ = vc->honorbnds_used;
        evalError_ = vc->s.eval_error;
        evalState_ = vc->s.eval_state;
        returnCode_ = vc->s.return_code;
    }
    void restore(bool keepStatus)
    {
        copy(preX_, vc_->pre_x, w_->n);
        copy(appX_, vc_->app_x, vc_->num_vars);
        copy(appCons_, userCons_, nUserCons_);
        copy(preCons_, vc_->pre_con_values, vc_->pre_num_cons);
        copy(boundDiff_, w_->boundDiff, w_->numConsTotal);
        vc_->obj_value = objValue_;
        vc_->pre_obj_value = preObjValue_;
        w_->fobjTrial = fobjTrial_;
        w_->numAtBound = numAtBound_;
        w_->feasible.trialFeasible = trialFeasible_;
        w_->feasible.trialInBounds = trialInBounds_;
        vc_->honorbnds_used = honorbndsUsed_;
        vc_->s.eval_error = evalError_;
        if (!keepStatus) {
            vc_->s.eval_state = evalState_;
            vc_->s.return_code = returnCode_;
        }
    }
    void restoreStatus()
    {
        vc_->s.eval_state = evalState_;
        vc_->s.return_code = returnCode_;
        vc_->s.eval_error = evalError_;
    }
    double preObjValue() const { return preObjValue_; }
    int32_t evalState() const { return evalState_; }

private:
    static int32_t userConsCount(const VR_context *vc)
    {
        return vc->is_lsq && vc->num_rsds > 0 ? vc->num_rsds : vc->num_cons;
    }
    static void copy(const double *from, double *to, int64_t n)
    {
        if (from != nullptr && to != nullptr) std::copy(from, from + n, to);
    }
    VR_context *vc_;
    BarrierWork *w_;
    double *userCons_;
    int32_t nUserCons_;
    double *preX_, *appX_, *appCons_, *preCons_, *boundDiff_;
    double objValue_ = 0, preObjValue_ = 0, fobjTrial_ = 0;
    int32_t numAtBound_ = 0, trialFeasible_ = 0, trialInBounds_ = 0, honorbndsUsed_ = 0;
    int32_t evalError_ = 0, evalState_ = 0, returnCode_ = 0;
};

// The failure the test seam stands in for, reported as the wrappers do.
void injectFailure(VR_context *vc, int code)
{
    if (code == VR_RC_EVAL_ERR) {
        vc->s.eval_error = 0;
        return;
    }
    vc->s.eval_state = VRN_STATE_DONE;
    vc->s.return_code = code;
}

}  // namespace

void vrnTestCurvatureMode(int mode) { testMode = mode; }
long vrnTestCurvatureCount() { return testCount.exchange(0); }
void vrnTestCurvatureObserver(void (*observer)(VR_context *vc, int phase)) { testObserver = observer; }

void curvatureCorrection(VR_context *vc, BarrierWork *w, const double *x, const double *lambda, const double *dx,
                         const double *dlambda, double *rhs, double wp, double wd, int *stop)
{
    const int mode = testMode;
    if (mode == 1) return;
    ++testCount;
    if (auto *f = testObserver.load()) f(vc, 0);
    const ObserverExit observerExit{vc};
    const int32_t nx = w->numX, dim = w->dim, m = w->numConsTotal;

    // The damped trial point: x moves additively, slacks in scaled form,
    // the cone block additively and then back inside its cones.
    // One kept block for every vector of the correction, so the iterations
    // allocate nothing.
    const int64_t mm = std::max(m, 1);
    double *xt = barrierScratch(vc, w->curvatureWork, 4 * int64_t(dim) + 2 * mm + EvaluatedArrays::length(vc, w));
    double *ct = xt + dim, *lt = ct + mm, *hv = lt + mm, *v = hv + dim, *atl = v + dim;
    std::copy(x, x + dim, xt);
    for (int32_t j = 0; j < nx; ++j) xt[j] += wp * dx[j];
    for (int32_t i = 0; i < w->numS; ++i) {
        const int32_t e = vrnstep::slackEntry(w, i);
        xt[e] *= 1.0 + wp * dx[e];
    }
    if (w->numCones > 0 && w->cones != nullptr) {
        const int32_t v0 = nx + w->numSlacks;
        for (int32_t k = 0; k < w->numConeVars; ++k) xt[v0 + k] += wp * dx[v0 + k];
        SOConeShiftByMargin(vc, *w->cones, xt + v0, w->slackFloor);
    }

    EvaluatedArrays saved(vc, w, atl + dim);
    double phi = 0.0;
    int failed = barrierComputeFC(vc, w, xt, &phi, ct);
    if (mode < 0) {
        injectFailure(vc, mode);
        failed = mode != VR_RC_EVAL_ERR;
    }
    if (failed != 0 || vc->s.eval_error == 0) {
        // The step goes on without the correction from the accepted point;
        // a stop request ends the corrector loop and, through return_code,
        // the run.
        const bool stopRequest = vc->s.return_code == VR_RC_USER_TERMINATION;
        saved.restore(stopRequest);
        if (stopRequest) *stop = 1;
        return;
    }
    vc->pre_obj_value = saved.preObjValue();
    vc->s.eval_state = saved.evalState();
    *stop = 0;

    for (int32_t r = 0; r < m; ++r) lt[r] = lambda[r] + wd * dlambda[r];
    for (int32_t j = 0; j < dim; ++j) v[j] = wp * dx[j];
    std::fill(hv, hv + dim, 0.0);
    bool hvOk = true;
    if (!vc->has_mpec_pairs) hvOk = barrierComputeHv(vc, w, xt, lt, v, hv) == 0;
    if (!hvOk) {
        // Without the product the x block stays 0; the rows still correct.
        if (vc->s.return_code == VR_RC_USER_TERMINATION) {
            *stop = 1;
            return;
        }
        saved.restoreStatus();
    } else {
        std::fill(atl, atl + dim, 0.0);
        multiplyATv(vc, 0, dim, m, w->nnz, w->jacValues, w->jacRow, w->jacCol, lt, atl);
        for (int32_t j = 0; j < nx; ++j) rhs[j] = -(w->grad[j] + hv[j] - atl[j]);
    }
    for (int32_t r = 0; r < m; ++r) rhs[dim + r] = -ct[r];
}
