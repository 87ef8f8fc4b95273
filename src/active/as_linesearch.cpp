// Model line searches of the active-set method (see as_linesearch.h).
#include "active/as_linesearch.h"

#include <algorithm>
#include <cmath>

#include "active/active_work.h"
#include "active/as_eval.h"
#include "active/as_merit.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "core/util_misc.h"
#include "linalg/sparse_products.h"

namespace {

// Chooses step lengths, on the penalty model for the EQP segment and on merit values for the QP
// step. EQPlineSearch takes the model at the iterate and runs the projected search when the bounds
// cut the segment, the backtracking search otherwise. Both write the length and model value only
// on success and leave the linear model of their last trial in the merit record. slqpLSalpha
// evaluates nothing and keeps its history in the caller's variables. The searches treat a length
// below this limit as zero.
constexpr double kMinAlpha = 2e-16;

double dot(int32_t n, const double *a, const double *b)
{
    double s = 0;
    for (int32_t j = 0; j < n; ++j) s += a[j] * b[j];
    return s;
}

// The product lands in mdl.hv and replaces the previous one, so a caller must use it before asking
// for the next.
int hessTimes(VR_context *vc, const AsModel &mdl, const double *v)
{
    return slqpComputeHv(vc, VRN_STATE_EVAL_HV, mdl.n, mdl.nnzH, mdl.hValues, mdl.hIdx1, mdl.hStart, mdl.hIdx2, mdl.x,
                         mdl.lambda, v, mdl.hv) != 0
               ? 1
               : 0;
}

// Violation of the rows c_base + alpha A p.
double violationAt(const AsModel &mdl, const double *cBase, const double *Ap, double alpha)
{
    // Equality rows come first and count by absolute value; inequality rows count only when
    // negative. With one equality at -0.5 and inequalities at -0.2 and 0.3 the sum is 0.7.
    double v = 0;
    for (int32_t i = 0; i < mdl.nE + mdl.nI; ++i) {
        const double ci = cBase[i] + alpha * Ap[i];
        v += i < mdl.nE ? std::fabs(ci) : std::max(0.0, -ci);
    }
    return v;
}

}  // namespace

int slqpLSmodelBacktrack(VR_context *vc, const AsModel &mdl, double q0, double sigma, double alpha0, const double *p,
                         const double *u, double *alpha, double *q)
{
    // Along u + t p the smooth part of the model is a t^2 + b t + qc. Two Hessian products at most
    // therefore serve all trials, and each trial only has to sum the row violations again.
    const int32_t n = mdl.n, m = mdl.m;
    const double gp = dot(n, mdl.g, p);
    double qc = 0, b = gp, gu = 0;
    double *cBase = mdl.wM1, *Ap = mdl.wM2;
    if (u == nullptr) {
        std::copy(mdl.c, mdl.c + m, cBase);
    } else {
        // H u must go into both qc and b before the product with p overwrites mdl.hv. Taking b
        // from p.Hu relies on H being symmetric.
        if (hessTimes(vc, mdl, u) != 0) return 1;
        gu = dot(n, mdl.g, u);
        qc = 0.5 * dot(n, u, mdl.hv) + gu;
        b = dot(n, p, mdl.hv) + gp;
        if (m > 0) multiplyAv(vc, 1, n, m, mdl.nnzA, mdl.aValues, mdl.aRows, mdl.aCols, u, cBase);
        for (int32_t i = 0; i < m; ++i) cBase[i] += mdl.c[i];
    }
    if (hessTimes(vc, mdl, p) != 0) return 1;
    const double a = 0.5 * dot(n, p, mdl.hv);
    if (m > 0) multiplyAv(vc, 1, n, m, mdl.nnzA, mdl.aValues, mdl.aRows, mdl.aCols, p, Ap);

    double t = alpha0, qt = q0;
    auto &aw = asWork(vc);
    for (bool first = true;; first = false) {
        const double v = violationAt(mdl, cBase, Ap, t);
        qt = (a * t + b) * t + qc + mdl.nu * v;
        const double gs = gu + t * gp;  // g.s, s = u + t p
        aw.merit.modelLin = gs + mdl.nu * v;
        if (first && u != nullptr) aw.merit.searchFirstLin = aw.merit.modelLin;
        // With sigma = 0 this asks only that the model does not rise above q0. From a length of 1
        // at most 53 halvings are made, since 2^-53 falls below the limit. A NaN model value fails
        // the comparison and so ends as a zero step.
        if (qt <= q0 - sigma * std::max(0.0, -gs) || t < kMinAlpha) break;
        t *= 0.5;
    }
    if (t < kMinAlpha) {
        t = 0;
        qt = q0;
    }
    *alpha = t;
    *q = qt;
    return 0;
}

int slqpLSmodelProjected(VR_context *vc, const AsModel &mdl, double q0, double sigma, double alpha0, const double *p,
                         const double *u, const double *x, const double *lo, const double *up, double *alpha, double *q)
{
    const int32_t n = mdl.n;
    double *s = mdl.wN;
    int trials = 0;
    bool extrapolate = false;
    double t = alpha0, qt = q0, vt = 0, threshold = q0;
    double bestAlpha = 0, bestQ = 0, bestV = 0;
    auto &aw = asWork(vc);
    for (;;) {
        // The increment t p is clamped to the room left at x + u. With x = 0, u = 0.5, p = 2, an
        // upper bound of 1 and t = 1, the increment is cut from 2 to 0.5 and s becomes 1.
        for (int32_t j = 0; j < n; ++j)
            s[j] = u[j] + std::max(lo[j] - x[j] - u[j], std::min(t * p[j], up[j] - x[j] - u[j]));
        double lin = 0;
        if (quadl1(vc, mdl, s, &lin, &qt, &vt, nullptr) != 0) return 1;
        aw.merit.modelLin = lin;
        ++trials;
        // Recomputed for each trial because clamping makes s a nonlinear function of t.
        threshold = q0 - sigma * std::max(0.0, -dot(n, mdl.g, s));
        if (trials == 1) {
            aw.merit.searchFirstLin = lin;
            // Only the first trial can switch to lengthening; after that the search never halves.
            if (qt < threshold && aw.merit.eqpBoundFraction < 1) {
                extrapolate = true;
                bestAlpha = t;
                bestQ = qt;
                bestV = vt;
            }
        }
        if (!extrapolate) {
            if (qt > threshold && t >= kMinAlpha) {
                t *= 0.5;
                continue;
            }
            break;
        }
        // The first trial passes the comparison with itself, so doubling starts at once. From 0.3
        // the lengths are 0.3, 0.6 and 1; the trial at 1 ends the loop without being recorded as
        // best.
        if (bestQ >= qt && t < 1 && vt <= std::max(1e-8, bestV) && trials < 30) {
            bestAlpha = t;
            bestQ = qt;
            bestV = vt;
            t = std::max(1e-8, std::min(1.0, 2 * t));
            continue;
        }
        break;
    }
    if (t < kMinAlpha) {
        t = 0;
        qt = q0;
    }
    // The last trial is kept unless its model value or its violation is worse than the best
    // recorded one; otherwise the search steps back to that one.
    if (extrapolate && (qt > bestQ || vt > std::max(1e-8, bestV))) {
        t = bestAlpha;
        qt = bestQ;
    }
    *alpha = t;
    *q = qt;
    return 0;
}

int EQPlineSearch(VR_context *vc, double *alpha)
{
    ActiveWork *w = activeWork(vc);
    const AsModel mdl = slqpModelAtIterate(vc);
    w->iter.cauchyFactor = 0;
    const bool timed = vc->opt.debug == VR_DEBUG_PROBLEM && vc->timers != nullptr;
    if (timed) startTimer(vc->timers, kTimerModelSearch);
    // The Cauchy step must have set this value. It is also what eqpModel receives if the search
    // fails, because qD is then left unchanged.
    const double qC = w->merit.modelQuad;
    double qD = qC;
    int rc;
    if (w->merit.eqpBoundFraction < 1)
        rc = slqpLSmodelProjected(vc, mdl, qC, 0.0, w->merit.eqpFraction, w->dSeg, w->dCauchy, vc->act_state_vec,
                                  vc->pre_var_lobnds, vc->pre_var_upbnds, alpha, &qD);
    else
        rc = slqpLSmodelBacktrack(vc, mdl, qC, 0.0, w->merit.eqpFraction, w->dSeg, w->dCauchy, alpha, &qD);
    w->merit.eqpModel = qD;
    if (timed) stopTimer(vc->timers, kTimerModelSearch);
    if (vc->opt.debug == VR_DEBUG_PROBLEM && qD > qC)
        vrn_printf(vc, "Bad EQP line search. qCauchy=%g, qd=%g\n", qC, qD);
    return rc;
}

void slqpLSalpha(VR_context *, int lineSearch, int mode, double *phiPrev, double *alphaOld, double *alphaPrev,
                 double Delta, double normD, double dphi0, double phi0, double phiAlpha, int *count, double *ratio,
                 double *alpha)
{
    *count += 1;
    *alphaOld = *alpha;
    // No earlier trial exists on the first call, so interpolation has to wait. With Delta = 1 and
    // normD = 4 in mode 1 the ratio is 0.25; with Delta = 10 it is capped at 0.5.
    if (*count == 1) {
        *ratio = mode == 1 && normD > 0 ? std::min(0.5, Delta / normD) : 0.5;
        *alpha = *ratio * *alphaOld;
    } else {
        *alpha = 0.5 * *alphaOld;
        // Here phiAlpha belongs to alphaOld and phiPrev to alphaPrev. The assignments below shift
        // this history in that order, before alphaOld takes the new length.
        if (lineSearch == VR_LINESEARCH_INTERPOLATE)
            *alpha = cubicInterpAlpha(dphi0, phi0, phiAlpha, *alphaOld, *phiPrev, *alphaPrev);
    }
    *alphaPrev = *alphaOld;
    *phiPrev = phiAlpha;
    *alphaOld = *alpha;
}
