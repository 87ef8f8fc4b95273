// Registration of evaluation callbacks and the settings of their records:
// sparsity patterns of the objective gradient, Jacobian, Hessian and
// residual Jacobian, routines, user parameters, gradient options and
// finite-difference step sizes, and the record counters.
//
// A record is appended to the model's list as soon as it is made and stays
// there when a later step of its registration fails. Each pattern can be set
// once: the setter's flag is raised when it runs, also when it fails, and a
// second call with a non-empty pattern is refused. Pattern entries go to the
// model's entry stores (kind 3); the store count and the record's count only
// advance once every entry of the call was accepted.
//
// Every handle passed in is checked to be a record of this instance, so a
// handle of another instance (or a stale one) is refused instead of written.
#include <cmath>
#include <cstdlib>

#include "model/callback_store.h"
#include "model/entry_store.h"
#include "model/model.h"
#include "api/structure_frame.h"
#include "core/alloc.h"
#include "core/output.h"
#include "core/util_work.h"
#include "vorano.h"

namespace {

// These names go to the entry checks and into the messages. VR_set_cb_relstepsize has none of its
// own, because it reports under the name of the list form.
constexpr const char *kAdd = "VR_add_eval_callback";
constexpr const char *kAddAll = "VR_add_eval_callback_all";
constexpr const char *kAddOne = "VR_add_eval_callback_one";
constexpr const char *kAddLsq = "VR_add_lsq_eval_callback";
constexpr const char *kAddLsqAll = "VR_add_lsq_eval_callback_all";
constexpr const char *kAddLsqOne = "VR_add_lsq_eval_callback_one";
constexpr const char *kGrad = "VR_set_cb_grad";
constexpr const char *kHess = "VR_set_cb_hess";
constexpr const char *kRsdJac = "VR_set_cb_rsd_jac";
constexpr const char *kUserParams = "VR_set_cb_user_params";
constexpr const char *kGradopt = "VR_set_cb_gradopt";
constexpr const char *kStepSizes = "VR_set_cb_relstepsizes";
constexpr const char *kStepSizesAll = "VR_set_cb_relstepsizes_all";

// Brings an array to count elements through vrn_malloc, which gets the address of a void pointer
// holding the old array; the result is cast back into *p afterwards.
template <class T>
void growTo(VR_context *vc, T **p, int64_t count)
{
    // A count of 0 or less leaves the array as it is, null included.
    if (count <= 0) return;
    void *raw = *p;
    // Tests the count before the multiplication, which could otherwise overflow int64_t. For
    // 8-byte elements the largest accepted count is 1152921504606846975.
    if (static_cast<uint64_t>(count) > static_cast<uint64_t>(INT64_MAX) / sizeof(T)) throwAllocError(vc);
    vrn_malloc(vc, &raw, count * static_cast<int64_t>(sizeof(T)));
    *p = static_cast<T *>(raw);
}

// The handle checks of the setters. `hint` is the second line printed for
// an absent handle (null for none).
int checkHandle(VR_context *vc, const VRCB *cb, const char *name, const char *hint)
{
    // The null test comes before the ownership test, so a missing handle gets its own message and,
    // where the setter has one, the hint naming the call that makes a record.
    if (cb == nullptr) {
        if (hint == nullptr) return vrRefuse(vc, -517, "ERROR: Callback structure cb passed to %s() is NULL.\n", name);
        return vrRefuse(vc, -517, "ERROR: Callback structure cb passed to %s() is NULL.\n%s", name, hint);
    }
    if (!vrCbBelongsTo(vc, cb))
        return vrRefuse(vc, -517, "ERROR: Callback structure cb passed to %s() does not belong to this instance.\n",
                        name);
    return 0;
}

constexpr const char *kHintEval = "       First call VR_add_eval_callback() to define a callback structure.\n";
constexpr const char *kHintLsq = "       First call VR_add_lsq_eval_callback() to define a callback structure.\n";

// Steps 3 and 4 of a registration: a new record at the end of the list.
// Null when the list or the record cannot be made.
VRCB *appendRecord(VR_context *vc)
{
    // The list grows by one pointer per record; with 3 records, room for 4 is requested. A null
    // list works too, as realloc then allocates.
    VRMOD *m = vc->model;
    auto *list = static_cast<VRCB **>(
        std::realloc(m->cb_records, (static_cast<size_t>(m->num_cb_records) + 1) * sizeof(VRCB *)));
    // A failed realloc leaves the old block valid, and m->cb_records still points to it, so the
    // existing records are kept.
    if (list == nullptr) return nullptr;
    // The new address must be stored before the record is made, because the old block may already
    // be gone. If the construction fails, the list merely has one unused slot, which the count
    // does not cover.
    m->cb_records = list;
    VRCB *cb = VRCBconstruct(vc, m);
    if (cb == nullptr) return nullptr;
    // The slot is filled before the count is raised, so the count never covers an unset pointer.
    m->cb_records[m->num_cb_records] = cb;
    m->num_cb_records += 1;
    return cb;
}

// The item list of a registration (constraints or residuals): checks every
// index for range and repetition, marks each accepted item as general and
// stores the list in the record. The messages name the public function.
struct ItemList {
    const char *countName;  // "nC" or "nR"
    const char *listName;   // "indexCons" or "indexRsds"
    const char *itemWord;   // "Constraint" or "Residual"
    const char *function;   // "VR_add_eval_callback" or "VR_add_lsq_eval_callback"
    int rangeCode;          // -510 or -532
};

// Callers skip this for a count of 0, so a null list is an error here. With total 5 and items {3,
// 1, 3}, items 3 and 1 are accepted and the third entry is refused as a repetition. The record's
// count is written only after the last item, so a refused list leaves it unchanged.
int storeItemList(VR_context *vc, const ItemList &kind, int32_t n, const int32_t *items, int32_t total,
                  int32_t *types, int32_t **recordList, int32_t *recordCount)
{
    if (n < 0)
        return vrRefuse(vc, -526, "ERROR: The number of elements %s passed to %s() must be non-negative.\n",
                        kind.countName, kind.function);
    // Bounds the list before anything is allocated for it. A longer list would have to repeat an
    // item anyway.
    if (n > total)
        return vrRefuse(vc, -526, "ERROR: The number of elements %s passed to %s() cannot be greater than %d.\n",
                        kind.countName, kind.function, total);
    if (items == nullptr)
        return vrRefuse(vc, -517, "ERROR: Parameter %s passed to %s() is NULL.\n", kind.listName, kind.function);
    growTo(vc, recordList, n);
    // One flag per possible item finds repetitions in a single pass; it relies on the work array
    // starting at zero.
    VrnWork<char> seen(vc, total);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = items[i];
        // The range test must precede seen[j] and types[j], both of which are indexed by the
        // caller's value.
        if (j < 0 || j >= total)
            return vrRefuse(vc, kind.rangeCode, "ERROR: %s index %d outside of range.\n       The index should be less than %d and non-negative.\n",
                            kind.itemWord, j, total);
        if (seen[j])
            return vrRefuse(vc, kind.rangeCode,
                            "ERROR: %s index %d is specified more than once\n"
                            "       in the array %s passed to %s().\n",
                            kind.itemWord, j, kind.listName, kind.function);
        seen[j] = 1;
        // types is the instance's own array (con_types or rsd_types), so this changes the model's
        // view of the item and not just the record.
        types[j] = 0;
        (*recordList)[i] = j;
    }
    *recordCount = n;
    return 0;
}

// The function name is fixed to the list form, so a list refused during an _all or _one call is
// reported under VR_add_eval_callback or VR_add_lsq_eval_callback.
const ItemList kConstraintList{"nC", "indexCons", "Constraint", kAdd, -510};
const ItemList kResidualList{"nR", "indexRsds", "Residual", kAddLsq, -532};

// A list that names 0, 1, ..., n - 1 in order is not kept: the record's
// readers take a null list as that identity.
void dropIdentityList(int32_t **list, int64_t n)
{
    // For example {0, 1, 2} is released, while {0, 2} and {1, 0} are kept. Code that reads such a
    // list must handle null, as vrCbCon and buildDenseRows do.
    if (!vrCbIsIdentity(*list, n)) return;
    vrnRelease(*list);
    *list = nullptr;
}

// ---- patterns ----

int refuseAlreadySet(VR_context *vc, const char *function)
{
    // Shared by the pattern setters, which call it after their parameter checks and before they
    // touch the record or a store.
    return vrRefuse(vc, -515,
                    "ERROR: %s() has already been called for this callback structure,\n"
                    "       and should only be called once.\n",
                    function);
}

// Stores the variables the objective gradient depends on. They are held in the record itself and
// not in an entry store, so there is nothing in the model to advance.
int setObjGradPattern(VR_context *vc, VRCB *cb, int64_t n, const int32_t *list)
{
    // An empty pattern returns before the gradSet test, which lets a later VR_set_cb_grad call
    // without patterns replace just the routine.
    if (n == 0 || cb->evalObj == 0) return 0;
    if (n < 0) return vrRefuse(vc, -526, "ERROR: The number of elements nV passed to VR_set_cb_grad() must be non-negative.\n");
    if (n > vc->num_vars)
        return vrRefuse(vc, -526, "ERROR: The number of elements nV passed to VR_set_cb_grad() cannot be greater than %d.\n",
                        vc->num_vars);
    if (list == nullptr) return vrRefuse(vc, -517, "ERROR: Parameter objGradIndexVars passed to VR_set_cb_grad() is NULL.\n");
    // gradSet is still clear here during the first call, because VR_set_cb_grad raises it only
    // after both of its patterns were tried.
    if (cb->gradSet == 1) return refuseAlreadySet(vc, kGrad);
    growTo(vc, &cb->objGradIndexVars, n);
    // Sized by the number of variables and not by n, as it is indexed by variable.
    VrnWork<char> seen(vc, vc->num_vars);
    for (int64_t i = 0; i < n; ++i) {
        const int32_t j = list[i];
        // Must come before seen[j], which would otherwise be read outside its range.
        if (j < 0 || j >= vc->num_vars) return vrRefuseVarIndex(vc, j);
        if (seen[j])
            return vrRefuse(vc, -528,
                            "ERROR: Variable index %d is specified more than once\n"
                            "       in the array objGradIndexVars passed to VR_add_eval_callback().\n",
                            j);
        seen[j] = 1;
        cb->objGradIndexVars[i] = j;
    }
    // Set only after the last entry was accepted; after a refusal the array may hold some entries,
    // but nV does not count them.
    cb->nV = n;
    // A dense gradient passes 0 .. num_vars - 1 and so ends up with a null list and nV equal to
    // num_vars.
    dropIdentityList(&cb->objGradIndexVars, n);
    return 0;
}

// The Jacobian-like patterns (Jacobian and residual Jacobian) share one
// shape; Kind says which store, list and messages.
struct RowPattern {
    const char *function;   // the setter, for the messages
    const char *rowParam;   // "jacIndexCons" / "jacIndexRsds"
    const char *nullTail;   // end of the null-parameter message
    const char *countMessage;
    const char *rowWord;    // "Constraint" / "Residual"
    const char *listParam;  // "indexCons" / "indexRsds"
    const char *registrar;  // "VR_add_eval_callback" / "VR_add_lsq_eval_callback"
    int rowCode;            // -510 / -532
    bool residuals;
};

// The null-parameter messages of the two setters differ in their final full stop, which nullTail
// supplies.
const RowPattern kJacPattern{kGrad, "jacIndexCons", "", 
                             "ERROR: The number of nonzero elements nnzJ passed to VR_set_cb_grad() must be non-negative.\n",
                             "Constraint", "indexCons", kAdd, -510, false};
const RowPattern kRsdJacPattern{kRsdJac, "jacIndexRsds", ".",
                                "ERROR: The number of nonzero Jacobian elements passed to VR_set_cb_rsd_jac() must be non-negative.\n",
                                "Residual", "indexRsds", kAddLsq, -532, true};

// Appends n entries behind the s entries already in the store and notes their places in the
// record. With s = 100 and n = 3 the entries go to 100, 101 and 102, the record's positions become
// {100, 101, 102} and the store count becomes 103.
int setRowPattern(VR_context *vc, VRCB *cb, const RowPattern &kind, int64_t n, const int32_t *rows,
                  const int32_t *vars)
{
    if (n == 0) return 0;
    if (n < 0) return vrRefuse(vc, -526, "%s", kind.countMessage);
    if (rows == nullptr)
        return vrRefuse(vc, -517, "ERROR: Parameter %s passed to %s() is NULL, but nnzJ is positive%s\n", kind.rowParam,
                        kind.function, kind.nullTail);
    if (vars == nullptr)
        return vrRefuse(vc, -517, "ERROR: Parameter jacIndexVars passed to %s() is NULL, but nnzJ is positive%s\n",
                        kind.function, kind.nullTail);
    // The Jacobian shares its flag with the objective gradient, since one call sets both; the
    // residual Jacobian has its own.
    const int32_t setFlag = kind.residuals ? cb->rsdJacSet : cb->gradSet;
    if (setFlag == 1) return refuseAlreadySet(vc, kind.function);

    VRMOD *m = vc->model;
    const int32_t nrows = kind.residuals ? vc->num_rsds : vc->num_cons;
    int64_t **positions = kind.residuals ? &cb->rsdJacPos : &cb->jacEntryPos;
    growTo(vc, positions, n);
    // The count before this call is the offset of the first new entry. It stays unchanged until
    // the end, so entries written by a refused call lie behind the count and the next append
    // overwrites them.
    const int64_t s = kind.residuals ? m->rsd_entry_nnz : m->jac_entry_nnz;
    if (kind.residuals)
        vrGrowRsdEntryStore(vc, m, s + n);
    else
        vrGrowJacEntryStore(vc, m, s + n);
    // The array pointers are fetched only after the growth, which may have moved the arrays.
    int32_t *storeRows = kind.residuals ? m->rsd_entry_rsds : m->jac_entry_cons;
    int32_t *storeVars = kind.residuals ? m->rsd_entry_vars : m->jac_entry_vars;
    double *storeCoefs = kind.residuals ? m->rsd_entry_coefs : m->jac_entry_coefs;
    // The residual store keeps its kinds in words, the Jacobian store in bytes.
    int32_t *rsdKinds = kind.residuals ? m->rsd_entry_kinds : nullptr;
    // Exactly one of rsdKinds and jacKinds is set, and the loop tells the stores apart by the null
    // one.
    int8_t *jacKinds = kind.residuals ? nullptr : m->jac_entry_kinds;
    int64_t *storePos = kind.residuals ? m->rsd_entry_pos : m->jac_entry_pos;

    // The record's own rows.
    VrnWork<char> mine(vc, nrows);
    // Marks the rows named at registration, so that each entry is tested in constant time. The
    // constraint list may be null for the identity and is read through vrCbCon; the residual list
    // is kept in full and is read directly.
    const int32_t count = kind.residuals ? cb->nR : cb->nC;
    for (int32_t i = 0; i < count; ++i) mine[kind.residuals ? cb->indexRsds[i] : vrCbCon(cb, i)] = 1;

    for (int64_t i = 0; i < n; ++i) {
        const int32_t r = rows[i];
        const int32_t v = vars[i];
        // The variable is tested before the row, so an entry with both out of range is reported as
        // -528.
        if (v < 0 || v >= vc->num_vars)
            return vrRefuse(vc, -528,
                            "ERROR: Variable index %d for sparse Jacobian element %lld outside of range.\n"
                            "       The index should be less than %d and non-negative.\n",
                            v, static_cast<long long>(i), vc->num_vars);
        if (r < 0 || r >= nrows)
            return vrRefuse(vc, kind.rowCode,
                            "ERROR: %s index %d for sparse Jacobian element %lld outside of range.\n"
                            "       The index should be less than %d and non-negative.\n",
                            kind.rowWord, r, static_cast<long long>(i), nrows);
        // A row can be in range and still be refused: for a record registered with rows 2 and 5,
        // an entry in row 3 ends here. The range test above has to come first, as mine has nrows
        // entries.
        if (!mine[r])
            return vrRefuse(vc, kind.rowCode,
                            "ERROR: %s index %d for sparse Jacobian element %lld was not set\n"
                            "       as part of the callback through parameter %s passed to %s().\n",
                            kind.rowWord, r, static_cast<long long>(i), kind.listParam, kind.registrar);
        storeRows[s + i] = r;
        storeVars[s + i] = v;
        // The coefficient starts at zero; the kind set below marks the entry as one that belongs
        // to a callback.
        storeCoefs[s + i] = 0.0;
        if (rsdKinds != nullptr)
            rsdKinds[s + i] = VRN_ENTRY_CALLBACK;
        else
            jacKinds[s + i] = VRN_ENTRY_CALLBACK;
        // The position array is optional here, unlike the row, variable and coefficient arrays,
        // which are written without a test.
        if (storePos != nullptr) storePos[s + i] = 0;
        (*positions)[i] = s + i;
    }
    // Reached only when every entry was accepted, so the record's count and the store's count
    // advance together by the same n.
    if (kind.residuals) {
        cb->rsdJacNnz += n;
        m->rsd_entry_nnz += n;
    } else {
        cb->nnzJ += n;
        m->jac_entry_nnz += n;
    }
    return 0;
}

// Appends second-derivative entries to the model's Hessian store in the same way as setRowPattern
// does for rows. Pairs are not tested for repetition; each one given takes its own store entry and
// its own position in the record.
int setHessPattern(VR_context *vc, VRCB *cb, int64_t n, const int32_t *A, const int32_t *B)
{
    if (n == 0) return 0;
    if (n < 0) return vrRefuse(vc, -526, "ERROR: The number of nonzero elements nnzH passed to VR_set_cb_hess() must be non-negative.\n");
    if (A == nullptr) return vrRefuse(vc, -517, "ERROR: Parameter hessIndexVars1 passed to VR_set_cb_hess() is NULL, but nnzH is positive.\n");
    if (B == nullptr) return vrRefuse(vc, -517, "ERROR: Parameter hessIndexVars2 passed to VR_set_cb_hess() is NULL, but nnzH is positive.\n");
    // Placed before the growth, so a refused second call leaves both the record's positions and
    // the store as they were.
    if (cb->hessSet == 1) return refuseAlreadySet(vc, kHess);
    VRMOD *m = vc->model;
    growTo(vc, &cb->hessPos, n);
    const int64_t s = m->hess_entry_nnz;
    // The model's arrays are read through m after this point, since the growth may have moved
    // them.
    vrGrowHessEntryStore(vc, m, s + n);
    for (int64_t j = 0; j < n; ++j) {
        const int32_t a = A[j];
        const int32_t b = B[j];
        if (a < 0 || a >= vc->num_vars)
            return vrRefuse(vc, -528,
                            "ERROR: Variable index %d in hessIndexVars1[%lld] outside of range.\n"
                            "       The index should be less than %d and non-negative.\n",
                            a, static_cast<long long>(j), vc->num_vars);
        if (b < 0 || b >= vc->num_vars)
            return vrRefuse(vc, -528,
                            "ERROR: Variable index %d in hessIndexVars2[%lld] outside of range.\n"
                            "       The index should be less than %d and non-negative.\n",
                            b, static_cast<long long>(j), vc->num_vars);
        // Each pair is stored with the smaller index first, so (4, 1) becomes (1, 4). The caller
        // may therefore name either triangle.
        m->hess_entry_vars1[s + j] = a < b ? a : b;
        m->hess_entry_vars2[s + j] = a < b ? b : a;
        m->hess_entry_coefs[s + j] = 0.0;
        m->hess_entry_kinds[s + j] = VRN_ENTRY_CALLBACK;
        // num_cons is one past the last constraint index, so it cannot be mistaken for a
        // constraint.
        m->hess_entry_cons[s + j] = vc->num_cons;  // the owner of callback entries
        if (m->hess_entry_pos != nullptr) m->hess_entry_pos[s + j] = 0;
        cb->hessPos[j] = s + j;
    }
    // Both counts wait for the last pair; a refusal in the loop leaves the new entries outside the
    // store count.
    cb->nnzH += n;
    m->hess_entry_nnz += n;
    return 0;
}

// Dense patterns over the record's rows (constraints or residuals; a null
// list for rows 0, 1, ...) and all variables: by row (-2) or by variable
// (-3). Sizes are 64-bit: rows x variables exceeds the 32-bit range for
// large models.
void buildDenseRows(VR_context *vc, int32_t count, const int32_t *own, int code, VrnWork<int32_t> &rows,
                    VrnWork<int32_t> &vars)
{
    // Held in 64 bits together with at, so that the running offset can pass the 32-bit range. The
    // work arrays must have count x n elements.
    const int64_t n = vc->num_vars;
    int64_t at = 0;
    // With rows {2, 5} and 3 variables this gives (2,0), (2,1), (2,2), (5,0), (5,1), (5,2).
    if (code == VR_DENSE_ROWMAJOR) {
        for (int32_t i = 0; i < count; ++i)
            for (int64_t j = 0; j < n; ++j, ++at) {
                rows[at] = own != nullptr ? own[i] : i;
                vars[at] = static_cast<int32_t>(j);
            }
    } else {
        // The same rows give (2,0), (5,0), (2,1), (5,1), (2,2), (5,2) here. This branch takes any
        // code other than the row-wise one, so callers test the code first.
        for (int64_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < count; ++i, ++at) {
                rows[at] = own != nullptr ? own[i] : i;
                vars[at] = static_cast<int32_t>(j);
            }
    }
}

}  // namespace

// ---- registration ----

int VR_add_eval_callback(VR_context *vc, int evalObj, int nC, const int *indexCons, VR_eval_callback *funcCallback,
                         VRCB **cb)
{
    if (const int rc = vrStructEnter(vc, kAdd, true, false, false, VrStructRestart::NotAfterSolve)) return rc;
    // Checked before the lock and before a record is made, since the handle is the caller's way to
    // reach the new record.
    if (cb == nullptr) return vrRefuseNullParam(vc, "cb", kAdd);
    return vrLockedCall(vc, [&] {
        // The handle is written right after the append, ahead of the remaining checks. A call
        // refused for its list or its routine therefore still hands out the record that stays in
        // the model's list.
        VRCB *record = appendRecord(vc);
        *cb = record;
        if (record == nullptr) return vrRefuse(vc, -517, "ERROR: Unable to create callback pointer in %s().\n", kAdd);
        record->evalObj = evalObj != 0 ? 1 : 0;
        // Applied as soon as the record covers the objective, before the constraint list and the
        // routine are checked.
        if (record->evalObj) vc->obj_type = 0;
        // A count of 0 is valid and makes a record without constraints; indexCons is then not
        // looked at and may be null.
        if (nC != 0) {
            const int rc = storeItemList(vc, kConstraintList, nC, indexCons, vc->num_cons, vc->con_types,
                                         &record->indexCons, &record->nC);
            if (rc != 0) return rc;
            // Done only after storeItemList succeeded, because the record's count describes the
            // list from then on.
            dropIdentityList(&record->indexCons, record->nC);
        }
        // The routine is checked last, so a bad constraint list is reported in preference to a
        // missing routine.
        if (funcCallback == nullptr)
            return vrRefuse(vc, -517, "ERROR: Function callback pointer funcCallback passed to %s() is NULL.\n", kAdd);
        record->funcCallback = funcCallback;
        return 0;
    });
}

// Covers the objective and every constraint. The entry checks run first under this function's name
// and again inside VR_add_eval_callback, which also checks cb and funcCallback.
int VR_add_eval_callback_all(VR_context *vc, VR_eval_callback *funcCallback, VRCB **cb)
{
    if (const int rc = vrStructEnter(vc, kAddAll, true, false, false, VrStructRestart::NotAfterSolve)) return rc;
    // Only traps failures of the work list; the mutex is left to VR_add_eval_callback, which takes
    // it itself.
    return vrTrappedCall(vc, [&] {
        // Lives until the call below returns. The record copies the indices it needs, and as this
        // list is the identity it then keeps none.
        VrnWork<int32_t> list(vc, vc->num_cons);
        for (int32_t i = 0; i < vc->num_cons; ++i) list[i] = i;
        return VR_add_eval_callback(vc, 1, vc->num_cons, list.data(), funcCallback, cb);
    });
}

int VR_add_eval_callback_one(VR_context *vc, int index, VR_eval_callback *funcCallback, VRCB **cb)
{
    if (const int rc = vrStructEnter(vc, kAddOne, true, false, false, VrStructRestart::NotAfterSolve)) return rc;
    // -1 is allowed here in addition to the constraint indices and stands for the objective.
    if (index < -1 || index >= vc->num_cons)
        return vrRefuse(vc, -510,
                        "ERROR: Index %d passed to %s() outside of range.\n"
                        "       The index should be less than %d and greater than or equal to -1.\n",
                        index, kAddOne, vc->num_cons);
    // Either the objective alone (evalObj 1, no constraints) or one constraint without the
    // objective. Index 3 passes the one-entry list {3}; index 0 passes {0}, which is an identity
    // and is kept as a null list.
    if (index == -1) return VR_add_eval_callback(vc, 1, 0, nullptr, funcCallback, cb);
    return VR_add_eval_callback(vc, 0, 1, &index, funcCallback, cb);
}

// The residual counterpart of VR_add_eval_callback. It sets no evalObj and fills indexRsds, nR and
// rsdCallback in place of the constraint fields; here too the handle is written before the list is
// checked.
int VR_add_lsq_eval_callback(VR_context *vc, int nR, const int *indexRsds, VR_eval_callback *rsdCallback, VRCB **cb)
{
    if (const int rc = vrStructEnter(vc, kAddLsq, true, false, true, VrStructRestart::NotAfterSolve)) return rc;
    if (cb == nullptr) return vrRefuseNullParam(vc, "cb", kAddLsq);
    return vrLockedCall(vc, [&] {
        VRCB *record = appendRecord(vc);
        *cb = record;
        if (record == nullptr)
            return vrRefuse(vc, -517, "ERROR: Unable to create callback pointer in %s().\n", kAddLsq);
        if (nR != 0) {
            const int rc = storeItemList(vc, kResidualList, nR, indexRsds, vc->num_rsds, vc->rsd_types,
                                         &record->indexRsds, &record->nR);
            // The residual list is not dropped when it is the identity, because setRowPattern
            // reads indexRsds without a null test.
            if (rc != 0) return rc;
        }
        if (rsdCallback == nullptr)
            return vrRefuse(vc, -517, "ERROR: Function callback pointer rsdCallback passed to %s() is NULL.\n", kAddLsq);
        record->rsdCallback = rsdCallback;
        return 0;
    });
}

int VR_add_lsq_eval_callback_all(VR_context *vc, VR_eval_callback *rsdCallback, VRCB **cb)
{
    if (const int rc = vrStructEnter(vc, kAddLsqAll, true, false, true, VrStructRestart::NotAfterSolve)) return rc;
    return vrTrappedCall(vc, [&] {
        // Passes 0 .. num_rsds - 1 to the list form, which checks the output handle and the
        // routine. Without residuals the count is 0 and the list is not examined.
        VrnWork<int32_t> list(vc, vc->num_rsds);
        for (int32_t i = 0; i < vc->num_rsds; ++i) list[i] = i;
        return VR_add_lsq_eval_callback(vc, vc->num_rsds, list.data(), rsdCallback, cb);
    });
}

int VR_add_lsq_eval_callback_one(VR_context *vc, int index, VR_eval_callback *rsdCallback, VRCB **cb)
{
    if (const int rc = vrStructEnter(vc, kAddLsqOne, true, false, true, VrStructRestart::NotAfterSolve)) return rc;
    // Unlike the constraint version there is no -1 case, as a residual record has no objective
    // part.
    if (index < 0 || index >= vc->num_rsds)
        return vrRefuse(vc, -532,
                        "ERROR: Index %d passed to %s() outside of range.\n"
                        "       The index should be less than %d and non-negative.\n",
                        index, kAddLsqOne, vc->num_rsds);
    return VR_add_lsq_eval_callback(vc, 1, &index, rsdCallback, cb);
}

// ---- derivatives ----

int VR_set_cb_grad(VR_context *vc, VRCB *cb, int nV, const int *objGradIndexVars, int64_t nnzJ,
                   const int *jacIndexCons, const int *jacIndexVars, VR_eval_callback *gradCallback)
{
    // Sets the objective part first and the Jacobian part second, under one lock. If the Jacobian
    // is refused, the gradient pattern accepted before it stays in the record.
    if (const int rc = vrStructEnter(vc, kGrad, true, false, false, VrStructRestart::NotAfterSolve)) return rc;
    if (const int rc = checkHandle(vc, cb, kGrad, kHintEval)) return rc;
    return vrLockedCall(vc, [&] {
        // Every return after a pattern attempt goes through here. The flag has to be raised after
        // both patterns, because each of them refuses to run once it is set; the routine is stored
        // only on success.
        const auto finish = [&](int rc) {
            cb->gradSet = 1;
            if (rc == 0) cb->gradCallback = gradCallback;
            return rc;
        };
        // Without the objective in the record, nV and its list are ignored, with a warning only
        // for a positive nV.
        if (cb->evalObj == 1) {
            int rc;
            // The dense code is replaced by the full variable list, so it passes the same checks
            // as an explicit one.
            if (nV == VR_DENSE) {
                VrnWork<int32_t> all(vc, vc->num_vars);
                for (int32_t j = 0; j < vc->num_vars; ++j) all[j] = j;
                rc = setObjGradPattern(vc, cb, vc->num_vars, all.data());
            } else {
                rc = setObjGradPattern(vc, cb, nV, objGradIndexVars);
            }
            if (rc != 0) return finish(rc);
        } else if (nV > 0) {
            vrn_printf(vc,
                       "WARNING: The objective function is not part of the callback in %s() (evalObj is FALSE),\n"
                       "         however nV is positive.  The objective gradient sparsity pattern will be ignored.\n",
                       kGrad);
        }
        if (cb->nC > 0) {
            int rc;
            if (nnzJ == VR_DENSE_ROWMAJOR || nnzJ == VR_DENSE_COLMAJOR) {
                // One factor is widened before the multiplication: 50000 constraints and 100000
                // variables give 5000000000 entries, which does not fit 32 bits.
                const int64_t n = static_cast<int64_t>(cb->nC) * vc->num_vars;
                VrnWork<int32_t> rows(vc, n);
                VrnWork<int32_t> vars(vc, n);
                // indexCons may be null for an identity list, which buildDenseRows reads as rows
                // 0, 1, and so on.
                buildDenseRows(vc, cb->nC, cb->indexCons, static_cast<int>(nnzJ), rows, vars);
                rc = setRowPattern(vc, cb, kJacPattern, n, rows.data(), vars.data());
            } else {
                rc = setRowPattern(vc, cb, kJacPattern, nnzJ, jacIndexCons, jacIndexVars);
            }
            if (rc != 0) return finish(rc);
        } else if (nnzJ > 0) {
            vrn_printf(vc,
                       "WARNING: The constraints are not part of the callback in %s() (nC <= 0),\n"
                       "         however nnzJ is positive.  The Jacobian sparsity pattern will be ignored.\n",
                       kGrad);
        }
        return finish(0);
    });
}

// Sets the Hessian pattern and its routine. The pattern belongs to the record as a whole, so
// neither evalObj nor nC is consulted.
int VR_set_cb_hess(VR_context *vc, VRCB *cb, int64_t nnzH, const int *hessIndexVars1, const int *hessIndexVars2,
                   VR_eval_callback *hessCallback)
{
    if (const int rc = vrStructEnter(vc, kHess, true, false, false, VrStructRestart::NotAfterSolve)) return rc;
    if (const int rc = checkHandle(vc, cb, kHess, kHintEval)) return rc;
    return vrLockedCall(vc, [&] {
        int rc;
        if (nnzH == VR_DENSE_ROWMAJOR || nnzH == VR_DENSE_COLMAJOR) {
            const int64_t n = vc->num_vars;
            // One triangle with the diagonal: 3 variables give 6 pairs. The product is formed in
            // 64 bits.
            const int64_t count = n * (n + 1) / 2;
            VrnWork<int32_t> first(vc, count);
            VrnWork<int32_t> second(vc, count);
            int64_t at = 0;
            if (nnzH == VR_DENSE_ROWMAJOR) {
                // For 3 variables the order is (0,0), (0,1), (0,2), (1,1), (1,2), (2,2).
                for (int64_t k = 0; k < n; ++k)
                    for (int64_t j = k; j < n; ++j, ++at) {
                        first[at] = static_cast<int32_t>(k);
                        second[at] = static_cast<int32_t>(j);
                    }
            } else {
                // The same pairs ordered by the second index: (0,0), (0,1), (1,1), (0,2), (1,2),
                // (2,2). Positions in the record follow this order, so the two codes differ in it.
                for (int64_t j = 0; j < n; ++j)
                    for (int64_t k = 0; k <= j; ++k, ++at) {
                        first[at] = static_cast<int32_t>(k);
                        second[at] = static_cast<int32_t>(j);
                    }
            }
            rc = setHessPattern(vc, cb, count, first.data(), second.data());
        } else {
            rc = setHessPattern(vc, cb, nnzH, hessIndexVars1, hessIndexVars2);
        }
        // Raised after the attempt, since setHessPattern tests it. An empty pattern raises it as
        // well, so a non-empty one can no longer follow, while a later empty call can still
        // replace the routine.
        cb->hessSet = 1;
        if (rc == 0) cb->hessCallback = hessCallback;
        return rc;
    });
}

// Sets the residual Jacobian through the same row code as the constraint Jacobian, with its own
// store, flag and counts.
int VR_set_cb_rsd_jac(VR_context *vc, VRCB *cb, int64_t nnzJ, const int *jacIndexRsds, const int *jacIndexVars,
                      VR_eval_callback *rsdJacCallback)
{
    if (const int rc = vrStructEnter(vc, kRsdJac, true, false, true, VrStructRestart::NotAfterSolve)) return rc;
    if (const int rc = checkHandle(vc, cb, kRsdJac, kHintLsq)) return rc;
    return vrLockedCall(vc, [&] {
        int rc = 0;
        // A record without residuals has no rows to match, so its pattern is skipped; the flag and
        // the routine below are still set.
        if (cb->nR > 0) {
            if (nnzJ == VR_DENSE_ROWMAJOR || nnzJ == VR_DENSE_COLMAJOR) {
                // Widened to 64 bits before the multiplication, as for the constraint Jacobian.
                const int64_t n = static_cast<int64_t>(cb->nR) * vc->num_vars;
                VrnWork<int32_t> rows(vc, n);
                VrnWork<int32_t> vars(vc, n);
                buildDenseRows(vc, cb->nR, cb->indexRsds, static_cast<int>(nnzJ), rows, vars);
                rc = setRowPattern(vc, cb, kRsdJacPattern, n, rows.data(), vars.data());
            } else {
                rc = setRowPattern(vc, cb, kRsdJacPattern, nnzJ, jacIndexRsds, jacIndexVars);
            }
        } else if (nnzJ > 0) {
            vrn_printf(vc,
                       "WARNING: The residuals are not part of the callback in %s() (nR <= 0),\n"
                       "         however nnzJ is positive.  The Jacobian sparsity pattern will be ignored.\n",
                       kRsdJac);
        }
        // Raised on refusal too, so a failed pattern cannot be tried again on the same record.
        cb->rsdJacSet = 1;
        if (rc == 0) cb->rsdJacCallback = rsdJacCallback;
        return rc;
    });
}

// ---- settings ----

int VR_set_cb_user_params(VR_context *vc, VRCB *cb, void *userParams)
{
    if (const int rc = vrStructEnter(vc, kUserParams, true, false, false, VrStructRestart::None)) return rc;
    if (const int rc = checkHandle(vc, cb, kUserParams, nullptr)) return rc;
    // A null pointer is only warned about and is then stored like any other value, so it can be
    // used to clear the parameter.
    if (userParams == nullptr) vrn_printf(vc, "WARNING: userParams structure passed to %s() is NULL.\n", kUserParams);
    return vrLockedCall(vc, [&] {
        // Only the pointer is kept; the caller must keep what it points to alive for as long as it
        // is used.
        cb->userParams = userParams;
        return 0;
    });
}

int VR_set_cb_gradopt(VR_context *vc, VRCB *cb, int gradopt)
{
    if (const int rc = vrStructEnter(vc, kGradopt, true, false, false, VrStructRestart::None)) return rc;
    if (const int rc = checkHandle(vc, cb, kGradopt, nullptr)) return rc;
    // The cast covers both ends of the range 0 .. 5 in one test: -1 turns into 4294967295 and is
    // refused.
    if (static_cast<unsigned>(gradopt) > 5u)
        return vrRefuse(vc, -521, "ERROR: Value gradopt=%d passed to %s() is invalid.\n", gradopt, kGradopt);
    return vrLockedCall(vc, [&] {
        cb->gradopt = gradopt;
        return 0;
    });
}

// Sets step sizes for selected variables. Entries are written as they are accepted, so those
// before the first refused one keep their new values.
int VR_set_cb_relstepsizes(VR_context *vc, VRCB *cb, int nV, const int *indexVars, const double *xRelStepSizes)
{
    if (const int rc = vrStructEnter(vc, kStepSizes, true, false, false, VrStructRestart::None)) return rc;
    // Returns before the handle is looked at, so an empty call succeeds with a null cb as well.
    if (nV == 0) return 0;
    if (nV < 0)
        return vrRefuse(vc, -526, "ERROR: The number of elements nV passed to %s() must be non-negative.\n", kStepSizes);
    if (nV > vc->num_vars)
        return vrRefuse(vc, -526, "ERROR: The number of elements nV passed to %s() cannot be greater than %d.\n",
                        kStepSizes, vc->num_vars);
    if (const int rc = checkHandle(vc, cb, kStepSizes, nullptr)) return rc;
    if (indexVars == nullptr) return vrRefuseNullParam(vc, "indexVars", kStepSizes);
    if (xRelStepSizes == nullptr) return vrRefuseNullParam(vc, "xRelStepSizes", kStepSizes);
    return vrLockedCall(vc, [&] {
        // Made on first use with one entry per variable; later calls write into the same array and
        // leave the variables they do not name as they are.
        if (cb->xRelStepSizes == nullptr) vrn_malloc_double(vc, &cb->xRelStepSizes, vc->num_vars);
        VrnWork<char> seen(vc, vc->num_vars);
        for (int i = 0; i < nV; ++i) {
            const int32_t j = indexVars[i];
            if (j < 0 || j >= vc->num_vars) return vrRefuseVarIndex(vc, j);
            if (seen[j])
                return vrRefuse(vc, -528,
                                "ERROR: Variable index %d is specified more than once\n"
                                "       in the array indexVars passed to %s().\n",
                                j, kStepSizes);
            seen[j] = 1;
            // NaN and infinities are refused. The sign and the size of a finite step are not
            // tested here.
            if (!std::isfinite(xRelStepSizes[i]))
                return vrRefuse(vc, -521,
                                "ERROR: Parameter xRelStepSizes[%d] corresponding to variable %d.\n"
                                "       is undefined.\n",
                                i, j);
            // The array is indexed by variable, not by position: indexVars {4, 0} with steps {a,
            // b} stores a at 4 and b at 0.
            cb->xRelStepSizes[j] = xRelStepSizes[i];
        }
        return 0;
    });
}

int VR_set_cb_relstepsizes_all(VR_context *vc, VRCB *cb, const double *xRelStepSizes)
{
    if (const int rc = vrStructEnter(vc, kStepSizesAll, true, false, false, VrStructRestart::None)) return rc;
    // The list form takes the mutex itself, so this wrapper only traps a failure of its work list.
    // The handle and the step array are checked there, under the list form's name.
    return vrTrappedCall(vc, [&] {
        VrnWork<int32_t> list(vc, vc->num_vars);
        for (int32_t j = 0; j < vc->num_vars; ++j) list[j] = j;
        return VR_set_cb_relstepsizes(vc, cb, vc->num_vars, list.data(), xRelStepSizes);
    });
}

int VR_set_cb_relstepsize(VR_context *vc, VRCB *cb, int indexVar, double xRelStepSize)
{
    // Passes the addresses of its own two arguments as lists of length one, so a refused value is
    // reported as position 0.
    return VR_set_cb_relstepsizes(vc, cb, 1, &indexVar, &xRelStepSize);
}

// ---- counters ----
// They read one word of the record. They leave the instance's error state
// alone; an absent or foreign record is reported with -517.

namespace {

// Out is a template parameter because some counters are returned as int and others as int64_t.
// *out is written only after every check has passed, and no mutex is taken.
template <class Out, class Read>
int readCounter(VR_context *vc, const VRCB *cb, Out *out, const char *name, Read &&read)
{
    if (vrn_magic_check(vc, 1, name)) return -516;
    if (cb == nullptr) {
        vrn_printf(vc, "ERROR: Callback structure cb passed to %s() is NULL.\n", name);
        return -517;
    }
    // Must come before read(), so that only a record of this instance is dereferenced for its
    // counter.
    if (!vrCbBelongsTo(vc, cb)) {
        vrn_printf(vc, "ERROR: Callback structure cb passed to %s() does not belong to this instance.\n", name);
        return -517;
    }
    if (out == nullptr) {
        vrn_printf(vc, "ERROR: Parameter passed to %s() for the result is NULL.\n", name);
        return -517;
    }
    *out = read(cb);
    return 0;
}

}  // namespace

int VR_get_cb_number_cons(VR_context *vc, const VRCB *cb, int *nC)
{
    // Gives the number of constraints even when the index list itself was dropped as an identity,
    // since nC is kept.
    return readCounter(vc, cb, nC, "VR_get_cb_number_cons", [](const VRCB *r) { return r->nC; });
}

int VR_get_cb_number_rsds(VR_context *vc, const VRCB *cb, int *nR)
{
    return readCounter(vc, cb, nR, "VR_get_cb_number_rsds", [](const VRCB *r) { return r->nR; });
}

int VR_get_cb_objgrad_nnz(VR_context *vc, const VRCB *cb, int *nnz)
{
    // nV is wider than the result, but setObjGradPattern refuses counts above num_vars, so the
    // value fits.
    return readCounter(vc, cb, nnz, "VR_get_cb_objgrad_nnz", [](const VRCB *r) { return static_cast<int32_t>(r->nV); });
}

int VR_get_cb_jacobian_nnz(VR_context *vc, const VRCB *cb, int64_t *nnz)
{
    // Counts entries as they were passed, repeated pairs included; a dense pattern adds nC x
    // num_vars.
    return readCounter(vc, cb, nnz, "VR_get_cb_jacobian_nnz", [](const VRCB *r) { return r->nnzJ; });
}

int VR_get_cb_rsd_jacobian_nnz(VR_context *vc, const VRCB *cb, int64_t *nnz)
{
    return readCounter(vc, cb, nnz, "VR_get_cb_rsd_jacobian_nnz", [](const VRCB *r) { return r->rsdJacNnz; });
}

int VR_get_cb_hessian_nnz(VR_context *vc, const VRCB *cb, int64_t *nnz)
{
    // Counts stored pairs of one triangle: a dense pattern over 4 variables adds 10, not 16.
    return readCounter(vc, cb, nnz, "VR_get_cb_hessian_nnz", [](const VRCB *r) { return r->nnzH; });
}
