// Implied complementarity: a constraint that is a single bilinear term
// c x y between two variables with lower bound 0, bounded by 0 on the side
// of c, says x y = 0. It leaves the solver problem and the pair (x, y)
// joins its complementarity pairs.
#include <algorithm>

#include "core/context.h"
#include "core/util_compare.h"
#include "model/linear_store.h"
#include "model/quad_store.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_entries.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"

namespace {

constexpr double kAtZero = 1e-8;

// Only an exact zero passes.
bool isZero(double v) { return equalFloats(v, 0.0, kPresolveEqualTol) != 0; }

}  // namespace

int32_t presolveImpliedComps(VR_context *vc, Presolve *ps, const VRQUAD *quad, const VRLIN *lin)
{
    PsTimer timer(vc, PSV_TIMER_IMPLIED_COMP);
    const int32_t m = vc->num_cons;
    if (quad == nullptr || quad->quad_con_start == nullptr || ps->impliedComp == nullptr) return 0;
    bool anyQuadratic = false;
    for (int32_t k = 0; k < m && !anyQuadratic; ++k) anyQuadratic = vc->con_types[k] == VR_CONTYPE_QUADRATIC;
    if (!anyQuadratic) return 0;
    for (int32_t k = 0; k < m; ++k) {
        if (vc->con_removed[k] != 0 || vc->con_types[k] != VR_CONTYPE_QUADRATIC) continue;
        const int64_t linTerms =
            lin != nullptr && lin->lin_con_start != nullptr ? lin->lin_con_start[k + 1] - lin->lin_con_start[k] : 0;
        if (linTerms != 0 || quad->quad_con_start[k + 1] - quad->quad_con_start[k] != 1) continue;
        const int64_t t = quad->quad_con_start[k];
        const int32_t i = quad->quad_index_vars1[t], j = quad->quad_index_vars2[t];
        const double c = quad->quad_coefs[t];
        if (i == j) continue;
        if (vc->num_compcons > 0 && (presolveVarInPair(vc, i) != 0 || presolveVarInPair(vc, j) != 0)) continue;
        if (vc->var_removed[i] != 0 || vc->var_removed[j] != 0) continue;
        const double constant = vc->con_constants != nullptr ? vc->con_constants[k] : 0.0;
        const bool lowersZero = isZero(vc->app_xLoBnds[i]) && isZero(vc->app_xLoBnds[j]);
        int32_t sign = 0;
        if (c > 0.0 && isZero(vc->con_upbnds[k] - constant) && lowersZero)
            sign = 1;
        else if (c < 0.0 && isZero(vc->con_lobnds[k] - constant) && lowersZero)
            sign = -1;
        if (sign == 0) continue;
        vc->con_removed[k] = 1;
        vc->con_removed_how[k] = CON_REMOVED_IMPLIED_COMP;
        PSVImpliedComp &e = ps->impliedComp[ps->nImpliedComp];
        e = PSVImpliedComp{k, i, j, sign};
        if (PSVStackAddOperation(ps->stack, PSV_IMPLIED_COMP, ps->nImpliedComp, &e) == 0) ps->nImpliedComp += 1;
    }
    return 0;
}

void postProcessImpliedComps(VR_context *vc, Presolve *, const PSVImpliedComp *e, double *gradLag, double *lambda)
{
    const double a = vc->app_x[e->firstVar], b = vc->app_x[e->secondVar];
    if (std::max({a, b, 0.0}) <= kAtZero) return;
    // The variable with the smaller value sits at zero; the multiplier
    // cancels its component of the gradient of the Lagrangian through the
    // derivative of the product, the other variable's value.
    if (b > a) {
        const double mu = -gradLag[e->firstVar] / b;
        lambda[e->con] = mu;
        gradLag[e->firstVar] += mu * b;
    } else {
        const double mu = -gradLag[e->secondVar] / a;
        lambda[e->con] = mu;
        gradLag[e->secondVar] += mu * a;
    }
}
