// Shared pieces of the evaluation wrappers (eval/eval_internal.h).
#include "eval/eval_internal.h"

#include <chrono>
#include <new>

#include "core/alloc.h"
#include "core/output.h"
#include "eval/eval.h"
#include "model/callback_store.h"
#include "model/model.h"

namespace vrneval {

// Runs user routines under a lock where needed, keeps the evaluation counters and times, and turns
// result codes into solver state. Whether to lock is decided by the top instance, so a child with
// one thread is serialised too when its top runs several. For a transformed-model child,
// modelWrapper finds the link record, and routineOwner and recordOf use it to redirect calls to
// the parent's routines and records.
bool serialiseEvals(const VR_context *vc)
{
    if (vc->opt.concurrent_evals != VR_CONCURRENT_EVALS_NO) return false;
    const VR_context *top = vc->root_context != nullptr ? vc->root_context : vc;
    return top->num_threads > 1 || top->is_mip != 0;
}

// Without serialisation, exceptions of body pass through unchanged; with it they arrive as
// VrnUnwind. The named critical section is not reentrant, so a serialised body must not come back
// here on the same thread.
int runUserEval(VR_context *vc, int (*body)(void *), void *arg)
{
    if (!serialiseEvals(vc)) return body(arg);
    // Nothing may leave a critical section by an exception: the section's
    // lock would stay held. The unwind is caught inside and raised again
    // once the section is left.
    int rc = 0;
    int unwound = 0;
#pragma omp critical(evals)
    {
        try {
            rc = body(arg);
        } catch (const VrnUnwind &u) {
            unwound = u.code;
        } catch (const std::bad_alloc &) {
            unwound = VR_RC_OUT_OF_MEMORY;
        } catch (...) {
            unwound = VR_RC_INTERNAL_ERROR;
        }
    }
    if (unwound != 0) throw VrnUnwind{unwound};
    return rc;
}

double wallSeconds()
{
    using clock = std::chrono::steady_clock;
    // The steady clock has an arbitrary origin, so only differences of two readings mean anything.
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

void refreshEvalTime(VR_context *vc)
{
    float *w = vc->timers->wall_sum;
    // Recomputed from its three parts instead of accumulated, so repeated calls do no harm.
    w[VRN_WT_EVAL_ALL] = w[VRN_WT_EVAL_FC] + w[VRN_WT_EVAL_GA] + w[VRN_WT_EVAL_H];
}

void countEval(VR_context *vc, int slot, double seconds, int32_t fc, int32_t fcCalls, int32_t ga)
{
#pragma omp critical(counts_and_timer)
    {
        // A negative slot updates the counters without charging time.
        if (slot >= 0) vc->timers->wall_sum[slot] += static_cast<float>(seconds);
        refreshEvalTime(vc);
        vc->num_fc_evals += fc;
        vc->num_fc_calls += fcCalls;
        vc->num_ga_evals += ga;
    }
}

const EvalWrapperType *feasWrapper(const VR_context *vc, void *userParams)
{
    if (vc->is_subproblem == 0 || userParams == nullptr) return nullptr;
    // userParams is untyped; only these two kinds carry an EvalWrapperType, so the test has to
    // precede the cast.
    if (vc->subproblem_type != VRN_SUB_FEASPUMP && vc->subproblem_type != VRN_SUB_FIXED_INT) return nullptr;
    return static_cast<const EvalWrapperType *>(userParams);
}

RoutineOwner routineOwner(VR_context *vc)
{
    if (const ModelWrapperType *w = modelWrapper(vc)) return {w->parent_vc, w->parent_vc->model};
    return {vc, vc->model};
}

VRCB *recordOf(VR_context *vc, VRCB *cb)
{
    const ModelWrapperType *w = modelWrapper(vc);
    if (w == nullptr || cb == nullptr) return cb;
    const VRMOD *pm = w->parent_vc->model;
    // Parent and child records correspond by listIndex; one outside the parent's list is returned
    // as it is.
    return cb->listIndex >= 0 && cb->listIndex < pm->num_cb_records ? pm->cb_records[cb->listIndex] : cb;
}

bool evalLimitApplies(const VR_context *vc)
{
    // Tested first, so a run started by one of these drivers obeys the limit even if it is itself
    // a mixed-integer solve.
    if (vc->sub_multialg || vc->sub_tuner || vc->sub_multistart || vc->sub_ms_mip) return true;
    // These drivers count the evaluations of their runs themselves.
    if (vc->is_mip && vc->opt.mip_method != VR_MIP_METHOD_MISQP) return false;
    if (vc->opt.algorithm == VR_ALG_MULTI || vc->opt.ms_enable != VR_MULTISTART_NO || vc->opt.tuner != VR_TUNER_OFF)
        return false;
    return true;
}

int evalLimitCode(const VR_context *vc)
{
    // A maxfevals of 0 or less means no limit; with 100, the code appears once the count reaches
    // 100, not at 99.
    if (!evalLimitApplies(vc) || vc->opt.maxfevals <= 0 || vc->num_fc_evals < vc->opt.maxfevals) return 0;
    return vc->s.obj_term_active ? VR_RC_FEVAL_LIMIT_FEAS : VR_RC_FEVAL_LIMIT_INFEAS;
}

int mapFCResult(VR_context *vc, int rc, const char *label)
{
    if (rc >= 0) return 0;
    // An evaluation error leaves eval_state and return_code alone, so the solve can go on from
    // another point.
    if (rc == VR_RC_EVAL_ERR) {
        if (vc->opt.debug == VR_DEBUG_PROBLEM)
            vrn_printf(vc, "WARNING: Evaluation error occurred in user routine for %s.\n", label);
        vc->s.eval_error = 0;
        return rc;
    }
    if (rc == VR_RC_USER_TERMINATION) {
        vc->s.eval_state = VRN_STATE_DONE;
        vc->s.return_code = rc;
        return rc;
    }
    if (rc == VR_RC_FEVAL_LIMIT_FEAS || rc == VR_RC_FEVAL_LIMIT_INFEAS) {
        vc->s.return_code = rc;
        return rc;
    }
    vrn_printf(vc, "ERROR: User routine for %s returned %d.\n", label, rc);
    vrn_printf(vc, "       Could not evaluate objective or constraints at the current point.\n");
    vc->s.eval_state = VRN_STATE_DONE;
    // The caller still gets the raw rc, while return_code holds the general callback error.
    vc->s.return_code = VR_RC_CALLBACK_ERR;
    return rc;
}

}  // namespace vrneval

const ModelWrapperType *modelWrapper(const VR_context *vc)
{
    if (vc->subproblem_type != VRN_SUB_MODEL || vc->user_params == nullptr) return nullptr;
    const auto *w = static_cast<const ModelWrapperType *>(vc->user_params);
    // Only the driver's own record names the child it belongs to.
    if (w->child_vc != vc || w->parent_vc == nullptr || w->parent_vc->model == nullptr) return nullptr;
    // A non-null result guarantees a parent with a model, which routineOwner and recordOf
    // dereference unchecked.
    return w;
}
