// Second-order cone (L2-norm) constraint records.
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

struct VRCONIC {
    int32_t nCoords;
    // Held in 64 bits while nCoords has 32, so a matrix may have more than 2147483647 nonzeros.
    int64_t nnz;
    int32_t indexCon;
};

VRCONIC *VRCONICconstruct(VR_context *vc, VRMOD *model, int32_t nCoords, int64_t nnz);
void VRCONICdestruct(VRCONIC *cone);
void VRCONICcopy(VR_context *vc, const VRCONIC *src, VRCONIC *dst);
