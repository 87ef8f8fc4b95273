// Test fixture for the problem-structure tests: an instance with variables
// and constraints, captured output, and a stand-in for the solve
// preparation that turns the model's entry stores into application arrays
// the way a solve does (sort, merge, reorder by kind, shrink, re-point the
// views and the callback records' position maps, commit the loaded counts).
// The stores' own steps (VRLINprocessJac, VRQUADprocessJac, the row starts)
// are the ones under test; the stand-in supplies only what surrounds them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/callback_store.h"
#include "api/entry_store.h"
#include "api/linear_store.h"
#include "api/model.h"
#include "api/quad_store.h"
#include "core/alloc.h"
#include "core/sort.h"
#include "vorano.h"
#include "common/captured_text.h"

namespace structtest {

using vrtest::Captured;

// The application arrays a preparation builds.
struct AppArrays {
    // Entry p of the two lists gives the constraint and variable of Jacobian value p, in row
    // order. loadJacobian reads them back before it clears them, so they have to survive from one
    // preparation to the next.
    std::vector<int32_t> jacCons, jacVars;  // distinct Jacobian positions
    std::vector<int32_t> hessRows, hessCols;
    std::vector<int32_t> rsdJacRsds, rsdJacVars;
    // Dense, one value per variable, unlike the coordinate lists above; variables without a linear
    // objective term hold zero.
    std::vector<double> objgrad;
};

// perm gives the new place of each old element, so {2, 0, 1} turns {a, b, c} into {b, c, a}. It
// has to name each index of v once; a repeated index would lose one element and leave another slot
// at its default value.
template <class T>
void permute(std::vector<T> &v, const int64_t *perm)
{
    std::vector<T> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[static_cast<size_t>(perm[i])] = v[i];
    v.swap(out);
}

// Hessian part, first preparation only (exact Hessian).
inline void loadHessian(VR_context *vc, AppArrays &app)
{
    VRMOD *m = vc->model;
    VRQUAD *q = m->quad;
    app.hessRows.clear();
    app.hessCols.clear();
    const int64_t nnz = m->hess_entry_nnz;
    if (nnz == 0) return;
    // Callback entries get the owner num_cons, one past the last constraint, so that ordering by
    // owner puts them behind the quadratic terms. This has to happen before the sort, because the
    // kinds are not permuted along with the entries.
    for (int64_t k = 0; k < nnz; ++k)
        if (m->hess_entry_kinds[k] == VRN_ENTRY_CALLBACK) m->hess_entry_cons[k] = vc->num_cons;
    std::vector<int64_t> perm(static_cast<size_t>(nnz));
    int64_t n = nnz;
    // The sort moves both index arrays and the coefficients but knows nothing of the owners, which
    // therefore follow by hand through perm. The count goes in by address, so a copy is passed and
    // nnz stays as it was.
    COOsortRowOrder(vc, 0, vc->num_vars, vc->num_vars, &n, m->hess_entry_vars1, m->hess_entry_vars2,
                    m->hess_entry_coefs, perm.data());
    std::vector<int32_t> owners(m->hess_entry_cons, m->hess_entry_cons + nnz);
    permute(owners, perm.data());
    std::copy(owners.begin(), owners.end(), m->hess_entry_cons);
    // First of two translations of hessPos: from the slot an entry was stored in to its place
    // after the sort. The second, after the merge, turns that place into a nonzero number.
    for (int32_t r = 0; r < m->num_cb_records; ++r)
        for (int64_t i = 0; i < m->cb_records[r]->nnzH; ++i)
            m->cb_records[r]->hessPos[i] = perm[static_cast<size_t>(m->cb_records[r]->hessPos[i])];
    // Merge equal neighbours into one nonzero.
    std::vector<int64_t> nz(static_cast<size_t>(nnz));
    // Equal pairs are neighbours after the sort, so comparing with the previous entry finds every
    // duplicate. Sorted pairs (0,1), (0,1), (1,1) give two nonzeros and nz = {0, 0, 1}; both
    // entries of the first pair then write to the same Hessian value.
    for (int64_t k = 0; k < nnz; ++k) {
        const bool same = k > 0 && m->hess_entry_vars1[k] == m->hess_entry_vars1[k - 1] &&
                          m->hess_entry_vars2[k] == m->hess_entry_vars2[k - 1];
        if (!same) {
            app.hessRows.push_back(m->hess_entry_vars1[k]);
            app.hessCols.push_back(m->hess_entry_vars2[k]);
        }
        nz[static_cast<size_t>(k)] = static_cast<int64_t>(app.hessRows.size()) - 1;
        m->hess_entry_pos[k] = nz[static_cast<size_t>(k)];
    }
    // From here on hessPos holds nonzero numbers and no longer refers to entry slots, so the
    // reordering by owner below cannot invalidate it.
    for (int32_t r = 0; r < m->num_cb_records; ++r)
        for (int64_t i = 0; i < m->cb_records[r]->nnzH; ++i)
            m->cb_records[r]->hessPos[i] = nz[static_cast<size_t>(m->cb_records[r]->hessPos[i])];
    vrn_free_int(&m->hess_entry_kinds);

    if (q->quad_nnz > 0) {
        // Stable order by owner: objective (-1) first, callback entries last.
        std::vector<int32_t> keys(static_cast<size_t>(nnz)), sorted(static_cast<size_t>(nnz));
        // Adding 1 makes the owners usable as bucket numbers. With two constraints the objective
        // gets 0, the constraints 1 and 2, and callback entries 3, which is why num_cons + 2
        // buckets are needed.
        for (int64_t k = 0; k < nnz; ++k) keys[static_cast<size_t>(k)] = m->hess_entry_cons[k] + 1;
        std::vector<int64_t> from(static_cast<size_t>(nnz)), counts(static_cast<size_t>(vc->num_cons) + 2);
        icountingsort0_nnz(keys.data(), sorted.data(), from.data(), counts.data(), vc->num_cons + 2, nnz);
        std::vector<int32_t> v1(static_cast<size_t>(q->quad_nnz)), v2(v1.size()), own(v1.size());
        std::vector<double> co(v1.size());
        std::vector<int64_t> pos(v1.size());
        // from runs the other way to perm: it gives the old slot for each new one. Only the first
        // quad_nnz entries are taken, which leaves out the callback entries at the end.
        // Temporaries are needed because the source arrays are also the destination.
        for (int64_t t = 0; t < q->quad_nnz; ++t) {
            const int64_t k = from[static_cast<size_t>(t)];
            v1[t] = m->hess_entry_vars1[k];
            v2[t] = m->hess_entry_vars2[k];
            own[t] = m->hess_entry_cons[k];
            co[t] = m->hess_entry_coefs[k];
            pos[t] = m->hess_entry_pos[k];
        }
        std::copy(v1.begin(), v1.end(), m->hess_entry_vars1);
        std::copy(v2.begin(), v2.end(), m->hess_entry_vars2);
        std::copy(own.begin(), own.end(), m->hess_entry_cons);
        std::copy(co.begin(), co.end(), m->hess_entry_coefs);
        std::copy(pos.begin(), pos.end(), m->hess_entry_pos);
    }
    // The quadratic store gets no copies: its pointers share the entry arrays, so they have to be
    // set again whenever those arrays move.
    q->quad_coefs = m->hess_entry_coefs;
    q->quad_index_cons = m->hess_entry_cons;
    q->quad_index_vars1 = m->hess_entry_vars1;
    q->quad_index_vars2 = m->hess_entry_vars2;
    q->quad_hess_pos = m->hess_entry_pos;
    // The objective's terms had the lowest key, so they fill the front of the arrays and a plain
    // half-open range describes them.
    q->quad_obj_range[0] = 0;
    q->quad_obj_range[1] = q->quad_obj_nnz;
    vrQuadEnsureConArrays(q);
    int64_t at = q->quad_obj_nnz;
    // Each start is also the end of the previous constraint. With one objective term and owners
    // -1, 0, 0, 2 over three constraints the starts become 1, 3, 3, 4; constraint 1 has no terms,
    // so its start equals the next one.
    for (int32_t j = 0; j < vc->num_cons; ++j) {
        q->quad_con_start[j] = at;
        while (at < q->quad_nnz && m->hess_entry_cons[at] == j) ++at;
    }
    q->quad_con_start[vc->num_cons] = at;
}

// Jacobian part, every preparation with problem_loaded 0 or 1.
inline void loadJacobian(VR_context *vc, AppArrays &app)
{
    VRMOD *m = vc->model;
    VRLIN *lin = m->lin;
    VRQUAD *q = m->quad;
    // The last preparation freed the kinds and dropped the callback slots but left jac_entry_nnz
    // unchanged, so the store is first grown back to that count. The slots are then refilled in a
    // fixed order: loaded linear entries, quadratic entries, callback entries.
    if (vc->problem_loaded != 0) {
        // Re-create the kinds and the callback entries in their slots.
        vrGrowJacEntryStore(vc, m, m->jac_entry_nnz);
        int64_t p = 0;
        for (; p < lin->lin_con_nnz_loaded; ++p) m->jac_entry_kinds[p] = VRN_ENTRY_LINEAR;
        for (int64_t k = 0; k < q->quad_jac_nnz; ++k, ++p) m->jac_entry_kinds[p] = VRN_ENTRY_QUADRATIC;
        // A callback entry's coordinates come from the previous nonzero lists through its old
        // jacValuePos, so this has to run before those lists are cleared. With two linear and one
        // quadratic entry, a first record with two entries gets slots 3 and 4.
        for (int32_t r = 0; r < m->num_cb_records; ++r) {
            VRCB *cb = m->cb_records[r];
            for (int64_t i = 0; i < cb->nnzJ; ++i, ++p) {
                m->jac_entry_cons[p] = app.jacCons[static_cast<size_t>(cb->jacValuePos[i])];
                m->jac_entry_vars[p] = app.jacVars[static_cast<size_t>(cb->jacValuePos[i])];
                m->jac_entry_kinds[p] = VRN_ENTRY_CALLBACK;
                cb->jacEntryPos[i] = p;
            }
        }
        VRLINprocessJac(lin);
    } else {
        // Appends the quadratic entries to the store. Later preparations take the other branch,
        // where those entries are still present, and so avoid adding them twice.
        VRQUADprocessJac(q);
    }
    // Read only now, because the processing step above can change the number of entries.
    const int64_t nnz = m->jac_entry_nnz;
    app.jacCons.clear();
    app.jacVars.clear();
    if (nnz == 0) return;
    std::vector<int64_t> perm(static_cast<size_t>(nnz));
    int64_t n = nnz;
    COOsortRowOrder(vc, 0, vc->num_cons, vc->num_vars, &n, m->jac_entry_cons, m->jac_entry_vars, nullptr,
                    perm.data());
    std::vector<int32_t> kinds(m->jac_entry_kinds, m->jac_entry_kinds + nnz);
    std::vector<double> coefs(static_cast<size_t>(nnz), 0.0);
    // Only linear entries carry a constant coefficient, so the sort was given none and they are
    // moved here; the rest stay 0. Both kinds and e still refer to the unsorted order, so this has
    // to come before the kinds are permuted.
    for (int64_t e = 0; e < nnz; ++e)
        if (kinds[static_cast<size_t>(e)] == VRN_ENTRY_LINEAR) coefs[static_cast<size_t>(perm[e])] = m->jac_entry_coefs[e];
    // jacValuePos holds sorted places until the merge below turns them into nonzero numbers.
    // jacEntryPos keeps the slot from before the sort.
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        VRCB *cb = m->cb_records[r];
        vrn_malloc_nnzint(vc, &cb->jacValuePos, cb->nnzJ);
        for (int64_t i = 0; i < cb->nnzJ; ++i) cb->jacValuePos[i] = perm[static_cast<size_t>(cb->jacEntryPos[i])];
    }
    permute(kinds, perm.data());
    std::vector<int64_t> nz(static_cast<size_t>(nnz));
    // Entries of different kinds merge as well: a linear and a quadratic entry at (0,1) share one
    // nonzero, and their contributions add up in the same Jacobian value.
    for (int64_t k = 0; k < nnz; ++k) {
        const bool same = k > 0 && m->jac_entry_cons[k] == m->jac_entry_cons[k - 1] &&
                          m->jac_entry_vars[k] == m->jac_entry_vars[k - 1];
        if (!same) {
            app.jacCons.push_back(m->jac_entry_cons[k]);
            app.jacVars.push_back(m->jac_entry_vars[k]);
        }
        nz[static_cast<size_t>(k)] = static_cast<int64_t>(app.jacCons.size()) - 1;
        m->jac_entry_pos[k] = nz[static_cast<size_t>(k)];
    }
    for (int32_t r = 0; r < m->num_cb_records; ++r)
        for (int64_t i = 0; i < m->cb_records[r]->nnzJ; ++i)
            m->cb_records[r]->jacValuePos[i] = nz[static_cast<size_t>(m->cb_records[r]->jacValuePos[i])];
    // Linear entries first, then quadratic, then callback entries (stable).
    const int64_t keep = lin->lin_con_nnz + q->quad_jac_nnz;
    std::vector<int32_t> c2, v2;
    std::vector<int64_t> p2;
    std::vector<double> k2;
    // One pass per kind keeps the row order inside each kind, which the row starts built at the
    // end rely on. Sorted kinds linear, quadratic, callback, linear yield the entries 0, 3, 1.
    for (int kind : {VRN_ENTRY_LINEAR, VRN_ENTRY_QUADRATIC})
        for (int64_t k = 0; k < nnz; ++k)
            if (kinds[static_cast<size_t>(k)] == kind) {
                c2.push_back(m->jac_entry_cons[k]);
                v2.push_back(m->jac_entry_vars[k]);
                p2.push_back(m->jac_entry_pos[k]);
                k2.push_back(coefs[static_cast<size_t>(k)]);
            }
    EXPECT_EQ(static_cast<int64_t>(c2.size()), keep);
    std::copy(c2.begin(), c2.end(), m->jac_entry_cons);
    std::copy(v2.begin(), v2.end(), m->jac_entry_vars);
    std::copy(p2.begin(), p2.end(), m->jac_entry_pos);
    std::copy(k2.begin(), k2.end(), m->jac_entry_coefs);
    // Shrink as a solve does: callback slots vanish, the count stays.
    void *raw = m->jac_entry_cons;
    // Four bytes per int32_t, plus one spare element so that the request is not zero when keep is
    // 0. The block may move, so the pointer is read back and the views are set only afterwards.
    vrn_malloc(vc, &raw, (keep + 1) * 4);
    m->jac_entry_cons = static_cast<int32_t *>(raw);
    raw = m->jac_entry_vars;
    vrn_malloc(vc, &raw, (keep + 1) * 4);
    m->jac_entry_vars = static_cast<int32_t *>(raw);
    vrn_free_int(&m->jac_entry_kinds);
    lin->lin_con_coefs = m->jac_entry_coefs;
    lin->lin_con_index_cons = m->jac_entry_cons;
    lin->lin_con_index_vars = m->jac_entry_vars;
    lin->lin_con_jac_pos = m->jac_entry_pos;
    // The quadratic views begin where the linear entries end. With four linear and two quadratic
    // entries they start at index 4 and keep is 6, so any change in the linear count shifts them.
    q->quad_jac_index_cons = m->jac_entry_cons + lin->lin_con_nnz;
    q->quad_jac_index_vars = m->jac_entry_vars + lin->lin_con_nnz;
    q->quad_jac_pos = m->jac_entry_pos + lin->lin_con_nnz;
    // Row starts depend on the final order and on the views, so they come last.
    VRQUADinitJacRowPtrs(vc, q);
    VRLINinitJacRowPtrs(vc, lin);
}

// Builds the residual Jacobian in the same way as the constraint one: sort by row, merge
// duplicates, then pack the linear entries at the front. There are no quadratic entries here, and
// the coefficients travel with the sort.
inline void loadResJacobian(VR_context *vc, AppArrays &app)
{
    VRMOD *m = vc->model;
    VRLIN *lin = m->lin;
    const int64_t nnz = m->rsd_entry_nnz;
    app.rsdJacRsds.clear();
    app.rsdJacVars.clear();
    if (nnz == 0) return;
    std::vector<int64_t> perm(static_cast<size_t>(nnz));
    int64_t n = nnz;
    COOsortRowOrder(vc, 0, vc->num_rsds, vc->num_vars, &n, m->rsd_entry_rsds, m->rsd_entry_vars, m->rsd_entry_coefs,
                    perm.data());
    std::vector<int32_t> kinds(m->rsd_entry_kinds, m->rsd_entry_kinds + nnz);
    permute(kinds, perm.data());
    std::vector<int64_t> nz(static_cast<size_t>(nnz));
    for (int64_t k = 0; k < nnz; ++k) {
        const bool same = k > 0 && m->rsd_entry_rsds[k] == m->rsd_entry_rsds[k - 1] &&
                          m->rsd_entry_vars[k] == m->rsd_entry_vars[k - 1];
        if (!same) {
            app.rsdJacRsds.push_back(m->rsd_entry_rsds[k]);
            app.rsdJacVars.push_back(m->rsd_entry_vars[k]);
        }
        nz[static_cast<size_t>(k)] = static_cast<int64_t>(app.rsdJacRsds.size()) - 1;
        m->rsd_entry_pos[k] = nz[static_cast<size_t>(k)];
    }
    // Both translations in one step: perm leads from the stored slot to the sorted place, nz from
    // there to the nonzero. A slot sorted to place 2 whose nonzero is 1 ends up as 1.
    for (int32_t r = 0; r < m->num_cb_records; ++r)
        for (int64_t i = 0; i < m->cb_records[r]->rsdJacNnz; ++i)
            m->cb_records[r]->rsdJacPos[i] = nz[static_cast<size_t>(perm[static_cast<size_t>(m->cb_records[r]->rsdJacPos[i])])];
    std::vector<int32_t> r2, v2;
    std::vector<int64_t> p2;
    std::vector<double> c2;
    // Packs the linear entries in sorted order. Callback entries need no slot afterwards, since
    // their records already hold nonzero numbers.
    for (int64_t k = 0; k < nnz; ++k)
        if (kinds[static_cast<size_t>(k)] == VRN_ENTRY_LINEAR) {
            r2.push_back(m->rsd_entry_rsds[k]);
            v2.push_back(m->rsd_entry_vars[k]);
            p2.push_back(m->rsd_entry_pos[k]);
            c2.push_back(m->rsd_entry_coefs[k]);
        }
    std::copy(r2.begin(), r2.end(), m->rsd_entry_rsds);
    std::copy(v2.begin(), v2.end(), m->rsd_entry_vars);
    std::copy(p2.begin(), p2.end(), m->rsd_entry_pos);
    std::copy(c2.begin(), c2.end(), m->rsd_entry_coefs);
    vrn_free_int(&m->rsd_entry_kinds);
    lin->lin_rsd_coefs = m->rsd_entry_coefs;
    lin->lin_rsd_index_rsds = m->rsd_entry_rsds;
    lin->lin_rsd_index_vars = m->rsd_entry_vars;
    lin->lin_rsd_jac_pos = m->rsd_entry_pos;
}

// Objective gradient: applies pending objective deletions to the terms of
// the last solve and sums the linear terms per variable.
inline void loadObjGrad(VR_context *vc, AppArrays &app)
{
    VRLIN *lin = vc->model->lin;
    if (lin->lin_obj_del_nnz > 0) {
        int64_t w = 0;
        // A deletion hits only terms that were in the last solve. If variable 1 had a loaded term,
        // was deleted and then got a new term, the old one goes and the new one stays. Compacting
        // in place works because w never passes k.
        for (int64_t k = 0; k < lin->lin_obj_nnz; ++k) {
            bool drop = false;
            if (k < lin->lin_obj_nnz_loaded)
                for (int64_t d = 0; d < lin->lin_obj_del_nnz; ++d)
                    drop = drop || lin->lin_obj_del_vars[d] == lin->lin_obj_index_vars[k];
            if (drop) continue;
            lin->lin_obj_index_vars[w] = lin->lin_obj_index_vars[k];
            lin->lin_obj_coefs[w] = lin->lin_obj_coefs[k];
            ++w;
        }
        lin->lin_obj_nnz = w;
    }
    *lin->lin_obj_has_terms = lin->lin_obj_nnz > 0 ? 1 : 0;
    app.objgrad.assign(static_cast<size_t>(vc->num_vars), 0.0);
    // Repeated terms on one variable add up: coefficients 2 and 3 on variable 1 give objgrad[1] =
    // 5.
    for (int64_t k = 0; k < lin->lin_obj_nnz; ++k) app.objgrad[lin->lin_obj_index_vars[k]] += lin->lin_obj_coefs[k];
}

// Commits the loaded counts as a solve does just before it runs.
inline void initForResolve(VR_context *vc)
{
    VRMOD *m = vc->model;
    VRLIN *lin = m->lin;
    // The loaded counts separate terms of this solve from those added later; loadObjGrad and the
    // slot rebuild in loadJacobian depend on them. The deletion lists have been applied by now and
    // must not act again.
    lin->lin_obj_nnz_loaded = lin->lin_obj_nnz;
    lin->lin_obj_del_nnz = 0;
    vrn_free_int(&lin->lin_obj_del_rows);
    vrn_free_int(&lin->lin_obj_del_vars);
    m->jac_entry_nnz_loaded = m->jac_entry_nnz;
    lin->lin_con_nnz_loaded = lin->lin_con_nnz;
    lin->lin_con_del_nnz = 0;
    vrn_free_int(&lin->lin_con_del_cons);
    vrn_free_int(&lin->lin_con_del_vars);
    // With this value still set, a further prepare rebuilds nothing and only commits the counts
    // again.
    vc->problem_loaded = -1;
}

// One preparation as VR_solve runs it, without solving.
inline void prepare(VR_context *vc, AppArrays &app)
{
    const int loaded = vc->problem_loaded;
    // The Hessian is built only once, since loadHessian frees the kinds it reads at its start. It
    // runs before the Jacobian, so the quadratic terms are already grouped by owner when
    // VRQUADprocessJac sees them.
    if (loaded == 0) loadHessian(vc, app);
    if (loaded == 0 || loaded == 1) {
        loadJacobian(vc, app);
        if (vc->num_rsds > 0) loadResJacobian(vc, app);
        loadObjGrad(vc, app);
    }
    initForResolve(vc);
}

// Position of (row, col) among distinct pairs, or -1.
inline int64_t findPair(const std::vector<int32_t> &rows, const std::vector<int32_t> &cols, int32_t r, int32_t c)
{
    // The lists hold distinct pairs, so the first match is the only one, and its index also
    // addresses the matching value array.
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k] == r && cols[k] == c) return static_cast<int64_t>(k);
    return -1;
}

// Gives each test a fresh context whose printed text is collected in out. Tests may also free the
// context and call SetUp again to start over in mid-test.
class StructureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VR_new(&vc), 0);
        vc->puts_callback = &Captured::puts;
        vc->puts_user_data = &out;
    }
    void TearDown() override
    {
        // Switches off simulated allocation failures first, in case a test stopped while one was
        // still armed.
        vrnTestFailAllocAfter(0);
        VR_free(&vc);
    }
    // A failed ASSERT here leaves only this helper; the calling test continues.
    void addVars(int n) { ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0); }
    void addCons(int n) { ASSERT_EQ(VR_add_cons(vc, n, nullptr), 0); }
    void addRsds(int n) { ASSERT_EQ(VR_add_rsds(vc, n, nullptr), 0); }
    // Clears the sticky error and the captured text between table rows.
    void resetError()
    {
        vc->api_error = 0;
        vc->s.return_code = 0;
        out.text.clear();
    }

    VR_context *vc = nullptr;
    Captured out;
    // Kept for the whole test, because a second preparation reads the first one's Jacobian lists.
    AppArrays app;
};

}  // namespace structtest
