// The second-order cone blocks of the KKT system. Eliminating the cone
// variables (curvature Q(w^-1), coefficient -1 in their cone rows) leaves
// -Q(w) = -(2 w w^T - d R) on each cone's rows, w the scaling point, d =
// det(w), R = diag(1, -1, .., -1), minus the row regularisation g:
//  - dense: the upper triangle of that block, cone by cone;
//  - expanded: the diagonal -d - g on each cone row and two added KKT
//    variables per cone at the end of the matrix, a (diagonal 2 - g,
//    coupling -2 w_k to cone row k) and b (diagonal -2d - g, coupling 2d to
//    the head row), whose elimination gives back the dense block while the
//    matrix keeps 2 entries per cone row instead of a dense triangle.
// With the augmented system in the storage the blocks are -I - g (w = e,
// d = 1) without touching the scaling point.
#pragma once

#include <cstdint>

#include "interior/barrier_work.h"
#include "interior/cones.h"

struct VR_context;

namespace kktimpl {

bool kktHasCones(const BarrierWork *w);
// KKT variables the expanded blocks add (2 per cone), else 0.
int32_t coneAddedVars(const BarrierWork *w);
// Negative eigenvalues of a correct factor beyond one per row: one per cone
// (its b variable) in the expanded form.
int32_t coneAddedNegEigs(const BarrierWork *w);

// f(idx, row, col, value) for every stored cone entry in a fixed order,
// row <= col as KKT variables (0-based), idx counting from 0. Values from
// the scaling point scaled (w, d), or from the identity (w = e, d = 1) when
// scaled is null; g the row regularisation.
template <class F>
void walkConeBlocks(const BarrierWork *w, const double *scaled, const double *dets, double g, F &&f)
{
    if (!kktHasCones(w)) return;
    const BarrierCones &c = *w->cones;
    const int32_t row0 = w->numX + w->numEq + w->numSlacks;
    const int32_t added0 = w->kkt.dim - coneAddedVars(w);
    int64_t idx = 0;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        const int32_t o = c.soc_starts[i], q = c.soc_work[i];
        const double d = scaled != nullptr ? dets[i] : 1.0;
        auto wk = [&](int32_t k) { return scaled != nullptr ? scaled[o + k] : (k == 0 ? 1.0 : 0.0); };
        if (c.soc_kkt_expanded) {
            const int32_t a = added0 + 2 * i, b = a + 1;
            for (int32_t k = 0; k < q; ++k) {
                f(idx++, row0 + o + k, row0 + o + k, -d - g);
                f(idx++, row0 + o + k, a, -2.0 * wk(k));
                if (k == 0) f(idx++, row0 + o, b, 2.0 * d);
            }
            f(idx++, a, a, 2.0 - g);
            f(idx++, b, b, -2.0 * d - g);
            continue;
        }
        for (int32_t k = 0; k < q; ++k)
            for (int32_t l = k; l < q; ++l) {
                double v = -2.0 * wk(k) * wk(l);
                if (l == k) v += (k == 0 ? d : -d) - g;
                f(idx++, row0 + o + k, row0 + o + l, v);
            }
    }
}

// The cone part of the compact right-hand side: the cone rows of c gain
// Q(w) r_K (r_K itself for the augmented system), r_K the cone block of the
// full right-hand side r; the added variables' entries are 0.
void coneCompactRhs(VR_context *vc, const BarrierWork *w, const double *r, double *c);
// The cone block of the primal solution, Q(w) (r_K + u_K) (no Q(w) for the
// augmented system), u the row part of the solution.
void coneRecover(VR_context *vc, const BarrierWork *w, const double *rSaved, const double *u, double *sol);

}  // namespace kktimpl
