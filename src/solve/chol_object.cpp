#include "solve/chol_object.h"

#include "core/alloc.h"

CholObject *CHOLconstruct(VR_context *vc)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(CholObject)));
    auto *record = static_cast<CholObject *>(raw);
    record->vc = vc;
    record->state = 0;
    return record;
}

void CHOLdestruct(CholObject *record)
{
    if (record == nullptr) return;
    void *raw = record;
    vrn_free(&raw);
}

int CHOLfactor(CholObject *) { return 0; }

int CHOLsolve(CholObject *) { return 0; }
