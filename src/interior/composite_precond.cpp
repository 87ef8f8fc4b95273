// The composite step's use of the CG preconditioner (interior/cg_precond.h):
// when it applies, its view of the barrier problem, and its life over the
// iterates of a start.
#include "core/context.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/cg_precond.h"
#include "interior/composite.h"
#include "vorano.h"

namespace {

// Hessian options whose x-block Hessian is held as entries.
bool hessianHeld(const VR_context *vc)
{
    const int32_t h = vc->hessopt_used;
    return !vc->is_lp && (h == VR_HESSOPT_EXACT || h == VR_HESSOPT_BFGS || h == VR_HESSOPT_SR1 ||
                          h == BAR_HESS_GAUSS_NEWTON);
}

CgPrecondView viewOf(const VR_context *vc, const BarrierWork *w)
{
    CgPrecondView v;
    v.numX = w->numX;
    v.dim = w->dim;
    v.rows = w->numConsTotal;
    v.nnz = w->nnz;
    v.jacRow = w->jacRow;
    v.jacCol = w->jacCol;
    v.jacValues = w->jacValues;
    // Without a cone block every z entry past the x block is a slack, in
    // the order of the slack weights.
    v.slackWeight = w->slackSigma;
    if (hessianHeld(vc)) {
        v.hessNnz = vc->pre_hess_nnz;
        v.hessRow = vc->pre_hess_index_vars1;
        v.hessCol = vc->pre_hess_index_vars2;
        v.hessValues = vc->pre_hess_values;
    }
    return v;
}

bool wanted(const VR_context *vc, const BarrierWork *w)
{
    const bool interior = vc->algorithm_used == VR_ALG_BAR_DIRECT || vc->algorithm_used == VR_ALG_BAR_CG;
    return vc->opt.cg_precond == VR_CG_PRECOND_CHOL && interior && vc->bar_relax_active == 0 &&
           w->numConeVars == 0 && w->cg != nullptr;
}

}  // namespace

bool barrierCgPrecondReady(VR_context *vc, BarrierWork *w)
{
    if (!wanted(vc, w)) return false;
    BarrierCg *cg = w->cg;
    if (cg->precondState < 0) return false;
    const CgPrecondView view = viewOf(vc, w);
    if (cg->precondState == 0) {
        cg->precondState = cgPrecondMake(vc, view, vc->opt.cg_pmem, &cg->precond) ? 1 : -1;
        if (cg->precondState < 0) return false;
    }
    if (!cgPrecondFormed(cg->precond)) cgPrecondForm(vc, cg->precond, view);
    return cgPrecondReady(cg->precond);
}

void barrierCgPrecondApply(VR_context *vc, BarrierWork *w, const double *r, double *g, double *v)
{
    cgPrecondApply(vc, w->cg->precond, viewOf(vc, w), r, g, v);
}

void barrierCgPrecondStale(BarrierWork *w)
{
    if (w->cg != nullptr) cgPrecondStale(w->cg->precond);
}
