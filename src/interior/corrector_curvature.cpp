#include "interior/corrector_curvature.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/context.h"
#include "core/util_work.h"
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
    EvaluatedArrays(VR_context *vc, BarrierWork *w)
        : vc_(vc),
          w_(w),
          userCons_(vc->is_lsq && vc->num_rsds > 0 ? vc->rsd_values : vc->con_values),
          nUserCons_(vc->is_lsq && vc->num_rsds > 0 ? vc->num_rsds : vc->num_cons),
          preX_(vc, w->n),
          appX_(vc, vc->num_vars),
          appCons_(vc, nUserCons_),
          preCons_(vc, vc->pre_num_cons),
          boundDiff_(vc, w->numConsTotal)
    {
        copy(vc->pre_x, preX_.data(), w->n);
        copy(vc->app_x, appX_.data(), vc->num_vars);
        copy(userCons_, appCons_.data(), nUserCons_);
        copy(vc->pre_con_values, preCons_.data(), vc->pre_num_cons);
        copy(w->boundDiff, boundDiff_.data(), w->numConsTotal);
        objValue_ = vc->obj_value;
        preObjValue_ = vc->pre_obj_value;
        fobjTrial_ = w->fobjTrial;
        numAtBound_ = w->numAtBound;
        trialFeasible_ = w->trialFeasible;
        trialInBounds_ = w->trialInBounds;
        honorbndsUsed_ = vc->honorbnds_used;
        evalError_ = vc->s.eval_error;
        evalState_ = vc->s.eval_state;
        returnCode_ = vc->s.return_code;
    }
    void restore(bool keepStatus)
    {
        copy(preX_.data(), vc_->pre_x, w_->n);
        copy(appX_.data(), vc_->app_x, vc_->num_vars);
        copy(appCons_.data(), userCons_, nUserCons_);
        copy(preCons_.data(), vc_->pre_con_values, vc_->pre_num_cons);
        copy(boundDiff_.data(), w_->boundDiff, w_->numConsTotal);
        vc_->obj_value = objValue_;
        vc_->pre_obj_value = preObjValue_;
        w_->fobjTrial = fobjTrial_;
        w_->numAtBound = numAtBound_;
        w_->trialFeasible = trialFeasible_;
        w_->trialInBounds = trialInBounds_;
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
    static void copy(const double *from, double *to, int64_t n)
    {
        if (from != nullptr && to != nullptr) std::copy(from, from + n, to);
    }
    VR_context *vc_;
    BarrierWork *w_;
    double *userCons_;
    int32_t nUserCons_;
    VrnWork<double> preX_, appX_, appCons_, preCons_, boundDiff_;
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
    VrnWork<double> xt(vc, dim), ct(vc, std::max(m, 1));
    std::copy(x, x + dim, xt.data());
    for (int32_t j = 0; j < nx; ++j) xt[j] += wp * dx[j];
    for (int32_t i = 0; i < w->numS; ++i) {
        const int32_t e = vrnstep::slackEntry(w, i);
        xt[e] *= 1.0 + wp * dx[e];
    }
    if (w->numCones > 0 && w->cones != nullptr) {
        const int32_t v0 = nx + w->numSlacks;
        for (int32_t k = 0; k < w->numConeVars; ++k) xt[v0 + k] += wp * dx[v0 + k];
        SOConeShiftByMargin(vc, *w->cones, xt.data() + v0, w->slackFloor);
    }

    EvaluatedArrays saved(vc, w);
    double phi = 0.0;
    int failed = barrierComputeFC(vc, w, xt.data(), &phi, ct.data());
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

    VrnWork<double> lt(vc, std::max(m, 1)), hv(vc, dim), v(vc, dim), atl(vc, dim);
    for (int32_t r = 0; r < m; ++r) lt[r] = lambda[r] + wd * dlambda[r];
    for (int32_t j = 0; j < dim; ++j) v[j] = wp * dx[j];
    std::fill(hv.data(), hv.data() + dim, 0.0);
    bool hvOk = true;
    if (!vc->has_mpec_pairs) hvOk = barrierComputeHv(vc, w, xt.data(), lt.data(), v.data(), hv.data()) == 0;
    if (!hvOk) {
        // Without the product the x block stays 0; the rows still correct.
        if (vc->s.return_code == VR_RC_USER_TERMINATION) {
            *stop = 1;
            return;
        }
        saved.restoreStatus();
    } else {
        std::fill(atl.data(), atl.data() + dim, 0.0);
        multiplyATv(vc, 0, dim, m, w->nnz, w->jacValues, w->jacRow, w->jacCol, lt.data(), atl.data());
        for (int32_t j = 0; j < nx; ++j) rhs[j] = -(w->grad[j] + hv[j] - atl[j]);
    }
    for (int32_t r = 0; r < m; ++r) rhs[dim + r] = -ct[r];
}
