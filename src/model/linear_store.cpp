/*
 * Keeps the linear terms of the objective, the constraints and the residuals, adds their values
 * and derivatives into the caller's arrays, and removes deleted constraint terms. The objective
 * terms and the per-constraint arrays belong to this store, while the constraint and residual
 * terms are views into the model's entry stores and have to be set again whenever those arrays
 * move. Deletions are only collected as pairs at first; a later pass drops the matching terms and
 * closes up the whole shared Jacobian store, including the parts of the quadratic terms and
 * callbacks.
 */
#include "model/linear_store.h"

#include <cstdlib>
#include <cstring>

#include "model/callback_store.h"
#include "model/entry_store.h"
#include "model/model.h"
#include "model/problem_arrays.h"
#include "model/quad_store.h"
#include "core/alloc.h"
#include "core/sort.h"
#include "core/util_work.h"

namespace {

template <class T>
void copyOwned(VR_context *vc, T **dst, const T *src, int64_t n)
{
    // A null or empty source leaves the destination untouched, so an absent array stays absent in
    // the copy.
    if (src == nullptr || n <= 0) return;
    void *raw = *dst;
    vrn_malloc(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
    *dst = static_cast<T *>(raw);
    std::memcpy(*dst, src, static_cast<size_t>(n) * sizeof(T));
}

// Row order: (1, 9) comes before (2, 0), and (2, 0) before (2, 3). The merge in VRLINprocessJac
// works only while this agrees with the order of the sorted terms and pairs.
bool pairBefore(int32_t c1, int32_t v1, int32_t c2, int32_t v2) { return c1 < c2 || (c1 == c2 && v1 < v2); }

}  // namespace

VRLIN *VRLINconstruct(VR_context *vc, VRMOD *model)
{
    if (model == nullptr) return nullptr;
    auto *s = static_cast<VRLIN *>(vrnCalloc(1, sizeof(VRLIN)));
    if (s == nullptr) return nullptr;
    // Attached before the second allocation, so that when it fails and null is returned, the
    // record can still be reached through the model.
    model->lin = s;
    s->vc = vc;
    s->model = model;
    s->lin_obj_has_terms = static_cast<int32_t *>(vrnCalloc(1, sizeof(int32_t)));
    if (s->lin_obj_has_terms == nullptr) return nullptr;
    return s;
}

// Frees only what the store owns. The lin_con and lin_rsd term arrays are the model's entry
// arrays, and freeing them here would free them twice.
void VRLINdestruct(VRLIN *s, int)
{
    if (s == nullptr) return;
    vrnRelease(s->lin_obj_coefs);
    vrnRelease(s->lin_obj_index_rows);
    vrnRelease(s->lin_obj_index_vars);
    vrnRelease(s->lin_obj_has_terms);
    vrnRelease(s->lin_obj_del_rows);
    vrnRelease(s->lin_obj_del_vars);
    vrnRelease(s->lin_con_start);
    vrnRelease(s->lin_con_has_terms);
    vrnRelease(s->lin_con_del_cons);
    vrnRelease(s->lin_con_del_vars);
    vrnRelease(s);
}

void VRLINcopy(VR_context *vc, VRMOD *dstModel, const VRLIN *src, VRLIN *dst)
{
    if (src == nullptr || dst == nullptr) return;
    dst->lin_obj_nnz = src->lin_obj_nnz;
    dst->lin_obj_nnz_loaded = src->lin_obj_nnz_loaded;
    *dst->lin_obj_has_terms = *src->lin_obj_has_terms;
    copyOwned(vc, &dst->lin_obj_index_rows, src->lin_obj_index_rows, src->lin_obj_nnz);
    copyOwned(vc, &dst->lin_obj_index_vars, src->lin_obj_index_vars, src->lin_obj_nnz);
    copyOwned(vc, &dst->lin_obj_coefs, src->lin_obj_coefs, src->lin_obj_nnz);

    dst->lin_con_nnz = src->lin_con_nnz;
    dst->lin_con_nnz_loaded = src->lin_con_nnz_loaded;
    copyOwned(vc, &dst->lin_con_start, src->lin_con_start, src->con_start_size);
    // The size follows the array: without a copied array it is 0, so no later reader trusts
    // entries that are not there.
    dst->con_start_size = dst->lin_con_start != nullptr ? src->con_start_size : 0;
    copyOwned(vc, &dst->lin_con_has_terms, src->lin_con_has_terms, src->con_capacity);
    dst->con_capacity = dst->lin_con_has_terms != nullptr ? src->con_capacity : 0;

    // The views must point into the destination's own entry arrays, so those have to be filled
    // before this call; the source's would dangle once the source is released.
    dst->lin_con_coefs = dstModel->jac_entry_coefs;
    dst->lin_con_index_cons = dstModel->jac_entry_cons;
    dst->lin_con_index_vars = dstModel->jac_entry_vars;
    dst->lin_con_jac_pos = dstModel->jac_entry_pos;

    dst->lin_rsd_nnz = src->lin_rsd_nnz;
    if (vc->is_lsq) {
        dst->lin_rsd_coefs = dstModel->rsd_entry_coefs;
        dst->lin_rsd_index_rsds = dstModel->rsd_entry_rsds;
        dst->lin_rsd_index_vars = dstModel->rsd_entry_vars;
        dst->lin_rsd_jac_pos = dstModel->rsd_entry_pos;
    }
}

void VRLINupdate(VRLIN *s, int, int count, int, int)
{
    if (s == nullptr || count < 1) return;
    VR_context *vc = s->vc;
    // The new constraints come on top of num_cons: with 5 constraints and a count of 3, the array
    // holds at least 8 flags.
    vrEnsureIntArray(vc, &s->lin_con_has_terms, &s->con_capacity, static_cast<int64_t>(vc->num_cons) + count, 0);
}

void VRLINupdateRem(VRLIN *s, int index)
{
    if (s == nullptr || s->lin_con_has_terms == nullptr) return;
    // Expects num_cons to still include the removed constraint. With n = 5 and index 1, the three
    // flags 2 to 4 move down to 1 to 3; removing the last one moves nothing.
    const int64_t n = s->vc->num_cons < s->con_capacity ? s->vc->num_cons : s->con_capacity;
    if (index < 0 || index >= n - 1) return;
    std::memmove(s->lin_con_has_terms + index, s->lin_con_has_terms + index + 1,
                 static_cast<size_t>(n - 1 - index) * sizeof(int32_t));
}

void VRLINprocessJac(VRLIN *s)
{
    VR_context *vc = s->vc;
    VRMOD *m = s->model;
    // Renewed first, since adding terms may have moved the arrays.
    s->lin_con_index_cons = m->jac_entry_cons;
    s->lin_con_index_vars = m->jac_entry_vars;
    s->lin_con_coefs = m->jac_entry_coefs;
    s->lin_con_jac_pos = m->jac_entry_pos;

    if (s->lin_con_del_nnz == 0) {
        // Without deletions only the entries behind the loaded ones are new, and these are linear
        // terms.
        for (int64_t k = m->jac_entry_nnz_loaded; k < m->jac_entry_nnz; ++k) m->jac_entry_kinds[k] = VRN_ENTRY_LINEAR;
        return;
    }

    int32_t *cons = m->jac_entry_cons;
    int32_t *vars = m->jac_entry_vars;
    double *coefs = m->jac_entry_coefs;
    int8_t *kinds = m->jac_entry_kinds;

    // Pending pairs in (constraint, variable) order; the positions the sort
    // reports are not needed.
    int64_t ndel = s->lin_con_del_nnz;
    {
        VrnWork<int64_t> unusedPerm(vc, ndel);
        // Sorts the pair arrays in place; ndel is a local copy, so the store's own count stays as
        // it was.
        COOsortRowOrder(vc, 0, vc->num_cons, vc->num_vars, &ndel, s->lin_con_del_cons, s->lin_con_del_vars,
                        nullptr, unusedPerm.data());
    }
    const int32_t *dc = s->lin_con_del_cons;
    const int32_t *dv = s->lin_con_del_vars;

    vrEnsureIntArray(vc, &s->lin_con_has_terms, &s->con_capacity, vc->num_cons, 0);
    int32_t *hasTerms = s->lin_con_has_terms;
    // Flags are rebuilt from the surviving terms, as a deletion may take a constraint's last one.
    for (int64_t i = 0; i < s->con_capacity; ++i) hasTerms[i] = 0;

    // One merge pass over the terms of the last solve (sorted by the last
    // preparation) and the sorted pairs; a pair stays current after a match
    // so that every duplicate of it goes.
    const int64_t loaded = s->lin_con_nnz_loaded;
    // Both indices only move forward, and w never passes e, so no unread term is overwritten. With
    // terms (0,1), (0,1), (0,3), (2,0) and pairs (0,1), (1,4), both copies of (0,1) go, (0,3)
    // lands at 0 and (2,0) at 1; the pair (1,4) matches nothing and is passed over.
    int64_t p = 0;
    int64_t w = 0;
    for (int64_t e = 0; e < loaded; ++e) {
        const int32_t c = cons[e];
        const int32_t v = vars[e];
        while (p < ndel && pairBefore(dc[p], dv[p], c, v)) ++p;
        if (p < ndel && dc[p] == c && dv[p] == v) continue;
        cons[w] = c;
        vars[w] = v;
        coefs[w] = coefs[e];
        kinds[w] = VRN_ENTRY_LINEAR;
        hasTerms[c] = 1;
        ++w;
    }
    const int64_t d = loaded - w;

    // Close up the rest of the store: the quadratic block, the callback
    // patterns (their records learn the new positions), then the terms added
    // since the last solve.
    int64_t pos = loaded;
    // Every later entry moves down by d: with 4 loaded terms, 2 of them dropped, quadratic entries
    // at 4 to 6 go to 2 to 4. Coefficients are not moved here, as this array holds them for linear
    // terms only.
    const int64_t quadEnd = loaded + (m->quad != nullptr ? m->quad->quad_jac_nnz : 0);
    for (; pos < quadEnd; ++pos) {
        cons[pos - d] = cons[pos];
        vars[pos - d] = vars[pos];
        kinds[pos - d] = VRN_ENTRY_QUADRATIC;
    }
    // The patterns are found by running pos on, so the records must come in the order in which
    // their patterns lie in the store.
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        VRCB *cb = m->cb_records[r];
        for (int64_t i = 0; i < cb->nnzJ; ++i, ++pos) {
            cons[pos - d] = cons[pos];
            vars[pos - d] = vars[pos];
            kinds[pos - d] = VRN_ENTRY_CALLBACK;
            cb->jacEntryPos[i] = pos - d;
        }
    }
    for (; pos < m->jac_entry_nnz; ++pos) {
        cons[pos - d] = cons[pos];
        vars[pos - d] = vars[pos];
        coefs[pos - d] = coefs[pos];
        kinds[pos - d] = VRN_ENTRY_LINEAR;
        hasTerms[cons[pos - d]] = 1;
    }
    // The loaded counts and lin_con_del_nnz are not changed here and still describe the store
    // before it was closed up.
    s->lin_con_nnz -= d;
    m->jac_entry_nnz -= d;

    // A linear constraint (type 1) left without terms gets type -1; other types keep theirs.
    for (int32_t i = 0; i < vc->num_cons; ++i)
        if (vc->con_types[i] == 1 && hasTerms[i] == 0) vc->con_types[i] = -1;
}

void VRLINinitJacRowPtrs(VR_context *vc, VRLIN *s)
{
    // Without linear constraint terms no constraint has a range to look up,
    // so a model whose rows come from callbacks alone gets no per-constraint
    // array.
    if (s->lin_con_nnz == 0 && s->lin_con_start == nullptr) {
        s->con_start_size = 0;
        return;
    }
    const int64_t n = vc->num_cons;
    vrReserve(vc, &s->lin_con_start, n + 1);  // no allocation when it holds n + 1 already
    int64_t *start = s->lin_con_start;
    // A reused block still holds the old starts, so all n + 1 entries are cleared before counting.
    for (int64_t i = 0; i <= n; ++i) start[i] = 0;
    // Counting one place ahead lets the running sum give the starts: terms in constraints 0, 0, 2
    // of 3 count as 0, 2, 0, 1 and sum to 0, 2, 2, 3, so constraint 1 has the empty range 2 to 2.
    // The ranges hold only for terms grouped by constraint.
    for (int64_t k = 0; k < s->lin_con_nnz; ++k) start[s->lin_con_index_cons[k] + 1] += 1;
    for (int64_t i = 0; i < n; ++i) start[i + 1] += start[i];
    s->con_start_size = n + 1;
}

// Adds to obj and c, so the caller must set them beforehand; a null output is skipped.
void VRLINevalFC(const VRLIN *s, const double *x, double *obj, double *c)
{
    if (obj != nullptr) {
        double sum = 0.0;
        for (int64_t k = 0; k < s->lin_obj_nnz; ++k) sum += s->lin_obj_coefs[k] * x[s->lin_obj_index_vars[k]];
        *obj += sum;
    }
    if (c != nullptr)
        for (int64_t k = 0; k < s->lin_con_nnz; ++k)
            c[s->lin_con_index_cons[k]] += s->lin_con_coefs[k] * x[s->lin_con_index_vars[k]];
}

// The derivatives of linear terms are their coefficients, so x is not used. Terms sharing a
// position add up: 2 and 3 give 5.
void VRLINevalGA(const VRLIN *s, const double *, double *objGrad, double *jac)
{
    if (objGrad != nullptr)
        for (int64_t k = 0; k < s->lin_obj_nnz; ++k) objGrad[s->lin_obj_index_vars[k]] += s->lin_obj_coefs[k];
    if (jac == nullptr) return;
    // Without positions each term is its own nonzero (a store shared with
    // the instance's Jacobian).
    if (s->lin_con_jac_pos == nullptr)
        for (int64_t k = 0; k < s->lin_con_nnz; ++k) jac[k] += s->lin_con_coefs[k];
    else
        for (int64_t k = 0; k < s->lin_con_nnz; ++k) jac[s->lin_con_jac_pos[k]] += s->lin_con_coefs[k];
}

void VRLINevalR(const VRLIN *s, const double *x, double *rsd)
{
    for (int64_t k = 0; k < s->lin_rsd_nnz; ++k)
        rsd[s->lin_rsd_index_rsds[k]] += s->lin_rsd_coefs[k] * x[s->lin_rsd_index_vars[k]];
}

void VRLINevalRJ(const VRLIN *s, const double *, double *rsdJac)
{
    // There is no branch for absent positions here, unlike in VRLINevalGA, so lin_rsd_jac_pos must
    // be present when there are residual terms.
    for (int64_t k = 0; k < s->lin_rsd_nnz; ++k) rsdJac[s->lin_rsd_jac_pos[k]] += s->lin_rsd_coefs[k];
}
