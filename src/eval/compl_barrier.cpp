// Complementarity pairs in the interior-point method: the penalty-parameter
// update and the pair terms w * x_p * x_q of the barrier Hessian, the KKT
// matrix and Hessian-vector products.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/util_work.h"
#include "eval/compl.h"

namespace {

// Gives each pair the term w * x_p * x_q, whose only second derivatives are w at the two cross
// positions. mpecFormHess records where each cross term lives, and mpecUpdateKKT relies on that
// record, so it has to run first and again after the pairs or the Hessian pattern change. Both
// mpecUpdateKKT and mpecUpdateWv take w from mpecPairWeight, which keeps the matrix and the
// products consistent.
constexpr double kMaxWeight = 1e20;

}  // namespace

double mpecPairWeight(const VR_context *vc)
{
    return vc->bar_relax_active ? std::max(1.0, vc->s.bar_relax_pair_weight) : vc->bar_obj_weight;
}

bool mpecRaiseRelaxWeight(VR_context *vc)
{
    // Values below 1 count as 1, as in mpecPairWeight, so a stored 0.5 rises to 10 and the weight
    // in use really grows tenfold.
    const double now = std::max(1.0, vc->s.bar_relax_pair_weight);
    if (now >= kMaxWeight) return false;
    vc->s.bar_relax_pair_weight = std::min(10.0 * now, kMaxWeight);
    return true;
}

void mpecUpdatePi(VR_context *vc, const double *x)
{
    if (vc->pre_obj_type == -1) return;  // constant objective: nothing to weigh against
    const double s = mpecDotProduct(vc, x);
    vc->mpec_pi = s;
    const bool consider = vc->mpec_work[0] > vc->feas_error_scale * vc->bar_rho ||
                          (vc->stop_d1 >= vc->conv_d3 && vc->s.obj_term_active == 0);
    // mpec_work[1] holds the sum from the previous update. After 1.0, a sum of 0.95 allows a raise
    // because it fell by less than a tenth, while 0.85 does not unless bar_conv_flag is 1.
    const bool allowed = vc->bar_obj_weight < kMaxWeight && vc->num_iters > 0 &&
                         (vc->bar_conv_flag == 1 || (vc->num_iters > 1 && s > 0.9 * std::fabs(vc->mpec_work[1])));
    if (consider && allowed && !(vc->bar_conv_flag == 0 && vc->init_d4 > vc->ga_d1)) {
        vc->bar_obj_weight = std::min(10.0 * vc->bar_obj_weight, kMaxWeight);
        vc->ga_d1 = std::max(vc->init_d4, vc->ga_d2);
    }
    // Stored even when the weight stays, so the next comparison is with the latest sum.
    vc->mpec_work[1] = s;
}

int mpecFormHess(VR_context *vc)
{
    const int64_t nnz = vc->pre_hess_nnz;
    const int32_t n = vc->pre_num_vars;
    for (int64_t k = 0; k < nnz; ++k) vc->init_p1[k] = -1;
    for (int32_t i = 0; i < vc->pre_num_compcons; ++i) vc->bar_hess_start[i] = -1;
    vc->bar_kkt_shift = 0;
    const int32_t h = vc->hessopt_used;
    for (int32_t i = 0; i < vc->pre_num_compcons; ++i) {
        const int32_t p = vc->pre_ccon_index1[i], q = vc->pre_ccon_index2[i];
        const int64_t r = std::min(p, q), t = std::max(p, q);
        int64_t pos;
        bool stored = true;
        if (h == 2 || h == 3) {
            // Row r starts after the r longer rows above it: with n = 4, the pair (1, 3) lands at
            // 4 - 0 + 2 = 6.
            pos = r * n - r * (r - 1) / 2 + (t - r);  // packed upper triangle
        } else if (h == 6) {
            pos = vc->bar_hess_extra_base + vc->bar_kkt_shift++;
            stored = false;
        } else {
            pos = -1;
            for (int64_t k = 0; k < nnz && pos < 0; ++k) {
                const int32_t a = vc->pre_hess_index_vars1[k], b = vc->pre_hess_index_vars2[k];
                if ((a == p && b == q) || (a == q && b == p)) pos = k;
            }
            if (pos < 0) {
                pos = nnz + vc->bar_hess_extra_base + vc->bar_kkt_shift++;
                stored = false;
            }
        }
        vc->bar_hess_start[i] = pos;
        // The reverse map lets mpecUpdateKKT find the pair while walking the Hessian entries.
        if (stored) vc->init_p1[pos] = i;
    }
    return 0;
}

void mpecUpdateKKT(VR_context *vc)
{
    const int32_t h = vc->hessopt_used;
    if (!vc->is_mpec || !(h == 1 || h == 2 || h == 3 || h == 6 || h == 7)) return;
    const double w = mpecPairWeight(vc);
    VrnWork<int64_t> count(vc, vc->bar_kkt_dim);
    // The next free value of a row: its 1-based start plus the places taken.
    auto place = [&](int32_t row) { return vc->kkt_p2[row] - 1 + count[row]++; };
    const int64_t nnz = vc->pre_hess_nnz;
    for (int64_t k = 0; k < nnz; ++k) {
        const int32_t row = std::min(vc->pre_hess_index_vars1[k], vc->pre_hess_index_vars2[k]);
        // Every entry takes a place, with or without a pair; skipping one would shift all later
        // values of its row.
        const int64_t pos = place(row);
        // This place is shared with a Hessian value, so w is added. A second call without
        // rewriting the values would add it twice.
        if (vc->init_p1[k] >= 0) vc->bar_kkt_values[pos] += w;
    }
    if (h != 2 && h != 3)
        for (int32_t row = 0; row < vc->bar_num_x; ++row)
            if (vc->bar_var_flags[row] != 0) ++count[row];
    for (int32_t i = 0; i < vc->pre_num_compcons; ++i) {
        if (vc->bar_hess_start[i] < nnz) continue;
        const int32_t row = std::min(vc->pre_ccon_index1[i], vc->pre_ccon_index2[i]);
        // Here the pair term has the place to itself and is assigned.
        vc->bar_kkt_values[place(row)] = w;
    }
}

void mpecUpdateWv(VR_context *vc, const double *v, double *hv)
{
    const int32_t h = vc->hessopt_used;
    if (!vc->is_mpec || !(h == 1 || h == 2 || h == 3 || h == 5 || h == 6 || h == 7)) return;
    const double w = mpecPairWeight(vc);
    for (int32_t i = 0; i < vc->pre_num_compcons; ++i) {
        const int32_t p = vc->pre_ccon_index1[i], q = vc->pre_ccon_index2[i];
        // hv must not be the same array as v, since the next line reads v[p] after hv[p] has
        // changed.
        hv[p] += w * v[q];
        hv[q] += w * v[p];
    }
}
