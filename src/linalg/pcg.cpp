/*
 * Runs conjugate gradients on the null space of A inside a trust region, reaching the problem only
 * through the callbacks in PcgOps. projectedCG projects each residual with pcgProject, which
 * checks the result and refines it while the check fails, then steps along a direction built from
 * the projected residuals. A step that would leave the region is cut at its edge by pcgToBoundary.
 * The routines share the arrays of PcgWork, so their order matters: the check leaves A g in wk.ag
 * for the refinement, which in turn overwrites wk.d, wk.t and wk.dv. Doubts about accuracy collect
 * in PcgOutcome while the run goes on.
 */
#include "linalg/pcg.h"

#include <algorithm>
#include <cmath>

#include "linalg/barrier_vec.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kProjCheckRefine = 100.0 * kEps;  // 2.2e-14: refine above
constexpr double kProjCheckDone = kEps;            // refinement may stop at or below
constexpr double kProjPoor = 1e-4;                 // still above after refining: inaccurate
constexpr int kRefinePasses = 7;
constexpr double kHugeRg = 1e20;
constexpr double kUnusableRg = 1e100;
constexpr double kNegligibleResidual = 1e-10;

void fill(double *v, int32_t n, double a) { std::fill(v, v + std::max(n, 0), a); }

// The projection check: the row of A g largest relative to the row's
// squared norm, relative to ||g||. A row with a (nearly) zero norm cannot be
// checked and counts as far off.
double projectionCheck(const PcgOps &ops, const PcgSettings &s, PcgWork &wk, const double *g)
{
    const double ng = barrierNorm2(g, s.n);
    if (ng == 0.0) {
        fill(wk.ag, s.m, 0.0);
        return 0.0;
    }
    // wk.ag must still hold A g on return, because the refinement in pcgProject negates it to form
    // its next right-hand side.
    ops.mulA(ops.ctx, g, wk.ag);
    double e = 0.0;
    for (int32_t i = 0; i < s.m; ++i) {
        const double wi = s.rowNorms2 != nullptr ? s.rowNorms2[i] : 1.0;
        const double ratio = wi <= 1e-15 ? 1e16 : wk.ag[i] / wi;
        if (std::fabs(ratio) > std::fabs(e)) e = ratio;
    }
    return e / ng;
}

}  // namespace

int32_t pcgIterationLimit(bool directAlgorithm, bool convex, int32_t cgMaxit, int32_t n, int32_t m)
{
    // With n = 10, m = 4 and cgMaxit = 5, d is 6 and the direct limit is min(6, 4) = 4. The run
    // stops once iter exceeds the limit, so the 1 subtracted here makes cgMaxit the largest number
    // of steps.
    const int32_t d = n - m;
    if (cgMaxit < 1) {
        if (directAlgorithm) return std::min(d, convex ? 10 : 100);
        return 2 * d;
    }
    return directAlgorithm ? std::min(d, cgMaxit - 1) : std::min(2 * d, cgMaxit - 1);
}

void pcgProject(const PcgOps &ops, const PcgSettings &s, PcgWork &wk, const double *r, double *g, double *v,
                PcgOutcome &out)
{
    const int32_t n = s.n, m = s.m;
    if (ops.precond != nullptr) {
        ops.precond(ops.ctx, r, g, v);
        return;
    }
    if (m == 0) {
        std::copy(r, r + n, g);
        return;
    }
    if (ops.augSolve(ops.ctx, r, wk.zero, g, v) != 0) {
        // No usable factor: the residual unprojected, and a new factor asked for.
        std::copy(r, r + n, g);
        fill(v, m, 0.0);
        out.projInaccurate = 1;
        if (s.pivotAdjustable) out.needRefactor = 1;
        return;
    }
    double e = projectionCheck(ops, s, wk, g);
    double rho = barrierDot(r, g, n);
    // An exact projection gives r^T g = ||g||^2, so a negative product betrays an inaccurate g
    // even when A g looks small.
    if (std::fabs(e) <= kProjCheckRefine && rho >= 0.0) return;
    for (int pass = 0; pass < kRefinePasses; ++pass) {
        // Residual of the first block, r - g - A^T v, and of the rows, -A g.
        ops.mulAT(ops.ctx, v, wk.d);
        for (int32_t j = 0; j < n; ++j) wk.d[j] = r[j] - g[j] - wk.d[j];
        for (int32_t i = 0; i < m; ++i) wk.ag[i] = -wk.ag[i];
        // The correction goes to wk.t and wk.dv, so a failed solve leaves g and v as they were and
        // e still describes them.
        if (ops.augSolve(ops.ctx, wk.d, wk.ag, wk.t, wk.dv) != 0) break;
        for (int32_t j = 0; j < n; ++j) g[j] += wk.t[j];
        for (int32_t i = 0; i < m; ++i) v[i] += wk.dv[i];
        e = projectionCheck(ops, s, wk, g);
        rho = barrierDot(r, g, n);
        // Stricter than the entry test: once begun, refinement aims for 2.2e-16 rather than
        // 2.2e-14.
        if (std::fabs(e) <= kProjCheckDone && rho >= 0.0) break;
    }
    if (std::fabs(e) > kProjPoor) {
        out.projInaccurate = 1;
        if (s.pivotAdjustable) out.needRefactor = 1;
    }
}

bool pcgToBoundary(double *x, const double *p, int32_t n, double delta2)
{
    const double pp = barrierDot(p, p, n), xx = barrierDot(x, x, n), xp = barrierDot(x, p, n);
    // Quarter discriminant of ||x + tau p||^2 = delta2. For x = (3, 0), p = (0, 2), delta2 = 25: q
    // = 16 * 4 + 0 = 64, tau = 8 / 4 = 2, and x becomes (3, 4).
    double q = (delta2 - xx) * pp + xp * xp;
    const bool negative = q < 0.0;
    if (negative) q = 0.0;
    const double tau = pp > 0.0 ? (std::sqrt(q) - xp) / pp : 0.0;
    for (int32_t j = 0; j < n; ++j) x[j] += tau * p[j];
    return negative;
}

namespace {

// The boundary move of a run, with the trace of a negative discriminant.
void toBoundary(const PcgOps &ops, double *x, const double *p, int32_t n, double delta2)
{
    if (pcgToBoundary(x, p, n, delta2) && ops.debugLine != nullptr)
        ops.debugLine(ops.ctx, "ERROR: negative square root!\n");
}

}  // namespace

int projectedCG(const PcgOps &ops, const PcgSettings &s, PcgWork &wk, const double *c, const double *atLambda,
                double delta2, double *x, double *v, PcgOutcome &out)
{
    const int32_t n = s.n, m = s.m;
    out = PcgOutcome{};
    fill(x, n, 0.0);
    fill(wk.x1, n, 0.0);
    fill(v, m, 0.0);
    fill(wk.zero, m, 0.0);
    const bool preconditioned = ops.precond != nullptr;
    if (preconditioned) atLambda = nullptr;
    for (int32_t j = 0; j < n; ++j) wk.r[j] = -c[j] + (atLambda != nullptr ? atLambda[j] : 0.0);
    pcgProject(ops, s, wk, wk.r, wk.g, v, out);
    std::copy(wk.g, wk.g + n, wk.p);
    double rg = barrierDot(wk.r, wk.g, n);
    out.rg = out.rgPrev = rg;
    double rgPrev = rg;
    if (rg < 0.0) {
        out.projInaccurate = 1;
        // A tiny negative value such as -1e-9 marks the projection inaccurate but does not ask for
        // a new factor.
        if (rg < -1e-8 && s.pivotAdjustable) out.needRefactor = 1;
        out.status = PCG_ZERO;
        return PCG_OK;
    }
    if (rg >= kHugeRg) out.projInaccurate = 1;
    if (rg >= kUnusableRg) {
        out.needRefactor = 1;
        out.status = PCG_ZERO;
        return PCG_OK;
    }
    if (std::sqrt(rg) < kNegligibleResidual) {
        out.status = PCG_ZERO;
        return PCG_OK;
    }
    out.stopTol = s.initialMode ? std::max(1e-10, 1e-6 * std::sqrt(rg)) : s.stoptol * std::sqrt(rg);

    int result = PCG_OK;
    for (;;) {
        out.iter += 1;
        if (ops.hv(ops.ctx, wk.p, wk.hp) != 0) {
            result = PCG_HV_FAILED;
            break;
        }
        const double kappa = barrierDot(wk.p, wk.hp, n);
        // Written as a negation so that a NaN curvature also ends the run here.
        if (!(kappa > 0.0)) {
            if (!s.initialMode) toBoundary(ops, x, wk.p, n, delta2);
            out.status = PCG_NEG_CURVATURE;
            break;
        }
        const double alpha = rg / kappa;
        // The trial point stays in wk.t so that x is still the last interior iterate if the step
        // must be cut. It has to be copied to x before the next projection, which may reuse wk.t.
        for (int32_t j = 0; j < n; ++j) wk.t[j] = x[j] + alpha * wk.p[j];
        if (barrierDot(wk.t, wk.t, n) >= delta2) {
            toBoundary(ops, x, wk.p, n, delta2);
            out.status = PCG_BOUNDARY;
            break;
        }
        std::copy(wk.t, wk.t + n, x);
        if (out.iter == 1) std::copy(x, x + n, wk.x1);
        if (s.singleStep) {
            out.status = PCG_SINGLE_STEP;
            break;
        }
        for (int32_t j = 0; j < n; ++j) wk.r[j] -= alpha * wk.hp[j];
        pcgProject(ops, s, wk, wk.r, wk.g, v, out);
        // Carrying on from the projected residual keeps parts in the range of A^T from building
        // up, and makes rho below equal ||g||^2.
        if (!s.initialMode && !preconditioned) std::copy(wk.g, wk.g + n, wk.r);
        double rho = barrierDot(wk.r, wk.g, n);
        if (rho < 0.0) {
            out.projInaccurate = 1;
            rho = 0.0;
        }
        if (rho >= kHugeRg) {
            out.projInaccurate = 1;
            std::copy(wk.x1, wk.x1 + n, x);
            out.status = PCG_DIVERGED;
            break;
        }
        rg = rho;
        if (std::sqrt(rho) <= out.stopTol) {
            out.status = PCG_CONVERGED;
            break;
        }
        if (out.iter > s.limit) {
            out.status = PCG_ITER_LIMIT;
            // In exact arithmetic CG ends within n - m steps, the null space dimension for full
            // row rank, so needing more points to projection error.
            if (out.iter > n - m) out.projInaccurate = 1;
            break;
        }
        if (ops.timeUp != nullptr && ops.timeUp(ops.ctx)) {
            out.status = PCG_TIME_LIMIT;
            result = PCG_TIME_UP;
            break;
        }
        // rgPrev holds the previous rho, not rg, which may have been replaced by g^T p below.
        const double beta = rho / rgPrev;
        rgPrev = rho;
        for (int32_t j = 0; j < n; ++j) wk.p[j] = wk.g[j] + beta * wk.p[j];
        // Equals rho in exact arithmetic, where the new g is orthogonal to the old p; after
        // rounding, g^T p is the numerator that minimises along p.
        if (!preconditioned) rg = barrierDot(wk.g, wk.p, n);
    }
    // Covers a first step that ended at the boundary or on negative curvature, where the copy
    // inside the loop was not reached.
    if (out.iter == 1) std::copy(x, x + n, wk.x1);
    out.rg = rg;
    out.rgPrev = rgPrev;
    return result;
}
