// Internal services of the problem definition for the solve entries and the
// older interface.
#pragma once

#include <cstdint>

#include "core/context.h"

// Resolves the honour-bounds setting of one solve into honorbnds_used: the
// option (a value outside -1 .. 2 counts as 0), raised by the per-variable
// values under the ranking 1 (always) > 2 (initial point) > 0 (no) > -1
// (auto). Without per-variable values every entry of var_honorbnds is set to
// the option. May allocate (unwinds with -503); call inside a public call.
void setHonorBnds(VR_context *vc);
