/*
 * Loads a JSON file into one tree held on the instance and answers keyed lookups from it.
 * vrnLoadDebugOptions fills vc->debug_options_json, the section getters walk down from it one key
 * at a time, and the typed getters pick a field of the item they reach. While the tree is null the
 * sections are null and the typed getters give their defaults. Items and texts handed out point
 * into the tree, so the next load or release ends their life.
 */
#include "core/options_debug.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// A null node passes through as null, which lets the section getters chain without checks: when k1
// is missing, getJsonSection2 still calls this and gets null.
cJSON *child(const cJSON *node, const char *key)
{
    if (node == nullptr || key == nullptr) return nullptr;
    return cJSON_GetObjectItem(node, key);  // ASCII case-insensitive
}

const char *textOf(const cJSON *item) { return cJSON_IsString(item) ? item->valuestring : nullptr; }

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

}  // namespace

void vrnReleaseDebugOptions(VR_context *vc)
{
    cJSON_Delete(vc->debug_options_json);
    // A load can return early after releasing, and later lookups or another release read this
    // pointer, so it must not keep the freed address.
    vc->debug_options_json = nullptr;
}

void vrnLoadDebugOptions(VR_context *vc)
{
    vrnReleaseDebugOptions(vc);
    const char *name = vc->opt.debugoptionsname;
    if (name == nullptr) return;
    std::unique_ptr<FILE, FileCloser> f(std::fopen(name, "rb"));
    if (!f) return;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return;
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return;
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0 && std::fread(text.data(), 1, text.size(), f.get()) != text.size()) {
        std::fputs("Error reading file", stderr);
        return;
    }
    // The string supplies the terminator the parser needs. An empty or malformed file leaves the
    // tree null, as if no file had been named.
    vc->debug_options_json = cJSON_Parse(text.c_str());
}

cJSON *getJsonSection1(VR_context *vc, const char *k1) { return child(vc->debug_options_json, k1); }
cJSON *getJsonSection2(VR_context *vc, const char *k1, const char *k2) { return child(getJsonSection1(vc, k1), k2); }
cJSON *getJsonSection3(VR_context *vc, const char *k1, const char *k2, const char *k3)
{
    return child(getJsonSection2(vc, k1, k2), k3);
}

int getDebugOptionIntValue1(VR_context *vc, const char *k1, int def)
{
    const cJSON *j = getJsonSection1(vc, k1);
    // The default covers only a missing item. One of another type counts as found: a JSON string
    // gives 0, because cJSON leaves its number fields at zero.
    return j ? j->valueint : def;
}
int getDebugOptionIntValue2(VR_context *vc, const char *k1, const char *k2, int def)
{
    const cJSON *j = getJsonSection2(vc, k1, k2);
    return j ? j->valueint : def;
}
int getDebugOptionIntValue3(VR_context *vc, const char *k1, const char *k2, const char *k3, int def)
{
    const cJSON *j = getJsonSection3(vc, k1, k2, k3);
    return j ? j->valueint : def;
}

double getDebugOptionDoubleValue1(VR_context *vc, const char *k1, double def)
{
    const cJSON *j = getJsonSection1(vc, k1);
    return j ? j->valuedouble : def;
}
double getDebugOptionDoubleValue2(VR_context *vc, const char *k1, const char *k2, double def)
{
    const cJSON *j = getJsonSection2(vc, k1, k2);
    return j ? j->valuedouble : def;
}
double getDebugOptionDoubleValue3(VR_context *vc, const char *k1, const char *k2, const char *k3, double def)
{
    const cJSON *j = getJsonSection3(vc, k1, k2, k3);
    return j ? j->valuedouble : def;
}

const char *getDebugOptionStringValue1(VR_context *vc, const char *k1, const char *def)
{
    const cJSON *j = getJsonSection1(vc, k1);
    return j ? textOf(j) : def;
}
const char *getDebugOptionStringValue2(VR_context *vc, const char *k1, const char *k2, const char *def)
{
    const cJSON *j = getJsonSection2(vc, k1, k2);
    return j ? textOf(j) : def;
}
const char *getDebugOptionStringValue3(VR_context *vc, const char *k1, const char *k2, const char *k3,
                                       const char *def)
{
    const cJSON *j = getJsonSection3(vc, k1, k2, k3);
    return j ? textOf(j) : def;
}
