#include "interior/cone_barrier.h"

#include <cmath>
#include <limits>

#include "core/util_work.h"
#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cones.h"

namespace {

bool hasCones(const BarrierWork *w) { return w->numCones > 0 && w->cones != nullptr; }
int32_t coneVar0(const BarrierWork *w) { return w->numX + w->numSlacks; }
int32_t coneRow0(const BarrierWork *w) { return w->numEq + w->numSlacks; }

}  // namespace

double coneBarrierRows(VR_context *vc, const BarrierWork *w, const double *z, double mu, double *cb,
                       double *boundDiff)
{
    if (!hasCones(w)) return 0.0;
    const BarrierCones &c = *w->cones;
    const int32_t Nc = w->numConeVars, r0 = coneRow0(w);
    const double *t = z + coneVar0(w);
    double *u = boundDiff + r0;
    SOConeMultiplyToM(vc, c, z, u);
    for (int32_t k = 0; k < Nc; ++k) {
        u[k] += c.soc_consts[k];
        cb[r0 + k] = u[k] - t[k];
    }
    VrnWork<double> det(vc, c.num_soc_cons);
    SOConeDet(vc, c, t, det.data());
    double term = 0.0;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        if (!(det[i] > 0.0) || !(t[c.soc_starts[i]] > 0.0)) return std::numeric_limits<double>::infinity();
        term -= 0.5 * mu * std::log(det[i]);
    }
    return term;
}

int64_t coneMatrixEntries(const BarrierWork *w, int32_t *rows, int32_t *cols, double *vals, int64_t e)
{
    if (!hasCones(w)) return e;
    const BarrierCones &c = *w->cones;
    const int32_t r0 = coneRow0(w);
    for (int64_t q = 0; q < c.soc_nnz; ++q, ++e) {
        if (rows != nullptr) rows[e] = r0 + c.mu_p2[q];
        if (cols != nullptr) cols[e] = c.mu_p1[q];
        if (vals != nullptr) vals[e] = c.soc_cone_index[q];
    }
    return e;
}

void coneBarrierGradient(VR_context *vc, const BarrierWork *w, const double *z, double mu, double *grad)
{
    if (!hasCones(w)) return;
    const int32_t v0 = coneVar0(w);
    SOConeInv(vc, *w->cones, z + v0, grad + v0);
    for (int32_t k = 0; k < w->numConeVars; ++k) grad[v0 + k] *= -mu;
}

void coneBarrierHv(VR_context *vc, const BarrierWork *w, const double *v, double *out)
{
    if (!hasCones(w)) return;
    const int32_t v0 = coneVar0(w);
    SOConeMultiplyToP2(vc, *w->cones, v + v0, out + v0);
}
