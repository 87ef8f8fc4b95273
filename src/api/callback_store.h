// Evaluation-callback records.
#pragma once

#include <cstdint>

#include "core/context.h"

// A forward declaration is enough, since VRMOD appears here only behind a pointer.
struct VRMOD;

struct VRCB {
    int32_t listIndex;
};

VRCB *VRCBconstruct(VR_context *vc, VRMOD *model);
void VRCBdestruct(VRCB *cb);
void VRCBcopy(VR_context *vc, const VRCB *src, VRCB *dst);
