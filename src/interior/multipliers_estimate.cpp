// Least-squares multiplier estimate and the safeguards applied to it.
#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "interior/cone_multipliers.h"
#include "interior/multipliers_pairs.h"

using vrnmult::forEachPair;
using vrnmult::forEachPairRow;

namespace {

// Turns the solution of one augmented-system solve into multipliers the barrier iteration can
// divide by and compare with its slacks. vrnComputeLambdaBar wraps the augmented system as a
// solver callback and hands over to vrnComputeLambdaBarWith, which solves and then splits the
// result: lambdaEst only loses its negative pair values, while lambdaWork goes through the
// positive floor, the clamp of the first barrier iteration, the slack-tied limits and the bound
// raise, in that order. The safeguards work in place on the caller's vector and keep nothing
// between calls.
bool debugOn(const VR_context *vc) { return vc != nullptr && vc->opt.debug == VR_DEBUG_PROBLEM; }

// y = grad - J^T lambda over the whole primal vector.
void lagrangianGradient(const VrnAugLayout &lay, const double *grad, const double *lambda, double *y)
{
    std::copy(grad, grad + lay.dim(), y);
    // The Jacobian comes as triplets, so entries that share a position add up and their order does
    // not matter.
    for (int64_t e = 0; e < lay.nnz; ++e) y[lay.cols[e]] -= lay.values[e] * lambda[lay.rows[e]];
}

void clampAll(const VrnAugLayout &lay, double *lambda)
{
    for (int32_t i = 0; i < lay.numConsTotal(); ++i) lambda[i] = std::clamp(lambda[i], -1e20, 1e20);
}

// The routine's blocks: carved from the caller's workspace, or taken here
// and released on every way out.
struct Blocks {
    // r and v run over the primal vector (dim entries), w and zero over the constraint rows (m
    // entries).
    double *r = nullptr, *v = nullptr, *w = nullptr, *zero = nullptr;
    bool owned = false;
    // Runs also on the early return after a failed solve and when an allocation throws, so those
    // exits need no release of their own.
    ~Blocks()
    {
        if (owned)
            for (double **p : {&r, &v, &w, &zero}) vrn_free_double(p);
    }
};

}  // namespace

void vrnReplaceNegByZero(VR_context *vc, const VrnAugLayout &lay, double *lambda)
{
    forEachPairRow(lay, [&](int32_t i) {
        if (lambda[i] < 0.0) lambda[i] = 0.0;
    });
    coneMultipliersToBoundary(vc, lay.cones, lambda + vrnmult::firstConeRow(lay));
    if (debugOn(vc))
        forEachPairRow(lay, [&](int32_t i) {
            if (lambda[i] < 0.0) vrn_printf(vc, "ERROR: negative lambda_positive (replaceNegByZero)!\n");
        });
}

void vrnReplaceNegByPrimal(VR_context *vc, const VrnAugLayout &lay, const VrnMultState &st, double *lambda)
{
    // Only a direct-algorithm iterate whose current step is not direct ties the floor to the
    // slack; otherwise only values below 1e-15 are replaced.
    const bool tied = st.algorithm == VR_ALG_BAR_DIRECT && !st.stepIsDirect && !st.kktTangential;
    forEachPair(lay, st.primal, [&](int32_t i, double s) {
        // Slacks must be positive, as both the floor and the new value divide by s. With mu = 1e-4
        // and s = 1e-3 the tied floor is 1e-6, so a multiplier of 1e-8 jumps to mu / s = 0.1.
        const double floor = tied ? std::max(1e-15, 1e-5 * st.mu / s) : 1e-15;
        if (lambda[i] < floor) lambda[i] = st.mu / s;
        if (debugOn(vc) && !(lambda[i] > 0.0))
            vrn_printf(vc, "ERROR: non-positive lambda_positive[%d]=%e (replaceNegByPrimal)!\n", i, lambda[i]);
    });
    coneMultipliersFromPrimal(vc, lay.cones, st.primal + lay.numX + lay.numSlacks,
                              lambda + vrnmult::firstConeRow(lay), st.mu);
}

double vrnInitializeLambdaIneq(VR_context *vc, const VrnAugLayout &lay, const VrnMultState &st, double *lambda,
                               double floor)
{
    const double f = st.algorithm == VR_ALG_BAR_DIRECT ? floor : 1e-15;
    forEachPairRow(lay, [&](int32_t i) {
        lambda[i] = std::min(std::max(lambda[i], f), 1e10);
        if (debugOn(vc) && lambda[i] < 0.0) vrn_printf(vc, "ERROR: negative lambda_positive (replaceNegByPrimal)!\n");
    });
    return f;
}

void vrnSafeguardMultipliers(const VrnAugLayout &lay, const VrnMultState &st, double *lambda)
{
    clampAll(lay, lambda);
    if (st.algorithm != VR_ALG_BAR_DIRECT) return;
    forEachPair(lay, st.primal, [&](int32_t i, double s) {
        // The cap lies below the 1e20 of clampAll only for slacks above 1e-4: at s = 100 it is
        // 1e14. It never falls under 1.
        const double m = std::min(lambda[i], std::max(1.0, 1e16 / s));
        // The lower limit applies only where the slack exceeds the multiplier: s = 0.03 with a
        // multiplier of 0 gives 1e-14.
        lambda[i] = s > m ? std::max(m, std::max(1e-20, std::min(1.0, 3e-16 / s))) : m;
    });
}

void vrnResetBndMultipliers(const VrnAugLayout &lay, const VrnMultState &st, double *lambda, double *work)
{
    if (lay.numBound == 0) return;
    lagrangianGradient(lay, st.grad, lambda, work);
    const int32_t b0 = vrnmult::firstBoundRow(lay), t0 = lay.numX + lay.numSlacks + lay.numCone;
    for (int32_t k = 0; k < lay.numBound; ++k) {
        const int32_t i = b0 + k, j = st.boundVar[k];
        const double s = st.primal[t0 + k], l = lambda[i];
        // The x coefficient of the row: +1 for a lower, -1 for an upper bound.
        const double a = st.rowMap[i] == 1 ? -1.0 : 1.0;
        // c is the multiplier that would cancel the gradient of x entry j: for a lower bound with
        // l = 0.2 and a remaining gradient of 0.5 it is 0.7.
        const double c = l + a * work[j], p = st.mu / s;
        double cand;
        if (st.numIters == 0) {
            // Before the first iteration the limit is a million times looser than mu / s.
            cand = std::min(c, 1e6 * p);
        } else {
            if (!(c > l && c > 1e-15)) continue;
            cand = std::min(c, p);
        }
        if (cand > l) {
            // Keeps the gradient current, so a second bound row on the same variable sees what
            // this raise already cancelled.
            work[j] -= a * (cand - l);
            lambda[i] = cand;
        }
    }
}

namespace {

struct AugRowSolve {
    VR_context *vc;
    VrnAugSystem *aug;
    const VrnAugLayout *lay;
    static int solve(void *ctx, double *v, double *w, const double *rv, const double *rw, int32_t maxrefine)
    {
        // ctx points at a local of vrnComputeLambdaBar, so the callback is valid only during that
        // call.
        auto *a = static_cast<AugRowSolve *>(ctx);
        return vrnAugSolve(a->vc, a->aug, *a->lay, v, w, rv, rw, maxrefine);
    }
};

}  // namespace

int vrnComputeLambdaBar(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, const VrnMultState &st,
                        const double *lambdaCur, double *lambdaWork, double *lambdaEst, double *work)
{
    AugRowSolve a{vc, aug, &lay};
    VrnRowSolve solver;
    solver.solve = &AugRowSolve::solve;
    solver.ctx = &a;
    return vrnComputeLambdaBarWith(vc, solver, lay, st, lambdaCur, lambdaWork, lambdaEst, work);
}

int vrnComputeLambdaBarWith(VR_context *vc, const VrnRowSolve &solver, const VrnAugLayout &lay,
                            const VrnMultState &st, const double *lambdaCur, double *lambdaWork, double *lambdaEst,
                            double *work)
{
    // Returns success with lambdaWork and lambdaEst untouched; the caller keeps whatever they
    // held.
    if (st.firstUpdate && st.initptUsed == 1 && st.numBarIters == 1) return 0;
    const int32_t dim = lay.dim(), m = lay.numConsTotal();
    try {
        Blocks b;
        if (work != nullptr) {
            b.r = work;
            // The max with 1 matches the lengths of the owned blocks and is why even an empty
            // problem needs four entries.
            b.v = b.r + std::max(dim, 1);
            b.w = b.v + std::max(dim, 1);
            b.zero = b.w + std::max(m, 1);
        } else {
            b.owned = true;
            vrn_malloc_double(vc, &b.r, std::max(dim, 1));
            vrn_malloc_double(vc, &b.v, std::max(dim, 1));
            vrn_malloc_double(vc, &b.w, std::max(m, 1));
            vrn_malloc_double(vc, &b.zero, std::max(m, 1));
        }
        // Under conjugate gradients the solve yields a correction to lambdaCur: the right-hand
        // side is the gradient left over by lambdaCur, and lambdaCur is added back to w
        // afterwards.
        const bool cg = st.algorithm == VR_ALG_BAR_CG && m > 0;
        if (cg)
            lagrangianGradient(lay, st.grad, lambdaCur, b.r);
        else
            std::copy(st.grad, st.grad + dim, b.r);
        std::fill(b.zero, b.zero + m, 0.0);
        const int rc = solver.solve(solver.ctx, b.v, b.w, b.r, b.zero, 5);
        // A failed solve leaves before either output is written.
        if (rc != 0) return rc;
        for (int32_t i = 0; i < m; ++i) lambdaWork[i] = b.w[i] + (cg ? lambdaCur[i] : 0.0);

        // The estimate must be copied before the safeguards below alter lambdaWork.
        std::copy(lambdaWork, lambdaWork + m, lambdaEst);
        vrnReplaceNegByZero(vc, lay, lambdaEst);
        vrnReplaceNegByPrimal(vc, lay, st, lambdaWork);
        if (st.numBarIters == 0) vrnInitializeLambdaIneq(vc, lay, st, lambdaWork, st.initShift);
        vrnSafeguardMultipliers(lay, st, lambdaWork);
        // Comes last so that the gradient it cancels is that of the final multipliers; r is no
        // longer needed and serves as its workspace.
        vrnResetBndMultipliers(lay, st, lambdaWork, b.r);
    } catch (const VrnUnwind &u) {
        return u.code;
    }
    return 0;
}
