// The evaluation callbacks: values, gradients and Hessians of the model's
// nonlinear parts through the host's model object, written in the order of
// the patterns the transfer registered (objective first, then the
// nonlinear rows in increasing order, each row's nonlinear entries in the
// host's order). Evaluations never run concurrently: the transfer switches
// that off, so the link's scratch arrays and timers need no lock.
#include <algorithm>
#include <cstdint>

#include "link/errors.h"
#include "loaders/tmd.h"
#include "loaders/tnv.h"

namespace {

constexpr int kServedNot = -1;

// Answers the callback's code for a model-object call and its error count.
// The count is taken by reference: it is read here, after the call in the
// same argument list has written it (the order in which arguments are
// evaluated is not fixed).
int outcome(int rc, const int &errors)
{
    if (rc != 0) return VR_RC_CALLBACK_ERR;
    return errors != 0 ? VR_RC_EVAL_ERR : 0;
}

double clockOf(const vrlLink *link) { return tnvTimeDiffStart(link->environment); }

// Copies the values of the nonlinear entries (flag 2) of the sparse row
// held in the link's scratch arrays into out[0 .. room), from the host's
// dense gradient. False when there are more such entries than room.
bool copyNonlinear(const vrlLink *link, int count, std::int64_t room, double *out)
{
    std::int64_t k = 0;
    for (int e = 0; e < count; ++e) {
        if (link->scratchFlags[e] != 2) continue;
        if (k >= room) return false;
        out[k++] = link->scratchValues[link->scratchIndex[e]];
    }
    return true;
}

}  // namespace

int vrlModelEvalFun(VR_context *, VRCB *, const EvalRequest *request, const EvalResult *result, void *user)
{
    auto *link = static_cast<vrlLink *>(user);
    void *model = link->model;
    if (request->type != EVALFC) {
        printWarning(link->environment, "Invalid Vorano function callback request: %d", request->type);
        return kServedNot;
    }
    const int m = tmdM(model);
    const double t0 = clockOf(link);
    tmdEvalNewPoint(model, request->x);
    int errors = 0;
    if (link->hasObjective && tmdGetObjOrder(model) == 3) {
        if (const int rc = outcome(tmdEvalFuncNLObj(model, request->x, result->obj, &errors), errors)) return rc;
    }
    int k = 0;
    for (int i = 0; i < m; ++i) {
        if (tmdGetEquOrderOne(model, i) != 3) continue;
        if (const int rc = outcome(tmdEvalFuncNL(model, i, request->x, &result->c[k], &errors), errors)) return rc;
        ++k;
    }
    link->funcEvalTime += clockOf(link) - t0;
    return 0;
}

int vrlModelEvalGrad(VR_context *, VRCB *, const EvalRequest *request, const EvalResult *result, void *user)
{
    auto *link = static_cast<vrlLink *>(user);
    void *model = link->model;
    if (request->type != EVALGA) {
        printWarning(link->environment, "Invalid Vorano gradient callback request: %d", request->type);
        return kServedNot;
    }
    const int m = tmdM(model);
    const int nObj = tmdObjNLNZEx(model);
    const std::int64_t nJac = tmdGNLNZ64(model);
    const double t0 = clockOf(link);
    // The solver's arrays are as long as the patterns registered at set-up;
    // counts the host now reports beyond them would be written past them.
    const bool evalObj = link->hasObjective && tmdGetObjOrder(model) == 3;
    if ((evalObj && nObj > link->objGradCount) || nJac > link->jacobianCount) return VR_RC_CALLBACK_ERR;
    if (result->objGrad) std::fill(result->objGrad, result->objGrad + link->objGradCount, 0.0);
    if (result->jac) std::fill(result->jac, result->jac + link->jacobianCount, 0.0);
    tmdEvalNewPoint(model, request->x);

    int count = 0, quadratic = 0, nonlinear = 0, errors = 0;
    double value = 0.0, directional = 0.0;
    if (evalObj) {
        if (tmdGetObjSparseEx(model, link->scratchIndex, nullptr, link->scratchFlags, &count, &quadratic,
                              &nonlinear) != 0)
            return VR_RC_CALLBACK_ERR;
        if (const int rc = outcome(
                tmdEvalGradNLObj(model, request->x, &value, link->scratchValues, &directional, &errors), errors))
            return rc;
        // Never past the objective-gradient list the transfer registered.
        if (!result->objGrad || !copyNonlinear(link, count, nObj, result->objGrad)) return VR_RC_CALLBACK_ERR;
    }
    std::int64_t pos = 0;
    for (int i = 0; i < m; ++i) {
        if (tmdGetEquOrderOne(model, i) != 3) continue;
        if (tmdGetRowSparseEx(model, i, link->scratchIndex, nullptr, link->scratchFlags, &count, &quadratic,
                              &nonlinear) != 0)
            return VR_RC_CALLBACK_ERR;
        if (const int rc = outcome(
                tmdEvalGradNL(model, i, request->x, &value, link->scratchValues, &directional, &errors), errors))
            return rc;
        // Neither the row nor the running total may pass what the host
        // reported: the solver's Jacobian array is sized by it.
        if (nonlinear < 0 || pos + nonlinear > nJac || !result->jac ||
            !copyNonlinear(link, count, nonlinear, result->jac + pos))
            return VR_RC_CALLBACK_ERR;
        pos += nonlinear;
    }
    link->gradEvalTime += clockOf(link) - t0;
    return 0;
}

int vrlModelEvalHess(VR_context *, VRCB *, const EvalRequest *request, const EvalResult *result, void *user)
{
    auto *link = static_cast<vrlLink *>(user);
    void *model = link->model;
    const double t0 = clockOf(link);
    tmdEvalNewPoint(model, request->x);
    const int type = request->type;
    const double w = (type == EVALH || type == EVALHV) && request->sigma ? *request->sigma : 0.0;
    int errors = 0;
    if (type == EVALH || type == EVALH_NO_F) {
        if (const int rc =
                outcome(tmdHessLagValue(model, request->x, request->lambda, result->hess, w, -1.0, &errors), errors))
            return rc;
        link->hessEvalTime += clockOf(link) - t0;
        return 0;
    }
    if (type == EVALHV || type == EVALHV_NO_F) {
        if (const int rc = outcome(tmdHessLagVec(model, request->x, request->lambda, request->vec, result->hessVec, w,
                                                 -1.0, &errors),
                                   errors))
            return rc;
        link->hessVecTime += clockOf(link) - t0;
        return 0;
    }
    printWarning(link->environment, "Invalid Vorano hessian callback request: %d", type);
    return kServedNot;
}
