#include "model/model.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "model/callback_store.h"
#include "model/cone_store.h"
#include "model/entry_store.h"
#include "model/linear_store.h"
#include "model/quad_store.h"
#include "core/alloc.h"

namespace {

void reportModelFailure(VrnPutsFn out, void *user)
{
    if (out) {
        out("ERROR: Out of memory -- cannot create Vorano model instance.\n", user);
    } else {
        std::fputs("ERROR: Out of memory -- cannot create Vorano model instance.\n", stdout);
        std::fflush(stdout);
    }
}

template <class T>
void copyArray(VR_context *vc, T **dst, const T *src, int64_t n)
{
    if (src == nullptr || n <= 0) return;
    void *raw = *dst;
    vrn_malloc(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
    *dst = static_cast<T *>(raw);
    std::memcpy(*dst, src, static_cast<size_t>(n) * sizeof(T));
}

}  // namespace

VRMOD *VRMODconstruct(VR_context *vc, VrnPutsFn outputRoutine, void *userPointer)
{
    auto *m = static_cast<VRMOD *>(vrnCalloc(1, sizeof(VRMOD)));
    if (vc) vc->model = m;
    if (m == nullptr) {
        reportModelFailure(outputRoutine, userPointer);
        return nullptr;
    }
    m->owner = vc;
    if (VRLINconstruct(vc, m) == nullptr || VRQUADconstruct(vc, m) == nullptr) {
        reportModelFailure(outputRoutine, userPointer);
        return nullptr;
    }
    m->model_word3 = 1;
    m->obj_constant = static_cast<double *>(vrnCalloc(1, sizeof(double)));
    m->obj_constant_delta = static_cast<double *>(vrnCalloc(1, sizeof(double)));
    m->obj_constant_replace = static_cast<int32_t *>(vrnCalloc(1, sizeof(int32_t)));
    if (!m->obj_constant || !m->obj_constant_delta || !m->obj_constant_replace) {
        reportModelFailure(outputRoutine, userPointer);
        return nullptr;
    }
    return m;
}

void VRMODdestruct(VRMOD *m)
{
    if (m == nullptr) return;
    // Blocks shared with the instance's Jacobian and Hessian stay with the
    // instance, which releases its arrays after the model.
    vrEntryStoresDetach(m);
    VRLINdestruct(m->lin, 0);
    VRQUADdestruct(m->quad, 0);
    for (int i = 0; i < m->num_cones; ++i) VRCONICdestruct(m->cone_list[i]);
    vrnRelease(m->cone_list);
    for (int i = 0; i < m->num_cb_records; ++i) VRCBdestruct(m->cb_records[i]);
    vrnRelease(m->cb_records);
    vrnRelease(m->obj_constant);
    vrnRelease(m->obj_constant_delta);
    vrnRelease(m->obj_constant_replace);
    vrnRelease(m->obj_dep_kinds);
    vrnRelease(m->con_constant_deltas);
    vrnRelease(m->con_constant_replace);
    vrn_free_double(&m->part_work);
    for (void *p : {(void *)m->jac_entry_cons, (void *)m->jac_entry_vars, (void *)m->jac_entry_coefs,
                    (void *)m->jac_entry_pos, (void *)m->jac_entry_kinds, (void *)m->rsd_entry_rsds,
                    (void *)m->rsd_entry_vars, (void *)m->rsd_entry_coefs, (void *)m->rsd_entry_pos,
                    (void *)m->rsd_entry_kinds, (void *)m->hess_entry_vars1, (void *)m->hess_entry_vars2,
                    (void *)m->hess_entry_coefs, (void *)m->hess_entry_pos, (void *)m->hess_entry_kinds,
                    (void *)m->hess_entry_cons})
        vrnRelease(p);
    vrnRelease(m);
}

VrnModelTraits vrModelTraits(const VRMOD *m)
{
    if (m == nullptr) return {0, 0, true};
    return {m->num_cones, m->fd_grad_needed, m->exact_grad_records != 0};
}

void vrCheckOptionDependencies(VR_context *vc) { chkspecdependencies(vc, vrModelTraits(vc->model)); }

// Entries an entry store's arrays hold. While the kinds array exists (before
// the first preparation, or after terms were added since the last one) every
// array holds the whole count; a preparation shrinks the arrays to the
// linear and quadratic entries and releases the kinds, the count still
// including the callback patterns that the next preparation re-creates.
static int64_t heldEntries(const void *kinds, int64_t count, int64_t structured)
{
    return kinds != nullptr ? count : structured;
}

// Copies the first n entries of an entry-store array; a present array keeps
// at least one element, as the preparation leaves it.
template <class T>
static void copyHeld(VR_context *vc, T **dst, const T *src, int64_t n)
{
    if (src == nullptr) return;
    void *raw = *dst;
    vrn_malloc(vc, &raw, (n > 0 ? n : 1) * static_cast<int64_t>(sizeof(T)));
    *dst = static_cast<T *>(raw);
    if (n > 0) std::memcpy(*dst, src, static_cast<size_t>(n) * sizeof(T));
}

int VRMODcopy(VR_context *vc, const VRMOD *s, VRMOD *t)
{
    const VRLIN *lin = s->lin;
    const VRQUAD *quad = s->quad;
    const int64_t linCon = lin != nullptr ? lin->lin_con_nnz : 0;
    const int64_t quadJac = quad != nullptr ? quad->quad_jac_nnz : 0;
    const int64_t quadTerms = quad != nullptr ? quad->quad_nnz : 0;
    const int64_t linRsd = lin != nullptr ? lin->lin_rsd_nnz : 0;

    t->vars_added = s->vars_added;
    t->cons_added = s->cons_added;
    t->obj_added = s->obj_added;
    t->rsds_added = s->rsds_added;
    t->model_num_vars = s->model_num_vars;
    t->model_num_cons = s->model_num_cons;
    t->model_word3 = s->model_word3;
    t->model_num_rsds = s->model_num_rsds;
    t->fd_grad_needed = s->fd_grad_needed;
    t->exact_grad_records = s->exact_grad_records;
    t->quad_obj_added = s->quad_obj_added;
    t->lambda_con_slots = s->lambda_con_slots;
    // A constant changed after a solve is pending in the source; the copy
    // holds it applied (the constant setters' own rule at the next solve).
    *t->obj_constant = (*s->obj_constant_replace != 0 ? 0.0 : *s->obj_constant) + *s->obj_constant_delta;
    *t->obj_constant_delta = 0.0;
    *t->obj_constant_replace = 0;
    t->obj_dep_count = s->obj_dep_count;
    // The kinds were sized by the last preparation; variables added since
    // have none yet.
    if (s->obj_dep_kinds != nullptr && vc->num_vars > 0) {
        vrn_malloc_char(vc, &t->obj_dep_kinds, vc->num_vars);
        const int32_t held = vc->loaded_num_vars < vc->num_vars ? vc->loaded_num_vars : vc->num_vars;
        if (held > 0) std::memcpy(t->obj_dep_kinds, s->obj_dep_kinds, static_cast<size_t>(held));
    }

    // Jacobian entry store: coefficients over the linear terms, indices and
    // positions over the linear and quadratic entries; everything while the
    // store still holds its whole count.
    t->jac_entry_nnz = s->jac_entry_nnz;
    t->jac_entry_nnz_loaded = s->jac_entry_nnz_loaded;
    {
        const int64_t all = heldEntries(s->jac_entry_kinds, s->jac_entry_nnz, linCon + quadJac);
        const int64_t coefs = heldEntries(s->jac_entry_kinds, s->jac_entry_nnz, linCon);
        copyHeld(vc, &t->jac_entry_cons, s->jac_entry_cons, all);
        copyHeld(vc, &t->jac_entry_vars, s->jac_entry_vars, all);
        copyHeld(vc, &t->jac_entry_pos, s->jac_entry_pos, all);
        // A store shared with its instance holds no positions (each entry is
        // its own nonzero); the copy shares nothing and holds them.
        if (s->jac_entry_shared != 0 && s->jac_entry_pos == nullptr) {
            vrnAllocWritten(vc, &t->jac_entry_pos, all > 0 ? all : 1);
            for (int64_t k = 0; k < all; ++k) t->jac_entry_pos[k] = k;
            if (all == 0) t->jac_entry_pos[0] = 0;
        }
        copyHeld(vc, &t->jac_entry_coefs, s->jac_entry_coefs, coefs);
        copyHeld(vc, &t->jac_entry_kinds, s->jac_entry_kinds, all);
    }
    // Residual-Jacobian entry store (present only with residuals).
    t->rsd_entry_nnz = s->rsd_entry_nnz;
    t->rsd_entry_nnz_loaded = s->rsd_entry_nnz_loaded;
    {
        const int64_t all = heldEntries(s->rsd_entry_kinds, s->rsd_entry_nnz, linRsd);
        copyHeld(vc, &t->rsd_entry_rsds, s->rsd_entry_rsds, all);
        copyHeld(vc, &t->rsd_entry_vars, s->rsd_entry_vars, all);
        copyHeld(vc, &t->rsd_entry_coefs, s->rsd_entry_coefs, all);
        copyHeld(vc, &t->rsd_entry_pos, s->rsd_entry_pos, all);
        copyHeld(vc, &t->rsd_entry_kinds, s->rsd_entry_kinds, all);
    }
    // Hessian entry store: the quadratic terms after a preparation.
    t->hess_entry_nnz = s->hess_entry_nnz;
    {
        const int64_t all = heldEntries(s->hess_entry_kinds, s->hess_entry_nnz, quadTerms);
        copyHeld(vc, &t->hess_entry_vars1, s->hess_entry_vars1, all);
        copyHeld(vc, &t->hess_entry_vars2, s->hess_entry_vars2, all);
        copyHeld(vc, &t->hess_entry_coefs, s->hess_entry_coefs, all);
        copyHeld(vc, &t->hess_entry_pos, s->hess_entry_pos, all);
        copyHeld(vc, &t->hess_entry_cons, s->hess_entry_cons, all);
        copyHeld(vc, &t->hess_entry_kinds, s->hess_entry_kinds, all);
    }

    VRLINcopy(vc, t, s->lin, t->lin);
    VRQUADcopy(vc, t, s->quad, t->quad);
    // Deletions pending in the source act at the copy's next preparation.
    if (lin != nullptr && t->lin != nullptr) {
        VRLIN *d = t->lin;
        copyArray(vc, &d->lin_con_del_cons, lin->lin_con_del_cons, lin->lin_con_del_nnz);
        copyArray(vc, &d->lin_con_del_vars, lin->lin_con_del_vars, lin->lin_con_del_nnz);
        d->lin_con_del_nnz = d->lin_con_del_vars != nullptr ? lin->lin_con_del_nnz : 0;
        copyArray(vc, &d->lin_obj_del_rows, lin->lin_obj_del_rows, lin->lin_obj_del_nnz);
        copyArray(vc, &d->lin_obj_del_vars, lin->lin_obj_del_vars, lin->lin_obj_del_nnz);
        d->lin_obj_del_nnz = d->lin_obj_del_vars != nullptr ? lin->lin_obj_del_nnz : 0;
    }

    if (s->num_cones > 0) {
        t->cone_list = static_cast<VRCONIC **>(vrnCalloc(static_cast<size_t>(s->num_cones) + 1, sizeof(VRCONIC *)));
        if (t->cone_list == nullptr) throwAllocError(vc);
        for (int i = 0; i < s->num_cones; ++i) {
            VRCONIC *c = VRCONICconstruct(vc, t, 0, 0);
            if (c == nullptr) return 1;
            t->cone_list[i] = c;
            t->num_cones = i + 1;
            VRCONICcopy(vc, s->cone_list[i], c);
        }
    }
    if (s->num_cb_records > 0) {
        t->cb_records = static_cast<VRCB **>(vrnCalloc(static_cast<size_t>(s->num_cb_records) + 1, sizeof(VRCB *)));
        if (t->cb_records == nullptr) throwAllocError(vc);
        for (int i = 0; i < s->num_cb_records; ++i) {
            VRCB *cb = VRCBconstruct(vc, t);
            if (cb == nullptr) return 1;
            t->cb_records[i] = cb;
            t->num_cb_records = i + 1;
            VRCBcopy(vc, s->cb_records[i], cb);
        }
    }
    return 0;
}

MAT *MATconstruct(VR_context *owner, int32_t type, int32_t second)
{
    auto *m = static_cast<MAT *>(vrnCalloc(1, sizeof(MAT)));
    if (m == nullptr) return nullptr;
    m->owner = owner;
    m->type = type;
    m->second = second;
    return m;
}

void MATdestruct(MAT *m)
{
    if (m == nullptr) return;
    vrn_free_double(&m->values);
    vrn_free_nnzint(&m->starts);
    vrn_free_int(&m->counts);
    vrn_free_int(&m->rowIndex);
    vrn_free_int(&m->colIndex);
    vrnRelease(m);
}

void MATallocate(MAT *m, int32_t rows, int32_t columns, int64_t nnz)
{
    VR_context *vc = m->owner;
    const bool coordinate = m->type == 0 || m->type == 4 || m->type == 5;
    const bool byCols = m->type == 1 || m->type == 4;
    const bool byRows = m->type == 2 || m->type == 5;
    if (nnz != m->nnz || (m->values == nullptr && nnz > 0)) {
        if (coordinate) {
            vrn_malloc_int(vc, &m->rowIndex, nnz);
            vrn_malloc_int(vc, &m->colIndex, nnz);
            vrn_malloc_double(vc, &m->values, nnz);
        }
        if (byCols) {
            vrn_malloc_int(vc, &m->rowIndex, nnz);
            vrn_malloc_double(vc, &m->values, nnz);
        }
        if (byRows) {
            vrn_malloc_int(vc, &m->colIndex, nnz);
            vrn_malloc_double(vc, &m->values, nnz);
        }
    }
    if (byCols && (columns != m->cols || m->starts == nullptr)) {
        vrn_malloc_int(vc, &m->counts, columns);
        vrn_malloc_nnzint(vc, &m->starts, static_cast<int64_t>(columns) + 1);
    }
    if (byRows && (rows != m->rows || m->starts == nullptr)) {
        vrn_malloc_int(vc, &m->counts, rows);
        vrn_malloc_nnzint(vc, &m->starts, static_cast<int64_t>(rows) + 1);
    }
    m->rows = rows;
    m->cols = columns;
    m->nnz = nnz;
}
