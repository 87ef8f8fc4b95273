#pragma once

#include "core/context.h"

// Completes a new instance for the VR_ interface: 0, or -1 when the model
// object could not be built.
int vr_init(VR_context *vc);
