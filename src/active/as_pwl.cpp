/*
 * Keeps the record of a piecewise-linear objective model, refreshes its interval width and Hessian
 * diagonal, and projects a vector onto the null space of the working-set rows. The model routines
 * write into the caller's arrays; the projection reads factors held in the active-set work, so
 * these must already be formed for the current working set.
 */
#include "active/as_pwl.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "linalg/qr_object.h"

PLA *PLAconstruct(VR_context *vc)
{
    auto *pla = new (std::nothrow) PLA;
    if (pla == nullptr) throwAllocError(vc);
    pla->vc = vc;
    pla->segments = asWork(vc).qp.pwlSegments;
    try {
        vrn_malloc_double(vc, &pla->values, std::max(vc->num_vars, 1));
    } catch (...) {
        delete pla;
        throw;
    }
    return pla;
}

void PLAdestruct(PLA *pla)
{
    if (pla == nullptr) return;
    vrn_free_double(&pla->values);
    delete pla;
}

// Width 8 gives 0 at k = 0, 4 at k = 1 and 6 at k = 3, nearing 8 as k grows.
void PLAupdateInterval(VR_context *vc, int k, double *interval, double width)
{
    (void)vc;
    *interval = width * k / (k + 1);
}

void PLAupdateHessApprox(VR_context *vc, int64_t nnz, const int32_t *idx1, const int32_t *idx2, const double *values,
                         double *diag)
{
    if (vc->num_bar_iters == 0) {
        std::fill(diag, diag + vc->pre_num_vars, 1.0);
        return;
    }
    const int32_t h = vc->hessopt_used;
    if (h != VR_HESSOPT_EXACT && h != VR_HESSOPT_BFGS && h != VR_HESSOPT_SR1 && h != VRN_HESSOPT_GAUSS_NEWTON) {
        vrn_printf(vc, "ERROR: PLA not implemented for this Hessian option.\n");
        vrn_unwind(vc, VR_RC_INTERNAL_ERROR);
    }
    for (int64_t k = 0; k < nnz; ++k)
        if (idx1[k] == idx2[k]) diag[idx1[k]] = std::min(1e5, std::max(1e-5, std::fabs(values[k])));
}

void l1proj(VR_context *vc, int n, int total, double *work, const double *v, double *p)
{
    ActiveWork *w = activeWork(vc);
    AsAugSystem *a = w != nullptr ? w->aug : nullptr;
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) {
        // With no rows in the working set the null space is the whole space, so p = v.
        if (a == nullptr || a->W == 0) {
            std::copy(v, v + n, p);
            return;
        }
        QRprojection(vc, a->n, a->W, a->qrRank, a->qrA, a->qrQ, a->n, a->qrJpvt, a->qrTau, a->qrWork, a->qrLwork, v, p);
        return;
    }
    // The right-hand side is [v; 0]; the solve overwrites work, whose first n entries are then the
    // projection.
    std::copy(v, v + n, work);
    std::fill(work + n, work + total, 0.0);
    (void)slqpAUGsolve(vc, work, 0, 0);
    std::copy(work, work + n, p);
}
