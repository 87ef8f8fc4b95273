#include "model/callback_store.h"

#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "core/alloc.h"

namespace {

template <class T>
void copyOwned(VR_context *vc, T **dst, const T *src, int64_t n)
{
    if (src == nullptr || n <= 0) return;
    void *raw = *dst;
    vrn_malloc(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
    *dst = static_cast<T *>(raw);
    std::memcpy(*dst, src, static_cast<size_t>(n) * sizeof(T));
}

}  // namespace

void VRCBnoteDirectResults(VRCB *cb)
{
    int32_t bits = 0;
    if (vrCbIsIdentity(cb->objGradIndexVars, cb->nV)) bits |= VRN_CB_DIRECT_GRAD;
    if (vrCbIsIdentity(cb->indexCons, cb->nC)) bits |= VRN_CB_DIRECT_CONS;
    if (cb->nnzJ > 0 && (cb->jacValuePos == nullptr || vrCbIsIdentity(cb->jacValuePos, cb->nnzJ)))
        bits |= VRN_CB_DIRECT_JAC;
    if (cb->nnzH > 0 && (cb->hessPos == nullptr || vrCbIsIdentity(cb->hessPos, cb->nnzH))) bits |= VRN_CB_DIRECT_HESS;
    cb->directResults = bits;
}

VRCB *VRCBconstruct(VR_context *, VRMOD *model)
{
    auto *cb = static_cast<VRCB *>(vrnCalloc(1, sizeof(VRCB)));
    if (cb != nullptr) cb->listIndex = model != nullptr ? model->num_cb_records : 0;
    return cb;
}

void VRCBdestruct(VRCB *cb)
{
    if (cb == nullptr) return;
    vrnRelease(cb->objGradIndexVars);
    vrnRelease(cb->indexCons);
    vrnRelease(cb->jacEntryPos);
    vrnRelease(cb->jacValuePos);
    vrnRelease(cb->indexRsds);
    vrnRelease(cb->rsdJacPos);
    vrnRelease(cb->hessPos);
    vrnRelease(cb->varDepends);
    vrnRelease(cb->xRelStepSizes);
    vrnRelease(cb->callWork);
    vrnRelease(cb);
}

void VRCBcopy(VR_context *vc, const VRCB *s, VRCB *t)
{
    if (s == nullptr || t == nullptr) return;
    t->listIndex = s->listIndex;
    t->gradopt = s->gradopt;
    t->evalObj = s->evalObj;
    t->gradSet = s->gradSet;
    t->nV = s->nV;
    t->nC = s->nC;
    t->nnzJ = s->nnzJ;
    t->nR = s->nR;
    t->rsdJacSet = s->rsdJacSet;
    t->rsdJacNnz = s->rsdJacNnz;
    t->hessSet = s->hessSet;
    t->nnzH = s->nnzH;
    t->directResults = s->directResults;
    copyOwned(vc, &t->objGradIndexVars, s->objGradIndexVars, s->nV);
    copyOwned(vc, &t->indexCons, s->indexCons, s->nC);
    copyOwned(vc, &t->jacEntryPos, s->jacEntryPos, s->nnzJ);
    copyOwned(vc, &t->jacValuePos, s->jacValuePos, s->nnzJ);
    copyOwned(vc, &t->indexRsds, s->indexRsds, s->nR);
    copyOwned(vc, &t->rsdJacPos, s->rsdJacPos, s->rsdJacNnz);
    copyOwned(vc, &t->hessPos, s->hessPos, s->nnzH);
    copyOwned(vc, &t->varDepends, s->varDepends, vc->num_vars);
    copyOwned(vc, &t->xRelStepSizes, s->xRelStepSizes, vc->num_vars);
    t->funcCallback = s->funcCallback;
    t->gradCallback = s->gradCallback;
    t->hessCallback = s->hessCallback;
    t->rsdCallback = s->rsdCallback;
    t->rsdJacCallback = s->rsdJacCallback;
    t->userParams = s->userParams;
}

bool vrCbBelongsTo(const VR_context *vc, const VRCB *cb)
{
    if (vc == nullptr || cb == nullptr || vc->model == nullptr) return false;
    const VRMOD *m = vc->model;
    for (int32_t r = 0; r < m->num_cb_records; ++r)
        if (m->cb_records[r] == cb) return true;
    return false;
}
