// The derivative check run before a solve: which routines can be checked,
// the check's point and multipliers, the header and summary it prints, and
// the outcome the solve entry ends with.
#include <cstring>

#include "model/callback_store.h"
#include "model/model.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "core/util_work.h"
#include "solve/derivcheck.h"
#include "solve/derivcheck_internal.h"
#include "eval/eval.h"

using namespace vrndc;

namespace {

const char *const kSeparator = "-------------------------------------------------------------------------\n";

// One record with a gradient or a residual-Jacobian routine is enough for true. A missing model
// and an empty record list both give false, and checkDerivsByCallback then returns 0 before it
// prints its header.
bool hasGradientRoutine(const VR_context *vc)
{
    const VRMOD *model = vc->model;
    if (model == nullptr) return false;
    for (int32_t r = 0; r < model->num_cb_records; ++r) {
        const VRCB *cb = model->cb_records[r];
        if (cb->gradCallback != nullptr || cb->rsdJacCallback != nullptr) return true;
    }
    return false;
}

void printHeader(VR_context *vc, const double *x0, int type, double relTol)
{
    vrn_printf(vc, "%s", kSeparator);
    vrn_printf(vc, "Vorano Derivative Check Information\n\n");
    // Any type other than kCentral is described as forward, the same split that
    // checkDer1ByCallback makes when it picks its difference formula.
    const char *method = type == kCentral ? "central" : "forward";
    switch (vc->opt.derivcheck) {
    case VR_DERIVCHECK_FIRST:
        vrn_printf(vc, "Checking 1st derivatives with %s finite differences.\n", method);
        break;
    case VR_DERIVCHECK_SECOND:
        vrn_printf(vc, "Checking 2nd derivatives (Hessian) with %s finite differences.\n", method);
        break;
    default:
        vrn_printf(vc, "Checking all derivatives with %s finite differences.\n", method);
        break;
    }
    if (x0 != nullptr)
        vrn_printf(vc, "Derivative check performed at user-supplied initial 'x' point.\n");
    else
        vrn_printf(vc, "Derivative check performed at randomly generated 'x' point.\n");
    if (vc->opt.derivcheck == VR_DERIVCHECK_SECOND || vc->opt.derivcheck == VR_DERIVCHECK_ALL) {
        if (vc->no_init_lambda)
            vrn_printf(vc, "Derivative check performed at randomly generated 'lambda'.\n");
        else
            vrn_printf(vc, "Derivative check performed at user-supplied initial 'lambda'.\n");
    }
    // An option value of exactly 0 stands for the default step size; any other value is echoed so
    // the log shows which step was asked for.
    if (vc->opt.findiff_relstepsize != 0.0)
        vrn_printf(vc, "Using findiff_relstepsize = %e.\n", vc->opt.findiff_relstepsize);
    else
        vrn_printf(vc, "Using default finite-difference stepsize.\n");
    vrn_printf(vc, "Printing relative differences > %12.4e.\n", relTol);
}

// The instance's work arrays of one check, released on every way out.
struct CheckArrays {
    // m and nnz are the sizes the caller selected: residual counts for a least-squares model,
    // constraint counts otherwise. Each request is at least one element, so a model without
    // constraints or Jacobian entries never asks for a zero-length array.
    CheckArrays(VR_context *vc, int32_t m, int64_t nnz) : vc(vc)
    {
        vrn_malloc_double(vc, &vc->dc_cons, std::max<int64_t>(m, 1));
        vrn_malloc_double(vc, &vc->dc_objgrad, std::max<int32_t>(vc->num_vars, 1));
        vrn_malloc_double(vc, &vc->dc_jac, std::max<int64_t>(nnz, 1));
    }
    ~CheckArrays() { vrnDerivCheckArraysFree(vc); }
    // The arrays belong to the instance, not to this object. A copy would release them in its own
    // destructor while the check still works with them.
    CheckArrays(const CheckArrays &) = delete;
    CheckArrays &operator=(const CheckArrays &) = delete;
    VR_context *vc;
};

// Whether a pair of the older interface has both its routines.
bool olderPairComplete(const VR_context *vc)
{
    // Both routines must come from the same pair. For example, old_func_cb1 together with
    // old_grad_cb2 does not count, because neither pair is then complete.
    return (vc->old_func_cb1 != nullptr && vc->old_grad_cb1 != nullptr) ||
           (vc->old_func_cb2 != nullptr && vc->old_grad_cb2 != nullptr) ||
           (vc->old_lsq_res_nvec_cb != nullptr && vc->old_lsq_jac_nvec_cb != nullptr) ||
           (vc->old_lsq_res_cb1 != nullptr && vc->old_lsq_jac_cb1 != nullptr) ||
           (vc->old_lsq_res_cb2 != nullptr && vc->old_lsq_jac_cb2 != nullptr);
}

bool olderFunctionSet(const VR_context *vc)
{
    // Only the wording of the warning in checkCanRun depends on this: with a function routine
    // present the gradient is what is lacking, otherwise the function routine itself is.
    return vc->old_func_cb1 != nullptr || vc->old_func_cb2 != nullptr || vc->old_lsq_res_nvec_cb != nullptr ||
           vc->old_lsq_res_cb1 != nullptr || vc->old_lsq_res_cb2 != nullptr;
}

// Whether the check can run; prints why not otherwise.
bool checkCanRun(VR_context *vc)
{
    // A complete older pair settles the question at once, so the gradopt settings of the callback
    // records are not looked at in that case.
    if (olderPairComplete(vc)) return true;
    const VRMOD *model = vc->model;
    if (model != nullptr && model->num_cb_records > 0) {
        bool differenced = false;
        for (int32_t r = 0; r < model->num_cb_records; ++r) {
            // One record with differenced gradients rules out the whole check. Its derivatives are
            // themselves finite differences, so comparing them with finite differences would say
            // nothing about a routine the user wrote.
            const int32_t g = model->cb_records[r]->gradopt;
            if (g == VRN_CB_GRADOPT_FORWARD || g == VRN_CB_GRADOPT_CENTRAL) differenced = true;
        }
        if (!differenced) return true;
        vrn_printf(vc, "WARNING: Vorano derivative checker currently only works when ALL derivatives\n");
        vrn_printf(vc, "         are user provided. Some derivatives are not user provided.\n");
        vrn_printf(vc, "         Skipping the derivative check.\n");
        return false;
    }
    // Reached when there is no model or it has no callback records, and no older pair is complete.
    vrn_printf(vc, "WARNING: Vorano derivative checker enabled, but no callback routine\n");
    if (olderFunctionSet(vc))
        vrn_printf(vc, "         was provided for gradient (first derivative) evaluations.\n");
    else
        vrn_printf(vc, "         was provided for function evaluations.\n");
    vrn_printf(vc, "         Skipping the derivative check.\n");
    return false;
}

}  // namespace

void vrnDerivCheckArraysFree(VR_context *vc)
{
    // checkDer1ByCallback takes a non-null dc_cons as an array it may write to, so these fields
    // must not keep a pointer to released memory.
    vrn_free_double(&vc->dc_cons);
    vrn_free_double(&vc->dc_objgrad);
    vrn_free_double(&vc->dc_jac);
}

void vrnDerivCheckRelease(VR_context *vc)
{
    vrnDerivCheckArraysFree(vc);
    // 0 is the idle state of the reverse-communication check, so the next call of
    // VRN_check_first_ders starts a new check instead of continuing with arrays that are gone.
    vc->dc_state = 0;
    vrn_free_double(&vc->findiff_relsteps);
    vrn_free_double(&vc->fd_err_bounds);
}

int checkDerivsByCallback(VR_context *vc, const double *x0, const double *lambda0, int type, void *userParams,
                          double absTol, double relTol)
{
    if (!hasGradientRoutine(vc)) return 0;
    // A least-squares model with residuals is checked with the residual sizes; the flag alone,
    // without residuals, leaves the ordinary constraint sizes in force.
    const bool lsq = vc->is_lsq != 0 && vc->num_rsds > 0;
    const int32_t n = lsq ? vc->rsd_num_vars : vc->num_vars;
    const int32_t m = lsq ? vc->num_rsds : vc->num_cons;
    const int64_t nnz = lsq ? vc->rsd_jac_nnz : vc->jac_nnz;
    const int32_t check = vc->opt.derivcheck;
    const bool first = check == VR_DERIVCHECK_FIRST || check == VR_DERIVCHECK_ALL;
    const bool second = check == VR_DERIVCHECK_SECOND || check == VR_DERIVCHECK_ALL;

    printHeader(vc, x0, type, relTol);
    // Must exist before checkDer1ByCallback runs, which uses dc_cons for its perturbed function
    // values. The destructor releases the arrays after the summary, whichever return is taken.
    CheckArrays arrays(vc, m, nnz);
    // Sized by num_vars and not by n, because checkPoint fills the full vector even when the
    // residuals use another variable count.
    VrnWork<double> x(vc, vc->num_vars);
    checkPoint(vc, vc->num_vars, x0, x.data());

    int result1 = 0;
    double maxRelGrad = 0.0, maxRelJac = 0.0, maxRelHess = 0.0;
    // With report 0 only relTol decides what is a disagreement; absTol is passed on but judge does
    // not apply it.
    if (first) result1 = checkDer1ByCallback(vc, x.data(), type, 0, &maxRelGrad, &maxRelJac, absTol, relTol, userParams);

    // A check stopped by a failed evaluation ends here: its failure code is
    // the result, and nothing after it may read as a pass.
    int result2 = 0;
    bool ranSecond = false;
    // A disagreement in the first derivatives (1) does not stop the second check; only a negative
    // failure code does.
    if (second && result1 >= 0) {
        const int32_t h = vc->hessopt_used;
        if (h == VR_HESSOPT_EXACT || h == VR_HESSOPT_PRODUCT) {
            // Random multipliers when none were given.
            const int32_t len = lsq ? n : n + m;
            const bool draw = vc->no_init_lambda != 0 || lambda0 == nullptr;
            VrnWork<double> random(vc, draw ? len : 0);
            int32_t state = 0;
            // The state starts at 0 in each run, so the same multipliers are drawn again. The
            // shift by 1 turns a draw of 0 into 1; a zero multiplier would take its constraint out
            // of the Lagrangian and hide errors in its second derivatives.
            for (int32_t i = 0; draw && i < len; ++i) random[i] = 1.0 + genRanNum(&state);
            const double *multipliers = draw ? random.data() : lambda0;
            result2 = checkDer2ByCallback(vc, x.data(), multipliers, type, &maxRelHess, userParams, relTol);
            ranSecond = true;
        } else {
            vrn_printf(vc, "\nWARNING: Hessian derivative check requires user-supplied Hessian option.\n");
            vrn_printf(vc, "         Skipping the Hessian derivative check.\n");
        }
    }

    // Maxima are printed only for a check that ran to its end, since a stopped one has covered
    // just part of the variables.
    if (first && result1 >= 0) {
        vrn_printf(vc, "\nMaximum relative difference in the objective gradient = %12.4e.\n", maxRelGrad);
        if (m > 0) vrn_printf(vc, "Maximum relative difference in the Jacobian           = %12.4e.\n", maxRelJac);
    }
    if (ranSecond && result2 >= 0) {
        if (check == VR_DERIVCHECK_SECOND) vrn_printf(vc, "\n");
        if (vc->hessopt_used == VR_HESSOPT_EXACT)
            vrn_printf(vc, "Maximum relative difference in the Hessian            = %12.4e.\n", maxRelHess);
        else
            vrn_printf(vc, "Maximum relative difference in the Hessian product    = %12.4e.\n", maxRelHess);
    }
    // When the first derivatives disagree and the second check then stops on a failure, this
    // branch still reports the disagreement, but the value returned below is the negative code. If
    // a check stopped and none disagreed, neither verdict is printed.
    if (result1 > 0 || result2 > 0) {
        vc->s.return_code = VR_RC_DERIV_CHECK_FAILED;
        vrn_printf(vc, "Derivative check failed.\n");
    } else if (result1 == 0 && result2 == 0) {
        vrn_printf(vc, "Derivative check passed.\n");
    }
    vrn_printf(vc, "%s", kSeparator);
    vrn_printf(vc, "\n");

    if (result1 < 0) return result1;
    if (result2 < 0) return result2;
    // The two results are combined as 1 for first and 2 for second derivatives: with both
    // disagreeing, result1 = 1 gives 1 + 2 = 3.
    return result2 > 0 ? result1 + 2 : result1;
}

int vrnSolveDerivCheck(VR_context *vc)
{
    int rc = 0;
    if (checkCanRun(vc)) {
        // A null point makes checkPoint draw a random one and makes the header say so.
        const double *x0 = vc->no_init_x ? nullptr : vc->app_x;
        rc = checkDerivsByCallback(vc, x0, vc->lambda, vc->opt.derivcheck_type, vc->user_params,
                                   kVrnDerivCheckAbsTol, vc->opt.derivcheck_tol);
    }
    int code = 0;
    // A negative failure code and a disagreement of 1, 2 or 3 end alike here: the detail is
    // dropped and the solve gets the one failure code.
    if (rc != 0) {
        vrn_printf(vc, "EXIT: Derivative check failed.\n");
        code = VR_RC_DERIV_CHECK_FAILED;
    } else if (vc->opt.derivcheck_terminate == VR_DERIVCHECK_STOPALWAYS) {
        vrn_printf(vc, "EXIT: Derivative check finished.\n");
        code = VR_RC_DERIV_CHECK_TERMINATE;
    }
    if (code != 0) {
        vc->s.return_code = code;
        vc->s.eval_state = VRN_STATE_DONE;
    }
    return code;
}
