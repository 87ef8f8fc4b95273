// The first-derivative check of the older interface: through the registered
// routines in one call, or by reverse communication, where the caller
// evaluates at the points the checker asks for and calls again.
//
// Reverse communication, forward differences on n variables: the results
// are 1 (functions at x), 2 (gradients at x), then 1 for each of the n
// perturbed points, then 0. Central differences ask for the gradients
// first, then for two function values per variable.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/guard.h"
#include "core/instance.h"
#include "core/output.h"
#include "solve/derivcheck.h"
#include "solve/derivcheck_internal.h"
#include "eval/eval.h"

using namespace vrndc;

namespace {

// The state says what was last asked for, and its meaning depends on the method. Forward goes from
// functions (1) to gradients (2) and then stays in 3, once per variable. Central asks for
// gradients in 1, then alternates between 2 (value at x + h) and 3 (value at x - h). With n = 2
// the results are 1, 2, 1, 1, 0 for forward and 2, 1, 1, 1, 1, 0 for central.
enum DcState : int32_t {
    kIdle = 0,
    kFirstRequested = 1,
    kSecondRequested = 2,
    kPerturbedRequested = 3,
};

// What the caller is asked for.
constexpr int kDone = 0;
constexpr int kEvalFunctions = 1;
constexpr int kEvalGradients = 2;

// The arguments of one call, bundled for firstCall and nextStep. Nothing here is kept between
// calls, so the caller must pass the same method, thresholds and x throughout a check.
struct Args {
    double *x;
    int method;
    double absThreshold;
    double relThreshold;
    // Looked at from the second call on; nonzero says the caller's evaluation failed and ends the
    // check.
    int evalStatus;
    const double *obj;
    const double *c;
    const double *objGrad;
    const double *jac;
    void *userParams;
};

// Each end of a check after its arrays are allocated goes through here. Returning to idle is what
// lets the next call begin a new check.
int finish(VR_context *vc, int rc)
{
    vrnDerivCheckArraysFree(vc);
    vc->dc_state = kIdle;
    return rc;
}

double stepFor(double xj, double base) { return base * std::max(1.0, std::fabs(xj)); }

// Starts the difference for variable j: x_j moves by the forward step, or
// by the positive central step.
int perturb(VR_context *vc, const Args &a, int32_t j)
{
    // Index and original value are kept in the instance because control returns to the caller
    // before the comparison can be made.
    vc->dc_index = j;
    vc->dc_xsave = a.x[j];
    if (a.method == kForward) {
        const double h = stepFor(a.x[j], kForwardStep);
        a.x[j] += h;
        vc->dc_step = h;
        vc->dc_state = kPerturbedRequested;
    } else {
        a.x[j] += stepFor(a.x[j], kCentralStep);
        // dc_step is not set here; nextStep sets it once the second point is known.
        vc->dc_state = kSecondRequested;
    }
    return kEvalFunctions;
}

bool copyIn(double *dst, const double *src, int64_t count)
{
    // With nothing to copy a null source is accepted, so a model without constraints may pass null
    // for c and jac.
    if (count <= 0) return true;
    if (src == nullptr) return false;
    std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(double));
    return true;
}

int firstCall(VR_context *vc, const Args &a)
{
    // The argument errors return without finish: nothing has been allocated yet and the state is
    // still idle.
    if (a.x == nullptr) {
        vrn_printf(vc, "ERROR: VRN_check_first_ders given a NULL pointer for x.\n");
        return VR_RC_ILLEGAL_CALL;
    }
    if (a.method != kForward && a.method != kCentral) {
        vrn_printf(vc, "ERROR: Bad value %d for 'finiteDiffMethod' in VRN_check_first_ders.\n", a.method);
        return VR_RC_ILLEGAL_CALL;
    }
    char release[16] = {0};
    VRN_get_release(14, release);
    vrn_printf(vc, "\n");
    vrn_printf(vc, "-----------------------------------------------------\n");
    vrn_printf(vc, "                 %s\n", release);
    if (a.method == kForward)
        vrn_printf(vc, "Check 1st Derivatives with Forward Finite Differences\n");
    else
        vrn_printf(vc, "Check 1st Derivatives with Central Finite Differences\n");
    vrn_printf(vc, "    Print absolute differences > %12.4e\n", a.absThreshold);
    vrn_printf(vc, "      and relative differences > %12.4e\n", a.relThreshold);
    vrn_printf(vc, "-----------------------------------------------------\n\n");
    vrn_malloc_double(vc, &vc->dc_cons, std::max<int32_t>(vc->num_cons, 1));
    vrn_malloc_double(vc, &vc->dc_objgrad, std::max<int32_t>(vc->num_vars, 1));
    vrn_malloc_double(vc, &vc->dc_jac, std::max<int64_t>(vc->jac_nnz, 1));

    // With a complete pair the whole check runs in this one call and the caller is asked for
    // nothing. Disagreements are only printed: a positive result becomes kDone, and only negative
    // failure codes are passed on.
    const bool pair = (vc->old_func_cb1 != nullptr && vc->old_grad_cb1 != nullptr) ||
                      (vc->old_func_cb2 != nullptr && vc->old_grad_cb2 != nullptr);
    const bool some = vc->old_func_cb1 != nullptr || vc->old_grad_cb1 != nullptr || vc->old_func_cb2 != nullptr ||
                      vc->old_grad_cb2 != nullptr;
    if (pair) {
        double maxRelGrad = 0.0, maxRelJac = 0.0;
        const int rc = checkDer1ByCallback(vc, a.x, a.method, 1, &maxRelGrad, &maxRelJac, a.absThreshold,
                                           a.relThreshold, a.userParams);
        return finish(vc, rc < 0 ? rc : kDone);
    }
    // Some routines are set but no pair is complete, for example a function routine without its
    // gradient.
    if (some) {
        vrn_printf(vc, "ERROR: VRN_check_first_ders cannot run with partial callbacks.\n");
        vrn_printf(vc, "       Must set both func_callback and grad_callback, or neither.\n");
        return finish(vc, VR_RC_CALLBACK_ERR);
    }
    vc->dc_state = kFirstRequested;
    return a.method == kCentral ? kEvalGradients : kEvalFunctions;
}

// One step of the reverse communication after the first call.
int nextStep(VR_context *vc, const Args &a)
{
    if (a.evalStatus != 0) return finish(vc, VR_RC_EVAL_ERR);
    const int32_t n = vc->num_vars, m = vc->num_cons;
    if (a.x == nullptr) return finish(vc, VR_RC_NULL_POINTER);
    const bool forward = a.method == kForward;
    // Keeps the values the next difference starts from: f(x) for forward, used for all variables,
    // and f(x + h) of the current variable for central.
    auto storeFunctions = [&] {
        if (a.obj == nullptr || !copyIn(vc->dc_cons, a.c, m)) return false;
        vc->dc_obj = *a.obj;
        return true;
    };
    auto storeGradients = [&] {
        return copyIn(vc->dc_objgrad, a.objGrad, n) && copyIn(vc->dc_jac, a.jac, vc->jac_nnz);
    };
    switch (vc->dc_state) {
    case kFirstRequested:
        if (forward) {
            if (!storeFunctions()) return finish(vc, VR_RC_NULL_POINTER);
            vc->dc_state = kSecondRequested;
            return kEvalGradients;
        }
        if (!storeGradients()) return finish(vc, VR_RC_NULL_POINTER);
        // Without variables there is nothing to perturb, so the check ends before dc_index could
        // refer to x[0].
        if (n == 0) return finish(vc, kDone);
        return perturb(vc, a, 0);
    case kSecondRequested:
        if (forward) {
            if (!storeGradients()) return finish(vc, VR_RC_NULL_POINTER);
            if (n == 0) return finish(vc, kDone);
            return perturb(vc, a, 0);
        } else {
            if (!storeFunctions()) return finish(vc, VR_RC_NULL_POINTER);
            // The step is computed from the saved value, not from the x already moved, so that
            // both points lie the same distance h from the original and -2h is their exact
            // spacing.
            const double h = stepFor(vc->dc_xsave, kCentralStep);
            a.x[vc->dc_index] = vc->dc_xsave - h;
            vc->dc_step = -2.0 * h;
            vc->dc_state = kPerturbedRequested;
            return kEvalFunctions;
        }
    default: {
        // Tested before use because computeAndCompareDer1 reads c directly; null is accepted for c
        // only when there are no constraints.
        if (a.obj == nullptr || (m > 0 && a.c == nullptr)) return finish(vc, VR_RC_NULL_POINTER);
        const int32_t j = vc->dc_index;
        double maxRelGrad = 0.0, maxRelJac = 0.0;
        // The return value is not used, since this interface reports disagreements by printing
        // alone. The two maxima are local and are dropped as well.
        computeAndCompareDer1(vc, j, 1, vc->dc_objgrad, vc->dc_cons, a.c, a.absThreshold, a.relThreshold,
                              vc->dc_step, vc->dc_obj, *a.obj, vc->dc_jac, &maxRelGrad, &maxRelJac);
        // Must come before the next perturb, so that only one variable at a time differs from the
        // caller's point.
        a.x[j] = vc->dc_xsave;
        if (j + 1 < n) return perturb(vc, a, j + 1);
        return finish(vc, kDone);
    }
    }
}

}  // namespace

int VRN_check_first_ders(VR_context *vc, double *x, int finiteDiffMethod, double absThreshold, double relThreshold,
                         int evalStatus, const double *obj, const double *c, const double *objGrad, const double *jac,
                         void *userParams)
{
    if (vrn_magic_check(vc, 0, "VRN_check_first_ders")) return VR_RC_BAD_VRPTR;
    if (vc->api_error != 0 || vc->problem_inited == 0) return VR_RC_ILLEGAL_CALL;
    // This test and the ones before it leave dc_state alone, so a refused call does not end a
    // check in progress.
    if (vc->solve_called != 0) {
        vrn_printf(vc, "WARNING: Cannot call VRN_check_first_ders while solving.\n");
        return VR_RC_ILLEGAL_CALL;
    }
    const Args a{x, finiteDiffMethod, absThreshold, relThreshold, evalStatus, obj, c, objGrad, jac, userParams};
    return vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        // A failure that unwinds (out of memory, a failed evaluation that
        // ends the call) ends the check as well.
        try {
            // The idle state alone tells a first call from a continuation, whatever the arguments
            // are.
            return vc->dc_state == kIdle ? firstCall(vc, a) : nextStep(vc, a);
        } catch (...) {
            // Frees whichever work arrays exist and resets the state, then the failure travels on
            // to vrnRunTrapped. Otherwise the next call would continue a check that was cut off
            // midway.
            finish(vc, 0);
            throw;
        }
    });
}
