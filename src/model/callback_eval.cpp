#include "model/callback_eval.h"

#include <omp.h>

#include <algorithm>
#include <optional>

#include "model/callback_store.h"
#include "model/model.h"
#include "core/output.h"
#include "core/util_work.h"
#include "vorano.h"

void VrnEvalFold::add(int rc)
{
    if (rc >= 0) return;
    if (rc == -504)
        stop = true;
    else if (rc == -502)
        evalError = true;
    else
        failure = true;
}

int VrnEvalFold::result() const
{
    if (stop) return -504;
    if (failure) return -500;
    if (evalError) return -502;
    return 0;
}

namespace {

// The result arrays of one user call, kept with the record (the evaluation
// of every iteration reuses them).
class CallArrays : public VrnCallWork<double> {
public:
    CallArrays(VR_context *vc, VRCB *cb, int64_t total) : VrnCallWork(vc, &cb->callWork, &cb->callWorkLen, total) {}
};

// The result array of one record call: the caller's own (cleared) when it
// passes one, as a thread of a parallel finite-difference pass does, else
// the record's kept array (CallArrays).
class RecordArrays {
public:
    RecordArrays(VR_context *vc, VRCB *cb, int64_t total, double *own) : p_(own)
    {
        if (p_ == nullptr) {
            kept_.emplace(vc, cb, total);
            p_ = kept_->at(0);
        } else {
            std::fill(p_, p_ + std::max<int64_t>(total, 1), 0.0);
        }
    }
    double *at(int64_t offset) { return p_ + offset; }

private:
    double *p_;
    std::optional<CallArrays> kept_;
};

// Calls a user routine so that nothing thrown in it unwinds through the
// solver: an escaping exception counts as a failure of the routine.
int callUser(VR_eval_callback *routine, VR_context *vc, VRCB *cb, const EvalRequest &request,
             const EvalResult &result) noexcept
{
    try {
        return routine(vc, cb, &request, &result, cb->userParams);
    } catch (...) {
        return -500;
    }
}

// A missing routine is reported and counts as a failure.
bool present(VR_context *vc, VR_eval_callback *routine, const char *label, VrnEvalFold &fold)
{
    if (routine != nullptr) return true;
    vrn_printf(vc, "ERROR: User routine for %s undefined.\n", label);
    fold.add(-500);
    return false;
}

EvalRequest makeRequest(int type, const double *x)
{
    EvalRequest request{};
    request.type = type;
    request.threadID = omp_get_thread_num();
    request.x = x;
    return request;
}

// The function values of one record (kind 1, or 12 when fcga is set).
void evalRecordFC(VR_context *vc, VRCB *cb, const double *x, bool fcga, double *objOut, double *cOut, double *objGradFC,
                  double *jacFC, VrnEvalFold &fold, double *own = nullptr)
{
    if (!present(vc, cb->funcCallback, "funcCallback", fold)) return;
    // The objective cell starts at 0 for every record, so a routine that
    // leaves it alone adds nothing.
    double obj = 0.0;
    // c [nC], then with fcga objGrad [nV] and jac [nnzJ], each at least one
    // entry long.
    const int64_t lenC = std::max<int64_t>(cb->nC, 1), lenG = std::max<int64_t>(cb->nV, 1);
    RecordArrays arrays(vc, cb, lenC + (fcga ? lenG + std::max<int64_t>(cb->nnzJ, 1) : 0), own);
    const double *c = arrays.at(0);
    EvalRequest request = makeRequest(fcga ? EVALFCGRAD : EVALFC, x);
    EvalResult result{};
    result.obj = &obj;
    result.c = arrays.at(0);
    if (!fcga) {
        fold.add(callUser(cb->funcCallback, vc, cb, request, result));
    } else {
        const double *objGrad = arrays.at(lenC), *jac = arrays.at(lenC + lenG);
        result.objGrad = arrays.at(lenC);
        result.jac = arrays.at(lenC + lenG);
        fold.add(callUser(cb->funcCallback, vc, cb, request, result));
        if (objGradFC != nullptr)
            for (int64_t i = 0; i < cb->nV; ++i) objGradFC[cb->objGradIndexVars[i]] += objGrad[i];
        if (jacFC != nullptr)
            for (int64_t i = 0; i < cb->nnzJ; ++i) jacFC[cb->jacValuePos[i]] += jac[i];
    }
    if (cb->evalObj && objOut != nullptr) *objOut += obj;
    if (cOut != nullptr)
        for (int32_t i = 0; i < cb->nC; ++i) cOut[cb->indexCons[i]] += c[i];
}

void evalRecordR(VR_context *vc, VRCB *cb, const double *x, double *rsdOut, VrnEvalFold &fold, double *own = nullptr)
{
    if (!present(vc, cb->rsdCallback, "rsdCallback", fold)) return;
    RecordArrays arrays(vc, cb, cb->nR, own);
    const double *rsd = arrays.at(0);
    const EvalRequest request = makeRequest(EVALRSD, x);
    EvalResult result{};
    result.rsd = arrays.at(0);
    fold.add(callUser(cb->rsdCallback, vc, cb, request, result));
    for (int32_t i = 0; i < cb->nR; ++i) rsdOut[cb->indexRsds[i]] += rsd[i];
}

}  // namespace

int VRCBevalFC(VR_context *vc, VRMOD *model, const double *x, double *objOut, double *cOut, double *objGradFC,
               double *jacFC)
{
    if (model == nullptr || model->num_cb_records == 0) return 0;
    VrnEvalFold fold;
    const bool fcgaOption = vc->opt.eval_fcga == VR_EVAL_FCGA_YES;
    for (int32_t r = 0; r < model->num_cb_records; ++r) {
        VRCB *cb = model->cb_records[r];
        const bool fcga = fcgaOption && vrnCbExactGradients(cb->gradopt);
        evalRecordFC(vc, cb, x, fcga, objOut, cOut, objGradFC, jacFC, fold);
    }
    return fold.result();
}

int VRCBevalFC_one(VR_context *vc, VRCB *cb, const double *x, double *objOut, double *cOut, double *work)
{
    VrnEvalFold fold;
    evalRecordFC(vc, cb, x, false, objOut, cOut, nullptr, nullptr, fold, work);
    return fold.result();
}

int VRCBevalGA(VR_context *vc, VRMOD *model, const double *x, double *objGradOut, double *jacOut)
{
    if (model == nullptr || model->num_cb_records == 0) return 0;
    VrnEvalFold fold;
    const EvalRequest request = makeRequest(EVALGA, x);
    for (int32_t r = 0; r < model->num_cb_records; ++r) {
        VRCB *cb = model->cb_records[r];
        if (!vrnCbExactGradients(cb->gradopt)) continue;
        if (!present(vc, cb->gradCallback, "gradCallback", fold)) continue;
        const int64_t lenG = std::max<int64_t>(cb->nV, 1);
        CallArrays arrays(vc, cb, lenG + std::max<int64_t>(cb->nnzJ, 1));
        const double *objGrad = arrays.at(0), *jac = arrays.at(lenG);
        EvalResult result{};
        result.objGrad = arrays.at(0);
        result.jac = arrays.at(lenG);
        fold.add(callUser(cb->gradCallback, vc, cb, request, result));
        if (objGradOut != nullptr)
            for (int64_t i = 0; i < cb->nV; ++i) objGradOut[cb->objGradIndexVars[i]] += objGrad[i];
        if (jacOut != nullptr)
            for (int64_t i = 0; i < cb->nnzJ; ++i) jacOut[cb->jacValuePos[i]] += jac[i];
    }
    return fold.result();
}

int VRCBevalH(VR_context *vc, VRMOD *model, int kind, const double *x, const double *lambda, const double *sigma,
              const double *vec, double *hessOut, double *hessVecOut)
{
    if (model == nullptr || model->num_cb_records == 0) return 0;
    const bool product = kind == EVALHV || kind == EVALHV_NO_F;
    if (!product && kind != EVALH && kind != EVALH_NO_F) return -500;
    VrnEvalFold fold;
    EvalRequest request = makeRequest(kind, x);
    request.lambda = lambda;
    request.sigma = sigma;
    if (product) request.vec = vec;
    const int64_t n = vc->num_vars;
    for (int32_t r = 0; r < model->num_cb_records; ++r) {
        VRCB *cb = model->cb_records[r];
        if (!present(vc, cb->hessCallback, "hess_callback", fold)) continue;
        CallArrays arrays(vc, cb, product ? n : cb->nnzH);
        const double *values = arrays.at(0);
        EvalResult result{};
        if (product)
            result.hessVec = arrays.at(0);
        else
            result.hess = arrays.at(0);
        fold.add(callUser(cb->hessCallback, vc, cb, request, result));
        if (product) {
            if (hessVecOut != nullptr)
                for (int64_t j = 0; j < n; ++j) hessVecOut[j] += values[j];
        } else if (hessOut != nullptr) {
            for (int64_t i = 0; i < cb->nnzH; ++i) hessOut[cb->hessPos[i]] += values[i];
        }
    }
    return fold.result();
}

int VRCBevalR(VR_context *vc, VRMOD *model, const double *x, double *rsdOut)
{
    if (model == nullptr || model->num_cb_records == 0) return 0;
    VrnEvalFold fold;
    for (int32_t r = 0; r < model->num_cb_records; ++r) evalRecordR(vc, model->cb_records[r], x, rsdOut, fold);
    return fold.result();
}

int64_t VRCBresultLength(const VRCB *cb) { return std::max<int64_t>({cb->nC, cb->nR, 1}); }

int VRCBevalR_one(VR_context *vc, VRCB *cb, const double *x, double *rsdOut, double *work)
{
    VrnEvalFold fold;
    evalRecordR(vc, cb, x, rsdOut, fold, work);
    return fold.result();
}

int VRCBevalRJ(VR_context *vc, VRMOD *model, const double *x, double *rsdJacOut)
{
    if (model == nullptr || model->num_cb_records == 0) return 0;
    VrnEvalFold fold;
    const EvalRequest request = makeRequest(EVALRSDJAC, x);
    for (int32_t r = 0; r < model->num_cb_records; ++r) {
        VRCB *cb = model->cb_records[r];
        if (!vrnCbExactGradients(cb->gradopt)) continue;
        if (!present(vc, cb->rsdJacCallback, "rsdJacCallback", fold)) continue;
        CallArrays arrays(vc, cb, cb->rsdJacNnz);
        const double *rsdJac = arrays.at(0);
        EvalResult result{};
        result.rsdJac = arrays.at(0);
        fold.add(callUser(cb->rsdJacCallback, vc, cb, request, result));
        for (int64_t i = 0; i < cb->rsdJacNnz; ++i) rsdJacOut[cb->rsdJacPos[i]] += rsdJac[i];
    }
    return fold.result();
}
