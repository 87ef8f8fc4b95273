// The composite step's part of the barrier work, and the products and
// solves with the barrier Jacobian that its steps share.
#include <algorithm>
#include <iterator>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "interior/augsys.h"
#include "interior/barrier_work.h"
#include "interior/dense_qr_route.h"
#include "interior/cg_precond.h"
#include "interior/composite.h"
#include "interior/multipliers.h"
#include "linalg/sparse_products.h"

void barrierCgMake(VR_context *vc, BarrierWork *w)
{
    if (w->cg != nullptr) return;
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierCg)));
    BarrierCg *cg = new (raw) BarrierCg{};
    w->cg = cg;
    // Every vector of the part lies in one block. Under the direct
    // algorithm the composite step is a fallback that most runs never take:
    // one block of that size comes from fresh pages, which stay untouched
    // (and so take no memory) until a composite step writes them, where
    // separate vectors would fill blocks freed earlier and be cleared there.
    const int64_t D = std::max(w->dim, 1), M = std::max(w->numConsTotal, 1);
    PcgWork &k = cg->pcgWork;
    double **dimVectors[] = {&cg->normal, &cg->normalMn, &cg->tangential, &cg->modelGrad, &cg->cgFirst,
                             &cg->tanSaved,    &cg->a,        &cg->vc,         &cg->u,         &cg->hv,
                             &cg->dimWork,     &k.r,          &k.g,            &k.p,           &k.hp,
                             &k.x1,            &k.d,          &k.t};
    double **rowVectors[] = {&cg->projMult, &cg->rowWork, &cg->rowWork2, &k.ag, &k.dv, &k.zero};
    double **pairVectors[] = {&cg->pairNormal, &cg->pairNormalMn, &cg->pairPartner, &cg->pairProj};
    const int64_t numDim = std::size(dimVectors) + (w->pairs.grad != nullptr ? std::size(pairVectors) : 0);
    vrn_malloc_double(vc, &cg->arrays, numDim * D + static_cast<int64_t>(std::size(rowVectors)) * M);
    double *b = cg->arrays;
    for (double **p : dimVectors) {
        *p = b;
        b += D;
    }
    if (w->pairs.grad != nullptr)
        for (double **p : pairVectors) {
            *p = b;
            b += D;
        }
    for (double **p : rowVectors) {
        *p = b;
        b += M;
    }
}

void barrierCgRelease(BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    if (cg == nullptr) return;
    vrn_free_double(&cg->arrays);
    cgPrecondFree(&cg->precond);
    cg->~BarrierCg();
    void *raw = cg;
    vrn_free(&raw);
    w->cg = nullptr;
}

void barrierMulA(VR_context *vc, const BarrierWork *w, const double *x, double *y)
{
    if (w->numConsTotal <= 0) return;
    multiplyAv(vc, 0, w->dim, w->numConsTotal, w->nnz, w->jacValues, w->jacRow, w->jacCol, x, y);
}

void barrierMulAT(VR_context *vc, const BarrierWork *w, const double *y, double *x)
{
    if (w->numConsTotal <= 0) {
        std::fill(x, x + w->dim, 0.0);
        return;
    }
    multiplyATv(vc, 0, w->dim, w->numConsTotal, w->nnz, w->jacValues, w->jacRow, w->jacCol, y, x);
}

bool barrierMinNormSolve(VR_context *vc, BarrierWork *w, const double *rhs, double *d)
{
    BarrierCg *cg = w->cg;
    std::fill(d, d + w->dim, 0.0);
    if (w->numConsTotal <= 0) return false;
    // [I A^T; A -D] [d; y] = [0; rhs]: d = -A^T y with A d = rhs (up to D).
    std::fill(cg->dimWork, cg->dimWork + w->dim, 0.0);
    const int rc = barrierRowSolve(vc, w, d, cg->rowWork2, cg->dimWork, rhs, 0);
    if (rc != 0) {
        std::fill(d, d + w->dim, 0.0);
        return false;
    }
    return true;
}
