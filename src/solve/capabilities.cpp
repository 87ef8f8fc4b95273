#include "solve/capabilities.h"

#include <cstdint>

#include "core/context.h"
#include "core/output.h"
#include "core/params.h"
#include "solve/algorithms.h"

namespace {

// One row per method that is not built, with the option values that name it.
constexpr VrnUnbuiltValue kUnbuilt[] = {
    {VR_PARAM_ALGORITHM, VR_ALG_ACT_SQP, VR_ALG_ACT_SQP, "the SQP method", VR_ALG_ACT_SQP},
    {VR_PARAM_ALGORITHM, VR_ALG_MULTI, VR_ALG_MULTI, "the multi-algorithm mode", 0},
    {VR_PARAM_MULTISTART, VR_MULTISTART_YES, VR_MULTISTART_YES, "multistart", 0},
    {VR_PARAM_TUNER, VR_TUNER_ON, VR_TUNER_ON, "the option tuner", 0},
};

// The option's keyword for value, or null (integer options, unknown values).
const char *keywordOf(const ParamSpec *spec, int32_t value)
{
    for (int k = 0; spec != nullptr && k < spec->numItems; ++k)
        if (spec->items[k].value == value) return spec->items[k].name;
    return nullptr;
}

// Whether the row's method is missing now.
bool missing(const VrnUnbuiltValue &row)
{
    if (row.algorithm == 0) return true;
    const VrnAlgorithmEntry *entry = vrnFindAlgorithm(row.algorithm);
    return entry == nullptr || entry->run == nullptr;
}

}  // namespace

std::span<const VrnUnbuiltValue> vrnUnbuiltValues() { return kUnbuilt; }

const VrnUnbuiltValue *vrnFindUnbuilt(int32_t paramId, int32_t value)
{
    for (const VrnUnbuiltValue &row : kUnbuilt)
        if (row.paramId == paramId && value >= row.low && value <= row.high && missing(row)) return &row;
    return nullptr;
}

int vrnRefuseUnbuiltOptions(VR_context *vc)
{
    for (const VrnUnbuiltValue &row : kUnbuilt) {
        const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, row.paramId);
        if (spec == nullptr) continue;
        const int32_t value = *getIntParamPtr(&vc->opt, spec);
        if (value < row.low || value > row.high || !missing(row)) continue;
        if (const char *keyword = keywordOf(spec, value))
            vrn_printf(vc, "ERROR: Option %s=%d (%s) is not available: %s is not built yet.\n", spec->name, value,
                       keyword, row.method);
        else
            vrn_printf(vc, "ERROR: Option %s=%d is not available: %s is not built yet.\n", spec->name, value,
                       row.method);
        vrn_printf(vc, "       Choose another value, or leave '%s' at its default.\n", spec->name);
        return VR_RC_BAD_PARAMINPUT;
    }
    return 0;
}

void vrnNoteUnbuilt(VR_context *vc, int32_t paramId, int32_t value, const char *instead)
{
    const VrnUnbuiltValue *row = vrnFindUnbuilt(paramId, value);
    if (row == nullptr || vc->opt.outlev < VR_OUTLEV_SUMMARY) return;
    const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, paramId);
    vrn_printf(vc, "WARNING: Option %s resolved to %d (%s), which is not built yet;\n",
               spec != nullptr ? spec->name : "?", value, row->method);
    vrn_printf(vc, "         %s.\n", instead);
}
