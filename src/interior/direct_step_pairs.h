// Where slack i of the barrier problem (0 <= i < numS: the inequality
// slacks, then the bound slacks) and the multiplier of its row sit; shared
// by the step lengths, the corrector and the direct step.
#pragma once

#include <cstdint>

#include "interior/barrier_work.h"

namespace vrnstep {

// Entry of slack i in the primal vector (the cone block lies between the
// inequality slacks and the bound slacks).
inline int32_t slackEntry(const BarrierWork *w, int32_t i)
{
    return i < w->numSlacks ? w->numX + i : w->numX + w->numConeVars + i;
}

// Row (multiplier entry) of slack i: inequality rows follow the equality
// rows; bound rows follow the cone, conic auxiliary and fixed-variable rows.
inline int32_t slackRow(const BarrierWork *w, int32_t i)
{
    return i < w->numSlacks ? w->numEq + i : w->numEq + w->numConeVars + w->numConicAux + w->numExtraRows + i;
}

}  // namespace vrnstep
