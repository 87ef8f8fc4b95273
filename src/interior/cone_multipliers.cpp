/*
 * Keeps the multiplier block of each second-order cone paired with its primal block and reads
 * user-facing values from the pair. In a BarrierWork the primal blocks follow the x block and
 * slacks in z, and the multipliers follow the equality and slack rows in lambda; both use the
 * offsets soc_starts[i] and lengths soc_work[i]. coneMultipliersFromIterate rewrites the
 * multipliers and then refreshes the scaling point. The routines that take a bare coneLambda do
 * not call coneScalingPointUpdate, so their caller has to.
 */
#include "interior/cone_multipliers.h"

#include <algorithm>

#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cones.h"
#include "core/context.h"

namespace {

bool has(const BarrierCones *c) { return c != nullptr && c->num_soc_cons > 0; }

double dot(const double *a, const double *b, int32_t d)
{
    double s = 0.0;
    for (int32_t k = 0; k < d; ++k) s += a[k] * b[k];
    return s;
}

}  // namespace

void coneMultipliersToBoundary(VR_context *vc, const BarrierCones *c, double *coneLambda)
{
    if (has(c)) SOConeSetInfeasibleToZero(vc, *c, coneLambda);
}

void coneMultipliersFromPrimal(VR_context *vc, const BarrierCones *c, const double *coneT, double *coneLambda,
                               double mu)
{
    if (!has(c)) return;
    ConeTemp dl(vc, *c, c->num_soc_cons), ds(vc, *c, c->num_soc_cons);
    SOConeDet(vc, *c, coneLambda, dl.data());
    SOConeDet(vc, *c, coneT, ds.data());
    for (int32_t i = 0; i < c->num_soc_cons; ++i) {
        // Written as negated tests so that a NaN determinant also skips the block. With t_i = (2,
        // 0), det 4 and mu = 0.1, a block whose determinant is below 0.0025 becomes (0.05, 0),
        // which has exactly that determinant.
        if (!(ds[i] > 0.0) || !(dl[i] < mu * mu / ds[i])) continue;
        const int32_t o = c->soc_starts[i], d = c->soc_work[i];
        const double f = mu / ds[i];
        coneLambda[o] = f * coneT[o];
        for (int32_t k = 1; k < d; ++k) coneLambda[o + k] = -f * coneT[o + k];
    }
    SOConeShiftByMargin(vc, *c, coneLambda, std::max(mu, 1e-15));
}

void coneMultipliersInside(VR_context *vc, const BarrierCones *c, double *coneLambda, double margin)
{
    if (has(c)) SOConeShiftByMargin(vc, *c, coneLambda, margin);
}

double conePairValue(const BarrierCones *c, int32_t i, const double *coneT, const double *coneLambda, int plain)
{
    const int32_t o = c->soc_starts[i], d = c->soc_work[i];
    const double a = std::max(coneLambda[o], 0.0), b = std::max(coneT[o], 0.0);
    // Positive heads do not make the product nonnegative: a block outside its cone can yield a
    // negative value, which passes through the cap unchanged.
    double v = a > 0.0 && b > 0.0 && d >= 1 ? dot(coneT + o, coneLambda + o, d) : 0.0;
    if (!plain) v = std::min(v, b);
    return v;
}

void coneMultipliersFromIterate(VR_context *vc, BarrierWork *w)
{
    if (w->numCones <= 0 || !has(w->cones)) return;
    SOConeInv(vc, *w->cones, w->z + w->numX + w->numSlacks, w->lambda + w->numEq + w->numSlacks);
    coneScalingPointUpdate(vc, w);
}

void coneScalingPointUpdate(VR_context *vc, BarrierWork *w)
{
    if (w->numCones <= 0 || !has(w->cones)) return;
    BarrierCones &c = *w->cones;
    // These pointers are borrowed from the work, so they must be set again whenever z or lambda
    // moves.
    c.soc_x = w->z + w->numX + w->numSlacks;
    c.soc_lambda = w->lambda + w->numEq + w->numSlacks;
    SOConeScalingPoint(vc, c);
}

const double *coneFoldGradient(VR_context *vc, const BarrierWork *w, const double *lambda, const double *objGrad)
{
    if (w->numCones <= 0 || !has(w->cones)) return objGrad;
    BarrierCones &c = *w->cones;
    // The result lives in foldWork and holds until the next fold; objGrad itself stays unchanged.
    double *g = barrierScratch(vc, c.foldWork, w->n);
    std::copy(objGrad, objGrad + w->n, g);
    double ignored = 0.0;
    updateSOConeDualFeas(vc, c, lambda + w->numEq + w->numSlacks, g, w->n, &ignored);
    return g;
}

void coneUserMultipliers(const VR_context *vc, const BarrierWork *w, double *preLambda)
{
    if (w->numCones <= 0 || !has(w->cones) || preLambda == nullptr) return;
    const BarrierCones &c = *w->cones;
    const double *t = w->z + w->numX + w->numSlacks, *u = w->lambda + w->numEq + w->numSlacks;
    const double weight = w->penActive && !vc->bar_relax_active && w->objWeight != 0.0 ? w->objWeight : 1.0;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        const int32_t o = c.soc_starts[i];
        double v = u[o];
        // The head test avoids a division by zero; u_0 = 3 and t_0 = 1.5 give 1.
        if (c.soc_kinds[i] != SOC_KIND_L2NORM) v = t[o] > 0.0 ? 0.5 * u[o] / t[o] : 0.0;
        preLambda[c.soc_cone_con[i]] = v / weight;
    }
}

void coneComplementarityError(VR_context *vc, const BarrierWork *w, const double *x, const double *lambda, int barrier,
                              double mu, double *err)
{
    if (w->numCones <= 0 || !has(w->cones)) return;
    const double *t = x + w->numX + w->numSlacks, *l = lambda + w->numEq + w->numSlacks;
    // The plain form is the barrier form at mu = 0.
    updateSOConeCompErrBarr(vc, *w->cones, t, l, err, barrier ? mu : 0.0);
}
