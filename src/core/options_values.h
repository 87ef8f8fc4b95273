// Comparing option values with their defaults in force. The listing of
// non-default options and the copy of options into sub-instances share this
// one notion of "differs from its default".
#pragma once

#include "core/params.h"

// Whether the option's slot in `block` differs from the option's default in
// force for `vc` (vc supplies is_subproblem for feastol_abs and may be null):
//   integer, enum: any difference;
//   float: equalFloats(value, default, 2^-52) is 0 (so NaN differs);
//   string: exactly one of text and default is null, or the texts differ.
bool vrnOptionDiffersFromDefault(const VR_context *vc, const VrnParams *block, const ParamSpec *spec);
