// Creation completion and release of instances. The release is the one place
// that knows every part an instance owns: it calls each part's release in
// order (lifecycle.cpp, kReleaseOrder) and then the core's own.
#pragma once

#include "core/context.h"

// Completes a new instance for the VR_ interface: 0, or -1 when the model
// object could not be built.
int vr_init(VR_context *vc);

// Releases every part of the instance but the core record itself, in order;
// the instance mutex is held by the caller. Pointers become null, so a second
// call does nothing.
void vrReleaseParts(VR_context *vc);
