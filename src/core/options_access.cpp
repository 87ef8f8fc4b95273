// Setting, reading and documenting options by identifier and by name; the
// public VR_ forms forward to the VRN_ functions.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/guard.h"
#include "core/instance.h"
#include "core/options_line.h"
#include "core/options_listing.h"
#include "core/output.h"
#include "core/params.h"

namespace {

// Internal setting outside the option table, read by the multistart driver.
constexpr int kSpecialParamId = 999;

// The run instances of the multistart, multi-algorithm and tuner drivers take
// settings from their driver while their solve is marked; every other
// instance refuses while a solve runs on it (the solve holds the mutex).
bool refusedWhileSolving(const VR_context *vc)
{
    return vc->solve_called == 1 && !(vc->sub_multistart || vc->sub_ms_mip || vc->sub_multialg || vc->sub_tuner);
}

bool isIntegerKind(const ParamSpec *spec) { return spec->type == VRN_PT_INT || spec->type == VRN_PT_ENUM; }

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Steps shared by the setters by name after their own checks: the tuner file
// option reads the file; anything else is one two-token line for the line
// interpreter. 0 when the line was accepted, 1 when it was refused.
int setByName(VR_context *vc, const char *name, const char *text)
{
    if (name != nullptr && vrnEqualIgnoreCase(name, "tuner_optionsfile")) return VRN_load_tuner_file(vc, text);
    return vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        const char *tokens[2] = {name ? name : "", text};
        const int count = text ? 2 : 1;
        int kind = VRN_KIND_UNKNOWN;
        return do_parsed_line(vc, -1, count, tokens, VRN_MODE_OPTION_FILE, &kind) == VRN_LINE_SET ? 0 : 1;
    });
}

// Checks of the setters by name: 0 to proceed, else the code to return.
int byNameChecks(VR_context *vc, const char *fname)
{
    if (vrn_magic_check(vc, 0, fname)) return -516;
    if (vc->api_error == 1) return -515;
    if (vc->solve_called == 1) {
        vrn_printf(vc, "WARNING: Cannot call %s while solving.\n", fname);
        return -515;
    }
    return 0;
}

int countVisibleItems(const ParamSpec *spec)
{
    int n = 0;
    for (int k = 0; k < spec->numItems; ++k)
        if (!spec->items[k].hidden) ++n;
    return n;
}

}  // namespace

int VRN_set_int_param(VR_context *vc, int id, int value)
{
    if (vrn_magic_check(vc, 0, "VRN_set_int_param")) return -516;
    if (vc->api_error == 1) return -515;
    if (refusedWhileSolving(vc)) {
        vrn_printf(vc, "WARNING: Cannot call VR_set_int_param while solving.\n");
        return -515;
    }
    return vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        int result = -521;
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        if (spec != nullptr && isIntegerKind(spec)) {
            int32_t *slot = getIntParamPtr(&vc->opt, spec);
            const int32_t before = *slot;
            *slot = value;
            result = 0;
            if (id == VR_PARAM_OUTLEV) {
                if (before == 0 && value >= 1) {
                    vc->opt.outlev = value;
                    openPrintFile(vc);
                } else {
                    vc->opt.outlev = clampInt(value, 0, 6);
                }
            } else if (id == VR_PARAM_OUTMODE) {
                vc->opt.outmode = clampInt(value, 0, 2);
                openPrintFile(vc);
            }
        }
        if (id == kSpecialParamId) {
            vc->param_special_a = value;
            result = 0;
        }
        if (result == -521) vrn_printf(vc, "%s() Unknown parameter %d\n", "VRN_set_int_param", id);
        return result;
    });
}

int VRN_set_double_param(VR_context *vc, int id, double value)
{
    if (vrn_magic_check(vc, 0, "VRN_set_double_param")) return -516;
    if (vc->api_error == 1) return -515;
    if (refusedWhileSolving(vc)) {
        vrn_printf(vc, "WARNING: Cannot call VR_set_double_param while solving.\n");
        return -515;
    }
    return vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        if (spec != nullptr && spec->type == VRN_PT_DBL) {
            *getDblParamPtr(&vc->opt, spec) = value;
            return 0;
        }
        vrn_printf(vc, "%s() Unknown parameter %d\n", "VRN_set_double_param", id);
        return -516;
    });
}

int VRN_set_char_param(VR_context *vc, int id, const char *text)
{
    // A text of blanks and control characters counts as empty: it could
    // not be written to an option file and read back.
    if (vrnOptionTextBlank(text)) return -1;
    if (vrn_magic_check(vc, 0, "VRN_set_char_param")) return -516;
    if (refusedWhileSolving(vc)) {
        vrn_printf(vc, "WARNING: Cannot call VR_set_char_param while solving.\n");
        return -515;
    }
    return vrnRunTrapped(vc, [&] {
        // Own copy: `text` may be the option's current text, freed by the store.
        const std::string value(text);
        bool readTunerFile = false;
        {
            VrnLock lock(vc);
            const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
            if (spec == nullptr || spec->type != VRN_PT_STR) return -2;
            setStrParamValue(vc, &vc->opt, spec, value.c_str());
            switch (id) {
            case VR_PARAM_BLASOPTIONLIB: vc->blas_loaded = 0; break;
            case VR_PARAM_OUTDIR: validateOutDir(vc); break;
            case VR_PARAM_OUTNAME: openPrintFile(vc); break;
            case VR_PARAM_TUNER_OPTIONSFILE: readTunerFile = true; break;
            default: break;
            }
        }
        // The reader takes the mutex itself.
        if (readTunerFile) return VRN_load_tuner_file(vc, value.c_str());
        return 0;
    });
}

int VRN_set_char_param_by_name(VR_context *vc, const char *name, const char *text)
{
    if (const int rc = byNameChecks(vc, "VRN_set_char_param_by_name")) return rc;
    return setByName(vc, name, text);
}

int VRN_set_int_param_by_name(VR_context *vc, const char *name, int value)
{
    if (const int rc = byNameChecks(vc, "VRN_set_int_param_by_name")) return rc;
    char text[20];
    std::snprintf(text, sizeof text, "%d", value);
    return setByName(vc, name, text);
}

int VRN_set_double_param_by_name(VR_context *vc, const char *name, double value)
{
    if (const int rc = byNameChecks(vc, "VRN_set_double_param_by_name")) return rc;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromNameBinSearch(vc, name);
        if (spec == nullptr || spec->type != VRN_PT_DBL) return -516;
        VrnLock lock(vc);
        *getDblParamPtr(&vc->opt, spec) = value;
        return 0;
    });
}

int VRN_set_param_by_name(VR_context *vc, const char *name, double value)
{
    if (vrn_magic_check(vc, 0, "VRN_set_param_by_name")) return -516;
    if (vc->api_error == 1) return -515;
    const ParamSpec *spec = nullptr;
    if (const int rc = vrnRunTrapped(vc, [&] {
            spec = getParamSpecsFromNameBinSearch(vc, name);
            return 0;
        }))
        return rc;
    if (spec == nullptr || spec->type == VRN_PT_STR) return -521;
    if (spec->type == VRN_PT_DBL) return VRN_set_double_param(vc, spec->id, value);
    // Truncation toward zero; a value outside the int range would make the
    // conversion undefined, so it is held at the range's ends.
    if (std::isnan(value)) return -521;
    double t = std::trunc(value);
    if (t < static_cast<double>(INT32_MIN)) t = static_cast<double>(INT32_MIN);
    if (t > static_cast<double>(INT32_MAX)) t = static_cast<double>(INT32_MAX);
    return VRN_set_int_param(vc, spec->id, static_cast<int>(t));
}

int VRN_get_int_param(VR_context *vc, int id, int *out)
{
    if (vrn_magic_check(vc, 0, "VRN_get_int_param")) return -516;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        if (spec == nullptr || !isIntegerKind(spec)) {
            vrn_printf(vc, "%s() Unknown parameter %d\n", "VRN_get_int_param", id);
            return -521;
        }
        if (out == nullptr) return -521;
        *out = *getIntParamPtr(&vc->opt, spec);
        return 0;
    });
}

int VRN_get_double_param(VR_context *vc, int id, double *out)
{
    if (vrn_magic_check(vc, 0, "VRN_get_double_param")) return -516;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        if (spec == nullptr || spec->type != VRN_PT_DBL) {
            vrn_printf(vc, "%s() Unknown parameter %d\n", "VRN_get_double_param", id);
            return -521;
        }
        if (out == nullptr) return -521;
        *out = *getDblParamPtr(&vc->opt, spec);
        return 0;
    });
}

int VRN_get_int_param_by_name(VR_context *vc, const char *name, int *out)
{
    if (out) *out = 0;
    if (vrn_magic_check(vc, 0, "VRN_get_int_param_by_name")) return -516;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromNameBinSearch(vc, name);
        if (spec == nullptr || !isIntegerKind(spec) || out == nullptr) return -521;
        *out = *getIntParamPtr(&vc->opt, spec);
        return 0;
    });
}

int VRN_get_double_param_by_name(VR_context *vc, const char *name, double *out)
{
    if (out) *out = 0.0;
    if (vrn_magic_check(vc, 0, "VRN_get_double_param_by_name")) return -516;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromNameBinSearch(vc, name);
        if (spec == nullptr || spec->type != VRN_PT_DBL || out == nullptr) return -516;
        *out = *getDblParamPtr(&vc->opt, spec);
        return 0;
    });
}

int VRN_get_param_name(VR_context *vc, int id, char *buf, size_t len)
{
    if (vrn_magic_check(vc, 0, "VRN_get_param_name")) return -516;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        if (spec == nullptr || buf == nullptr) return -521;
        const size_t n = std::strlen(spec->name);
        if (len <= n) return -521;
        std::memcpy(buf, spec->name, n + 1);
        return 0;
    });
}

int VRN_get_param_doc(VR_context *vc, int id, char *buf, size_t len)
{
    if (vrn_magic_check(vc, 0, "VRN_get_param_doc")) return -516;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        if (spec == nullptr || buf == nullptr) return -521;
        const char *text = (spec->tags & VRN_TAG_HIDDEN) ? "Internal parameter" : spec->description;
        const size_t n = std::strlen(text);
        if (len <= n + 1) return -521;  // the text, a line feed and the terminator
        std::memcpy(buf, text, n);
        buf[n] = '\n';
        buf[n + 1] = '\0';
        return 0;
    });
}

int VRN_get_param_type(VR_context *vc, int id, int *type)
{
    if (vrn_magic_check(vc, 0, "VRN_get_param_type")) return -516;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        if (spec == nullptr || type == nullptr) return -521;
        *type = spec->type == VRN_PT_DBL ? 1 : (spec->type == VRN_PT_STR ? 2 : 0);
        return 0;
    });
}

int VRN_get_num_param_values(VR_context *vc, int id, int *count)
{
    if (vrn_magic_check(vc, 0, "VRN_get_num_param_values")) return -516;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        if (spec == nullptr || count == nullptr) return -521;
        *count = (spec->type == VRN_PT_ENUM && !(spec->tags & VRN_TAG_HIDDEN)) ? countVisibleItems(spec) : 0;
        return 0;
    });
}

int VRN_get_param_value_doc_gen(VR_context *vc, int id, int key, char *buf, size_t len, int byValue)
{
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        if (spec == nullptr || buf == nullptr || spec->type != VRN_PT_ENUM || (spec->tags & VRN_TAG_HIDDEN))
            return -521;
        const ParamSpecItem *item = nullptr;
        if (byValue == 1) {
            for (int k = 0; k < spec->numItems && item == nullptr; ++k)
                if (spec->items[k].value == key) item = &spec->items[k];
            if (item != nullptr && item->hidden) return -521;
        } else {
            int position = 0;
            for (int k = 0; k < spec->numItems && item == nullptr; ++k) {
                if (spec->items[k].hidden) continue;
                if (position++ == key) item = &spec->items[k];
            }
        }
        if (item == nullptr) return -521;
        const size_t room = std::strlen(item->name) + std::strlen(item->description) + 7;
        const int needed = std::snprintf(nullptr, 0, "%d (%s): %s", item->value, item->name, item->description);
        if (len <= room || needed < 0 || static_cast<size_t>(needed) >= len) return -521;
        std::snprintf(buf, len, "%d (%s): %s", item->value, item->name, item->description);
        return 0;
    });
}

int VRN_get_param_value_doc(VR_context *vc, int id, int value, char *buf, size_t len)
{
    if (vrn_magic_check(vc, 0, "VRN_get_param_value_doc")) return -516;
    return VRN_get_param_value_doc_gen(vc, id, value, buf, len, 1);
}

int VRN_get_param_id(VR_context *vc, const char *name, int *id)
{
    if (vrn_magic_check(vc, 0, "VRN_get_param_id")) return -516;
    return vrnRunTrapped(vc, [&] {
        const ParamSpec *spec = getParamSpecsFromNameBinSearch(vc, name);
        if (spec == nullptr || id == nullptr) return -521;
        *id = spec->id;
        return 0;
    });
}

int VRN_get_param_id_from_index(VR_context *vc, int *id, int index)
{
    if (vrn_magic_check(vc, 0, "VRN_get_param_id_from_index")) return -516;
    if (id == nullptr) return -521;
    if (index < 0 || index >= getNbParamSpecs()) {
        *id = -1;
        return -521;
    }
    *id = getVoranoParamSpecifications()[index].id;
    return 0;
}

// ---- Public forms ----

int VR_load_param_file(VR_context *vc, const char *path) { return VRN_load_param_file(vc, path); }
int VR_save_param_file(VR_context *vc, const char *path) { return VRN_save_param_file(vc, path); }
int VR_load_tuner_file(VR_context *vc, const char *path) { return VRN_load_tuner_file(vc, path); }
int VR_reset_params_to_defaults(VR_context *vc) { return VRN_reset_params_to_defaults(vc); }

int VR_set_int_param_by_name(VR_context *vc, const char *name, int value)
{
    return VRN_set_int_param_by_name(vc, name, value);
}
int VR_set_char_param_by_name(VR_context *vc, const char *name, const char *value)
{
    return VRN_set_char_param_by_name(vc, name, value);
}
int VR_set_double_param_by_name(VR_context *vc, const char *name, double value)
{
    return VRN_set_double_param_by_name(vc, name, value);
}
int VR_set_param_by_name(VR_context *vc, const char *name, double value)
{
    return VRN_set_param_by_name(vc, name, value);
}
int VR_set_int_param(VR_context *vc, int id, int value) { return VRN_set_int_param(vc, id, value); }
int VR_set_char_param(VR_context *vc, int id, const char *value) { return VRN_set_char_param(vc, id, value); }
int VR_set_double_param(VR_context *vc, int id, double value) { return VRN_set_double_param(vc, id, value); }

int VR_get_int_param_by_name(VR_context *vc, const char *name, int *value)
{
    return VRN_get_int_param_by_name(vc, name, value);
}
int VR_get_double_param_by_name(VR_context *vc, const char *name, double *value)
{
    return VRN_get_double_param_by_name(vc, name, value);
}
int VR_get_int_param(VR_context *vc, int id, int *value) { return VRN_get_int_param(vc, id, value); }
int VR_get_double_param(VR_context *vc, int id, double *value) { return VRN_get_double_param(vc, id, value); }

int VR_get_param_name(VR_context *vc, int id, char *buf, size_t len) { return VRN_get_param_name(vc, id, buf, len); }
int VR_get_param_doc(VR_context *vc, int id, char *buf, size_t len) { return VRN_get_param_doc(vc, id, buf, len); }
int VR_get_param_type(VR_context *vc, int id, int *type) { return VRN_get_param_type(vc, id, type); }
int VR_get_num_param_values(VR_context *vc, int id, int *count) { return VRN_get_num_param_values(vc, id, count); }
int VR_get_param_value_doc(VR_context *vc, int id, int value, char *buf, size_t len)
{
    return VRN_get_param_value_doc(vc, id, value, buf, len);
}

int VR_get_param_value_doc_from_index(VR_context *vc, int id, int index, char *buf, size_t len)
{
    if (vrn_magic_check(vc, 0, "VR_get_param_value_doc_from_index")) return -516;
    return VRN_get_param_value_doc_gen(vc, id, index, buf, len, 0);
}

int VR_get_param_id(VR_context *vc, const char *name, int *id) { return VRN_get_param_id(vc, name, id); }
int VR_get_param_id_from_index(VR_context *vc, int *id, int index) { return VRN_get_param_id_from_index(vc, id, index); }

int VR_write_param_desc_file(VR_context *vc, const char *path)
{
    if (vrn_magic_check(vc, 0, "VR_write_param_desc_file")) return -516;
    return vrnRunTrapped(vc, [&] { return writeJsonOptionsDefinition(vc, path); });
}
