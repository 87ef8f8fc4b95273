/*
 * Runs the checks that precede the per-item work of the definition calls, and the helpers that
 * work uses. A list call first passes a prologue, which either ends it with a public code or
 * returns kVrProceed; the header's templates then build a VrEntries and run the work on it.
 * Refusals made inside the work go through VrEntries::refuse, which picks the sticky or the mild
 * report from the getter flag. The other helpers build the index list for the _all forms and move
 * names in and out.
 */
#include "api/definition_forms.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kNullParam = "ERROR: Parameter %s passed to %s() is NULL.\n";
constexpr const char *kIndexRange = "       The index should be less than %d and non-negative.\n";

}  // namespace

bool vrFinite(double v) { return std::isfinite(v); }

int vrEnterChecked(VR_context *vc, const char *name, bool sticky)
{
    // The instance check must come first, since the next line reads a field of vc.
    if (vrn_magic_check(vc, 0, name)) return -516;
    if (sticky && vc->api_error == 1) return -515;
    return 0;
}

int vrRestartRefused(VR_context *vc, VrRestart rule, const char *name)
{
    switch (rule) {
    case VrRestart::Check: return vr_restart_check(vc, name);
    case VrRestart::Only: return vr_restart_only(vc, name);
    case VrRestart::None: break;
    }
    return 0;
}

int VrEntries::refuse(int code, const char *format, ...) const
{
    // The text is formatted here once and passed on through "%s", so a percent sign that came in
    // with a name is not read as a format again. Longer texts are cut to 1024 characters.
    char buf[1025];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return getter_ ? vrRefuseGetter(vc_, code, "%s", buf) : vrRefuse(vc_, code, "%s", buf);
}

int VrEntries::refuseIndex(int32_t j, int32_t count) const
{
    // The result of refuse() is dropped on purpose: the range line still has to be printed, and
    // the family's code is returned either way.
    refuse(kind_.indexCode, kind_.indexMessage, j);
    vrn_printf(vc_, kIndexRange, count);
    return kind_.indexCode;
}

int vrSetterPrologue(VR_context *vc, const VrItemKind &kind, const VrSetterForm &form, int32_t n,
                     const int32_t *indices, bool single)
{
    if (const int rc = vrEnter(vc, form.name)) return rc;
    if (vr_api_check(vc, kind.needVariables, kind.needConstraints, 0, kind.needResiduals, form.name)) return -515;
    if (vrRestartRefused(vc, form.restart, form.name)) return -515;
    if (!single) {
        // A count of 0 ends the call before the array checks, so null arrays are accepted with it.
        if (n == 0) return 0;
        if (n < 0) return vrRefuse(vc, -526, kind.countMessage, form.name);
        if (indices == nullptr) return vrRefuse(vc, -517, kNullParam, kind.indexParam, form.name);
        if (form.valueParam != nullptr && form.values == nullptr) {
            if (form.nullValuesMessage) return vrRefuse(vc, -517, form.nullValuesMessage, form.name);
            return vrRefuse(vc, -517, kNullParam, form.valueParam, form.name);
        }
    }
    if (form.precheck) {
        if (const int rc = form.precheck(vc, form.name, n, single)) return rc;
    }
    return kVrProceed;
}

int vrGetterPrologue(VR_context *vc, const VrItemKind &kind, const VrGetterForm &form, int32_t n,
                     const int32_t *indices, bool single)
{
    if (const int rc = vrEnterChecked(vc, form.checkName, form.sticky)) return rc;
    if (vr_api_check(vc, kind.needVariables, kind.needConstraints, 0, kind.needResiduals, form.orderName))
        return -515;
    // kind.count is a pointer to member, so the same code reads num_vars, num_cons, num_rsds or
    // num_compcons.
    const int32_t count = vc->*kind.count;
    if (single) {
        if (form.limitMessage && count < 1) return vrRefuseGetter(vc, -526, form.limitMessage, form.name, count);
    } else {
        if (n == 0) return 0;
        if (n < 0) return vrRefuseGetter(vc, -526, form.countMessage ? form.countMessage : kind.countMessage, form.name);
        if (form.limitMessage && n > count) return vrRefuseGetter(vc, -526, form.limitMessage, form.name, count);
        if (indices == nullptr) return vrRefuseGetter(vc, -517, kNullParam, kind.indexParam, form.name);
    }
    if (form.output == nullptr) return vrRefuseGetter(vc, -517, kNullParam, form.outputParam, form.name);
    return kVrProceed;
}

VrIndexList::VrIndexList(VR_context *vc, int32_t n) : n_(n < 0 ? 0 : n)
{
    if (n_ == 0) return;
    // The destructor frees data_ through vrn_free_int also for an empty list, where it is still
    // null.
    vrnAllocWritten(vc, &data_, n_);  // written whole below
    for (int32_t k = 0; k < n_; ++k) data_[k] = k;
}

size_t vrLongestName(const char *const *names, int32_t n)
{
    size_t longest = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (names[i] == nullptr) continue;
        const size_t len = std::strlen(names[i]);
        if (len > longest) longest = len;
    }
    return longest;
}

int vrSetNameEntry(const VrEntries &e, char **slot, const char *const *names, int32_t i, size_t longest,
                   const char *param)
{
    // An absent text cannot become a name; refusing it keeps the rule that
    // the first bad entry ends the call.
    if (names[i] == nullptr)
        return e.refuse(-517, "ERROR: Parameter %s[%d] passed to %s() is NULL.\n", param, i, e.name());
    vrStoreName(e.vc(), slot, names[i], longest);
    return 0;
}

int vrGetNameEntry(const VrEntries &e, const char *stored, int32_t bufferSize, char *out,
                   const char *tooLongMessage, const char *param, int32_t i)
{
    // An item without a name reads as the empty name.
    if (out == nullptr)
        return e.refuse(-517, "ERROR: Parameter %s[%d] passed to %s() is NULL.\n", param, i, e.name());
    const char *text = stored ? stored : "";
    const size_t len = std::strlen(text);
    // len leaves out the terminator, so it must stay below bufferSize: "abc" needs 4 bytes and is
    // refused at 3. The sign test comes first because a negative size would turn into a huge
    // size_t.
    if (bufferSize <= 0 || len >= static_cast<size_t>(bufferSize)) return e.refuse(-526, tooLongMessage, text, bufferSize);
    std::memcpy(out, text, len + 1);
    return 0;
}
