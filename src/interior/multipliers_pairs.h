// The complementarity pairs of the barrier problem, shared by the multiplier
// files: the inequality rows with their slacks, then the bound rows with
// their bound slacks.
#pragma once

#include <cstdint>

#include "interior/multipliers.h"

namespace vrnmult {

inline int32_t firstBoundRow(const VrnAugLayout &lay) { return lay.numRows() + lay.numFixed; }
inline int32_t firstConeRow(const VrnAugLayout &lay) { return lay.numEq + lay.numSlacks; }

// fn(row, slack) for every pair; row indexes the multiplier vector.
template <class Fn>
void forEachPair(const VrnAugLayout &lay, const double *primal, Fn &&fn)
{
    for (int32_t k = 0; k < lay.numSlacks; ++k) fn(lay.numEq + k, primal[lay.numX + k]);
    const int32_t t0 = lay.numX + lay.numSlacks + lay.numCone, b0 = firstBoundRow(lay);
    for (int32_t k = 0; k < lay.numBound; ++k) fn(b0 + k, primal[t0 + k]);
}

// fn(row) for every pair, when no slack is needed.
template <class Fn>
void forEachPairRow(const VrnAugLayout &lay, Fn &&fn)
{
    for (int32_t k = 0; k < lay.numSlacks; ++k) fn(lay.numEq + k);
    const int32_t b0 = firstBoundRow(lay);
    for (int32_t k = 0; k < lay.numBound; ++k) fn(b0 + k);
}

}  // namespace vrnmult
