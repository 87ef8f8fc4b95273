#include "interior/cone_steps.h"

#include <algorithm>
#include <cmath>

#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cones.h"

namespace {

double dot(const double *x, const double *y, int32_t d)
{
    double s = 0.0;
    for (int32_t k = 0; k < d; ++k) s += x[k] * y[k];
    return s;
}

// det(v) = v_0^2 - |v_1|^2 of one cone of dimension d.
double det(const double *v, int32_t d) { return v[0] * v[0] - (dot(v, v, d) - v[0] * v[0]); }

bool interior(const double *v, int32_t d) { return v[0] > 0.0 && det(v, d) > 0.0; }

// Largest a in [0, 1] with x + a dx in the cone, x on or outside its
// boundary, times tau. Along the step det(x + a dx) = D + b a + q a^2 with
// D = det(x) <= 0. A point outside the cone allows no step; a boundary point
// may move only where the determinant grows at once (b > 0) and then until
// the determinant or the head comes back to zero.
double boundaryStep(const double *x, const double *dx, int32_t d, double tau)
{
    const double D = det(x, d), q = det(dx, d);
    const double b = 2.0 * (x[0] * dx[0] - (dot(x, dx, d) - x[0] * dx[0]));
    // A boundary point is det = 0 up to rounding against the size of x.
    const double scale = x[0] * x[0] + dot(x, x, d);
    if (x[0] < 0.0 || D < -1e-14 * scale || !(b > 0.0)) return 0.0;
    double a = 1.0;
    if (q < 0.0) a = std::min(a, -b / q);  // the positive root of b a + q a^2
    if (dx[0] < 0.0) a = std::min(a, -x[0] / dx[0]);
    return tau * a;
}

// The scaled rule on the interior cones, the determinant rule on the others.
double blockStep(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, double tau)
{
    bool allInterior = true;
    for (int32_t i = 0; i < c.num_soc_cons && allInterior; ++i)
        allInterior = interior(x + c.soc_starts[i], c.soc_work[i]);
    if (allInterior) {
        double alpha = 1.0;
        SOConeMaxSteplength(vc, c, x, dx, tau, &alpha);
        return alpha;
    }
    // Rare: a safeguard left a cone on its boundary. One cone at a time
    // through a single-cone view of the record.
    double alpha = 1.0;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        const int32_t s = c.soc_starts[i], d = c.soc_work[i];
        if (!interior(x + s, d)) {
            alpha = std::min(alpha, boundaryStep(x + s, dx + s, d, tau));
            continue;
        }
        int32_t starts[2] = {0, d};
        BarrierCones one{};
        one.num_soc_cons = 1;
        one.soc_num_vars = d;
        one.soc_work = c.soc_work + i;
        one.soc_starts = starts;
        double a = 1.0;
        SOConeMaxSteplength(vc, one, x + s, dx + s, tau, &a);
        alpha = std::min(alpha, a);
    }
    return alpha;
}

}  // namespace

void coneStepLengths(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, const double *lambda,
                     const double *dlambda, double tau, double mu, double *alphaP, double *alphaD)
{
    *alphaP = *alphaD = 1.0;
    if (c.num_soc_cons <= 0) return;
    double ap = blockStep(vc, c, x, dx, tau);
    double ad = blockStep(vc, c, lambda, dlambda, tau);
    SOConeSteplengthCenterCut(vc, c, x, dx, &ap, lambda, dlambda, &ad, mu);
    *alphaP = ap;
    *alphaD = ad;
}

void barrierConeStepLengths(VR_context *vc, const BarrierWork *w, const double *x, const double *dx,
                            const double *lambda, const double *dlambda, double *alphaP, double *alphaD)
{
    if (w->cones == nullptr || w->cones->num_soc_cons <= 0) return;
    const int32_t px = w->numX + w->numSlacks, pl = w->numEq + w->numSlacks;
    double ap = 1.0, ad = 1.0;
    coneStepLengths(vc, *w->cones, x + px, dx + px, lambda + pl, dlambda + pl, w->tau, w->mu, &ap, &ad);
    *alphaP = std::min(*alphaP, ap);
    *alphaD = std::min(*alphaD, ad);
}
