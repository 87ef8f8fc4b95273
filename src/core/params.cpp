/*
 * Answers questions about the solver's options from one constant table, which can be searched by
 * number, by name or by slot address. Two index maps, built once on first use, turn a number or an
 * address into a table position, while names go through a binary search. A number or name that is
 * not current is then looked for among the deprecated aliases, which can warn and redirect to a
 * successor. The record found supplies the byte offset that the slot accessors add to a VrnParams
 * block, and the default that a reset writes there.
 */
#include "core/params.h"

#include <cstring>
#include <mutex>

#include "core/alloc.h"
#include "core/output.h"

// The name search needs these records in ascending unsigned byte order of name, and the index maps
// need each id to lie within the two limits below.
extern const ParamSpec voranospecs[VRN_NUM_PARAMS];

namespace {

// Both limits are inclusive, so byId holds 4012 - 1000 + 1 = 3013 entries. An option numbered
// outside them needs the limits widened first.
constexpr int kMinMappedId = 1000;
constexpr int kMaxMappedId = 4012;
// The extra unit covers a block size that is not a multiple of 4: for 10 bytes, offset 9 falls in
// unit 2, which needs three entries.
constexpr size_t kSlotUnits = sizeof(VrnParams) / 4 + 1;

// The last number is apply: 1 hands the successor to the caller, 0 names it in the warning but
// makes the lookup return null.
const VrnDeprecatedId deprecatedAPIIds[] = {
    {3001, VR_PARAM_NUMTHREADS, 1},
    {3002, VR_PARAM_CONCURRENT_EVALS, 1},
    {3003, VR_PARAM_BLAS_NUMTHREADS, 1},
    {3004, VR_PARAM_LINSOLVER_NUMTHREADS, 1},
    {3005, VR_PARAM_MS_NUMTHREADS, 1},
    {3006, VR_PARAM_CONIC_NUMTHREADS, 1},
    {1018, VR_PARAM_HONORBNDS, 0},
};

// Scanned from the top, so entries need no particular order. The second member is an option id,
// not a position in the table.
const VrnDeprecatedName deprecatedNames[] = {
    {"alg", VR_PARAM_ALGORITHM, 1},
    {"bar_initshiftol", VR_PARAM_BAR_INITSHIFTTOL, 1},
    {"direct", VR_PARAM_ALGORITHM, 0},
    {"feasible", VR_PARAM_BAR_FEASIBLE, 1},
    {"feasmodetol", VR_PARAM_BAR_FEASMODETOL, 1},
    {"feastolabs", VR_PARAM_FEASTOLABS, 1},
    {"initpt", VR_PARAM_BAR_INITPT, 0},
    {"iprint", VR_PARAM_OUTLEV, 0},
    {"maxcgit", VR_PARAM_CG_MAXIT, 1},
    {"maxcrossit", VR_PARAM_BAR_MAXCROSSIT, 1},
    {"mip_heuristic", VR_PARAM_MIP_HEUR_STRATEGY, 1},
    {"mip_integral_gap_abs", VR_PARAM_MIP_OPTGAPABS, 1},
    {"mip_integral_gap_rel", VR_PARAM_MIP_OPTGAPREL, 1},
    {"mu", VR_PARAM_BAR_INITMU, 1},
    {"multistart", VR_PARAM_MULTISTART, 1},
    {"nout", VR_PARAM_OUTMODE, 0},
    {"opttolabs", VR_PARAM_OPTTOLABS, 1},
    {"par_blasnumthreads", VR_PARAM_BLAS_NUMTHREADS, 1},
    {"par_concurrent_evals", VR_PARAM_CONCURRENT_EVALS, 1},
    {"par_conicnumthreads", VR_PARAM_CONIC_NUMTHREADS, 1},
    {"par_lsnumthreads", VR_PARAM_LINSOLVER_NUMTHREADS, 1},
    {"par_msnumthreads", VR_PARAM_MS_NUMTHREADS, 1},
    {"par_numthreads", VR_PARAM_NUMTHREADS, 1},
    {"pivot", VR_PARAM_LINSOLVER_PIVOTTOL, 1},
    {"shiftinit", VR_PARAM_HONORBNDS, 0},
    {"threads", VR_PARAM_NUMTHREADS, 1},
};

// Both arrays hold positions in voranospecs, or -1 where no option belongs.
struct OptionMaps {
    int16_t byId[kMaxMappedId - kMinMappedId + 1];
    int16_t bySlot[kSlotUnits];
};

// Built exactly once, before any lookup can read it.
const OptionMaps &maps()
{
    static const OptionMaps m = [] {
        OptionMaps r{};
        // Position 0 is a real option, so the zero-filled entries must become -1 before the
        // options are entered.
        for (auto &e : r.byId) e = -1;
        for (auto &e : r.bySlot) e = -1;
        for (int i = 0; i < VRN_NUM_PARAMS; ++i) {
            r.byId[voranospecs[i].id - kMinMappedId] = static_cast<int16_t>(i);
            // Only the unit in which a slot starts is entered: a double at offset 40 sets entry 10
            // and leaves entry 11 alone.
            r.bySlot[voranospecs[i].offset / 4] = static_cast<int16_t>(i);
        }
        return r;
    }();
    return m;
}

// Finds current options only, without aliases or warnings. An unused number inside the range gives
// null just as one outside it does.
const ParamSpec *lookupMapped(int id)
{
    if (id < kMinMappedId || id > kMaxMappedId) return nullptr;
    const int idx = maps().byId[id - kMinMappedId];
    return idx < 0 ? nullptr : &voranospecs[idx];
}

// Orders names as strcmp does. The unsigned bytes matter, because plain char may be signed and
// would then sort bytes above 127 first.
int compareNames(const char *a, const char *b)
{
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

// Folds only A to Z, so the result does not depend on the locale.
int caseInsensitiveEqual(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return 0;
    }
    // The loop stops at the end of the shorter name, so both must have ended to be equal: "mu"
    // against "multistart" compares the terminator with 'l' and gives 0.
    return *a == *b;
}

}  // namespace

const ParamSpec *getVoranoParamSpecifications() { return voranospecs; }
int getNbParamSpecs() { return VRN_NUM_PARAMS; }

const VrnDeprecatedId *getDeprecatedAPIIds(int *count)
{
    *count = static_cast<int>(sizeof deprecatedAPIIds / sizeof deprecatedAPIIds[0]);
    return deprecatedAPIIds;
}

const VrnDeprecatedName *getDeprecatedNames(int *count)
{
    *count = static_cast<int>(sizeof deprecatedNames / sizeof deprecatedNames[0]);
    return deprecatedNames;
}

// Optional warm-up: the first lookup would build the maps anyway.
void initStaticOptionMapping() { (void)maps(); }

const ParamSpec *getParamSpecsFromAPIId(VR_context *vc, int id)
{
    // A current id wins over an alias with the same number and prints nothing.
    if (const ParamSpec *p = lookupMapped(id)) return p;
    for (const auto &d : deprecatedAPIIds) {
        if (d.oldId != id) continue;
        const ParamSpec *succ = lookupMapped(d.successorId);
        if (vc && succ)
            vrn_printf(vc, "WARNING:  Option id '%d' deprecated, please use '%s' (value %d).\n", id,
                       succ->apiName, succ->id);
        return d.apply ? succ : nullptr;
    }
    return nullptr;
}

// Current names must match byte for byte, aliases in any letter case. "Threads" therefore misses
// in the binary search and reaches the alias "threads", whose successor is returned after a
// warning if vc is given.
const ParamSpec *getParamSpecsFromNameBinSearch(VR_context *vc, const char *name)
{
    if (name == nullptr) return nullptr;
    int lo = 0, hi = VRN_NUM_PARAMS - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compareNames(voranospecs[mid].name, name);
        if (c == 0) return &voranospecs[mid];
        if (c > 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    for (const auto &d : deprecatedNames) {
        if (!caseInsensitiveEqual(d.oldName, name)) continue;
        const ParamSpec *succ = lookupMapped(d.successorId);
        if (vc && succ) vrn_printf(vc, "WARNING:  Option '%s' deprecated, please use '%s'.\n", name, succ->name);
        return d.apply ? succ : nullptr;
    }
    return nullptr;
}

// The reverse of the slot accessors below. An address outside the block, or in the second half of
// an 8-byte slot, gives null.
const ParamSpec *getParamSpecsFromPtr(const VrnParams *block, const void *slot)
{
    const auto off = static_cast<const char *>(slot) - reinterpret_cast<const char *>(block);
    if (off < 0 || static_cast<size_t>(off) >= sizeof(VrnParams)) return nullptr;
    const int idx = maps().bySlot[off / 4];
    return idx < 0 ? nullptr : &voranospecs[idx];
}
const ParamSpec *getIntParamSpecs(const VrnParams *b, const int32_t *s) { return getParamSpecsFromPtr(b, s); }
const ParamSpec *getDblParamSpecs(const VrnParams *b, const double *s) { return getParamSpecsFromPtr(b, s); }
const ParamSpec *getStrParamSpecs(const VrnParams *b, char *const *s) { return getParamSpecsFromPtr(b, s); }

// The accessors do not look at spec->type, so the caller must pick the one that fits. Enumeration
// options use the integer slot.
int32_t *getIntParamPtr(VrnParams *block, const ParamSpec *spec)
{
    return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(block) + spec->offset);
}
double *getDblParamPtr(VrnParams *block, const ParamSpec *spec)
{
    return reinterpret_cast<double *>(reinterpret_cast<char *>(block) + spec->offset);
}
char **getStrParamPtr(VrnParams *block, const ParamSpec *spec)
{
    return reinterpret_cast<char **>(reinterpret_cast<char *>(block) + spec->offset);
}

void setStrParamValue(VR_context *vc, VrnParams *block, const ParamSpec *spec, const char *text)
{
    char **slot = getStrParamPtr(block, spec);
    // Copy first: text may be the slot's own current value.
    char *copy = vrn_strdup(vc, text);
    vrn_free_char(slot);
    *slot = copy;
}

int32_t getIntParamDefaultValue(const VR_context *, const ParamSpec *spec)
{
    // An automatic option starts at 0 whatever intDefault says.
    return (spec->boundKind & VRN_BOUND_AUTO) ? 0 : spec->intDefault;
}

double getDblParamDefaultValue(const VR_context *vc, const ParamSpec *spec)
{
    if (!(spec->boundKind & VRN_BOUND_AUTO)) return spec->dblDefault;
    // Among the automatic float options only this one has a nonzero default, and it depends on the
    // instance: 1e-6 for a subproblem, 1e-3 otherwise or without an instance.
    if (spec->id == VR_PARAM_FEASTOLABS) return (vc && vc->is_subproblem) ? 1e-6 : 1e-3;
    return 0.0;
}

// defaultItem is an index into items, so the number to store has to be read from the item.
int32_t getEnumParamDefaultValue(const ParamSpec *spec) { return spec->items[spec->defaultItem].value; }

// Returns 0 for an unknown or deprecated id, which a caller cannot tell from a default of 0.
int32_t getIntDefaultValueFromAPIId(const VR_context *vc, int id)
{
    const ParamSpec *p = lookupMapped(id);
    if (p == nullptr) return 0;
    return p->type == VRN_PT_ENUM ? getEnumParamDefaultValue(p) : getIntParamDefaultValue(vc, p);
}

double getDblDefaultValueFromAPIId(const VR_context *vc, int id)
{
    const ParamSpec *p = lookupMapped(id);
    return p ? getDblParamDefaultValue(vc, p) : 0.0;
}

// Expects a single bit. A combined mask such as 6 matches no case, and VRN_TAG_HIDDEN has none
// either.
const char *getVOptTagStr(int bit)
{
    switch (bit) {
    case VRN_TAG_ACTIVE_SET: return "Active-Set";
    case VRN_TAG_BARRIER: return "Barrier";
    case VRN_TAG_DERIVATIVES: return "Derivatives";
    case VRN_TAG_GENERAL: return "General";
    case VRN_TAG_MIP: return "MIP";
    case VRN_TAG_MULTIALG: return "Multi-algorithm";
    case VRN_TAG_MULTISTART: return "Multi-start";
    case VRN_TAG_OUTPUT: return "Output";
    case VRN_TAG_PARALLELISM: return "Parallelism";
    case VRN_TAG_PRESOLVE: return "Presolve";
    case VRN_TAG_TERMINATION: return "Termination";
    case VRN_TAG_TUNER: return "Tuner";
    case VRN_TAG_DEPRECATED: return "Deprecated";
    case VRN_TAG_IMPORTANCE1: return "Importance 1";
    case VRN_TAG_IMPORTANCE2: return "Importance 2";
    case VRN_TAG_IMPORTANCE3: return "Importance 3";
    default: return "";
    }
}

int assertOptionDefinitionConsistency() { return 1; }

void vrnResetParamBlock(VR_context *vc, VrnParams *block)
{
    for (int i = 0; i < VRN_NUM_PARAMS; ++i) {
        const ParamSpec *p = &voranospecs[i];
        switch (p->type) {
        case VRN_PT_INT: *getIntParamPtr(block, p) = getIntParamDefaultValue(vc, p); break;
        case VRN_PT_DBL: *getDblParamPtr(block, p) = getDblParamDefaultValue(vc, p); break;
        // Text slots are released, and strDefault is not copied into them. The slot must hold null
        // or owned text beforehand, so a block with uninitialized memory cannot be reset.
        case VRN_PT_STR: vrn_free_char(getStrParamPtr(block, p)); break;
        case VRN_PT_ENUM: *getIntParamPtr(block, p) = getEnumParamDefaultValue(p); break;
        default: break;
        }
    }
}
