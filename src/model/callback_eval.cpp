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
// the record's kept array (CallArrays); none when the call needs no entries
// (every result written directly).
class RecordArrays {
public:
    RecordArrays(VR_context *vc, VRCB *cb, int64_t total, double *own) : p_(own)
    {
        if (p_ == nullptr) {
            if (total > 0) {
                kept_.emplace(vc, cb, total);
                p_ = kept_->at(0);
            }
        } else {
            std::fill(p_, p_ + std::max<int64_t>(total, 1), 0.0);
        }
    }
    double *at(int64_t offset) { return p_ + offset; }

private:
    double *p_;
    std::optional<CallArrays> kept_;
};

// Where a routine writes one result. The caller's full arrays arrive
// cleared, so the first record to fill one whose map to it is the identity
// on its first entries (VRCB::directResults) writes there itself, and no
// result array of the record is needed for it; so does a record whose map
// is another permutation of those entries, whose results are then moved to
// their positions in place. The others write into the record's arrays,
// which are added through the maps. A direct result ends like an added
// one: settle() turns the routine's -0.0 into the +0.0 that 0.0 + -0.0
// gives, so the full array holds the same bits either way.
class Direct {
public:
    Direct(const VRCB *cb, int32_t bit, double *out, bool &untouched, int64_t count, int32_t movedBit = 0,
           const int64_t *map = nullptr)
        : out_(out != nullptr && untouched && count > 0 && (cb->directResults & (bit | movedBit)) != 0 ? out : nullptr),
          map_((cb->directResults & bit) == 0 ? map : nullptr),
          count_(count)
    {
        if (out != nullptr && count > 0) untouched = false;
    }
    bool on() const { return out_ != nullptr; }
    double *out() const { return out_; }
    void settle(VR_context *vc, VRCB *cb) const
    {
        if (out_ == nullptr) return;
        if (map_ != nullptr) moveInPlace(vc, cb);
        for (int64_t i = 0; i < count_; ++i) out_[i] += 0.0;
    }

private:
    // Entry i goes to map_[i], one cycle of the permutation at a time.
    void moveInPlace(VR_context *vc, VRCB *cb) const
    {
        VrnCallWork<int64_t> marks(vc, &cb->moveWork, &cb->moveWorkLen, (count_ + 63) / 64);
        int64_t *done = marks.at(0);
        const auto bit = [](int64_t k) { return static_cast<int64_t>(uint64_t{1} << (k % 64)); };
        const auto mark = [done, bit](int64_t k) { done[k / 64] |= bit(k); };
        const auto marked = [done, bit](int64_t k) { return (done[k / 64] & bit(k)) != 0; };
        for (int64_t start = 0; start < count_; ++start) {
            if (marked(start)) continue;
            double carried = out_[start];
            int64_t k = start;
            do {
                mark(k);
                const int64_t to = map_[k];
                const double next = out_[to];
                out_[to] = carried;
                carried = next;
                k = to;
            } while (k != start);
        }
    }

    double *out_;
    const int64_t *map_;
    int64_t count_;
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

// The function values of one record (kind 1, or 12 when fcga is set). The
// untouched flags say which full arrays no record has added to yet (all
// false for a single-record call with the caller's own work).
struct Untouched {
    bool c = false, objGrad = false, jac = false;
};

void evalRecordFC(VR_context *vc, VRCB *cb, const double *x, bool fcga, double *objOut, double *cOut, double *objGradFC,
                  double *jacFC, VrnEvalFold &fold, Untouched &fresh, double *own = nullptr)
{
    if (!present(vc, cb->funcCallback, "funcCallback", fold)) return;
    // The objective cell starts at 0 for every record, so a routine that
    // leaves it alone adds nothing.
    double obj = 0.0;
    // c [nC], then with fcga objGrad [nV] and jac [nnzJ], each at least one
    // entry long, in the record's arrays unless written directly.
    const Direct dc(cb, VRN_CB_DIRECT_CONS, cOut, fresh.c, cb->nC);
    const Direct dg(cb, VRN_CB_DIRECT_GRAD, fcga ? objGradFC : nullptr, fresh.objGrad, cb->nV);
    const Direct dj(cb, VRN_CB_DIRECT_JAC, fcga ? jacFC : nullptr, fresh.jac, cb->nnzJ, VRN_CB_MOVED_JAC,
                    cb->jacValuePos);
    const int64_t lenC = dc.on() ? 0 : std::max<int64_t>(cb->nC, 1);
    const int64_t lenG = !fcga || dg.on() ? 0 : std::max<int64_t>(cb->nV, 1);
    const int64_t lenJ = !fcga || dj.on() ? 0 : std::max<int64_t>(cb->nnzJ, 1);
    RecordArrays arrays(vc, cb, lenC + lenG + lenJ, own);
    const auto part = [&](const Direct &d, int64_t offset) { return d.on() ? d.out() : arrays.at(offset); };
    double *c = part(dc, 0);
    EvalRequest request = makeRequest(fcga ? EVALFCGRAD : EVALFC, x);
    EvalResult result{};
    result.obj = &obj;
    result.c = c;
    if (!fcga) {
        fold.add(callUser(cb->funcCallback, vc, cb, request, result));
    } else {
        const double *objGrad = part(dg, lenC), *jac = part(dj, lenC + lenG);
        result.objGrad = part(dg, lenC);
        result.jac = part(dj, lenC + lenG);
        fold.add(callUser(cb->funcCallback, vc, cb, request, result));
        dg.settle(vc, cb);
        dj.settle(vc, cb);
        if (objGradFC != nullptr && !dg.on())
            for (int64_t i = 0; i < cb->nV; ++i) objGradFC[vrCbGradVar(cb, i)] += objGrad[i];
        if (jacFC != nullptr && !dj.on())
            for (int64_t i = 0; i < cb->nnzJ; ++i) jacFC[vrCbJacValuePos(cb, i)] += jac[i];
    }
    if (cb->evalObj && objOut != nullptr) *objOut += obj;
    dc.settle(vc, cb);
    if (cOut != nullptr && !dc.on())
        for (int32_t i = 0; i < cb->nC; ++i) cOut[vrCbCon(cb, i)] += c[i];
}

void evalRecordR(VR_context *vc, VRCB *cb, const double *x, double *rsdOut, VrnEvalFold &fold, double *own = nullptr)
{
    if (!present(vc, cb->rsdCallback, "rsdCallback", fold)) return;
    RecordArrays arrays(vc, cb, std::max<int64_t>(cb->nR, 1), own);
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
    Untouched fresh{true, true, true};
    for (int32_t r = 0; r < model->num_cb_records; ++r) {
        VRCB *cb = model->cb_records[r];
        const bool fcga = fcgaOption && vrnCbExactGradients(cb->gradopt);
        evalRecordFC(vc, cb, x, fcga, objOut, cOut, objGradFC, jacFC, fold, fresh);
    }
    return fold.result();
}

int VRCBevalFC_one(VR_context *vc, VRCB *cb, const double *x, double *objOut, double *cOut, double *work)
{
    VrnEvalFold fold;
    Untouched none;
    evalRecordFC(vc, cb, x, false, objOut, cOut, nullptr, nullptr, fold, none, work);
    return fold.result();
}

int VRCBevalGA(VR_context *vc, VRMOD *model, const double *x, double *objGradOut, double *jacOut)
{
    if (model == nullptr || model->num_cb_records == 0) return 0;
    VrnEvalFold fold;
    const EvalRequest request = makeRequest(EVALGA, x);
    bool freshGrad = true, freshJac = true;
    for (int32_t r = 0; r < model->num_cb_records; ++r) {
        VRCB *cb = model->cb_records[r];
        if (!vrnCbExactGradients(cb->gradopt)) continue;
        if (!present(vc, cb->gradCallback, "gradCallback", fold)) continue;
        const Direct dg(cb, VRN_CB_DIRECT_GRAD, objGradOut, freshGrad, cb->nV);
        const Direct dj(cb, VRN_CB_DIRECT_JAC, jacOut, freshJac, cb->nnzJ, VRN_CB_MOVED_JAC, cb->jacValuePos);
        const int64_t lenG = dg.on() ? 0 : std::max<int64_t>(cb->nV, 1);
        const int64_t lenJ = dj.on() ? 0 : std::max<int64_t>(cb->nnzJ, 1);
        RecordArrays arrays(vc, cb, lenG + lenJ, nullptr);
        double *objGrad = dg.on() ? dg.out() : arrays.at(0);
        double *jac = dj.on() ? dj.out() : arrays.at(lenG);
        EvalResult result{};
        result.objGrad = objGrad;
        result.jac = jac;
        fold.add(callUser(cb->gradCallback, vc, cb, request, result));
        dg.settle(vc, cb);
        dj.settle(vc, cb);
        if (objGradOut != nullptr && !dg.on())
            for (int64_t i = 0; i < cb->nV; ++i) objGradOut[vrCbGradVar(cb, i)] += objGrad[i];
        if (jacOut != nullptr && !dj.on())
            for (int64_t i = 0; i < cb->nnzJ; ++i) jacOut[vrCbJacValuePos(cb, i)] += jac[i];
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
    bool freshHess = true;
    for (int32_t r = 0; r < model->num_cb_records; ++r) {
        VRCB *cb = model->cb_records[r];
        if (!present(vc, cb->hessCallback, "hess_callback", fold)) continue;
        // The products are always added (the vector's output may not
        // arrive cleared).
        const Direct dh(cb, VRN_CB_DIRECT_HESS, product ? nullptr : hessOut, freshHess, cb->nnzH, VRN_CB_MOVED_HESS,
                        cb->hessPos);
        RecordArrays arrays(vc, cb, dh.on() ? 0 : std::max<int64_t>(product ? n : cb->nnzH, 1), nullptr);
        double *values = dh.on() ? dh.out() : arrays.at(0);
        EvalResult result{};
        if (product)
            result.hessVec = values;
        else
            result.hess = values;
        fold.add(callUser(cb->hessCallback, vc, cb, request, result));
        dh.settle(vc, cb);
        if (product) {
            if (hessVecOut != nullptr)
                for (int64_t j = 0; j < n; ++j) hessVecOut[j] += values[j];
        } else if (hessOut != nullptr && !dh.on()) {
            for (int64_t i = 0; i < cb->nnzH; ++i) hessOut[vrCbHessPos(cb, i)] += values[i];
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
