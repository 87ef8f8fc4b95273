#include "model/entry_store.h"

#include <cstddef>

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
    ViewAnchor(T **view, T *const *base) : view_(view), base_(base)
    {
        if (view_ != nullptr && *view_ != nullptr && *base_ != nullptr) offset_ = *view_ - *base_;
    }
    ~ViewAnchor()
    {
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
    if (empty && *p == nullptr)
        vrnAllocWritten(vc, p, count);
    else
        vrReserve(vc, p, count);
}

}  // namespace

void vrGrowJacEntryStore(VR_context *vc, VRMOD *m, int64_t count)
{
    if (count <= 0) return;
    VRLIN *lin = m->lin;
    VRQUAD *quad = m->quad;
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

void vrGrowHessEntryStore(VR_context *vc, VRMOD *m, int64_t count)
{
    if (count <= 0) return;
    VRQUAD *quad = m->quad;
    ViewAnchor<double> a1(quad ? &quad->quad_coefs : nullptr, &m->hess_entry_coefs);
    ViewAnchor<int32_t> a2(quad ? &quad->quad_index_cons : nullptr, &m->hess_entry_cons);
    ViewAnchor<int32_t> a3(quad ? &quad->quad_index_vars1 : nullptr, &m->hess_entry_vars1);
    ViewAnchor<int32_t> a4(quad ? &quad->quad_index_vars2 : nullptr, &m->hess_entry_vars2);
    ViewAnchor<int64_t> a5(quad ? &quad->quad_hess_pos : nullptr, &m->hess_entry_pos);
    resize(vc, &m->hess_entry_vars1, count);
    resize(vc, &m->hess_entry_vars2, count);
    resize(vc, &m->hess_entry_coefs, count);
    resize(vc, &m->hess_entry_pos, count);
    resize(vc, &m->hess_entry_kinds, count);
    resize(vc, &m->hess_entry_cons, count);
}

void vrEnsureIntArray(VR_context *vc, int32_t **array, int64_t *capacity, int64_t count, int32_t fill)
{
    if (count <= *capacity && *array != nullptr) return;
    if (count <= 0) return;
    const bool fresh = *array == nullptr;
    const int64_t old = fresh ? 0 : *capacity;
    resize(vc, array, count);
    // A fresh block comes zero-filled (its pages are not touched until used).
    if (!fresh || fill != 0)
        for (int64_t k = old; k < count; ++k) (*array)[k] = fill;
    *capacity = count;
}
