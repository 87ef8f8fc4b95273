/*
 * Grows the model's parallel arrays of Jacobian, residual-Jacobian and Hessian entries and keeps
 * the pointers that the linear and quadratic stores hold into them valid. Those stores see parts
 * of the blocks as views, so a block that moves must have its views moved too. Some index blocks
 * may be lent, meaning that the context holds the same block; growing the Jacobian or Hessian
 * store first swaps these for copies of its own, and detaching drops them without freeing. The
 * lent tests depend on the shared flags, so a flag is cleared only after the last test that needs
 * it.
 */
#include "model/entry_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "model/linear_store.h"
#include "model/model.h"
#include "model/problem_arrays.h"
#include "model/quad_store.h"
#include "core/alloc.h"

namespace {

// Keeps a view at its offset in its base array across a resize of the base:
// the offset is taken on construction and re-applied on destruction, which
// also runs when the resize unwinds.
template <class T>
class ViewAnchor {
public:
    // Holds the addresses of both pointers, not their values, so that the destructor sees the
    // block the resize has put in place. A view 40 entries into the old block ends 40 entries into
    // the new one.
    ViewAnchor(T **view, T *const *base) : view_(view), base_(base)
    {
        // The view address is null when the store that would hold the view does not exist.
        if (view_ != nullptr && *view_ != nullptr && *base_ != nullptr) offset_ = *view_ - *base_;
    }
    ~ViewAnchor()
    {
        // A view that was null, or had no base, kept the offset -1 and is left as it was.
        if (offset_ >= 0) *view_ = *base_ + offset_;
    }
    ViewAnchor(const ViewAnchor &) = delete;
    ViewAnchor &operator=(const ViewAnchor &) = delete;

private:
    T **view_;
    T *const *base_;
    std::ptrdiff_t offset_ = -1;
};

// Growth is geometric (vrReserve): terms added one call at a time cost
// amortised constant time each. A store that holds no entry yet (`empty`)
// has every entry up to `count` written by its caller before the store's
// count covers it, so a block made for it need not be cleared.
template <class T>
void resize(VR_context *vc, T **p, int64_t count, bool empty = false)
{
    // Both conditions count: a store without entries may still have a block, and that one must go
    // through vrReserve instead of being allocated over.
    if (empty && *p == nullptr)
        vrnAllocWritten(vc, p, count);
    else
        vrReserve(vc, p, count);
}

}  // namespace

// Gives the store its own copies of the lent index blocks, and of the constraint starts if those
// are lent too. While jac_entry_shared is set the linear store must exist, as it is read without a
// test.
void vrJacEntryStoreUnshare(VR_context *vc, VRMOD *m)
{
    if (m == nullptr || m->jac_entry_shared == 0) return;
    VRLIN *lin = m->lin;
    VRQUAD *quad = m->quad;
    const int64_t linCount = lin->lin_con_nnz;
    // Linear entries come first and quadratic ones follow: with 5 and 3 of them, 8 are kept and
    // the quadratic views begin at entry 5. Entries beyond these are not carried over.
    const int64_t keep = linCount + (quad != nullptr ? quad->quad_jac_nnz : 0);
    // Every block exists before anything changes.
    struct Fresh {
        int32_t *cons = nullptr, *vars = nullptr;
        int64_t *pos = nullptr, *starts = nullptr;
        // Frees the blocks made so far when a later allocation unwinds. After the handover the
        // pointers are null and nothing is released.
        ~Fresh()
        {
            vrnRelease(cons);
            vrnRelease(vars);
            vrnRelease(pos);
            vrnRelease(starts);
        }
    } fresh;
    // The extra entry keeps the size positive when keep is 0. It is copied as well, so the old
    // blocks must hold keep + 1 entries.
    vrnAllocWritten(vc, &fresh.cons, keep + 1);
    vrnAllocWritten(vc, &fresh.vars, keep + 1);
    vrnAllocWritten(vc, &fresh.pos, keep + 1);
    const bool startsLent = vrJacEntryBlockLent(m, lin->lin_con_start);
    if (startsLent) {
        vrnAllocWritten(vc, &fresh.starts, lin->con_start_size);
        std::memcpy(fresh.starts, lin->lin_con_start, static_cast<size_t>(lin->con_start_size) * sizeof(int64_t));
    }
    std::memcpy(fresh.cons, m->jac_entry_cons, static_cast<size_t>(keep + 1) * sizeof(int32_t));
    std::memcpy(fresh.vars, m->jac_entry_vars, static_cast<size_t>(keep + 1) * sizeof(int32_t));
    // The shared index arrays are the Jacobian's own, so entry k sits at position k.
    for (int64_t k = 0; k < keep; ++k) fresh.pos[k] = k;
    fresh.pos[keep] = 0;
    // A block the instance does not hold (it took a copy of its own) is
    // the store's alone.
    if (!vrJacEntryBlockLent(m, m->jac_entry_cons)) vrnRelease(m->jac_entry_cons);
    if (!vrJacEntryBlockLent(m, m->jac_entry_vars)) vrnRelease(m->jac_entry_vars);
    // The positions are never among the lent blocks, so they are released without a test.
    vrnRelease(m->jac_entry_pos);
    m->jac_entry_cons = fresh.cons;
    m->jac_entry_vars = fresh.vars;
    m->jac_entry_pos = fresh.pos;
    // The old starts are not freed, because the context still holds them.
    if (startsLent) lin->lin_con_start = fresh.starts;
    fresh.cons = fresh.vars = nullptr;
    fresh.pos = fresh.starts = nullptr;
    // Must come after the tests above: with the flag at 0 nothing counts as lent, and the
    // context's blocks would be freed.
    m->jac_entry_shared = 0;
    vrJacEntryViewsFollow(m);
}

// Recomputes every Jacobian view from the block starts. lin_con_nnz must already be the number of
// linear entries at the front, since the quadratic views start right behind them.
void vrJacEntryViewsFollow(VRMOD *m)
{
    VRLIN *lin = m->lin;
    VRQUAD *quad = m->quad;
    const int64_t linCount = lin->lin_con_nnz;
    lin->lin_con_coefs = m->jac_entry_coefs;
    lin->lin_con_index_cons = m->jac_entry_cons;
    lin->lin_con_index_vars = m->jac_entry_vars;
    lin->lin_con_jac_pos = m->jac_entry_pos;
    if (quad != nullptr) {
        quad->quad_jac_index_cons = m->jac_entry_cons + linCount;
        quad->quad_jac_index_vars = m->jac_entry_vars + linCount;
        // Adding the offset to a null block would give a pointer that no longer tests as null.
        quad->quad_jac_pos = m->jac_entry_pos != nullptr ? m->jac_entry_pos + linCount : nullptr;
    }
}

// Compares p with the pointers the context holds now. Once the context has replaced one of them,
// the old block no longer counts as lent and the store has to free it.
bool vrJacEntryBlockLent(const VRMOD *m, const void *p)
{
    if (m == nullptr || m->jac_entry_shared == 0 || p == nullptr || m->owner == nullptr) return false;
    const VR_context *vc = m->owner;
    return p == vc->jac_index_cons || p == vc->jac_index_vars || p == vc->jac_con_start;
}

void vrGrowJacEntryStore(VR_context *vc, VRMOD *m, int64_t count)
{
    if (count <= 0) return;
    // Comes before the anchors are taken, because it replaces blocks and views and would make
    // their offsets stale.
    vrJacEntryStoreUnshare(vc, m);
    VRLIN *lin = m->lin;
    VRQUAD *quad = m->quad;
    // The anchors write the views back when the function ends, after all the resizes, so no view
    // may be used in between.
    ViewAnchor<double> a1(lin ? &lin->lin_con_coefs : nullptr, &m->jac_entry_coefs);
    ViewAnchor<int32_t> a2(lin ? &lin->lin_con_index_cons : nullptr, &m->jac_entry_cons);
    ViewAnchor<int32_t> a3(lin ? &lin->lin_con_index_vars : nullptr, &m->jac_entry_vars);
    ViewAnchor<int64_t> a4(lin ? &lin->lin_con_jac_pos : nullptr, &m->jac_entry_pos);
    ViewAnchor<int32_t> a5(quad ? &quad->quad_jac_index_cons : nullptr, &m->jac_entry_cons);
    ViewAnchor<int32_t> a6(quad ? &quad->quad_jac_index_vars : nullptr, &m->jac_entry_vars);
    ViewAnchor<int64_t> a7(quad ? &quad->quad_jac_pos : nullptr, &m->jac_entry_pos);
    const bool empty = m->jac_entry_nnz == 0;
    resize(vc, &m->jac_entry_cons, count, empty);
    resize(vc, &m->jac_entry_vars, count, empty);
    resize(vc, &m->jac_entry_coefs, count, empty);
    // The positions are made by the first preparation; until then the
    // store holds none.
    if (m->jac_entry_pos != nullptr) resize(vc, &m->jac_entry_pos, count);
    resize(vc, &m->jac_entry_kinds, count, empty);
}

// This store has no lent blocks, so there is nothing to unshare. Its positions are resized with
// the other arrays, whether or not a preparation has made them.
void vrGrowRsdEntryStore(VR_context *vc, VRMOD *m, int64_t count)
{
    if (count <= 0) return;
    VRLIN *lin = m->lin;
    ViewAnchor<double> a1(lin ? &lin->lin_rsd_coefs : nullptr, &m->rsd_entry_coefs);
    ViewAnchor<int32_t> a2(lin ? &lin->lin_rsd_index_rsds : nullptr, &m->rsd_entry_rsds);
    ViewAnchor<int32_t> a3(lin ? &lin->lin_rsd_index_vars : nullptr, &m->rsd_entry_vars);
    ViewAnchor<int64_t> a4(lin ? &lin->lin_rsd_jac_pos : nullptr, &m->rsd_entry_pos);
    resize(vc, &m->rsd_entry_rsds, count);
    resize(vc, &m->rsd_entry_vars, count);
    resize(vc, &m->rsd_entry_coefs, count);
    resize(vc, &m->rsd_entry_pos, count);
    resize(vc, &m->rsd_entry_kinds, count);
}

void vrHessEntryStoreUnshare(VR_context *vc, VRMOD *m)
{
    if (m == nullptr || m->hess_entry_shared == 0) return;
    VRQUAD *quad = m->quad;
    // Only the quadratic terms are carried over; at least one entry is allocated and copied even
    // when there are none.
    const int64_t held = std::max<int64_t>(quad != nullptr ? quad->quad_nnz : 0, 1);
    struct Fresh {
        int32_t *v1 = nullptr, *v2 = nullptr;
        ~Fresh()
        {
            vrnRelease(v1);
            vrnRelease(v2);
        }
    } fresh;
    vrnAllocWritten(vc, &fresh.v1, held);
    vrnAllocWritten(vc, &fresh.v2, held);
    std::memcpy(fresh.v1, m->hess_entry_vars1, static_cast<size_t>(held) * sizeof(int32_t));
    std::memcpy(fresh.v2, m->hess_entry_vars2, static_cast<size_t>(held) * sizeof(int32_t));
    // Tested while the shared flag is still set, so that a block the context also holds is not
    // freed.
    if (!vrHessEntryBlockLent(m, m->hess_entry_vars1)) vrnRelease(m->hess_entry_vars1);
    if (!vrHessEntryBlockLent(m, m->hess_entry_vars2)) vrnRelease(m->hess_entry_vars2);
    m->hess_entry_vars1 = fresh.v1;
    m->hess_entry_vars2 = fresh.v2;
    fresh.v1 = fresh.v2 = nullptr;
    m->hess_entry_shared = 0;
    if (quad != nullptr) {
        // Quadratic terms lie at the front of the Hessian store, so their views start at the block
        // itself, with no offset.
        quad->quad_index_vars1 = m->hess_entry_vars1;
        quad->quad_index_vars2 = m->hess_entry_vars2;
    }
}

bool vrHessEntryBlockLent(const VRMOD *m, const void *p)
{
    if (m == nullptr || m->hess_entry_shared == 0 || p == nullptr || m->owner == nullptr) return false;
    const VR_context *vc = m->owner;
    return p == vc->hess_index_vars1 || p == vc->hess_index_vars2;
}

// Forgets the lent blocks so that a later release of the model's arrays cannot free what the
// context holds. Blocks of the store's own stay. Views in the linear and quadratic stores are not
// reset and may still point into the dropped blocks.
void vrEntryStoresDetach(VRMOD *m)
{
    if (m == nullptr) return;
    for (int32_t **p : {&m->jac_entry_cons, &m->jac_entry_vars})
        if (vrJacEntryBlockLent(m, *p)) *p = nullptr;
    if (m->lin != nullptr && vrJacEntryBlockLent(m, m->lin->lin_con_start)) m->lin->lin_con_start = nullptr;
    for (int32_t **p : {&m->hess_entry_vars1, &m->hess_entry_vars2})
        if (vrHessEntryBlockLent(m, *p)) *p = nullptr;
    m->jac_entry_shared = 0;
    m->hess_entry_shared = 0;
}

void vrGrowHessEntryStore(VR_context *vc, VRMOD *m, int64_t count)
{
    if (count <= 0) return;
    // As for the Jacobian, the copies must be in place before the anchors measure their offsets.
    vrHessEntryStoreUnshare(vc, m);
    VRQUAD *quad = m->quad;
    ViewAnchor<double> a1(quad ? &quad->quad_coefs : nullptr, &m->hess_entry_coefs);
    ViewAnchor<int32_t> a2(quad ? &quad->quad_index_cons : nullptr, &m->hess_entry_cons);
    ViewAnchor<int32_t> a3(quad ? &quad->quad_index_vars1 : nullptr, &m->hess_entry_vars1);
    ViewAnchor<int32_t> a4(quad ? &quad->quad_index_vars2 : nullptr, &m->hess_entry_vars2);
    ViewAnchor<int64_t> a5(quad ? &quad->quad_hess_pos : nullptr, &m->hess_entry_pos);
    // Every addition writes all six fields of each entry it makes.
    const bool empty = m->hess_entry_nnz == 0;
    resize(vc, &m->hess_entry_vars1, count, empty);
    resize(vc, &m->hess_entry_vars2, count, empty);
    resize(vc, &m->hess_entry_coefs, count, empty);
    // The positions are made by the first preparation that needs them (a
    // store whose terms are each their own nonzero holds none).
    if (m->hess_entry_pos != nullptr) resize(vc, &m->hess_entry_pos, count);
    resize(vc, &m->hess_entry_kinds, count, empty);
    resize(vc, &m->hess_entry_cons, count, empty);
}

// Makes room for count entries and sets the new ones to fill: growing from 4 to 6 with fill -1
// writes entries 4 and 5 and keeps the first four.
void vrEnsureIntArray(VR_context *vc, int32_t **array, int64_t *capacity, int64_t count, int32_t fill)
{
    if (count <= *capacity && *array != nullptr) return;
    if (count <= 0) return;
    const bool fresh = *array == nullptr;
    // A null array holds nothing whatever its recorded capacity, so filling then starts at entry
    // 0.
    const int64_t old = fresh ? 0 : *capacity;
    // The capacity is raised only after this and the fill, so a resize that unwinds leaves the old
    // value standing.
    resize(vc, array, count);
    // A fresh block comes zero-filled (its pages are not touched until used).
    if (!fresh || fill != 0)
        for (int64_t k = old; k < count; ++k) (*array)[k] = fill;
    *capacity = count;
}
