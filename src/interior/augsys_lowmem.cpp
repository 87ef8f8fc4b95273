// Low-memory storage: the augmented system [I J^T; J -D] formed, factored
// and solved in the storage of the KKT system, which then has no Hessian
// block (kkt.holdsAug). The storage holds one of the two systems at a time:
// forming the KKT system clears w->factored, and the next projection forms
// the augmented matrix again.
#include <algorithm>

#include "core/context.h"
#include "interior/augsys.h"
#include "interior/barrier_work.h"
#include "interior/kkt.h"

int barrierLowMemAugFactor(VR_context *vc, BarrierWork *w)
{
    w->kkt.holdsAug = 1;
    if (w->numConsTotal == 0) return VRN_AUG_OK;
    barrierKKTform(vc, w, 1);
    // Any inertia: the augmented matrix has one negative eigenvalue per row.
    const int rc = barrierKKTfactor(vc, w, w->kkt.dim + 1);
    return rc == BAR_KKT_OK && w->kkt.factorOk ? VRN_AUG_OK : VRN_AUG_NOT_FACTORED;
}

bool barrierLowMemAugReady(const BarrierWork *w)
{
    return w->kkt.holdsAug != 0 && (w->numConsTotal == 0 || w->kkt.factorOk != 0);
}

int barrierLowMemAugSolve(VR_context *vc, BarrierWork *w, double *outV, double *outW, const double *rv,
                          const double *rw, int32_t maxrefine)
{
    const int32_t D = w->dim, M = w->numConsTotal;
    if (M == 0) {
        std::copy(rv, rv + D, outV);
        return 0;
    }
    if (!barrierLowMemAugReady(w) && barrierLowMemAugFactor(vc, w) != VRN_AUG_OK) return VRN_LS_NO_FACTOR;
    const int64_t n = std::max(w->kkt.dim, 1);
    double *x = barrierScratch(vc, w->lowMemWork, 2 * (int64_t(D) + M) + 3 * n);
    double *y = x + D, *r = y + M, *c = r + D + M, *b = c + n, *v = b + n;
    std::copy(rv, rv + D, r);
    std::copy(rw, rw + M, r + D);
    if (barrierKKTsolve(vc, w, nullptr, x, y, r, c, b, v, maxrefine, 1) != BAR_KKT_OK) return VRN_LS_NO_FACTOR;
    std::copy(x, x + D, outV);
    // The KKT solve hands back the multipliers with the opposite sign.
    for (int32_t i = 0; i < M; ++i) outW[i] = -y[i];
    return 0;
}
