/*
 * Interprets one line of option settings and stores its value in vc->opt. vrnTokenizeOptionLine
 * cuts the text into tokens, and do_parsed_line offers them to a fixed sequence of attempts in
 * which the first option matching by name decides the result. int_command matches, parses and
 * checks integer and enum options, so its callers can try it on one option after another until it
 * answers nonzero. The mode separates tuner lines, which may carry several values and skip side
 * effects, from ordinary ones. A negative lineNo marks a setting made by name instead of read from
 * a file.
 */
#include "core/options_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/context.h"
#include "core/output.h"

namespace {

const char *labelOf(int mode)
{
    return mode == VRN_MODE_TUNER_FILE ? "VRN_load_tuner_file" : "VRN_load_param_file";
}

// Reads an integer in the base its form shows (decimal, 0x hexadecimal,
// leading 0 octal); characters after the number are ignored. Returns false
// when no number starts the text or it does not fit in 32 bits.
bool readInteger(const char *text, int32_t *value)
{
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // get a good number refused.
    errno = 0;
    // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8, and "12abc" gives 12 with the
    // rest ignored.
    const long long v = std::strtoll(text, &end, 0);
    if (end == text) return false;
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// Binary search, so the table must stay sorted by name in strcmp order; an entry out of place
// could be missed. Case matters here, unlike in vrnEqualIgnoreCase.
const ParamSpec *findExactName(const char *name)
{
    const ParamSpec *t = getVoranoParamSpecifications();
    int lo = 0, hi = getNbParamSpecs() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(t[mid].name, name);  // strcmp compares as unsigned char
        if (c == 0) return &t[mid];
        if (c > 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// Joins the tokens after the name with single blanks, so a run of blanks or tabs inside a value
// shrinks to one blank.
std::string joinValue(int count, const char *const *tokens)
{
    std::string v;
    for (int i = 1; i < count; ++i) {
        if (i > 1) v += ' ';
        v += tokens[i];
    }
    return v;
}

bool sideEffectsOn(int mode) { return mode != VRN_MODE_TUNER_FILE; }

// A float option's line (step 6), under `name` for its messages.
int floatCommand(VR_context *vc, const char *name, const ParamSpec *spec, int lineNo, int count,
                 const char *const *tokens, int mode, int *kind)
{
    *kind = VRN_KIND_FLOAT;
    const bool tuner = mode == VRN_MODE_TUNER_FILE;
    if (count < 2) {
        // In a tuner file the name alone is accepted, and the option keeps its present value.
        if (tuner) return VRN_LINE_SET;
        vrn_printf(vc, "Argument for %s missing, line %d\n", name, lineNo);
        return VRN_LINE_REFUSED;
    }
    // Tuner lines may list several values; only the first is stored here. Elsewhere a second value
    // refuses the line before anything changes.
    if (count > 2 && !tuner) {
        vrn_printf(vc, "Extra tokens for %s, line %d\n", name, lineNo);
        return VRN_LINE_REFUSED;
    }
    char *end = nullptr;
    const double v = std::strtod(tokens[1], &end);
    // An end pointer that has not moved means strtod found no number at the start of the token.
    if (end == tokens[1]) {
        vrn_printf(vc, "Required numerical parameter not understood for %s, line %d\n", name, lineNo);
        return VRN_LINE_REFUSED;
    }
    *getDblParamPtr(&vc->opt, spec) = v;
    return VRN_LINE_SET;
}

// A string option's line (step 5).
int stringCommand(VR_context *vc, const ParamSpec *spec, int lineNo, int count, const char *const *tokens,
                  int mode, int *kind)
{
    *kind = VRN_KIND_STRING;
    const std::string value = count < 2 ? std::string() : joinValue(count, tokens);
    // Tested on the joined text in both modes, so a lone name, or a value whose first visible
    // character is '#', is refused before the setter runs.
    if (vrnOptionTextWithoutValue(value.c_str())) {
        vrn_printf(vc, "Argument for %s missing, line %d\n", spec->name, lineNo);
        return VRN_LINE_REFUSED;
    }
    setStrParamValue(vc, &vc->opt, spec, value.c_str());
    if (sideEffectsOn(mode)) {
        switch (spec->id) {
        case VR_PARAM_BLASOPTIONLIB: vc->blas_loaded = 0; break;
        case VR_PARAM_OUTDIR: validateOutDir(vc); break;
        case VR_PARAM_OUTNAME: openPrintFile(vc); break;
        default: break;
        }
    }
    return VRN_LINE_SET;
}

// The options whose setting has side effects on output, tried first.
int outputFirst(VR_context *vc, int lineNo, int count, const char *const *tokens, int mode, bool *matched)
{
    // These are tried ahead of the general table loop because that loop does not call
    // openPrintFile. Of the four, VR_PARAM_OUTMODE and VR_PARAM_OUTLEV lead to that call.
    static const int ids[] = {VR_PARAM_HESSOPT, VR_PARAM_GRADOPT, VR_PARAM_OUTMODE, VR_PARAM_OUTLEV};
    *matched = false;
    for (int id : ids) {
        const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, id);
        int32_t *slot = getIntParamPtr(&vc->opt, spec);
        // int_command overwrites *slot, so the old value is saved for the test below: a level
        // going from 0 to 3 opens the print file, one going from 2 to 3 does not.
        const int32_t before = *slot;
        const int r = int_command(vc, spec->name, lineNo, count, tokens, slot, spec, mode);
        // Zero means the line names another option, so the next one is tried.
        if (r == 0) continue;
        *matched = true;
        if (r < 0) return VRN_LINE_REFUSED;
        if (sideEffectsOn(mode) && count >= 2) {
            if (id == VR_PARAM_OUTMODE) openPrintFile(vc);
            if (id == VR_PARAM_OUTLEV && before == 0 && *slot > 0) openPrintFile(vc);
        }
        return VRN_LINE_SET;
    }
    return 0;
}

}  // namespace

// Folds only the letters A to Z, independent of locale. Two null pointers are equal; a null and a
// text are not.
bool vrnEqualIgnoreCase(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr) return a == b;
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
    }
    // The loop stops at the end of the shorter text, so both must have ended here; otherwise
    // "tuner" would match "tuner_optionsfile".
    return *a == *b;
}

bool vrnOptionTextWithoutValue(const char *text)
{
    // The file writer turns control characters and DEL into blanks; the
    // first visible character then begins the value's first token.
    for (const char *c = text; c != nullptr && *c != '\0'; ++c) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and be skipped as if
        // they were blanks.
        const auto u = static_cast<unsigned char>(*c);
        if (u > 0x20 && u != 0x7f) return u == '#';
    }
    return true;
}

// Works in place: strtok_r writes terminators into line and the tokens point into it, so the
// buffer must outlive their use.
int vrnTokenizeOptionLine(char *line, char **tokens)
{
    int count = 0;
    char *save = nullptr;
    for (char *tok = strtok_r(line, " \t\r\n", &save); tok != nullptr && count < VRN_LINE_MAX_TOKENS;
         tok = strtok_r(nullptr, " \t\r\n", &save)) {
        // Only a '#' that starts a token opens a comment: "name 3 # note" gives two tokens, while
        // "a#b" stays one. A blank or pure comment line gives 0.
        if (tok[0] == '#') break;
        tokens[count++] = tok;
    }
    return count;
}

// Returns 0 when the line names another option, 1 when it is accepted and -1 when it is refused.
// *dst is written only after the value has passed its checks, so a refusal keeps the old setting.
int int_command(VR_context *vc, const char *name, int lineNo, int count, const char *const *tokens,
                int32_t *dst, const ParamSpec *spec, int mode)
{
    if (!vrnEqualIgnoreCase(tokens[0], name)) return 0;
    const char *label = labelOf(mode);
    const bool byName = lineNo < 0;
    if (mode == VRN_MODE_TUNER_FILE) {
        // Accepted without a value, leaving *dst as it was.
        if (count < 2) return 1;
    } else if (count < 2) {
        if (byName)
            vrn_printf(vc, "VRN_set_param missing argument for '%s'\n", name);
        else
            vrn_printf(vc, "%s missing argument for '%s', line %d\n", label, name, lineNo);
        return -1;
    } else if (count > 2) {
        if (byName) {
            vrn_printf(vc, "VRN_set_param found extra tokens for '%s'\n", name);
            return -1;
        }
        // For a line from a file the extra tokens only cause this message; with values 3 and 4,
        // parsing goes on with 3. A setting made by name was refused above.
        vrn_printf(vc, "%s found extra tokens for '%s', line %d\n", label, name, lineNo);
    }
    const char *text = tokens[1];
    int32_t value = 0;
    // A number is tried first. Keywords are compared only when no number that fits in 32 bits
    // starts the text.
    if (!readInteger(text, &value)) {
        if (spec->type == VRN_PT_ENUM) {
            for (int k = 0; k < spec->numItems; ++k) {
                const char *kw = spec->items[k].name;
                if (kw != nullptr && vrnEqualIgnoreCase(kw, text)) {
                    *dst = spec->items[k].value;
                    return 1;
                }
            }
            if (byName)
                vrn_printf(vc, "VRN_set_param detects syntax error for '%s'\n", name);
            else
                vrn_printf(vc, "%s detects syntax error for '%s', line %d\n", label, name, lineNo);
            return -1;
        }
        if (byName)
            vrn_printf(vc, "VRN_set_param detects bad option value '%s' for option '%s'.\n", text, name);
        else
            vrn_printf(vc, "%s detects bad option value '%s' for option '%s'.\n", label, text, name);
        vrn_printf(vc, "The value for this option setting should be a simple number.\n");
        return -1;
    }
    // An enum number must equal the value of one of the listed items. Both outcomes return here,
    // so the bounds below concern plain integers.
    if (spec->type == VRN_PT_ENUM) {
        for (int k = 0; k < spec->numItems; ++k) {
            if (spec->items[k].value == value) {
                *dst = value;
                return 1;
            }
        }
        if (byName)
            vrn_printf(vc, "VRN_set_param detects syntax error for '%s': %d is not a valid value\n", name, value);
        else
            vrn_printf(vc, "%s detects syntax error for '%s', line %d: %d is not a valid value\n", label, name,
                       lineNo, value);
        return -1;
    }
    // A bound applies only when its flag is set in boundKind, and the limit itself is allowed:
    // with a minimum of 0, the value 0 passes and -1 is refused.
    if ((spec->boundKind & VRN_BOUND_MIN) && value < spec->intMin) {
        if (byName)
            vrn_printf(vc, "VRN_set_param finds value %d for '%s' out of range (minimum is %d)\n", value, name,
                       spec->intMin);
        else
            vrn_printf(vc, "%s finds value %d for '%s' out of range (minimum is %d), line %d\n", label, value, name,
                       spec->intMin, lineNo);
        return -1;
    }
    if ((spec->boundKind & VRN_BOUND_MAX) && value > spec->intMax) {
        if (byName)
            vrn_printf(vc, "VRN_set_param finds value %d for '%s' out of range (maximum is %d)\n", value, name,
                       spec->intMax);
        else
            vrn_printf(vc, "%s finds value %d for '%s' out of range (maximum is %d), line %d\n", label, value, name,
                       spec->intMax, lineNo);
        return -1;
    }
    *dst = value;
    return 1;
}

// Once a name matches, the search ends even if the value is refused, so a bad value is not tried
// again as another type. *kind starts as integer and is replaced by the float, string and unknown
// branches; the stream reader passes it on with the tokens of a tuner line.
int do_parsed_line(VR_context *vc, int lineNo, int count, const char *const *tokens, int mode, int *kind)
{
    *kind = VRN_KIND_INT;
    const char *name = tokens[0];

    // 1. Options with output side effects.
    bool matched = false;
    const int first = outputFirst(vc, lineNo, count, tokens, mode, &matched);
    if (matched) return first;

    // 2. Every integer and enum option, in table order.
    const ParamSpec *table = getVoranoParamSpecifications();
    const int n = getNbParamSpecs();
    for (int i = 0; i < n; ++i) {
        const ParamSpec *spec = &table[i];
        if (spec->type != VRN_PT_INT && spec->type != VRN_PT_ENUM) continue;
        int32_t *slot = getIntParamPtr(&vc->opt, spec);
        const int r = int_command(vc, spec->name, lineNo, count, tokens, slot, spec, mode);
        if (r == 0) continue;
        // Clears the flag whenever the line sets this value, even if the option already held it.
        if (r > 0 && spec->id == VR_PARAM_BLASOPTION && *slot == 2 && count >= 2 && sideEffectsOn(mode))
            vc->blas_loaded = 0;
        return r > 0 ? VRN_LINE_SET : VRN_LINE_REFUSED;
    }

    // 3. Deprecated names.
    int numDeprecated = 0;
    const VrnDeprecatedName *deprecated = getDeprecatedNames(&numDeprecated);
    for (int i = 0; i < numDeprecated; ++i) {
        const VrnDeprecatedName &d = deprecated[i];
        if (!vrnEqualIgnoreCase(d.oldName, name)) continue;
        const ParamSpec *succ = getParamSpecsFromAPIId(nullptr, d.successorId);
        vrn_printf(vc, "WARNING:  Option '%s' deprecated, please use '%s'.\n", name, succ->name);
        // Such an entry is only announced: the warning names the successor, but nothing is stored.
        if (!d.apply) return VRN_LINE_REFUSED;
        if (succ->type == VRN_PT_INT || succ->type == VRN_PT_ENUM) {
            // int_command compares its name argument with tokens[0], so it needs the old name; the
            // successor's name would not match and the line would be refused. The slot, type and
            // limits are the successor's.
            const int r = int_command(vc, d.oldName, lineNo, count, tokens, getIntParamPtr(&vc->opt, succ), succ,
                                      mode);
            return r > 0 ? VRN_LINE_SET : VRN_LINE_REFUSED;
        }
        if (succ->type == VRN_PT_DBL) return floatCommand(vc, d.oldName, succ, lineNo, count, tokens, mode, kind);
        return VRN_LINE_REFUSED;
    }

    // 4. String options, by name without regard to case.
    for (int i = 0; i < n; ++i) {
        const ParamSpec *spec = &table[i];
        if (spec->type == VRN_PT_STR && vrnEqualIgnoreCase(spec->name, name))
            return stringCommand(vc, spec, lineNo, count, tokens, mode, kind);
    }

    // 5. Float options, exact names only.
    if (const ParamSpec *spec = findExactName(name); spec != nullptr && spec->type == VRN_PT_DBL)
        return floatCommand(vc, spec->name, spec, lineNo, count, tokens, mode, kind);

    // 6. Unknown.
    if (lineNo < 0)
        vrn_printf(vc, "VR_set_param found unknown token '%s'\n", name);
    else
        vrn_printf(vc, "VR_load_param_file found unknown token '%s', line %d\n", name, lineNo);
    *kind = VRN_KIND_UNKNOWN;
    // A float option's name typed in another case also ends here, because the float step compares
    // names exactly.
    return VRN_LINE_UNKNOWN;
}
