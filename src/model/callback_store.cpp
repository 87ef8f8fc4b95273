/*
 * Builds, frees, copies and looks up the records of user callbacks, and sorts a record's position
 * maps into those that need no map, those that only need a reordering and the rest. The sorting
 * reads the record's current maps and leaves its answer in directResults, which a copy takes over
 * together with the maps it describes. A record owns its index, position, step-size and work
 * arrays; the routines and userParams are borrowed, so copies share them and destruction leaves
 * them alone.
 */
#include "model/callback_store.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "model/model.h"
#include "core/alloc.h"

namespace {

// An absent or empty source leaves the target pointer untouched. In a zero-filled target a null
// constraint or Jacobian map therefore stays null and still reads as the identity.
template <class T>
void copyOwned(VR_context *vc, T **dst, const T *src, int64_t n)
{
    if (src == nullptr || n <= 0) return;
    void *raw = *dst;
    vrn_malloc(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
    *dst = static_cast<T *>(raw);
    std::memcpy(*dst, src, static_cast<size_t>(n) * sizeof(T));
}

// Whether map holds each of 0, 1, ..., n - 1 exactly once.
bool isPermutation(const int64_t *map, int64_t n)
{
    try {
        // One bit per value, rounded up to whole words: n = 65 gives (65 + 63) / 64 = 2 words.
        std::vector<uint64_t> seen(static_cast<size_t>((n + 63) / 64), 0);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t p = map[i];
            // With n entries, all in range and none repeated, every value must occur, so no final
            // count is needed. For n = 3, {2, 0, 1} passes and {0, 2, 2} fails at its last entry.
            if (p < 0 || p >= n) return false;
            uint64_t &word = seen[static_cast<size_t>(p / 64)];
            const uint64_t bit = uint64_t{1} << (p % 64);
            if ((word & bit) != 0) return false;
            word |= bit;
        }
        return true;
    } catch (const std::bad_alloc &) {
        return false;  // the results then go through the record's arrays
    }
}

// The direct or moved bit of a position map (null: the identity).
int32_t positionBits(const int64_t *map, int64_t n, int32_t direct, int32_t moved)
{
    if (n <= 0) return 0;
    // Null has to be tested first because vrCbIsIdentity answers false for it.
    if (map == nullptr || vrCbIsIdentity(map, n)) return direct;
    return isPermutation(map, n) ? moved : 0;
}

}  // namespace

void VRCBnoteDirectResults(VRCB *cb)
{
    int32_t bits = 0;
    // Gradient and constraint maps have no moved bit: any order other than the identity sets
    // nothing and the results are added through the map.
    if (cb->nV > 0 && (cb->objGradIndexVars == nullptr || vrCbIsIdentity(cb->objGradIndexVars, cb->nV)))
        bits |= VRN_CB_DIRECT_GRAD;
    if (cb->nC > 0 && (cb->indexCons == nullptr || vrCbIsIdentity(cb->indexCons, cb->nC))) bits |= VRN_CB_DIRECT_CONS;
    bits |= positionBits(cb->jacValuePos, cb->nnzJ, VRN_CB_DIRECT_JAC, VRN_CB_MOVED_JAC);
    bits |= positionBits(cb->hessPos, cb->nnzH, VRN_CB_DIRECT_HESS, VRN_CB_MOVED_HESS);
    // Replaces the whole set, so no bit of an earlier preparation survives.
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
    vrnRelease(cb->moveWork);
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
    // The counts are already set here, so an allocation that unwinds leaves a target with counts
    // but missing arrays. It can only be destroyed, which works because VRCBdestruct reads no
    // counts.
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
