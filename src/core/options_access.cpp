// Setting, reading and documenting options by identifier and by name; the
// public calls run these in their frame.
#include "core/options_access.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/instance.h"
#include "core/options_line.h"
#include "core/output.h"

namespace {

// Internal setting outside the option table, read by the multistart driver.
constexpr int kSpecialParamId = 999;

// Enumeration options are kept in the same int32 slots as integer ones, so both kinds go through
// the integer setters and readers.
bool isIntegerKind(const ParamSpec *spec) { return spec->type == VRN_PT_INT || spec->type == VRN_PT_ENUM; }

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Hidden items are left out so that the count matches the positions vrnParamValueDoc accepts: with
// four items, one of them hidden, the result is 3 and positions 0 to 2 are valid.
int countVisibleItems(const ParamSpec *spec)
{
    int n = 0;
    for (int k = 0; k < spec->numItems; ++k)
        if (!spec->items[k].hidden) ++n;
    return n;
}

}  // namespace

bool vrnOptionsHeldBySolve(const VR_context *vc)
{
    // The driver marks matter because a run instance has solve_called at 1 while its driver still
    // has to set options on it; one such mark is enough to let settings through.
    return vc->solve_called == 1 && !(vc->sub_multistart || vc->sub_ms_mip || vc->sub_multialg || vc->sub_tuner);
}

// Values other than the two output options are stored as given, without a bounds check; chkspecs
// later puts illegal ones back to their defaults.
int vrnStoreIntParam(VR_context *vc, int id, int value)
{
    int result = VR_RC_BAD_PARAMINPUT;
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    if (spec != nullptr && isIntegerKind(spec)) {
        int32_t *slot = getIntParamPtr(&vc->opt, spec);
        // The old value must be read before the slot is overwritten, as the outlev case below
        // depends on the change and not just on the new value.
        const int32_t before = *slot;
        *slot = value;
        result = 0;
        if (id == VR_PARAM_OUTLEV) {
            // The log is opened only when output goes from off to on: 0 to 3 opens it, while 3 to
            // 5 changes the level and leaves the log as it is.
            if (before == 0 && value >= 1) {
                vc->opt.outlev = value;
                openPrintFile(vc);
            } else {
                vc->opt.outlev = clampInt(value, 0, 6);
            }
        } else if (id == VR_PARAM_OUTMODE) {
            // The mode is clamped before the log is opened, so openPrintFile sees a value from 0
            // to 2; a request for 7 is stored as 2. The call is made even when the mode has not
            // changed.
            vc->opt.outmode = clampInt(value, 0, 2);
            openPrintFile(vc);
        }
    }
    // The table lookup does not decide the outcome for this identifier: the value goes to its own
    // field and clears the error, which also suppresses the message below.
    if (id == kSpecialParamId) {
        vc->param_special_a = value;
        result = 0;
    }
    if (result == VR_RC_BAD_PARAMINPUT) vrn_printf(vc, "%s() Unknown parameter %d\n", "VRN_set_int_param", id);
    return result;
}

// The type must match exactly: an integer option given here is refused with the message and not
// converted.
int vrnStoreDoubleParam(VR_context *vc, int id, double value)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    if (spec != nullptr && spec->type == VRN_PT_DBL) {
        *getDblParamPtr(&vc->opt, spec) = value;
        return 0;
    }
    vrn_printf(vc, "%s() Unknown parameter %d\n", "VRN_set_double_param", id);
    return VR_RC_BAD_VRPTR;
}

// *readTunerFile is only ever set to true here, so the caller must initialise it to false. The
// file is left to the caller because this routine runs under the instance mutex.
int vrnStoreCharParam(VR_context *vc, int id, const char *text, bool *readTunerFile)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    if (spec == nullptr || spec->type != VRN_PT_STR) return VRN_OPTION_NOT_TEXT;
    // The text is stored before the switch, since validateOutDir and openPrintFile are given only
    // the instance and have to find the new value there.
    setStrParamValue(vc, &vc->opt, spec, text);
    switch (id) {
    case VR_PARAM_BLASOPTIONLIB: vc->blas_loaded = 0; break;
    case VR_PARAM_OUTDIR: validateOutDir(vc); break;
    case VR_PARAM_OUTNAME: openPrintFile(vc); break;
    case VR_PARAM_TUNER_OPTIONSFILE: *readTunerFile = true; break;
    default: break;
    }
    return 0;
}

int vrnStoreOptionLine(VR_context *vc, const char *name, const char *text)
{
    const char *tokens[2] = {name ? name : "", text};
    // A null text shortens the line to one token, which keeps "name without a value" distinct from
    // "name with an empty value".
    const int count = text ? 2 : 1;
    int kind = VRN_KIND_UNKNOWN;
    const bool accepted = do_parsed_line(vc, -1, count, tokens, VRN_MODE_OPTION_FILE, &kind) == VRN_LINE_SET;
    return accepted ? 0 : VRN_OPTION_LINE_REFUSED;
}

int vrnReadIntParam(VR_context *vc, int id, int *out)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    // Only an unknown or non-integer option prints a message; a null out on a valid option fails
    // silently with the same code.
    if (spec == nullptr || !isIntegerKind(spec)) {
        vrn_printf(vc, "%s() Unknown parameter %d\n", "VRN_get_int_param", id);
        return VR_RC_BAD_PARAMINPUT;
    }
    if (out == nullptr) return VR_RC_BAD_PARAMINPUT;
    *out = *getIntParamPtr(&vc->opt, spec);
    return 0;
}

int vrnReadDoubleParam(VR_context *vc, int id, double *out)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    if (spec == nullptr || spec->type != VRN_PT_DBL) {
        vrn_printf(vc, "%s() Unknown parameter %d\n", "VRN_get_double_param", id);
        return VR_RC_BAD_PARAMINPUT;
    }
    if (out == nullptr) return VR_RC_BAD_PARAMINPUT;
    *out = *getDblParamPtr(&vc->opt, spec);
    return 0;
}

// Lookup, type and output pointer are tested together, so a caller cannot tell from the code which
// one failed, and *out is untouched on failure.
int vrnReadIntParamByName(VR_context *vc, const char *name, int *out)
{
    const ParamSpec *spec = getParamSpecsFromNameBinSearch(vc, name);
    if (spec == nullptr || !isIntegerKind(spec) || out == nullptr) return VR_RC_BAD_PARAMINPUT;
    *out = *getIntParamPtr(&vc->opt, spec);
    return 0;
}

int vrnReadDoubleParamByName(VR_context *vc, const char *name, double *out)
{
    const ParamSpec *spec = getParamSpecsFromNameBinSearch(vc, name);
    if (spec == nullptr || spec->type != VRN_PT_DBL || out == nullptr) return VR_RC_BAD_VRPTR;
    *out = *getDblParamPtr(&vc->opt, spec);
    return 0;
}

int vrnParamName(VR_context *vc, int id, char *buf, size_t len)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    if (spec == nullptr || buf == nullptr) return VR_RC_BAD_PARAMINPUT;
    const size_t n = std::strlen(spec->name);
    // The buffer needs room for the terminator too: "outlev" has 6 characters, so len must be at
    // least 7. A short buffer is left unwritten, not filled with a cut name.
    if (len <= n) return VR_RC_BAD_PARAMINPUT;
    std::memcpy(buf, spec->name, n + 1);
    return 0;
}

int vrnParamDoc(VR_context *vc, int id, char *buf, size_t len)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    if (spec == nullptr || buf == nullptr) return VR_RC_BAD_PARAMINPUT;
    // Hidden options still answer, but with a fixed text in place of their description. That text
    // has 18 characters, so it needs a buffer of 20.
    const char *text = (spec->tags & VRN_TAG_HIDDEN) ? "Internal parameter" : spec->description;
    const size_t n = std::strlen(text);
    if (len <= n + 1) return VR_RC_BAD_PARAMINPUT;  // the text, a line feed and the terminator
    std::memcpy(buf, text, n);
    buf[n] = '\n';
    buf[n + 1] = '\0';
    return 0;
}

int vrnParamType(VR_context *vc, int id, int *type)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    if (spec == nullptr || type == nullptr) return VR_RC_BAD_PARAMINPUT;
    *type = spec->type == VRN_PT_DBL ? 1 : (spec->type == VRN_PT_STR ? 2 : 0);
    return 0;
}

int vrnParamValueCount(VR_context *vc, int id, int *count)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    // Integer, float and string options, and hidden enumerations, succeed with a count of 0, so 0
    // is not an error sign.
    if (spec == nullptr || count == nullptr) return VR_RC_BAD_PARAMINPUT;
    *count = (spec->type == VRN_PT_ENUM && !(spec->tags & VRN_TAG_HIDDEN)) ? countVisibleItems(spec) : 0;
    return 0;
}

int vrnParamValueDoc(VR_context *vc, int id, int key, char *buf, size_t len, int byValue)
{
    const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
    if (spec == nullptr || buf == nullptr || spec->type != VRN_PT_ENUM || (spec->tags & VRN_TAG_HIDDEN))
        return VR_RC_BAD_PARAMINPUT;
    const ParamSpecItem *item = nullptr;
    // By value, the search covers hidden items as well and then refuses a hidden match; any
    // byValue other than 1 selects by position.
    if (byValue == 1) {
        for (int k = 0; k < spec->numItems && item == nullptr; ++k)
            if (spec->items[k].value == key) item = &spec->items[k];
        if (item != nullptr && item->hidden) return VR_RC_BAD_PARAMINPUT;
    } else {
        int position = 0;
        for (int k = 0; k < spec->numItems && item == nullptr; ++k) {
            if (spec->items[k].hidden) continue;
            // The position advances on visible items only. With items A, hidden B and C, key 1
            // gives C; a negative or too large key matches nothing and is refused below.
            if (position++ == key) item = &spec->items[k];
        }
    }
    if (item == nullptr) return VR_RC_BAD_PARAMINPUT;
    // Two limits apply. For a 4-letter name, a 10-letter description and value 1, the text takes
    // 20 characters and room is 21, so len must be at least 22. With value 100 the text takes 22,
    // and the measured length then demands 23.
    const size_t room = std::strlen(item->name) + std::strlen(item->description) + 7;
    const int needed = std::snprintf(nullptr, 0, "%d (%s): %s", item->value, item->name, item->description);
    if (len <= room || needed < 0 || static_cast<size_t>(needed) >= len) return VR_RC_BAD_PARAMINPUT;
    std::snprintf(buf, len, "%d (%s): %s", item->value, item->name, item->description);
    return 0;
}

int vrnParamId(VR_context *vc, const char *name, int *id)
{
    const ParamSpec *spec = getParamSpecsFromNameBinSearch(vc, name);
    if (spec == nullptr || id == nullptr) return VR_RC_BAD_PARAMINPUT;
    *id = spec->id;
    return 0;
}

int vrnParamIdFromIndex(int *id, int index)
{
    if (id == nullptr) return VR_RC_BAD_PARAMINPUT;
    // The index is checked against the table size before the table is read, so a caller can count
    // up from 0 until the call fails.
    if (index < 0 || index >= getNbParamSpecs()) {
        *id = -1;
        return VR_RC_BAD_PARAMINPUT;
    }
    *id = getVoranoParamSpecifications()[index].id;
    return 0;
}
