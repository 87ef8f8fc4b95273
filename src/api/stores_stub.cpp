// Minimal stores until the structure code lands.
#include <cstdlib>

#include "api/callback_store.h"
#include "api/cone_store.h"
#include "api/linear_store.h"
#include "api/model.h"
#include "api/quad_store.h"

VRLIN *VRLINconstruct(VR_context *, VRMOD *model)
{
    if (model == nullptr) return nullptr;
    auto *s = static_cast<VRLIN *>(std::calloc(1, sizeof(VRLIN)));
    if (s == nullptr) return nullptr;
    // The model gets its pointer to the store here, so callers need not attach it themselves.
    model->lin = s;
    s->lin_obj_has_terms = static_cast<int32_t *>(std::calloc(1, sizeof(int32_t)));
    if (s->lin_obj_has_terms == nullptr) return nullptr;
    return s;
}
void VRLINdestruct(VRLIN *s, int)
{
    if (s == nullptr) return;
    // The inner block goes first because its address is held in s, which the next call frees.
    std::free(s->lin_obj_has_terms);
    std::free(s);
}
void VRLINcopy(VR_context *, VRMOD *, const VRLIN *src, VRLIN *dst)
{
    // Copies the flag's value, not the struct. Assigning the struct would leave both stores with
    // one lin_obj_has_terms block, and destroying both would free it twice. dst must already be
    // constructed.
    if (src) *dst->lin_obj_has_terms = *src->lin_obj_has_terms;
}

VRQUAD *VRQUADconstruct(VR_context *, VRMOD *model)
{
    if (model == nullptr) return nullptr;
    auto *s = static_cast<VRQUAD *>(std::calloc(1, sizeof(VRQUAD)));
    model->quad = s;
    return s;
}
void VRQUADdestruct(VRQUAD *s, int) { std::free(s); }
void VRQUADcopy(VR_context *, VRMOD *, const VRQUAD *src, VRQUAD *dst)
{
    if (src) *dst = *src;
}

VRCONIC *VRCONICconstruct(VR_context *, VRMOD *, int32_t, int64_t)
{
    auto *c = static_cast<VRCONIC *>(std::calloc(1, sizeof(VRCONIC)));
    // Zeroed memory would read as constraint index 0, which is a valid index, so the field starts
    // at -1.
    if (c) c->indexCon = -1;
    return c;
}
void VRCONICdestruct(VRCONIC *c) { std::free(c); }
void VRCONICcopy(VR_context *, const VRCONIC *src, VRCONIC *dst)
{
    if (src) *dst = *src;
}

VRCB *VRCBconstruct(VR_context *, VRMOD *model)
{
    auto *cb = static_cast<VRCB *>(std::calloc(1, sizeof(VRCB)));
    // The index is the record count at this moment: with two records present the new one gets 2.
    // The count itself is not advanced here.
    if (cb) cb->listIndex = model ? model->num_cb_records : 0;
    return cb;
}
void VRCBdestruct(VRCB *cb) { std::free(cb); }
void VRCBcopy(VR_context *, const VRCB *src, VRCB *dst)
{
    if (src) *dst = *src;
}
