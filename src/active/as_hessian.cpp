// Hessian-vector products of the active-set method (see as_hessian.h).
#include "active/as_hessian.h"

#include "core/context.h"
#include "linalg/sparse_products.h"

// Multiplies by the stored triangle, then adds the complementarity pairs' curvature separately.
// Pair rows come last: with 10 rows and 3 pairs, their multipliers start at index 7.
void slqpGetHv(VR_context *vc, int32_t n, int64_t nnzH, const double *hValues, const int32_t *hIdx1,
               const int32_t *hIdx2, const double *lambdaAS, const double *v, double *out)
{
    multiplyHv(vc, 0, n, nnzH, hValues, hIdx1, hIdx2, v, out);
    slqpAddPairCurvature(vc, lambdaAS, v, out);
}

void slqpAddPairCurvature(VR_context *vc, const double *lambdaAS, const double *v, double *out)
{
    const int32_t h = vc->hessopt_used;
    if (!vc->is_mpec || (h != VR_HESSOPT_EXACT && h != VRN_HESSOPT_GAUSS_NEWTON)) return;
    const int32_t p = vc->pre_num_compcons, first = vc->act_num_rows - p;
    for (int32_t q = 0; q < p; ++q) {
        const int32_t a = vc->pre_ccon_index1[q], b = vc->pre_ccon_index2[q];
        const double l = lambdaAS[first + q];
        // Each pair adds l at (a,b) and (b,a): l = 2, v[a] = 3, v[b] = 5 adds 10 to out[a] and 6
        // to out[b].
        out[a] += l * v[b];
        out[b] += l * v[a];
    }
}
