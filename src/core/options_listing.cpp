/*
 * Renders the option table and option blocks in three forms: a list of changed values through the
 * instance's output, a plain-text description on standard output, and a JSON array saved to a
 * path. Each form walks the table from getVoranoParamSpecifications in index order and switches on
 * the entry's type to pick the value, default, bounds or items to show. The two descriptions share
 * one tag walk but filter hidden options separately. The option block and the table are only read.
 */
#include "core/options_listing.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/context.h"
#include "core/options_values.h"
#include "core/output.h"

namespace {

const char *typeName(int type)
{
    switch (type) {
    case VRN_PT_INT: return "integer";
    case VRN_PT_DBL: return "float";
    case VRN_PT_STR: return "string";
    default: return "enum";
    }
}

// The tag bits with a text, lowest first.
template <class Fn>
void forEachTagText(int tags, Fn &&fn)
{
    // The walk starts at 2, so bit 1 is never looked up, and it stops after VRN_TAG_IMPORTANCE3. A
    // tag added above that bit stays out of both descriptions until this bound is raised.
    for (int bit = 2; bit <= VRN_TAG_IMPORTANCE3; bit <<= 1) {
        if (!(tags & bit)) continue;
        const char *text = getVOptTagStr(bit);
        if (text[0] != '\0') fn(text);
    }
}

// Returns a detached object that the caller owns until it is added to an array, or null when the
// object itself cannot be created.
cJSON *optionObject(const ParamSpec *spec)
{
    cJSON *o = cJSON_CreateObject();
    if (o == nullptr) return nullptr;
    cJSON_AddNumberToObject(o, "apiId", spec->id);
    cJSON_AddStringToObject(o, "name", spec->name);
    cJSON_AddStringToObject(o, "apiName", spec->apiName);
    cJSON_AddStringToObject(o, "description", spec->description);
    if (cJSON *tags = cJSON_AddArrayToObject(o, "tags"))
        forEachTagText(spec->tags, [&](const char *text) { cJSON_AddItemToArray(tags, cJSON_CreateString(text)); });
    cJSON_AddStringToObject(o, "type", typeName(spec->type));
    // Both arms of the conditionals below become double, which holds every 32-bit integer exactly,
    // so integer options lose nothing on the way into JSON.
    const bool isInt = spec->type == VRN_PT_INT;
    switch (spec->type) {
    case VRN_PT_INT:
    case VRN_PT_DBL:
        if (!(spec->boundKind & VRN_BOUND_AUTO))
            cJSON_AddNumberToObject(o, "defaultValue", isInt ? spec->intDefault : spec->dblDefault);
        // The kind is compared as a whole, not bit by bit: 2 gives only minValue, 4 only maxValue,
        // 6 both, and any other value neither.
        if (spec->boundKind == 2 || spec->boundKind == 6)
            cJSON_AddNumberToObject(o, "minValue", isInt ? spec->intMin : spec->dblMin);
        if (spec->boundKind == 4 || spec->boundKind == 6)
            cJSON_AddNumberToObject(o, "maxValue", isInt ? spec->intMax : spec->dblMax);
        break;
    case VRN_PT_STR:
        if (spec->strDefault != nullptr) cJSON_AddStringToObject(o, "defaultValue", spec->strDefault);
        break;
    case VRN_PT_ENUM:
        // This is an index into spec->items, as printParamSpecs uses it, and not the number stored
        // for the item.
        cJSON_AddNumberToObject(o, "defaultItem", spec->defaultItem);
        if (cJSON *items = cJSON_AddArrayToObject(o, "items")) {
            for (int k = 0; k < spec->numItems; ++k) {
                const ParamSpecItem &it = spec->items[k];
                if (it.hidden) continue;
                cJSON *item = cJSON_CreateObject();
                if (item == nullptr) continue;
                cJSON_AddStringToObject(item, "name", it.name);
                cJSON_AddNumberToObject(item, "value", it.value);
                cJSON_AddStringToObject(item, "apiName", it.apiName);
                cJSON_AddStringToObject(item, "description", it.description);
                cJSON_AddItemToArray(items, item);
            }
        }
        break;
    default: break;
    }
    return o;
}

struct JsonDeleter {
    void operator()(cJSON *j) const { cJSON_Delete(j); }
};
// cJSON_Print allocates its text with cJSON's own allocator, so it has to go back through
// cJSON_free.
struct TextDeleter {
    void operator()(char *t) const { cJSON_free(t); }
};

}  // namespace

void printOptions(VR_context *vc, const VrnParams *block)
{
    const ParamSpec *table = getVoranoParamSpecifications();
    const int n = getNbParamSpecs();
    // The slot accessors take a non-const block; the pointers they return are only read here.
    auto *b = const_cast<VrnParams *>(block);
    for (int i = 0; i < n; ++i) {
        const ParamSpec *spec = &table[i];
        if (!vrnOptionDiffersFromDefault(vc, block, spec)) continue;
        switch (spec->type) {
        case VRN_PT_INT:
        case VRN_PT_ENUM: vrn_printf(vc, "%-24s %d\n", spec->name, *getIntParamPtr(b, spec)); break;
        case VRN_PT_DBL: vrn_printf(vc, "%-24s %g\n", spec->name, *getDblParamPtr(b, spec)); break;
        case VRN_PT_STR: {
            const char *text = *getStrParamPtr(b, spec);
            // Null gets here only when the default is a text, since null against null counts as
            // equal. It needs its own branch because %s must not be given a null pointer.
            if (text == nullptr)
                vrn_printf(vc, "%-24s None\n", spec->name);
            else
                vrn_printf(vc, "%-24s %s\n", spec->name, text);
            break;
        }
        default: break;
        }
    }
}

void printParamSpecs(const ParamSpec *spec, int showInternal)
{
    const bool hidden = (spec->tags & VRN_TAG_HIDDEN) != 0;
    if (hidden && !showInternal) return;
    std::printf("\t%s - %d - %s", spec->apiName, spec->id, spec->name);
    // The byte offset is shown in four-byte units, so a slot at byte 24 prints as offset=6.
    if (showInternal) std::printf(" (internal=%d, offset=%d)", hidden ? 1 : 0, spec->offset / 4);
    std::printf(":\n");
    std::printf("\t\t%s\n", spec->description);
    std::printf("\t\ttags:");
    forEachTagText(spec->tags, [](const char *text) { std::printf(" %s", text); });
    std::printf("\n\t\tDefault value: ");
    const bool autoDefault = (spec->boundKind & VRN_BOUND_AUTO) != 0;
    switch (spec->type) {
    case VRN_PT_INT:
        if (autoDefault)
            std::printf("auto");
        else
            std::printf("%d", spec->intDefault);
        std::printf(" (integer)\n");
        break;
    case VRN_PT_DBL:
        if (autoDefault)
            std::printf("auto");
        else
            std::printf("%g", spec->dblDefault);
        std::printf(" (float)\n");
        break;
    case VRN_PT_STR:
        // Every string option is unset by default.
        std::printf("%s (string)\n", spec->strDefault ? spec->strDefault : "None");
        break;
    case VRN_PT_ENUM: {
        // defaultItem must be a valid index into items. The default is printed even when that item
        // is hidden and the list below leaves it out.
        const ParamSpecItem &def = spec->items[spec->defaultItem];
        std::printf("%s (%d) (enum)\n", def.name, def.value);
        std::printf("\t\tPossible values:\n");
        for (int k = 0; k < spec->numItems; ++k) {
            const ParamSpecItem &it = spec->items[k];
            if (showInternal)
                std::printf("\t\t\t%s\t(%d): %s (internal=%d)\n", it.name, it.value, it.description, it.hidden);
            else if (!it.hidden)
                std::printf("\t\t\t%s\t(%d): %s\n", it.name, it.value, it.description);
        }
        break;
    }
    default: break;
    }
}

void printAllParamSpecs(int showInternal)
{
    std::printf("Vorano options:\n");
    const ParamSpec *table = getVoranoParamSpecifications();
    for (int i = 0; i < getNbParamSpecs(); ++i) printParamSpecs(&table[i], showInternal);
    std::fflush(stdout);
}

int writeJsonOptionsDefinition(VR_context *vc, const char *path)
{
    vrn_printf(vc, "Writing options description JSON to %s\n", path ? path : "");
    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateArray());
    if (!root) return -503;
    const ParamSpec *table = getVoranoParamSpecifications();
    for (int i = 0; i < getNbParamSpecs(); ++i) {
        if (table[i].tags & VRN_TAG_HIDDEN) continue;
        // Once added, the object belongs to root and is freed with it. An option whose object
        // could not be created is left out of the array.
        if (cJSON *o = optionObject(&table[i])) cJSON_AddItemToArray(root.get(), o);
    }
    std::unique_ptr<char, TextDeleter> text(cJSON_Print(root.get()));
    if (!text) return -503;
    // The file is opened only after the whole text exists, because "w" empties an existing file: a
    // -503 return leaves the old contents alone. A null path ends in -505, like a failed open.
    FILE *f = path ? std::fopen(path, "w") : nullptr;
    if (f == nullptr) return -505;
    std::fputs(text.get(), f);
    std::fclose(f);
    return 0;
}
