/*
 * Evaluates the complementarity products and their derivatives over the index pairs of the solver
 * problem. The array w->pairs.grad doubles as the switch: while it is null, these functions add
 * nothing and return zero or false. Value and slope are unweighted, whereas the terms and the
 * Hessian product carry the pair weight.
 */
#include "interior/barrier_pairs.h"

#include "core/context.h"
#include "interior/barrier_work.h"
#include "eval/compl.h"

double barrierPairTerms(VR_context *vc, BarrierWork *w, const double *z, double *grad)
{
    if (w->pairs.grad == nullptr) return 0.0;
    const double weight = mpecPairWeight(vc);
    w->pairs.value = mpecDotProduct(vc, z);
    if (grad != nullptr) {
        for (int32_t k = 0; k < vc->pre_num_compcons; ++k) {
            const int32_t p = vc->pre_ccon_index1[k], q = vc->pre_ccon_index2[k];
            w->pairs.grad[p] = weight * z[q];
            w->pairs.grad[q] = weight * z[p];
            grad[p] += w->pairs.grad[p];
            grad[q] += w->pairs.grad[q];
        }
    }
    return weight * w->pairs.value;
}

bool barrierHasPairs(const BarrierWork *w) { return w->pairs.grad != nullptr; }

double barrierPairValue(VR_context *vc, const BarrierWork *w, const double *z)
{
    return barrierHasPairs(w) ? mpecDotProduct(vc, z) : 0.0;
}

// The second-order part d_p d_q is left out: z = (2, 3) with d = (1, -1) gives 3 - 2 = 1.
double barrierPairSlope(VR_context *vc, const BarrierWork *w, const double *z, const double *d)
{
    if (!barrierHasPairs(w)) return 0.0;
    double s = 0.0;
    for (int32_t k = 0; k < vc->pre_num_compcons; ++k) {
        const int32_t p = vc->pre_ccon_index1[k], q = vc->pre_ccon_index2[k];
        s += d[p] * z[q] + d[q] * z[p];
    }
    return s;
}

// Each product is bilinear, so its Hessian is constant and no point z is needed.
void barrierPairHv(VR_context *vc, const BarrierWork *w, const double *v, double *out)
{
    if (!barrierHasPairs(w)) return;
    const double weight = mpecPairWeight(vc);
    for (int32_t k = 0; k < vc->pre_num_compcons; ++k) {
        const int32_t p = vc->pre_ccon_index1[k], q = vc->pre_ccon_index2[k];
        out[p] += weight * v[q];
        out[q] += weight * v[p];
    }
}
