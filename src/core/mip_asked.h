// The mixed-integer options that the automatic rules of a mixed-integer
// solve resolve in place: their values as the user set them are kept (in
// vc->mip_asked, in this order) while the solve runs, and put back when it
// ends. A sub-MIP made from a copy of the solve's options starts from the
// values as the user set them, so that its own solve resolves them for its
// own problem (and, like the user's solve, leaves out a piece that an
// automatic value asks for but this build lacks, instead of refusing it).
#pragma once

#include <cstddef>

#include "core/params.h"

inline constexpr int kVrnMipAskedCount = 25;

// The options, by their place in the option block (all 32-bit integers).
extern const std::ptrdiff_t kVrnMipAskedOffsets[kVrnMipAskedCount];

// The option at `offset` of the block.
int32_t &vrnMipAskedSlot(VrnParams &block, std::ptrdiff_t offset);
int32_t vrnMipAskedValue(const VrnParams &block, std::ptrdiff_t offset);
// Copies those options of `from` into `to`.
void vrnCopyMipAskedOptions(VrnParams &to, const VrnParams &from);
