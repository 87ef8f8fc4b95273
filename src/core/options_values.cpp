/*
 * Decides whether an option's slot in a block still holds its default, by locating the slot at the
 * table entry's byte offset and comparing it as the entry's type requires.
 */
#include "core/options_values.h"

#include <cstring>

#include "core/util_compare.h"

namespace {

constexpr double kMachineEpsilon = 2.220446049250313e-16;  // 2^-52

// T must match the entry's type, since the bytes at the offset are simply read as a T.
template <class T>
const T *slotOf(const VrnParams *block, const ParamSpec *spec)
{
    return reinterpret_cast<const T *>(reinterpret_cast<const char *>(block) + spec->offset);
}

}  // namespace

bool vrnOptionDiffersFromDefault(const VR_context *vc, const VrnParams *block, const ParamSpec *spec)
{
    switch (spec->type) {
    case VRN_PT_INT: return *slotOf<int32_t>(block, spec) != getIntParamDefaultValue(vc, spec);
    case VRN_PT_ENUM: return *slotOf<int32_t>(block, spec) != getEnumParamDefaultValue(spec);
    case VRN_PT_DBL:
        return equalFloats(*slotOf<double>(block, spec), getDblParamDefaultValue(vc, spec), kMachineEpsilon) == 0;
    case VRN_PT_STR: {
        const char *text = *slotOf<char *>(block, spec);
        const char *def = spec->strDefault;
        // Settles null against null here, because strcmp needs two real texts.
        if (text == def) return false;
        if (text == nullptr || def == nullptr) return true;
        return std::strcmp(text, def) != 0;
    }
    default: return false;
    }
}
