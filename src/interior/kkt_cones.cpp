/*
 * Carries the cone variables, which the matrix does not hold, through a KKT solve: their
 * right-hand side is folded into the cone rows before the back-solve, and their values are rebuilt
 * from the row solution afterwards.
 */
#include "interior/kkt_cones.h"

#include <algorithm>

#include "interior/cone_algebra.h"
#include "interior/kkt.h"

namespace kktimpl {

bool kktHasCones(const BarrierWork *w) { return w->numCones > 0 && w->cones != nullptr; }

int32_t coneAddedVars(const BarrierWork *w)
{
    return kktHasCones(w) && w->cones->soc_kkt_expanded ? 2 * w->cones->num_soc_cons : 0;
}

// One of each cone's two added variables counts: 3 expanded cones add 6 variables and 3 negative
// eigenvalues.
int32_t coneAddedNegEigs(const BarrierWork *w) { return coneAddedVars(w) / 2; }

void coneCompactRhs(VR_context *vc, const BarrierWork *w, const double *r, double *c)
{
    if (!kktHasCones(w)) return;
    const int32_t Nc = w->numConeVars, nx = w->numX;
    const double *rK = r + nx + w->numSlacks;
    double *cK = c + nx + w->numEq + w->numSlacks;
    ConeTemp t(vc, *w->cones, Nc);
    if (w->kkt.holdsAug)
        std::copy(rK, rK + Nc, t.data());
    else
        SOConeMultiplyToP2Inv(vc, *w->cones, rK, t.data());
    // Adds rather than assigns, so the caller must already have copied the rows' own right-hand
    // side into c.
    for (int32_t k = 0; k < Nc; ++k) cK[k] += t[k];
    const int32_t added = coneAddedVars(w);
    // The added variables come last in the matrix; with none, the range is empty.
    std::fill(c + w->kkt.dim - added, c + w->kkt.dim, 0.0);
}

void coneRecover(VR_context *vc, const BarrierWork *w, const double *rSaved, const double *u, double *sol)
{
    if (!kktHasCones(w)) return;
    const int32_t Nc = w->numConeVars, v0 = w->numX + w->numSlacks, r0 = w->numEq + w->numSlacks;
    ConeTemp s(vc, *w->cones, Nc);
    // The -1 coupling gives Q(w^-1) dz - u = r, hence the plus sign before Q(w) is applied.
    for (int32_t k = 0; k < Nc; ++k) s[k] = rSaved[v0 + k] + u[r0 + k];
    if (w->kkt.holdsAug)
        std::copy(s.data(), s.data() + Nc, sol + v0);
    else
        SOConeMultiplyToP2Inv(vc, *w->cones, s.data(), sol + v0);
}

}  // namespace kktimpl

int32_t barrierKKTconeNegEigs(const BarrierWork *w) { return kktimpl::coneAddedNegEigs(w); }
