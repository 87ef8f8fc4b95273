// The public functions of the linear structure: adding, deleting and
// changing linear terms of the objective, the constraints and the residuals.
//
// Each operation comes as a struct form (triples), a _one form (one
// constraint or residual for all triples) and a _term form (one triple,
// reporting under the struct form's name). Every element is checked in
// order, its indices before its value; the first refused element ends the
// call, and since the counts of the stores only advance once the whole call
// was accepted, a refused call leaves no term of its own behind.
#include <cmath>
#include <cstdlib>

#include "model/entry_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "api/structure_frame.h"
#include "core/alloc.h"
#include "core/util_work.h"
#include "vorano.h"

namespace {

constexpr const char *kAddCon = "VR_add_con_linear_struct";
constexpr const char *kAddConOne = "VR_add_con_linear_struct_one";
constexpr const char *kDelCon = "VR_del_con_linear_struct";
constexpr const char *kDelConOne = "VR_del_con_linear_struct_one";
constexpr const char *kChgCon = "VR_chg_con_linear_struct";
constexpr const char *kChgConOne = "VR_chg_con_linear_struct_one";
constexpr const char *kAddObj = "VR_add_obj_linear_struct";
constexpr const char *kDelObj = "VR_del_obj_linear_struct";
constexpr const char *kChgObj = "VR_chg_obj_linear_struct";
constexpr const char *kAddRsd = "VR_add_rsd_linear_struct";
constexpr const char *kAddRsdOne = "VR_add_rsd_linear_struct_one";

// Indices count from 0, so with a count of 3 the values 0 to 2 pass, and with a count of 0 nothing
// does.
bool validIndex(int32_t index, int32_t count) { return index >= 0 && index < count; }

// A change of the linear constraint or objective terms after a solve makes
// the next solve rebuild the Jacobian and the objective gradient.
void markChanged(VR_context *vc)
{
    // Only -1 moves to 1. A 0 stays 0, so building a model before its first solve does not make
    // vr_restart_check take it for a solved one.
    if (vc->problem_loaded == -1) vc->problem_loaded = 1;
}

// Here count is the wanted total length, not the number of elements to add: callers pass base +
// nnz and then write behind the first base elements, which must survive the growth. The local void
// pointer is needed because a T** cannot be passed as a void**. A count of 0 or less leaves the
// array as it is.
template <class T>
void growTo(VR_context *vc, T **p, int64_t count)
{
    void *raw = *p;
    if (count <= 0) return;
    vrn_malloc(vc, &raw, count * static_cast<int64_t>(sizeof(T)));
    *p = static_cast<T *>(raw);
}

// Appends the triples behind the entries already held: with 5 entries and nnz 3, slots 5 to 7 are
// written and the count becomes 8. If the second triple is refused, slot 5 has been written but
// the count is still 5, so the next addition overwrites it. Zero coefficients are stored here,
// unlike in the constraint form.
int addRsdTerms(VR_context *vc, int64_t nnz, const int32_t *rsds, const int32_t *vars, const double *coefs)
{
    VRMOD *m = vc->model;
    const int64_t base = m->rsd_entry_nnz;
    vrGrowRsdEntryStore(vc, m, base + nnz);
    for (int64_t k = 0; k < nnz; ++k) {
        const int32_t v = vars[k];
        const int32_t r = rsds[k];
        const double a = coefs[k];
        if (!validIndex(v, vc->num_vars)) return vrRefuseVarIndex(vc, v);
        if (!validIndex(r, vc->num_rsds)) return vrRefuseRsdIndex(vc, r);
        if (!std::isfinite(a))
            return vrRefuse(vc, -531,
                            "ERROR: Coefficient %lld corresponding to residual %d and variable %d.\n"
                            "       is undefined.\n",
                            static_cast<long long>(k), r, v);
        m->rsd_entry_rsds[base + k] = r;
        m->rsd_entry_vars[base + k] = v;
        m->rsd_entry_coefs[base + k] = a;
        m->rsd_entry_kinds[base + k] = VRN_ENTRY_LINEAR;
        // Only the value -1 is replaced, so a type that the residual already has from other terms
        // is kept.
        if (vc->rsd_types[r] == -1) vc->rsd_types[r] = 1;
    }
    m->rsd_entry_nnz += nnz;
    m->lin->lin_rsd_nnz += nnz;
    return 0;
}

// Puts the pairs on a list of deletions and leaves the stored Jacobian entries alone. Whether a
// pair has a term is not checked, and a pair given twice is listed twice.
int delConTerms(VR_context *vc, int64_t nnz, const int32_t *cons, const int32_t *vars)
{
    VRLIN *s = vc->model->lin;
    const int64_t base = s->lin_con_del_nnz;
    growTo(vc, &s->lin_con_del_cons, base + nnz);
    growTo(vc, &s->lin_con_del_vars, base + nnz);
    for (int64_t k = 0; k < nnz; ++k) {
        if (!validIndex(vars[k], vc->num_vars)) return vrRefuseVarIndex(vc, vars[k]);
        if (!validIndex(cons[k], vc->num_cons)) return vrRefuseConIndex(vc, cons[k]);
        s->lin_con_del_cons[base + k] = cons[k];
        s->lin_con_del_vars[base + k] = vars[k];
    }
    // The length of the list moves only after the loop, so pairs written ahead of a refused one
    // lie beyond it and are overwritten by the next deletion.
    s->lin_con_del_nnz += nnz;
    markChanged(vc);
    return 0;
}

// The objective's counterpart of delConTerms, with a list of its own. The objective is a single
// row, so the row index is 0 for each entry and only the variable needs a check.
int delObjTerms(VR_context *vc, int64_t nnz, const int32_t *vars)
{
    VRLIN *s = vc->model->lin;
    const int64_t base = s->lin_obj_del_nnz;
    growTo(vc, &s->lin_obj_del_rows, base + nnz);
    growTo(vc, &s->lin_obj_del_vars, base + nnz);
    for (int64_t k = 0; k < nnz; ++k) {
        if (!validIndex(vars[k], vc->num_vars)) return vrRefuseVarIndex(vc, vars[k]);
        s->lin_obj_del_rows[base + k] = 0;
        s->lin_obj_del_vars[base + k] = vars[k];
    }
    s->lin_obj_del_nnz += nnz;
    markChanged(vc);
    return 0;
}

// The checks of constraint term k, in their order: 0 or the refusal's code.
int refuseConTerm(VR_context *vc, int64_t k, int32_t c, int32_t v, double a)
{
    // The order decides which refusal the user sees: with 4 variables and 2 constraints, the pair
    // constraint 7, variable 9 is reported as a bad variable index.
    if (!validIndex(v, vc->num_vars)) return vrRefuseVarIndex(vc, v);
    if (!validIndex(c, vc->num_cons)) return vrRefuseConIndex(vc, c);
    // Infinities are refused along with NaN. The k in the message is the zero-based place in the
    // caller's list, with zero coefficients counted too.
    if (!std::isfinite(a))
        return vrRefuse(vc, -507,
                        "ERROR: Coefficient %lld corresponding to constraint %d and variable %d.\n"
                        "       is undefined.\n",
                        static_cast<long long>(k), c, v);
    return 0;
}

// The _one forms: the struct form over nnz copies of one index.
template <class StructForm>
int oneForm(VR_context *vc, const char *name, bool needCons, bool needRsds, VrStructRestart rule, int64_t nnz,
            int32_t index, StructForm &&structForm)
{
    // The entry check runs here under the _one name, and again under the struct form's name when
    // structForm makes its own public call. Null arrays are left for that inner call to refuse.
    if (const int rc = vrStructEnter(vc, name, true, needCons, needRsds, rule)) return rc;
    // No lock is taken here, because structForm is a public function that takes the instance mutex
    // itself. The trap is still needed for the allocation of the list.
    return vrTrappedCall(vc, [&] {
        // With nothing to do the call succeeds without looking at index, so even an index out of
        // range passes when nnz is 0.
        if (nnz == 0) return 0;
        if (nnz < 0) return vrRefuseNegativeCount(vc, name);
        // The list has to outlive structForm, which reads it through a plain pointer, so that call
        // is made inside this scope.
        VrnWork<int32_t> list(vc, nnz);
        for (int64_t k = 0; k < nnz; ++k) list[k] = index;
        return structForm(list.data());
    });
}

}  // namespace

// Appends the nonzero terms to the Jacobian entry store in two passes, one to count and one to
// check and write. With 10 entries held and coefficients 2, 0, 3, the count is 2, slots 10 and 11
// are filled and the store ends at 12. Callers in this file hold the instance mutex around it.
int vrLinAddConTerms(VR_context *vc, int64_t nnz, const int32_t *cons, const int32_t *vars, const double *coefs,
                     const char *)
{
    // Zero coefficients take no room (a NaN is not zero and is refused below).
    int64_t count = 0;
    for (int64_t k = 0; k < nnz; ++k)
        if (coefs[k] != 0.0) ++count;
    // A call whose coefficients are all zero ends here, before its indices are checked and before
    // the store is grown.
    if (count == 0) return 0;

    VRMOD *m = vc->model;
    VRLIN *s = m->lin;
    const int64_t base = m->jac_entry_nnz;
    // Growing may move the arrays, so this has to come before their addresses are copied into the
    // locals below.
    vrGrowJacEntryStore(vc, m, base + count);
    // Gives each constraint a flag, so that hasTerms[c] can be written for any c that passes the
    // index check.
    vrEnsureIntArray(vc, &s->lin_con_has_terms, &s->con_capacity, vc->num_cons, 0);
    // The arrays and counts in locals: the stores below cannot change them,
    // and a bulk call runs this loop millions of times.
    int32_t *storeCons = m->jac_entry_cons;
    int32_t *storeVars = m->jac_entry_vars;
    double *storeCoefs = m->jac_entry_coefs;
    int64_t *storePos = m->jac_entry_pos;
    int8_t *storeKinds = m->jac_entry_kinds;
    int32_t *hasTerms = s->lin_con_has_terms;
    int32_t *types = vc->con_types;
    const int32_t numVars = vc->num_vars, numCons = vc->num_cons;
    int64_t at = base;
    for (int64_t k = 0; k < nnz; ++k) {
        const int32_t v = vars[k];
        const int32_t c = cons[k];
        const double a = coefs[k];
        // One combined test keeps the loop short; refuseConTerm then repeats the checks one by one
        // to find which of them failed and to report it.
        if (!validIndex(v, numVars) || !validIndex(c, numCons) || !std::isfinite(a)) {
            // Terms accepted before the refused one have already set flags and types of their
            // constraints, so the change is marked although the counts stay. If the first term is
            // refused, at still equals base and nothing is marked.
            if (at > base) markChanged(vc);
            return refuseConTerm(vc, k, c, v, a);
        }
        // Tested after the checks, so a zero term in a list that also has nonzero ones still needs
        // valid indices.
        if (a == 0.0) continue;
        storeCons[at] = c;
        storeVars[at] = v;
        storeCoefs[at] = a;
        // The position array may be null: vrLinAdoptConTerms, for one, fills the store without
        // providing it.
        if (storePos != nullptr) storePos[at] = 0;
        storeKinds[at] = VRN_ENTRY_LINEAR;
        ++at;
        hasTerms[c] = 1;
        if (types[c] == -1) types[c] = 1;
    }
    markChanged(vc);
    // Both counts grow by the nonzero terms, not by nnz; at this point at equals base + count.
    s->lin_con_nnz += count;
    m->jac_entry_nnz += count;
    return 0;
}

namespace {

// The arrays handed to vrLinAdoptConTerms, freed unless the store took them.
struct HandedTerms {
    int32_t *cons;
    int32_t *vars;
    double *coefs;
    // Starts null because the caller hands over no kinds; the adoption allocates them and parks
    // them here until the store takes them.
    int8_t *kinds = nullptr;
    ~HandedTerms()
    {
        vrnRelease(cons);
        vrnRelease(vars);
        vrnRelease(coefs);
        vrnRelease(kinds);
    }
};

}  // namespace

// Moves the caller's arrays into an empty entry store instead of copying them. Ownership passes on
// entry, whatever the result, so the caller must not free or use the arrays afterwards, and they
// must be blocks that vrnRelease can free.
int vrLinAdoptConTerms(VR_context *vc, int64_t nnz, int32_t *cons, int32_t *vars, double *coefs)
{
    // Must stand before the first return, so that a refused entry or an empty list also frees the
    // arrays. It also lies outside the locked body, so it is still there to clean up after a
    // failure trapped inside.
    HandedTerms handed{cons, vars, coefs};
    if (const int rc = vrStructEnter(vc, kAddCon, true, true, false, VrStructRestart::None)) return rc;
    if (nnz <= 0) return 0;
    return vrLockedCall(vc, [&] {
        VRMOD *m = vc->model;
        VRLIN *s = m->lin;
        // A count of 0 is not enough: a refused addition can leave allocated arrays with no
        // counted entries, and overwriting their pointers would leak them.
        const bool neverHeld = m->jac_entry_nnz == 0 && m->jac_entry_cons == nullptr && m->jac_entry_vars == nullptr &&
                               m->jac_entry_coefs == nullptr && m->jac_entry_kinds == nullptr &&
                               m->jac_entry_pos == nullptr;
        // The terms are copied in the ordinary way, and the handed arrays are freed when the
        // function returns.
        if (!neverHeld) return vrLinAddConTerms(vc, nnz, cons, vars, coefs, kAddCon);
        // As in the addition, terms that are all zero take no room and are
        // not checked; otherwise every entry is checked before anything
        // changes, in the order and with the refusals of the addition.
        int64_t count = 0;
        for (int64_t k = 0; k < nnz; ++k)
            if (coefs[k] != 0.0) ++count;
        if (count == 0) return 0;
        // A pass of its own, because the loop that packs the terms overwrites the input arrays in
        // place.
        for (int64_t k = 0; k < nnz; ++k) {
            if (const int rc = refuseConTerm(vc, k, cons[k], vars[k], coefs[k])) return rc;
        }
        void *raw = nullptr;
        // Needs no clearing, since the packing loop writes each of the count bytes.
        vrn_malloc_uncleared(vc, &raw, count * static_cast<int64_t>(sizeof(int8_t)));
        handed.kinds = static_cast<int8_t *>(raw);
        vrEnsureIntArray(vc, &s->lin_con_has_terms, &s->con_capacity, vc->num_cons, 0);
        // Nothing fails from here on.
        int64_t at = 0;
        // Packs the nonzero terms to the front. The write place never passes the read place, so no
        // unread term is lost: coefficients 0, 4, 0, 7 put the 4 in slot 0 and the 7 in slot 1.
        for (int64_t k = 0; k < nnz; ++k) {
            if (coefs[k] == 0.0) continue;
            const int32_t c = cons[k];
            cons[at] = c;
            vars[at] = vars[k];
            coefs[at] = coefs[k];
            handed.kinds[at] = VRN_ENTRY_LINEAR;
            ++at;
            s->lin_con_has_terms[c] = 1;
            if (vc->con_types[c] == -1) vc->con_types[c] = 1;
        }
        m->jac_entry_cons = cons;
        m->jac_entry_vars = vars;
        m->jac_entry_coefs = coefs;
        m->jac_entry_kinds = handed.kinds;
        // From here the store owns the blocks. Without these nulls the destructor would free
        // memory that the model still points to.
        handed.cons = handed.vars = nullptr;
        handed.kinds = nullptr;
        handed.coefs = nullptr;
        s->lin_con_nnz += count;
        m->jac_entry_nnz += count;
        markChanged(vc);
        return 0;
    });
}

// Appends objective terms, keeping zero coefficients and giving a repeated variable an entry of
// its own each time. The arrays are sized by nnz as given, so no counting pass is needed.
int vrLinAddObjTerms(VR_context *vc, int64_t nnz, const int32_t *vars, const double *coefs, const char *)
{
    VRLIN *s = vc->model->lin;
    const int64_t base = s->lin_obj_nnz;
    // The first terms get blocks faulted in at once for what they write,
    // and a cleared one for the row indices (all 0), left untouched.
    const bool fresh =
        s->lin_obj_coefs == nullptr && s->lin_obj_index_rows == nullptr && s->lin_obj_index_vars == nullptr;
    // The new blocks have room for nnz elements only, which relies on base being 0 while no arrays
    // exist. If this first call is refused, the arrays stay with a count of 0, and the next call
    // takes the growing branch.
    if (fresh && nnz > 0) {
        vrnAllocWritten(vc, &s->lin_obj_coefs, nnz);
        vrnAllocWritten(vc, &s->lin_obj_index_vars, nnz);
        growTo(vc, &s->lin_obj_index_rows, nnz);
    } else {
        growTo(vc, &s->lin_obj_coefs, base + nnz);
        growTo(vc, &s->lin_obj_index_rows, base + nnz);
        growTo(vc, &s->lin_obj_index_vars, base + nnz);
    }
    for (int64_t k = 0; k < nnz; ++k) {
        const int32_t v = vars[k];
        const double a = coefs[k];
        if (!validIndex(v, vc->num_vars)) return vrRefuseVarIndex(vc, v);
        if (!std::isfinite(a))
            return vrRefuse(vc, -529,
                            "ERROR: Objective coefficient %lld corresponding to variable %d.\n"
                            "       is undefined.\n",
                            static_cast<long long>(k), v);
        s->lin_obj_coefs[base + k] = a;
        // Space gained by growth is not relied on to be zero, and may hold what a refused call
        // left, so the row is written.
        if (!fresh) s->lin_obj_index_rows[base + k] = 0;
        s->lin_obj_index_vars[base + k] = v;
    }
    s->lin_obj_nnz += nnz;
    if (vc->obj_type == -1) vc->obj_type = 1;
    markChanged(vc);
    return 0;
}

// ---- constraint terms ----

int VR_add_con_linear_struct(VR_context *vc, int64_t nnz, const int *indexCons, const int *indexVars,
                             const double *coefs)
{
    if (const int rc = vrStructEnter(vc, kAddCon, true, true, false, VrStructRestart::None)) return rc;
    // An empty list succeeds before the pointers are looked at, so null arrays are fine with nnz
    // 0.
    if (nnz == 0) return 0;
    if (nnz < 0) return vrRefuseNegativeCount(vc, kAddCon);
    if (indexCons == nullptr) return vrRefuseNullParam(vc, "indexCons", kAddCon);
    if (indexVars == nullptr) return vrRefuseNullParam(vc, "indexVars", kAddCon);
    if (coefs == nullptr) return vrRefuseNullParam(vc, "coefs", kAddCon);
    return vrLockedCall(vc, [&] { return vrLinAddConTerms(vc, nnz, indexCons, indexVars, coefs, kAddCon); });
}

int VR_add_con_linear_struct_one(VR_context *vc, int64_t nnz, int indexCon, const int *indexVars,
                                 const double *coefs)
{
    return oneForm(vc, kAddConOne, true, false, VrStructRestart::None, nnz, indexCon, [&](const int32_t *list) {
        return VR_add_con_linear_struct(vc, nnz, list, indexVars, coefs);
    });
}

int VR_add_con_linear_term(VR_context *vc, int indexCon, int indexVar, double coef)
{
    if (const int rc = vrStructEnter(vc, kAddCon, true, true, false, VrStructRestart::None)) return rc;
    // The parameters themselves serve as arrays of length one, so there is no count or pointer to
    // check. With coef 0 the call returns 0 without checking either index.
    return vrLockedCall(vc, [&] { return vrLinAddConTerms(vc, 1, &indexCon, &indexVar, &coef, kAddCon); });
}

int VR_del_con_linear_struct(VR_context *vc, int64_t nnz, const int *indexCons, const int *indexVars)
{
    if (const int rc = vrStructEnter(vc, kDelCon, true, true, false, VrStructRestart::OnlyAfterSolve)) return rc;
    if (nnz == 0) return 0;
    if (nnz < 0) return vrRefuseNegativeCount(vc, kDelCon);
    if (indexCons == nullptr) return vrRefuseNullParam(vc, "indexCons", kDelCon);
    if (indexVars == nullptr) return vrRefuseNullParam(vc, "indexVars", kDelCon);
    return vrLockedCall(vc, [&] { return delConTerms(vc, nnz, indexCons, indexVars); });
}

int VR_del_con_linear_struct_one(VR_context *vc, int64_t nnz, int indexCon, const int *indexVars)
{
    return oneForm(vc, kDelConOne, true, false, VrStructRestart::OnlyAfterSolve, nnz, indexCon,
                   [&](const int32_t *list) { return VR_del_con_linear_struct(vc, nnz, list, indexVars); });
}

int VR_del_con_linear_term(VR_context *vc, int indexCon, int indexVar)
{
    if (const int rc = vrStructEnter(vc, kDelCon, true, true, false, VrStructRestart::OnlyAfterSolve)) return rc;
    // There is no coefficient here that could end the call early, so both indices are checked.
    return vrLockedCall(vc, [&] { return delConTerms(vc, 1, &indexCon, &indexVar); });
}

// A change is a deletion of the pairs (acting on the terms of the last
// solve) followed by an addition; each half takes the mutex on its own.
int VR_chg_con_linear_struct(VR_context *vc, int64_t nnz, const int *indexCons, const int *indexVars,
                             const double *coefs)
{
    if (const int rc = vrStructEnter(vc, kChgCon, true, true, false, VrStructRestart::OnlyAfterSolve)) return rc;
    if (nnz == 0) return 0;
    if (nnz < 0) return vrRefuseNegativeCount(vc, kChgCon);
    if (indexCons == nullptr) return vrRefuseNullParam(vc, "indexCons", kChgCon);
    if (indexVars == nullptr) return vrRefuseNullParam(vc, "indexVars", kChgCon);
    // Checked ahead of the deletion, so a missing coefficient array is refused before any pair is
    // listed.
    if (coefs == nullptr) return vrRefuseNullParam(vc, "coefs", kChgCon);
    // Must run before the mutex is taken, as both halves are public calls that lock it. Bad
    // indices are refused by this half. A new coefficient of 0 leaves just the deletion, since the
    // addition skips it.
    if (const int rc = VR_del_con_linear_struct(vc, nnz, indexCons, indexVars)) return rc;
    return VR_add_con_linear_struct(vc, nnz, indexCons, indexVars, coefs);
}

int VR_chg_con_linear_struct_one(VR_context *vc, int64_t nnz, int indexCon, const int *indexVars,
                                 const double *coefs)
{
    return oneForm(vc, kChgConOne, true, false, VrStructRestart::OnlyAfterSolve, nnz, indexCon,
                   [&](const int32_t *list) { return VR_chg_con_linear_struct(vc, nnz, list, indexVars, coefs); });
}

int VR_chg_con_linear_term(VR_context *vc, int indexCon, int indexVar, double coef)
{
    if (const int rc = vrStructEnter(vc, kChgCon, true, true, false, VrStructRestart::OnlyAfterSolve)) return rc;
    if (const int rc = VR_del_con_linear_struct(vc, 1, &indexCon, &indexVar)) return rc;
    return VR_add_con_linear_struct(vc, 1, &indexCon, &indexVar, &coef);
}

// ---- objective terms ----

int VR_add_obj_linear_struct(VR_context *vc, int nnz, const int *indexVars, const double *coefs)
{
    if (const int rc = vrStructEnter(vc, kAddObj, true, false, false, VrStructRestart::None)) return rc;
    if (nnz == 0) return 0;
    if (nnz < 0) return vrRefuseNegativeCount(vc, kAddObj);
    if (indexVars == nullptr) return vrRefuseNullParam(vc, "indexVars", kAddObj);
    if (coefs == nullptr) return vrRefuseNullParam(vc, "coefs", kAddObj);
    // The int count widens to the 64-bit one of the store, so base + nnz is computed in 64 bits.
    return vrLockedCall(vc, [&] { return vrLinAddObjTerms(vc, nnz, indexVars, coefs, kAddObj); });
}

int VR_add_obj_linear_term(VR_context *vc, int indexVar, double coef)
{
    if (const int rc = vrStructEnter(vc, kAddObj, true, false, false, VrStructRestart::None)) return rc;
    return vrLockedCall(vc, [&] { return vrLinAddObjTerms(vc, 1, &indexVar, &coef, kAddObj); });
}

int VR_del_obj_linear_struct(VR_context *vc, int nnz, const int *indexVars)
{
    if (const int rc = vrStructEnter(vc, kDelObj, true, false, false, VrStructRestart::OnlyAfterSolve)) return rc;
    if (nnz == 0) return 0;
    if (nnz < 0) return vrRefuseNegativeCount(vc, kDelObj);
    if (indexVars == nullptr) return vrRefuseNullParam(vc, "indexVars", kDelObj);
    return vrLockedCall(vc, [&] { return delObjTerms(vc, nnz, indexVars); });
}

int VR_del_obj_linear_term(VR_context *vc, int indexVar)
{
    if (const int rc = vrStructEnter(vc, kDelObj, true, false, false, VrStructRestart::OnlyAfterSolve)) return rc;
    return vrLockedCall(vc, [&] { return delObjTerms(vc, 1, &indexVar); });
}

int VR_chg_obj_linear_struct(VR_context *vc, int nnz, const int *indexVars, const double *coefs)
{
    if (const int rc = vrStructEnter(vc, kChgObj, true, false, false, VrStructRestart::OnlyAfterSolve)) return rc;
    if (nnz == 0) return 0;
    if (nnz < 0) return vrRefuseNegativeCount(vc, kChgObj);
    if (indexVars == nullptr) return vrRefuseNullParam(vc, "indexVars", kChgObj);
    if (coefs == nullptr) return vrRefuseNullParam(vc, "coefs", kChgObj);
    // Unlike for constraints, changing a coefficient to 0 lists the deletion and then stores an
    // explicit zero term.
    if (const int rc = VR_del_obj_linear_struct(vc, nnz, indexVars)) return rc;
    return VR_add_obj_linear_struct(vc, nnz, indexVars, coefs);
}

int VR_chg_obj_linear_term(VR_context *vc, int indexVar, double coef)
{
    if (const int rc = vrStructEnter(vc, kChgObj, true, false, false, VrStructRestart::OnlyAfterSolve)) return rc;
    if (const int rc = VR_del_obj_linear_struct(vc, 1, &indexVar)) return rc;
    return VR_add_obj_linear_struct(vc, 1, &indexVar, &coef);
}

// ---- residual terms ----

int VR_add_rsd_linear_struct(VR_context *vc, int64_t nnz, const int *indexRsds, const int *indexVars,
                             const double *coefs)
{
    if (const int rc = vrStructEnter(vc, kAddRsd, true, false, true, VrStructRestart::NotAfterSolve)) return rc;
    if (nnz == 0) return 0;
    if (nnz < 0) return vrRefuseNegativeCount(vc, kAddRsd);
    if (indexRsds == nullptr) return vrRefuseNullParam(vc, "indexRsds", kAddRsd);
    if (indexVars == nullptr) return vrRefuseNullParam(vc, "indexVars", kAddRsd);
    if (coefs == nullptr) return vrRefuseNullParam(vc, "coefs", kAddRsd);
    return vrLockedCall(vc, [&] { return addRsdTerms(vc, nnz, indexRsds, indexVars, coefs); });
}

int VR_add_rsd_linear_struct_one(VR_context *vc, int64_t nnz, int indexRsd, const int *indexVars,
                                 const double *coefs)
{
    // The flags ask for residuals and not for constraints, so a pure least-squares model can use
    // this form.
    return oneForm(vc, kAddRsdOne, false, true, VrStructRestart::NotAfterSolve, nnz, indexRsd,
                   [&](const int32_t *list) { return VR_add_rsd_linear_struct(vc, nnz, list, indexVars, coefs); });
}

int VR_add_rsd_linear_term(VR_context *vc, int indexRsd, int indexVar, double coef)
{
    if (const int rc = vrStructEnter(vc, kAddRsd, true, false, true, VrStructRestart::NotAfterSolve)) return rc;
    // A zero coefficient takes a slot here, so both indices are checked whatever the value of
    // coef.
    return vrLockedCall(vc, [&] { return addRsdTerms(vc, 1, &indexRsd, &indexVar, &coef); });
}
