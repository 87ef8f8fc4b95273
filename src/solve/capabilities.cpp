#include "solve/capabilities.h"

#include <cstdint>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "core/params.h"
#include "solve/algorithms.h"

namespace {

// One row per method that is not built, with the option values that name it.
// A vector, so that the list may become empty as methods land.
const std::vector<VrnUnbuiltValue> kUnbuilt = {
};

// The rows of the list, and those tests have added for their lifetime.
const VrnUnbuiltForTest *gTestRows = nullptr;

template <class Visit>
const VrnUnbuiltValue *firstRow(Visit &&matches)
{
    for (const VrnUnbuiltValue &row : kUnbuilt)
        if (matches(row)) return &row;
    for (const VrnUnbuiltForTest *t = gTestRows; t != nullptr; t = t->outer())
        if (matches(t->row())) return &t->row();
    return nullptr;
}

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
    return firstRow([&](const VrnUnbuiltValue &row) {
        return row.paramId == paramId && value >= row.low && value <= row.high && missing(row);
    });
}

VrnUnbuiltForTest::VrnUnbuiltForTest(const VrnUnbuiltValue &row) : row_(row), outer_(gTestRows) { gTestRows = this; }

VrnUnbuiltForTest::~VrnUnbuiltForTest() { gTestRows = outer_; }

namespace {

// The refusal of an option the user set to the value of a missing method.
int refuse(VR_context *vc, const ParamSpec *spec, int32_t value, const VrnUnbuiltValue &row)
{
    if (const char *keyword = keywordOf(spec, value))
        vrn_printf(vc, "ERROR: Option %s=%d (%s) is not available: %s is not built yet.\n", spec->name, value, keyword,
                   row.method);
    else
        vrn_printf(vc, "ERROR: Option %s=%d is not available: %s is not built yet.\n", spec->name, value, row.method);
    vrn_printf(vc, "       Choose another value, or leave '%s' at its default.\n", spec->name);
    return VR_RC_BAD_PARAMINPUT;
}

}  // namespace

namespace {

// The rows checked for a model: integer-only rows only for an integer model,
// whose method row its own check has answered already.
int refuseRows(VR_context *vc, bool integerModel)
{
    const VrnUnbuiltValue *found = firstRow([&](const VrnUnbuiltValue &row) {
        if (row.integerOnly && (!integerModel || row.paramId == VR_PARAM_MIP_METHOD)) return false;
        const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, row.paramId);
        if (spec == nullptr) return false;
        const int32_t value = *getIntParamPtr(&vc->opt, spec);
        if (value < row.low || value > row.high || !missing(row)) return false;
        // The tuner and the multi-algorithm mode run no multistart: their
        // runs have it off, and the mode says so.
        return !(row.paramId == VR_PARAM_MULTISTART &&
                 (vc->opt.tuner == VR_TUNER_ON || vc->opt.algorithm == VR_ALG_MULTI));
    });
    if (found == nullptr) return 0;
    const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, found->paramId);
    return refuse(vc, spec, *getIntParamPtr(&vc->opt, spec), *found);
}

}  // namespace

int vrnRefuseUnbuiltOptions(VR_context *vc) { return refuseRows(vc, false); }

int vrnRefuseUnbuiltForIntegerModel(VR_context *vc)
{
    const int32_t method = vrnMipMethodOf(vc->opt);
    if (const VrnUnbuiltValue *row = vrnFindUnbuilt(VR_PARAM_MIP_METHOD, method)) {
        const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, VR_PARAM_MIP_METHOD);
        const int32_t value = vc->opt.mip_method;
        if (value != VR_MIP_METHOD_AUTO) return refuse(vc, spec, value, *row);
        const char *asked = keywordOf(spec, value);
        const char *resolved = keywordOf(spec, method);
        vrn_printf(vc, "ERROR: Option %s=%d (%s) resolves to %d (%s) for this model: %s is not built yet.\n",
                   spec->name, value, asked != nullptr ? asked : "?", method, resolved != nullptr ? resolved : "?",
                   row->method);
        vrn_printf(vc, "       Choose a value of '%s' whose method is built.\n", spec->name);
        return VR_RC_BAD_PARAMINPUT;
    }
    return refuseRows(vc, true);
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
