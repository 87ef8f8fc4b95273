/*
 * Counts taken from the barrier work decide whether the later cut derivations may run: a single
 * nonzero cone, conic, relaxation, penalty or extra-row count answers 0.
 */
#include "interior/barrier_cut_scope.h"

#include "core/context.h"
#include "interior/barrier_work.h"

int barrierCutsApply(const VR_context *vc)
{
    if (vc->barrier_work == nullptr) return 0;
    const BarrierWork *w = static_cast<const BarrierWork *>(vc->barrier_work);
    const bool cones = w->numCones > 0 || w->numConicQuad > 0 || w->numConicAux > 0;
    return cones || w->numRelax > 0 || w->numPenRows > 0 || w->numExtraRows > 0 ? 0 : 1;
}
