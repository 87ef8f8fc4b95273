// The composite step's part of the barrier work, and the products and
// solves with the barrier Jacobian that its steps share.
#include <algorithm>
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

namespace {

// n-vectors and m-vectors of the CG run, in one block.
constexpr int kPcgDimVectors = 7, kPcgRowVectors = 3;

}  // namespace

void barrierCgMake(VR_context *vc, BarrierWork *w)
{
    if (w->cg != nullptr) return;
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierCg)));
    BarrierCg *cg = new (raw) BarrierCg{};
    w->cg = cg;
    const int64_t D = std::max(w->dim, 1), M = std::max(w->numConsTotal, 1);
    for (double **p : {&cg->normal, &cg->normalMn, &cg->tangential, &cg->modelGrad, &cg->cgFirst, &cg->tanSaved, &cg->a,
                       &cg->vc, &cg->u, &cg->hv, &cg->dimWork})
        vrn_malloc_double(vc, p, D);
    for (double **p : {&cg->projMult, &cg->rowWork, &cg->rowWork2}) vrn_malloc_double(vc, p, M);
    if (w->pairGrad != nullptr)
        for (double **p : {&cg->pairNormal, &cg->pairNormalMn, &cg->pairPartner, &cg->pairProj})
            vrn_malloc_double(vc, p, D);
    vrn_malloc_double(vc, &cg->pcgArrays, kPcgDimVectors * D + kPcgRowVectors * M);
    double *b = cg->pcgArrays;
    PcgWork &k = cg->pcgWork;
    for (double **p : {&k.r, &k.g, &k.p, &k.hp, &k.x1, &k.d, &k.t}) {
        *p = b;
        b += D;
    }
    for (double **p : {&k.ag, &k.dv, &k.zero}) {
        *p = b;
        b += M;
    }
}

void barrierCgRelease(BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    if (cg == nullptr) return;
    for (double **p : {&cg->normal, &cg->normalMn, &cg->tangential, &cg->modelGrad, &cg->cgFirst, &cg->tanSaved, &cg->a,
                       &cg->vc, &cg->u, &cg->hv, &cg->dimWork, &cg->projMult, &cg->rowWork, &cg->rowWork2,
                       &cg->pcgArrays, &cg->pairNormal, &cg->pairNormalMn, &cg->pairPartner, &cg->pairProj})
        vrn_free_double(p);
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
