/*
 * Counts the equality rows to relax and later zeroes their variables; barrierDimensions turns each
 * counted row into one x variable and two bound slacks.
 */
#include "interior/barrier_relax.h"

#include "core/context.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"

void barrierRelaxSetup(VR_context *vc, BarrierWork *w)
{
    const int32_t relax = vc->opt.bar_relaxcons;
    const bool interior = vc->algorithm_used == VR_ALG_BAR_DIRECT || vc->algorithm_used == VR_ALG_BAR_CG;
    const bool eqs = relax == VR_BAR_RELAXCONS_EQS || relax == VR_BAR_RELAXCONS_ALL;
    int32_t numEq = 0;
    // The count stays 0 for other algorithms or options, which switches the relaxation off.
    for (int32_t i = 0; i < vc->pre_num_cons && interior && eqs; ++i)
        if (vc->pre_con_bnd_type[i] == BAR_KIND_EQUAL) ++numEq;
    w->numRelax = numEq;
    w->relaxEq = w->numRelax > 0 ? 1 : 0;
}

void barrierRelaxInitVars(BarrierWork *w, double *z)
{
    for (int32_t j = w->numXPen; j < w->numX; ++j) z[j] = 0.0;
}
