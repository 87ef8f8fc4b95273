// Evaluation of the objective and the constraints (or residuals): the
// wrappers of eval/eval.h that call the users' function routines.
#include <atomic>
#include <cmath>
#include <cstring>

#include "model/callback_eval.h"
#include "model/callback_store.h"
#include "model/cone_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"
#include "core/output.h"
#include "core/timers.h"
#include "core/util_compare.h"
#include "linalg/sparse_products.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"

using namespace vrneval;

namespace {

constexpr double kFeasPumpZeroTol = 2.220446049250313e-16;

// Stop test of an enclosing tuner, multistart or multi-algorithm run:
// 0, or the code that ends the evaluation before anything is called.
int enclosingRunStop(VR_context *vc, void *userParams)
{
    // The first flag set in this order decides which run is tested. The sub_ms_mip case returns
    // directly because it finds its enclosing instance in root_context and needs no link record in
    // userParams.
    int (*check)(VR_context *) = nullptr;
    if (vc->sub_tuner)
        check = checkTimeLimitTuner;
    else if (vc->sub_multistart)
        check = checkTimeLimitMS;
    else if (vc->sub_ms_mip)
        return vc->root_context != nullptr ? checkTimeLimitMS(vc->root_context) : 0;
    else if (vc->sub_multialg)
        check = checkTimeLimitMA;
    else
        return 0;
    if (userParams == nullptr) return VR_RC_CALLBACK_ERR;
    // The link record of the run starts with the enclosing instance.
    VR_context *enclosing = *static_cast<VR_context **>(userParams);
    if (enclosing == nullptr) return VR_RC_CALLBACK_ERR;
    // A hit recorded by an earlier check ends this evaluation without reading the timers. The
    // check that finds the limit returns the time-limit code, later ones return
    // VR_RC_USER_TERMINATION.
    if (std::atomic_ref<int32_t>(enclosing->time_limit_hit).load()) return VR_RC_USER_TERMINATION;
    return check(enclosing);
}

int valuesCount(const VR_context *vc) { return vc->is_lsq ? vc->num_rsds : vc->num_cons; }

// False as soon as one value is NaN or infinite. With m equal to 0, c is not read.
bool allFinite(double obj, const double *c, int m)
{
    if (!std::isfinite(obj)) return false;
    for (int i = 0; i < m; ++i)
        if (!std::isfinite(c[i])) return false;
    return true;
}

// Steps after the user routines ran (counts, evaluation limit, defined
// values), shared by the whole-model and the one-record evaluations.
int afterRoutines(VR_context *vc, int rc, double seconds, bool countGA, double obj, const double *c)
{
    // Counting comes first because evalLimitCode expects the count to include this evaluation. A
    // failed call counts too, and a reached limit replaces its code.
    countEval(vc, VRN_WT_EVAL_FC, seconds, 1, 1, countGA ? 1 : 0);
    if (const int limit = evalLimitCode(vc)) return limit;
    // Only a successful call is tested, so a routine's own negative code is kept. The model's
    // linear, quadratic and conic parts are not in these values yet.
    if (rc >= 0 && !allFinite(obj, c, valuesCount(vc))) return VR_RC_EVAL_ERR;
    return rc;
}

// Objective of the feasibility subproblems: the slack sum, plus for the
// pump the L1 distance of the binaries to the reference point.
void feasibilityObjective(VR_context *vc, const EvalWrapperType *w, const double *x, double *obj)
{
    if (w->is_feaspump != 1 && w->is_fixedint_feas != 1) return;
    double sum = 0.0;
    for (int32_t j = w->parent_num_vars; j < w->sub_num_vars; ++j) sum += x[j];
    if (w->is_feaspump != 0 && vc->mip_var_types != nullptr && w->ref_point != nullptr)
        for (int32_t i = 0; i < w->parent_num_vars; ++i) {
            if (vc->mip_var_types[i] != 2) continue;
            // Distance of a binary from a 0/1 reference without an absolute value, valid while
            // x[i] lies within [0, 1]: at x[i] = 0.3 it adds 0.3 for reference 0 and 0.7 for
            // reference 1.
            sum += equalFloats(w->ref_point[i], 0.0, kFeasPumpZeroTol) ? x[i] : 1.0 - x[i];
        }
    *obj = sum;
}

void addModelParts(VR_context *vc, const double *x, double *obj, double *c, void *userParams)
{
    startTimer(vc->timers, VRN_WT_USER_CB);
    VRMOD *model = vc->model;
    // The residuals have to be complete before they are squared: constants first, then the linear
    // terms, then half the sum of squares. Final residuals 3 and 4 give 0.5 * (9 + 16) = 12.5.
    if (vc->is_lsq) {
        for (int32_t i = 0; i < vc->num_rsds; ++i) c[i] += vc->rsd_constants != nullptr ? vc->rsd_constants[i] : 0.0;
        if (model != nullptr && model->lin != nullptr) VRLINevalR(model->lin, x, c);
        double s = 0.0;
        for (int32_t i = 0; i < vc->num_rsds; ++i) s += c[i] * c[i];
        *obj = 0.5 * s;
    } else {
        addFCstructures(vc, x, obj, c);
    }
    // Comes last because the feasibility objective replaces *obj instead of adding to it.
    if (const EvalWrapperType *w = feasWrapper(vc, userParams)) feasibilityObjective(vc, w, x, obj);
    stopTimer(vc->timers, VRN_WT_USER_CB);
}

// Steps 2 to 5 of the whole-model evaluation, without the stop test.
int evaluateModel(VR_context *vc, int addParts, const double *x, double *obj, double *c, void *userParams)
{
    vc->s.eval_error = 1;
    *obj = 0.0;
    const int m = valuesCount(vc);
    // Cleared because the model parts are added onto c, and because the finite test reads all m
    // entries, including those that no record sets.
    if (m > 0) std::memset(c, 0, static_cast<size_t>(m) * sizeof(double));
    const bool fcga = vc->opt.eval_fcga != VR_EVAL_FCGA_NO && !vc->is_lsq;
    if (fcga) {
        if (vc->grad_work_b != nullptr)
            std::memset(vc->grad_work_b, 0, static_cast<size_t>(vc->num_vars) * sizeof(double));
        if (vc->jac_work_b != nullptr)
            std::memset(vc->jac_work_b, 0, static_cast<size_t>(vc->jac_nnz) * sizeof(double));
    }
    VRMOD *model = vc->model;
    int rc = 0;
    // Without records nothing is called, counted or tested against the limit; rc stays 0 and the
    // values come from the model parts alone.
    if (model != nullptr && model->num_cb_records > 0) {
        if (vc->opt.debug == VR_DEBUG_EXECUTION) vrn_printf(vc, "--- Debug: calling back, requesting EVALFC\n");
        const double t0 = wallSeconds();
        // For a transformed-model child the records belong to the parent, while x, obj and c stay
        // those of vc.
        const RoutineOwner owner = routineOwner(vc);
        rc = runUserEval(vc, [&] {
            return vc->is_lsq ? VRCBevalR(owner.vc, owner.model, x, c)
                              : VRCBevalFC(owner.vc, owner.model, x, obj, c, vc->grad_work_b, vc->jac_work_b);
        });
        rc = afterRoutines(vc, rc, wallSeconds() - t0, fcga, *obj, c);
    }
    if (rc >= 0 && addParts != 0) addModelParts(vc, x, obj, c, userParams);
    return rc;
}

}  // namespace

// Adds to what obj and c already hold and clears nothing, so a second call on the same arrays
// would add the parts twice. The constraint constants belong to vc, hence they are added even
// without a model.
int addFCstructures(VR_context *vc, const double *x, double *obj, double *c)
{
    VRMOD *model = vc->model;
    if (model != nullptr && model->obj_constant != nullptr) *obj += *model->obj_constant;
    if (vc->con_constants != nullptr)
        for (int32_t i = 0; i < vc->num_cons; ++i) c[i] += vc->con_constants[i];
    if (model == nullptr) return 0;
    if (model->lin != nullptr) VRLINevalFC(model->lin, x, obj, c);
    if (model->quad != nullptr) VRQUADevalFC(model->quad, x, obj, c);
    if (model->num_cones > 0) VRCONICevalFC(vc, x, obj, c);
    return 0;
}

int callbackForFC(VR_context *vc, int addParts, const double *x, const double * /*lambda*/, double *obj, double *c,
                  double * /*objGrad*/, double * /*jac*/, double * /*hess*/, double * /*hessVec*/,
                  void *userParams)
{
    // Tested before any routine runs: obj and c stay untouched, and the state and code are set
    // here because mapFCResult is bypassed.
    if (const int stop = enclosingRunStop(vc, userParams)) {
        vc->s.eval_state = VRN_STATE_DONE;
        vc->s.return_code = stop;
        return stop;
    }
    return mapFCResult(vc, evaluateModel(vc, addParts, x, obj, c, userParams), "func_callback");
}

// With whole set this is the full evaluation including the model parts. Otherwise it gives the
// share of one record, without linear, quadratic or conic terms and without the stop test of an
// enclosing run.
int callbackForFinDiffFC(VR_context *vc, VRCB *cb, int whole, const double *x, const double *lambda, double *obj,
                         double *c, double *objGrad, double *jac, double *hess, double *hessVec, void *userParams,
                         double *work)
{
    if (whole != 0) return callbackForFC(vc, 1, x, lambda, obj, c, objGrad, jac, hess, hessVec, userParams);
    const auto fail = [vc](const char *text) {
        vrn_printf(vc, "%s", text);
        vc->s.eval_state = VRN_STATE_DONE;
        vc->s.return_code = VR_RC_CALLBACK_ERR;
        return VR_RC_CALLBACK_ERR;
    };
    if (cb == nullptr) return fail("ERROR: Callback structure undefined.\n");
    if (vc->is_lsq && cb->rsdCallback == nullptr) return fail("ERROR: User routine for rsdCallback undefined.\n");
    if (!vc->is_lsq && cb->funcCallback == nullptr) return fail("ERROR: User routine for funcCallback undefined.\n");
    vc->s.eval_error = 1;
    *obj = 0.0;
    const int m = valuesCount(vc);
    if (m > 0) std::memset(c, 0, static_cast<size_t>(m) * sizeof(double));
    const double t0 = wallSeconds();
    const RoutineOwner owner = routineOwner(vc);
    // For a transformed-model child, the parent's record at the same list position is evaluated in
    // place of cb.
    VRCB *own = recordOf(vc, cb);
    int rc = runUserEval(vc, [&] {
        return vc->is_lsq ? VRCBevalR_one(owner.vc, own, x, c, work) : VRCBevalFC_one(owner.vc, own, x, obj, c, work);
    });
    rc = afterRoutines(vc, rc, wallSeconds() - t0, false, *obj, c);
    return mapFCResult(vc, rc, "funcCallback");
}

// Returns 0 on success, -2 when the function evaluation gave VR_RC_EVAL_ERR and -1 for any other
// failure, including undefined derivatives. With doFC 0 the caller must already have the function
// values at app_x in place.
int callbackEvalFCGAatX0(VR_context *vc, int32_t *statePtr, int doFC)
{
    double *c = vc->is_lsq && vc->num_rsds > 0 ? vc->rsd_values : vc->con_values;
    if (doFC != 0) {
        const int rc = callbackForFC(vc, 1, vc->app_x, nullptr, &vc->obj_value, c, nullptr, nullptr, nullptr, nullptr,
                                     vc->user_params);
        if (rc == VR_RC_EVAL_ERR) return -2;
        if (rc < 0) return -1;
    }
    double *jac = vc->is_lsq ? vc->rsd_jac_values : vc->jac_values;
    if (evaluateGA(vc, vc->app_x, nullptr, &vc->obj_value, c, vc->objgrad, jac, nullptr, nullptr, nullptr, nullptr,
                   nullptr, vc->user_params) != 0)
        return -1;
    // Undefined derivatives at the start point count as the routine's
    // evaluation error, so the start is handled the same way for both
    // (perturbed points, or no presolve).
    const int64_t nnz = vc->is_lsq ? vc->rsd_jac_nnz : vc->jac_nnz;
    bool defined = true;
    for (int32_t j = 0; defined && j < vc->num_vars; ++j) defined = std::isfinite(vc->objgrad[j]);
    for (int64_t k = 0; defined && jac != nullptr && k < nnz; ++k) defined = std::isfinite(jac[k]);
    if (!defined) {
        vc->s.eval_state = VRN_STATE_DONE;
        vc->s.return_code = VR_RC_EVAL_ERR;
        return -1;
    }
    if (statePtr != nullptr) *statePtr = VRN_STATE_EVAL_GA;
    return 0;
}

// A failed function evaluation is reported as 0 here, the reverse of callbackForFC, whose 0 means
// success. Derivatives are requested only after the function values succeeded.
int callbackForFCGA(VR_context *vc, const double *x, const double *lambda, double *obj, double *c, double *objGrad,
                    double *jac, double *hess, double *hessVec, void *userParams)
{
    if (callbackForFC(vc, 1, x, lambda, obj, c, objGrad, jac, hess, hessVec, userParams) < 0) return 0;
    const int ok = callbackForGA(vc, x, lambda, obj, c, objGrad, jac, hess, hessVec, userParams);
    // The gradient of half the sum of squares is J^T r, which needs both c and jac from the calls
    // above. Residuals (3, 4) with a Jacobian column (1, 2) give 3 * 1 + 4 * 2 = 11 for that
    // variable.
    if (vc->is_lsq)
        multiplyATv64(vc, 0, vc->rsd_num_vars, vc->num_rsds, vc->rsd_jac_nnz, jac, vc->rsd_jac_index_rsds,
                      vc->rsd_jac_index_vars, c, objGrad);
    return ok;
}
