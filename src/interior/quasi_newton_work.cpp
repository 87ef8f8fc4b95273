// The quasi-Newton part of the barrier work: its making and release.
#include <initializer_list>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "interior/barrier_work.h"
#include "interior/quasi_newton.h"

// Makes and frees the record that carries the vectors of the quasi-Newton update, reached through
// w->quasiNewton. Under any other Hessian option that pointer stays null, which the update code
// takes as nothing to do.
bool barrierQuasiNewtonKind(int32_t hessoptUsed)
{
    return hessoptUsed == VR_HESSOPT_BFGS || hessoptUsed == VR_HESSOPT_SR1 || hessoptUsed == VR_HESSOPT_LBFGS;
}

void barrierQuasiNewtonMake(VR_context *vc, BarrierWork *w)
{
    if (w->quasiNewton != nullptr || !barrierQuasiNewtonKind(vc->hessopt_used)) return;
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierQuasiNewton)));
    BarrierQuasiNewton *qn = new (raw) BarrierQuasiNewton{};
    w->quasiNewton = qn;
    qn->kind = vc->hessopt_used;
    qn->n = w->n;
    qn->jacNnz = vc->pre_jac_nnz;
    // Lengths are raised to at least 1, so n = 0 still requests one entry per vector.
    const int64_t n = w->n > 1 ? w->n : 1;
    for (double **p : {&qn->gradNew, &qn->gradOld, &qn->objGradPrev, &qn->y, &qn->bs, &qn->r, &qn->xPrev, &qn->step})
        vrn_malloc_double(vc, p, n);
    vrn_malloc_double(vc, &qn->jacPrev, qn->jacNnz > 1 ? qn->jacNnz : 1);
}

void barrierQuasiNewtonRelease(BarrierWork *w)
{
    BarrierQuasiNewton *qn = w->quasiNewton;
    if (qn == nullptr) return;
    for (double **p : {&qn->gradNew, &qn->gradOld, &qn->objGradPrev, &qn->jacPrev, &qn->y, &qn->bs, &qn->r, &qn->xPrev,
                        &qn->step})
        vrn_free_double(p);
    // Placement new built the record in raw memory, so its destructor is called by hand before
    // that memory is given back.
    qn->~BarrierQuasiNewton();
    void *raw = qn;
    vrn_free(&raw);
    w->quasiNewton = nullptr;
}
