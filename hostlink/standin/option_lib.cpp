// The stand-in option library ("libtcfdclib64.dylib", interface version
// 4): the boot symbols and the option-object entries that the plug-in
// calls, over OptionSet.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "standin/option_store.h"
#include "standin/protocol.h"

using standin::OptionDef;
using standin::OptionSet;

namespace {

// Exports plain C functions that act on an OptionSet behind an opaque handle. XCreate makes the
// object and XFree deletes it, so other calls on a handle belong between those two. A loader can
// first ask CXAPIVersion about kVersion and CXCheck about an entry's codes in kEntries. The
// remaining functions convert C arguments, forward to the object and copy text results into
// buffers the caller provides.
constexpr int kVersion = 4;
constexpr int kTextLen = 256;

// Entries served, with their signature codes (result first).
const standin::EntrySig kEntries[] = {
    {"tcfReadDefinition", {3, 11}},
    {"tcfReadParameterFile", {3, 11}},
    {"tcfReadFromStr", {0, 11}},
    {"tcfClearMessages", {0}},
    {"tcfGetMessage", {0, 3, 12, 4}},
    {"tcfResetAllRecent", {0}},
    {"tcfGetInfoNr", {3, 3, 4, 4, 4, 4, 4, 4}},
    {"tcfGetValuesNr", {3, 3, 12, 4, 14, 12}},
    {"tcfEchoSet", {0, 3}},
    {"tcfEOLOnlySet", {3, 3}},
    {"tcfGetDefinedStr", {15, 11}},
    {"tcfGetIntStr", {3, 11}},
    {"tcfGetDblStr", {13, 11}},
    {"tcfGetStrStr", {12, 11}},
    {"tcfSetIntStr", {0, 11, 3}},
    {"tcfSetDblStr", {0, 11, 13}},
    {"tcfSetStrStr", {0, 11, 11}},
    {"tcfCount", {3}},
    {"tcfMessageCount", {3}},
};

// The cast is unchecked: h must be a handle filled by XCreate and not yet passed to XFree.
OptionSet &set(void *h) { return *static_cast<OptionSet *>(h); }

// Writes at most 255 characters and a terminator, so longer text is cut and a destination of
// kTextLen bytes is large enough for any result.
void copyText(char *buf, const std::string &s) { std::snprintf(buf, kTextLen, "%s", s.c_str()); }

}  // namespace

// kEntries must stay a real array, because the macro takes its length with std::size. A new
// exported entry needs a row there too, or CXCheck refuses it.
STANDIN_BOOT(OptionSet, XCreate, XFree, CXCheck, CXAPIVersion, kEntries, "option object", kVersion)
// Options of one library are looked for in this directory (kept only).
STANDIN_EXPORT void CtcfSetLoadPath(const char *) {}

// The C string becomes a std::string in the call, so path must not be null; the same holds for the
// names and texts passed below.
STANDIN_EXPORT int CtcfReadDefinition(void *h, const char *path) { return set(h).readDefinition(path); }
STANDIN_EXPORT int CtcfReadParameterFile(void *h, const char *path) { return set(h).readParameterFile(path); }
STANDIN_EXPORT void CtcfReadFromStr(void *h, const char *text) { set(h).readFromString(text); }
STANDIN_EXPORT void tcfClearMessages(void *h) { set(h).messages.clear(); }
STANDIN_EXPORT void CtcfGetMessage(void *h, int nr, char *text, int *type)
{
    const auto &m = set(h).messages;
    // Message numbers are 1-based: with three messages, nr 3 reads index 2, while 0 and 4 give
    // empty text and type 0.
    if (nr < 1 || nr > static_cast<int>(m.size())) {
        text[0] = '\0';
        *type = 0;
        return;
    }
    copyText(text, m[static_cast<std::size_t>(nr - 1)].text);
    *type = m[static_cast<std::size_t>(nr - 1)].type;
}
STANDIN_EXPORT void tcfResetAllRecent(void *h) { set(h).resetAllRecent(); }
// defined, recently set, reference number, data type, option type (the data
// type again), group (always 0); nonzero for a number out of range.
STANDIN_EXPORT int tcfGetInfoNr(void *h, int nr, int *defined, int *recent, int *ref, int *type, int *optType,
                                int *group)
{
    const OptionDef *d = set(h).byNumber(nr);
    // Returns before any output is written, so the caller's variables keep their old contents for
    // a bad number.
    if (!d) return 1;
    *defined = d->defined;
    *recent = d->recent;
    *ref = d->ref;
    *type = d->type;
    *optType = d->type;
    *group = 0;
    return 0;
}
STANDIN_EXPORT int CtcfGetValuesNr(void *h, int nr, char *name, int *ival, double *dval, char *sval)
{
    OptionSet &s = set(h);
    const OptionDef *d = s.byNumber(nr);
    if (!d) return 1;
    copyText(name, d->name);
    *ival = s.getInt(d->name);
    *dval = s.getDbl(d->name);
    copyText(sval, s.getStr(d->name));
    return 0;
}
STANDIN_EXPORT void tcfEchoSet(void *h, int on) { set(h).echo = on != 0; }
STANDIN_EXPORT int tcfEOLOnlySet(void *h, int on)
{
    // The old mode is returned so that a caller can switch it for one read and put it back
    // afterwards.
    const int before = set(h).eolOnly;
    set(h).eolOnly = on != 0;
    return before;
}
STANDIN_EXPORT int CtcfGetDefinedStr(void *h, const char *name) { return set(h).isDefined(name); }
STANDIN_EXPORT int CtcfGetIntStr(void *h, const char *name) { return set(h).getInt(name); }
STANDIN_EXPORT double CtcfGetDblStr(void *h, const char *name) { return set(h).getDbl(name); }
STANDIN_EXPORT char *CtcfGetStrStr(void *h, const char *name, char *buf)
{
    // The result is the caller's own buffer, so nothing has to be freed; an unknown name gives
    // empty text.
    copyText(buf, set(h).getStr(name));
    return buf;
}
STANDIN_EXPORT void CtcfSetIntStr(void *h, const char *name, int v) { set(h).setInt(name, v); }
STANDIN_EXPORT void CtcfSetDblStr(void *h, const char *name, double v) { set(h).setDbl(name, v); }
STANDIN_EXPORT void CtcfSetStrStr(void *h, const char *name, const char *v) { set(h).setStr(name, v); }
STANDIN_EXPORT int tcfCount(void *h) { return set(h).count(); }
STANDIN_EXPORT int tcfMessageCount(void *h) { return static_cast<int>(set(h).messages.size()); }
