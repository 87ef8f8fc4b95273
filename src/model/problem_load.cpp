#include "model/problem_load.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/callback_store.h"
#include "model/entry_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/problem_arrays.h"
#include "model/quad_store.h"
#include "core/alloc.h"
#include "core/output.h"
#include "core/report_json.h"
#include "core/sort.h"
#include "core/util_work.h"

namespace {

constexpr double kInf = 1.7976931348623157e308;

// A fresh instance-owned block of `count` elements (at least one), released
// on the way out unless handed over with replace(); used to build an array
// completely before it replaces the one in place. A block made with
// kUncleared is not zero-filled: for arrays written whole before any read.
enum class Fill { kCleared, kUncleared };
template <class T>
class FreshArray {
public:
    FreshArray(VR_context *vc, int64_t count, Fill fill = Fill::kCleared)
    {
        void *raw = nullptr;
        const int64_t n = std::max<int64_t>(count, 1);
        if (static_cast<uint64_t>(n) > static_cast<uint64_t>(INT64_MAX) / sizeof(T)) throwAllocError(vc);
        if (fill == Fill::kUncleared)
            vrn_malloc_uncleared(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
        else
            vrn_malloc(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
        p_ = static_cast<T *>(raw);
    }
    ~FreshArray() { vrnRelease(p_); }
    FreshArray(const FreshArray &) = delete;
    FreshArray &operator=(const FreshArray &) = delete;
    T &operator[](int64_t i) { return p_[i]; }
    T *data() { return p_; }
    // Frees the array in *slot and puts this one there.
    void replace(T **slot)
    {
        vrnRelease(*slot);
        handOver(slot);
    }
    // Puts this array in *slot, leaving the block there to whoever keeps it
    // (the preparation's undo record).
    void handOver(T **slot)
    {
        *slot = p_;
        p_ = nullptr;
    }

private:
    T *p_ = nullptr;
};

// The entries of a coordinate store by row, in store order within a row
// (one counting pass, one distribution pass): from[q] is the entry at
// position q; rowEnd[i] becomes the end of row i's positions (row i starts
// at rowEnd[i-1], row 0 at 0). rowEnd holds numRows + 1 elements.
void bucketByRow(const int32_t *rows, int64_t nnz, int32_t numRows, int64_t *from, int64_t *rowEnd)
{
    std::fill(rowEnd, rowEnd + numRows + 1, 0);
    for (int64_t k = 0; k < nnz; ++k) rowEnd[rows[k] + 1] += 1;
    for (int32_t i = 0; i < numRows; ++i) rowEnd[i + 1] += rowEnd[i];
    // rowEnd[i] is the start of row i; the distribution advances it to the
    // row's end.
    for (int64_t k = 0; k < nnz; ++k) from[rowEnd[rows[k]]++] = k;
}

// Orders the entries of one row (their store indices in store order) by
// variable, keeping store order among entries of one variable. Rows are
// mostly short and often ordered already, so insertion does most of them.
void sortRowByVariable(const int32_t *vars, int64_t *entries, int64_t count)
{
    const auto before = [vars](int64_t a, int64_t b) { return vars[a] < vars[b] || (vars[a] == vars[b] && a < b); };
    if (count > 32) {
        std::sort(entries, entries + count, before);
        return;
    }
    for (int64_t q = 1; q < count; ++q) {
        const int64_t k = entries[q];
        int64_t p = q;
        while (p > 0 && before(k, entries[p - 1])) {
            entries[p] = entries[p - 1];
            --p;
        }
        entries[p] = k;
    }
}

// a[perm[i]] := a[i] for i < n (perm maps input positions to new ones),
// through the work array tmp of n elements.
template <class T>
void scatterPermute(T *a, const int64_t *perm, int64_t n, T *tmp)
{
    for (int64_t i = 0; i < n; ++i) tmp[perm[i]] = a[i];
    std::memcpy(a, tmp, static_cast<size_t>(n) * sizeof(T));
}

// a[t] := a[src[t]] for t < n in each of the three arrays, in place:
// src is a permutation of 0 .. n-1, followed cycle by cycle (each entry
// moves once). src is used up (every element is marked by complementing).
void gatherInPlace(int64_t *src, int64_t n, int32_t *a, int32_t *b, double *c)
{
    for (int64_t t = 0; t < n; ++t) {
        if (src[t] < 0) continue;
        if (src[t] == t) {
            src[t] = ~t;
            continue;
        }
        const int32_t a0 = a[t], b0 = b[t];
        const double c0 = c[t];
        int64_t j = t;
        for (;;) {
            const int64_t k = src[j];
            src[j] = ~k;
            if (k == t) {
                a[j] = a0;
                b[j] = b0;
                c[j] = c0;
                break;
            }
            a[j] = a[k];
            b[j] = b[k];
            c[j] = c[k];
            j = k;
        }
    }
}

// Gives the tail of a block beyond its first `count` entries (at least
// one) back; the block stays as it is when no smaller one can
// be had, so this never fails. A shrinking resize does not move the block
// in practice, but the caller re-points the views anyway.
template <class T>
void releaseTail(T **p, int64_t count)
{
    if (*p == nullptr) return;
    void *raw = *p;
    vrnReleaseTail(&raw, static_cast<size_t>(std::max<int64_t>(count, 1)) * sizeof(T));
    *p = static_cast<T *>(raw);
}

bool isModelSubproblem(const VR_context *vc) { return vc->is_subproblem || vc->sub_model || vc->sub_ms_mip; }

// The sorted entries of a coordinate store, merged: pos[k] becomes the
// index of the distinct (row, col) pair of sorted entry k. Returns the
// number of distinct pairs; *repeated tells whether any pair repeated.
int64_t mergeSorted(const int32_t *rows, const int32_t *cols, int64_t nnz, int64_t *pos, bool *repeated)
{
    int64_t distinct = 0;
    *repeated = false;
    for (int64_t k = 0; k < nnz; ++k) {
        if (k > 0 && rows[k] == rows[k - 1] && cols[k] == cols[k - 1]) {
            *repeated = true;
        } else {
            ++distinct;
        }
        pos[k] = distinct - 1;
    }
    return distinct;
}

// Stable order of the nnz entries by their keys (0 .. numKeys-1): from[q]
// is the input position of the entry that goes to position q.
void stableOrderByKey(VR_context *vc, const int32_t *keys, int32_t numKeys, int64_t nnz, int64_t *from)
{
    VrnWork<int32_t> sorted(vc, nnz);
    VrnWork<int64_t> counts(vc, numKeys);
    icountingsort0_nnz(keys, sorted.data(), from, counts.data(), numKeys, nnz);
}

// A record whose Jacobian pattern has no positions to be prepared from.
[[noreturn]] void missingPattern(VR_context *vc)
{
    vrn_printf(vc, "ERROR: The Jacobian pattern of an evaluation callback is missing.\n");
    vrn_unwind(vc, -600);
}

// Re-creates the kinds of the Jacobian entry store and the callbacks'
// pattern entries, which the last preparation dropped, in the layout that
// VRLINprocessJac expects: the linear terms of the last solve, the
// quadratic entries, the callback patterns in record order, then the terms
// added since. The callback entries are read back from the application
// Jacobian at their records' value positions.
void rebuildJacobianKinds(VR_context *vc, VRMOD *m)
{
    VRLIN *lin = m->lin;
    VRQUAD *quad = m->quad;
    vrGrowJacEntryStore(vc, m, m->jac_entry_nnz);
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        VRCB *cb = m->cb_records[r];
        // A pattern never prepared still has its store positions only.
        const bool unprepared = cb->jacValuePos == nullptr && cb->jacEntryPos != nullptr;
        for (int64_t i = 0; i < cb->nnzJ; ++i) {
            const int64_t v = unprepared ? -1 : vrCbJacValuePos(cb, i);
            if (v < 0 || v >= vc->jac_nnz || vc->jac_index_cons == nullptr || vc->jac_index_vars == nullptr) {
                missingPattern(vc);
            }
        }
        // The last preparation turned the store positions into the values'.
        if (cb->nnzJ > 0) vrn_malloc_nnzint(vc, &cb->jacEntryPos, cb->nnzJ);
    }
    int64_t p = 0;
    for (; p < lin->lin_con_nnz_loaded; ++p) m->jac_entry_kinds[p] = VRN_ENTRY_LINEAR;
    const int64_t quadEnd = p + (quad != nullptr ? quad->quad_jac_nnz : 0);
    for (; p < quadEnd; ++p) {
        m->jac_entry_kinds[p] = VRN_ENTRY_QUADRATIC;
        m->jac_entry_coefs[p] = 0.0;
    }
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        VRCB *cb = m->cb_records[r];
        for (int64_t i = 0; i < cb->nnzJ; ++i, ++p) {
            const int64_t v = vrCbJacValuePos(cb, i);
            m->jac_entry_cons[p] = vc->jac_index_cons[v];
            m->jac_entry_vars[p] = vc->jac_index_vars[v];
            m->jac_entry_coefs[p] = 0.0;
            if (m->jac_entry_pos != nullptr) m->jac_entry_pos[p] = 0;
            m->jac_entry_kinds[p] = VRN_ENTRY_CALLBACK;
            cb->jacEntryPos[i] = p;
        }
    }
}

// The last step of the Hessian preparation, once the entry store holds the
// quadratic terms by owner: the store loses its kinds (the caller's undo
// record frees the old block), the quadratic views point at it again, the
// owners' ranges are found, and the values are cleared.
void publishHessian(VR_context *vc, VRMOD *m, bool freshValues)
{
    VRQUAD *q = m->quad;
    const int32_t ncons = vc->num_cons;
    m->hess_entry_kinds = nullptr;
    q->quad_coefs = m->hess_entry_coefs;
    q->quad_index_cons = m->hess_entry_cons;
    q->quad_index_vars1 = m->hess_entry_vars1;
    q->quad_index_vars2 = m->hess_entry_vars2;
    q->quad_hess_pos = m->hess_entry_pos;
    q->quad_obj_range[0] = 0;
    q->quad_obj_range[1] = q->quad_obj_nnz;
    int64_t at = q->quad_obj_nnz;
    for (int32_t j = 0; j < ncons; ++j) {
        q->quad_con_start[j] = at;
        while (at < q->quad_nnz && m->hess_entry_cons[at] == j) ++at;
    }
    q->quad_con_start[ncons] = at;

    // A fresh block is zero-filled already.
    if (vc->hess_nnz > 0 && !freshValues) std::fill(vc->hess_values, vc->hess_values + vc->hess_nnz, 0.0);
}

// Whether the Hessian entry store is in the order its preparation would
// give it: quadratic terms only, by owner (objective first), with pairs
// strictly increasing over the whole store (so no pair repeats). A diagonal
// or triangular objective added row by row is such a store.
bool hessianStoreInFinalOrder(const VRMOD *m)
{
    const VRQUAD *q = m->quad;
    const int64_t nnz = m->hess_entry_nnz;
    if (q == nullptr || q->quad_nnz != nnz) return false;
    const int32_t *v1 = m->hess_entry_vars1, *v2 = m->hess_entry_vars2, *own = m->hess_entry_cons;
    for (int64_t k = 0; k < nnz; ++k) {
        if (m->hess_entry_kinds[k] != VRN_ENTRY_QUADRATIC) return false;
        if (k == 0) continue;
        if (own[k] < own[k - 1]) return false;
        if (v1[k] < v1[k - 1] || (v1[k] == v1[k - 1] && v2[k] <= v2[k - 1])) return false;
    }
    return true;
}

// The exact-Hessian preparation of a store already in its final order: the
// store stays where it is, each term is its own nonzero (no positions), and
// its index arrays are the instance's too (no second copy;
// VRMOD::hess_entry_shared).
int loadHessianInOrder(VR_context *vc, VRMOD *m)
{
    VRQUAD *q = m->quad;
    const int64_t nnz = m->hess_entry_nnz;
    vrQuadEnsureConArrays(q);
    const bool freshValues = vc->hess_values == nullptr;
    vrn_malloc_double(vc, &vc->hess_values, nnz);
    // Nothing allocates from here on.
    vc->hess_nnz = nnz;
    vrn_free_int(&vc->hess_index_vars1);
    vrn_free_int(&vc->hess_index_vars2);
    vc->hess_index_vars1 = m->hess_entry_vars1;
    vc->hess_index_vars2 = m->hess_entry_vars2;
    m->hess_entry_shared = 1;
    int64_t objTerms = 0;
    // A block of positions made earlier goes to the undo record.
    m->hess_entry_pos = nullptr;
    for (int64_t k = 0; k < nnz; ++k)
        if (m->hess_entry_cons[k] == -1) ++objTerms;
    q->quad_obj_nnz = objTerms;
    q->quad_con_nnz = nnz - objTerms;
    publishHessian(vc, m, freshValues);
    return 0;
}

}  // namespace

int vrLoadConstants(VR_context *vc, VRMOD *m)
{
    if (m->obj_constant_replace != nullptr && *m->obj_constant_replace != 0 && m->obj_constant != nullptr)
        *m->obj_constant = 0.0;
    if (m->con_constant_replace != nullptr)
        for (int32_t i = 0; i < vc->num_cons; ++i)
            if (m->con_constant_replace[i] != 0) vc->con_constants[i] = 0.0;
    if (m->obj_constant_delta != nullptr && m->obj_constant != nullptr) *m->obj_constant += *m->obj_constant_delta;
    if (m->con_constant_deltas != nullptr)
        for (int32_t i = 0; i < vc->num_cons; ++i) vc->con_constants[i] += m->con_constant_deltas[i];
    // Consumed: a later preparation must not apply them again.
    if (m->obj_constant_replace != nullptr) *m->obj_constant_replace = 0;
    if (m->obj_constant_delta != nullptr) *m->obj_constant_delta = 0.0;
    vrn_free_int(&m->con_constant_replace);
    vrn_free_double(&m->con_constant_deltas);
    return 0;
}

int vrLoadHessian(VR_context *vc, VRMOD *m)
{
    VRQUAD *q = m->quad;
    const int64_t nnz = m->hess_entry_nnz;
    if (nnz == 0) {
        vc->hess_nnz = 0;
        return 0;
    }
    // The structure is built once; a store without kinds has been loaded.
    if (m->hess_entry_kinds == nullptr) return 0;
    const int32_t n = vc->num_vars;
    const int32_t ncons = vc->num_cons;
    // The store is only read: the new arrays are built beside it and put in
    // its place (the old blocks go to the caller's undo record, which frees
    // them once the preparation is complete).
    const int32_t *v1 = m->hess_entry_vars1;
    const int32_t *v2 = m->hess_entry_vars2;
    const double *coefs = m->hess_entry_coefs;
    const int32_t *kinds = m->hess_entry_kinds;
    const auto ownerOf = [m, kinds, ncons](int64_t k) {
        return kinds[k] == VRN_ENTRY_CALLBACK ? ncons : m->hess_entry_cons[k];
    };
    const int32_t h = vc->hessopt_used;
    const bool exact = h == 1 || h == 0;
    if (exact && hessianStoreInFinalOrder(m)) return loadHessianInOrder(vc, m);

    // Row order (first index, then second, entries of one pair in store
    // order): sorted[s] is the entry at sorted position s. Callback entries
    // carry the coefficient 0.
    FreshArray<int64_t> sorted(vc, nnz, Fill::kUncleared);
    {
        FreshArray<int64_t> rowEnd(vc, static_cast<int64_t>(n) + 1, Fill::kUncleared);
        bucketByRow(v1, nnz, n, sorted.data(), rowEnd.data());
        for (int32_t i = 0; i < n; ++i) {
            const int64_t b = i == 0 ? 0 : rowEnd[i - 1];
            sortRowByVariable(v2, sorted.data() + b, rowEnd[i] - b);
        }
    }
    bool callbacks = false;
    for (int32_t r = 0; r < m->num_cb_records; ++r) callbacks = callbacks || m->cb_records[r]->nnzH > 0;

    // The sorted position of each entry, where something asks for it.
    FreshArray<int64_t> sortedAt(vc, callbacks || !exact ? nnz : 0, Fill::kUncleared);
    if (callbacks || !exact)
        for (int64_t s = 0; s < nnz; ++s) sortedAt[sorted[s]] = s;
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        VRCB *cb = m->cb_records[r];
        for (int64_t i = 0; i < cb->nnzH; ++i) cb->hessPos[i] = sortedAt[cb->hessPos[i]];
    }

    // nonzero[s]: the Hessian nonzero of sorted position s (exact Hessian),
    // else the sorted position of the entry whose index is s (what the
    // quadratic terms keep, unread without a stored structure).
    FreshArray<int64_t> nonzero(vc, nnz, Fill::kUncleared);
    bool repeated = false;
    if (exact) {
        // Exact Hessian: one nonzero per distinct pair.
        int64_t distinct = 0;
        for (int64_t s = 0; s < nnz; ++s) {
            if (s > 0 && v1[sorted[s]] == v1[sorted[s - 1]] && v2[sorted[s]] == v2[sorted[s - 1]])
                repeated = true;
            else
                ++distinct;
            nonzero[s] = distinct - 1;
        }
        vc->hess_nnz = distinct;
        vrn_malloc_int(vc, &vc->hess_index_vars1, distinct);
        vrn_malloc_int(vc, &vc->hess_index_vars2, distinct);
        for (int64_t s = 0; s < nnz; ++s) {
            vc->hess_index_vars1[nonzero[s]] = v1[sorted[s]];
            vc->hess_index_vars2[nonzero[s]] = v2[sorted[s]];
        }
        for (int32_t r = 0; r < m->num_cb_records; ++r) {
            VRCB *cb = m->cb_records[r];
            for (int64_t i = 0; i < cb->nnzH; ++i) cb->hessPos[i] = nonzero[cb->hessPos[i]];
        }
    } else {
        // Quasi-Newton, products, limited memory, Gauss-Newton: no stored
        // structure.
        vc->hess_nnz = 0;
        vrn_free_int(&vc->hess_index_vars1);
        vrn_free_int(&vc->hess_index_vars2);
        for (int64_t s = 0; s < nnz; ++s) nonzero[s] = sortedAt[s];
    }

    // The quadratic terms by owner: objective (-1) first, then constraint
    // 0, 1, ...; callback entries (owner num_cons) last and dropped.
    const int64_t nq = q->quad_nnz;
    FreshArray<int32_t> qv1(vc, nq, Fill::kUncleared), qv2(vc, nq, Fill::kUncleared), qown(vc, nq, Fill::kUncleared);
    FreshArray<double> qcoef(vc, nq, Fill::kUncleared);
    FreshArray<int64_t> qpos(vc, nq, Fill::kUncleared);
    int64_t kept = 0;
    if (nq > 0) {
        FreshArray<int32_t> keys(vc, nnz, Fill::kUncleared);
        FreshArray<int64_t> byOwner(vc, nnz, Fill::kUncleared);
        FreshArray<int64_t> ownerEnd(vc, static_cast<int64_t>(ncons) + 3, Fill::kUncleared);
        for (int64_t s = 0; s < nnz; ++s) keys[s] = ownerOf(sorted[s]) + 1;
        bucketByRow(keys.data(), nnz, ncons + 2, byOwner.data(), ownerEnd.data());
        for (int64_t t = 0; t < nq; ++t) {
            const int64_t s = byOwner[t];
            const int64_t k = sorted[s];
            const int32_t owner = keys[s] - 1;
            // Repeated terms of one owner become one term (same Hessian
            // position, coefficients added).
            if (repeated && kept > 0 && qown[kept - 1] == owner && qv1[kept - 1] == v1[k] && qv2[kept - 1] == v2[k]) {
                qcoef[kept - 1] += coefs[k];
                continue;
            }
            qv1[kept] = v1[k];
            qv2[kept] = v2[k];
            qown[kept] = owner;
            qcoef[kept] = coefs[k];
            qpos[kept] = nonzero[s];
            ++kept;
        }
        int64_t objTerms = 0;
        while (objTerms < kept && qown[objTerms] == -1) ++objTerms;
        q->quad_obj_nnz = objTerms;
        q->quad_con_nnz = kept - objTerms;
        q->quad_nnz = kept;
    }
    // Entries past the kept terms are cleared, as in a fresh store.
    for (int64_t t = kept; t < std::max<int64_t>(nq, 1); ++t) {
        qv1[t] = qv2[t] = qown[t] = 0;
        qcoef[t] = 0.0;
        qpos[t] = 0;
    }
    vrQuadEnsureConArrays(q);
    const bool freshValues = vc->hess_values == nullptr;
    if (vc->hess_nnz > 0) vrn_malloc_double(vc, &vc->hess_values, vc->hess_nnz);
    // Nothing allocates from here on.
    qv1.handOver(&m->hess_entry_vars1);
    qv2.handOver(&m->hess_entry_vars2);
    qown.handOver(&m->hess_entry_cons);
    qcoef.handOver(&m->hess_entry_coefs);
    qpos.handOver(&m->hess_entry_pos);
    publishHessian(vc, m, freshValues);
    // A record whose entries are nonzeros 0, 1, ... in order needs no map.
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        VRCB *cb = m->cb_records[r];
        if (vrCbIsIdentity(cb->hessPos, cb->nnzH)) vrn_free_nnzint(&cb->hessPos);
    }
    return 0;
}

namespace {

// Whether a variable repeats among the `len` variables of one constraint
// (work: room for len entries).
bool rowRepeats(const int32_t *vars, int64_t len, int32_t *work)
{
    std::copy(vars, vars + len, work);
    std::sort(work, work + len);
    return std::adjacent_find(work, work + len) != work + len;
}

// The first preparation of a store that is, up to the order of the
// variables within a constraint, what the preparation would make of it:
// linear terms only, constraints in increasing order, no (constraint,
// variable) pair repeated. Terms added row by row, as a bulk load gives
// them, are such a store. Then each term is its own nonzero once every
// constraint's terms are in variable order: the store stays where it is
// and becomes the instance's index arrays too (no second copy, no
// positions); see VRMOD::jac_entry_shared. Returns false, having changed
// nothing but the sizes of jac_order and jac_con_start, for any other
// store.
bool loadJacobianInOrder(VR_context *vc, VRMOD *m, int64_t nnz)
{
    VRLIN *lin = m->lin;
    VRQUAD *quad = m->quad;
    if (nnz <= 0 || lin->lin_con_nnz != nnz || m->jac_entry_kinds == nullptr) return false;
    const int8_t *kinds = m->jac_entry_kinds;
    int8_t other = 0;  // one pass without a branch
    for (int64_t k = 0; k < nnz; ++k) other |= static_cast<int8_t>(kinds[k] ^ VRN_ENTRY_LINEAR);
    if (other != 0) return false;

    // One pass finds each constraint's terms; it stops short of the end
    // when the constraints are not in increasing order. A constraint whose
    // variables are not increasing is sorted below, once no variable is
    // found to repeat in it.
    const int32_t ncons = vc->num_cons;
    vrnAllocWritten(vc, &vc->jac_order, ncons);
    vrnAllocWritten(vc, &vc->jac_con_start, static_cast<int64_t>(ncons) + 1);
    const int32_t *cons = m->jac_entry_cons;
    int32_t *vars = m->jac_entry_vars;
    int64_t *start = vc->jac_con_start;
    int32_t *counts = vc->jac_order;
    int64_t k = 0, longest = 0, unsorted = 0;
    for (int32_t i = 0; i < ncons; ++i) {
        const int64_t b = k;
        start[i] = b;
        bool sorted = true;
        if (k < nnz && cons[k] == i)
            for (++k; k < nnz && cons[k] == i; ++k) sorted &= vars[k] > vars[k - 1];
        // A constraint out of variable order is marked by a negative count
        // until it is listed below.
        counts[i] = static_cast<int32_t>(sorted ? k - b : b - k);
        if (!sorted) {
            longest = std::max(longest, k - b);
            ++unsorted;
        }
    }
    if (k != nnz) return false;
    start[ncons] = nnz;
    VrnWork<int32_t> unsortedRows(vc, unsorted);
    for (int32_t i = 0, u = 0; u < unsorted; ++i)
        if (counts[i] < 0) {
            counts[i] = -counts[i];
            unsortedRows[u++] = i;
        }
    VrnWork<int32_t> rowWork(vc, longest);
    for (int64_t u = 0; u < unsorted; ++u) {
        const int32_t i = unsortedRows[u];
        if (rowRepeats(vars + start[i], start[i + 1] - start[i], rowWork.data())) return false;
    }

    // A row's entries in variable order, and its coefficients while they
    // move.
    VrnWork<int64_t> order(vc, longest);
    VrnWork<double> rowCoefs(vc, longest);
    vrnAllocWritten(vc, &vc->jac_nz_kinds, nnz);
    vrnAllocWritten(vc, &vc->jac_values, nnz);
    if (quad != nullptr && quad->quad_jac_con_start != nullptr)
        vrReserve(vc, &quad->quad_jac_con_start, static_cast<int64_t>(ncons) + 1);

    // Nothing fails from here on.
    double *coefs = m->jac_entry_coefs;
    for (int64_t u = 0; u < unsorted; ++u) {
        const int64_t b = start[unsortedRows[u]], len = start[unsortedRows[u] + 1] - b;
        for (int64_t q = 0; q < len; ++q) order[q] = b + q;
        sortRowByVariable(vars, order.data(), len);
        for (int64_t q = 0; q < len; ++q) {
            rowWork[q] = vars[order[q]];
            rowCoefs[q] = coefs[order[q]];
        }
        std::copy(rowWork.data(), rowWork.data() + len, vars + b);
        std::copy(rowCoefs.data(), rowCoefs.data() + len, coefs + b);
    }
    std::memset(vc->jac_nz_kinds, VRN_ENTRY_LINEAR, static_cast<size_t>(nnz));
    // The linear terms' starts are the nonzeros' starts: one array.
    vrnRelease(lin->lin_con_start);
    lin->lin_con_start = start;
    lin->con_start_size = static_cast<int64_t>(ncons) + 1;
    // The values start cleared (the block is faulted in at once: on a
    // virtual machine one trap per page of a cleared block costs more).
    std::fill(vc->jac_values, vc->jac_values + nnz, 0.0);

    m->jac_entry_cons[nnz] = 0;
    m->jac_entry_vars[nnz] = 0;
    vrnRelease(m->jac_entry_kinds);
    m->jac_entry_kinds = nullptr;
    vrnRelease(m->jac_entry_pos);
    m->jac_entry_pos = nullptr;
    vrn_free_int(&vc->jac_index_cons);
    vrn_free_int(&vc->jac_index_vars);
    vc->jac_index_cons = m->jac_entry_cons;
    vc->jac_index_vars = m->jac_entry_vars;
    vc->jac_nnz = nnz;
    m->jac_entry_shared = 1;
    vrJacEntryViewsFollow(m);
    if (quad != nullptr) VRQUADinitJacRowPtrs(vc, quad);
    return true;
}

}  // namespace

int vrLoadJacobian(VR_context *vc, VRMOD *m, int, int remap)
{
    if (vc->num_cons == 0) {
        vc->jac_nnz = 0;
        return 0;
    }
    VRLIN *lin = m->lin;
    VRQUAD *quad = m->quad;
    const bool rebuilt = isModelSubproblem(vc) || vc->problem_loaded != 0;
    if (rebuilt) {
        rebuildJacobianKinds(vc, m);
        VRLINprocessJac(lin);
    } else {
        VRQUADprocessJac(quad);
    }
    // A rebuilt store may order the nonzeros differently from the arrays
    // the callback positions were taken from (a subproblem whose linear
    // structure changed after it was copied), so the positions are always
    // re-pointed then; rebuildJacobianKinds has just set their entry
    // positions.
    if (rebuilt) remap = 1;

    const int32_t ncons = vc->num_cons;
    const int64_t nnz = m->jac_entry_nnz;
    // Kinds exist for every entry, and there is room for the closing entry
    // behind the kept ones (the store is rearranged in place below).
    vrGrowJacEntryStore(vc, m, nnz + 1);
    if (!rebuilt && vc->model == m && m->owner == vc && loadJacobianInOrder(vc, m, nnz)) return 0;
    const int32_t *cons = m->jac_entry_cons;
    const int32_t *vars = m->jac_entry_vars;
    const int8_t *kinds = m->jac_entry_kinds;

    // Row order (constraint, then variable, entries of one pair in store
    // order), built beside the store: the store itself is not changed until
    // every new array exists, so that a failure on the way leaves it as it
    // was. from[q] is the store entry at sorted position q.
    FreshArray<int64_t> from(vc, nnz + 1, Fill::kUncleared);  // later the store's positions (keep + 1)
    FreshArray<int64_t> rowEnd(vc, static_cast<int64_t>(ncons) + 1, Fill::kUncleared);
    bucketByRow(cons, nnz, ncons, from.data(), rowEnd.data());
    // Every array made here is written whole below, so a fresh one is not cleared.
    vrnAllocWritten(vc, &vc->jac_order, ncons);
    int64_t distinct = 0;
    for (int32_t i = 0; i < ncons; ++i) {
        const int64_t b = i == 0 ? 0 : rowEnd[i - 1], e = rowEnd[i];
        sortRowByVariable(vars, from.data() + b, e - b);
        int32_t count = 0;
        for (int64_t q = b; q < e; ++q)
            if (q == b || vars[from[q]] != vars[from[q - 1]]) ++count;
        vc->jac_order[i] = count;
        distinct += count;
    }

    vrnAllocWritten(vc, &vc->jac_index_vars, distinct);
    vrnAllocWritten(vc, &vc->jac_index_cons, distinct);
    vrnAllocWritten(vc, &vc->jac_con_start, static_cast<int64_t>(ncons) + 1);
    vrnAllocWritten(vc, &vc->jac_nz_kinds, distinct);

    // Keep the linear terms (sorted, with their coefficients), then the
    // quadratic entries; the callback entries live on in their records,
    // which learn the nonzero of each of their entries. The store keeps its
    // own arrays: once everything this step allocates exists, its entries
    // are moved to their new places in place, so a large model never holds
    // two copies of its terms.
    const int64_t linCount = lin->lin_con_nnz;
    const int64_t keep = linCount + (quad != nullptr ? quad->quad_jac_nnz : 0);
    bool callbacks = false;
    if (remap)
        for (int32_t r = 0; r < m->num_cb_records; ++r) callbacks = callbacks || m->cb_records[r]->nnzJ > 0;
    FreshArray<int64_t> nonzeroOf(vc, callbacks ? nnz : 0, Fill::kUncleared);
    // from[] becomes the source of every new position: the linear terms
    // move to the front in sorted order (a linear term's new position never
    // passes its sorted one, so it is written over entries already read);
    // the few others wait aside and follow, the callback entries last.
    FreshArray<int64_t> aside(vc, nnz - linCount, Fill::kUncleared);

    int64_t z = -1, lins = 0, quads = 0, others = keep - linCount;
    for (int32_t i = 0; i < ncons; ++i) {
        vc->jac_con_start[i] = z + 1;
        const int64_t b = i == 0 ? 0 : rowEnd[i - 1], e = rowEnd[i];
        int32_t previous = -1;
        for (int64_t q = b; q < e; ++q) {
            const int64_t k = from[q];
            const int32_t v = vars[k];
            const int32_t kind = kinds[k];
            if (q == b || v != previous) {
                ++z;
                vc->jac_index_cons[z] = i;
                vc->jac_index_vars[z] = v;
                vc->jac_nz_kinds[z] = static_cast<char>(kind);
            } else if (kind > vc->jac_nz_kinds[z]) {
                vc->jac_nz_kinds[z] = static_cast<char>(kind);
            }
            previous = v;
            if (callbacks) nonzeroOf[k] = z;
            if (kind == VRN_ENTRY_LINEAR)
                from[lins++] = k;
            else if (kind == VRN_ENTRY_QUADRATIC)
                aside[quads++] = k;
            else
                aside[others++] = k;
        }
    }
    vc->jac_con_start[ncons] = distinct;
    vc->jac_nnz = distinct;
    if (nnz > linCount)
        std::memcpy(from.data() + linCount, aside.data(), static_cast<size_t>(nnz - linCount) * sizeof(int64_t));

    // Everything that allocates comes before the store is rearranged.
    const bool freshValues = vc->jac_values == nullptr;
    if (distinct > 0) vrn_malloc_double(vc, &vc->jac_values, distinct);
    if (linCount > 0 || lin->lin_con_start != nullptr)
        vrReserve(vc, &lin->lin_con_start, static_cast<int64_t>(ncons) + 1);
    if (quad != nullptr && (quad->quad_jac_nnz > 0 || quad->quad_jac_con_start != nullptr))
        vrReserve(vc, &quad->quad_jac_con_start, static_cast<int64_t>(ncons) + 1);

    // Each record's store positions become its value positions in place:
    // the store drops the callback entries below, so the old positions
    // would only go stale (the next preparation makes them again). A map
    // that comes out as the identity is not kept at all.
    if (callbacks)
        for (int32_t r = 0; r < m->num_cb_records; ++r) {
            VRCB *cb = m->cb_records[r];
            if (cb->nnzJ <= 0) continue;
            int64_t *at = cb->jacEntryPos;
            if (at == nullptr) {
                missingPattern(vc);
            }
            bool identity = true;
            for (int64_t i = 0; i < cb->nnzJ; ++i) {
                at[i] = nonzeroOf[at[i]];
                identity = identity && at[i] == i;
            }
            vrnRelease(cb->jacValuePos);
            cb->jacValuePos = identity ? nullptr : at;
            cb->jacEntryPos = nullptr;
            if (identity) vrnRelease(at);
        }
    gatherInPlace(from.data(), nnz, m->jac_entry_cons, m->jac_entry_vars, m->jac_entry_coefs);
    m->jac_entry_cons[keep] = 0;
    m->jac_entry_vars[keep] = 0;
    if (linCount == 0) m->jac_entry_coefs[0] = 0.0;
    // The positions, in the array that held the order: the linear terms
    // and the quadratic entries are each sorted by constraint and variable,
    // so one walk along each constraint's nonzeros finds them.
    int64_t *pos = from.data();
    const auto locate = [&](int64_t begin, int64_t end) {
        int32_t row = -1;
        int64_t at = 0;
        for (int64_t t = begin; t < end; ++t) {
            const int32_t i = m->jac_entry_cons[t], v = m->jac_entry_vars[t];
            if (i != row) {
                row = i;
                at = vc->jac_con_start[i];
            }
            while (vc->jac_index_vars[at] < v) ++at;
            pos[t] = at;
        }
    };
    locate(0, linCount);
    locate(linCount, keep);
    pos[keep] = 0;
    from.replace(&m->jac_entry_pos);
    vrnRelease(m->jac_entry_kinds);
    m->jac_entry_kinds = nullptr;
    // The callbacks' pattern entries live on in their records (the next
    // preparation re-creates them), so the store keeps only its linear and
    // quadratic entries and the closing one: the rest of its blocks, written
    // over by the rearrangement and resident, goes back before the solve.
    if (keep < nnz) {
        releaseTail(&m->jac_entry_cons, keep + 1);
        releaseTail(&m->jac_entry_vars, keep + 1);
        releaseTail(&m->jac_entry_coefs, keep + 1);
        releaseTail(&m->jac_entry_pos, keep + 1);
    }
    vrJacEntryViewsFollow(m);

    // A fresh block is zero-filled already.
    if (distinct > 0 && !freshValues) std::fill(vc->jac_values, vc->jac_values + distinct, 0.0);
    if (quad != nullptr) VRQUADinitJacRowPtrs(vc, quad);
    VRLINinitJacRowPtrs(vc, lin);
    return 0;
}

int vrLoadResJacobian(VR_context *vc, VRMOD *m)
{
    const int64_t nnz = m->rsd_entry_nnz;
    if (vc->num_rsds == 0 || nnz == 0) {
        vc->rsd_jac_nnz = 0;
        return 0;
    }
    // Residual structure cannot change after a solve: a store without kinds
    // has been loaded and its arrays are in place.
    if (m->rsd_entry_kinds == nullptr) return 0;
    VRLIN *lin = m->lin;
    int32_t *rsds = m->rsd_entry_rsds;
    int32_t *vars = m->rsd_entry_vars;
    int64_t *pos = m->rsd_entry_pos;

    for (int64_t k = 0; k < nnz; ++k) pos[k] = k;
    int64_t count = nnz;
    COOsortRowOrder(vc, 0, vc->num_rsds, vc->num_vars, &count, rsds, vars, m->rsd_entry_coefs, pos);
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        VRCB *cb = m->cb_records[r];
        for (int64_t i = 0; i < cb->rsdJacNnz; ++i) cb->rsdJacPos[i] = pos[cb->rsdJacPos[i]];
    }
    {
        VrnWork<int32_t> tmp(vc, nnz);
        scatterPermute(m->rsd_entry_kinds, pos, nnz, tmp.data());
    }
    bool repeated = false;
    const int64_t distinct = mergeSorted(rsds, vars, nnz, pos, &repeated);
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        VRCB *cb = m->cb_records[r];
        for (int64_t i = 0; i < cb->rsdJacNnz; ++i) cb->rsdJacPos[i] = pos[cb->rsdJacPos[i]];
    }
    vc->rsd_jac_nnz = distinct;
    vrn_malloc_long(vc, &vc->rsd_jac_index_rsds, distinct);
    vrn_malloc_long(vc, &vc->rsd_jac_index_vars, distinct);
    for (int64_t k = 0; k < nnz; ++k) {
        vc->rsd_jac_index_rsds[pos[k]] = rsds[k];
        vc->rsd_jac_index_vars[pos[k]] = vars[k];
    }

    // Keep the linear residual terms; the callback entries live on in
    // their records.
    const int64_t keep = lin->lin_rsd_nnz;
    FreshArray<int32_t> newRsds(vc, keep), newVars(vc, keep);
    FreshArray<int64_t> newPos(vc, keep);
    FreshArray<double> newCoefs(vc, keep);
    if (keep > 0) {
        VrnWork<int64_t> from(vc, nnz);
        stableOrderByKey(vc, m->rsd_entry_kinds, 4, nnz, from.data());
        for (int64_t t = 0; t < keep; ++t) {
            const int64_t k = from[t];
            newRsds[t] = rsds[k];
            newVars[t] = vars[k];
            newPos[t] = pos[k];
            newCoefs[t] = m->rsd_entry_coefs[k];
        }
    }
    newRsds.replace(&m->rsd_entry_rsds);
    newVars.replace(&m->rsd_entry_vars);
    newPos.replace(&m->rsd_entry_pos);
    newCoefs.replace(&m->rsd_entry_coefs);
    vrn_free_int(&m->rsd_entry_kinds);
    lin->lin_rsd_coefs = m->rsd_entry_coefs;
    lin->lin_rsd_index_rsds = m->rsd_entry_rsds;
    lin->lin_rsd_index_vars = m->rsd_entry_vars;
    lin->lin_rsd_jac_pos = m->rsd_entry_pos;

    vrn_malloc_double(vc, &vc->rsd_jac_values, distinct);
    std::fill(vc->rsd_jac_values, vc->rsd_jac_values + distinct, 1.0);
    return 0;
}

int vrLoadObjGrad(VR_context *vc, VRMOD *m)
{
    const int32_t n = vc->num_vars;
    VRLIN *lin = m->lin;
    VRQUAD *quad = m->quad;
    // The gradient and the kinds are built beside the arrays in place and
    // handed over at the end (the old blocks go to the caller's undo
    // record). Without variables there is nothing to build.
    FreshArray<char> kinds(vc, n, Fill::kUncleared);
    FreshArray<double> grad(vc, n, Fill::kUncleared);
    // Cleared here: the blocks are faulted in at once rather than a page
    // at a time by the accumulation below.
    std::fill(kinds.data(), kinds.data() + std::max(n, 1), char{0});
    std::fill(grad.data(), grad.data() + std::max(n, 1), 0.0);

    if (lin->lin_obj_del_nnz > 0) {
        // Deletions act on the terms present at the last solve only.
        VrnWork<char> deleted(vc, n);
        for (int64_t d = 0; d < lin->lin_obj_del_nnz; ++d) deleted[lin->lin_obj_del_vars[d]] = 1;
        int64_t w = 0;
        for (int64_t k = 0; k < lin->lin_obj_nnz; ++k) {
            const int32_t v = lin->lin_obj_index_vars[k];
            if (k < lin->lin_obj_nnz_loaded && deleted[v]) continue;
            lin->lin_obj_index_vars[w] = v;
            lin->lin_obj_coefs[w] = lin->lin_obj_coefs[k];
            if (lin->lin_obj_index_rows != nullptr) lin->lin_obj_index_rows[w] = 0;
            ++w;
        }
        lin->lin_obj_nnz = w;
    }
    *lin->lin_obj_has_terms = lin->lin_obj_nnz > 0 ? 1 : 0;
    for (int64_t k = 0; k < lin->lin_obj_nnz; ++k) {
        const int32_t v = lin->lin_obj_index_vars[k];
        kinds[v] = 1;
        grad[v] += lin->lin_obj_coefs[k];
    }
    if (quad != nullptr && quad->quad_index_vars1 != nullptr)
        for (int64_t t = 0; t < quad->quad_obj_nnz; ++t) {
            kinds[quad->quad_index_vars1[t]] = 2;
            kinds[quad->quad_index_vars2[t]] = 2;
        }
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        const VRCB *cb = m->cb_records[r];
        for (int64_t i = 0; i < cb->nV; ++i) kinds[vrCbGradVar(cb, i)] = 3;
    }
    int64_t dependent = 0;
    for (int32_t j = 0; j < n; ++j)
        if (kinds[j] != 0) ++dependent;
    m->obj_dep_count = dependent;
    if (n > 0) {
        kinds.handOver(&m->obj_dep_kinds);
        grad.handOver(&vc->objgrad);
    }
    if (vc->obj_type == 1 && *lin->lin_obj_has_terms == 0 && vc->sub_qp == 0) vc->obj_type = -1;
    return 0;
}

int vrCheckConstantCons(VR_context *vc)
{
    const double tol = std::min(vc->opt.feastol, vc->opt.feastol_abs);
    int32_t constant = 0;
    auto reportHead = [&](int32_t i) {
        if (vc->con_names != nullptr && vc->con_names[i] != nullptr)
            vrn_printf(vc, "ERROR: Constraint %s is constant and\n", vc->con_names[i]);
        else
            vrn_printf(vc, "ERROR: Constraint c[%d] is constant and\n", i);
    };
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if (vc->con_types[i] != -1) continue;
        const double v = vc->con_constants[i];
        const double lo = vc->con_lobnds[i];
        const double up = vc->con_upbnds[i];
        if (lo > -kInf && lo - tol > v) {
            reportHead(i);
            vrn_printf(vc, "       violates the constraint lower bound = %24.14e\n", lo);
            vc->s.return_code = -204;
            vc->s.eval_state = VRN_STATE_DONE;
            return -204;
        }
        if (up < kInf && v > up + tol) {
            reportHead(i);
            vrn_printf(vc, "       violates the constraint upper bound = %24.14e\n", up);
            vc->s.return_code = -204;
            vc->s.eval_state = VRN_STATE_DONE;
            return -204;
        }
        vc->con_types[i] = 1;
        ++constant;
    }
    if (constant == 1)
        vrn_printf(vc, "WARNING: %d constraint is constant or undefined and will be ignored.\n", constant);
    if (constant > 1)
        vrn_printf(vc, "WARNING: %d constraints are constant or undefined and will be ignored.\n", constant);
    return 0;
}

int vrInitForResolve(VR_context *, VRMOD *m)
{
    VRLIN *lin = m->lin;
    lin->lin_obj_nnz_loaded = lin->lin_obj_nnz;
    lin->lin_obj_del_nnz = 0;
    vrn_free_int(&lin->lin_obj_del_rows);
    vrn_free_int(&lin->lin_obj_del_vars);
    if (m->obj_constant_replace != nullptr) *m->obj_constant_replace = 0;
    if (m->obj_constant_delta != nullptr) *m->obj_constant_delta = 0.0;
    vrn_free_int(&m->con_constant_replace);
    vrn_free_double(&m->con_constant_deltas);
    m->jac_entry_nnz_loaded = m->jac_entry_nnz;
    lin->lin_con_nnz_loaded = lin->lin_con_nnz;
    lin->lin_con_del_nnz = 0;
    vrn_free_int(&lin->lin_con_del_cons);
    vrn_free_int(&lin->lin_con_del_vars);
    return 0;
}

void vrFreeSolveArrays(VR_context *vc)
{
    // Blocks shared with the model's entry stores are the model's to free.
    if (vrJacEntryBlockLent(vc->model, vc->jac_index_cons)) vc->jac_index_cons = nullptr;
    if (vrJacEntryBlockLent(vc->model, vc->jac_index_vars)) vc->jac_index_vars = nullptr;
    if (vrJacEntryBlockLent(vc->model, vc->jac_con_start)) vc->jac_con_start = nullptr;
    if (vrHessEntryBlockLent(vc->model, vc->hess_index_vars1)) vc->hess_index_vars1 = nullptr;
    if (vrHessEntryBlockLent(vc->model, vc->hess_index_vars2)) vc->hess_index_vars2 = nullptr;
    vrn_free_int(&vc->jac_index_cons);
    vrn_free_int(&vc->jac_index_vars);
    vrn_free_double(&vc->jac_values);
    vrn_free_nnzint(&vc->jac_con_start);
    vrn_free_int(&vc->jac_order);
    vrn_free_char(&vc->jac_nz_kinds);
    vrn_free_int(&vc->hess_index_vars1);
    vrn_free_int(&vc->hess_index_vars2);
    vrn_free_double(&vc->hess_values);
    vrn_free_long(&vc->rsd_jac_index_rsds);
    vrn_free_long(&vc->rsd_jac_index_vars);
    vrn_free_double(&vc->rsd_jac_values);
    vrn_free_int(&vc->con_struct_types);
    vrn_free_int(&vc->var_struct_types);
    vrn_free_double(&vc->fd_grad_work);
    vrn_free_int(&vc->fd_grad_index);
    vrn_free_double(&vc->fd_rsd_work);
    vrn_free_int(&vc->fd_rsd_index);
    vrn_free_double(&vc->grad_work_b);
    vrn_free_double(&vc->jac_work_b);
    vrn_free_int(&vc->con_status);
    vrn_free_int(&vc->var_status);
    vrn_free_double(&vc->incumbent_x);
    vrFreeJSON(vc);
}

void vrMarkNotSolved(VR_context *vc)
{
    vc->solve_called = 0;
    vc->is_resolve = 0;
    vc->presolve_done = 0;
    vc->restart_flag_c = 0;
    vc->restart_flag_d = 0;
    vc->s.eval_state = VRN_STATE_IDLE;
}
