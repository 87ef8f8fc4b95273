// The barrier problem seen through the augmented system's layout (its block
// sizes and the barrier Jacobian at the current point) and through the
// multiplier routines' view of the iterate.
#pragma once

#include "core/context.h"
#include "interior/augsys.h"
#include "interior/barrier_work.h"
#include "interior/multipliers.h"

inline VrnAugLayout barrierAugLayout(const BarrierWork *w)
{
    VrnAugLayout lay;
    lay.numX = w->numX;
    lay.numEq = w->numEq;
    lay.numSlacks = w->numSlacks;
    lay.numCone = w->numConeVars;
    lay.numConicAux = w->numConicAux;
    lay.numFixed = w->numExtraRows;
    lay.numBound = w->numExtraVars;
    lay.nnz = w->nnz;
    lay.rows = w->jacRow;
    lay.cols = w->jacCol;
    lay.values = w->jacValues;
    return lay;
}

inline VrnMultState barrierMultState(const VR_context *vc, const BarrierWork *w)
{
    VrnMultState st;
    st.primal = w->z;
    st.grad = w->grad;
    st.rowMap = w->rowSide;
    st.boundVar = w->boundVar;
    st.mu = w->mu;
    st.algorithm = vc->algorithm_used;
    st.numBarIters = vc->num_bar_iters;
    st.numIters = vc->num_iters;
    st.stepIsDirect = w->directOk != 0;
    st.kktTangential = w->kktTangentialUsed != 0;
    st.firstUpdate = w->firstUpdate != 0;
    st.initptUsed = vc->bar_initpt_used;
    st.initShift = vc->bar_init_shift;
    return st;
}
