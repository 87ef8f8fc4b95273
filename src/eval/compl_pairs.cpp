// Complementarity pairs: bound check of the application pairs before a
// solve, products and error measures, and the multiplier estimate of the
// active-set method.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/context.h"
#include "core/output.h"
#include "linalg/vector_util.h"
#include "eval/compl.h"

namespace {

// Raises the lower bounds of paired variables to 0 and measures how far the pairs are from
// complementarity. mpecCheckBounds works on the application pairs and edits the caller's bounds in
// place, while the measures use the pre_ index arrays or those passed in. The pair multipliers
// fill the last pre_num_compcons of the act_num_rows entries of lambda; mpecDualFeas writes them
// there and mpecCompError reads them.
constexpr double kEps = std::numeric_limits<double>::epsilon();

void printPairVariable(VR_context *vc, int32_t j, char *buf, size_t size)
{
    if (vc->var_names != nullptr && vc->var_names[j] != nullptr)
        snprintf(buf, size, "%s", vc->var_names[j]);
    else
        snprintf(buf, size, "x[%d]", j);
}

}  // namespace

int mpecCheckBounds(VR_context *vc, double *lo)
{
    bool raised = false;
    for (int32_t k = 0; k < vc->num_compcons; ++k) {
        const int32_t p = vc->ccon_index1[k], q = vc->ccon_index2[k];
        if (lo[p] < 0) lo[p] = 0.0, raised = true;
        if (lo[q] < 0) lo[q] = 0.0, raised = true;
        // Negative bounds are already 0 here, so a pair fails only if both were given as positive:
        // (-1, 2) becomes (0, 2) and passes, (1, 2) returns 0.
        if (lo[p] > 0 && lo[q] > 0) {
            char a[256], b[256];
            printPairVariable(vc, p, a, sizeof a);
            printPairVariable(vc, q, b, sizeof b);
            vrn_printf(vc, "ERROR: Infeasible problem specification.\n");
            vrn_printf(vc, "       Variables %s and %s are complementary but\n", a, b);
            vrn_printf(vc, "       constrained to be strictly positive.  At least one\n");
            vrn_printf(vc, "       of these variables must be 0 at the solution.\n");
            return 0;
        }
    }
    if (raised) vrn_printf(vc, "Vorano modified bounds for complementarity constraints.\n");
    return 1;
}

double mpecDotProduct(VR_context *vc, const double *x)
{
    double s = 0.0;
    for (int32_t k = 0; k < vc->pre_num_compcons; ++k) s += x[vc->pre_ccon_index1[k]] * x[vc->pre_ccon_index2[k]];
    return s;
}

double mpecFeasError(VR_context *, int32_t K, const int32_t *index1, const int32_t *index2, const double *x)
{
    double err = 0.0;
    // Starting from 0 drops negative minima: (3, 0.5) gives 0.5, (-1, 2) gives 0.
    for (int32_t k = 0; k < K; ++k) err = std::max(err, std::min(x[index1[k]], x[index2[k]]));
    return err;
}

double mpecFeasError2(VR_context *vc, const double *x)
{
    double err = 0.0;
    for (int32_t k = 0; k < vc->pre_num_compcons; ++k)
        err = std::max(err, x[vc->pre_ccon_index1[k]] * x[vc->pre_ccon_index2[k]]);
    return err;
}

double mpecCompError(VR_context *vc, const double *x, const double *lambda)
{
    const int32_t base = vc->act_num_rows - vc->pre_num_compcons;
    double err = 0.0;
    for (int32_t k = 0; k < vc->pre_num_compcons; ++k) {
        const double prod = x[vc->pre_ccon_index1[k]] * x[vc->pre_ccon_index2[k]];
        const double pi = lambda[base + k];
        // The smallest of the three counts, so a product of 1e-3 with multiplier 1e4 gives 1e-3,
        // not 10.
        err = std::max(err, std::min({std::fabs(pi * prod), std::fabs(prod), std::fabs(pi)}));
    }
    return err;
}

double mpecDualFeas(VR_context *vc, const double *x, double *lambda, double *r)
{
    const int32_t base = vc->act_num_rows - vc->pre_num_compcons;
    for (int32_t k = 0; k < vc->pre_num_compcons; ++k) {
        const int32_t p = vc->pre_ccon_index1[k], q = vc->pre_ccon_index2[k];
        const double xp = x[p], xq = x[q];
        double pi = lambda[base + k];
        // Picks pi so that the smaller variable's entry of r cancels below: xp = 2, xq = 0, r[q] =
        // -4 give pi = 2 and r[q] = 0. On a tie, or when the larger value is at most kEps, the
        // incoming multiplier is kept.
        if (xp > xq && xp > kEps)
            pi = -r[q] / xp;
        else if (xq > xp && xq > kEps)
            pi = -r[p] / xq;
        pi = std::max(pi, 0.0);
        lambda[base + k] = pi;
        // r must arrive without the pair terms, since they are added here.
        r[p] += xq * pi;
        r[q] += xp * pi;
    }
    return cdnrminf(vc, vc->pre_num_vars, r, 1);
}
