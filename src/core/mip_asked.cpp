// The kept mixed-integer options (core/mip_asked.h).
#include "core/mip_asked.h"

// The size comes from kVrnMipAskedCount, and a list that is too short still compiles: the missing
// entries become 0, which is the offset of the first member of VrnParams. Add an entry and raise
// the count together.
const std::ptrdiff_t kVrnMipAskedOffsets[kVrnMipAskedCount] = {
    offsetof(VrnParams, mip_method),
    offsetof(VrnParams, mip_branchrule),
    offsetof(VrnParams, mip_selectrule),
    offsetof(VrnParams, mip_rounding),
    offsetof(VrnParams, mip_rootalg),
    offsetof(VrnParams, mip_lpalg),
    offsetof(VrnParams, mip_nodealg),
    offsetof(VrnParams, mip_heuristic),
    offsetof(VrnParams, mip_pseudoinit),
    offsetof(VrnParams, mip_mir),
    offsetof(VrnParams, mip_clique),
    offsetof(VrnParams, mip_zerohalf),
    offsetof(VrnParams, mip_liftproject),
    offsetof(VrnParams, mip_knapsack),
    offsetof(VrnParams, mip_heuristic_strategy),
    offsetof(VrnParams, mip_heuristic_feaspump),
    offsetof(VrnParams, mip_heuristic_mpec),
    offsetof(VrnParams, mip_heuristic_diving),
    offsetof(VrnParams, mip_heuristic_lns),
    offsetof(VrnParams, mip_outinterval),
    offsetof(VrnParams, mip_heuristic_misqp),
    offsetof(VrnParams, mip_gomory),
    // Resolved by the same rules, and kept for the same reason.
    offsetof(VrnParams, mip_cut_flowcover),
    offsetof(VrnParams, mip_cut_probing),
    offsetof(VrnParams, mip_heuristic_localsearch),
};

int32_t &vrnMipAskedSlot(VrnParams &block, std::ptrdiff_t offset)
{
    // Works on raw bytes without checking the offset, so pass only entries of kVrnMipAskedOffsets.
    // A member of another type would be misread.
    return *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(&block) + offset);
}

int32_t vrnMipAskedValue(const VrnParams &block, std::ptrdiff_t offset)
{
    return *reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(&block) + offset);
}

void vrnCopyMipAskedOptions(VrnParams &to, const VrnParams &from)
{
    // Only the listed words change; the other options of `to`, texts included, keep their values.
    for (const std::ptrdiff_t offset : kVrnMipAskedOffsets)
        vrnMipAskedSlot(to, offset) = vrnMipAskedValue(from, offset);
}
