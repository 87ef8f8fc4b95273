// The linear store: linear terms of the objective, constraints and residuals.
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

struct VRLIN {
    int32_t *lin_obj_has_terms;  // one element: 1 once the objective has linear terms
};

// Creates the store and stores it in model->lin; null for a null model or
// when out of memory.
VRLIN *VRLINconstruct(VR_context *vc, VRMOD *model);
void VRLINdestruct(VRLIN *store, int ignored);
// Copies src into dst for a sub-instance; vc is the parent instance.
void VRLINcopy(VR_context *vc, VRMOD *dstModel, const VRLIN *src, VRLIN *dst);
