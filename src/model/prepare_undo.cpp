#include "model/prepare_undo.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "model/callback_store.h"
#include "model/entry_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"
#include "core/alloc.h"

namespace {

// A block owned through *slot: `original` is kept aside while the records
// work on a duplicate.
struct Owned {
    void **slot;
    void *original;
    size_t bytes;
};

// A pointer into an owned block (the stores' views), kept at its offset.
struct View {
    void **slot;
    void **base;
    std::ptrdiff_t offset;  // bytes from the base; -1 when either is absent
};

// A block the preparation leaves as it is apart from growing it (it builds
// its replacement beside it and swaps it in last): not duplicated; a
// rollback keeps the block where it is now and re-points its views.
struct Tracked {
    void **slot;
    void *live;
};

// A block the preparation never writes into or frees, but may replace by a
// new one: not duplicated; a rollback frees the new block and puts the
// original back, a commit frees the original.
struct Replaced {
    void **slot;
    void *original;
};

template <class T>
void **slotOf(T **p)
{
    return reinterpret_cast<void **>(p);
}

}  // namespace

struct VrPrepareUndo::State {
    VR_context *vc;
    VRMOD *model;
    std::vector<Owned> owned;
    std::vector<View> views;
    std::vector<Tracked> tracked;
    std::vector<Replaced> replaced;
    VrPrepareSteps steps{};
    VRMOD savedModel;
    VRLIN savedLin;
    VRQUAD savedQuad;
    std::vector<VRCB> savedRecords;
    int64_t jacNnz, hessNnz, rsdJacNnz;
    int32_t objType;

    template <class T>
    void own(T **p)
    {
        for (const Owned &o : owned)
            if (o.slot == slotOf(p)) return;
        owned.push_back(Owned{slotOf(p), *p, 0});
    }
    template <class T>
    void track(T **p)
    {
        tracked.push_back(Tracked{slotOf(p), nullptr});
    }
    // Tracked once, however many steps list it.
    template <class T>
    void trackOnce(T **p)
    {
        for (const Tracked &t : tracked)
            if (t.slot == slotOf(p)) return;
        track(p);
    }
    template <class T>
    void replace(T **p)
    {
        replaced.push_back(Replaced{slotOf(p), *p});
    }
    // Owned, or only tracked when the Jacobian is built beside its store.
    template <class T>
    void jacobianStore(T **p)
    {
        if (steps.jacobianInPlace)
            track(p);
        else
            own(p);
    }
    template <class T, class B>
    void view(T **p, B **base)
    {
        std::ptrdiff_t offset = -1;
        if (*p != nullptr && *base != nullptr)
            offset = reinterpret_cast<const char *>(*p) - reinterpret_cast<const char *>(*base);
        views.push_back(View{slotOf(p), slotOf(base), offset});
    }

    void list()
    {
        VR_context *c = vc;
        VRMOD *m = model;
        if (steps.constants) {
            own(&c->con_constants);
            own(&m->obj_constant);
            own(&m->obj_constant_delta);
            own(&m->obj_constant_replace);
            own(&m->con_constant_deltas);
            own(&m->con_constant_replace);
        }
        if (steps.hessian) listHessian();
        if (steps.derivatives) listDerivatives();
    }

    void listHessian()
    {
        VR_context *c = vc;
        VRMOD *m = model;
        own(&c->hess_index_vars1);
        own(&c->hess_index_vars2);
        own(&c->hess_values);
        // The Hessian step reads the entry store and builds its successor
        // beside it.
        replace(&m->hess_entry_vars1);
        replace(&m->hess_entry_vars2);
        replace(&m->hess_entry_coefs);
        replace(&m->hess_entry_pos);
        replace(&m->hess_entry_kinds);
        replace(&m->hess_entry_cons);
        if (VRQUAD *q = m->quad) {
            own(&q->quad_obj_range);
            own(&q->quad_con_start);
            // The per-constraint marks are only grown (for constraints
            // added since), never rewritten: tracked, not duplicated.
            trackOnce(&q->quad_con_has_terms);
            view(&q->quad_coefs, &m->hess_entry_coefs);
            view(&q->quad_index_cons, &m->hess_entry_cons);
            view(&q->quad_index_vars1, &m->hess_entry_vars1);
            view(&q->quad_index_vars2, &m->hess_entry_vars2);
            view(&q->quad_hess_pos, &m->hess_entry_pos);
        }
        for (int32_t r = 0; r < m->num_cb_records; ++r)
            if (VRCB *cb = m->cb_records[r]) own(&cb->hessPos);
    }

    void listDerivatives()
    {
        VR_context *c = vc;
        VRMOD *m = model;
        // Only the rebuilt Jacobian (re-solve, subproblem) changes the
        // constraint types and the linear per-constraint marks.
        if (steps.rebuilt) own(&c->con_types);
        replace(&c->objgrad);
        own(&c->jac_index_cons);
        own(&c->jac_index_vars);
        own(&c->jac_values);
        own(&c->jac_con_start);
        own(&c->jac_order);
        own(&c->jac_nz_kinds);
        own(&c->rsd_jac_index_rsds);
        own(&c->rsd_jac_index_vars);
        own(&c->rsd_jac_values);
        replace(&m->obj_dep_kinds);
        jacobianStore(&m->jac_entry_cons);
        jacobianStore(&m->jac_entry_vars);
        jacobianStore(&m->jac_entry_coefs);
        jacobianStore(&m->jac_entry_pos);
        jacobianStore(&m->jac_entry_kinds);
        own(&m->rsd_entry_rsds);
        own(&m->rsd_entry_vars);
        own(&m->rsd_entry_coefs);
        own(&m->rsd_entry_pos);
        own(&m->rsd_entry_kinds);
        if (VRLIN *l = m->lin) {
            // The objective terms change only when deletions are pending.
            if (l->lin_obj_del_nnz > 0) {
                own(&l->lin_obj_coefs);
                own(&l->lin_obj_index_rows);
                own(&l->lin_obj_index_vars);
            }
            own(&l->lin_obj_has_terms);
            own(&l->lin_obj_del_rows);
            own(&l->lin_obj_del_vars);
            own(&l->lin_con_start);
            if (steps.rebuilt) own(&l->lin_con_has_terms);
            own(&l->lin_con_del_cons);
            own(&l->lin_con_del_vars);
            view(&l->lin_con_coefs, &m->jac_entry_coefs);
            view(&l->lin_con_index_cons, &m->jac_entry_cons);
            view(&l->lin_con_index_vars, &m->jac_entry_vars);
            view(&l->lin_con_jac_pos, &m->jac_entry_pos);
            view(&l->lin_rsd_coefs, &m->rsd_entry_coefs);
            view(&l->lin_rsd_index_rsds, &m->rsd_entry_rsds);
            view(&l->lin_rsd_index_vars, &m->rsd_entry_vars);
            view(&l->lin_rsd_jac_pos, &m->rsd_entry_pos);
        }
        if (VRQUAD *q = m->quad) {
            // The Jacobian step grows the per-constraint arrays for
            // constraints added since.
            own(&q->quad_con_start);
            trackOnce(&q->quad_con_has_terms);
            own(&q->quad_jac_con_start);
            own(&q->quad_obj_has_terms);
            view(&q->quad_jac_index_cons, &m->jac_entry_cons);
            view(&q->quad_jac_index_vars, &m->jac_entry_vars);
            view(&q->quad_jac_pos, &m->jac_entry_pos);
        }
        for (int32_t r = 0; r < m->num_cb_records; ++r) {
            VRCB *cb = m->cb_records[r];
            if (cb == nullptr) continue;
            own(&cb->jacEntryPos);
            own(&cb->jacValuePos);
            own(&cb->rsdJacPos);
        }
    }

    void saveRecords()
    {
        VRMOD *m = model;
        savedModel = *m;
        if (m->lin) savedLin = *m->lin;
        if (m->quad) savedQuad = *m->quad;
        savedRecords.reserve(static_cast<size_t>(m->num_cb_records));
        for (int32_t r = 0; r < m->num_cb_records; ++r)
            savedRecords.push_back(m->cb_records[r] ? *m->cb_records[r] : VRCB{});
        jacNnz = vc->jac_nnz;
        hessNnz = vc->hess_nnz;
        rsdJacNnz = vc->rsd_jac_nnz;
        objType = vc->obj_type;
    }

    // Duplicates every owned block; the records get them (and their views
    // follow) only once all exist.
    void duplicate(std::vector<void *> &copies)
    {
        copies.assign(owned.size(), nullptr);
        for (size_t k = 0; k < owned.size(); ++k) {
            Owned &o = owned[k];
            if (o.original == nullptr) continue;
            o.bytes = vrnBlockBytes(o.original);
            void *raw = nullptr;
            try {
                vrn_malloc_uncleared(vc, &raw, static_cast<int64_t>(o.bytes > 0 ? o.bytes : 1));
            } catch (...) {
                for (void *c : copies) vrnRelease(c);
                copies.clear();
                throw;
            }
            std::memcpy(raw, o.original, o.bytes);
            copies[k] = raw;
        }
        for (View &v : views) {
            if (v.offset < 0) continue;
            for (size_t k = 0; k < owned.size(); ++k)
                if (owned[k].slot == v.base && static_cast<size_t>(v.offset) <= owned[k].bytes)
                    *v.slot = static_cast<char *>(copies[k]) + v.offset;
        }
        for (size_t k = 0; k < owned.size(); ++k) *owned[k].slot = copies[k];
    }

    void rollBack()
    {
        // A store the failed preparation left shared with the instance's
        // Jacobian or Hessian lends it its blocks: the instance's slots are
        // not freed as the instance's own.
        if (vrJacEntryBlockLent(model, vc->jac_index_cons)) vc->jac_index_cons = nullptr;
        if (vrJacEntryBlockLent(model, vc->jac_index_vars)) vc->jac_index_vars = nullptr;
        if (vrJacEntryBlockLent(model, vc->jac_con_start)) vc->jac_con_start = nullptr;
        if (vrHessEntryBlockLent(model, vc->hess_index_vars1)) vc->hess_index_vars1 = nullptr;
        if (vrHessEntryBlockLent(model, vc->hess_index_vars2)) vc->hess_index_vars2 = nullptr;
        for (Replaced &r : replaced) {
            if (*r.slot != r.original) vrnRelease(*r.slot);
            *r.slot = r.original;
        }
        for (Tracked &t : tracked) t.live = *t.slot;
        for (Owned &o : owned) {
            vrnRelease(*o.slot);
            *o.slot = nullptr;
        }
        VRMOD *m = model;
        *m = savedModel;
        if (m->lin) *m->lin = savedLin;
        if (m->quad) *m->quad = savedQuad;
        for (int32_t r = 0; r < m->num_cb_records && static_cast<size_t>(r) < savedRecords.size(); ++r)
            if (m->cb_records[r]) *m->cb_records[r] = savedRecords[static_cast<size_t>(r)];
        // The records are back with the original blocks; the instance's own
        // arrays too.
        for (Owned &o : owned) *o.slot = o.original;
        // Tracked blocks stay where they are now (a growth may have moved
        // them; their first entries are unchanged), their views follow.
        for (Tracked &t : tracked) {
            *t.slot = t.live;
            for (View &v : views)
                if (v.base == t.slot && v.offset >= 0 && t.live != nullptr) *v.slot = static_cast<char *>(t.live) + v.offset;
        }
        vc->jac_nnz = jacNnz;
        vc->hess_nnz = hessNnz;
        vc->rsd_jac_nnz = rsdJacNnz;
        vc->obj_type = objType;
    }
};

VrPrepareUndo::VrPrepareUndo(VR_context *vc, VRMOD *model, const VrPrepareSteps &steps)
{
    try {
        state_ = new State{};
        state_->vc = vc;
        state_->model = model;
        state_->steps = steps;
        state_->list();
        state_->saveRecords();
    } catch (const std::bad_alloc &) {
        delete state_;
        state_ = nullptr;
        throwAllocError(vc);
    }
    std::vector<void *> copies;
    try {
        state_->duplicate(copies);
    } catch (const std::bad_alloc &) {
        delete state_;
        state_ = nullptr;
        throwAllocError(vc);
    } catch (...) {
        delete state_;
        state_ = nullptr;
        throw;
    }
}

VrPrepareUndo::~VrPrepareUndo()
{
    if (state_ == nullptr) return;
    state_->rollBack();
    delete state_;
}

void VrPrepareUndo::commit()
{
    if (state_ == nullptr) return;
    // Two slots may have held one block (a store shared with the instance's
    // Jacobian): it is freed once.
    std::vector<Owned> &owned = state_->owned;
    for (size_t k = 0; k < owned.size(); ++k) {
        bool first = true;
        for (size_t e = 0; e < k && first; ++e) first = owned[e].original != owned[k].original;
        if (first) vrnRelease(owned[k].original);
    }
    for (Replaced &r : state_->replaced)
        if (*r.slot != r.original) vrnRelease(r.original);
    delete state_;
    state_ = nullptr;
}
