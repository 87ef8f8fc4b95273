// One quasi-Newton update per accepted iterate of the barrier method, and
// the saved derivatives that form the old half of the next correction pair.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "eval/measures.h"
#include "interior/barrier_work.h"
#include "interior/quasi_newton.h"
#include "linalg/quasi_newton_dense.h"
#include "interior/restart.h"
#include "linalg/blas_kernels.h"
#include "vorano.h"

namespace {

// The objective gradient as the Lagrangian of the barrier Hessian weighs it:
// by hess_d1 under the penalty scheme, not at all while the objective is
// switched off for relaxation.
double objectiveWeight(const VR_context *vc, const BarrierWork *w)
{
    if (!w->penActive) return 1.0;
    return vc->bar_relax_active ? 0.0 : w->objWeight;
}

// g = weight * objGrad + J^T lambda over the solver problem.
void lagrangianGradient(VR_context *vc, int32_t n, const double *objGrad, double weight, const double *jac, double *g)
{
    for (int32_t j = 0; j < n; ++j) g[j] = weight * objGrad[j];
    (void)getDualFeas(vc, n, vc->pre_num_cons, vc->pre_jac_nnz, vc->pre_jac_index_cons, vc->pre_jac_index_vars, jac,
                      g, vc->pre_lambda, nullptr, g);
}

// Whether this update starts the matrix afresh: the first iteration of the
// solve, or the first iterate of a barrier phase. A phase begins with a run
// of its own (a new work and so a new part), so the part's own count tells
// the phase's first iterate.
bool startsAfresh(const VR_context *vc, const BarrierQuasiNewton *qn)
{
    if (vc->num_iters == 0) return true;
    const bool phase = vc->bar_phase == BAR_PHASE_MAIN || vc->bar_phase == BAR_PHASE_RESTORATION;
    return phase && qn->formCalls == 0;
}

}  // namespace

void barrierQuasiNewtonSave(VR_context *vc, BarrierWork *w)
{
    BarrierQuasiNewton *qn = w->quasiNewton;
    if (qn == nullptr) return;
    std::copy_n(vc->pre_x, qn->n, qn->xPrev);
    std::copy_n(vc->pre_objgrad, qn->n, qn->objGradPrev);
    if (qn->jacNnz > 0) std::copy_n(vc->pre_jac_values, qn->jacNnz, qn->jacPrev);
}

void formQN(VR_context *vc, BarrierWork *w)
{
    BarrierQuasiNewton *qn = w->quasiNewton;
    if (qn == nullptr) return;
    const int32_t n = qn->n;
    const bool dense = qn->kind == VR_HESSOPT_BFGS || qn->kind == VR_HESSOPT_SR1;
    // Variables that occur only linearly take no part in the matrix.
    const int32_t *flags = vc->pre_var_work;
    if (startsAfresh(vc, qn)) {
        qn->updates = 0;
        if (dense) qnDenseReset(n, vc->pre_hess_values, flags);
        if (qn->kind == VR_HESSOPT_LBFGS) qnLbfgsReset(&qn->lbfgs);
    } else {
        // The pair: the move since the saved point and the change of the
        // Lagrangian gradient over it, both gradients with the current
        // multipliers so that only the curvature along s remains in y.
        const double wt = objectiveWeight(vc, w);
        lagrangianGradient(vc, n, vc->pre_objgrad, wt, vc->pre_jac_values, qn->gradNew);
        lagrangianGradient(vc, n, qn->objGradPrev, wt, qn->jacPrev, qn->gradOld);
        for (int32_t j = 0; j < n; ++j) {
            const bool off = flags != nullptr && flags[j] != 0;
            qn->step[j] = off ? 0.0 : vc->pre_x[j] - qn->xPrev[j];
            qn->y[j] = off ? 0.0 : qn->gradNew[j] - qn->gradOld[j];
        }
        // A zero move (the point was not changed since the save) says
        // nothing about the curvature.
        const bool moved = n > 0 && cdnrm2(vc, n, qn->step, 1) > 0.0;
        int outcome = QN_DENSE_SKIPPED;
        switch (qn->kind) {
        case VR_HESSOPT_BFGS:
            if (moved)
                outcome = qnDenseBfgs(vc, n, vc->pre_hess_values, qn->step, qn->y, qn->updates == 0,
                                      vc->opt.bfgs_scaling, flags, qn->bs);
            break;
        case VR_HESSOPT_SR1:
            if (moved) outcome = qnDenseSr1(vc, n, vc->pre_hess_values, qn->step, qn->y, flags, qn->bs, qn->r);
            break;
        case VR_HESSOPT_LBFGS:
            if (moved && qnLbfgsUpdate(vc, &qn->lbfgs, qn->step, qn->y, vc->num_iters, vc->opt.bfgs_scaling, flags) ==
                             QN_LBFGS_ADDED)
                outcome = QN_DENSE_UPDATED;
            break;
        default:
            if (vc->opt.debug == VR_DEBUG_PROBLEM) vrn_printf(vc, "ERROR: undefined Quasi-Newton method!\n");
            break;
        }
        if (outcome == QN_DENSE_UPDATED) qn->updates += 1;
    }
    qn->formCalls += 1;
    barrierQuasiNewtonSave(vc, w);
}
