// The lifting work arrays of the serial branch and bound (mip_liftwork.h).
#include "mip/mip_liftwork.h"

void initExtraArraysLiftedCuts(VR_context *) {}

void freeExtraArraysLiftedCuts(VR_context **) {}
