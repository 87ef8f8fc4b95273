// Internal accessors of the results (the public getters are declared in
// vorano.h): the warm-start status words that the mixed-integer node code
// reads from and writes into its subproblem instances.
#pragma once

#include "core/context.h"

// The entry of con_status / var_status (0 while the array does not exist);
// -516 for an invalid instance. The caller guarantees a valid index.
int VRN_getConStatus(VR_context *vc, int index);
int VRN_getVarStatus(VR_context *vc, int index);
// Stores value when the array exists; 0, or -516 for an invalid instance.
int VRN_setConStatus(VR_context *vc, int index, int value);
int VRN_setVarStatus(VR_context *vc, int index, int value);
