// The quadratic store: quadratic terms of the objective and constraints,
// kept in Hessian form.
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

struct VRQUAD {
    int32_t quad_obj_has_terms;
};

VRQUAD *VRQUADconstruct(VR_context *vc, VRMOD *model);
void VRQUADdestruct(VRQUAD *store, int ignored);
void VRQUADcopy(VR_context *vc, VRMOD *dstModel, const VRQUAD *src, VRQUAD *dst);
