// Evaluation of first and second derivatives and the new-point notice: the
// wrappers of eval/eval.h that call the users' gradient, Hessian and
// new-point routines.
#include <cstring>

#include "model/callback_eval.h"
#include "model/callback_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"
#include "core/output.h"
#include "core/timers.h"
#include "core/util_work.h"
#include "core/util_compare.h"
#include "linalg/blas_kernels.h"
#include "linalg/sparse_ata.h"
#include "linalg/sparse_products.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"

using namespace vrneval;

namespace {

// The weight with which a feasibility subproblem lets the parent's
// objective curvature into its Hessian: multipliers are raised by it before
// the routines run and the result is lowered by it afterwards.
constexpr double kFeasHessScale = 1e20;

// Keeps an evaluation error distinguishable; every other failure of a derivative routine is
// reported as a callback error.
int failCode(int rc) { return rc == VR_RC_EVAL_ERR ? VR_RC_EVAL_ERR : VR_RC_CALLBACK_ERR; }

void markFailed(VR_context *vc, int code)
{
    vc->s.eval_state = VRN_STATE_DONE;
    vc->s.return_code = code;
}

// Feasibility objective's gradient: +1 / -1 on the binaries by the reference
// point (pump only), 0 on other parent variables, 1 on the slacks.
void feasibilityGradient(VR_context *vc, const EvalWrapperType *w, double *objGrad)
{
    // With neither flag set, objGrad keeps the gradient already computed.
    if (w->is_feaspump != 1 && w->is_fixedint_feas != 1) return;
    for (int32_t i = 0; i < w->parent_num_vars; ++i) {
        double g = 0.0;
        // The distance of a binary to its target is x for target 0 and 1 - x for target 1, hence
        // the slopes +1 and -1. When is_fixedint_feas is 1 the distance is left out and the
        // parent's variables get 0.
        if (w->is_fixedint_feas != 1 && vc->mip_var_types != nullptr && vc->mip_var_types[i] == 2 &&
            w->ref_point != nullptr)
            g = equalFloats(w->ref_point[i], 0.0, 2.220446049250313e-16) ? 1.0 : -1.0;
        objGrad[i] = g;
    }
    // The objective sums these variables, so each has slope 1: with 3 parent and 5 subproblem
    // variables, entries 3 and 4 are set.
    for (int32_t j = w->parent_num_vars; j < w->sub_num_vars; ++j) objGrad[j] = 1.0;
}

// Forms J^T J from vc->rsd_jac_values, not from a Jacobian passed in, so those values must already
// belong to the current point. The compressed-row arrays and the Hessian pattern come from
// LSQinitialize. A nonzero lsq_hess_state returns success with hess untouched.
int gaussNewtonHessian(VR_context *vc, double *hess)
{
    if (vc->lsq_hess_state != 0) return 1;
    const int64_t nnz = vc->rsd_jac_nnz;
    // Stays -1 when there are nonzeros but no permutation, so a structure that was not built ends
    // in the error branch below.
    int rc = -1;
    if (vc->rsd_jac_csr_perm != nullptr || nnz == 0) {
        // Entry i in row order comes from position perm[i] of the stored order: perm {2, 0, 1}
        // turns {5, 6, 7} into {7, 5, 6}.
        for (int64_t i = 0; i < nnz; ++i) vc->rsd_jac_csr_values[i] = vc->rsd_jac_values[vc->rsd_jac_csr_perm[i]];
        rc = multiplyATA_CSR(vc, 1, vc->num_rsds, vc->rsd_num_vars, nnz, vc->rsd_jac_csr_values,
                             vc->rsd_jac_csr_rowptr, vc->rsd_jac_csr_cols, vc->rsd_jac_csr_cols64, nullptr,
                             vc->hess_nnz, vc->hess_index_vars1, vc->hess_index_vars2, hess);
    }
    vc->num_lsq_h_evals += 1;
    if (rc != 0) {
        vrn_printf(vc, "ERROR: Could not evaluate Gauss-Newton Hessian at the current point.\n");
        vrn_printf(vc, "       No further progress can be made.\n");
        markFailed(vc, VR_RC_EVAL_ERR);
        return 0;
    }
    return 1;
}

const char *hessRequestText(int type)
{
    switch (type) {
    case EVALH: return "--- Debug: calling back, requesting EVALH\n";
    case EVALHV: return "--- Debug: calling back, requesting EVALHV\n";
    case EVALH_NO_F: return "--- Debug: calling back, requesting EVALH_NO_F\n";
    default: return "--- Debug: calling back, requesting EVALHV_NO_F\n";
    }
}

// How a feasibility subproblem weights the parent's objective curvature.
enum class FeasHess { None, Scaled, Zero };

// Decides how to keep the parent's objective curvature out of a feasibility subproblem while sigma
// stays 1. Scaled is chosen once a parent constraint whose type is not 1 has a nonzero multiplier;
// without one there is no constraint curvature to keep and Zero clears the result. Requests
// without the objective have sigma 0 and need neither.
FeasHess feasHessMode(const VR_context *vc, const EvalWrapperType *w, const double *lambda, double sigma)
{
    if (w == nullptr || (w->is_feaspump != 1 && w->is_fixedint_feas != 1) || sigma == 0.0) return FeasHess::None;
    const VR_context *parent = w->parent_vc;
    if (parent == nullptr || parent->obj_type == 1) return FeasHess::None;
    for (int32_t i = 0; i < w->parent_num_cons && i < vc->num_cons; ++i)
        if ((parent->con_types == nullptr || parent->con_types[i] != 1) && lambda != nullptr && lambda[i] != 0.0)
            return FeasHess::Scaled;
    return FeasHess::Zero;
}

}  // namespace

// Fills both arrays from scratch, then applies the routines, the linear and quadratic parts and
// last the feasibility gradient. Records without a derivative routine are left to evaluateGA,
// which adds their differences afterwards.
int callbackForGA(VR_context *vc, const double *x, const double * /*lambda*/, double * /*obj*/, double * /*c*/,
                  double *objGrad, double *jac, double * /*hess*/, double * /*hessVec*/, void *userParams)
{
    const int64_t nnz = vc->is_lsq ? vc->rsd_jac_nnz : vc->jac_nnz;
    const size_t n = static_cast<size_t>(vc->num_vars);
    // Least-squares problems do not use the values stored by the function evaluation, so they take
    // the routine path whatever eval_fcga says.
    const bool fcga = vc->opt.eval_fcga != VR_EVAL_FCGA_NO && !vc->is_lsq;
    // With eval_fcga the derivatives came with the last function evaluation.
    if (fcga && vc->grad_work_b != nullptr)
        std::memcpy(objGrad, vc->grad_work_b, n * sizeof(double));
    else if (n > 0)
        std::memset(objGrad, 0, n * sizeof(double));
    if (nnz > 0) {
        if (fcga && vc->jac_work_b != nullptr)
            std::memcpy(jac, vc->jac_work_b, static_cast<size_t>(nnz) * sizeof(double));
        else
            std::memset(jac, 0, static_cast<size_t>(nnz) * sizeof(double));
    }
    VRMOD *model = vc->model;
    // Without this test, a model whose records are all differenced would be timed and counted as a
    // derivative evaluation.
    bool anyGradRoutine = false;
    if (model != nullptr)
        for (int32_t r = 0; r < model->num_cb_records; ++r)
            if ((vc->is_lsq ? model->cb_records[r]->rsdJacCallback : model->cb_records[r]->gradCallback) != nullptr)
                anyGradRoutine = true;
    if (model != nullptr && model->num_cb_records > 0 && anyGradRoutine && !fcga) {
        if (vc->opt.debug == VR_DEBUG_EXECUTION) vrn_printf(vc, "--- Debug: calling back, requesting EVALGA\n");
        startTimer(vc->timers, VRN_WT_EVAL_GA);
        const RoutineOwner owner = routineOwner(vc);
        // For a transformed-model child the owner is the parent, whose routines fill the first
        // entries; the child's appended entries stay zero until the linear part runs.
        const int rc = runUserEval(vc, [&] {
            return vc->is_lsq ? VRCBevalRJ(owner.vc, owner.model, x, jac)
                              : VRCBevalGA(owner.vc, owner.model, x, objGrad, jac);
        });
        stopTimer(vc->timers, VRN_WT_EVAL_GA);
        refreshEvalTime(vc);
        const int32_t nv = vc->num_vars;
        // Values 4 and 5 charge function evaluations instead of a gradient: with 10 variables they
        // add 10 and 20. These count towards the limit in evalLimitCode. A failed call is charged
        // too, as rc is tested afterwards.
        switch (vc->opt.gradopt) {
        case 1: vc->num_ga_evals += 1; break;
        case 4: vc->num_fc_evals += nv; break;
        case 5: vc->num_fc_evals += 2 * nv; break;
        default: break;
        }
        if (rc < 0) {
            vrn_printf(vc, "ERROR: User routine for grad_callback returned %d.\n", rc);
            vrn_printf(vc, "       Could not evaluate first derivatives at the current point.\n");
            markFailed(vc, failCode(rc));
            return 0;
        }
    }
    startTimer(vc->timers, VRN_WT_USER_CB);
    // The explicit parts also run when no routine was called, for instance in a model without
    // records, and on top of values copied under eval_fcga.
    if (model != nullptr && model->lin != nullptr) {
        if (vc->is_lsq)
            VRLINevalRJ(model->lin, x, jac);
        else
            VRLINevalGA(model->lin, x, objGrad, jac);
    }
    if (!vc->is_lsq && model != nullptr && model->quad != nullptr) VRQUADevalGA(model->quad, x, objGrad, jac);
    // Has to come last: it assigns entries instead of adding to them, which discards the parent's
    // objective gradient gathered so far.
    if (const EvalWrapperType *w = feasWrapper(vc, userParams)) feasibilityGradient(vc, w, objGrad);
    stopTimer(vc->timers, VRN_WT_USER_CB);
    return 1;
}

int evaluateGA(VR_context *vc, const double *x, const double *lambda, double *obj, double *c, double *objGrad,
               double *jac, double *hess, double *hessVec, double *bestX, double *bestObj, double *bestC,
               void *userParams)
{
    if (callbackForGA(vc, x, lambda, obj, c, objGrad, jac, hess, hessVec, userParams) == 0) return -1;
    // Keeps the point for the finite-difference state. The multipliers are taken from vc->lambda,
    // not from the lambda argument.
    if (vc->s.fd_state != 0) {
        if (vc->fd_x != nullptr) std::memcpy(vc->fd_x, x, static_cast<size_t>(vc->num_vars) * sizeof(double));
        if (vc->fd_lambda != nullptr && vc->lambda != nullptr)
            std::memcpy(vc->fd_lambda, vc->lambda, static_cast<size_t>(vc->num_cons) * sizeof(double));
    }
    VRMOD *model = vc->model;
    if (model != nullptr && model->fd_grad_needed != 0) {
        const int32_t before = vc->num_fc_evals;
        int32_t records = 0;
        for (int32_t r = 0; r < model->num_cb_records; ++r) {
            VRCB *cb = model->cb_records[r];
            // Records with other gradopt values were handled by callbackForGA; differencing them
            // here would add their derivatives twice.
            if (cb->gradopt != VRN_CB_GRADOPT_FORWARD && cb->gradopt != VRN_CB_GRADOPT_CENTRAL) continue;
            ++records;
            if (computeFinDiffGACallback(vc, cb, x, objGrad, jac, bestX, bestObj, bestC, userParams) == 0) return -1;
        }
        // One pass of differences over all records counts as one set of
        // function evaluations.
        if (records > 1) vc->num_fc_evals = before + (vc->num_fc_evals - before) / records;
    }
    // Runs after the differences because J^T r needs the complete Jacobian, including the entries
    // just added.
    if (vc->is_lsq)
        multiplyATv64(vc, 0, vc->rsd_num_vars, vc->num_rsds, vc->rsd_jac_nnz, jac, vc->rsd_jac_index_rsds,
                      vc->rsd_jac_index_vars, c, objGrad);
    return 0;
}

// Serves full Hessians and products through one path: prepare multipliers and output, call the
// routines, add the quadratic part, then undo the feasibility scaling. For hessopt values other
// than 1, 5 and 7 it returns success without touching the output.
int callbackForH(VR_context *vc, int type, const double *x, const double *lambda, double * /*obj*/,
                 double * /*c*/, double * /*objGrad*/, double * /*jac*/, double *hess, double *hessVec,
                 void *userParams)
{
    const int32_t hessopt = vc->hessopt_used;
    if (hessopt == 7) return gaussNewtonHessian(vc, hess);
    if (hessopt != 1 && hessopt != 5) return 1;
    double sigma = (type == EVALH_NO_F || type == EVALHV_NO_F) ? 0.0 : 1.0;
    const bool product = type == EVALHV || type == EVALHV_NO_F;

    // A feasibility subproblem scales its multipliers in a copy of its own:
    // the caller's array is only read.
    const EvalWrapperType *w = feasWrapper(vc, userParams);
    const FeasHess mode = feasHessMode(vc, w, lambda, sigma);
    // One kept array (the call runs in every iteration): the scaled
    // multipliers [num_cons] when the subproblem needs them, then the
    // product's vector [num_vars].
    const int32_t mcons = vc->num_cons;
    // The scaled multipliers come first and the vector follows. With 3 constraints and 5 variables
    // a scaled product needs 8 entries and vec starts at 3; unscaled, it needs 5 and vec starts at
    // 0.
    const int64_t lenScaled = mode == FeasHess::Scaled ? mcons : 0;
    const int32_t n = vc->num_vars;
    VrnCallWork<double> work(vc, &vc->eval_h_work, &vc->eval_h_work_len, lenScaled + (product ? n : 0));
    double *scaled = work.at(0);
    const double *lam = lambda;
    if (mode == FeasHess::Scaled) {
        for (int32_t i = 0; i < mcons; ++i) scaled[i] = lambda[i];
        // Raises the parent's rows only. With multiplier 2, constraint curvature 3 and objective
        // curvature 4, the routines yield 4 + 6e20, and dividing by 1e20 leaves 6 with the
        // objective's share lost in rounding.
        for (int32_t i = 0; i < w->parent_num_cons && i < mcons; ++i) scaled[i] *= kFeasHessScale;
        lam = scaled;
    }

    // The output is prepared by the kind of request: a product takes its
    // vector from hessVec, which then receives H v; a full Hessian starts
    // from zero.
    double *vec = work.at(lenScaled);
    if (product) {
        // hessVec is both input and output, so the vector must be saved before the array is
        // cleared to collect the product.
        std::memcpy(vec, hessVec, static_cast<size_t>(n) * sizeof(double));
        std::memset(hessVec, 0, static_cast<size_t>(n) * sizeof(double));
    } else if (vc->hess_nnz > 0) {
        std::memset(hess, 0, static_cast<size_t>(vc->hess_nnz) * sizeof(double));
    }

    VRMOD *model = vc->model;
    int rc = 0;
    if (model != nullptr && model->num_cb_records > 0) {
        if (vc->opt.debug == VR_DEBUG_EXECUTION) vrn_printf(vc, "%s", hessRequestText(type));
        startTimer(vc->timers, VRN_WT_EVAL_H);
        const RoutineOwner owner = routineOwner(vc);
        rc =
            runUserEval(vc, [&] { return VRCBevalH(owner.vc, owner.model, type, x, lam, &sigma, vec, hess, hessVec); });
        stopTimer(vc->timers, VRN_WT_EVAL_H);
        refreshEvalTime(vc);
        // Counted whatever rc says, so a failed call is included.
        if (type == EVALH || type == EVALH_NO_F)
            vc->num_h_evals += 1;
        else
            vc->num_hv_evals += 1;
    }
    if (rc == 0) {
        startTimer(vc->timers, VRN_WT_USER_CB);
        // Gets the same lam and sigma as the routines and runs before the scaling is undone, so
        // that its terms are lowered along with theirs.
        if (model != nullptr && model->quad != nullptr)
            VRQUADevalH(model->quad, type, x, lam, &sigma, vec, hess, hessVec);
        if (mode != FeasHess::None) {
            double *out = product ? hessVec : hess;
            // A product mixes contributions in every component, so all the subproblem's variables
            // are rescaled. In a full Hessian only the parent's leading nonzeros are, and entries
            // behind them keep their values.
            const int64_t len = product ? w->sub_num_vars : w->parent_hess_nnz;
            for (int64_t k = 0; k < len; ++k) out[k] = mode == FeasHess::Scaled ? out[k] / kFeasHessScale : 0.0;
        }
        stopTimer(vc->timers, VRN_WT_USER_CB);
    }
    if (rc < 0) {
        vrn_printf(vc, "ERROR: User routine for hess_callback returned %d.\n", rc);
        vrn_printf(vc, "       Could not evaluate second derivatives at the current point.\n");
        vrn_printf(vc, "       No further progress can be made.\n");
        markFailed(vc, failCode(rc));
        return 0;
    }
    return 1;
}

// The routine and its user data come from vc, but the routine is handed inst, which may be another
// instance. The call does not go through runUserEval, so it neither takes the evals lock nor
// changes a counter.
int callbackForNewPoint(VR_context *vc, VR_context *inst, const double *x, const double *lambda)
{
    if (vc->newpt_callback == nullptr) return 1;
    if (vc->opt.debug == VR_DEBUG_EXECUTION)
        vrn_printf(vc, "--- Debug: calling back, requesting user NEWPOINT routine\n");
    int rc = 0;
    try {
        rc = vc->newpt_callback(inst, x, lambda, vc->newpt_user_data);
    } catch (...) {
        // An exception is treated like a routine that returned the callback error, so it takes the
        // error branch below and does not leave this function.
        rc = VR_RC_CALLBACK_ERR;
    }
    if (rc >= 0) return 1;
    vc->s.eval_state = VRN_STATE_DONE;
    // A requested stop is printed only in problem debugging, while other negative codes always
    // print an error; both end the solve.
    if (rc == VR_RC_USER_TERMINATION) {
        if (vc->opt.debug == VR_DEBUG_PROBLEM)
            vrn_printf(vc, "\nEXIT: User routine for newptCallback returned %d.\n", rc);
        vc->s.return_code = VR_RC_USER_TERMINATION;
        return 0;
    }
    vrn_printf(vc, "ERROR: User routine for newptCallback returned %d.\n", rc);
    vrn_printf(vc, "       User's newpoint operation failed.\n");
    vc->s.return_code = VR_RC_CALLBACK_ERR;
    return 0;
}

void setxpv(VR_context *vc, int n, const double *x, const double *v, double *xpv, double *t)
{
    // The step grows with the size of x and stays at 1e-7 for x = 0: x = (3, 4) has norm 5 and
    // gives 6e-7. v is not normalised, so the actual displacement also scales with its length.
    const double step = (1.0 + cdnrm2(vc, n, x, 1)) * 1e-7;
    *t = step;
    for (int i = 0; i < n; ++i) xpv[i] = x[i] + step * v[i];
}
