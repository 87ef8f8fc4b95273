// Second-derivative check: the Hessian of the Lagrangian (column by column)
// or one Hessian-vector product against differences of the Lagrangian
// gradient g + J^T lambda.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/output.h"
#include "core/util_misc.h"
#include "core/util_work.h"

#include "linalg/blas_kernels.h"
#include "solve/derivcheck.h"
#include "solve/derivcheck_internal.h"
#include "eval/eval.h"

using namespace vrndc;

namespace {

// Evaluates the Lagrangian gradient at x into g through the combined
// function and gradient wrapper. Work arrays belong to the caller.
struct LagrangianGradient {
    // In least-squares mode the work arrays take the residual sizes, because the wrapper then
    // fills c and jac with residual values instead of constraint ones; otherwise they take
    // num_cons and jac_nnz.
    LagrangianGradient(VR_context *vc, const double *lambda, void *userParams)
        : vc(vc),
          lambda(lambda),
          userParams(userParams),
          lsq(vc->is_lsq != 0 && vc->num_rsds > 0),
          c(vc, lsq ? vc->num_rsds : vc->num_cons),
          grad(vc, vc->num_vars),
          jac(vc, lsq ? vc->rsd_jac_nnz : vc->jac_nnz)
    {
    }
    // true on success.
    bool operator()(const double *x, double *g)
    {
        double f = 0.0;
        // A return of 0 counts as failure here, and g is then left untouched. The objective value
        // f is required by the call but not used.
        if (callbackForFCGA(vc, x, lambda, &f, c.data(), grad.data(), jac.data(), nullptr, nullptr, userParams) ==
            0)
            return false;
        std::memcpy(g, grad.data(), static_cast<size_t>(vc->num_vars) * sizeof(double));
        // Adds J^T lambda one Jacobian nonzero at a time: entry k sits in row jac_index_cons[k]
        // and column jac_index_vars[k]. Skipped for least squares, where jac holds residual
        // derivatives that these indices do not describe, and for null multipliers, which leave
        // the plain gradient.
        if (!lsq && lambda != nullptr)
            for (int64_t k = 0; k < vc->jac_nnz; ++k)
                g[vc->jac_index_vars[k]] += jac[k] * lambda[vc->jac_index_cons[k]];
        return true;
    }
    VR_context *vc;
    const double *lambda;
    void *userParams;
    // Must stay declared before c and jac: members are initialised in declaration order, and both
    // sizes read it.
    bool lsq;
    VrnWork<double> c;
    VrnWork<double> grad;
    VrnWork<double> jac;
};

void printHessianElement(VR_context *vc, int i, int j)
{
    vrn_printf(vc, "\nWARNING: The discrepancy for the Hessian element\n");
    vrn_printf(vc, "     corresponding to");
    if (const char *name = varName(vc, i))
        vrn_printf(vc, "     Var1 Index    %15s,", name);
    else
        vrn_printf(vc, "     Var1 Index    %8d,", i);
    if (const char *name = varName(vc, j))
        vrn_printf(vc, " Var2 Index  %15s,\n", name);
    else
        vrn_printf(vc, " Var2 Index  %8d,\n", j);
}

}  // namespace

// Returns 1 if an element was reported, else 0. For EVALHV, H holds n product elements and j is
// unused; for EVALH it holds the hess_nnz stored values. maxRelHess is only raised here, so the
// caller sets its start value and can accumulate over columns.
int computeAndCompareDer2(VR_context *vc, int j, int kind, const double *gA, const double *gB, const double *H,
                          double relTol, double delta, double *maxRelHess)
{
    const int32_t n = vc->num_vars;
    int found = 0;
    if (kind == EVALHV) {
        for (int32_t i = 0; i < n; ++i) {
            // delta carries the sign of the step from gA's point to gB's. With gradient 2x at x =
            // 1 and central step 0.1, gA = 2.2, gB = 1.8 and delta = -0.2 give 2.
            const double d = (gB[i] - gA[i]) / delta;
            const Judgement jd = judge(H[i], d, 0.0, relTol, 0);
            *maxRelHess = std::max(*maxRelHess, jd.rel);
            if (jd.exceeds == Exceeds::None) continue;
            found = 1;
            vrn_printf(vc, "\nWARNING: The discrepancy for the Hessian-vector product element\n");
            vrn_printf(vc, "     corresponding to");
            if (const char *name = varName(vc, i))
                vrn_printf(vc, " Variable Index  %15s,\n", name);
            else
                vrn_printf(vc, " Variable Index  %8d,\n", i);
            printJudgement(vc, jd, H[i], d, 0.0, relTol);
        }
        return found;
    }
    // Column j of the upper triangle: the stored entries (i, j) with i <= j
    // (the first index of a stored entry is never above the second).
    VrnWork<int32_t> marked(vc, n);
    for (int64_t k = 0; k < vc->hess_nnz; ++k) {
        if (vc->hess_index_vars2[k] != j) continue;
        const int i = vc->hess_index_vars1[k];
        // Marked before the comparison, so that a stored entry is left out of the pattern test
        // below whether it agrees or not.
        marked[i] = 1;
        const double d = (gB[i] - gA[i]) / delta;
        const Judgement jd = judge(H[k], d, 0.0, relTol, 0);
        *maxRelHess = std::max(*maxRelHess, jd.rel);
        if (jd.exceeds == Exceeds::None) continue;
        found = 1;
        printHessianElement(vc, i, j);
        printJudgement(vc, jd, H[k], d, 0.0, relTol);
    }
    PatternMisses misses{"second derivative", "Hessian"};
    // Rows past j are left out: by symmetry they belong to the columns of higher index. What
    // remains are positions the sparsity pattern omits, where the difference should show no
    // derivative.
    for (int i = 0; i <= j; ++i) {
        if (marked[i] != 0) continue;
        const double d = (gB[i] - gA[i]) / delta;
        if (!misses.found(vc, d, maxRelHess)) continue;
        found = 1;
        vrn_printf(vc, "         Hess[%d,%d] = %15.7e\n", i, j, d);
    }
    return found;
}

int checkDer2ByCallback(VR_context *vc, const double *x, const double *lambda, int type, double *maxRelHess,
                        void *userParams, double relTol)
{
    const int32_t n = vc->num_vars;
    const bool product = vc->hessopt_used == VR_HESSOPT_PRODUCT;
    *maxRelHess = 0.0;
    VrnWork<double> xw(vc, n), gA(vc, n), gB(vc, n), H(vc, product ? n : vc->hess_nnz), v(vc, product ? n : 0);
    std::memcpy(xw.data(), x, static_cast<size_t>(n) * sizeof(double));
    LagrangianGradient gradL(vc, lambda, userParams);

    // The analytic second derivatives first. The Hessian wrapper takes the
    // vector in the array that receives the product.
    if (product) {
        int32_t state = 0;
        for (int32_t i = 0; i < n; ++i) v[i] = genRanNum(&state);
        // v is kept apart from H because the call overwrites H with the product, while the
        // differences below still need the direction.
        std::memcpy(H.data(), v.data(), static_cast<size_t>(n) * sizeof(double));
    }
    if (callbackForH(vc, product ? EVALHV : EVALH, xw.data(), lambda, nullptr, nullptr, nullptr, nullptr,
                     product ? nullptr : H.data(), product ? H.data() : nullptr, userParams) == 0)
        return stopOnFailedEval(vc);

    const double base = type == kCentral ? kCentralStep : kForwardStep;
    if (product) {
        // The step grows with the size of the point: for x = (3, 4) the norm is 5, so t is 6 times
        // base.
        const double t = (1.0 + cdnrm2(vc, n, xw.data(), 1)) * base;
        VrnWork<double> xs(vc, n);
        // Both shifted points share the buffer xs, so each must be evaluated before the next is
        // built; the && chains below keep that order.
        auto shifted = [&](double s) {
            for (int32_t i = 0; i < n; ++i) xs[i] = xw[i] + s * v[i];
            return xs.data();
        };
        double delta = t;
        bool ok;
        if (type == kCentral) {
            ok = gradL(shifted(t), gA.data()) && gradL(shifted(-t), gB.data());
            // gA lies at +t and gB at -t, hence the negative divisor.
            delta = -2.0 * t;
        } else {
            ok = gradL(xw.data(), gA.data()) && gradL(shifted(t), gB.data());
        }
        if (!ok) return stopOnFailedEval(vc);
        return computeAndCompareDer2(vc, 0, EVALHV, gA.data(), gB.data(), H.data(), relTol, delta, maxRelHess);
    }

    // The forward difference needs the unperturbed gradient once for all columns; the central one
    // refills gA in each column.
    if (type != kCentral && !gradL(xw.data(), gA.data())) return stopOnFailedEval(vc);
    int found = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double xj = xw[j];
        // Relative step for large components, absolute otherwise: xj = -50 gives 50 times base, xj
        // = 0.5 or 0 gives base, so h never vanishes.
        const double h = std::fabs(xj) > 1.0 ? base * std::fabs(xj) : base;
        bool ok;
        double delta = h;
        xw[j] = xj + h;
        if (type == kCentral) {
            ok = gradL(xw.data(), gA.data());
            xw[j] = xj - h;
            ok = ok && gradL(xw.data(), gB.data());
            delta = -2.0 * h;
        } else {
            ok = gradL(xw.data(), gB.data());
        }
        // Restored from the saved value, not by subtracting h, so no rounding error is left and
        // the next column perturbs one variable only.
        xw[j] = xj;
        if (!ok) return stopOnFailedEval(vc);
        // Accumulated, so a discrepancy in one column does not stop the check of the others.
        found |= computeAndCompareDer2(vc, j, EVALH, gA.data(), gB.data(), H.data(), relTol, delta, maxRelHess);
    }
    return found;
}
