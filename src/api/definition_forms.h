// The three forms of the per-item families of the problem definition, run by
// one set of drivers:
//
//   index-list form  (vc, n, indices, values)  runs the whole call frame
//   single form      (vc, index, value)        the list form for one entry,
//                                              without the count and
//                                              absent-array checks, under the
//                                              list form's name
//   _all form        (vc, values)              checks under its own name, then
//                                              calls the public list form with
//                                              the index list 0 .. n-1
//
// Check order of a list setter: instance (-516), sticky error (-515, silent),
// call order, restart rule, count 0 (returns 0), negative count (-526),
// absent index array (-517), absent value array (-517), family checks made
// before the lock; then under the mutex, entry by entry in list order, the
// index check before the value check. The first refused entry ends the call;
// the entries before it keep their new values. Setter refusals are sticky;
// getter refusals set only return_code.
#pragma once

#include <cstdint>

#include "api/frame.h"
#include "model/problem_arrays.h"
#include "core/output.h"

// An item family: which count bounds its indices and how it reports.
struct VrItemKind {
    int32_t VR_context::*count;
    int needVariables, needConstraints, needResiduals;  // call-order needs
    const char *indexParam;    // name of the index array in messages
    int indexCode;             // code of an index out of range
    const char *indexMessage;  // first line of that refusal; %d the index
    const char *countMessage;  // negative count; %s the function
};

inline constexpr VrItemKind kVrVariables{
    &VR_context::num_vars, 1, 0, 0, "indexVars", -528,
    "ERROR: Variable index %d outside of range.\n",
    "ERROR: The number of variables passed to %s() must be non-negative.\n"};
inline constexpr VrItemKind kVrConstraints{
    &VR_context::num_cons, 0, 1, 0, "indexCons", -510,
    "ERROR: Constraint index %d outside of range.\n",
    "ERROR: The number of constraints passed to %s() must be non-negative.\n"};
inline constexpr VrItemKind kVrResiduals{
    &VR_context::num_rsds, 0, 0, 1, "indexRsds", -532,
    "ERROR: Residual index %d outside of range.\n",
    "ERROR: The number of residuals passed to %s() must be non-negative.\n"};
inline constexpr VrItemKind kVrCompcons{
    &VR_context::num_compcons, 0, 0, 0, "indexCompCons", -510,
    "ERROR: Complementarity constraint index %d outside of range.\n",
    "ERROR: The number of complementarity constraints passed to %s() must be non-negative.\n"};

enum class VrRestart { None, Check, Only };

// Returned by the prologues when the call goes on (public codes are <= 0).
constexpr int kVrProceed = 1;

// Runs the restart rule under `name`; 1 when the call was refused.
int vrRestartRefused(VR_context *vc, VrRestart rule, const char *name);

// Instance check (-516) and, when `sticky`, the sticky error (-515).
int vrEnterChecked(VR_context *vc, const char *name, bool sticky);

// The entries of one list call under the mutex (setters) or without it
// (getters). each() runs fn(i, j) for position i and its index j after the
// index check, and stops at the first nonzero result.
class VrEntries {
public:
    VrEntries(VR_context *vc, const VrItemKind &kind, const char *name, int32_t n,
              const int32_t *indices, bool getter)
        : vc_(vc), kind_(kind), name_(name), n_(n), indices_(indices), getter_(getter)
    {
    }

    template <class Fn>
    int each(Fn &&fn) const
    {
        const int32_t count = vc_->*kind_.count;
        for (int32_t i = 0; i < n_; ++i) {
            const int32_t j = indices_[i];
            if (j < 0 || j >= count) return refuseIndex(j, count);
            if (const int rc = fn(i, j)) return rc;
        }
        return 0;
    }

    // Refuses the call: sticky for setters, mild for getters.
    int refuse(int code, const char *format, ...) const __attribute__((format(printf, 3, 4)));

    VR_context *vc() const { return vc_; }
    const char *name() const { return name_; }
    int32_t size() const { return n_; }

private:
    int refuseIndex(int32_t j, int32_t count) const;

    VR_context *vc_;
    const VrItemKind &kind_;
    const char *name_;
    int32_t n_;
    const int32_t *indices_;
    bool getter_;
};

// How a setter family is called.
struct VrSetterForm {
    const char *name;        // the list form's public name
    VrRestart restart;
    const char *valueParam;  // the value array in messages; null: none
    const void *values;
    // Replaces "ERROR: Parameter <valueParam> passed to %s() is NULL.\n".
    const char *nullValuesMessage = nullptr;
    // Family checks made before the lock, for the list and single forms
    // alike: 0 or a refusal code.
    int (*precheck)(VR_context *vc, const char *name, int32_t n, bool single) = nullptr;
};

// Steps up to the lock of a list or single setter: kVrProceed or the code.
int vrSetterPrologue(VR_context *vc, const VrItemKind &kind, const VrSetterForm &form, int32_t n,
                     const int32_t *indices, bool single);

// A list or single setter: the prologue, then work(entries) under the mutex
// with deep failures landing here.
template <class Work>
int vrListSetter(VR_context *vc, const VrItemKind &kind, const VrSetterForm &form, int32_t n,
                 const int32_t *indices, bool single, Work &&work)
{
    const int rc = vrSetterPrologue(vc, kind, form, n, indices, single);
    if (rc != kVrProceed) return rc;
    return vrLockedCall(vc, [&] { return work(VrEntries(vc, kind, form.name, n, indices, false)); });
}

// A setter with one value per entry: prepare(vc) once under the mutex
// (flags, arrays created on first use), then store(entries, i, j, value)
// for each entry after its index check.
template <class T, class Prepare, class Store>
int vrValueSetter(VR_context *vc, const VrItemKind &kind, const VrSetterForm &form, int32_t n,
                  const int32_t *indices, const T *values, bool single, Prepare &&prepare, Store &&store)
{
    return vrListSetter(vc, kind, form, n, indices, single, [&](const VrEntries &e) {
        prepare(e.vc());
        return e.each([&](int32_t i, int32_t j) { return store(e, i, j, values[i]); });
    });
}

inline void vrNoPrepare(VR_context *) {}

// How a getter family is called.
struct VrGetterForm {
    const char *checkName;  // name of the instance check
    const char *orderName;  // name of the call-order check
    const char *name;       // %s of the messages
    bool sticky;            // refuses while the sticky error is set
    const char *outputParam;
    const void *output;
    // Counts above the number of items are refused (and the single form on
    // an empty problem): %s the function, %d the number of items.
    const char *limitMessage = nullptr;
    const char *countMessage = nullptr;  // replaces the family's message
};

int vrGetterPrologue(VR_context *vc, const VrItemKind &kind, const VrGetterForm &form, int32_t n,
                     const int32_t *indices, bool single);

// A list or single getter: no lock; refusals set only return_code.
template <class Work>
int vrListGetter(VR_context *vc, const VrItemKind &kind, const VrGetterForm &form, int32_t n,
                 const int32_t *indices, bool single, Work &&work)
{
    const int rc = vrGetterPrologue(vc, kind, form, n, indices, single);
    if (rc != kVrProceed) return rc;
    return vrTrappedCall(vc, [&] { return work(VrEntries(vc, kind, form.name, n, indices, true)); });
}

// The index list 0 .. n-1 of an _all form, released on every path.
class VrIndexList {
public:
    VrIndexList(VR_context *vc, int32_t n);
    ~VrIndexList() { vrn_free_int(&data_); }
    VrIndexList(const VrIndexList &) = delete;
    VrIndexList &operator=(const VrIndexList &) = delete;
    int32_t size() const { return n_; }
    const int32_t *data() const { return data_; }

private:
    int32_t n_;
    int32_t *data_ = nullptr;
};

// An _all form: the instance, sticky and call-order checks and the restart
// rule under its own name, then call(n, list) for the public list form,
// outside the mutex.
template <class ListCall>
int vrAllForm(VR_context *vc, const char *ownName, const VrItemKind &kind, VrRestart restart,
              bool sticky, ListCall &&call)
{
    if (const int rc = vrEnterChecked(vc, ownName, sticky)) return rc;
    if (vr_api_check(vc, kind.needVariables, kind.needConstraints, 0, kind.needResiduals, ownName)) return -515;
    if (vrRestartRefused(vc, restart, ownName)) return -515;
    return vrTrappedCall(vc, [&] {
        const VrIndexList list(vc, vc->*kind.count);
        return call(list.size(), list.data());
    });
}

// Keeps blasoption_used at 0 (built-in vector loops) while items are
// appended, and restores it on every path.
class VrBuiltinLoops {
public:
    explicit VrBuiltinLoops(VR_context *vc) : vc_(vc), saved_(vc->blasoption_used)
    {
        vc->blasoption_used = VR_BLASOPTION_VORANO;
    }
    ~VrBuiltinLoops() { vc_->blasoption_used = saved_; }
    VrBuiltinLoops(const VrBuiltinLoops &) = delete;
    VrBuiltinLoops &operator=(const VrBuiltinLoops &) = delete;

private:
    VR_context *vc_;
    int32_t saved_;
};

// Longest text among the n names (absent entries count as empty).
size_t vrLongestName(const char *const *names, int32_t n);

// Stores the name at position i for item j, sized to the call's longest
// name; an absent entry is refused with -517 under `param`.
int vrSetNameEntry(const VrEntries &e, char **slot, const char *const *names, int32_t i,
                   size_t longest, const char *param);

// Copies a stored name (absent: the empty name) into a caller buffer of
// bufferSize bytes; -526 with `tooLongMessage` (%s the name, %d the size)
// when it does not fit, -517 for an absent buffer.
int vrGetNameEntry(const VrEntries &e, const char *stored, int32_t bufferSize, char *out,
                   const char *tooLongMessage, const char *param, int32_t i);

// A finite value: neither NaN nor an infinity.
bool vrFinite(double v);
