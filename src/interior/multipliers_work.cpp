// The multiplier routines on the interior-point work: the views they read,
// taken from the work object and the instance.
#include "core/context.h"
#include "core/util_work.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/dense_qr_route.h"
#include "interior/cone_quad.h"
#include "interior/stoptest.h"
#include "interior/multipliers.h"

// Connects the multiplier routines to the interior-point work object. Each wrapper builds a fresh
// layout and, where needed, a fresh state view from the work and the instance, then calls the
// routine of the same purpose. The views hold pointers into the work's arrays, so they are cheap
// to rebuild and reflect the current iterate. Wrappers that take z replace only the primal
// pointer, which lets a caller test another point under the same loop words.
VrnAugLayout barrierAugLayout(const VR_context *vc, const BarrierWork *w)
{
    VrnAugLayout lay;
    lay.numX = w->numX;
    lay.numEq = w->numEq;
    lay.numSlacks = w->numSlacks;
    lay.numCone = w->numConeVars;
    lay.numConicAux = w->numConicAux;
    lay.numFixed = w->numExtraRows;
    lay.numBound = w->numExtraVars;
    // Honoured bounds take no regularisation: the leading bound rows whose
    // variable is honoured.
    const int32_t own = w->numExtraVars - w->numPenRows - 2 * w->numRelax - w->numConicQuad;
    int32_t k = 0;
    if (vc->pre_var_honorbnds != nullptr)
        while (k < own && vc->pre_var_honorbnds[w->boundVar[k]] == 1) ++k;
    // The bound rows of active penalty variables follow them; they take
    // none either, which the leading count can say when every own bound
    // row is honoured.
    if (k == own && w->penActive) k += w->numPenRows;
    lay.numBoundNoDelta = k;
    lay.nnz = w->nnz;
    lay.rows = w->jacRow;
    lay.cols = w->jacCol;
    lay.values = w->jacValues;
    // A null pointer tells the cone helpers and the layout's readers that there are no cones.
    lay.cones = w->numCones > 0 ? w->cones : nullptr;
    lay.agtag = w->agtag;
    return lay;
}

VrnMultState barrierMultState(const VR_context *vc, const BarrierWork *w)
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
    st.stepIsDirect = w->stepKind == BAR_STEPKIND_DIRECT;
    st.kktTangential = w->kktTangential != 0;
    st.firstUpdate = w->firstUpdate != 0;
    st.initptUsed = vc->bar_initpt_used;
    st.initShift = vc->bar_init_shift;
    return st;
}

int computeLambdaBar(VR_context *vc, BarrierWork *w)
{
    // The dense QR and low-memory routes solve without vc->aug_system, so its absence matters only
    // for the others. With no constraints there is nothing to estimate, and that counts as
    // success.
    if (vc->aug_system == nullptr && vc->linsolver_used != VR_LINSOLVER_DENSEQR && !w->lowMem)
        return w->numConsTotal == 0 ? 0 : VRN_LS_NO_FACTOR;
    double *work = barrierScratch(vc, w->maps.estimateWork, barrierEstimateWorkLength(w));
    // VrnRowSolve takes a plain function pointer, so the objects the solve needs travel through
    // this local context, which must outlive the call below.
    struct Ctx {
        VR_context *vc;
        BarrierWork *w;
        static int solve(void *p, double *v, double *u, const double *rv, const double *ru, int32_t maxrefine)
        {
            auto *c = static_cast<Ctx *>(p);
            return barrierRowSolve(c->vc, c->w, v, u, rv, ru, maxrefine);
        }
    } ctx{vc, w};
    VrnRowSolve solver;
    solver.solve = &Ctx::solve;
    solver.ctx = &ctx;
    const int rc = vrnComputeLambdaBarWith(vc, solver, barrierAugLayout(vc, w), barrierMultState(vc, w), w->lambda,
                                           w->lambdaWork, w->lambdaEst, work);
    // Only negative codes end the run; VrnUnwind codes and solver failures arrive here the same
    // way, as the return value. Other codes are left for the caller to act on.
    if (rc < 0) {
        vc->s.return_code = rc;
        vc->s.eval_state = VRN_STATE_DONE;
    }
    return rc;
}

void replaceNegByZero(VR_context *vc, BarrierWork *w, double *lambda)
{
    vrnReplaceNegByZero(vc, barrierAugLayout(vc, w), lambda);
}

void replaceNegByPrimal(VR_context *vc, BarrierWork *w, const double *z, double *lambda)
{
    VrnMultState st = barrierMultState(vc, w);
    // The floor and mu / s are taken from the slacks in z, while mu and the step kind still come
    // from the work.
    st.primal = z;
    vrnReplaceNegByPrimal(vc, barrierAugLayout(vc, w), st, lambda);
}

double initializeLambdaIneq(VR_context *vc, BarrierWork *w, double *lambda, double floor)
{
    // Reads no slack, so it needs no z.
    return vrnInitializeLambdaIneq(vc, barrierAugLayout(vc, w), barrierMultState(vc, w), lambda, floor);
}

void safeguardMultipliers(VR_context *vc, BarrierWork *w, const double *z, double *lambda)
{
    VrnMultState st = barrierMultState(vc, w);
    st.primal = z;
    vrnSafeguardMultipliers(barrierAugLayout(vc, w), st, lambda);
}

void resetBndMultipliers(VR_context *vc, BarrierWork *w, double *lambda)
{
    double *work = barrierScratch(vc, w->maps.resetWork, w->dim);
    // Takes no z: the gradient and the primal vector must belong to the same point, and w->grad
    // goes with w->z.
    vrnResetBndMultipliers(barrierAugLayout(vc, w), barrierMultState(vc, w), lambda, work);
}

void barLambdaPrimalToLS(VR_context *vc, BarrierWork *w, const double *z, const double *lsLambda, double *out)
{
    VrnMultState st = barrierMultState(vc, w);
    // The slacks of z give the primal values mu / s from which the blend starts.
    st.primal = z;
    vrnBarLambdaPrimalToLS(vc, barrierAugLayout(vc, w), st, lsLambda, out);
}

double barLambdaMaxViol(const VR_context *vc, const BarrierWork *w, const double *lambda)
{
    return vrnBarLambdaMaxViol(barrierAugLayout(vc, w), lambda);
}

double getMaxLambdaVal(const VR_context *vc, const BarrierWork *w, const double *lambda)
{
    return vrnGetMaxLambdaVal(barrierAugLayout(vc, w), lambda);
}

double getMinIneqLambdaVal(const VR_context *vc, const BarrierWork *w, const double *lambda)
{
    return vrnGetMinIneqLambdaVal(barrierAugLayout(vc, w), lambda);
}

void barrierLambdaTransformToPre(VR_context *vc, const BarrierWork *w, const double *lambda, double *out)
{
    VrnPreView pre;
    pre.numVars = vc->pre_num_vars;
    pre.numCons = vc->pre_num_cons;
    pre.colMap = w->colMap;
    pre.varLo = w->varLo;
    pre.varUp = w->varUp;
    pre.varBndType = vc->pre_var_bnd_type;
    pre.bndrange = vc->opt.bndrange;
    // Holds the signed multipliers of the general rows while they are permuted into the solver's
    // constraint order.
    double *rows = barrierScratch(vc, w->maps.rows, w->numRows);
    vrnBarrierLambdaTransformToPre(barrierAugLayout(vc, w), barrierMultState(vc, w), pre, lambda, out, rows);
    // Must follow the transform, which writes every entry of out and would overwrite anything
    // stored earlier.
    conicQuadLambdaToPre(w, lambda, out);
}

void barrierLambdaScaleWeak(VR_context *vc, BarrierWork *w, const double *z, const double *second, double *lambda,
                            double mu)
{
    VrnMultState st = barrierMultState(vc, w);
    st.primal = z;
    // The caller's mu, not the one in the work, sets the factor mu^0.4.
    st.mu = mu;
    vrnBarrierLambdaScaleWeak(barrierAugLayout(vc, w), st, second, lambda);
}
