/*
 * Manages the records of second-order cone terms and adds their norms to the constraint values.
 * Evaluation walks the model's cone list, forms A x + b of each filled record in one work vector
 * and adds its Euclidean length to the record's constraint. A new record has its arrays but zero
 * counts and no constraint, so evaluation passes over it until the caller has filled it.
 */
#include "model/cone_store.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "core/alloc.h"
#include "core/util_work.h"
#include "linalg/vector_util.h"
#include "linalg/blas_kernels.h"

namespace {

// A size of zero yields null without touching ok, so null alone is no failure. ok is only ever
// lowered, which lets the caller make several allocations and test once.
template <class T>
T *allocOrNull(int64_t n, bool &ok)
{
    if (n <= 0) return nullptr;
    // Keeps the byte count n * sizeof(T) within size_t.
    if (static_cast<uint64_t>(n) > SIZE_MAX / sizeof(T)) {
        ok = false;
        return nullptr;
    }
    T *p = static_cast<T *>(vrnCalloc(static_cast<size_t>(n), sizeof(T)));
    if (p == nullptr) ok = false;
    return p;
}

template <class T>
void copyOwned(VR_context *vc, T **dst, const T *src, int64_t n)
{
    if (src == nullptr || n <= 0) return;
    void *raw = *dst;
    vrn_malloc(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
    *dst = static_cast<T *>(raw);
    std::memcpy(*dst, src, static_cast<size_t>(n) * sizeof(T));
}

}  // namespace

VRCONIC *VRCONICconstruct(VR_context *vc, VRMOD *model, int32_t nCoords, int64_t nnz)
{
    auto *c = static_cast<VRCONIC *>(vrnCalloc(1, sizeof(VRCONIC)));
    if (c == nullptr) return nullptr;
    c->instance = vc;
    c->model_owner = model;
    // Zero would name the first constraint, so the zero fill is not enough here.
    c->indexCon = -1;
    bool ok = true;
    c->indexCoords = allocOrNull<int32_t>(nnz, ok);
    c->indexVars = allocOrNull<int32_t>(nnz, ok);
    c->coefs = allocOrNull<double>(nnz, ok);
    c->constants = allocOrNull<double>(nCoords, ok);
    if (!ok) {
        // Arrays that were not obtained are null, so a partly built record can go through the
        // normal destructor.
        VRCONICdestruct(c);
        return nullptr;
    }
    return c;
}

void VRCONICdestruct(VRCONIC *c)
{
    if (c == nullptr) return;
    vrnRelease(c->indexCoords);
    vrnRelease(c->indexVars);
    vrnRelease(c->coefs);
    vrnRelease(c->constants);
    vrnRelease(c);
}

void VRCONICcopy(VR_context *vc, const VRCONIC *src, VRCONIC *dst)
{
    if (src == nullptr || dst == nullptr) return;
    // instance and model_owner are not copied: dst keeps those it was constructed with.
    dst->nCoords = src->nCoords;
    dst->nnz = src->nnz;
    dst->indexCon = src->indexCon;
    copyOwned(vc, &dst->indexCoords, src->indexCoords, src->nnz);
    copyOwned(vc, &dst->indexVars, src->indexVars, src->nnz);
    copyOwned(vc, &dst->coefs, src->coefs, src->nnz);
    copyOwned(vc, &dst->constants, src->constants, src->nCoords);
}

void VRCONICevalFC(VR_context *vc, const double *x, const double *, double *c)
{
    VRMOD *m = vc->model;
    if (m == nullptr || m->num_cones == 0) return;
    // One vector sized for the record with the most rows serves all: records of 3 and 5 rows share
    // 5 entries.
    int32_t widest = 0;
    for (int32_t r = 0; r < m->num_cones; ++r) widest = std::max(widest, m->cone_list[r]->nCoords);
    VrnCallWork<double> w(vc, &m->part_work, &m->part_work_len, widest);
    for (int32_t r = 0; r < m->num_cones; ++r) {
        const VRCONIC *cone = m->cone_list[r];
        // A record left unfilled by a refused call belongs to no constraint.
        if (cone->indexCon < 0 || cone->nCoords < 1) continue;
        // Each record starts again from b, or from zeros, since the vector still holds the rows of
        // the record before it.
        if (cone->constants != nullptr)
            cdcopy(vc, cone->nCoords, cone->constants, 1, w.data(), 1);
        else
            cdset(vc, cone->nCoords, w.data(), 1, 0.0);
        // Nonzeros that repeat a row and variable simply add up.
        for (int64_t k = 0; k < cone->nnz; ++k) w[cone->indexCoords[k]] += cone->coefs[k] * x[cone->indexVars[k]];
        // Rows (3, 4) add sqrt(9 + 16) = 5 to whatever the constraint already holds.
        c[cone->indexCon] += std::sqrt(cddot(vc, cone->nCoords, w.data(), 1, w.data(), 1));
    }
}
